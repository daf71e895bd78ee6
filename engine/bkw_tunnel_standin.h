// Stand-in for the converted worlds' tunnel-top records until the terrain obstacles of those worlds
// are built: the switch and the record the terrain's lighting and the sprites' shadows read (off).
#pragma once

#include <cstdint>

struct sHField;

namespace kvl {
extern bool gBkwTunnelTopOpen;
extern const sHField* gBkwTunnelTopField;
struct BkwTunnelTop {
  int32_t areaX, areaZ, areaWidth, areaHeight;
  int32_t holeX, holeZ, holeWidth, holeHeight;
  float top;
  uint64_t coveredMask;
  uint64_t holeMask;  // one bit a hole cell, row-major by hole row
};
extern BkwTunnelTop gBkwTunnelTop;
// The covered cells of the hole (the route under the open top), kept in the record.
extern uint64_t& gBkwTunnelCovered;
}  // namespace kvl
