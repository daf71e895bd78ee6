// Where a model's textures are looked for, and the terrain texture table merged into the park's
// terrain model: the path table, single terrain cells, orientation bits and node gamuts.
#pragma once

#include <cstdint>

#include "engine/models/extra_textures.h"

// Builds the current path table from root + folder for each folder given (mesh, texture, shared);
// every folder ends with ':'. 0 when a folder is too long (mesh 1035, others 1023 characters).
int SetNewMeshPaths(const char* root, const char* meshFolder, const char* textureFolder, const char* sharedFolder);
const char* GetMeshPath();
const char* GetTexturePath();
const char* GetSharedPath();
int32_t GetFileAccessIndex();
void SetFileAccessIndex(int32_t index);
// Frees every table and string; no table, indexes -1, file-access index 0.
void DestroyPathAllocs();
int32_t GetPathCount();
const char* const* GetPathTable();
// The arena offset of the table as 32-bit arena offsets of its strings, 0 for none.
uint32_t GetPathTableOffset();

// The merge's map of the model's textures: entry m > 0 is the item at 1-based place m (names
// compared without case), -(k + 1) a texture kept as the k-th. Items get their texture numbers
// (the kept count plus their place). Returns the kept count.
int32_t BuildTextureMap(const char* const* names, int32_t count, sExtraTextureTable* table, int32_t* map);
// A face's or cell's texture number after the merge.
int32_t RenumberTexture(int32_t old, const int32_t* map, int32_t kept);

// The terrain cells: 16-bit flags and 16-bit texture index a cell, and the level's saved copy.
struct SHFieldCells {
  int32_t width;
  int32_t depth;
  uint16_t* cells;
  const uint16_t* saved;
};

// Sets one cell; nothing happens outside the grid. procedural: the game's procedural ground option.
void SetHeightfieldTexture(SHFieldCells& field, const sExtraTextureTable* table, int32_t x, int32_t z, int32_t group,
                           int32_t texture, int32_t turn, bool procedural);
void CorrectOrientationFlagsForDiffProceduralMode(SHFieldCells& field, int32_t mode);

inline constexpr uint32_t NODE_NO_GAMUT = 0x200;
inline constexpr uint32_t NODE_GAMUT_SET = 0x2000;
inline constexpr uint32_t NODE_OUTSIDE_TERRAIN = 0x4000000;

// A node's gamut word from its box in world space, and its flags.
void ComputeNodeGamut(const float boxMin[3], const float boxMax[3], float originX, float originZ, float cellX,
                      float cellZ, int32_t gridWidth, int32_t gridDepth, uint32_t* flags, uint32_t* gamut);
