// How the terrain gets its model until ride animation sets and the engine are wired into the game:
// a loader and a release hook, empty by default (no terrain). Tests and the engine glue set them.
#pragma once

#include <cstdint>

struct tag_sV3E2Header;

extern tag_sV3E2Header* (*gTerrainModelLoadStandin)(const char* path, uint32_t flags);
extern void (*gTerrainModelFreeStandin)(tag_sV3E2Header* model);
// The engine's per-cell ground texture change and 3D refresh: set, tile number and rotation.
extern void (*gTerrainCellTextureStandin)(int x, int z, uint32_t set, uint32_t tile, int32_t rotation);
