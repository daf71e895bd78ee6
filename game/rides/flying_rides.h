// Flying rides: tour rides whose cars take off from a base on the ride, fly waypoints over the
// park, circle the base in a holding pattern and land to let their passengers off. One module of
// C-style FLY_ functions over up to 99 bases of 20 cars each; the ride script creates a base, feeds
// it passengers and sets its options. Units: 3000 world units to a map cell on the ground axes
// x and y, z the height; 300 world units to an engine unit; angles in 4096ths of a turn, heading 0
// along +x and 1024 along +y.
#pragma once

#include <cstdint>

// One car; saved byte for byte with its base.
struct FLYBOY {
  int32_t base;
  int32_t x, z, y;
  int32_t heading, pitch, roll;
  int32_t prevX, prevZ, prevY, prevHeading, prevPitch, prevRoll;
  float drawX, drawZ, drawY, drawRoll, drawPitch, drawHeading;
  int32_t targetX, targetZ, targetY;
  int32_t lastWaypointX, lastWaypointZ, lastWaypointY;
  int32_t velX, velZ, velY;
  int32_t turnRate, climbRate, speed, throttle;
  int32_t state;  // FLY_FREE .. FLY_LEAVING
  int32_t flightTimer;
  int32_t holdCorner;
  int32_t passengerCount;  // negative: landed, that many waiting to get off
  int32_t passengers[9];   // thing ids in boarding order
  int32_t leaving, broken, landingHeading;
  int32_t instance, emitter, firstDraw;
  int32_t anim, animParam, animLoop;
  int32_t seatOffset, headCount;
  int32_t sound;
};
static_assert(sizeof(FLYBOY) == 228);

// One base; saved byte for byte.
struct FLYBASE {
  int32_t carsWanted, numCars;
  int32_t spare;
  int32_t carsOut;
  int32_t runTime;  // flight steps of a tour
  int32_t x, z, y;  // the landing point
  int32_t carSize, motionScale;  // 1024ths
  int32_t runSpeed;
  int32_t landingClaimed;
  int32_t runwayLength;
  int32_t repairState;
  int32_t open;
  int32_t carInBase;
  int32_t heading;
  int32_t useRunway;
  int32_t passengersAboard;
  int32_t shortRunway;
  int32_t speedFactor;
  int32_t scriptId;
  uint16_t objectId;  // thing id of the ride's attraction
  uint16_t pad;
  FLYBOY cars[20];
};
static_assert(sizeof(FLYBASE) == 4652);

inline constexpr int kFlyMaxBases = 100;  // numbers 1 to 99
inline constexpr int kFlyMaxCars = 20;
inline constexpr int kFlyMaxPassengers = 9;

enum FlyCarState : int32_t {
  FLY_FREE = 0,
  FLY_ON_BASE = 1,
  FLY_TAKE_OFF = 2,
  FLY_TOUR = 3,
  FLY_RETURNING = 4,
  FLY_RUNWAY_APPROACH = 5,
  FLY_FINAL_APPROACH = 6,
  FLY_TOUCHDOWN = 7,
  FLY_HOLDING = 8,
  FLY_LEAVING = 9,
};

// ---- Module state ----

extern int32_t gFlyInitialised;
extern FLYBASE* gFlyBases[kFlyMaxBases];
extern int32_t* gFlySinTable;  // 4096 entries, sine × 1024
// The fly zone, the inner rectangle of the park fence: B west (smallest x), C smallest y,
// D east (largest x), A largest y.
extern int32_t gFlyZoneA, gFlyZoneB, gFlyZoneC, gFlyZoneD;
extern uint32_t gFlySteps;  // flight steps since the module started (logged when it closes)
// Car poses drawn since the module started, and those of them drawn part way between two flight
// steps (logged when it closes).
extern uint32_t gFlyPosesDrawn, gFlyPosesBetween;
extern int32_t gFlyTakeOffMinHeight, gFlyTurnMinHeight, gFlyApproachMinHeight, gFlyHoldMax, gFlyMinHeight;

// The world's random numbers (magnitudes) and the ground height in world units at a map column and
// row already clamped to the height field; the park's by default, tests put their own.
extern int32_t (*gFlyRandom)();
extern int32_t (*gFlyGroundHeight)(int32_t column, int32_t row);

// ---- Operations ----

void FLY_Init();
void FLY_Close();
// The new base number, or -1 when all 99 are in use (or the module is not started or memory ran out).
int32_t FLY_CreateBase(uint32_t objectKey, int32_t scriptId, int32_t x, int32_t z, int32_t y, int32_t heading,
                       int32_t shortRunway);
void FLY_RemoveBase(int32_t base);
int32_t FLY_AddPeep(int32_t base, int32_t peep);
int32_t FLY_ExtractPeep(int32_t base);
int32_t FLY_ForceExtractPeep(int32_t base);
void FLY_SetRunTime(int32_t base, int32_t milliseconds);
void FLY_SetRunSpeed(int32_t base, int32_t speed);
void FLY_SetNumberOfCars(int32_t base, int32_t n);
void FLY_SetOpenClosed(int32_t base, int32_t open);
void FLY_SetRepairState(int32_t base, int32_t state);
int32_t FLY_GetCarInBase(int32_t base);
int32_t FLY_LaunchCar(int32_t base);
bool FLY_GetBrokenStat(int32_t base);
bool FLY_RideRunning(int32_t base);
void FLY_SetRunway(int32_t base, int32_t flag);
void FLY_SetCarSize(int32_t base, int32_t size);
void FLY_SetMotionScale(int32_t base, int32_t scale);
uint32_t FLY_GetCameraMesh(int32_t base);
void FLY_SetFlyZone();
// 1 when a car was launched into a free slot, 0 when all 20 are taken.
int32_t LaunchFlyingCar(int32_t base);
// One flight step of every base (every second simulation step).
void FLY_Tick();
// Draws every car between its last two flight steps; fraction of a 62 ms step, at most 2.
void FLY_Draw(float fraction);

// The flight (exposed for tests).
int32_t HeightAtPos_NAV(int32_t x, int32_t y);
void GetNextWaypoint(FLYBOY* car);
void GetNextHoldingWaypoint(FLYBOY* car);

// The save module: FLY_Save 0 (non-zero when a write fell short), FLY_Load 0 or 1.
int32_t FLY_Save(void* file);
int32_t FLY_Load(void* file);
void FLY_RestoreMeshes();

// ---- Shared inside the module ----

// The base with that number, or null.
FLYBASE* FlyBase(int32_t base);
inline int32_t FlyCos(int32_t a) { return gFlySinTable[static_cast<uint32_t>(a + 1024) & 4095]; }
inline int32_t FlySin(int32_t a) { return gFlySinTable[static_cast<uint32_t>(a) & 4095]; }
int32_t FlyRand();
// The ride type of a base's car mesh (the ride type's first supplemental mesh), 0 when none.
uint32_t FlyCarRideType(const FLYBASE* base);
// Starts animation n on the car unless it was the last one started with that loop flag.
void FlySetAnim(FLYBOY* car, int32_t anim, int32_t loop);
// A point 45000 beyond a random edge of the fly zone, somewhere along it.
void FlyStartPoint(int32_t* x, int32_t* y);
// Removes a car from the park: its emitter, instance and sound; the base counts one car fewer.
void FlyRemoveCar(FLYBASE* base, FLYBOY* car);
// Frees every record and number without touching instances, emitters or sounds.
void FlyDropBases();
