// The level's terrain: its height grid (the "Base" model's height field), the pristine copy, which
// cells can be built on, ground heights for walkers, rides and the camera, single-cell ground
// textures, the darkening outside the park and coaster pylon cells.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

struct tag_sV3E2Header;
struct sHField;
struct tag_sRideAnimSet;

// Cell-word bits.
enum : uint32_t {
  HFQUAD_UNBUILDABLE = 0x1,
  HFQUAD_DIAGONAL = 0x4,
  HFQUAD_DARKENED = 0x400,
  HFQUAD_NOT_PLANAR = 0x800,
};

extern tag_sV3E2Header* gHeightfieldHeader;  // null without terrain
extern tag_sRideAnimSet* gHeightfieldRideSet;  // the terrain's own ride set when loaded from its folder
extern uint32_t* gHeightfieldQuads;
extern sHField* gHeightfieldCopy;
extern int32_t gHeightfieldWidth, gHeightfieldHeight, gHeightfieldXStart, gHeightfieldYStart;
extern float gHeightmapScaleA, gHeightmapScaleB;

int LoadLevelHeightfield(int fromLevelFolder, int textureDetail);
// Loads the "Base" (else "TestBase") ride set of the theme's (or with 1 the level's) "Terrain" folder
// as the level's terrain and makes its engine mesh, which sets the engine's height field.
// Takes a loaded model as the level's terrain: checks its grid, marks the cells that are not planar
// and keeps the pristine copy. 1 when the model has a usable grid, else 0 (the level has no terrain).
int UseLevelHeightfield(tag_sV3E2Header* model);
int LoadLevelAttributeMap();
void DestroyLevelHeightfield();

// The model's grid when its sizes agree with its counts, else null.
sHField* HFieldOf(const tag_sV3E2Header* model);
// The same grid when the engine draws it as well: only one the header marks as the model's height
// field (flag 0x2). A park's ground drawn from its own node needs no mark; its grid then serves the
// game's queries alone.
sHField* EngineHFieldOf(const tag_sV3E2Header* model);
void SaveHFieldCopy(const tag_sV3E2Header* model, sHField** copy);
void RestoreHFieldDataFromCopy(const tag_sV3E2Header* model, const sHField* copy);
void DetermineHFieldFlatness(const tag_sV3E2Header* model);
int HFieldCellStatus(int x, int z);
void SingleHFieldTextureChange(int x, int z, const CCellBase::CELL_IndexType& tile);
void RecalculateParkDarkening();
// The normals pass of the darkening over a node and the nodes below it; `budget` counts the nodes it
// may still visit.
struct tag_sMiniNode;
struct sMatrix;
void UpdateHFieldDarkeningNormals(tag_sMiniNode* node, const sMatrix* parent, uint32_t* budget);
float DetermineHFieldHeight(float x, float z, int acceptUnbuildable);
float DetermineHFieldHeightQuick(float x, float z);
// The quick query on the tunnel floor: a point under an open tunnel top reads the ground as loaded.
float BkwTunnelFloorHeightQuick(float x, float z);
void GetHFieldMaxVertexIndices(uint32_t* width, uint32_t* depth);
void SetupHeightmapSystem();
int HNewHeap(const void* sizes, void** handle);
int HFreeHeap(void* handle);

// The tunnel floor (engine/terrain/bkw_tunnel.h), registered by the converted worlds' tunnel top: while its
// grid and mode query are set, the height queries read the floor grid on walkable ground under the top.
#include "engine/terrain/bkw_tunnel.h"

// Coaster pylon cells.
void Assign3DObjectToAIWorld(const void* object, uint32_t x, uint32_t z, uint32_t meshInstance, int flag);
void Destroy3DObjectFromAIWorld(uint32_t x, uint32_t z);
