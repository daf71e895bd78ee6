// The meshes of queue cells, kart and water-ride track and the park fence: one small ride-type mesh
// per tile shape, loaded when a level starts, and one instance of it per cell.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

struct CellMeshEntry {
  uint32_t mesh;     // the loaded mesh; 0 none
  const char* file;  // in the set's folder; null: the entry before it; "-": nothing
  uint8_t partMask;  // which parts of the mesh the instance shows
  uint8_t flag;      // queue set: loaded with the extra flag; track sets: entry 1 has it
};

inline constexpr int kQMeshCount = 8, kKTrackMeshCount = 20, kWTrackMeshCount = 25, kHoardingMeshCount = 28;
extern CellMeshEntry gLLCMQMeshes[kQMeshCount];
extern CellMeshEntry gLLCMKTrackMeshes[kKTrackMeshCount];
extern CellMeshEntry gLLCMWTrackMeshes[kWTrackMeshCount];
extern CellMeshEntry gLLCMHoardingMeshes[kHoardingMeshCount];

void LLCM_LoadQMeshes();
void LLCM_LoadKTrackMeshes();
void LLCM_LoadWTrackMeshes();
void LLCM_LoadHoardingMeshes();
void LLCM_DestroyQMeshes();
void LLCM_DestroyKTrackMeshes();
void LLCM_DestroyWTrackMeshes();
void LLCM_DestroyHoardingMeshes();

// The instance of the tile's mesh for a cell (rotation in degrees); 0 when the tile shows nothing.
uint32_t LLCCM_CreateQMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore);
uint32_t LLCCM_CreateKTrackMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore);
uint32_t LLCCM_CreateWTrackMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore);
uint32_t LLCCM_CreateHoardingMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore);
void LLCCM_DestroyQMesh(uint32_t instance);
void LLCCM_DestroyKTrackMesh(uint32_t instance);
void LLCCM_DestroyWTrackMesh(uint32_t instance);
void LLCCM_DestroyHoardingMesh(uint32_t instance);
