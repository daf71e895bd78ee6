// A park run for repeatable-play checks: a world from the kit's level through level set-up, both
// random generators seeded, N game turns without frames, and one digest of the bank, the calendar
// and the saved world's bytes. Run it in a fresh child with KVL_FIXED_CLOCK and TZ=UTC so the
// clock-derived values (the calendar's session start) are fixed too.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::kit {

struct RideTypeSam;

class GameData;

// Puts the attractions' fallback ride script, "Data:TestScript:test.rse", into the game data: sixteen
// variables and a loop that only waits, so the run's ride cycles are the harness's own (below).
void AddParkRideScript(GameData& data);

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
  // The analyser: months ended, the last month's park rating, arrivals booked in ended months.
  int months = 0;
  int lastRating = 0;
  double arrivalsBooked = 0;
  // The save and reload at `reloadAt`: visitors compared, and whether all came back alike.
  int reloadedVisitors = 0;
  bool reloadedSame = false;
  // Staff hired from the pool at the start, and how many of them worked through to the end.
  int staffHired = 0;
  int staffAtEnd = 0;
  // The advisor: each line it started, as "turn:message" joined by spaces, and the messages left
  // queued at the end.
  std::string advisorSaid;
  std::string advisorQueued;
};

// The level folder is a game path ("data:levels:jungle") of a game folder already in place. The park
// is laid by the harness: the road with the bus stop, crossings and booths, the gates, a path loop,
// a ride with a queue, a food shop, a drinks shop, a toilet and a sideshow; the park opens at once.
// With `reloadAt` above 0 the world is saved at that turn and the run goes on in a fresh world
// loaded from the save. After each turn the harness plays the ride scripts' side of the contract on
// the scripts' variables: the gates follow their command; an arrival vehicle comes (status 1, then
// 3), stands at the stop (2), and when told to go on boards (4) and ends its round (6); an attraction
// takes the visitor it is admitting on board, runs a cycle of its duration once full or after a
// short wait, and lets its riders off one at a time.
// With `hireStaff` a staff room stands by the loop and one candidate of each kind is hired from the
// pool onto the loop's path, as the placing mouse mode would.
// With `msPerTurn` the game clock moves on that many milliseconds after each turn (a frame driver
// runs a turn every 248 ms), so timed things such as the advisor's lines come to an end.
ParkRun RunPark(const char* levelFolder, uint32_t seed, uint32_t turns, uint32_t reloadAt = 0, bool hireStaff = false,
                uint32_t msPerTurn = 0);

}  // namespace kvl::kit
