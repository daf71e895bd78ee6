/*
 * Calls append their names to one list, never emptied here; the tunnel's flag becomes a 1 or 0
 * suffix.
 */
#include "game/bkw_view_standin.h"

std::vector<std::string> gBkwViewCalls;

void BkwSwingGates() { gBkwViewCalls.emplace_back("BkwSwingGates"); }
void BkwShowShutObstacles() { gBkwViewCalls.emplace_back("BkwShowShutObstacles"); }
void BkwOpenTunnelTop(bool opening) { gBkwViewCalls.emplace_back(opening ? "BkwOpenTunnelTop 1" : "BkwOpenTunnelTop 0"); }
