// Track rides: where each car goes (control types, route planning over collision objects and lake
// nets), how it is steered, pushed and moved, and how it is kept apart from other cars, on its
// ground and out of obstacles.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/log.h"
#include "game/rides/bumper_rides.h"

namespace {

// Decides, steers, moves and separates the cars, whose state lives mostly in their flags, their
// velocity and area, the collision object they stand on. BMP_AI picks a goal and hands it to
// SetNavRoute, which turns it into a reachable route point; BumpToPoint and BMP_Thrust then change
// heading and velocity. BMP_Move applies the velocity and records the step taken, which the
// collision, inside and outside checks use to bounce the car and correct its position. Those
// checks set BUMP_REPLAN when the car is knocked or changes ground, so a later decision works out
// a new route. Angles run to 512 a turn.
inline void Trace(const char*) {}

// For chases: the most ticks ahead a target's place is foretold, and the least own speed used as a
// divisor.
constexpr int32_t gBumpAiMaxStep = 24, gBumpAiMinDist = 1;
// The widest and narrowest heading errors at which a car still drives forward, about 34 and 15
// degrees.
constexpr int32_t gBumpThrustLimitA = 48, gBumpThrustLimitB = 22;
constexpr int32_t gBumpTurnMin = -16, gBumpTurnMax = 16;
// The crash sound of a collision by ride kind (-14 .. -3); -2 and -1 make none.
constexpr int32_t kKindAction[12] = {5, 0, 0, 5, 3, 3, 0, 3, 5, 0, 3, 5};

// Going through unsigned brings negative angles into 0 to 511 as well: -1 becomes 511.
int32_t Mod512(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) & 511); }
// The signed difference a - b in -255 .. 256.
int32_t SignedTurn(int32_t a, int32_t b) {
  // Takes the short way round: 10 against 500 is 22, and 500 against 10 is -22. Exactly half a
  // turn stays 256.
  int32_t s = static_cast<int32_t>((static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) & 511);
  return s > 256 ? s - 512 : s;
}
// The product is taken in 64 bits, so large speeds do not overflow before the division, which
// rounds toward zero.
int32_t Scale(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>(a * b / c); }
// A speed pushed on by another, held to the most a car can move in a tick: across the park, as a
// loaded speed is.
constexpr int32_t kMaxSpeed = 128 * 3072;
int32_t Sped(int32_t v, int64_t by) { return static_cast<int32_t>(std::clamp<int64_t>(v + by, -kMaxSpeed, kMaxSpeed)); }
// A position moved as 32-bit sums move: a loaded car may stand and drive anywhere, and a sum past
// the range wraps rather than overflows. Loaded timers count on the same way.
int32_t Moved(int32_t at, int32_t by) { return static_cast<int32_t>(static_cast<uint32_t>(at) + static_cast<uint32_t>(by)); }
// The way from one position to another, wrapping as the positions do (a car loaded far out).
int32_t Apart(int32_t to, int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
// True for a full circle or rectangle, false for the quarter pieces of bends and crossings.
bool Whole(const tabCOLOBJECT* o) { return (o->flags & COL_HALVES) == COL_HALVES; }
int32_t Larger(const tabCOLOBJECT* o) { return std::max(o->radiusX, o->radiusZ); }

// A draw modulo n; 0 when n is not positive (nothing to choose from).
int32_t DrawMod(int32_t n) { return n > 0 ? BumpWorldDraw() % n : 0; }

// Compares the two centres: one kept half of p facing w is enough, and equal coordinates do not
// count.
bool OnOpenSide(const tabCOLOBJECT* p, const tabCOLOBJECT* w) {
  if ((p->flags & COL_LEFT) && w->x < p->x) return true;
  if ((p->flags & COL_RIGHT) && w->x > p->x) return true;
  if ((p->flags & COL_FAR) && w->z > p->z) return true;
  if ((p->flags & COL_NEAR) && w->z < p->z) return true;
  return false;
}

template <typename F>
void ForEachObject(F f) {
  // The walk ends when f returns true or when as many used objects have been seen as the counter
  // says, so a counter that is too low would hide objects at the end of the pool.
  tabCOLOBJECT* objects = BumpColObjects();
  uint32_t seen = 0;
  for (int i = 0; i < kBumpMaxColObjects && seen < gColList.colObjectCount; ++i) {
    if (!(objects[i].flags & COL_INUSE)) continue;
    ++seen;
    if (f(objects + i)) return;
  }
}

// Clearing the control bits drops any chase or buoy, and the replan flag makes SetNavRoute replace
// the old route with one to the dock.
void GoHome(tagBUMP* car) { car->flags = (car->flags & ~BUMP_CONTROL) | BUMP_REPLAN | BUMP_HOME; }

// Wraps from the last buoy to the first; the ride's list must not be empty.
tabBUOY* NextInList(const tagBUMPRIDE* ride, tabBUOY* b) {
  return b->next ? BumpAt<tabBUOY>(b->next) : BumpAt<tabBUOY>(ride->buoyList);
}

// The -1 for no buoy is refused by BumpBuoyAt, so such a car has no target.
int32_t IndexOf(uint32_t buoy) {
  const tabBUOY* b = BumpAt<tabBUOY>(buoy);
  return b ? b->index : -1;
}

// A target outside the count of buoys falls back to the start of the course.
void CheckTargetBuoy(tagBUMPRIDE* ride, tagBUMP* car) {
  if (car->targetBuoy < 0 || car->targetBuoy >= static_cast<int32_t>(gColList.buoyCount))
    car->targetBuoy = IndexOf(ride->firstBuoy);
}

// The boat spin kick after meeting an edge by p units.
void SpinKick(tagBUMP* car, int32_t p, int32_t turn) {
  // Bit 256 of the turn tells which way the car was deflected. The kick cannot carry the spin past
  // k: with p = 10, k is 480, and a spin of 100 becomes 480 one way or -380 the other.
  const int32_t k = 48 * p;
  if (turn & 256)
    car->motionAngle = std::min(car->motionAngle + k, k);
  else
    car->motionAngle = std::max(car->motionAngle - k, -k);
}

}  // namespace

// ---- Collision-object tests ----

bool PointInColObject(const tabCOLOBJECT* o, int32_t x, int32_t z) {
  if (!o) return false;
  // In 64 bits: a point or an object loaded far out is simply far away, never a wrapped near one.
  const int64_t dx = int64_t{o->x} - x, dz = int64_t{o->z} - z;
  // The centre counts as inside even for a quarter piece, before any half is looked at.
  if (dx == 0 && dz == 0) return true;
  // The difference is object minus point, so a negative dx means the point is to the right and
  // needs that half. A dx or dz of 0 is put with the left or near half.
  if (!(o->flags & (dx < 0 ? COL_RIGHT : COL_LEFT))) return false;
  if (!(o->flags & (dz < 0 ? COL_FAR : COL_NEAR))) return false;
  if (o->flags & COL_RECT) return std::llabs(dx) <= o->radiusX && std::llabs(dz) <= o->radiusZ;
  // A circle lies inside its square, whose sides keep both distances in 32 bits.
  if (std::llabs(dx) > o->radiusX || std::llabs(dz) > o->radiusX) return false;
  return BMP_Distance(static_cast<int32_t>(dx), static_cast<int32_t>(dz)) <= o->radiusX;
}

// Gives the first match in pool order, not the nearest. Inverse objects are left out because they
// mark ground that is cut away.
tabCOLOBJECT* PointInAnyColObject(int32_t x, int32_t z) {
  tabCOLOBJECT* found = nullptr;
  ForEachObject([&](tabCOLOBJECT* o) {
    if (!(o->flags & COL_INVERSE) && PointInColObject(o, x, z)) found = o;
    return found != nullptr;
  });
  return found;
}

// Gives 1 when the point lies in no inverse object and 0 when it lies in one.
int32_t PointOutAllInverse(int32_t x, int32_t z) {
  bool inside = false;
  ForEachObject([&](tabCOLOBJECT* o) {
    inside = (o->flags & COL_INVERSE) && PointInColObject(o, x, z);
    return inside;
  });
  return inside ? 0 : 1;
}

void NavPointInArea(const tabCOLOBJECT* o, int32_t* x, int32_t* z) {
  // A whole object is steered for at its centre. A quarter gives the middle of its bend, 2172
  // toward the kept side on both axes: one centred at (6144, 0) that keeps left and far gives
  // (3972, 2172), where its section's buoy stands.
  const bool left = o->flags & COL_LEFT, right = o->flags & COL_RIGHT;
  const bool far = o->flags & COL_FAR, near = o->flags & COL_NEAR;
  *x = !left ? o->x + 2172 : !right ? o->x - 2172 : o->x;
  *z = !far ? o->z - 2172 : !near ? o->z + 2172 : o->z;
}

bool DoAreasIntersect(const tabCOLOBJECT* a, const tabCOLOBJECT* b) {
  if (!a || !b) return false;
  if (a == b) return true;
  const int32_t dx = b->x - a->x, dz = b->z - a->z;
  const bool wa = Whole(a), wb = Whole(b);
  // Rectangles are treated as circles of their larger radius here, so this says two pieces are
  // neighbours, not that they truly overlap.
  if (wa && wb) return BMP_Distance(dx, dz) < Larger(a) + Larger(b);
  if (!wa && !wb) {
    // Two quarters that do not cover all four sides between them join just when they share a
    // centre, as in a U-turn.
    if (((a->flags | b->flags) & COL_HALVES) != COL_HALVES) return dx == 0 && dz == 0;
    // Opposite quarters form an S-bend, whose centres lie twice the bend radius of 3072 apart.
    return (OnOpenSide(a, b) || OnOpenSide(b, a)) && std::llabs(dx) + std::llabs(dz) == 6144;
  }
  const tabCOLOBJECT* p = wa ? b : a;
  const tabCOLOBJECT* w = wa ? a : b;
  return OnOpenSide(p, w) && BMP_Distance(dx, dz) < Larger(a) + Larger(b);
}

// Looks one step ahead: of the objects touching a, it takes the one whose centre is nearest the
// goal. With includeSelf, a itself may win.
tabCOLOBJECT* ClosestIntersectingColObjectToPoint(const tabCOLOBJECT* a, int32_t x, int32_t z, bool includeSelf) {
  tabCOLOBJECT* best = nullptr;
  int32_t bestLength = 0;
  ForEachObject([&](tabCOLOBJECT* o) {
    if (o->flags & COL_INVERSE) return false;
    if (o == a ? !includeSelf : !DoAreasIntersect(a, o)) return false;
    int32_t nx, nz;
    // A neighbour is passed over when its steering point falls in cut-away ground, since a car
    // could not drive to it.
    NavPointInArea(o, &nx, &nz);
    if (!PointOutAllInverse(nx, nz)) return false;
    const int32_t length = BMP_Distance(o->x - x, o->z - z);
    if (!best || length < bestLength) best = o, bestLength = length;
    return false;
  });
  return best;
}

// One system unit is 302.7 position units; point must have room for two values.
void MineToSystemCords(int32_t x, int32_t z, int32_t* point) {
  point[0] = BumpToInt(x / 302.7);
  point[1] = BumpToInt(z / 302.7);
}

// ---- Choosing ----

void SetNextBuoyTarget(tabBUOY* buoy, tagBUMP* car) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  if (!buoy || !ride || !ride->buoyList) return;
  tabBUOY* b = buoy;
  // Grid places are skipped, as they serve the start alone. The step limit ends the walk when the
  // list holds nothing else, and the target then stays as it was.
  for (int32_t n = 0; n < ride->buoyListCount; ++n) {
    b = NextInList(ride, b);
    if (!(b->flags & BUOY_GRID)) {
      car->targetBuoy = b->index;
      break;
    }
  }
  // The old x offset becomes the z offset and a new one is drawn, so cars do not all aim at the
  // buoy's centre. For a radius of 1000, a draw of 0 gives 500 and one of 999 gives -499.
  car->aimOffsetZ = car->aimOffsetX;
  car->aimOffsetX = ride->buoyRadius / 2 - DrawMod(ride->buoyRadius);
}

// Threads the candidates through chainLink and draws one of them. The chain is rebuilt by each
// search, so the links mean nothing afterwards. Index is written just when a car is found.
tagBUMP* FindTargetBump(tagBUMP* car, tagBUMPRIDE* ride, int32_t* index) {
  if (ride->carCount <= 1 || !car->area) return nullptr;
  const tabCOLOBJECT* mine = BumpAt<tabCOLOBJECT>(car->area);
  tagBUMP* cars = BumpCars();
  uint32_t head = 0;
  int32_t count = 0;
  for (int i = kBumpMaxCars - 1; i >= 0; --i) {
    tagBUMP* other = cars + i;
    if (other == car || !(other->flags & BUMP_INUSE) || BumpRideOf(other) != ride || (other->flags & BUMP_HOME)) continue;
    // Only cars on the same or a neighbouring piece of ground can be chosen, so a chase starts
    // within reach.
    if (!DoAreasIntersect(mine, BumpAt<tabCOLOBJECT>(other->area))) continue;
    other->chainLink = head;
    head = BumpOff(other);
    ++count;
  }
  if (!count) return nullptr;
  int32_t pick = DrawMod(count);
  tagBUMP* chosen = BumpAt<tagBUMP>(head);
  while (pick-- > 0) chosen = BumpAt<tagBUMP>(chosen->chainLink);
  if (index) *index = static_cast<int32_t>(chosen - cars);
  return chosen;
}

void SetControlType(tagBUMPRIDE* ride, tagBUMP* car) {
  // The old flags are kept because the control and knock bits are cleared next, while the choices
  // below depend on what the car was doing.
  const int32_t before = car->flags;
  car->flags &= ~(BUMP_CONTROL | BUMP_KNOCKED);
  const int32_t kind = ride->kind;
  const bool fresh = before & BUMP_NEW;
  if (BumpIsBoat(kind)) {
    // BMP_AI makes a new choice when this timer is found at 1; starting from 0 it counts down past
    // that, so the car stays on its course.
    car->choiceTimer = 0;
    if (fresh) {
      BumpStartEngine(ride, car);
      car->targetBuoy = IndexOf(ride->firstBuoy);
    }
    car->flags |= BUMP_REPLAN | BUMP_BUOYS;
    CheckTargetBuoy(ride, car);
    car->thrustBonus = 0;
  } else if (BumpIsKart(kind)) {
    if (fresh && (kind == -10 || kind == -9)) car->flags |= 0x3C00;
    car->choiceTimer = 0;
    if (fresh) {
      BumpStartEngine(ride, car);
      car->emitNodeA = BumpDataNode(car->mesh, 256, 1);
      if (car->flags & BUMP_DRIVER) car->extraMesh = BumpInstanceSupplemental(ride, 0);
    }
    if (ride->state == 1) {
      // Grid places were added before the other buoys, so walking carCount - 1 steps gives the
      // latest car the next place: the third car gets the third buoy.
      const tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList);
      for (int32_t n = 1; b && n < ride->carCount; ++n) b = BumpAt<tabBUOY>(b->next);
      if (b) car->targetBuoy = b->index;
      car->flags |= BUMP_REPLAN | BUMP_GRID | BUMP_BUOYS;
    } else if (ride->state == 2) {
      car->flags |= BUMP_REPLAN | BUMP_BUOYS;
      CheckTargetBuoy(ride, car);
      // Gives each kart a pace of its own, from three ninths of the thrust more to four ninths
      // less: with a thrust of 90, from 30 to -40.
      car->thrustBonus = ride->thrust / 9 * (3 - (BumpWorldDraw() & 7));
    }
  } else if (kind == -2) {
    tabBUOY* b = nullptr;
    tabBUOY* current = BumpBuoyAt(car->targetBuoy);
    // A car already following this ride's buoys goes on to the next one; otherwise it starts at
    // the second in the list, or the first if that is the only one.
    if ((before & BUMP_BUOYS) && current && (current->flags & BUOY_INUSE) && current->ride == BumpOff(ride)) {
      b = NextInList(ride, current);
    } else if (tabBUOY* head = BumpAt<tabBUOY>(ride->buoyList)) {
      b = head->next ? BumpAt<tabBUOY>(head->next) : head;
    }
    if (b) car->targetBuoy = b->index;
    car->flags |= BUMP_REPLAN | BUMP_BUOYS;
    car->choiceTimer = 0;
  } else if (BumpIsArena(kind)) {
    if (fresh) {
      tagBUMP* cars = BumpCars();
      const tabCOLOBJECT* floor = BumpAt<tabCOLOBJECT>(ride->areaList);
      const int32_t spread = floor ? floor->radiusX : 0;
      // Draws a place around the launch point until no car in use overlaps it. After 100 failed
      // draws the last place is kept, so the loop ends even on a full floor.
      for (int attempt = 0; attempt < 100; ++attempt) {
        const int32_t d = DrawMod(spread);
        const int32_t t = BumpWorldDraw();
        // Adding 128, a quarter turn, to the index turns the sine into a cosine.
        car->x = ride->launchX + Scale(d, gHostSineTable[Mod512(t + 128)], 256);
        car->z = ride->launchZ - Scale(d, gHostSineTable[Mod512(t)], 256);
        bool clear = true;
        for (int i = 0; i < kBumpMaxCars && clear; ++i) {
          const tagBUMP* other = cars + i;
          if (other == car || !(other->flags & BUMP_INUSE)) continue;
          if (BMP_Distance(Apart(other->x, car->x), Apart(other->z, car->z)) < other->radius + car->radius) clear = false;
        }
        if (clear) break;
      }
      car->flags &= ~BUMP_POWERED;
      car->heading = car->facing = DrawMod(512);
      car->emitNodeA = BumpDataNode(car->mesh, 256, 2);
      car->emitNodeB = BumpDataNode(car->mesh, 256, 1);
      if (kind == -1) {
        car->flags |= BUMP_BOBS | BUMP_WAKE;
        car->extraMesh = BumpInstanceSupplemental(ride, 0);
      }
      // A negative count switches off the counting of wall hits in BMP_InsideArea.
      car->wallHits = -1;
    }
    if (!car->engineSound && (car->flags & BUMP_POWERED) && (car->flags & BUMP_LEAD) && ride->state == 2 &&
        !(car->flags & BUMP_HOME))
      BumpStartEngine(ride, car);
    bool chasing = false;
    // Three draws in sixteen start a chase, but not straight after another chase or a knock.
    if (!(before & (BUMP_CHASE | BUMP_KNOCKED)) && (BumpWorldDraw() & 15) <= 2) {
      int32_t index = -1;
      if (FindTargetBump(car, ride, &index)) {
        car->flags |= BUMP_CHASE | BUMP_RANDOM;
        // A chase lasts at most 90 decisions, counted down in BMP_AI.
        car->choiceTimer = 90;
        car->targetCar = index;
        chasing = true;
      }
    }
    if (!chasing) {
      tabBUOY* current = BumpBuoyAt(car->targetBuoy);
      // One time in four a car that was following buoys takes the next one; otherwise a buoy of
      // the ride is drawn.
      if ((before & BUMP_BUOYS) && current && (current->flags & BUOY_INUSE) && (BumpWorldDraw() & 0xC) == 0) {
        SetNextBuoyTarget(current, car);
      } else if (tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList)) {
        for (int32_t n = DrawMod(ride->buoyListCount); n > 0; --n) b = NextInList(ride, b);
        car->targetBuoy = b->index;
      }
      car->flags |= BUMP_REPLAN | BUMP_BUOYS | BUMP_RANDOM;
      // Here the timer counts arrivals: found at 3, 2 and then 1, it brings a new choice at the
      // third buoy.
      car->choiceTimer = 3;
    }
  } else {
    car->flags |= BUMP_REPLAN | BUMP_WANDER;
    car->targetBuoy = DrawMod(static_cast<int32_t>(gColList.buoyCount));
  }
  // Cleared at the end, so the one-time set-up above runs once for a new car.
  car->flags &= ~BUMP_NEW;
}

// ---- Steering ----

void BMP_Thrust(tagBUMP* car, int32_t thrust) {
  const tagBUMPRIDE* ride = BumpRideOf(car);
  const tabCOLOBJECT* area = BumpAt<tabCOLOBJECT>(car->area);
  // Held cars, cars without power and rides in condition 2 get no push, and neither does a car
  // without ground.
  if (!ride || !area || (car->flags & (BUMP_HELD | BUMP_POWERED)) != BUMP_POWERED || ride->condition == 2) return;
  int32_t t = thrust + car->thrustBonus;
  // On a quarter piece, that is in a bend, the push drops to three quarters: 100 becomes 75.
  if (!Whole(area)) t = t * 3 / 4;
  // Heading 0 points along positive z and 128 along positive x, hence sine for x and cosine for z.
  car->vx = Sped(car->vx, Scale(t, HOST_Sin(car->heading), 1024));
  car->vz = Sped(car->vz, Scale(t, HOST_Cos(car->heading), 1024));
}

int32_t BumpToPoint(tagBUMP* car, int32_t x, int32_t z) {
  const tagBUMPRIDE* ride = BumpRideOf(car);
  const int32_t dx = Apart(x, car->x), dz = Apart(z, car->z);
  const int32_t w = BumpHeading(dx, dz);
  // The error in 0 to 511; above 256 the shorter way is to turn back, and off is its size either
  // way.
  const int32_t e = Mod512(Apart(w, car->heading));
  const int32_t off = e > 256 ? 512 - e : e;
  // Errors up to half a turn step are left alone, since a full step would overshoot by as much or
  // more. With a rate of 8, an error of 5 becomes 3, while one of 4 stays.
  if (off > ride->turnRate / 2 && ride->condition != 2 && (car->flags & BUMP_POWERED))
    car->heading = Mod512(Moved(car->heading, e > 256 ? -ride->turnRate : ride->turnRate));
  const int32_t length = BMP_Distance(dx, dz);
  // The farther the point, the more heading error is accepted: a length of 20480 allows 40 steps.
  // Close to it the car has to face it more exactly before it drives.
  const int32_t allowance = std::clamp(length / 512, gBumpThrustLimitB, gBumpThrustLimitA);
  if (off < allowance) BMP_Thrust(car, ride->thrust);
  return length;
}

int32_t SetNavRoute(tagBUMP* car, int32_t x, int32_t z) {
  const tabCOLOBJECT* mine = BumpAt<tabCOLOBJECT>(car->area);
  // Without a replan the car keeps driving to the saved route point and ignores x and z, so a
  // caller that changes the goal must set BUMP_REPLAN.
  if (!(car->flags & BUMP_REPLAN) || !mine) return BumpToPoint(car, car->routeX, car->routeZ);
  const tabCOLOBJECT* t = PointInAnyColObject(x, z);
  if (!t) {
    // A goal on no ground is noted but not driven to now. The replan flag stays set, so the next
    // call looks again.
    car->routeX = x, car->routeZ = z;
    return -1;
  }
  const kvl::BkwLakeRide* slot = BumpLakeModsOn() ? BumpLakeSlotOf(BumpRideOf(car)) : nullptr;
  const int32_t n = slot ? static_cast<int32_t>(slot->net.circles.size()) : 0;
  // Circle indices of the car's ground and of the goal; either is -1 when it is not part of this
  // net.
  int32_t g = BumpLakePlace(slot, car->area), i = BumpLakePlace(slot, BumpOff(t));
  if (slot && g >= 0 && i >= 0 && g < n && i < n && g != i) {
    bool found = false;
    // Follows the net's table from circle to circle toward the goal and steers for the first one
    // the car is not yet inside. A path has at most n circles, which bounds the loop.
    for (int32_t step = 0; step < n && !found; ++step) {
      const int32_t h = slot->net.nextHop[static_cast<size_t>(g * n + i)];
      const kvl::BkwLakeCircle& hc = slot->net.circles[static_cast<size_t>(h)];
      const kvl::BkwLakeCircle& gc = slot->net.circles[static_cast<size_t>(g)];
      const int32_t between = BMP_Distance(hc.x - gc.x, hc.z - gc.z);
      if (BMP_Distance(Apart(hc.x, car->x), Apart(hc.z, car->z)) > hc.radius && between >= 1) {
        // The middle of the stretch where the two circles overlap on the line between their
        // centres. With centres 5000 apart, a next radius of 3000 and an own radius of 4000, the
        // overlap runs from 2000 to 4000 and the boat aims at 3000.
        const double along = (std::max(between - hc.radius, 0) + std::min(between, gc.radius)) / 2.0;
        const int32_t rx = BumpToInt(std::lround(gc.x + (hc.x - gc.x) * along / between));
        const int32_t rz = BumpToInt(std::lround(gc.z + (hc.z - gc.z) * along / between));
        // A new hop the net's table gave, for the log: the runs check the boats steer by it.
        if (rx != car->routeX || rz != car->routeZ)
          KellsUtilities::UDebug("lake ride %d: boat %d steers from circle %d by %d for %d, step %u\n",
                                 BumpRideId(BumpRideOf(car)), static_cast<int>(car - BumpCars()), g, h, i,
                                 gColList.tick);
        car->routeX = rx, car->routeZ = rz;
        car->flags |= BUMP_VIA;
        found = true;
      } else {
        g = h;
        if (h == i) break;
      }
    }
    // The car is already inside the goal's circle, so it heads for the goal itself.
    if (!found) car->routeX = x + car->aimOffsetX, car->routeZ = z + car->aimOffsetZ;
  } else if (DoAreasIntersect(mine, t)) {
    // On the same or a touching piece the goal can be driven to directly, with the car's own aim
    // offset.
    car->routeX = x + car->aimOffsetX, car->routeZ = z + car->aimOffsetZ;
  } else {
    const tabCOLOBJECT* next = ClosestIntersectingColObjectToPoint(mine, x, z, false);
    if (!next) {
      Trace("The impossible has happened\n");
      // No neighbour leads on from here, so the car is stopped rather than sent across open
      // ground.
      car->vx = car->vz = 0;
      return -1;
    }
    NavPointInArea(next, &car->routeX, &car->routeZ);
    // Marks the route point as a stage on the way, so that reaching it brings a new plan instead
    // of counting as arrival.
    car->flags |= BUMP_VIA;
  }
  // Routes are searched again when something sets the flag, not on every tick.
  car->flags &= ~BUMP_REPLAN;
  return BumpToPoint(car, car->routeX, car->routeZ);
}

// ---- Deciding ----

void BMP_AI(tagBUMP* car) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  if (!ride) return;
  // The age only sets the bob's phase, so counting on past the top of the word wraps.
  car->age = Moved(car->age, 1);
  // A positive timer counts running ticks and sends the car home at 0. Negative timers are left
  // alone here; they count finish-line crossings further down.
  if (car->timer >= 0 && ride->state == 2 && ride->condition != 2) {
    if (--car->timer == 0) {
      GoHome(car);
      if (BumpIsArena(ride->kind)) car->flags &= ~BUMP_POWERED;
    }
  }
  if ((car->flags & BUMP_CHASE) && !(car->flags & BUMP_HOME)) {
    // The chase ends when its time is up or the target has left, been knocked or turned for home,
    // and SetControlType then chooses anew. The old timer value is the one tested.
    const int32_t was = std::exchange(car->choiceTimer, Moved(car->choiceTimer, -1));
    const tagBUMP* target = BumpCarAt(car->targetCar);
    if (was <= 1 || !target || !(target->flags & BUMP_INUSE) || (target->flags & (BUMP_KNOCKED | BUMP_HOME))) {
      SetControlType(ride, car);
      return;
    }
    car->flags |= BUMP_REPLAN;
    // The least speed of 1 keeps the division below from dividing by zero when the car stands
    // still.
    const int32_t own = std::max(BMP_Distance(car->vx, car->vz), gBumpAiMinDist);
    // Ticks needed to reach the target at the present speed, at most 24; the car aims where the
    // target will be by then. At a distance of 3000 and a speed of 200 that is 15 ticks, so a
    // target moving 100 a tick is met 1500 ahead.
    const int32_t g = std::min(gBumpAiMaxStep, BMP_Distance(Apart(target->x, car->x), Apart(target->z, car->z)) / own);
    int32_t ax = Moved(target->x, Scale(target->vx, g, 1)), az = Moved(target->z, Scale(target->vz, g, 1));
    const tabCOLOBJECT* theirs = BumpAt<tabCOLOBJECT>(target->area);
    if (!PointInColObject(theirs, ax, az) && !PointInAnyColObject(ax, az)) {
      if (const tabCOLOBJECT* n = ClosestIntersectingColObjectToPoint(theirs, ax, az, true)) {
        // The foretold point is off the ground and is pulled inside the nearest piece. The added
        // 32 keeps it short of the edge: 4000 out from a centre of radius 3000 gives 500 * 3000 /
        // 532 = 2819.
        const int32_t ex = (ax - n->x) / 8, ez = (az - n->z) / 8;
        const int64_t length = static_cast<int64_t>(BMP_Distance(ex, ez)) + 32;
        ax = n->x + static_cast<int32_t>(static_cast<int64_t>(ex) * n->radiusX / length);
        az = n->z + static_cast<int32_t>(static_cast<int64_t>(ez) * n->radiusX / length);
      }
    }
    const int32_t d = SetNavRoute(car, ax, az);
    if ((car->flags & BUMP_VIA) && d <= ride->buoyRadius) car->flags &= ~BUMP_VIA;
    return;
  }
  if (car->flags & BUMP_HOME) {
    // Arena cars have no dock to drive to and leave the ride from where they are.
    if (BumpIsArena(ride->kind)) {
      BMP_LeaveBump(car);
      if (car->engineSound) BumpFadeEngine(car);
      return;
    }
    const int32_t d = SetNavRoute(car, ride->homeX, ride->homeZ);
    if (car->flags & BUMP_VIA) {
      // A stage on the way is reached, so the next stretch toward the dock is planned.
      if (d <= ride->buoyRadius) car->flags = (car->flags & ~BUMP_VIA) | BUMP_REPLAN;
    } else if (d < ride->buoyRadius) {
      BMP_DOCK(car);
    }
    return;
  }
  if (!(car->flags & (BUMP_BUOYS | BUMP_WANDER | BUMP_GRID))) return;
  tabBUOY* buoy = BumpBuoyAt(car->targetBuoy);
  // The target is an index into the pool, and the buoy there may have been freed since it was
  // chosen.
  if (!buoy || !(buoy->flags & BUOY_INUSE)) return;
  const int32_t d = SetNavRoute(car, buoy->x, buoy->z);
  if (car->flags & BUMP_VIA) {
    if (d <= ride->buoyRadius) car->flags = (car->flags & ~BUMP_VIA) | BUMP_REPLAN;
    return;
  }
  // A randomly driving car that has been hit gives up its buoy; SetControlType also clears the
  // knock.
  if ((car->flags & (BUMP_KNOCKED | BUMP_RANDOM)) == (BUMP_KNOCKED | BUMP_RANDOM)) {
    SetControlType(ride, car);
    car->flags |= BUMP_REPLAN;
    return;
  }
  if (d > ride->buoyRadius) return;
  if (std::exchange(car->choiceTimer, Moved(car->choiceTimer, -1)) == 1) {
    SetControlType(ride, car);
    car->flags |= BUMP_REPLAN;
    return;
  }
  if (car->flags & BUMP_BUOYS) {
    if (car->flags & BUMP_GRID) {
      // A grid place has to be met within a quarter of the usual radius. The car is then held, so
      // BMP_Thrust does not move it, with the first buoy of the course set as its target for the
      // start.
      if (d <= ride->buoyRadius / 4) {
        car->flags |= BUMP_HELD;
        car->targetBuoy = IndexOf(ride->firstBuoy);
      }
      return;
    }
    if (buoy->flags & BUOY_FINISH) {
      if (ride->state != 0 && ride->state != 3) {
        // A negative timer is the number of crossings still due: from -3 the first two raise it to
        // -1, and the third finds -1 and sends the car home. The first kart to get there ends the
        // race for the ride.
        if (std::exchange(car->timer, Moved(car->timer, 1)) == -1) {
          if (BumpIsKart(ride->kind) && ride->state == 2) {
            ride->state = 3;
            Trace("GoKart Race Over\n");
          }
          car->aimOffsetX = car->aimOffsetZ = 0;
          GoHome(car);
          return;
        }
        SetControlType(ride, car);
      } else {
        // The ride is not running or the race is over, so the car goes home at this crossing
        // whatever its timer says.
        car->aimOffsetX = car->aimOffsetZ = 0;
        GoHome(car);
        return;
      }
    }
    tabCOLOBJECT* area = BumpAt<tabCOLOBJECT>(buoy->area);
    // Being near the buoy is not enough: the car must also be on the buoy's own piece. Otherwise
    // it drops its offsets and aims at the buoy's centre.
    if (area && !PointInColObject(area, car->x, car->z)) {
      car->aimOffsetX = car->aimOffsetZ = 0;
      car->flags |= BUMP_REPLAN;
      return;
    }
    if (area) car->area = buoy->area;
    SetNextBuoyTarget(buoy, car);
    car->flags |= BUMP_REPLAN;
  } else if (car->flags & BUMP_WANDER) {
    car->targetBuoy = DrawMod(static_cast<int32_t>(gColList.buoyCount));
    car->flags |= BUMP_REPLAN;
  }
}

// ---- Moving ----

void BMP_Move(tagBUMP* car) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  if (!ride) return;
  // A speed keeps f of 1024 parts each tick, so a smaller value brakes harder. Held cars keep
  // seven tenths of that, and this takes precedence over condition 2.
  int32_t f = ride->damping;
  if (car->flags & BUMP_HELD)
    f = static_cast<int32_t>(int64_t{f} * 7 / 10);
  else if (ride->condition == 2)
    f = 1000;
  car->vx = Scale(car->vx, f, 1024);
  car->vz = Scale(car->vz, f, 1024);
  // The step stays as the motion of this tick, while vx and vz may be changed by the collision
  // checks afterwards; these need the original direction.
  car->stepX = car->vx, car->stepZ = car->vz;
  car->speed = BumpToInt(std::sqrt(static_cast<double>(car->vx) * car->vx + static_cast<double>(car->vz) * car->vz));
  car->x = Moved(car->x, car->vx);
  car->z = Moved(car->z, car->vz);

  const int32_t kind = ride->kind;
  const bool running = ride->state == 2, every32 = (gColList.tick & 31) == 0;
  // Stays true for the kinds that turn with their direction of travel in the shared block below,
  // karts among them.
  bool common = true;
  if (BumpIsArena(kind)) {
    common = false;
    if (running) {
      car->motionAngle = kind == -1 ? car->heading : BumpHeading(car->vx, car->vz);
      // Faster cars swing round faster: a difference of 64 at a speed of 500 turns the car 32
      // steps.
      car->turnStep = Scale(SignedTurn(car->motionAngle, car->facing), car->speed, 1000);
    } else {
      car->turnStep = 0;
    }
    if (every32 && running && (car->flags & BUMP_POWERED) && car->emitNodeB >= 0) {
      const uint32_t r = BumpDraw();
      if (((r >> 16) & 3) == 2 && kind != -1 && car->soundRequest == 0) {
        LaunchFromHead(car, 1, car->emitNodeB);
        car->soundRequest = 4;
      }
    }
    UpdateSound(car, ride);
    FollowHead(car);
  } else if (BumpIsBoat(kind)) {
    common = false;
    int32_t spin = car->motionAngle;
    // Beyond 48 either way the spin loses a five-hundredth each tick, so a boat turns on for some
    // time after a knock.
    if (spin > 48 || spin < -48) spin = BumpToInt(static_cast<float>(spin) * 99.8f / 100.0f);
    car->motionAngle = spin;
    // A spin below 128 turns the boat no more, and from 2048 on the turn stays at 16.
    car->turnStep = std::clamp(spin / 128, gBumpTurnMin, gBumpTurnMax);
    if (every32 && running && ((BumpDraw() >> 16) & 7) == 2) EmitterAt(car, 96);
    UpdateSound(car, ride);
  } else if (BumpIsKart(kind)) {
    // Animation 12 belongs to speeds up to 40 and 5 to those above. The checks on the present one
    // keep it from being started again each tick.
    if (every32 && running && car->speed > 230) {
      if (car->soundRequest == 0) car->soundRequest = 2;
      if (car->anim == 12) BumpSetAnim(car, 5, 1);
    } else if (car->speed <= 40) {
      if (car->anim == 5 && !(car->flags & BUMP_HOVER)) BumpSetAnim(car, 12, 2);
    } else if (car->anim == 12) {
      BumpSetAnim(car, 5, 1);
    }
    if (every32 && running && ride->condition == 1 && car->speed > 80 && car->emitNodeA >= 0) {
      const uint32_t r = BumpDraw();
      if (((r >> 16) & 7) == 2) {
        LaunchFromHead(car, 10, car->emitNodeA);
        if (car->soundRequest == 0) car->soundRequest = 1;
      } else if (((r >> 17) & 3) == 0) {
        LaunchFromHead(car, 1, car->emitNodeA);
      }
    }
    UpdateSound(car, ride);
    FollowHead(car);
  }
  if (common) {
    car->motionAngle = BumpHeading(car->vx, car->vz);
    const int32_t old = car->turnStep;
    car->turnStep = Scale(SignedTurn(car->motionAngle, car->facing), car->speed, 1000);
    car->turnChange = Apart(car->turnStep, old);
  }
  // Comes after every branch has settled turnStep, and brings the angle back into 0 to 511.
  car->facing = Mod512(Moved(car->facing, car->turnStep));

  // Covered sections hide the cars inside them.
  const tabCOLOBJECT* area = BumpAt<tabCOLOBJECT>(car->area);
  tabTRACKSECTION* section = area && (area->flags & COL_COVERED) ? BumpAt<tabTRACKSECTION>(area->section) : nullptr;
  if (section && section->pieceCode == 3500) {
    // The distance from the middle of the section along the way it runs: kind 12 lies along x, the
    // other covered kind along z.
    const int32_t l = (section->kind & 0xFFFF) == 12 ? Apart(car->x, area->x) : Apart(car->z, area->z);
    const bool hidden = car->flags & BUMP_HIDDEN;
    if (section->setting == 0) {
      // A section with setting 0 hides cars near its middle and remembers the side they came in
      // from.
      if (!hidden && l >= -1199 && l <= 1199) {
        car->flags = l < 0 ? car->flags | BUMP_NEG_SIDE : car->flags & ~BUMP_NEG_SIDE;
        BMP_MaskCar(car, 1);
        if (BumpCurrentAnim(section->mesh) != 5) BumpSetInstanceAnim(section->mesh, 5, 0);
        section->flags |= 2;
      }
    } else if (hidden) {
      const bool negative = car->flags & BUMP_NEG_SIDE;
      // The car shows again when it comes out on the side opposite to the one noted: one hidden at
      // a negative l appears at 1201 or more.
      if ((l <= -1201 && !negative) || (l >= 1201 && negative)) BMP_MaskCar(car, 0);
    }
    // Bit 2 remembers that a car set off animation 5 here. Once the deferred animation is 12,
    // animation 2 follows and the bit is cleared, so this happens once for each start.
    if (section->flags & 2) {
      tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(section->mesh));
      if (BumpDeferredAnim(set) == 12) {
        BumpSetInstanceAnim(section->mesh, 2, 1);
        section->flags &= ~2;
      }
    }
  } else if ((car->flags & BUMP_HIDDEN) && area && !(area->flags & COL_COVERED)) {
    // A hidden car that has reached uncovered ground is shown, however it got there.
    BMP_MaskCar(car, 0);
  }
}

// ---- Collisions ----

void BMP_Collision(tagBUMP* car) {
  const tabCOLOBJECT* mine = BumpAt<tabCOLOBJECT>(car->area);
  if ((car->flags & BUMP_HIDDEN) || !mine || (mine->flags & COL_NOCARS)) return;
  const tagBUMPRIDE* ride = BumpRideOf(car);
  tagBUMP* cars = BumpCars();
  // Goes over the cars of all rides, so cars of different rides meeting on common ground collide
  // too.
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* other = cars + i;
    if (other == car || !(other->flags & BUMP_INUSE) || (other->flags & BUMP_HIDDEN)) continue;
    const tabCOLOBJECT* theirs = BumpAt<tabCOLOBJECT>(other->area);
    if (theirs && (theirs->flags & COL_NOCARS)) continue;
    const int32_t dx = Apart(other->x, car->x), dz = Apart(other->z, car->z);
    const int32_t c = BMP_Distance(dx, dz), r = static_cast<int32_t>(std::clamp<int64_t>(int64_t{car->radius} + other->radius, INT32_MIN, INT32_MAX));
    // Two cars on exactly the same spot have no direction to part in, and the divisions by c below
    // need it above zero.
    if (c <= 0 || c >= r) continue;
    const tagBUMPRIDE* otherRide = BumpRideOf(other);
    const int32_t bounce = otherRide ? otherRide->bounce : 0;
    const int32_t h = BumpHeading(Apart(car->stepX, other->stepX), Apart(car->stepZ, other->stepZ));
    const int32_t g = BumpHeading(dx, dz);
    const int32_t rel = Mod512(h - g);
    // The angle between the relative motion and the line to the other car. From 128 to 384 they
    // are not closing, so they are just moved apart; otherwise speed is exchanged.
    if (rel >= 128 && rel <= 384) {
      const int32_t p = Scale(r, dx, c), q = Scale(r, dz, c);
      // The overlap is shared out by bounce. With centres 900 apart, radii adding up to 1000 and a
      // bounce of 512, ux is -50: the other car moves 50 on and this one 50 back, which leaves
      // exactly 1000.
      const int32_t ux = Scale(bounce, int64_t{dx} - p, 1024), uz = Scale(bounce, int64_t{dz} - q, 1024);
      // The car is placed from the other's old position, so that is saved before it is moved.
      const int32_t ox = other->x, oz = other->z;
      other->x = Apart(other->x, ux), other->z = Apart(other->z, uz);
      car->x = Apart(Apart(ox, p), ux), car->z = Apart(Apart(oz, q), uz);
    } else {
      const int32_t o = BMP_Distance(Apart(car->stepX, other->stepX), Apart(car->stepZ, other->stepZ));
      // The speed at which the cars close along the line between them. The other car gains y and
      // this one loses w - y: with w = 400 and a bounce of 768 that is 300 and 100.
      const int32_t w = Scale(HOST_Cos(rel), o, 1024);
      const int64_t x = static_cast<int64_t>(bounce) * w;
      const int32_t y = static_cast<int32_t>(x / 1024);
      other->vx = Sped(other->vx, Scale(HOST_Sin(g), y, 1024));
      other->vz = Sped(other->vz, Scale(HOST_Cos(g), y, 1024));
      other->flags |= BUMP_REPLAN | BUMP_KNOCKED;
      car->vx = Sped(car->vx, -int64_t{Scale(HOST_Sin(g), w - y, 1024)});
      car->vz = Sped(car->vz, -int64_t{Scale(HOST_Cos(g), w - y, 1024)});
      const int32_t action = ride && ride->kind >= -14 && ride->kind <= -3 ? kKindAction[ride->kind + 14] : 0;
      // The limit means a push y of 131 or more, as 131 * 1024 is 134144. The crashed flags on
      // both cars keep one crash from sounding again while they are set.
      if (x > 134143 && action && !(car->flags & BUMP_CRASHED) && !(other->flags & BUMP_CRASHED)) {
        car->flags |= BUMP_CRASHED;
        other->flags |= BUMP_CRASHED;
        car->soundRequest = action;
      }
    }
  }
}

// Keeps the car's area in step with its position. If the car has left its piece, another piece
// holding it takes over; if there is none, the car is bounced off the edge of the old one.
void BMP_InsideArea(tagBUMP* car) {
  tabCOLOBJECT* mine = BumpAt<tabCOLOBJECT>(car->area);
  if (mine && PointInColObject(mine, car->x, car->z)) return;
  const tagBUMPRIDE* ride = BumpRideOf(car);
  const bool lakes = BumpLakeModsOn();
  tabCOLOBJECT* found = nullptr;
  ForEachObject([&](tabCOLOBJECT* o) {
    if (o == mine || (o->flags & COL_INVERSE) || !PointInColObject(o, car->x, car->z)) return false;
    // The nets of two lakes may overlap, and a boat must not change over to a circle added for
    // another ride, as its own net has no place for it.
    if (lakes && (o->flags & COL_LAKE) && BumpLakeObjectOfOther(ride, BumpOff(o))) return false;
    found = o;
    return true;
  });
  if (found) {
    // A boat's hop between the circles of its lake net, for the log: the runs read the way it sailed.
    if (const kvl::BkwLakeRide* slot = lakes ? BumpLakeSlotOf(ride) : nullptr)
      KellsUtilities::UDebug("lake ride %d: boat %d from circle %d to %d at (%d, %d), step %u\n", BumpRideId(ride),
                             static_cast<int>(car - BumpCars()), BumpLakePlace(slot, car->area),
                             BumpLakePlace(slot, BumpOff(found)), car->x, car->z, gColList.tick);
    car->area = BumpOff(found);
    // The saved route was planned from the old piece.
    car->flags |= BUMP_REPLAN;
    return;
  }
  if (!mine || !ride) return;
  if (car->wallHits >= 0) ++car->wallHits;
  const int32_t bounce = ride->bounce;
  const int32_t lastStep = BumpHeading(car->stepX, car->stepZ);
  int32_t p = 0;
  const int32_t dx = Apart(car->x, mine->x), dz = Apart(car->z, mine->z);
  if (mine->flags & COL_RECT) {
    // Each axis is handled by itself, so a car past a corner is reflected on both. It is put back
    // on the edge, and p keeps the larger overshoot for the boats' spin.
    if (std::llabs(dx) > mine->radiusX) {
      car->vx = Scale(-car->vx, bounce, 1024);
      car->x = mine->x + (dx < 0 ? -mine->radiusX : mine->radiusX);
      p = std::max<int32_t>(p, static_cast<int32_t>(std::llabs(dx) - mine->radiusX));
    }
    if (std::llabs(dz) > mine->radiusZ) {
      car->vz = Scale(-car->vz, bounce, 1024);
      car->z = mine->z + (dz < 0 ? -mine->radiusZ : mine->radiusZ);
      p = std::max<int32_t>(p, static_cast<int32_t>(std::llabs(dz) - mine->radiusZ));
    }
  } else {
    // The angle from the last step to the edge's tangent, which lies a quarter turn from the
    // radius. Turning the speed by twice this mirrors it at the edge: a car driving along positive
    // x straight into the rim has v = -128, a half turn in all, and comes straight back, reduced
    // by bounce.
    const int32_t v = Mod512(BumpHeading(dx, dz) - 128) - lastStep;
    const int32_t d = Scale(car->vz, bounce, 1024), c = Scale(car->vx, bounce, 1024);
    car->vx = static_cast<int32_t>((static_cast<int64_t>(HOST_Sin(2 * v)) * d + static_cast<int64_t>(HOST_Cos(2 * v)) * c) / 1024);
    car->vz = static_cast<int32_t>((static_cast<int64_t>(HOST_Cos(2 * v)) * d - static_cast<int64_t>(HOST_Sin(2 * v)) * c) / 1024);
    const int32_t length = BMP_Distance(dx, dz);
    if (length > 0) {
      car->x = mine->x + Scale(dx, mine->radiusX, length);
      car->z = mine->z + Scale(dz, mine->radiusX, length);
    }
    p = std::abs(mine->radiusX - length);
  }
  // The change of direction decides which way the boat spins, and the overshoot how hard.
  if (BumpIsBoat(ride->kind)) SpinKick(car, p, BumpHeading(car->vx, car->vz) - lastStep);
}

// Pushes a car out of cut-away ground, such as the inner side of a bend. It can move the car, so
// each later object is tested against the new position.
void BMP_OutsideArea(tagBUMP* car) {
  const tagBUMPRIDE* ride = BumpRideOf(car);
  if (!ride) return;
  ForEachObject([&](tabCOLOBJECT* o) {
    if (!(o->flags & COL_INVERSE) || !PointInColObject(o, car->x, car->z)) return false;
    const int32_t dx = Apart(car->x, o->x), dz = Apart(car->z, o->z);
    const int32_t back = BumpHeading(-car->stepX, -car->stepZ), a = BumpHeading(dx, dz);
    const int32_t rel = Mod512(back - a);
    // Back points to where the car came from and a outward from the centre. When they differ by a
    // quarter turn or more the car is already on its way out and is left alone.
    if (rel >= 128 && rel <= 384) return false;
    const int32_t s = BMP_Distance(car->stepX, car->stepZ);
    // The inward speed is cancelled and a share set by bounce is returned: going in at 200 with a
    // bounce of 512, the push is 300 and the car leaves at 100.
    const int32_t u = Scale(Scale(HOST_Cos(back - a), s, 1024), ride->bounce + 1024, 1024);
    car->vx = Sped(car->vx, Scale(HOST_Sin(a), u, 1024));
    car->vz = Sped(car->vz, Scale(HOST_Cos(a), u, 1024));
    car->flags |= BUMP_REPLAN | BUMP_KNOCKED;
    const int32_t length = BMP_Distance(dx, dz);
    if (length > 0) {
      car->x = o->x + Scale(dx, o->radiusX, length);
      car->z = o->z + Scale(dz, o->radiusX, length);
    } else {
      // At the very centre: out along the heading it was pushed in.
      car->x = o->x + Scale(HOST_Sin(a), o->radiusX, 1024);
      car->z = o->z + Scale(HOST_Cos(a), o->radiusX, 1024);
    }
    // The spin is taken from the turn between the old and new directions, both reversed, and from
    // how deep the boat had got in.
    if (BumpIsBoat(ride->kind))
      SpinKick(car, std::abs(o->radiusX - length), BumpHeading(-car->vx, -car->vz) - back);
    // The walk goes on after a push, since other inverse circles may hold the car as well.
    return false;
  });
}
