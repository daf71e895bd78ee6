// Stand-in for the content overlays (bonus rides, content rides, converted worlds) until they are
// built: what the game-path lookup and the listings ask of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dir_listing.h"

namespace kvl {

// The bonus CD's file standing for these game-path parts; empty when no chosen bonus ride has it.
std::filesystem::path SaffronRideHostPath(const std::vector<std::string>& parts);
// Entries the chosen bonus rides add to a slash-joined folder path.
std::vector<DirEntry> SaffronRideEntries(const std::string& folder);
// The content-ride folder holding these parts, with the parts that remain under it in rest.
std::filesystem::path ContentRideFolder(const std::vector<std::string>& parts, std::vector<std::string>& rest);
// Entries the content rides add to a slash-joined folder path.
std::vector<DirEntry> ContentEntries(const std::string& folder);
// The root of the converted sibling-game worlds; empty when none are in use.
std::filesystem::path BkwContentRoot();

struct BkwWorld {
  const char* folder;
  const char* display;
  const char* donorFolder;
};
// Empty until the overlays land; tests that need a world add one.
extern std::vector<BkwWorld> kBkwWorlds;
// True when the parts name a file a converted world takes from its donor; donor gets its parts.
bool BkwDonorParts(const std::vector<std::string>& parts, std::vector<std::string>& donor);
// The name a donor world's entry has in the converted world.
std::string BkwWorldName(const BkwWorld& world, const std::string& donorEntry);

}  // namespace kvl

// The added-worlds switch: on while the converted worlds are available and played.
extern bool gModBkwWorlds;
// The sibling-worlds islands switch: the converted worlds' islands form a second ring in the lobby.
extern uint8_t gModBkwIslands;
// The land mods: enclosed land stays unbought, strips one block wide may be bought, only buildable
// land is charged, only rock joined to the map's edge blocks a purchase.
extern bool gModLandUnbought, gModLandThinStrips, gModLandFairPrice, gModLandRoughEdges;
// The console-edition ground under rides.
extern bool gModPs1Ground;
// The staff game changes: strikes while visitors are in the park, strike messages, entertainers'
// second acts, staff wandering over footbridges.
extern uint8_t gModStrikeGate;
extern bool gModStrikeMessages;
extern uint8_t gModEntertainerSecondActs;
extern uint8_t gModStaffBridgeWander;
namespace kvl {
// On while the current theme is a converted sibling-game world (the shell sets it).
extern bool gBkwThemeIsMod;
}  // namespace kvl
