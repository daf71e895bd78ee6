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
  // Visitors: inside the park at the end, counted through the gates, stepped off a vehicle, gone home.
  int visitors = 0;
  uint32_t lifetimeVisitors = 0;
  int32_t arrivals = 0;
  int32_t departed = 0;
  // Money: admissions paid, attraction takings, uses of rides, shops and sideshows.
  int64_t admissions = 0;
  uint32_t takings = 0;
  uint32_t rideUses = 0, shopUses = 0, sideshowUses = 0;
  // The save and reload at `reloadAt`: visitors compared, and whether all came back alike.
  int reloadedVisitors = 0;
  bool reloadedSame = false;
};

// The level folder is a game path ("data:levels:jungle") of a game folder already in place. The park
// is laid by the harness: the road with the bus stop, crossings and booths, the gates, a path loop,
// a ride with a queue, a food shop, a drinks shop, a toilet and a sideshow; the park opens at once.
// With `reloadAt` above 0 the world is saved at that turn and the run goes on in a fresh world
// loaded from the save.
ParkRun RunPark(const char* levelFolder, uint32_t seed, uint32_t turns, uint32_t reloadAt = 0);

}  // namespace kvl::kit
