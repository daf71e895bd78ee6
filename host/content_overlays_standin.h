// Stand-in for the converted worlds and the mods' switches until they are built: what the
// game-path lookup, the listings and the game code ask of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dir_listing.h"

namespace kvl {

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
