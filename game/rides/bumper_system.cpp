// Track rides: the control block and its pools, the ride templates, the integer maths, the life
// cycle of rides and cars, and the simulation step.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/maths.h"
#include "game/economy/object.h"
#include "game/media/sound_layer.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "host/msl.h"

// Keeps the track rides running: it allocates the pools, creates and frees entries in them, moves
// rides between their states and steps the cars each tick. Everything hangs on gColList, whose
// marker tells whether the system is up and whose pool links are arena offsets with 0 for none.
// BMP_InitSystem must run first; BMP_Tick then drives the cars in two passes, while the ride
// operations resolve an id through BumpRideOfId and scan the car pool for cars of that ride. Ride
// state 0 is closed, 1 loading, 2 running and 4 a teardown without effects. Cars leave through
// BMP_DOCK, which gives back what they hold before wiping the slot.
tagCOLLIST gColList;
// One turn in 512 steps, scaled by 256; all zero until BMP_GenerateSinTab has filled it.
int32_t gHostSineTable[512];

namespace {

inline void Trace(const char*) {}

// The low and high pairs are the ends between which BumpApplyPerformance interpolates; performance
// 50 puts a fresh ride halfway. Fields not given here start at zero through r{}, among them the
// state and the list heads.
constexpr tagBUMPRIDE Template(int32_t kind, int32_t duration, int32_t radius, int32_t half, int32_t modelFirst,
                               int32_t modelCount, int32_t tl, int32_t th, int32_t dl, int32_t dh, int32_t rl,
                               int32_t rh, int32_t bl, int32_t bh, int32_t maxCars, int32_t buoyRadius) {
  tagBUMPRIDE r{};
  r.kind = kind;
  r.duration = duration;
  r.carRadius = radius;
  r.trackHalfWidth = half;
  r.modelFirst = modelFirst;
  r.modelCount = modelCount;
  r.performance = 50;
  r.thrustLow = tl, r.thrustHigh = th;
  r.dampingLow = dl, r.dampingHigh = dh;
  r.turnRateLow = rl, r.turnRateHigh = rh;
  r.bounceLow = bl, r.bounceHigh = bh;
  r.maxCars = maxCars;
  r.buoyRadius = buoyRadius;
  return r;
}

// Which kinds open at once (2), open running (1) or open loading (0); kinds -13 .. -4.
constexpr int32_t kOpenTable[10] = {1, 1, 2, 0, 0, 1, 0, 2, 1, 0};
// Kinds whose cars go home when the ride closes (the arenas); kinds -14 .. -1.
constexpr int32_t kCloseTable[14] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

// Zeroing the offset makes a second call harmless, so BMP_CloseSystem can run on a block that is
// only partly set up.
template <typename T>
void FreeBlock(uint32_t& offset) {
  if (offset) kvl::ArenaFree(BumpAt<T>(offset));
  offset = 0;
}

// Returns 0 when the arena has no room, the same value that means "no block" everywhere else.
template <typename T>
uint32_t NewBlock(int count) {
  void* block = kvl::ArenaAllocZeroed(sizeof(T) * static_cast<size_t>(count));
  return block ? kvl::ArenaOffset(block) : 0;
}

// Rebuilds the whole free list and wipes each entry, so it may only run when no ride or car still
// holds visitors. The last entry keeps next at 0 from the memset, which ends the chain.
void ChainFreePeeps() {
  tagPEEPOFF* peeps = BumpPeeps();
  if (!peeps) return;
  std::memset(peeps, 0, sizeof(tagPEEPOFF) * kBumpMaxPeeps);
  for (int i = 0; i + 1 < kBumpMaxPeeps; ++i) peeps[i].next = BumpOff(&peeps[i + 1]);
  gColList.freePeepNodes = BumpOff(&peeps[0]);
}

// Returns a list of visitor entries to the front of the free list.
void FreePeepList(uint32_t& head) {
  while (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(head)) {
    // The head moves on before the entry is wiped, since the wipe destroys the link to the rest of
    // the list.
    head = p->next;
    std::memset(p, 0, sizeof *p);
    p->next = gColList.freePeepNodes;
    gColList.freePeepNodes = BumpOff(p);
  }
}

}  // namespace

// ---- Templates ----

const tagBUMPRIDE gRideTemplates[14] = {
    Template(-1, 4350, 768, 0, 1, 1, 8, 12, 960, 1010, 8, 14, 1000, 1100, 8, 1024),
    Template(-2, 4350, 768, 0, 0, 4, 42, 42, 850, 850, 14, 14, 1300, 1300, 6, 1024),
    Template(-3, 4350, 768, 0, 0, 1, 10, 16, 940, 1000, 6, 12, 1000, 1100, 8, 1024),
    Template(-4, -3, 900, 2048, 0, 4, 16, 30, 960, 950, 18, 34, 900, 900, 8, 2048),
    Template(-5, -1, 1024, 1281, 0, 1, 4, 9, 970, 1000, 7, 14, 980, 980, 64, 512),
    Template(-6, 150, 896, 0, 0, 1, 10, 16, 940, 1000, 6, 12, 1000, 1100, 8, 1024),
    Template(-7, -3, 900, 2048, 0, 4, 16, 30, 960, 950, 18, 34, 900, 900, 8, 2048),
    Template(-8, -1, 1024, 1281, 0, 1, 4, 9, 970, 1000, 7, 14, 980, 980, 64, 512),
    Template(-9, -3, 900, 2048, 1, 4, 16, 30, 960, 950, 18, 34, 900, 900, 8, 2048),
    Template(-10, -3, 900, 2048, 1, 1, 16, 30, 960, 950, 18, 34, 900, 900, 8, 2048),
    Template(-11, 150, 896, 0, 0, 1, 10, 16, 940, 1000, 6, 12, 1000, 1100, 8, 1024),
    Template(-12, -1, 1024, 1281, 0, 1, 4, 9, 970, 1000, 7, 14, 980, 980, 64, 512),
    Template(-13, -1, 1024, 1281, 0, 1, 4, 9, 970, 1000, 7, 14, 980, 980, 64, 512),
    Template(-14, 150, 896, 0, 0, 1, 10, 16, 940, 1000, 6, 12, 1000, 1100, 8, 1024),
};

// ---- Maths ----

void BMP_GenerateSinTab() {
  // The cast truncates and 3.14159 falls just short of pi, so the peak at step 128 is 255, not
  // 256.
  for (int k = 0; k < 512; ++k) gHostSineTable[k] = static_cast<int32_t>(256.0 * std::sin(2.0 * k * 3.14159 / 512.0));
}

// The unsigned mask wraps any angle into the table, negative ones too: -1 reads entry 511. With
// the factor 4 the results run from -1020 to 1020.
int32_t HOST_Sin(int32_t a) { return gHostSineTable[static_cast<uint32_t>(a) & 511] * 4; }
// A quarter turn is 128 of the 512 steps.
int32_t HOST_Cos(int32_t a) { return HOST_Sin(a + 128); }

// Converting a double outside the int32_t range is undefined in C++, so such values are held to
// the nearest limit first, and NaN becomes the minimum. The bounds lie just outside the range
// because the cast drops the fraction: 2147483647.5 still converts.
int32_t BumpToInt(double value) {
  if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t BumpHeading(int32_t dx, int32_t dz) {
  // Heading 0 points along +z and 256 along -z: for (0, -1) atan2 gives 0, leaving 256. For (-1,
  // 0) it gives minus a quarter turn, so 256 + 128 = 384. A zero offset yields heading 0.
  const int32_t a = BumpToInt(256.0 - 256.0 * std::atan2(static_cast<double>(dx), -static_cast<double>(dz)) / 3.14159);
  return static_cast<int32_t>(static_cast<uint32_t>(a) & 511);
}

int32_t BMP_Distance(int32_t dx, int32_t dz) {
  // Widened before negating, because the negative of INT32_MIN does not fit in 32 bits.
  int64_t x = dx < 0 ? -static_cast<int64_t>(dx) : dx;
  int64_t z = dz < 0 ? -static_cast<int64_t>(dz) : dz;
  int shifts = 0;
  // Both sides are halved until their squares are small, and the root is shifted back by the same
  // amount. For (60000, 80000) two halvings give 15000 and 20000, root 25000, result 100000. Long
  // distances therefore lose their low bits and come out rounded down.
  while (x > 32768 || z > 32767) {
    x >>= 1;
    z >>= 1;
    ++shifts;
  }
  if (shifts >= 32) return 0;
  const int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(x * x + z * z))) << shifts;
  // Lengths past the 32-bit range (only from the extreme corners) saturate.
  return root > INT32_MAX ? INT32_MAX : static_cast<int32_t>(root);
}

uint32_t BumpDraw() {
  // A linear congruential step that relies on unsigned wrap-around. Multiplier and increment are
  // both odd, so the lowest bit simply alternates from draw to draw; take higher bits where chance
  // matters.
  gColList.seed = gColList.seed * 214013u + 2531011u;
  return gColList.seed;
}

// Draws from the world's generator and leaves gColList.seed alone; without a world the result is
// 0.
int32_t BumpWorldDraw() { return gWorld ? gWorld->GetRand() : 0; }

float NormaliseVector(s3DPoint* point) {
  const float length = std::sqrt(point->x * point->x + point->y * point->y + point->z * point->z);
  // A zero vector stays as it is, avoiding a division by zero; otherwise the caller gets the
  // length from before the scaling.
  if (length == 0) return 0;
  point->x /= length;
  point->y /= length;
  point->z /= length;
  return length;
}

// ---- Lookups ----

bool BumpIsArena(int32_t kind) { return kind == -14 || kind == -11 || kind == -6 || kind == -3 || kind == -1; }
// Arenas, karts and boats share no kind, and kind -2 belongs to none of the three.
bool BumpIsKart(int32_t kind) { return kind == -10 || kind == -9 || kind == -7 || kind == -4; }
bool BumpIsBoat(int32_t kind) { return kind == -13 || kind == -12 || kind == -8 || kind == -5; }

int32_t BumpRideId(const tagBUMPRIDE* ride) {
  // Kind in the high part, slot in the low byte: kind -4 in slot 3 gives -1024 + 3 = -1021.
  // Masking with 255 returns the 3 even though the id is negative.
  return ride->kind * 256 + static_cast<int32_t>(ride - BumpRides());
}

tagBUMPRIDE* BumpRideOfId(int32_t id) {
  if (gColList.marker != kBumpMarker) return nullptr;
  const int32_t slot = id & 255;
  if (slot >= kBumpMaxRides) return nullptr;
  tagBUMPRIDE* ride = BumpRides() + slot;
  // The whole id must match, so an id kept from a destroyed ride fails when its slot is empty or
  // now holds another kind. A new ride of the same kind in the same slot does get the same id
  // again.
  if (ride->kind == 0 || ride->kind * 256 + slot != id) return nullptr;
  return ride;
}

tagBUMPRIDE* BumpRideOf(const tagBUMP* car) { return BumpAt<tagBUMPRIDE>(car->ride); }

tagBUMP* BumpCarAt(int32_t index) {
  if (gColList.marker != kBumpMarker || index < 0 || index >= kBumpMaxCars) return nullptr;
  return BumpCars() + index;
}

uint32_t TrackRideIdToThingId(int32_t id, uint32_t* thingId) {
  uint32_t found = 0;
  if (gWorld && id) {
    for (ThingId t = gWorld->GetUsedThingHead(); t; t = gWorld->GetNextUsedThing(GetThing(t))) {
      CThing* thing = GetThing(t);
      // The next link is reached through the thing itself, so a missing one ends the walk.
      if (!thing) break;
      if (thing->mModel == CThing::MODEL_OBJECT && static_cast<CObject*>(thing)->mTrackRideHandle == id) {
        found = t;
        break;
      }
    }
  }
  // Written on failure as well, so the caller never reads a stale id.
  if (thingId) *thingId = found;
  return found;
}

tag_sRideAnimSet* GetRideFromID(uint32_t index) {
  // Index 0 stands for no instance. Callers cast signed values to unsigned, so a negative one
  // becomes huge and fails the range check.
  return index && index < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[index] : nullptr;
}

const sMatrix* GetDataNodeWorldMatrix(const tag_sMesh* mesh, int32_t node) {
  // The node count comes from the model but the matrices from the mesh's own data nodes, so both
  // must be present before indexing.
  if (!mesh || !mesh->model || !mesh->dataNodes || node < 0 ||
      static_cast<uint32_t>(node) >= mesh->model->us_NumEmbedded)
    return nullptr;
  return mesh->dataNodes->entries[node].world;
}

// ---- Animation ----

int32_t BumpCurrentAnim(int32_t instance) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  if (!set || !set->numChannels) return -1;
  uint32_t slot = ANIM_NONE, index = 0;
  GetCurrentAnim(set, &slot, &index, 0);
  return static_cast<int32_t>(slot);
}

int32_t BumpDeferredAnim(tag_sRideAnimSet* set) {
  if (!set || !set->numChannels) return -1;
  uint32_t slot = ANIM_NONE, index = 0;
  GetDeferredAnim(set, &slot, &index, 0);
  return static_cast<int32_t>(slot);
}

void BumpSetInstanceAnim(int32_t instance, int32_t anim, uint32_t mode) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  if (!set || !set->numChannels) return;
  FlushDeferredAnim(set, 0);
  SetCurRideAnim(set, static_cast<uint32_t>(anim), 0, mode, 1.0f, 0);
}

void BumpSetAnim(tagBUMP* car, int32_t anim, uint32_t mode) {
  BumpSetInstanceAnim(car->mesh, anim, mode);
  // Recorded even when the instance has no animation set and the call above did nothing.
  car->anim = anim;
}

// ---- System ----

void BMP_InitSystem() {
  // A level set up over a running one starts from empty pools, not leaked ones.
  if (gColList.marker == kBumpMarker) BMP_CloseSystem();
  BMP_GenerateSinTab();
  std::memset(&gColList, 0, sizeof gColList);
  gColList.marker = kBumpMarker;
  gColList.rides = NewBlock<tagBUMPRIDE>(kBumpMaxRides);
  gColList.cars = NewBlock<tagBUMP>(kBumpMaxCars);
  gColList.colObjects = NewBlock<tabCOLOBJECT>(kBumpMaxColObjects);
  gColList.buoys = NewBlock<tabBUOY>(kBumpMaxBuoys);
  gColList.sections = NewBlock<tabTRACKSECTION>(kBumpMaxSections);
  gColList.peepNodes = NewBlock<tagPEEPOFF>(kBumpMaxPeeps);
  if (!gColList.rides || !gColList.cars || !gColList.colObjects || !gColList.buoys || !gColList.sections ||
      !gColList.peepNodes) {
    BMP_CloseSystem();
    return;
  }
  ChainFreePeeps();
  gColList.seed = static_cast<uint32_t>(Rand());
  BumpClearLakeSlots();
}

void BMP_CloseSystem() {
  // Rides go first, while the pools they and their cars live in still exist. The final memset also
  // clears the marker, after which functions that test it do nothing.
  if (gColList.marker == kBumpMarker) BMP_FreeAll();
  FreeBlock<tagBUMPRIDE>(gColList.rides);
  FreeBlock<tagBUMP>(gColList.cars);
  FreeBlock<tabCOLOBJECT>(gColList.colObjects);
  FreeBlock<tabBUOY>(gColList.buoys);
  FreeBlock<tabTRACKSECTION>(gColList.sections);
  FreeBlock<tagPEEPOFF>(gColList.peepNodes);
  std::memset(&gColList, 0, sizeof gColList);
  BumpClearLakeSlots();
}

void BMP_FreeAll() {
  if (gColList.marker != kBumpMarker) return;
  tagBUMPRIDE* rides = BumpRides();
  for (int slot = 0; slot < kBumpMaxRides; ++slot) {
    if (!rides[slot].kind) continue;
    // State 4 makes BMP_DOCK leave out the emitter effect and the karts' parting sound.
    rides[slot].state = 4;
    BMP_DestroyRide(BumpRideId(&rides[slot]));
  }
  ChainFreePeeps();
}

void BumpStuckRule(tagBUMP* car) {
  // Counting runs only while wallHits is above 0. The next 32 calls fill the window, and the call
  // after them judges it: 17 hits or more send the car towards a buoy again, 16 do not.
  if (car->wallHits <= 0) return;
  if (car->wallTicks <= 31) {
    ++car->wallTicks;
    return;
  }
  if (car->wallHits > 16) {
    const tabCOLOBJECT* object = BumpAt<tabCOLOBJECT>(car->area);
    tagBUMPRIDE* ride = BumpRideOf(car);
    if (object && ride) {
      // The buoy tied to the car's current area is preferred; the finish line stands in when the
      // area has none.
      tabBUOY* from = object->buoy ? BumpAt<tabBUOY>(object->buoy) : GetFinishLine(ride);
      if (from) {
        SetNextBuoyTarget(from, car);
        car->flags |= BUMP_REPLAN;
      }
    }
  }
  // Cleared whichever way the verdict went, so hits never carry over into the next window.
  car->wallHits = car->wallTicks = 0;
}

void BMP_Tick() {
  if (gColList.marker != kBumpMarker) return;
  ++gColList.tick;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE)) continue;
    // A crash mark lasts until the car's turn in the next tick, so later readers in this tick
    // still see it.
    car->flags &= ~BUMP_CRASHED;
    BMP_AI(car);
    // Tested again because a car docked during BMP_AI has had its slot wiped and must not be
    // moved.
    if (car->flags & BUMP_INUSE) BMP_Move(car);
  }
  // Collisions wait until all cars have moved, so each pair is compared at positions of the same
  // tick rather than one old and one new.
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE)) continue;
    BMP_Collision(car);
    BumpStuckRule(car);
    BMP_InsideArea(car);
    BMP_OutsideArea(car);
    BMP_ControlSound(car);
  }
}

// ---- Ride operations ----

void BumpApplyPerformance(tagBUMPRIDE* r) {
  const int32_t p = r->performance;
  // Integer interpolation that drops the fraction: 4 to 9 at performance 50 gives 4 + 250 / 100 =
  // 6. A high end below the low one works too: 960 to 950 gives 955.
  r->thrust = r->thrustLow + (r->thrustHigh - r->thrustLow) * p / 100;
  r->damping = r->dampingLow + (r->dampingHigh - r->dampingLow) * p / 100;
  r->turnRate = r->turnRateLow + (r->turnRateHigh - r->turnRateLow) * p / 100;
  r->bounce = r->bounceLow + (r->bounceHigh - r->bounceLow) * p / 100;
}

int32_t BMP_SetRidePerformance(int32_t id, int32_t value) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  ride->performance = value < gRidePerfMin ? gRidePerfMin : value > gRidePerfMax ? gRidePerfMax : value;
  // The working values are derived, so they must be worked out again whenever the performance
  // changes.
  BumpApplyPerformance(ride);
  return 0;
}

int32_t BMP_OpenRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  // Index 0 is kind -13. Kinds outside the table, -14 and -3 to -1, count as entry 2.
  const int32_t entry = ride->kind >= -13 && ride->kind <= -4 ? kOpenTable[ride->kind + 13] : 2;
  if (entry == 2) {
    // Goes to loading from any state, whereas the other kinds change only when the ride was
    // closed.
    ride->state = 1;
  } else if (ride->state == 0) {
    SetBuoySequence(ride);
    ride->state = entry == 1 ? 2 : 1;
  }
  BumpApplyPerformance(ride);
  return 0;
}

int32_t BMP_BeginRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  const int32_t k = ride->kind;
  // Exactly the arenas and karts; boats and kind -2 are never started here. Requiring state 1
  // keeps a repeated call from resetting the timers of a running ride.
  const bool begins = k == -14 || k == -11 || k == -10 || k == -9 || k == -7 || k == -6 || k == -4 || k == -3 || k == -1;
  if (!begins || ride->state != 1) return 0;
  ride->state = 2;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    // Releases the cars held for the start and gives them all the same running time.
    car->flags &= ~(BUMP_HELD | BUMP_GRID);
    car->timer = ride->duration;
    SetControlType(ride, car);
    if (k == -1 && (car->flags & BUMP_POWERED)) BumpSetAnim(car, 5, 1);
  }
  return 0;
}

int32_t BMP_CloseRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  // A ride already closed is left alone, including any visitors in its joining list.
  if (!ride || ride->state == 0) return 0;
  ride->state = 0;
  // The waiting visitors queue up behind those already leaving.
  uint32_t* tail = &ride->leaving;
  while (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(*tail)) tail = &p->next;
  *tail = ride->joining;
  // The entries now hang on the leaving list; keeping this head too would put them on two lists
  // and free them twice.
  ride->joining = 0;
  if (ride->kind >= -14 && ride->kind <= -1 && kCloseTable[ride->kind + 14]) {
    tagBUMP* cars = BumpCars();
    for (int i = 0; i < kBumpMaxCars; ++i) {
      tagBUMP* car = cars + i;
      if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
      car->timer = 0;
      // The old flags are masked out before the two new ones are set, so the mask cannot remove
      // them again.
      car->flags = (car->flags & ~0x407E) | BUMP_REPLAN | BUMP_HOME;
    }
  }
  return 0;
}

int32_t BMP_RideWorn(int32_t id) {
  if (tagBUMPRIDE* ride = BumpRideOfId(id)) ride->condition = 1;
  return 0;
}

int32_t BMP_BreakRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  ride->condition = 2;
  if (ride->kind == -2) return 0;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    // One emitter per car: a car that already smokes is skipped, since overwriting its handle
    // would leave the first emitter with no one to kill it.
    if (!(car->flags & BUMP_POWERED) || car->emitNodeA < 0 || car->smokeEmitter != -1) continue;
    float pos[3] = {0, 0, 0};
    tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(car->mesh));
    if (const sMatrix* m = GetDataNodeWorldMatrix(set ? set->mesh : nullptr, car->emitNodeA))
      pos[0] = m->m[12], pos[1] = m->m[13], pos[2] = m->m[14];
    // World units become 1,024ths, so 1.5 turns into 1536. Without a node matrix the emitter
    // starts at the origin.
    car->smokeEmitter = PAR_InitEmitter(2, BumpToInt(pos[0] * 1024.0), BumpToInt(pos[1] * 1024.0),
                                        BumpToInt(pos[2] * 1024.0));
    if (ride->kind == -1) BumpSetAnim(car, 12, 2);
  }
  return 0;
}

int32_t BMP_FixRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  const int32_t was = ride->condition;
  ride->condition = 0;
  // Only condition 2 gave the cars smoke and a changed animation; from any other condition there
  // is nothing to undo.
  if (was != 2) return 0;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    if (car->smokeEmitter != -1) {
      PAR_KillEmitter(car->smokeEmitter);
      car->smokeEmitter = -1;
    }
    if ((car->flags & BUMP_POWERED) && ride->kind == -1) BumpSetAnim(car, 5, 1);
  }
  return 0;
}

int32_t BMP_SetRideDuration(int32_t id, int32_t steps) {
  // Cars already running keep their timers; BMP_BeginRide hands the new value to the next run.
  if (tagBUMPRIDE* ride = BumpRideOfId(id)) ride->duration = steps;
  return 0;
}

int32_t BMP_SetRideModelSelection(int32_t id, int32_t first, int32_t count) {
  if (tagBUMPRIDE* ride = BumpRideOfId(id)) ride->modelFirst = first, ride->modelCount = count;
  return 0;
}

int32_t BMP_GetCarsOnRide(int32_t id) {
  const tagBUMPRIDE* ride = BumpRideOfId(id);
  return ride ? ride->carCount : 0;
}

void BMP_DOCK(tagBUMP* car) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  // An empty slot is refused, so docking a car twice cannot lower the counts twice.
  if (!ride || !(car->flags & BUMP_INUSE)) return;
  RemovePeepsFromBump(car, 0);
  if (car->flags & BUMP_LEAD) ride->leadCar = 0;
  if (ride->state != 4) EmitterAt(car, 15);
  DestroyRideInstance(static_cast<uint32_t>(car->mesh));
  // The second instance exists only under these flags, so they decide whether there is one to
  // destroy.
  if (car->flags & (BUMP_WAKE | BUMP_DRIVER)) DestroyRideInstance(static_cast<uint32_t>(car->extraMesh));
  car->flags &= ~(BUMP_WAKE | BUMP_DRIVER);
  if (car->engineSound) {
    if (BumpIsKart(ride->kind) && ride->state != 4)
      BumpAttractionSound(ride, 1, car);
    else
      SOUND_FadeSoundEffect(static_cast<uint32_t>(car->engineSound));
    car->engineSound = 0;
  }
  if (car->smokeEmitter != -1) PAR_KillEmitter(car->smokeEmitter);
  // Must follow all the releases above, as they read their handles from the car. It also clears
  // BUMP_INUSE, which returns the slot to the pool.
  std::memset(car, 0, sizeof *car);
  --gColList.carCount;
  --ride->carCount;
  // The last car out puts an arena or kart ride back to loading; boats keep their state.
  if (ride->carCount == 0 && !BumpIsBoat(ride->kind)) {
    ride->state = 1;
    Trace("Ride Over - reset to loading\n");
  }
}

void DockRideCars(tagBUMPRIDE* ride) {
  tagBUMP* cars = BumpCars();
  // Docking wipes slots in place and never shifts the pool, so the scan can go on through it.
  for (int i = 0; i < kBumpMaxCars; ++i)
    if ((cars[i].flags & BUMP_INUSE) && BumpRideOf(cars + i) == ride) BMP_DOCK(cars + i);
}

int32_t BMP_HaltRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  // Docking comes before closing: the last car out may set state 1, which would reopen a ride
  // closed earlier.
  DockRideCars(ride);
  BMP_CloseRide(id);
  return 0;
}

int32_t BMP_REMOVEBUMP(int32_t id, int32_t emptyFirst) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  tagBUMP* cars = BumpCars();
  tagBUMP* first = nullptr;
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    if (!first) first = car;
    // With emptyFirst set, occupied cars are passed over while an empty one may still follow. If
    // all have riders, the first is docked after the loop and the result is 0, so 0 does not mean
    // that no car was removed.
    if (!emptyFirst || !car->riders) {
      BMP_DOCK(car);
      return 1;
    }
  }
  if (first) BMP_DOCK(first);
  return 0;
}

int32_t BMP_DestroyRide(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  DockRideCars(ride);
  BMP_CloseRide(id);
  FreeBuoysForRide(ride, 0);
  FreeTrackForRide(ride);
  FreeColObjectsForRide(ride);
  // Visitors still listed would hold their entries for ever once the id is gone.
  FreePeepList(ride->leaving);
  // Usually empty by now, but BMP_CloseRide moves nothing when the ride was already closed, so
  // this list needs freeing as well.
  FreePeepList(ride->joining);
  // Clears the kind, which marks the slot free and stops the id from resolving; the steps above
  // still needed the ride's lists.
  std::memset(ride, 0, sizeof *ride);
  --gColList.rideCount;
  return 0;
}

uint32_t BMP_GetCameraMesh(int32_t id) {
  const tagBUMPRIDE* ride = BumpRideOfId(id);
  const tagBUMP* lead = ride ? BumpAt<tagBUMP>(ride->leadCar) : nullptr;
  // The lead flag is tested too, so a link to a car that no longer leads gives 0.
  return lead && (lead->flags & BUMP_LEAD) ? static_cast<uint32_t>(lead->mesh) : 0;
}

// ---- Loose creation helpers ----

tagBUMP* BMP_StartBump(int32_t x, int32_t z, int32_t radius) {
  if (gColList.marker != kBumpMarker) return nullptr;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    if (car->flags & BUMP_INUSE) continue;
    std::memset(car, 0, sizeof *car);
    ++gColList.carCount;
    car->flags = BUMP_INUSE;
    car->x = x, car->z = z;
    car->radius = radius;
    // Slot 0 is a valid index, so the zeroes left by the memset would point at real entries; -1
    // means none.
    car->targetBuoy = car->targetCar = car->emitNodeA = car->emitNodeB = car->smokeEmitter = -1;
    return car;
  }
  return nullptr;
}

tabBUOY* BMP_StartBuoy(int32_t x, int32_t z) {
  if (gColList.marker != kBumpMarker) return nullptr;
  tabBUOY* buoys = BumpBuoys();
  for (int i = 0; i < kBumpMaxBuoys; ++i) {
    tabBUOY* b = buoys + i;
    if (b->flags & BUOY_INUSE) continue;
    std::memset(b, 0, sizeof *b);
    ++gColList.buoyCount;
    b->flags = BUOY_INUSE;
    // The index is the slot's position in the pool, set again here because the memset wiped it.
    b->index = i;
    b->x = x, b->z = z;
    return b;
  }
  Trace("Out of Buoys\n");
  return nullptr;
}

tabCOLOBJECT* BMP_StartColObject(int32_t x, int32_t z, int32_t radius) {
  if (gColList.marker != kBumpMarker) return nullptr;
  tabCOLOBJECT* objects = BumpColObjects();
  for (int i = 0; i < kBumpMaxColObjects; ++i) {
    tabCOLOBJECT* o = objects + i;
    if (o->flags & COL_INUSE) continue;
    std::memset(o, 0, sizeof *o);
    ++gColList.colObjectCount;
    o->flags = 0x1F;
    o->x = x, o->z = z;
    o->radiusX = o->radiusZ = radius;
    return o;
  }
  Trace("Out of Collision Objects \n");
  return nullptr;
}

tabCOLOBJECT* BMP_StartColObjectForRide(tagBUMPRIDE* ride, int32_t x, int32_t z, int32_t radius) {
  // Without a ride no object is taken, so none is left in the pool without an owner.
  tabCOLOBJECT* o = ride ? BMP_StartColObject(x, z, radius) : nullptr;
  if (o) {
    // New objects go to the front, so the list runs from newest to oldest.
    o->next = ride->areaList;
    ride->areaList = BumpOff(o);
  }
  return o;
}
