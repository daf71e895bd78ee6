// Until the online visitor thing lands: the teleport of an online visitor, as far as the online
// shims reach it.
#pragma once

#include <cstdint>

#include "game/world/thing.h"
#include "online/online_control.h"

// Moves the thing to (x, y) when it is an online visitor; false for any other thing.
bool OnlineControlTeleportThing(uint16_t thing, MapPos x, MapPos y);
