// Stand-in declarations of the types that the placeholders' callers (sound channels, the online parser
// and lists) declare, until those modules land.
#pragma once

#include <cstdint>

struct SndCommand;
class CSprocketsChannel;
class CSprocketsChannelMac;

// The runtime library's argument cursor: a vector link and an index, passed by value.
struct MslArgumentCursor {
  uint32_t vector;
  int32_t index;
};

namespace KellsUtilities {
class UCommand;
}  // namespace KellsUtilities
