#include "game/world/bkw_shell_standin.h"

void BkwSwingGates() {}
void BkwShowShutObstacles() {}
void BkwOpenTunnelTop(bool) {}
