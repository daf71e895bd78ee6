// Until the sound layer, the resource look-up, the ride scripts' sound tables, the engine's weather
// effect and its dynamic meshes land: what the weather, the park's sound categories and the ride
// fences call of them. Every call is recorded so tests can read it; handles are numbered from 1.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/maths.h"

// ---- Sound layer ----
// Kept apart from the game's real sound layer until the park's sounds are moved onto it.
namespace park_sound_standin {

// The shell's sound settings record: the park's long-lived sound handles and switches.
struct SoundSettings {
  int32_t mMusicHandle = 0;
  int32_t mChatterHandle = 0;
  int32_t mChatterOn = 0;
  int32_t mRainHandle = 0;
  int32_t mChatterLevel = 0;
  int32_t mDuck = 0;
  int16_t mDip = 0;
  uint8_t mChanged = 0;
};
extern SoundSettings gSoundSettings;

struct SoundCallRecord {
  enum Kind { SEND, PARAM, FADE, REGISTER, FREE } kind;
  int32_t handle;  // the handle passed (category for REGISTER's answer)
  int32_t a, b;    // SEND: category, event; PARAM: parameter, value; REGISTER: the answer
  int32_t x, y, z;
  std::string name, resource;
};
struct SoundLayerFake {
  std::vector<SoundCallRecord> calls;
  int32_t nextHandle = 1;
  int32_t nextCategory = 1;
  std::set<int32_t> ended;  // handles whose sound has ended: parameter calls answer 0
  std::set<int32_t> liveCategories;
  std::set<std::string> missingResources;  // sound resources the resource manager lacks
  int32_t mallocs = 0, frees = 0;
  void Reset() { *this = SoundLayerFake{}; }
};
extern SoundLayerFake gSoundFake;

int32_t SOUND_SendEvent(int32_t handle, int32_t category, int32_t event, int32_t x, int32_t y, int32_t z);
int32_t SOUND_SetParamValue(int32_t handle, int32_t parameter, int32_t value);
void SOUND_FadeSoundEffect(int32_t handle);
int32_t SOUND_RegisterCatagory(const char* category, const char* resource);
void SOUND_FreeCatagory(int32_t category);
void* SOUND_Malloc(uint32_t size);
void SOUND_Free(void* block);
// The resource manager's answer for a sound resource: 1 when registered.
int SoundResourceExists(const char* name);
// A ride script's sound table: the event held in a sound variable, 0 when none (tests fill it).
int32_t RSSE_GetSoundEventCode(int32_t script, int32_t soundVariable);
extern std::vector<int32_t> gScriptSoundEvents;  // indexed by sound variable, for every script

}  // namespace park_sound_standin
using namespace park_sound_standin;

// ---- The engine's weather effect (CRain on gei_Rain) ----

struct RainFake {
  int loads = 0, closes = 0;
  int32_t type = 0;
  int32_t drops = 0;
  float velocity = 0;
  float windDirection = 0, windForce = 0;
  int windCalls = 0;
  struct Bolt {
    _D3DVECTOR start, end;
    int32_t life, seeded;
  };
  std::vector<Bolt> bolts;
  void Reset() { *this = RainFake{}; }
};
extern RainFake gRainFake;
int CRain_GameLoad();
int CRain_Close();
void CRain_SetRainType(int32_t kind);
void CRain_SetRaindrops(int32_t drops);
void CRain_SetVelocity(float speed);
void CRain_SetWindParameters(float degrees, float force);
int CRain_AddLightning(const _D3DVECTOR& start, const _D3DVECTOR& end, int32_t life, int32_t seeded);

// ---- Dynamic meshes and their texture sets ----

// A texture set loaded from a folder; the engine mesh of a dynamic mesh; linking it for drawing
// over a rectangle of map cells (two HFieldXZ words).
struct DynamicMeshFake {
  int textureSetsLoaded = 0, textureSetsFreed = 0;
  int meshesMade = 0;
  int links = 0, unlinks = 0;
  std::string lastTextureFolder;
  bool failTextureLoad = false;
  void Reset() { *this = DynamicMeshFake{}; }
};
extern DynamicMeshFake gDynamicMeshFake;
// 1 when the set's textures loaded (the folder must hold them).
int DM_LoadTextureSet(const char* folder, const char* const* names, int count);
void DM_FreeTextureSet();
void DM_CreateEngineMesh();
void DM_EnableMeshRender(uint32_t firstCorner, uint32_t secondCorner);
void DM_DisableMeshRender();
