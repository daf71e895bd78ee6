// Flying rides: the module's start and end, the bases and the operations their ride script calls,
// launching a car, the fly zone and drawing the cars between flight steps.
#include "game/rides/flying_rides.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "engine/core/maths.h"
#include "game/economy/object.h"
#include "game/media/sound_layer.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/world/height_field.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_height_maps.h"
#include "game/world/thing.h"
#include "game/world/track_walks.h"
#include "game/world/world.h"
#include "host/float_to_int.h"
#include "studio/QdApp.h"

int32_t gFlyInitialised = 0;
FLYBASE* gFlyBases[kFlyMaxBases] = {};
int32_t* gFlySinTable = nullptr;
uint32_t gFlySteps = 0;
uint32_t gFlyPosesDrawn = 0, gFlyPosesBetween = 0;
// gFlyZoneA is the upper y bound, gFlyZoneB the lower x, gFlyZoneC the lower y and gFlyZoneD the
// upper x. InZone counts the lower bounds as inside and the upper ones as outside.
int32_t gFlyZoneA = 140000, gFlyZoneB = 70000, gFlyZoneC = 30000, gFlyZoneD = 190000;
int32_t gFlyTakeOffMinHeight = 14000, gFlyTurnMinHeight = 14000, gFlyApproachMinHeight = 14000, gFlyHoldMax = 14000,
        gFlyMinHeight = 12000;

int32_t (*gFlyRandom)() = [] { return gWorld ? gWorld->GetRand() : 0; };
int32_t (*gFlyGroundHeight)(int32_t, int32_t) = [](int32_t column, int32_t row) {
  return static_cast<int32_t>(GetWorldGSquareHeight(column, row, nullptr)) * 300;
};

namespace {

// Debug hooks of the original module: nothing happens.
inline void Trace(const char*) {}

constexpr float kTwoPi = 6.2831855f, kPi = 3.14159265f;
constexpr int32_t kSeatNode = 128, kParticleNode = 256;

bool Used(const FLYBOY& car) { return car.state != FLY_FREE; }

tag_sMesh* CarMesh(const FLYBOY* car) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(car->instance));
  return set && set->mesh && set->mesh->model ? set->mesh : nullptr;
}

// The seat of the k-th passenger (k from 1): the data-node index, or -1.
int32_t SeatNode(const FLYBOY* car, int32_t k) {
  // Passengers are spread round the seats from a random offset per car. With 4 heads and offset 6,
  // passenger 1 takes (1 + 6) % 4 + 1 = seat 4 and passenger 2 seat 1. Adding n before the second
  // modulo keeps a negative offset in range, and passengers beyond the head count share seats.
  if (car->headCount <= 0 || !car->instance) return -1;
  const int64_t n = car->headCount;
  const int64_t seat = ((int64_t{k} + car->seatOffset) % n + n) % n + 1;
  return BumpDataNode(car->instance, kSeatNode, static_cast<int32_t>(seat));
}

void ShowHead(FLYBOY* car, int32_t k, int32_t peep) {
  const int32_t node = SeatNode(car, k);
  if (node >= 0) EnableRideHead(CarMesh(car), static_cast<uint32_t>(node), peep);
}

void HideHead(FLYBOY* car, int32_t k) {
  const int32_t node = SeatNode(car, k);
  if (node >= 0) DisableRideHead(CarMesh(car), static_cast<uint32_t>(node));
}

// Particle units: world units × 1024 / 300, height second.
int32_t Particle(int32_t v) { return static_cast<int32_t>(int64_t{v} * 1024 / 300); }

void ReplaceEmitter(FLYBOY* car, int32_t code) {
  if (car->emitter) PAR_KillEmitter(car->emitter);
  car->emitter = PAR_InitEmitter(code, Particle(car->x), Particle(car->z), Particle(car->y));
}

void KillEmitter(FLYBOY* car) {
  if (car->emitter) PAR_KillEmitter(car->emitter);
  car->emitter = 0;
}

uint32_t CountHeads(int32_t instance) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  return set && set->mesh && set->mesh->model ? RsseCountHeads(set) : 0;
}

// The smoothing of a drawn angle: whole numbers in 0..4095, the new value taken the short way round.
float SmoothAngle(float drawn, float fresh, int32_t weight) {
  // A gap over half a turn is shifted by 4096 before averaging. From 4090 towards 10 with weight
  // 4, the 10 counts as 4106 and (3 * 4090 + 4106) / 4 = 4094, instead of a swing back through
  // 3070.
  const int32_t d = static_cast<int32_t>(FLY_FloatToInt(drawn) & 4095);
  int32_t n = static_cast<int32_t>(FLY_FloatToInt(fresh) & 4095);
  if (n - d > 2048) n -= 4096;
  if (d - n > 2048) n += 4096;
  return static_cast<float>(((weight - 1) * d + n) / weight & 4095);
}

float Between(int32_t previous, int32_t current, float fraction) {
  return static_cast<float>(previous) + static_cast<float>(current - previous) * fraction;
}

float AngleBetween(int32_t previous, int32_t current, float fraction) {
  // From 4090 to 10 the masked difference is 16, so half-way gives 4098; the result may leave
  // 0..4095, and SmoothAngle masks it.
  const int32_t diff = current - previous;
  int32_t d = diff & 4095;
  if (diff & 0x800) d -= 4095;
  return static_cast<float>(previous) + static_cast<float>(d) * fraction;
}

void DrawCar(FLYBOY* car, float fraction) {
  // A new car is placed directly, as its slot may still hold the drawn position of an earlier car
  // and smoothing would drag it across the map.
  if (car->firstDraw) {
    car->drawX = static_cast<float>(car->x) / 300;
    car->drawZ = static_cast<float>(car->z) / 300;
    car->drawY = static_cast<float>(car->y) / 300;
    car->drawHeading = static_cast<float>(car->heading);
    car->drawPitch = static_cast<float>(car->pitch);
    car->drawRoll = static_cast<float>(car->roll);
    car->firstDraw = 0;
  } else {
    const float x = Between(car->prevX, car->x, fraction) / 300, z = Between(car->prevZ, car->z, fraction) / 300,
                y = Between(car->prevY, car->y, fraction) / 300;
    const float heading = AngleBetween(car->prevHeading, car->heading, fraction),
                pitch = AngleBetween(car->prevPitch, car->pitch, fraction),
                roll = AngleBetween(car->prevRoll, car->roll, fraction);
    car->drawX = (3 * car->drawX + x) / 4;
    car->drawZ = (3 * car->drawZ + z) / 4;
    car->drawY = (3 * car->drawY + y) / 4;
    car->drawHeading = SmoothAngle(car->drawHeading, heading, 4);
    car->drawRoll = SmoothAngle(car->drawRoll, roll, 4);
    car->drawPitch = SmoothAngle(car->drawPitch, pitch, 8);
  }
  tag_sMesh* mesh = CarMesh(car);
  if (!mesh || !mesh->model->p_Root) return;
  ++gFlyPosesDrawn;
  if (fraction > 0 && fraction < 1) ++gFlyPosesBetween;
  sMatrix& m = V3E2At<tag_sNode>(mesh->model->p_Root)->s_Matrix;
  SetLMatrixIdentityNoTrans(&m);
  m.m[12] = car->drawX, m.m[13] = car->drawZ, m.m[14] = car->drawY;
  // Turns 4096-unit angles into radians. The heading offset of 3072 plus half a turn means a
  // heading of 1024 comes out as one full turn, so the model stands unrotated there; pitch is
  // drawn four times as steep as it is stored.
  const float angles[3] = {-car->drawRoll * kTwoPi / 4096, -4 * car->drawPitch * kTwoPi / 4096,
                           (3072 - car->drawHeading) * kTwoPi / 4096 + kPi};
  RotateLMatrixXYZNoTrans(&m, ROTATE_ZXY, angles);
  if (!car->emitter) return;
  const int32_t node = BumpDataNode(car->instance, kParticleNode, 1);
  if (const sMatrix* w = GetDataNodeWorldMatrix(mesh, node))
    PAR_SetEmitterPos(car->emitter, static_cast<int32_t>(w->m[12] * 1024), static_cast<int32_t>(w->m[13] * 1024),
                      static_cast<int32_t>(w->m[14] * 1024));
}

}  // namespace

// ---- Shared inside the module ----

FLYBASE* FlyBase(int32_t base) { return base >= 1 && base < kFlyMaxBases ? gFlyBases[base] : nullptr; }

int32_t FlyRand() { return gFlyRandom ? gFlyRandom() : 0; }

uint32_t FlyCarRideType(const FLYBASE* base) {
  CThing* thing = base ? GetThing(base->objectId) : nullptr;
  if (!thing || thing->mModel != CThing::MODEL_OBJECT) return 0;
  const RideInfo* info = gRideDatabase.GetRideInfo(static_cast<uint16_t>(static_cast<CObject*>(thing)->mId));
  return info && info->mNumSupplementalMeshes > 0 ? info->mSupplementalRideTypes[0] : 0;
}

void FlySetAnim(FLYBOY* car, int32_t anim, int32_t loop) {
  // State functions ask for their animation on every step; an unchanged request returns here, so a
  // running animation is not restarted. The request is recorded below even when it could not be
  // played, so it is not retried either.
  if (!car->instance || (car->anim == anim && car->animParam == 0 && car->animLoop == loop)) return;
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(car->instance));
  if (!set || !set->numChannels)
    Trace("FLY: Failed to trigger a flying car anim (%ld)");
  else
    SetCurRideAnimDuration(set, static_cast<uint32_t>(anim), 0, loop ? ANIMMODE_LOOP : 0, 1.0f, 0);
  car->anim = anim;
  car->animParam = 0;
  car->animLoop = loop;
}

void FlyStartPoint(int32_t* x, int32_t* y) {
  // A zone no wider than the margins (a fence of 7 cells or fewer) leaves no room along the edge.
  auto along = [](int32_t from, int32_t to) {
    // The product is unsigned so that it wraps rather than overflows, and the modulo keeps the
    // result between the first bound and just below the second.
    const uint32_t r = static_cast<uint32_t>(FlyRand()) * 100u;
    return to - from > 0 ? from + static_cast<int32_t>(r % static_cast<uint32_t>(to - from)) : from;
  };
  if ((FlyRand() & 1) == 0) {
    *y = along(gFlyZoneC, gFlyZoneA);
    *x = (FlyRand() & 1) == 0 ? gFlyZoneB - 45000 : gFlyZoneD + 45000;
  } else {
    *x = along(gFlyZoneB, gFlyZoneD);
    *y = (FlyRand() & 1) == 0 ? gFlyZoneC - 45000 : gFlyZoneA + 45000;
  }
}

// Called for cars that flew off empty, so no heads or passengers are cleared. Handles stay in the
// slot; the free state keeps them from being used, and a launch resets them.
void FlyRemoveCar(FLYBASE* base, FLYBOY* car) {
  car->state = FLY_FREE;
  KillEmitter(car);
  DestroyRideInstance(static_cast<uint32_t>(car->instance));
  --base->carsOut;
  if (car->sound) SOUND_StopSoundEffect(static_cast<uint32_t>(car->sound));
}

// Frees the records alone: mesh instances, emitters and sounds are left as they are, unlike in
// FLY_RemoveBase.
void FlyDropBases() {
  for (int i = 1; i < kFlyMaxBases; ++i) {
    if (gFlyBases[i]) QdMem_Free(gFlyBases[i]);
    gFlyBases[i] = nullptr;
  }
}

// ---- The module ----

void FLY_Init() {
  if (gFlyInitialised) return;
  std::memset(gFlyBases, 0, sizeof gFlyBases);
  gFlySinTable = static_cast<int32_t*>(QdMem_Alloc(4096 * sizeof(int32_t)));
  // Without the table the module stays uninitialised, so creating bases, stepping and drawing all
  // do nothing.
  if (!gFlySinTable) return;
  // Sine scaled to 1024. Adding 0.5 before truncation rounds positive values to the nearest, while
  // negative ones land toward zero: entry 1024 is 1024 and entry 3072 is -1023.
  for (int i = 0; i < 4096; ++i)
    gFlySinTable[i] = static_cast<int32_t>(std::sin(i * 2 * 3.14159 / 4096) * 1024 + 0.5);
  gFlySteps = gFlyPosesDrawn = gFlyPosesBetween = 0;
  gFlyInitialised = 1;
}

void FLY_Close() {
  if (!gFlyInitialised) return;
  KellsUtilities::UDebug("port: flying rides closed after %u flight steps, %u car poses drawn, %u between steps",
                         gFlySteps, gFlyPosesDrawn, gFlyPosesBetween);
  for (int i = 1; i < kFlyMaxBases; ++i) FLY_RemoveBase(i);
  QdMem_Free(gFlySinTable);
  gFlySinTable = nullptr;
  gFlyInitialised = 0;
}

// ---- Bases ----

int32_t FLY_CreateBase(uint32_t objectKey, int32_t scriptId, int32_t x, int32_t z, int32_t y, int32_t heading,
                       int32_t shortRunway) {
  if (!gFlyInitialised) return -1;
  int32_t number = 1;
  while (number < kFlyMaxBases && gFlyBases[number]) ++number;
  if (number == kFlyMaxBases) return -1;
  // Zero-filled: the spare word and the unused car slots are saved as they stand.
  auto* base = static_cast<FLYBASE*>(QdMem_Alloc(sizeof(FLYBASE)));
  if (!base) return -1;
  std::memset(base, 0, sizeof *base);
  base->carsWanted = 1;
  base->numCars = 1;
  base->runTime = 300;
  base->x = x, base->z = z, base->y = y;
  base->carSize = 1024;
  base->motionScale = 1024;
  base->runSpeed = 300;
  // The first car starts on the base, so the landing is claimed from the outset; its take-off
  // releases it.
  base->landingClaimed = 1;
  base->open = 1;
  // Turns the caller's angle into the module's direction, mirrored and a quarter turn on: 0
  // becomes 1024 and 2048 becomes -1024, which LaunchFlyingCar masks to 3072.
  base->heading = 1024 - heading;
  base->shortRunway = shortRunway;
  base->speedFactor = 5;
  base->scriptId = scriptId;
  base->objectId = static_cast<uint16_t>(objectKey >> 16);
  // Must be registered before the launch, which looks the base up by number and reads the
  // position, heading, speed and ids set above.
  gFlyBases[number] = base;
  LaunchFlyingCar(number);
  base->repairState = 1;
  base->runwayLength = shortRunway ? 2500 : 5000;
  return number;
}

void FLY_RemoveBase(int32_t number) {
  FLYBASE* base = FlyBase(number);
  if (!base) return;
  for (FLYBOY& car : base->cars) {
    if (!Used(car)) continue;
    // Heads are hidden while the instance still exists. The absolute count covers both passengers
    // riding and those waiting to get out.
    if (car.instance && car.headCount > 0)
      for (int32_t k = std::min(std::abs(car.passengerCount), kFlyMaxPassengers); k >= 1; --k) HideHead(&car, k);
    KillEmitter(&car);
    DestroyRideInstance(static_cast<uint32_t>(car.instance));
    --base->carsOut;
    if (car.sound) SOUND_StopSoundEffect(static_cast<uint32_t>(car.sound));
  }
  QdMem_Free(base);
  gFlyBases[number] = nullptr;
}

namespace {
FLYBOY* CarOnBase(FLYBASE* base) {
  for (FLYBOY& car : base->cars)
    if (car.state == FLY_ON_BASE) return &car;
  return nullptr;
}
}  // namespace

// Boarding needs a car on the base that has finished unloading: a negative count returns 0. The
// new passenger's seat number is the count after the increase.
int32_t FLY_AddPeep(int32_t number, int32_t peep) {
  FLYBASE* base = FlyBase(number);
  FLYBOY* car = base ? CarOnBase(base) : nullptr;
  // A tenth passenger has no seat to go to.
  if (!car || car->passengerCount < 0 || car->passengerCount >= kFlyMaxPassengers) return 0;
  car->passengers[car->passengerCount++] = peep;
  ++base->passengersAboard;
  ShowHead(car, car->passengerCount, peep);
  return 1;
}

// Unloads the last passenger first by counting up to zero: at -3 it returns entry 2 and leaves -2.
// At zero nobody is left, and the car can board again.
int32_t FLY_ExtractPeep(int32_t number) {
  FLYBASE* base = FlyBase(number);
  FLYBOY* car = base ? CarOnBase(base) : nullptr;
  if (!car || car->passengerCount >= 0 || car->passengerCount < -kFlyMaxPassengers) return 0;
  const int32_t k = -car->passengerCount;
  HideHead(car, k);
  ++car->passengerCount;
  --base->passengersAboard;
  return car->passengers[k - 1];
}

// Works on positive counts, in whichever slot they are, so people can be taken from a car in
// mid-flight; those already due to get out stay for FLY_ExtractPeep.
int32_t FLY_ForceExtractPeep(int32_t number) {
  FLYBASE* base = FlyBase(number);
  if (!base) return 0;
  for (FLYBOY& car : base->cars) {
    if (car.passengerCount < 1 || car.passengerCount > kFlyMaxPassengers) continue;
    const int32_t k = car.passengerCount;
    HideHead(&car, k);
    --car.passengerCount;
    --base->passengersAboard;
    return car.passengers[k - 1];
  }
  return 0;
}

void FLY_SetRunTime(int32_t number, int32_t milliseconds) {
  FLYBASE* base = FlyBase(number);
  if (!base) return;
  // Counts flight steps of 64 milliseconds: 20000 gives 312. Running timers are cut but not
  // lengthened, so a longer run time applies from the next take-off.
  base->runTime = milliseconds / 64;
  for (FLYBOY& car : base->cars)
    if (car.flightTimer > base->runTime) car.flightTimer = base->runTime;
}

void FLY_SetRunSpeed(int32_t number, int32_t speed) {
  // Each unit of the factor adds ten percent of thrust in Move: a speed of 50 gives factor 5,
  // which makes the throttle count for one and a half times its value.
  if (FLYBASE* base = FlyBase(number)) base->speedFactor = speed / 10;
}

void FLY_SetNumberOfCars(int32_t number, int32_t n) {
  FLYBASE* base = FlyBase(number);
  if (!base) return;
  base->numCars = n;
  if (base->open) base->carsWanted = n;
}

void FLY_SetOpenClosed(int32_t number, int32_t open) {
  FLYBASE* base = FlyBase(number);
  if (!base) return;
  if (open) {
    base->open = 1;
    base->carsWanted = base->numCars;
    return;
  }
  // Closing is refused in repair state 3. Otherwise the zeroed timers end the tours of the flying
  // cars, and passengers who boarded a car still on the base have their count negated so that they
  // get out.
  if (base->repairState == 3) return;
  base->carsWanted = 1;
  for (FLYBOY& car : base->cars) {
    if (!Used(car)) continue;
    car.flightTimer = 0;
    if (car.state == FLY_ON_BASE && car.passengerCount > 0) car.passengerCount = -car.passengerCount;
  }
  base->open = 0;
}

void FLY_SetRepairState(int32_t number, int32_t state) {
  FLYBASE* base = FlyBase(number);
  // Repeating the current state does nothing, so emitters and sounds are not restarted. The broken
  // flag and the emitter are changed on slot 0 alone, but state 4 empties every car with a
  // positive count.
  if (!base || base->repairState == state) return;
  base->repairState = state;
  FLYBOY* car = &base->cars[0];
  switch (state) {
    case 1:
      base->carsWanted = base->numCars;
      if (car->broken) {
        FlySetAnim(car, 10, 0);
        car->broken = 0;
        SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[2]), 187, car->x / 300, car->z / 300, car->y / 300);
      }
      // A parked car has throttle 0 and must keep it; a flying one gets back the speed that Tour
      // had halved.
      if (car->throttle) car->throttle = FlyRand() % 100 + base->runSpeed;
      KillEmitter(car);
      break;
    case 2:
      base->carsWanted = base->numCars;
      ReplaceEmitter(car, 39);
      break;
    case 3:
    case 4:
      car->broken = 1;
      car->flightTimer = 0;
      ReplaceEmitter(car, 40);
      if (state == 4) {
        while (FLY_ForceExtractPeep(number)) {
        }
        base->carsWanted = 1;
      }
      break;
    default: break;
  }
}

int32_t FLY_GetCarInBase(int32_t number) {
  const FLYBASE* base = FlyBase(number);
  return base ? base->carInBase : 0;
}

int32_t FLY_LaunchCar(int32_t number) {
  FLYBASE* base = FlyBase(number);
  // Clearing carInBase is the start signal OnBase waits for. A closed base with nobody aboard and
  // a single car out refuses.
  if (!base || !base->carInBase || !(base->open || base->passengersAboard || base->carsOut > 1)) return 0;
  base->carInBase = 0;
  return 1;
}

bool FLY_GetBrokenStat(int32_t number) {
  const FLYBASE* base = FlyBase(number);
  // Reports a breakdown once the car is back on the base, not while it is still flying home.
  return base && base->cars[0].broken && base->cars[0].state == FLY_ON_BASE;
}

bool FLY_RideRunning(int32_t number) {
  const FLYBASE* base = FlyBase(number);
  if (!base) return false;
  return !(base->passengersAboard == 0 && base->carInBase && base->carsOut == 1);
}

void FLY_SetRunway(int32_t number, int32_t flag) {
  if (FLYBASE* base = FlyBase(number)) base->useRunway = flag;
}

void FLY_SetCarSize(int32_t number, int32_t size) {
  if (FLYBASE* base = FlyBase(number)) base->carSize = size;
}

void FLY_SetMotionScale(int32_t number, int32_t scale) {
  if (FLYBASE* base = FlyBase(number)) base->motionScale = scale;
}

uint32_t FLY_GetCameraMesh(int32_t number) {
  const FLYBASE* base = FlyBase(number);
  return base ? static_cast<uint32_t>(base->cars[0].instance) : 0;
}

void FLY_SetFlyZone() {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  LLCR_GetHoardingExtents(&minX, &minY, &maxX, &maxY);
  // The zone is drawn in by three and a half squares of 3000 on each side: extents 10 to 50 give
  // 40500 to 139500.
  gFlyZoneB = minX * 3000 + 10500;
  gFlyZoneC = minY * 3000 + 10500;
  gFlyZoneD = maxX * 3000 - 10500;
  gFlyZoneA = maxY * 3000 - 10500;
}

// ---- Launching ----

int32_t LaunchFlyingCar(int32_t number) {
  FLYBASE* base = FlyBase(number);
  if (!base) return 0;
  // The lowest free slot is taken, so a base's first car goes into slot 0, the one that repairs
  // and the camera use.
  FLYBOY* car = nullptr;
  for (FLYBOY& c : base->cars)
    if (!Used(c)) {
      car = &c;
      break;
    }
  if (!car) return 0;
  car->base = number;
  car->sound = car->pitch = car->roll = car->turnRate = car->climbRate = car->speed = 0;
  car->velX = car->velZ = car->velY = car->passengerCount = car->leaving = car->broken = 0;
  car->instance = car->emitter = car->flightTimer = 0;
  car->throttle = FlyRand() % 100 + base->runSpeed;
  car->state = FLY_RETURNING;
  car->firstDraw = 1;
  car->targetZ = 14000;
  int32_t x = 0, y = 0;
  FlyStartPoint(&x, &y);
  // Position and target coincide, so Returning finds the target reached on the first step and
  // sends the car on to hold.
  car->x = car->targetX = x;
  car->y = car->targetY = y;
  car->z = 14000;
  car->lastWaypointX = x - 20000;
  car->lastWaypointZ = 14000;
  car->lastWaypointY = y;
  ++base->carsOut;
  car->anim = car->animParam = car->animLoop = -1;
  car->sound = SND_SendIndirectedEvent(base->scriptId, 0, gSoundBanks[7], 10, x / 300, car->z / 300, y / 300);
  car->seatOffset = FlyRand();
  // A car with no other out is put straight on the base with throttle 0 rather than flown in; the
  // mask brings the base heading into 0..4095.
  if (base->carsOut == 1) {
    car->state = FLY_ON_BASE;
    car->x = base->x, car->z = base->z, car->y = base->y;
    car->throttle = 0;
    car->heading = base->heading & 4095;
    base->carInBase = 1;
  }
  if (const uint32_t type = FlyCarRideType(base))
    car->instance = static_cast<int32_t>(InstanceRide(type, 257, nullptr, 0, 0, nullptr, 0, 0, -1, 0));
  if (tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(car->instance)); set && set->numChannels)
    SetCurRideAnimDuration(set, 0, 0, 0, 1.0f, 0);
  // Matches the animation started above, so FlySetAnim's test for an unchanged request has true
  // values to compare.
  car->anim = car->animParam = car->animLoop = 0;
  car->headCount = static_cast<int32_t>(CountHeads(car->instance));
  if (!car->headCount) Trace("FLY: No headnodes on car mesh");
  return 1;
}

// ---- Drawing ----

void FLY_Draw(float fraction) {
  if (!gFlyInitialised) return;
  // A late step is extrapolated by at most one further step.
  if (fraction > 2.0f) fraction = 2.0f;
  for (int i = 1; i < kFlyMaxBases; ++i) {
    if (!gFlyBases[i]) continue;
    for (FLYBOY& car : gFlyBases[i]->cars)
      if (Used(car)) DrawCar(&car, fraction);
  }
}
