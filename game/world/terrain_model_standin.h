// How the terrain reaches the engine until the cell-editing tools are wired to it: the engine's
// per-cell ground texture change and 3D refresh, empty by default. Tests and the engine glue set it.
#pragma once

#include <cstdint>

// The engine's per-cell ground texture change and 3D refresh: set, tile number and rotation.
extern void (*gTerrainCellTextureStandin)(int x, int z, uint32_t set, uint32_t tile, int32_t rotation);
