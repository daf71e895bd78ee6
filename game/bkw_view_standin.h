// Until the converted worlds' terrain obstacles are built: what the park frame calls of them each
// frame (swinging gate leaves, shut obstacles and the tunnel top opened around the render). Each
// call is noted by name so the frame order can be checked.
#pragma once

#include <string>
#include <vector>

// Calls noted, in order.
extern std::vector<std::string> gBkwViewCalls;

void BkwSwingGates();
void BkwShowShutObstacles();
void BkwOpenTunnelTop(bool opening);
