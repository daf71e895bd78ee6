// Track rides: the attractions whose cars drive themselves (bumper-car arenas, kart circuits, boat
// courses and the pond course). One control block, `gColList`, holds six fixed pools in arena
// blocks: rides, cars, collision objects (the drivable ground), buoys (the points cars steer for),
// track sections and visitor entries. Records name each other by 32-bit arena offsets, 0 for none.
// Units: 3072 to a map cell, 512 angle steps to a turn.
#pragma once

#include <cstdint>
#include <vector>

#include "game/rides/bkw_lake.h"
#include "host/arena.h"

struct s3DPoint;
struct sMatrix;
struct tag_sMesh;
struct RideSurface;

// ---- Records ----

struct tagBUMPRIDE {
  int32_t kind;  // -1 .. -14, 0 free
  int32_t duration;
  int32_t carRadius;
  int32_t trackHalfWidth;
  int32_t typeId;
  int32_t modelFirst, modelCount;
  int32_t performance;
  int32_t thrust, damping, turnRate, bounce;
  int32_t thrustLow, dampingLow, turnRateLow, bounceLow;
  int32_t thrustHigh, dampingHigh, turnRateHigh, bounceHigh;
  int32_t state;      // 0 closed, 1 loading, 2 running, 3 race over, 4 being removed
  int32_t condition;  // 0 sound, 1 worn, 2 broken
  uint32_t leadCar;
  int32_t carCount;
  int32_t riderCount;
  int32_t maxCars;
  int32_t buoyRadius;
  int32_t launchX, launchZ;
  int32_t homeX, homeZ;
  uint32_t firstBuoy;
  uint32_t buoyList;
  int32_t buoyListCount;
  int32_t layoutFlags;
  int32_t originX, originZ;
  uint32_t sectionList;
  uint32_t areaList;
  uint32_t joining;
  uint32_t leaving;
  uint32_t lastLoadedCar;
};

struct tagBUMP {
  int32_t flags;
  int32_t model;
  int32_t mesh;
  int32_t extraMesh;
  int32_t anim;
  int32_t soundRequest, soundPending;
  int32_t reserved7;
  int32_t engineSound;
  int32_t emitNodeA, emitNodeB;
  int32_t smokeEmitter;
  uint32_t riders;
  int32_t x, z;
  int32_t vx, vz;
  int32_t stepX, stepZ;
  int32_t speed;
  int32_t heading;
  int32_t facing;
  int32_t motionAngle;
  int32_t turnStep, turnChange;
  int32_t radius;
  int32_t thrustBonus;
  int32_t routeX, routeZ;
  int32_t aimOffsetX, aimOffsetZ;
  int32_t targetBuoy;
  int32_t targetCar;
  int32_t reserved33;
  int32_t timer;
  int32_t choiceTimer;
  int32_t age;
  uint32_t chainLink;
  uint32_t area;
  uint32_t ride;
  float height;
  int32_t wallHits, wallTicks;
};
static_assert(sizeof(tagBUMP) == 172);

struct tabBUOY {
  int32_t flags;  // 0x1 in use, 0x2 grid place, 0x4 finish line
  int32_t index;
  int32_t x, z;
  uint32_t ride;
  uint32_t next;
  uint32_t area;
};

struct tabCOLOBJECT {
  int32_t flags;
  int32_t x, z;
  int32_t radiusX, radiusZ;
  uint32_t next;
  uint32_t section;
  uint32_t buoy;
};

struct tabTRACKSECTION {
  int32_t flags;  // 0x1 in use, 0x2 busy
  int32_t kind;   // 0 .. 13, 0x10000 no buoy
  int32_t setting;
  int32_t mesh;
  int32_t pieceCode;
  int32_t x, z;
  uint32_t areaList;
  uint32_t ride;
  uint32_t next;
};

struct tagPEEPOFF {
  int32_t peep;
  int32_t rideId;
  int32_t headNode;
  int32_t seat;
  uint32_t next;
};

struct tagCOLLIST {
  uint32_t marker;
  uint32_t tick;
  uint32_t rides, rideCount;
  uint32_t cars, carCount;
  uint32_t colObjects, colObjectCount;
  uint32_t buoys, buoyCount;
  uint32_t sections, sectionCount;
  uint32_t peepNodes;
  uint32_t freePeepNodes;
  uint32_t seed;
};
extern tagCOLLIST gColList;

inline constexpr uint32_t kBumpMarker = 0x4a454647;
inline constexpr int kBumpMaxRides = 64, kBumpMaxCars = 256, kBumpMaxColObjects = 2048, kBumpMaxBuoys = 1024,
                     kBumpMaxSections = 1024, kBumpMaxPeeps = 1024;

// Car flags.
inline constexpr int32_t BUMP_INUSE = 0x1, BUMP_CHASE = 0x4, BUMP_BUOYS = 0x8, BUMP_WANDER = 0x10, BUMP_HOME = 0x20,
                         BUMP_GRID = 0x40, BUMP_CONTROL = 0x7E, BUMP_HIDDEN = 0x200, BUMP_LEVEL = 0x800,
                         BUMP_HOVER = 0x400, BUMP_LEAN = 0x1000, BUMP_DRIVER = 0x2000, BUMP_POWERED = 0x4000,
                         BUMP_RANDOM = 0x8000, BUMP_REPLAN = 0x10000, BUMP_VIA = 0x20000, BUMP_KNOCKED = 0x40000,
                         BUMP_HELD = 0x80000, BUMP_NEW = 0x100000, BUMP_CRASHED = 0x200000, BUMP_LEAD = 0x400000,
                         BUMP_NEG_SIDE = 0x800000, BUMP_BOBS = 0x1000000, BUMP_WAKE = 0x2000000,
                         BUMP_SPLASH = 0x4000000;

// Collision-object flags.
inline constexpr int32_t COL_INUSE = 0x1, COL_LEFT = 0x2, COL_RIGHT = 0x4, COL_FAR = 0x8, COL_NEAR = 0x10,
                         COL_HALVES = 0x1E, COL_RECT = 0x20, COL_INVERSE = 0x40, COL_NOCARS = 0x80,
                         COL_COVERED = 0x100, COL_LAKE = 0x10000000;

// Buoy flags.
inline constexpr int32_t BUOY_INUSE = 0x1, BUOY_GRID = 0x2, BUOY_FINISH = 0x4;

// The lake rides of an imported world: the ride, its collision objects (the arena's first, then
// one per net circle after the dock) and the net it steers by.
namespace kvl {
struct BkwLakeRide {
  uint32_t ride = 0;
  std::vector<uint32_t> objects;
  BkwLakeNet net;
};
inline constexpr int kBkwLakeRideSlots = 4;
extern BkwLakeRide gBkwLakeRides[kBkwLakeRideSlots];
}  // namespace kvl

// The ride templates, one per kind (entry -kind - 1).
extern const tagBUMPRIDE gRideTemplates[14];
inline constexpr int32_t gRidePerfMin = 0, gRidePerfMax = 100;

// Arena records by offset.
template <typename T>
inline T* BumpAt(uint32_t offset) {
  return kvl::ArenaPtr<T>::At(offset);
}
template <typename T>
inline uint32_t BumpOff(const T* record) {
  return kvl::ArenaPtr<T>::OffsetOf(record);
}
inline tagBUMPRIDE* BumpRides() { return BumpAt<tagBUMPRIDE>(gColList.rides); }
inline tagBUMP* BumpCars() { return BumpAt<tagBUMP>(gColList.cars); }
inline tabCOLOBJECT* BumpColObjects() { return BumpAt<tabCOLOBJECT>(gColList.colObjects); }
inline tabBUOY* BumpBuoys() { return BumpAt<tabBUOY>(gColList.buoys); }
inline tabTRACKSECTION* BumpSections() { return BumpAt<tabTRACKSECTION>(gColList.sections); }
inline tagPEEPOFF* BumpPeeps() { return BumpAt<tagPEEPOFF>(gColList.peepNodes); }

// ---- Maths ----

extern int32_t gHostSineTable[512];
void BMP_GenerateSinTab();
int32_t HOST_Sin(int32_t a);
int32_t HOST_Cos(int32_t a);
// Float to signed 32 bits: NaN and the low side saturate to the lowest, the high side to the highest.
int32_t BumpToInt(double value);
// Heading 0..511 of a vector; 0 is +z, 128 is +x.
int32_t BumpHeading(int32_t dx, int32_t dz);
// Integer length with the overflow-guarded square root.
int32_t BMP_Distance(int32_t dx, int32_t dz);
// The module's own draw (the new seed) and a draw of the world's generator.
uint32_t BumpDraw();
int32_t BumpWorldDraw();
// Divides the point by its length and answers the length; a zero vector is left alone and gives 0.
float NormaliseVector(s3DPoint* point);

// ---- System ----

void BMP_InitSystem();
void BMP_CloseSystem();
void BMP_FreeAll();
void BMP_Tick();

// ---- Ride operations (a ride id is kind * 256 + slot) ----

tagBUMPRIDE* BumpRideOfId(int32_t id);
int32_t BumpRideId(const tagBUMPRIDE* ride);
int32_t BMP_CreateRide(int32_t kind, int32_t x, int32_t z, int32_t layoutFlags, int32_t rideId, int32_t typeId);
int32_t BMP_OpenRide(int32_t id);
int32_t BMP_BeginRide(int32_t id);
uint32_t BMP_LAUNCH(int32_t id, int32_t flags);
int32_t BMP_AddJoiningListToBump(int32_t id);
int32_t BMP_HaltRide(int32_t id);
int32_t BMP_CloseRide(int32_t id);
int32_t BMP_RideWorn(int32_t id);
int32_t BMP_BreakRide(int32_t id);
int32_t BMP_FixRide(int32_t id);
int32_t BMP_SetRideDuration(int32_t id, int32_t steps);
int32_t BMP_SetRideModelSelection(int32_t id, int32_t first, int32_t count);
int32_t BMP_SetRidePerformance(int32_t id, int32_t value);
int32_t BMP_GetCarsOnRide(int32_t id);
int32_t BMP_REMOVEBUMP(int32_t id, int32_t emptyFirst);
int32_t BMP_DestroyRide(int32_t id);
int32_t BMP_FreeTrack(int32_t id);
uint32_t BMP_GetCameraMesh(int32_t id);
int32_t BMP_CountTrackSections(int32_t id, int32_t* corners, int32_t* longestStraight, int32_t* crossings,
                               int32_t* covered);
int32_t BMP_TrackSectionPlaceSection(int32_t id, int32_t x, int32_t z, int32_t kind, int32_t setting, int32_t mesh,
                                     int32_t pieceCode);
int32_t BMP_AddPeepToRideJoiningList(int32_t id, int32_t peep);
uint32_t BMP_AddPeepToRideLeavingList(int32_t id, int32_t peep);
int32_t BMP_PollForPeeps(int32_t id);
void BMP_DrawCarsForRide(int32_t id, float t);

// Loose creation helpers.
tagBUMP* BMP_StartBump(int32_t x, int32_t z, int32_t radius);
tabBUOY* BMP_StartBuoy(int32_t x, int32_t z);
tabCOLOBJECT* BMP_StartColObject(int32_t x, int32_t z, int32_t radius);
tabCOLOBJECT* BMP_StartColObjectForRide(tagBUMPRIDE* ride, int32_t x, int32_t z, int32_t radius);

// The attraction thing of a track ride (model 3 with this track-ride id), 0 none.
uint32_t TrackRideIdToThingId(int32_t id, uint32_t* thingId);
// The slot of ride instance `index`, and the world matrix of a data node of a mesh (null none).
struct tag_sRideAnimSet* GetRideFromID(uint32_t index);
const sMatrix* GetDataNodeWorldMatrix(const tag_sMesh* mesh, int32_t node);

// ---- Module internals shared by its files ----

// Kind groups.
bool BumpIsArena(int32_t kind);   // -14, -11, -6, -3, -1
bool BumpIsKart(int32_t kind);    // -10, -9, -7, -4
bool BumpIsBoat(int32_t kind);    // -13, -12, -8, -5
tagBUMPRIDE* BumpRideOf(const tagBUMP* car);
void BumpApplyPerformance(tagBUMPRIDE* ride);
void BMP_DOCK(tagBUMP* car);
void BumpSetAnim(tagBUMP* car, int32_t anim, uint32_t mode);
int32_t BumpCurrentAnim(int32_t instance);
// The animation queued on channel 0 of a set, -1 for none.
int32_t BumpDeferredAnim(struct tag_sRideAnimSet* set);
void BumpSetInstanceAnim(int32_t instance, int32_t anim, uint32_t mode);
tagBUMP* BumpCarAt(int32_t index);

// Layout.
tabBUOY* BMP_AddBuoyToRide(tagBUMPRIDE* ride, int32_t x, int32_t z);
int32_t FindBuoy(const tagBUMPRIDE* ride, int32_t x, int32_t z);
tabBUOY* GetFinishLine(const tagBUMPRIDE* ride);
void SetBuoySequence(tagBUMPRIDE* ride);
void FreeBuoysForRide(tagBUMPRIDE* ride, int32_t keepMask);
// Docks every car of the ride still in use.
void DockRideCars(tagBUMPRIDE* ride);
void FreeColObjectsForRide(tagBUMPRIDE* ride);
void FreeTrackForRide(tagBUMPRIDE* ride);
tabBUOY* BumpBuoyAt(int32_t index);
// The lake-net slot of a ride, null when it has none.
const kvl::BkwLakeRide* BumpLakeSlotOf(const tagBUMPRIDE* ride);
// The place of a collision object in the slot's object list, -1 when absent.
int32_t BumpLakePlace(const kvl::BkwLakeRide* slot, uint32_t object);
// Whether the object belongs to the lake net of another ride than this one.
bool BumpLakeObjectOfOther(const tagBUMPRIDE* ride, uint32_t object);
void BumpClearLakeSlots();
void BumpClearLakeSlotsOf(const tagBUMPRIDE* ride);
bool BumpLakeModsOn();

// Collision-object tests.
bool PointInColObject(const tabCOLOBJECT* object, int32_t x, int32_t z);
tabCOLOBJECT* PointInAnyColObject(int32_t x, int32_t z);
int32_t PointOutAllInverse(int32_t x, int32_t z);
void NavPointInArea(const tabCOLOBJECT* object, int32_t* x, int32_t* z);
bool DoAreasIntersect(const tabCOLOBJECT* a, const tabCOLOBJECT* b);
tabCOLOBJECT* ClosestIntersectingColObjectToPoint(const tabCOLOBJECT* a, int32_t x, int32_t z, bool includeSelf);

// Motion.
void BMP_AI(tagBUMP* car);
void BMP_Move(tagBUMP* car);
void BMP_Collision(tagBUMP* car);
void BMP_InsideArea(tagBUMP* car);
void BMP_OutsideArea(tagBUMP* car);
void SetControlType(tagBUMPRIDE* ride, tagBUMP* car);
int32_t SetNavRoute(tagBUMP* car, int32_t x, int32_t z);
int32_t BumpToPoint(tagBUMP* car, int32_t x, int32_t z);
void BMP_Thrust(tagBUMP* car, int32_t thrust);
void SetNextBuoyTarget(tabBUOY* buoy, tagBUMP* car);
tagBUMP* FindTargetBump(tagBUMP* car, tagBUMPRIDE* ride, int32_t* index);
void MineToSystemCords(int32_t x, int32_t z, int32_t* point);
void BumpStuckRule(tagBUMP* car);

// Visitors, drawing and sound.
void BMP_LeaveBump(tagBUMP* car);
int32_t RemovePeepsFromBump(tagBUMP* car, int withEffect);
void SetupHeadIDs(tagBUMP* car, int withEffect);
void BMP_MaskCar(tagBUMP* car, int hide);
void BMP_ControlSound(tagBUMP* car);
void UpdateSound(tagBUMP* car, tagBUMPRIDE* ride);
void EmitterAt(tagBUMP* car, int32_t kind);
void FollowHead(tagBUMP* car);
void LaunchFromHead(tagBUMP* car, int32_t kind, int32_t node);
void SingleSoundAtBump(tagBUMP* car, int32_t event);
void PossitionSound1(tagBUMP* car);
// The attraction's indirect sound event at the car; its handle.
int32_t BumpAttractionSound(const tagBUMPRIDE* ride, int32_t event, const tagBUMP* car);
void BumpStartEngine(tagBUMPRIDE* ride, tagBUMP* car);
void BumpFadeEngine(tagBUMP* car);
// The ride instance of the ride type's supplemental mesh set `set`.
int32_t BumpInstanceSupplemental(const tagBUMPRIDE* ride, int32_t set);
uint32_t BumpSupplementalType(const tagBUMPRIDE* ride, int32_t set);
int32_t BumpDataNode(int32_t instance, uint32_t kind, int32_t id);

// The drawing's ground: the ride instance on a height-field cell, and its walkable surface (null
// while none is known).
extern uint32_t (*gBumpGroundAt)(int32_t cellX, int32_t cellZ);
extern const RideSurface* (*gBumpSurfaceOf)(uint32_t instance);
inline constexpr float gDrawCarsClampLo = -1.0f, gDrawCarsClampHi = 1.0f;
inline constexpr float gDrawCarsScale = 49143.0f;

// ---- Save module ----

// The module's physical size, 0 on failure.
int32_t BMP_Save(void* file);
int32_t BMP_Load(void* file);
extern const char gBMPSaveTime[9];
extern const char gBMPSaveDate[12];
