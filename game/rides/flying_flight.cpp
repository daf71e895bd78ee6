// Flying rides: one flight step of every car. Launches missing cars, runs each car's state (on the
// base, take-off, tour, return, holding, approach, touchdown, leaving), steers and climbs it toward
// its target, keeps the cars of a base apart and moves their engine sounds. Integer arithmetic
// with truncating divisions over the 4096-entry sine table; only distances and headings use floats.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "game/media/sound_layer.h"
#include "game/rides/flying_rides.h"
#include "game/rides/rsse.h"
#include "game/world/height_field.h"

namespace {

constexpr int32_t kGrid = 20000;  // tour waypoints lie at the centres of this grid

// Products of full 32-bit values are taken in 64 bits and wrap back.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>(a * b / c); }

// 4096 units make a full turn, so 652 is 4096 / 2π rounded: a target straight along +y gives
// 1.5708 * 652 = 1024, and the result runs from -2048 to 2048.
int32_t Heading(int32_t dy, int32_t dx) {
  return static_cast<int32_t>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 652);
}

// trunc(sqrt(a² + b² + c²)) of the differences each divided by 32.
int32_t Distance32(int64_t dx, int64_t dy, int64_t dz = 0) {
  const double a = static_cast<double>(dx / 32), b = static_cast<double>(dy / 32), c = static_cast<double>(dz / 32);
  return static_cast<int32_t>(std::sqrt(a * a + b * b + c * c));
}

bool Reached(const FLYBOY* car) {
  return int64_t{Distance32(int64_t{car->x} - car->targetX, int64_t{car->y} - car->targetY)} * 32 < 5000;
}

bool InZone(int32_t x, int32_t y) { return x >= gFlyZoneB && x < gFlyZoneD && y >= gFlyZoneC && y < gFlyZoneA; }

// Division truncates toward zero, so negative positions need one more grid step down: 25000 gives
// 20000, while -5000 gives -20000 rather than 0.
int32_t Cell(int32_t v) { return v / kGrid * kGrid - (v < 0 ? kGrid : 0); }

int32_t GroundIndex(int32_t v, int32_t size) {
  if (v < -2999) return 0;
  return std::max(0, std::min(v / 3000, size - 1));
}

int32_t Ground(int32_t x, int32_t y) {
  if (!gFlyGroundHeight) return 0;
  return gFlyGroundHeight(GroundIndex(x, gHeightfieldWidth), GroundIndex(y, gHeightfieldHeight));
}

void EngineParam(const FLYBASE* base, FLYBOY* car, int32_t value) {
  if (!car->sound) return;
  const int32_t code = RSSE_GetSoundEventCode(static_cast<uint32_t>(base->scriptId), 10);
  car->sound = static_cast<int32_t>(SOUND_SetParamValue(static_cast<uint32_t>(car->sound), code, static_cast<uint32_t>(value)));
}

void FlyingAnim(const FLYBASE* base, FLYBOY* car) {
  FlySetAnim(car, car->broken ? 9 : 5, 1);
  EngineParam(base, car, car->broken ? 60 : 30);
}

// Boarded passengers count positive and those waiting to get out negative, so zero is the one
// value that means empty; a leaving car with anyone aboard still has to land first.
bool LeavingEmpty(const FLYBOY* car) { return car->leaving && car->passengerCount == 0; }

// A car's turn in its flight, for the log: the runs read where the cars of a ride went.
void Tell(const FLYBASE* base, const FLYBOY* car, const char* what) {
  KellsUtilities::UDebug("flying ride %d: car %d %s at (%d, %d, %d), %d aboard\n", car->base,
                         static_cast<int>(car - base->cars), what, car->x, car->z, car->y, std::abs(car->passengerCount));
}

// ---- States ----

void OnBase(FLYBASE* base, FLYBOY* car, int slot) {
  car->pitch /= 2;
  EngineParam(base, car, 80);
  // FLY_LaunchCar clears carInBase, which releases the car here on its next turn. A broken car
  // stays down, and so does slot 0 when the base is closed and no other car is out.
  if (base->carInBase || car->broken || (slot == 0 && !base->open && base->carsOut == 1)) return;
  car->state = FLY_TAKE_OFF;
  car->throttle = FlyRand() % 100 + base->runSpeed;
  car->flightTimer = base->runTime;
  const int32_t h = base->useRunway ? base->heading : car->heading;
  car->targetX = base->x + FlyCos(h) * 20000 / 1024;
  car->targetY = base->y + FlySin(h) * 20000 / 1024;
  const int32_t g = InZone(car->targetX, car->targetY) ? Ground(car->targetX, car->targetY) + 5000 : 5000;
  car->targetZ = std::max({base->z + 5000, gFlyTakeOffMinHeight, g});
  Tell(base, car, "takes off");
}

void TakeOff(FLYBASE* base, FLYBOY* car) {
  FlySetAnim(car, 4, 1);
  EngineParam(base, car, 15);
  if (car->z < car->targetZ) return;
  // The landing claim is held from the approach through touchdown, the stay on the base and the
  // climb, and is released here at target height, so no other car comes in underneath.
  base->landingClaimed = 0;
  if (car->leaving) {
    car->state = FLY_RETURNING;
    return;
  }
  car->state = FLY_TOUR;
  // Sets a previous waypoint one cell back in x, which points GetNextWaypoint along +x. A target
  // of (95000, 50000) gives (60000, 40000), hence dx = 35000 against dy = 10000.
  car->lastWaypointX = Cell(car->targetX) - kGrid;
  car->lastWaypointZ = car->targetZ;
  car->lastWaypointY = Cell(car->targetY);
  Tell(base, car, "starts its tour");
}

void Tour(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (car->broken) {
    car->throttle = base->runSpeed / 2;
    if (base->repairState == 3) car->flightTimer = 0;
  }
  // Running out of time does not turn the car straight home: it flies to one more waypoint before
  // Returning lets it hold. The 14000 must follow GetNextWaypoint, which sets a target height of
  // its own.
  if (car->flightTimer < 1 || car->leaving) {
    car->state = FLY_RETURNING;
    GetNextWaypoint(car);
    car->targetZ = 14000;
    Tell(base, car, "ends its tour");
  } else if (Reached(car)) {
    Tell(base, car, InZone(car->x, car->y) ? "reaches a waypoint over the park" : "reaches a waypoint beyond the park");
    GetNextWaypoint(car);
  }
}

void Returning(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (!Reached(car)) return;
  if (!LeavingEmpty(car)) {
    car->state = FLY_HOLDING;
    GetNextHoldingWaypoint(car);
    Tell(base, car, "holds over its base");
    return;
  }
  car->state = FLY_LEAVING;
  car->targetZ = 14000;
  FlyStartPoint(&car->targetX, &car->targetY);
  car->throttle = 2 * base->runSpeed;
}

// The point one runway length before the landing point along the landing heading.
void FinalApproachPoint(const FLYBASE* base, FLYBOY* car) {
  car->targetX = base->x + MulDiv(-FlyCos(car->landingHeading), base->runwayLength, 1024);
  car->targetY = base->y + MulDiv(-FlySin(car->landingHeading), base->runwayLength, 1024);
}

void RunwayApproach(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (Reached(car)) {
    car->state = FLY_FINAL_APPROACH;
    FinalApproachPoint(base, car);
    car->targetZ = base->z + 5000;
  }
  // Tested after the waypoint check so that it overrides a switch to final approach made in the
  // same step. Giving up the approach must also drop the claim, or the other cars would go on
  // holding.
  if (LeavingEmpty(car)) {
    car->state = FLY_RETURNING;
    car->targetZ = 14000;
    base->landingClaimed = 0;
  }
}

void FinalApproach(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (!Reached(car)) return;
  car->state = FLY_TOUCHDOWN;
  car->throttle = base->shortRunway ? base->runSpeed / 2 : base->runSpeed;
  car->targetX = base->x, car->targetZ = base->z, car->targetY = base->y;
}

void Touchdown(FLYBASE* base, FLYBOY* car) {
  if (base->z < car->z) {
    FlySetAnim(car, 6, 0);
    EngineParam(base, car, car->broken ? 60 : 30);
    return;
  }
  car->z = base->z;
  car->state = FLY_ON_BASE;
  base->carInBase = 1;
  car->roll = car->throttle = car->climbRate = 0;
  // Turning the count negative marks the passengers as due to get out: FLY_ExtractPeep takes from
  // negative counts, and FLY_AddPeep refuses them until the car is empty.
  if (car->passengerCount > 0) car->passengerCount = -car->passengerCount;
  FlySetAnim(car, 3, 0);
  EngineParam(base, car, 80);
  Tell(base, car, "lands");
}

void Holding(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (LeavingEmpty(car)) {
    car->state = FLY_RETURNING;
    GetNextHoldingWaypoint(car);
    car->targetZ = 14000;
  }
  if (Reached(car)) GetNextHoldingWaypoint(car);
  // One claim per base lets a single car approach at a time; the others keep circling the holding
  // corners until it is released.
  if (base->landingClaimed) return;
  base->landingClaimed = 1;
  Tell(base, car, "comes in to land");
  if (base->useRunway) {
    car->state = FLY_RUNWAY_APPROACH;
    car->landingHeading = base->heading;
    car->targetX = base->x + MulDiv(int64_t{-6} * FlyCos(base->heading), base->runwayLength, 1024);
    car->targetY = base->y + MulDiv(int64_t{-6} * FlySin(base->heading), base->runwayLength, 1024);
    car->targetZ = std::max(base->z + 5000, gFlyApproachMinHeight);
  } else {
    car->landingHeading = Heading(base->y - car->y, base->x - car->x);
    car->state = FLY_FINAL_APPROACH;
    FinalApproachPoint(base, car);
    car->targetZ = std::max(base->z + 5000, gFlyTurnMinHeight);
  }
}

void Leaving(FLYBASE* base, FLYBOY* car) {
  FlyingAnim(base, car);
  if (Reached(car)) FlyRemoveCar(base, car);
}

// ---- Motion ----

void KeepApart(FLYBASE* base, FLYBOY* car, int slot) {
  // Both cars of a flying pair run this on their own turns, so a close pair is pushed twice per
  // step. The limits are for a carSize of 1024 and scale with it.
  for (int j = 0; j < kFlyMaxCars; ++j) {
    FLYBOY* other = &base->cars[j];
    if (j == slot || other->state < FLY_TAKE_OFF) continue;
    const int64_t dx = int64_t{car->x} - other->x, dy = int64_t{car->y} - other->y, dz = int64_t{car->z} - other->z;
    if (int64_t{Distance32(dx, dy)} * 32 < int64_t{base->carSize} * 15000 / 1024 &&
        std::llabs(dz) < int64_t{base->carSize} * 3200 / 1024) {
      if (car->state == FLY_TOUCHDOWN) {
        other->climbRate += 40;
      } else if (other->state == FLY_TOUCHDOWN) {
        car->climbRate += 40;
      } else {
        FLYBOY* slower = car->speed <= other->speed ? car : other;
        slower->speed -= slower->speed / 16;
        // Equal heights are settled by slot: the car with the higher number gets the lift on
        // either turn, so the two do not climb together.
        if (other->z < car->z)
          car->climbRate += 40;
        else if (slot < j)
          other->climbRate += 40;
      }
    }
    if (int64_t{Distance32(dx, dy, dz)} * 32 < int64_t{base->carSize} * 3000 / 1024) {
      (car->z > other->z ? car : other)->z += 500;
      car->roll += 1000;
      other->roll -= 1000;
    }
  }
}

void Move(FLYBASE* base, FLYBOY* car, int slot) {
  // Drag keeps 900/1024 of the speed and the throttle adds to it, so speed levels off by itself.
  // With throttle 300 and speedFactor 5 the gain is 45 a step, and a car starting from rest
  // settles at 364. On the base the stronger 500/1024 acts as a brake.
  car->speed = MulDiv(car->state == FLY_ON_BASE ? 500 : 900, car->speed, 1024);
  car->turnRate = car->turnRate * 31 / 32;
  --car->flightTimer;
  car->speed += (base->speedFactor * car->throttle / 10 + car->throttle) / 10;
  car->velX = MulDiv(car->speed, FlyCos(car->heading), 1024);
  car->x += car->velX;
  car->velY = MulDiv(car->speed, FlySin(car->heading), 1024);
  car->y += car->velY;
  if (car->state == FLY_ON_BASE) {
    if (car->pitch > 0) car->pitch -= 50;
    return;
  }
  KeepApart(base, car, slot);

  const int32_t a = Heading(car->targetY - car->y, car->targetX - car->x);
  const int32_t diff = a - car->heading;
  // Folds the difference to the shorter way round: -100 masks to 3996 and becomes -99. Half of the
  // turn carries over as turnRate, so with turnRate at 0 a difference of 1000 turns the car by 50
  // and leaves 500 for the next step.
  int32_t t = diff & 4095;
  if (diff & 0x800) t -= 4095;
  t += car->turnRate;
  car->turnRate = t / 2;
  car->heading = (car->heading + t / 20) & 4095;

  if (car->state == FLY_TOUCHDOWN) {
    if (car->pitch < 60) car->pitch += 2;
    const int64_t g = Distance32(int64_t{car->x} - car->targetX, int64_t{car->y} - car->targetY);
    // g counts units of 32, so the glide aims at a height equal to the distance left, or twice
    // that on a short runway, less 3000. The 3000 makes the path cut through base height, which
    // Touchdown waits for. With base height 0, height and distance 5000 and a long runway: (35000
    // - 3000 + 4992) / 8 = 4624.
    car->z = static_cast<int32_t>((int64_t{7} * car->z + base->z - 3000 + g * (base->shortRunway ? 64 : 32)) / 8);
  } else {
    const int32_t e = car->targetZ - car->z, size = std::abs(e);
    // Within 340 units the push fades with the gap. A steady 48 levels climbRate off at 329, or
    // 987 units a step; it takes extra lift from KeepApart to reach the cap of 448.
    int32_t v = size < 340 ? e / 20 : (size <= 10000 ? 16 : 48) * (e < 0 ? -1 : 1);
    v += car->climbRate;
    if (v > 512) {
      car->climbRate = 448;
      car->z += 1344;
    } else if (v < -512) {
      car->climbRate = -448;
      car->z -= 1344;
    } else {
      car->climbRate = v * 7 / 8;
      car->z += 3 * car->climbRate;
    }
    car->pitch = MulDiv(car->climbRate, base->motionScale, 1024);
  }

  // Bank is about -3/8 of the turn, and the roll moves an eighth of the way there each step. At
  // motionScale 1024 a turn of 800 gives -300, masked to 3796 and brought back to -300 beside a
  // roll of 0, so the roll becomes -37, stored as 4059.
  int32_t r = MulDiv((-(t / 2)) / 2 - t / 8, base->motionScale, 1024) & 4095;
  const int32_t c = car->roll & 4095;
  if (r - c > 2048) r -= 4096;
  if (c - r > 2048) r += 4096;
  car->roll = ((r + 7 * c) / 8) & 4095;
}

}  // namespace

// ---- Navigation ----

int32_t HeightAtPos_NAV(int32_t x, int32_t y) {
  // Heights here steer the choice of route: 100000 keeps waypoints within 20000 units of the zone,
  // and 30000 discourages those within 10000 of any base, including the car's own.
  if (x >= gFlyZoneD + 20000 || y >= gFlyZoneA + 20000 || x < gFlyZoneB - 20000 || y < gFlyZoneC - 20000)
    return 100000;
  for (int i = 1; i < kFlyMaxBases; ++i) {
    const FLYBASE* base = gFlyBases[i];
    if (base && int64_t{Distance32(int64_t{x} - base->x, int64_t{y} - base->y)} * 32 < 10000) return 30000;
  }
  return InZone(x, y) ? Ground(x, y) : 0;
}

void GetNextWaypoint(FLYBOY* car) {
  // The longer axis of the last leg gives the direction of travel. From (70000, 50000) to (90000,
  // 50000) the step is +20000 in x, and the point ahead is (110000, 50000).
  const int32_t dx = car->targetX - car->lastWaypointX, dy = car->targetY - car->lastWaypointY;
  int32_t sx = 0, sy = 0;
  if (std::abs(dx) > std::abs(dy))
    sx = dx > 0 ? kGrid : -kGrid;
  else if (dy != 0)
    sy = dy > 0 ? kGrid : -kGrid;
  car->lastWaypointX = car->targetX, car->lastWaypointZ = car->targetZ, car->lastWaypointY = car->targetY;
  int32_t h = car->z + 5000;
  const int32_t tx = car->targetX, ty = car->targetY;
  if ((FlyRand() & 3) != 0 && HeightAtPos_NAV(tx + sx, ty + sy) < h) {
    car->targetX = Cell(tx) + sx + kGrid / 2;
    car->targetY = Cell(ty) + sy + kGrid / 2;
  } else {
    // Tried in order: the two sides, straight ahead, then back. Each failed round raises the
    // allowed height by 5000, so a low obstacle is accepted before a high one.
    const int32_t tries[4][2] = {{tx + sy, ty + sx}, {tx - sy, ty - sx}, {tx + sx, ty + sy}, {tx - sx, ty - sy}};
    const int32_t* taken = nullptr;
    while (!taken) {
      for (const auto& p : tries)
        if (HeightAtPos_NAV(p[0], p[1]) < h) {
          taken = p;
          break;
        }
      h += 5000;  // every point is below 100000, so this ends
    }
    car->targetX = Cell(taken[0]) + kGrid / 2;
    car->targetY = Cell(taken[1]) + kGrid / 2;
  }
  const bool targetIn = InZone(car->targetX, car->targetY), carIn = InZone(car->x, car->y);
  const int32_t under = carIn ? Ground(car->x, car->y) : 0;
  int32_t height;
  if (targetIn)
    height = std::max(Ground(car->targetX, car->targetY), under) + 5000;
  else
    height = carIn && under > 0 ? under + 5000 : 5000;
  car->targetZ = std::max(height, gFlyMinHeight);
}

void GetNextHoldingWaypoint(FLYBOY* car) {
  const FLYBASE* base = FlyBase(car->base);
  car->lastWaypointX = car->targetX, car->lastWaypointZ = car->targetZ, car->lastWaypointY = car->targetY;
  if (!base) return;
  static const int32_t kCorners[4][2] = {{25000, 25000}, {25000, -25000}, {-25000, -25000}, {-25000, 25000}};
  car->targetZ = std::max(base->z + 5000, gFlyHoldMax);
  car->holdCorner = (car->holdCorner + 1) & 3;
  car->targetX = base->x + kCorners[car->holdCorner][0];
  car->targetY = base->y + kCorners[car->holdCorner][1];
}

// ---- The step ----

void FLY_Tick() {
  if (!gFlyInitialised) return;
  ++gFlySteps;
  for (int number = 1; number < kFlyMaxBases; ++number) {
    FLYBASE* base = gFlyBases[number];
    if (!base) continue;
    if (base->carsOut < base->carsWanted) LaunchFlyingCar(number);
    for (int slot = 0; slot < kFlyMaxCars; ++slot) {
      FLYBOY* car = &base->cars[slot];
      if (car->state == FLY_FREE) continue;
      // Saved before the state and Move change anything, so FLY_Draw can blend from the last step
      // to this one.
      car->prevX = car->x, car->prevZ = car->z, car->prevY = car->y;
      car->prevHeading = car->heading, car->prevPitch = car->pitch, car->prevRoll = car->roll;
      // Slot 0 is exempt; repairs, the broken check and the camera address that slot. The flag
      // stays set until the slot is launched again.
      if (slot >= 1 && base->carsOut > std::max(1, base->carsWanted)) car->leaving = 1;
      switch (car->state) {
        case FLY_ON_BASE: OnBase(base, car, slot); break;
        case FLY_TAKE_OFF: TakeOff(base, car); break;
        case FLY_TOUR: Tour(base, car); break;
        case FLY_RETURNING: Returning(base, car); break;
        case FLY_RUNWAY_APPROACH: RunwayApproach(base, car); break;
        case FLY_FINAL_APPROACH: FinalApproach(base, car); break;
        case FLY_TOUCHDOWN: Touchdown(base, car); break;
        case FLY_HOLDING: Holding(base, car); break;
        case FLY_LEAVING: Leaving(base, car); break;
        default: break;
      }
      // Leaving may just have removed the car and destroyed its instance.
      if (car->state == FLY_FREE) continue;
      Move(base, car, slot);
      if (car->sound)
        car->sound = static_cast<int32_t>(
            SOUND_MoveSoundEffect(static_cast<uint32_t>(car->sound), car->x / 300, car->z / 300, car->y / 300));
    }
  }
}
