#include "game/world/terrain_model_standin.h"

tag_sV3E2Header* (*gTerrainModelLoadStandin)(const char*, uint32_t) = nullptr;
void (*gTerrainModelFreeStandin)(tag_sV3E2Header*) = nullptr;
void (*gTerrainCellTextureStandin)(int, int, uint32_t, uint32_t, int32_t) = nullptr;
