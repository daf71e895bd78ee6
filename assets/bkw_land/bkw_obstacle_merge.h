// Baking the sibling game's obstacles (rocks, trees, ruins, gates, tunnels) into a world's terrain
// mesh: their nodes placed in the terrain, the land under them hidden with a skirt below the holes,
// their textures copied into the terrain wad, walkway cells marked in "base.map", and the nodes the
// game treats specially named for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::assets {

// One obstacle wad of a world: the file stem and its converted members.
struct BkwObstacle {
  std::string name;
  std::vector<BkwWadMember> members;
};

struct BkwObstacleResult {
  std::string name;
  std::string leftOut;  // empty when merged
  std::string state;
  int32_t nodes = 0;
  int32_t faces = 0;
  int32_t madeHidden = 0;
  int32_t hiddenAlready = 0;
  int32_t leftOpen = 0;
  int32_t walkwayShown = 0;
  int32_t gateLeaves = 0;
  int32_t shutNodes = 0;
  std::vector<std::string> leftOutNodes;
  std::vector<std::pair<int32_t, int32_t>> blockedCells;  // (x, y) inside the land, in shape order
  bool hasSunkenPart = false;
  float sunkenLevel = 0;
};

struct BkwObstacleReport {
  std::vector<BkwObstacleResult> results;
  std::vector<std::string> texturesAdded;    // "<folder>/<name>"
  std::vector<std::string> texturesRenamed;  // "<obstacle>: <name> -> <new name>"
  std::vector<std::string> texturesMissing;  // "<obstacle>: <name>"
  std::vector<std::pair<int32_t, int32_t>> clearHiddenQuads;
};

// A world's shared file by "<folder>/<lower-case name>", or none.
using BkwSharedLookup = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;

// On failure terrain is unchanged and error says why; on success terrain holds the rewritten members
// when an obstacle changed it. A set cancel is a failure too, looked at before each obstacle and node.
bool MergeBkwObstacles(std::vector<BkwWadMember>& terrain, const std::vector<BkwObstacle>& obstacles,
                       const BkwSharedLookup& lookup, BkwObstacleReport& report, std::string& error,
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace kvl::assets
