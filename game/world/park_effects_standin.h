// Until the engine's weather effect and its dynamic meshes land: what the weather and the ride fences
// call of them. Every call is recorded so tests can read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths.h"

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
