/*
 * Defines the shared tunnel-top state, with gBkwTunnelCovered as an alias of its coveredMask.
 */
#include "engine/bkw_tunnel_standin.h"

namespace kvl {
bool gBkwTunnelTopOpen = false;
const sHField* gBkwTunnelTopField = nullptr;
BkwTunnelTop gBkwTunnelTop = {};
uint64_t& gBkwTunnelCovered = gBkwTunnelTop.coveredMask;
}  // namespace kvl
