// The tunnel top of a converted sibling-game world: the descriptor in force, the height fields it
// works on and whether it is open. The game's tunnel-top pass fills these every frame; the terrain's
// drawing and lighting, the sprites' shadows, the height queries and the walkers read them.
#pragma once

#include <cstdint>

#include "engine/terrain/bkw_tunnel_prepared.h"  // gBkwTunnelTopPrepared: the last pass was a preparing one

struct sHField;

namespace kvl {
struct BkwTunnelTop {
  int32_t areaX, areaZ, areaWidth, areaHeight;  // the top's footprint of map cells
  int32_t holeX, holeZ, holeWidth, holeHeight;  // its cell grid (at most 64 cells)
  float top;                                    // the ground height of the open top
  uint64_t coveredMask;                         // grid cells of the route under the open top
  uint64_t holeMask;    // grid cells under the top, one bit a cell, row-major by grid row
  uint64_t groundMask;  // grid cells that cannot be built on while the top is shut
};
extern BkwTunnelTop gBkwTunnelTop;
// The level's height field while a descriptor is in force, else none.
extern const sHField* gBkwTunnelTopField;
// The saved copy of the level's height field (the ground under the top) and the mode of a map cell.
extern const sHField* gBkwTunnelFloorSource;
extern int32_t (*gBkwTunnelFloorMode)(int32_t column, int32_t row);
extern bool gBkwTunnelTopOpen;
// The covered cells of the grid, kept in the record.
extern uint64_t& gBkwTunnelCovered;
}  // namespace kvl
