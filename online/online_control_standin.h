// Until the game's chat client lands: its allocation and the teleport of an online visitor, as far
// as the online shims reach them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "game/world/thing.h"

class COnlineControl {
 public:
  // A zero-filled arena block of the size, or null.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
};

// Moves the thing to (x, y) when it is an online visitor; false for any other thing.
bool OnlineControlTeleportThing(uint16_t thing, MapPos x, MapPos y);
