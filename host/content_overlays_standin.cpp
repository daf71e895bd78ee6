// Stand-in: no converted world is laid over the game yet, so every answer is empty.
#include "host/content_overlays_standin.h"

namespace kvl {

std::filesystem::path BkwContentRoot() { return {}; }
std::vector<BkwWorld> kBkwWorlds;
bool BkwDonorParts(const std::vector<std::string>&, std::vector<std::string>& donor) {
  donor.clear();
  return false;
}
std::string BkwWorldName(const BkwWorld&, const std::string& donorEntry) { return donorEntry; }

}  // namespace kvl

bool gModBkwWorlds = false;
bool gModPs1Ground = false;
uint8_t gModStrikeGate = 0;
bool gModStrikeMessages = false;
uint8_t gModEntertainerSecondActs = 0;
uint8_t gModStaffBridgeWander = 0;
uint8_t gModBkwIslands = 0;
bool gModLandUnbought = false, gModLandThinStrips = false, gModLandFairPrice = false, gModLandRoughEdges = false;
namespace kvl {
bool gBkwThemeIsMod = false;
}  // namespace kvl
