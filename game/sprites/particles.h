// The fixed-point particle system: up to 120 emitters and 20 effecters started from a library of
// types, and a pool of particles, all in index-linked lists so that nothing is allocated per tick.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scene/particle.h"

constexpr int32_t kParEmitters = 120;
constexpr int32_t kParEffecters = 20;
constexpr int32_t kParEmitterTypes = 105;
constexpr int32_t kParEffecterTypes = 20;

#pragma pack(push, 1)
struct ParEmitter {
  int16_t live, paused;
  int8_t kind;
  uint8_t is2D;
  int16_t firstParticle;
  uint16_t count, generation;
  int16_t libIndex, type, chain, drift;
  int32_t pos[3];
  int32_t life;
  int16_t drag, immortal, gravity;
  uint16_t mask;
  int32_t vel[3], launch[3], spread[3];
  int16_t launchSpread;
  int16_t depth;  // 2D drawing depth
  int32_t spin, colourMode, randomSpeed, burst;
  int16_t maxParticles, slowCountdown;
  int8_t emission[4];
  uint8_t inherit, randomRotation, pad110, jitterOn;
  int32_t drawFlags;
  int16_t sizeBirth, bounce;
  int32_t lifetime, pdrag, pgravity;
  int32_t jitter[3];
  int32_t pad144;
  int16_t picture;
  uint16_t frames;
  int32_t deathChain, exempt;
  int16_t oneSided;
  uint16_t scale;
  int16_t pad164, sizeDeath, discFull;
  uint8_t dieWithEmitter, pinned;
  int32_t spreadRotation, launchScale, link;
  int16_t linkFollows;
  uint8_t linkIsEffecter, chainIsEffecter;
  int16_t linkEnds, spinMin;
  uint8_t densityExempt, lowSpecSkip, boxSpread, pad195;
  int16_t offsetRadius, spinMax;
  int32_t spinSpeed, ringRadius;
  int16_t next, prev;
  int32_t lifeAtStart;
  uint32_t colours[16];
  uint8_t taken;  // type records: the slot holds a ride's own type
  uint8_t pad281[15];
  int32_t boxMin[3], boxMax[3];
};
struct ParEffecter {
  int32_t live, group;
  uint16_t generation;
  uint8_t pinned, bounce;
  int32_t pos[3], vel[3];
  int32_t drag, gravity, radius, mode;
  int32_t jitter[3];
  int32_t strength;
  uint8_t lowSpecSkip, is2D;
  int16_t chain;
  uint8_t pad72, chainIsEffecter;
  int16_t immortal;
  int32_t life;
  uint8_t pad80[16];
  int16_t next, prev;
  uint8_t pad100[4];
};
struct ParParticle {
  int32_t pos[3], vel[3];
  uint32_t colour;
  int32_t lifetimeBirth, life;
  int16_t state, emitter, size, kind;
  uint16_t frame;
  int16_t rotation, next, prev;
};
#pragma pack(pop)
static_assert(sizeof(ParEmitter) == 320 && offsetof(ParEmitter, spin) == 84 && offsetof(ParEmitter, next) == 208);
static_assert(offsetof(ParEmitter, taken) == 280 && offsetof(ParEmitter, picture) == 148);
static_assert(sizeof(ParEffecter) == 104 && offsetof(ParEffecter, life) == 76 && offsetof(ParEffecter, next) == 96);
static_assert(sizeof(ParParticle) == 52 && offsetof(ParParticle, next) == 48);

enum ParList { PAR_USED_EMITTERS, PAR_USED_EFFECTERS, PAR_FREE_EMITTERS, PAR_FREE_EFFECTERS, PAR_FREE_PARTICLES };

// The system state; from `emitters` on it is the save image.
struct ParState {
  int32_t count, ticks, lowSpec, poolSize, seed, resetFlag;
  uint16_t emitterGeneration, effecterGeneration;
  uint8_t pad28[36];  // table pointer, density and callback live outside the image
  ParEmitter emitters[kParEmitters];
  ParEffecter effecters[kParEffecters];
  int16_t heads[5];
  uint8_t tail[18];
};
static_assert(sizeof(ParState) - 64 == 40508);

struct ParLibrary {
  ParEmitter emitters[kParEmitterTypes];
  ParEffecter effecters[kParEffecterTypes];
};
static_assert(sizeof(ParLibrary) == 35680);

using ParHeightFn = int32_t (*)(int32_t x, int32_t z);

extern ParState gParState;
extern ParLibrary gParLibrary;
// Emitter starts refused for want of a free slot since the system was started.
extern int32_t gParRefusedStarts;
extern ParParticle* gParPool;
extern int32_t gParDensity;
extern int32_t gParRunning;
extern int32_t gParSinTable[512];
extern int32_t gParLibraryWordA;
extern int32_t gParLibraryWordB;

void PAR_SetupSin();
void PAR_InitParticleSystem(ParHeightFn height, int32_t density, int32_t poolSize);
void PAR_CloseParticleSystem();
void PAR_ResetParticleSystem();
void PAR_SetLowSpec(int32_t on);
int32_t PAR_InitEmitter(int32_t type, int32_t x, int32_t y, int32_t z);
int32_t PAR_InitEmitterLaunch(int32_t type, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz);
int32_t PAR_InitEffecter(int32_t type, int32_t x, int32_t y, int32_t z);
void PAR_KillEmitter(int32_t handle);
void PAR_SetEmitterLife(int32_t handle, int32_t ticks);
void PAR_SetEmitterMask(int32_t handle, int32_t mask);
void PAR_SetEmitterScale(int32_t handle, int32_t scale);
void PAR_SetEmitterPos(int32_t handle, int32_t x, int32_t y, int32_t z);
void PAR_SetEmitterRandomPos(int32_t handle, int32_t x, int32_t y, int32_t z);
void PAR_SetEmitterLaunchVector(int32_t handle, int32_t x, int32_t y, int32_t z);
int32_t PAR_GetEmitterStatus(int32_t handle);
// Where a live emitter stands, in the units PAR_SetEmitterPos takes; false for a stale handle.
bool PAR_GetEmitterPos(int32_t handle, int32_t* x, int32_t* y, int32_t* z);
int32_t PAR_GetEffecterStatus(int32_t handle);
void PAR_Tick();
int32_t PAR_TickResult();

// Library, drawing lists and the "PTCL" module. A drawing list is read by the engine as it stands,
// one 32-byte record a particle.
using ParDrawEntry = SParticle;
int PAR_LoadLibraryResult(const char* path);
int PAR_LoadLibrary(const char* path);
int32_t PAR_LoadLibEmitter(void* file);
void PAR_KillLibEmitter(int32_t slot);
int32_t PAR_GetEmitterParticleCount(int32_t slot);
void PAR_GetEmitterBoundingBox(int32_t slot, int32_t* min, int32_t* max);
ParDrawEntry* PAR_BuildDrawingList(int32_t slot);
void PAR_FreeDrawingList(ParDrawEntry* list);
// Ends and hides every live 2D emitter and effecter but the `keepCount` emitters of `keep`.
void PAR_KillAndHideAll2DObjects(const int32_t* keep = nullptr, int32_t keepCount = 0);
// The handles of the live emitters of a library type standing at height 0, oldest first, at most
// `max` of them; their number, or -1 when there are more.
int32_t PAR_LiveEmittersOfType(int32_t type, int32_t* handles, int32_t max);
int PAR_SaveStatus(void* stream, int withParticles);
int PAR_LoadStatus(void* stream);

// The library before any file has filled it: every type ends without a successor (chain, link
// and death chain none, effecter chain none). Zeros there would mean "start type 0", and an
// empty type 0 chained to itself would hold its slot for ever.
ParLibrary ParEmptyLibrary();
// Emitters live now (0 while the system is stopped).
int32_t ParLiveEmitterCount();

// Shared with the library module.
// The handle of an emitter or effecter: its generation over its slot, so a handle kept past the
// slot's reuse is told apart.
inline int32_t ParHandle(uint32_t generation, int32_t slot) {
  return static_cast<int32_t>(generation << 16 | static_cast<uint32_t>(slot));
}
void ParRebuildFreeParticles();
bool ParLinksValid(const ParState& state, const ParParticle* pool, int32_t poolSize, bool withParticles);
extern ParDrawEntry* gParDrawBuffer;
extern int32_t gParDrawBufferBusy;
