// The ride-script engine: one bytecode program per attraction, loaded from a ".rse" file, run in
// staggered slices on the simulation step; its effect objects, visitor holders (heads, limbo,
// bounce, walk table), screams, lights and repair effects; and its save module. Records live in the
// arena and name each other by 32-bit offsets, so a record is saved by copying it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/arena.h"

// ---- The instruction set ----

inline constexpr int kRSSEOpCount = 106;
// Mnemonic and operand count (as a decimal string) of every instruction, in order, then "".
extern const char* const kRSSEOpTable[2 * kRSSEOpCount + 1];
// Operand kinds per instruction, one letter each: v value, d dest, r var, l label, s string, w word
// (taken as it stands), a sub-command argument (TOUR, BUMP, COAST).
extern const char* const kRSSEOpKinds[kRSSEOpCount];
inline int RSSEOpOperands(int k) { return kRSSEOpTable[2 * k + 1][0] - '0'; }

inline constexpr uint32_t kRSSEMagic = 0x45535352;  // "RSSE"
inline constexpr uint32_t kRSSEWordInstr = 0x80000000, kRSSEWordVar = 0x40000000, kRSSEWordLabel = 0x20000000,
                          kRSSEWordString = 0x10000000;
inline constexpr int32_t kRSSEStopped = -10000;

// Caps a script file must keep within (downloaded rides bring their scripts).
inline constexpr uint32_t kRSSEMaxCode = 0x100000, kRSSEMaxVariables = 4096, kRSSEMaxStack = 65536,
                          kRSSEMaxTable = 4096, kRSSEMaxData = 0x100000;
inline constexpr int kRSSEMaxSpawnDepth = 8;
inline constexpr uint32_t kRSSEMaxScripts = 4096;
// Instructions one slice may count: a file asking more is refused, a saved script is held to it.
inline constexpr uint32_t kRSSEMaxSliceBudget = 65536;
// Instructions one slice may run under CRIT_LOCK, which count against no budget: a script that
// runs more without CRIT_UNLOCK loops for ever and is stopped.
inline constexpr uint32_t kRSSEMaxCriticalRun = 1u << 20;

struct tag_sRideAnimSet;

// ---- Records ----

struct RSSE_SCRIPT {
  uint32_t next, prev;
  uint32_t scriptId, childId, parentId, soundScriptId;
  uint32_t code, variables, stack;
  uint32_t limboTable, bounceTable, walkTable, headSlots;
  uint32_t dataBlock, folder;
  int32_t pc, stackTop, heapTop;
  int32_t answer;
  uint32_t headCount, codeLength, stackDepth, limboCapacity;
  uint32_t reserved92;
  uint32_t limboCount, bounceCapacity;
  uint32_t reserved104;
  uint16_t bouncingCount;
  int16_t bounceHeight;
  uint32_t bounceNodeBase;
  int32_t nameOffset;
  uint32_t reserved120;
  uint32_t walkCapacity;
  uint32_t floatStart, floatDuration;
  int16_t floatSway, floatLift;
  uint32_t variableCount, dataSize, sliceBudget, budgetLeft;
  uint32_t flyingBaseId, waitUntil, animEndTime, loopingAnimKey;
  uint16_t thingId, reserved174;
  uint32_t objectList, inheritedWord;
  uint8_t turbo, musicDipped;
  uint16_t pad186;
  uint32_t awaitedAnim;
  int16_t rideSpeed;
  uint16_t pad194;
  uint32_t timerEnd, animSetIndex, repairEmitter, screamHandle, ambientSound;
  int32_t reverbLevel;
  uint16_t sparkNodeA, sparkNodeB;
  uint32_t coasterHandle;
  int16_t animSpeed, trackAnimState;
  uint32_t reserved232[3];
};
static_assert(sizeof(RSSE_SCRIPT) == 244);
static_assert(offsetof(RSSE_SCRIPT, walkCapacity) == 124 && offsetof(RSSE_SCRIPT, thingId) == 172);
static_assert(offsetof(RSSE_SCRIPT, rideSpeed) == 192 && offsetof(RSSE_SCRIPT, trackAnimState) == 230);

struct RSSE_OBJECT {
  uint32_t next, prev;
  uint32_t objectType;
  int32_t handle;
  int32_t nodeId;
  uint32_t nodeIndex;
  int32_t userId;
};
static_assert(sizeof(RSSE_OBJECT) == 28);

struct RSSE_LIMBO {
  uint32_t peepId, releaseTime;
};
struct RSSE_BOUNCE {
  uint32_t peepId, nodeId, releaseTime, startTime;
};
struct RSSE_WALK {
  uint16_t fromNode, toNode, exitFromNode, exitToNode;
  uint32_t startTime, arriveTime;
  uint32_t peepId;
  uint16_t facing, walkMode, walkState, walkFlags;
  uint32_t reserved;
};
static_assert(sizeof(RSSE_LIMBO) == 8 && sizeof(RSSE_BOUNCE) == 16 && sizeof(RSSE_WALK) == 32);

struct RSSEState {
  uint32_t initialised, tick, nextId, count;
  uint32_t head;  // arena offset of the first record
};
extern RSSEState gRSSEState;
extern uint32_t gRSSEF7BE4;  // the critical flag
extern uint32_t gRSSEF7BE0;  // live effect objects
extern uint32_t gRSSEScriptChecksum;

// ---- Files and instances ----

void RSSE_Init();
void RSSE_Close();
uint32_t RSSE_InitScript(const char* path, uint32_t owner, int quiet);
// The same over a file's bytes; path gives the folder (children start from it).
uint32_t RSSE_InitScriptFromBytes(const uint8_t* bytes, size_t size, const char* path, uint32_t owner, int quiet);
void RSSE_KillScript(uint32_t id, uint32_t flags);
RSSE_SCRIPT* RSSE_GetScriptPointer(uint32_t id);
int32_t RSSE_Getvar(const RSSE_SCRIPT* script, int32_t n);
void RSSE_Setvar(RSSE_SCRIPT* script, int32_t n, int32_t value);
void RSSE_SetRideSpeed(RSSE_SCRIPT* script, int32_t speed);
int32_t RSSE_GetRideSpeed(const RSSE_SCRIPT* script);
uint32_t RSSE_GetTourBaseID(const RSSE_SCRIPT* script);
uint32_t RSSE_GetCoasterHandle(uint32_t id);
int32_t RSSE_GetSoundEventCode(uint32_t id, int32_t n);
void RSSE_UpgradeRideEffect(uint32_t id);

// The interpreter.
void RSSE_Tick();
void RSSE_RenderTick();
void RSSE_SetReverbOnEax();
// Operand words of the running instruction: a value (a variable's, else the low 16 bits signed),
// whether the word names one of the script's variables, and a result into such a variable.
int32_t RsseValue(const RSSE_SCRIPT* s, uint32_t word);
bool RsseIsVar(const RSSE_SCRIPT* s, uint32_t word);
void RsseSetDest(RSSE_SCRIPT* s, uint32_t word, int32_t value);
// TOUR, BUMP and COAST: the sub-command word and its argument, both read by the interpreter.
void ExecuteTourSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t argument);
void ExecuteBumperSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t argument);
void ExecuteCoasterSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t argument);
// How BUMP 17 sets the animation of a track ride's pieces, forwards or in reverse (the park's
// track walk by default; tests put their own).
extern void (*gRsseTrackAnim)(class CObject* object, bool on, bool reverse);

// The save module: RSSE_Save 0 on success (non-zero when a write fell short), RSSE_Load 0 or 1.
int RSSE_Save(void* file);
int RSSE_Load(void* file);

// ---- Shared inside the engine ----

template <typename T>
inline T* RsseAt(uint32_t offset) {
  return kvl::ArenaPtr<T>::At(offset);
}
RSSE_SCRIPT* RsseFirst();
RSSE_SCRIPT* RsseNext(const RSSE_SCRIPT* s);
// Whoever links a script into the list, unlinks it or changes its id calls this, so that finding a
// script by its id walks the list again.
void RsseForgetLookups();
int32_t* RsseVars(const RSSE_SCRIPT* s);
float RsseSpeedFactor(const RSSE_SCRIPT* s);
uint32_t RsseNow();
// The clock scripts read: the pausable game clock by default (tests set their own).
extern uint32_t (*gRsseClock)();
// Head slots of a ride: its head nodes numbered 1, 2, 3 ... up to the first missing number.
uint32_t RsseCountHeads(const tag_sRideAnimSet* set);
// Verifies a script file's bytes (header within caps and the file, code, operands); 1 when sound.
int RsseVerify(const uint8_t* bytes, size_t size);
// Verifies code words against the counts they index.
int RsseVerifyCode(const uint32_t* code, uint32_t length, uint32_t variables, const uint8_t* data, uint32_t dataSize);
// Frees a record and all it holds without the cascade to its child and sound script.
void RsseRelease(RSSE_SCRIPT* s, uint32_t flags);
extern uint32_t gRsseReleases;
extern RSSE_SCRIPT* gRsseRunning;  // the script whose slice runs, none between slices  // counts releases, so a step notices scripts stopped under it
// Starts the script file name (a plain name) from the script's folder; 0 when refused.
uint32_t RsseSpawn(const RSSE_SCRIPT* s, const char* name);
// A live visitor (or staff member) of the park, else 0.
uint32_t RsseLiveVisitor(int32_t id);
tag_sRideAnimSet* RsseAnimSet(const RSSE_SCRIPT* s);
// The owner's ride type record (a RideInfo), or null.
const struct RideInfo* RsseRideInfo(const RSSE_SCRIPT* s);
int32_t RsseRideTypeInt(const RSSE_SCRIPT* s, const char* field);
// The emitter code for a script code: bit 0x8000 names the ride type's own emitter slot.
int32_t RsseEmitterCode(const RSSE_SCRIPT* s, int32_t code);

// Effects (effect objects and events).
int RsseGetNodePos(const RSSE_SCRIPT* s, float pos[3], float* dir, int32_t nodeId, uint32_t kind);
int32_t RsseStartEvent(RSSE_SCRIPT* s, uint32_t type, int32_t nodeId, int32_t code, int32_t scale);
// The emitters and sounds the scripts' events and effect objects have started since the program
// began, for the level's closing report.
extern uint32_t gRsseEmittersStarted, gRsseSoundsStarted;
// Walkers of the walk tables drawn standing or walking, and the highest any stood above its ride's base.
extern uint32_t gRsseWalkersDrawn;
extern float gRsseWalkerHighest;
void RsseAddObject(RSSE_SCRIPT* s, uint32_t type, int32_t nodeId, int32_t code, int32_t scale, int32_t userId);
void RsseKillObjects(RSSE_SCRIPT* s, int32_t userId, int fade);
void RsseSetObjParam(RSSE_SCRIPT* s, int32_t userId, int32_t parameter, int32_t setting);
void RsseProcessObjects(RSSE_SCRIPT* s);
void RsseFreeObjects(RSSE_SCRIPT* s);
// The ride's centre: 1, or 0 with (0, 0, 0) without a bound area.
int RsseRideCentre(const RSSE_SCRIPT* s, float out[3]);
void RsseRidePosition(const RSSE_SCRIPT* s, float out[3]);
int RsseBoundBox(const RSSE_SCRIPT* s, float mn[3], float mx[3]);
// An emitter at the ride centre with the box spread (creation, destruction, upgrade).
void RsseCentreEmitter(const RSSE_SCRIPT* s, int32_t code);

// Visitors and effect primitives.
void RsseAddHead(RSSE_SCRIPT* s, int32_t peep);
void RsseDelHead(RSSE_SCRIPT* s, int32_t peep);
uint32_t LIMBO_Put(RSSE_SCRIPT* s, int32_t peep, int32_t seconds);
uint32_t LIMBO_Get(RSSE_SCRIPT* s);
uint32_t LIMBO_ForceGet(RSSE_SCRIPT* s);
uint32_t BOUNCE_Put(RSSE_SCRIPT* s, int32_t peep, int32_t seconds);
uint32_t BOUNCE_Get(RSSE_SCRIPT* s);
uint32_t BOUNCE_ForceGet(RSSE_SCRIPT* s);
void WALKNODE_Trigger(RSSE_SCRIPT* s, int32_t peep, int32_t from, int32_t to, int32_t exitFrom, int32_t exitTo,
                      int32_t mode, int32_t flags);
void WALKNODE_Release(RSSE_SCRIPT* s, int32_t peep);
uint32_t WALKNODE_Get(RSSE_SCRIPT* s);
void WALKNODE_Float(RSSE_SCRIPT* s, uint32_t duration, int32_t sway, int32_t lift);
void WALKNODE_Tick(RSSE_SCRIPT* s);
void BOUNCE_Tick(RSSE_SCRIPT* s);
// Leg time (clock units) and facing 0..7 between two points.
uint32_t RsseLegTime(const float a[3], const float b[3]);
uint16_t RsseFacing(float dx, float dz);
int32_t ScreamVolume(int32_t s);
int32_t SCREAM_Start(int32_t current, int32_t people, int32_t level, int32_t speed, int32_t x, int32_t y, int32_t z);
int32_t SCREAM_SetLevel(int32_t handle, int32_t level, int32_t speed);
void SCREAM_Move(int32_t handle, int32_t x, int32_t y, int32_t z);
void SCREAM_Stop(int32_t handle);
// The single scream's handle, 0 when none was sent; the ride scripts let it go, a coaster's train
// keeps it to move the scream along with the train.
int32_t SCREAM_Single(int32_t people, int32_t level, int32_t speed, int32_t x, int32_t y, int32_t z);
void SCREAM_SingleSad(int32_t people, int32_t x, int32_t y, int32_t z);
void RsseLight(RSSE_SCRIPT* s, int op, int32_t light, int32_t a, int32_t b, int32_t c);
void TriggerRepairParticleEffect(RSSE_SCRIPT* s, int32_t on);
void RsseRepairEffect(RSSE_SCRIPT* s, int32_t on);
void FireEmitter(const RSSE_SCRIPT* s, int32_t node);
void RsseSpark(RSSE_SCRIPT* s, int32_t a, int32_t b);

// How a visitor is drawn while a script moves it; the park's people by default (tests record).
extern void (*gRsseDrawPeep)(uint32_t peep, float x, float y, float z, int32_t facing, int32_t script);
extern void (*gRsseHidePeep)(uint32_t peep);
