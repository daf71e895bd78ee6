/*
 * Defines the tunnel top's prepared flag, false until something sets it.
 */
#include "engine/terrain/bkw_tunnel_prepared.h"

bool kvl::gBkwTunnelTopPrepared = false;
