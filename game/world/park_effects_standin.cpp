#include "game/world/park_effects_standin.h"

#include <cstdlib>

RainFake gRainFake;
DynamicMeshFake gDynamicMeshFake;

namespace park_sound_standin {

SoundSettings gSoundSettings;
SoundLayerFake gSoundFake;
std::vector<int32_t> gScriptSoundEvents;

int32_t SOUND_SendEvent(int32_t handle, int32_t category, int32_t event, int32_t x, int32_t y, int32_t z) {
  gSoundFake.calls.push_back({SoundCallRecord::SEND, handle, category, event, x, y, z, {}, {}});
  if (event == 0) return 0;
  if (handle != 0) {
    gSoundFake.ended.erase(handle);
    return handle;
  }
  return gSoundFake.nextHandle++;
}

int32_t SOUND_SetParamValue(int32_t handle, int32_t parameter, int32_t value) {
  gSoundFake.calls.push_back({SoundCallRecord::PARAM, handle, parameter, value, 0, 0, 0, {}, {}});
  return handle == 0 || gSoundFake.ended.count(handle) ? 0 : handle;
}

void SOUND_FadeSoundEffect(int32_t handle) {
  gSoundFake.calls.push_back({SoundCallRecord::FADE, handle, 0, 0, 0, 0, 0, {}, {}});
  gSoundFake.ended.insert(handle);
}

int32_t SOUND_RegisterCatagory(const char* category, const char* resource) {
  const int32_t handle = gSoundFake.nextCategory++;
  gSoundFake.liveCategories.insert(handle);
  gSoundFake.calls.push_back(
      {SoundCallRecord::REGISTER, 0, handle, 0, 0, 0, 0, category ? category : "", resource ? resource : ""});
  return handle;
}

void SOUND_FreeCatagory(int32_t category) {
  gSoundFake.liveCategories.erase(category);
  gSoundFake.calls.push_back({SoundCallRecord::FREE, category, 0, 0, 0, 0, 0, {}, {}});
}

void* SOUND_Malloc(uint32_t size) {
  ++gSoundFake.mallocs;
  return std::malloc(size ? size : 1);
}

void SOUND_Free(void* block) {
  if (!block) return;
  ++gSoundFake.frees;
  std::free(block);
}

int SoundResourceExists(const char* name) { return name && !gSoundFake.missingResources.count(name) ? 1 : 0; }

int32_t RSSE_GetSoundEventCode(int32_t, int32_t soundVariable) {
  if (soundVariable < 0 || static_cast<size_t>(soundVariable) >= gScriptSoundEvents.size()) return 0;
  return gScriptSoundEvents[static_cast<size_t>(soundVariable)];
}

}  // namespace park_sound_standin

int CRain_GameLoad() { return ++gRainFake.loads, 1; }
int CRain_Close() { return ++gRainFake.closes, 1; }
void CRain_SetRainType(int32_t kind) { gRainFake.type = kind; }
void CRain_SetRaindrops(int32_t drops) { gRainFake.drops = drops; }
void CRain_SetVelocity(float speed) { gRainFake.velocity = speed; }
void CRain_SetWindParameters(float degrees, float force) {
  gRainFake.windDirection = degrees;
  gRainFake.windForce = force;
  ++gRainFake.windCalls;
}
int CRain_AddLightning(const _D3DVECTOR& start, const _D3DVECTOR& end, int32_t life, int32_t seeded) {
  if (gRainFake.bolts.size() < 16) gRainFake.bolts.push_back({start, end, life, seeded});
  return 1;
}

int DM_LoadTextureSet(const char* folder, const char* const*, int) {
  gDynamicMeshFake.lastTextureFolder = folder ? folder : "";
  if (gDynamicMeshFake.failTextureLoad) return 0;
  ++gDynamicMeshFake.textureSetsLoaded;
  return 1;
}
void DM_FreeTextureSet() { ++gDynamicMeshFake.textureSetsFreed; }
void DM_CreateEngineMesh() { ++gDynamicMeshFake.meshesMade; }
void DM_EnableMeshRender(uint32_t, uint32_t) { ++gDynamicMeshFake.links; }
void DM_DisableMeshRender() { ++gDynamicMeshFake.unlinks; }
