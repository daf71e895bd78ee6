// A park run for repeatable-play checks: a world from the kit's level through level set-up, both
// random generators seeded, N game turns without frames, and one digest of the bank, the calendar
// and the saved world's bytes. Run it in a fresh child with KVL_FIXED_CLOCK and TZ=UTC so the
// clock-derived values (the calendar's session start) are fixed too.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::kit {

struct ParkRun {
  bool ok = false;
  uint64_t digest = 0;
  int32_t balance = 0;
  uint32_t gameTick = 0;
  std::string date;  // "yyyy-mm-dd hh:mm:ss" of the park calendar at the end
};

// The level folder is a game path ("data:levels:jungle") of a game folder already in place.
ParkRun RunPark(const char* levelFolder, uint32_t seed, uint32_t turns);

}  // namespace kvl::kit
