/*
 * Defines the terrain's ground texture hook, null until something sets it.
 */
#include "game/world/terrain_model_standin.h"

void (*gTerrainCellTextureStandin)(int, int, uint32_t, uint32_t, int32_t) = nullptr;
