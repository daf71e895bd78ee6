/*
 * Holds the tunnel-top state, which starts shut, without height fields or footprint.
 */
#include "engine/terrain/bkw_tunnel.h"

namespace kvl {
BkwTunnelTop gBkwTunnelTop = {0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, ~uint64_t{0}, 0};
const sHField* gBkwTunnelTopField = nullptr;
const sHField* gBkwTunnelFloorSource = nullptr;
int32_t (*gBkwTunnelFloorMode)(int32_t column, int32_t row) = nullptr;
bool gBkwTunnelTopOpen = false;
// An alias into the record: both names change one mask.
uint64_t& gBkwTunnelCovered = gBkwTunnelTop.coveredMask;
}  // namespace kvl
