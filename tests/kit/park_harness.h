// A park run for repeatable-play checks: the kit's theme loaded as the program loads a level (its
// items read into the ride database, the terrain, the world), a park built with the editor's own
// calls (paths, attractions with their queues, a kart track and a coaster closed through the coaster
// editor), then frames as the frame driver runs them: simulation steps of 31 ms with their ride
// scripts, track rides and game turns, and the coasters' frame work. Both random generators are
// seeded; the end is one digest of the bank, the calendar and the saved world's bytes. Run it in a
// fresh child with KVL_FIXED_CLOCK and TZ=UTC so clock-derived values are fixed too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CWorld;

namespace kvl::kit {

class GameData;

// Puts the park's theme into game data: the attractions' items and scripts (park_items.h).
void AddParkTheme(GameData& data);

struct ParkOptions {
  uint32_t seed = 1;
  uint32_t turns = 1000;
  // Above 0: the world is saved after that turn and the run goes on in a fresh world loaded from it.
  uint32_t reloadAt = 0;
  // A staff room by the paths, and one candidate of each kind hired from the pool onto the path.
  bool hireStaff = false;
  // The player turns the weather down to its worst at the start (rain).
  bool rain = false;
  // Visitors' arrivals stop being counted after this turn (0: never), so two runs compare arrivals
  // over the same span.
  uint32_t arrivalsUntil = 0;
  // The game's sound layer runs on the sound library and device (SDL's audio driver as the
  // environment chooses), with the game's and the park's sound categories and the listener by the
  // coaster; ClosePark shuts it.
  bool sound = false;
  // A bigger park for measuring: avenues south of the park with rows of attractions (shops, drinks,
  // toilets, sideshows and flat rides with their queues) until the park has this many, this many
  // more staff walking the paths, and this many visitors already in at the opening.
  int attractions = 0;
  int staff = 0;
  int visitors = 0;
  // Above 0: once the coaster's track is closed, the player drags one brace of its far side this
  // many pixels up the screen with the editor's loft tool, raising a hill.
  int hill = 0;
};

// One attraction's takings at the end.
struct AttractionRun {
  uint16_t type = 0;
  int32_t price = 0;       // its price of a use
  uint32_t customers = 0;  // uses paid for
  uint32_t takings = 0;
};

struct ParkRun {
  bool ok = false;
  std::string error;  // what went wrong while building or running
  uint64_t digest = 0;
  int32_t balance = 0;
  uint32_t gameTick = 0;
  std::string date;  // "yyyy-mm-dd hh:mm:ss" of the park calendar at the end
  // Visitors: inside the park at the end, counted through the gates, arrived by bus, gone home.
  int visitors = 0;
  uint32_t lifetimeVisitors = 0;
  int32_t arrivals = 0;
  int32_t departed = 0;
  // Arrivals counted up to ParkOptions::arrivalsUntil.
  int32_t arrivalsEarly = 0;
  // Money: admissions paid, attraction takings, uses of rides, shops and sideshows.
  int64_t admissions = 0;
  uint32_t takings = 0;
  uint32_t rideUses = 0, shopUses = 0, sideshowUses = 0;
  std::vector<AttractionRun> attractions;
  // The coaster: its track closed and built on, laps its trains made (and with riders aboard),
  // visitors who got off it, its excitement as visitors and panels read it, and the track's figures.
  bool coasterClosed = false;
  bool coasterBuiltOn = false;
  uint32_t coasterLaps = 0;
  uint32_t coasterLapsWithRiders = 0;
  uint32_t coasterRiderFrames = 0;  // frames in which a train on its track carried riders
  int32_t coasterExcitement = 0;
  float coasterExcitementRating = 0, coasterSickness = 0;
  float coasterHighest = 0, coasterTopSpeed = 0;  // its track's highest point and top speed
  // The kart ride's track closed into a valid track; its races: run with drivers and ended, the
  // greatest distance a kart with a driver went from the start, and drivers who got off.
  bool kartTrackValid = false;
  uint32_t kartRaces = 0;
  int32_t kartFarthest = 0;  // in cells
  uint32_t kartDriversOff = 0;
  uint32_t kartRiderFrames = 0;  // frames in which the ride had drivers aboard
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

// Who is in the park and what its attractions have served at one moment; two of them, taken
// before and after some turns, tell what happened over those turns.
struct ParkCensus {
  std::vector<std::pair<uint16_t, uint32_t>> uses;  // by the theme's attraction types: uses paid for
  std::vector<std::pair<uint32_t, uint32_t>> visitors;  // each visitor's thing id and turn of arrival, sorted
  uint32_t coasterLapsWithRiders = 0, coasterRiderFrames = 0;
  uint32_t kartRaces = 0, kartRiderFrames = 0;
};
ParkCensus TakeParkCensus(const ParkRun& run);

// Writes the kit's level with the park's theme into a game folder: the standard map's fixed items,
// the visitor balance (arrivals of (attraction points + 100) x 1.2 / 10 people by bus, fewer in the
// rain), the bank, the weather, and with `staff` the staff balance, with `advisor` the advisor's file.
void WriteParkGame(const std::filesystem::path& gameFolder, bool staff = false, bool advisor = false);

// The level folder is a game path ("data:levels:jungle") of a game folder already in place, with
// the park's theme (AddParkTheme).
ParkRun RunPark(const char* levelFolder, const ParkOptions& options);

// The same run in steps, for runs that save and load on the way. OpenPark loads the level and lays
// the park as RunPark does (null, with the run's error, when that fails); OpenLevel loads the level
// alone, for a saved park to be loaded into. PlayParkTurn runs frames until the game has played one
// more turn; DigestPark fills the run's digest and figures from the park as it stands (it saves the
// world to digest it); ClosePark leaves the level.
CWorld* OpenPark(const char* levelFolder, const ParkOptions& options, ParkRun& run);
CWorld* OpenLevel(const char* levelFolder, uint32_t seed, ParkRun& run);
void PlayParkTurn(ParkRun& run);
// The run's own counts (the coaster's laps) start again from the park as it stands, so a run that
// goes on after a save and one that goes on after loading it count over the same turns.
void RestartParkCounts(ParkRun& run);
void DigestPark(ParkRun& run);
void ClosePark();

}  // namespace kvl::kit
