// Stand-in for the start-up's read counter until the launcher handoff is built.
#pragma once

#include <cstdint>

namespace kvl {

// Bytes of game data just read, from any thread.
void CountStartupRead(uint64_t bytes);

}  // namespace kvl
