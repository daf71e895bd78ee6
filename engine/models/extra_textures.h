// The theme's terrain texture table, shared by the level loader that fills it and the engine that
// merges it into the terrain model.
#pragma once

#include <cstdint>

// The theme's terrain texture table as the level loader fills it from its ".tct" file: groups of
// items, each item a texture file name (arena offset) and the texture number the merge gives it.
struct sExtraTextureItem {
  int32_t number;  // the item's number in the table file
  uint32_t name;
  int16_t texture;
  uint8_t pad[2];
};
static_assert(sizeof(sExtraTextureItem) == 12);

struct sExtraTextureGroup {
  const char* name;  // also the group's folder below the merge's prefix
  int32_t count;
  sExtraTextureItem* items;
};

struct sExtraTextureTable {
  int32_t groupCount;
  sExtraTextureGroup groups[2];
  int32_t totalItems;
  uint32_t blockSize;
  uint8_t* block;
  int32_t stored;
  void* engineTables[2];  // the records the merge built, freed with the table
  int32_t kept;  // the model textures the merge kept
};

// The groups in use: at most the two the table holds.
inline int32_t ExtraTextureGroups(const sExtraTextureTable* table) {
  return table->groupCount < 0 ? 0 : table->groupCount > 2 ? 2 : table->groupCount;
}
