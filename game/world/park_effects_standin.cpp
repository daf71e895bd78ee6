/*
 * Weather and dynamic mesh calls end in two global records and nothing is drawn. Counters add up,
 * while setters keep just the latest value.
 */
#include "game/world/park_effects_standin.h"

RainFake gRainFake;
DynamicMeshFake gDynamicMeshFake;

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
  // Bolts after the sixteenth are dropped, yet the call still returns 1, so the list stays
  // bounded.
  if (gRainFake.bolts.size() < 16) gRainFake.bolts.push_back({start, end, life, seeded});
  return 1;
}

int DM_LoadTextureSet(const char* folder, const char* const*, int) {
  gDynamicMeshFake.lastTextureFolder = folder ? folder : "";
  // The folder is noted before the forced failure, so a failed load changes lastTextureFolder but
  // not the count of loaded sets.
  if (gDynamicMeshFake.failTextureLoad) return 0;
  ++gDynamicMeshFake.textureSetsLoaded;
  return 1;
}
void DM_FreeTextureSet() { ++gDynamicMeshFake.textureSetsFreed; }
void DM_CreateEngineMesh() { ++gDynamicMeshFake.meshesMade; }
void DM_EnableMeshRender(uint32_t, uint32_t) { ++gDynamicMeshFake.links; }
void DM_DisableMeshRender() { ++gDynamicMeshFake.unlinks; }
