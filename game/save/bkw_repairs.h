// Repairs of parks saved on the converted sibling-game worlds by earlier builds of the converter or
// the game: renumbered ride types, cells saved with a hidden quad's mode, shop records, walkway
// cells over the fence, fence posts lost under walkways, old ride and bin scripts, track-ride
// handles, controls and research of renumbered types, missing outside features, rides that never
// wear out and the hoarding flags at the entrance. Each runs only with the converted worlds on and
// one loaded, names what it changed on a debug line and does nothing when nothing needs changing.
#pragma once

#include <cstdint>
#include <vector>

class CResearchLab;
struct RideInfo;

namespace kvl {

// One cell as the fence-post repair sees it: the track cell's fields and whether the map cell is a
// footbridge (mode 30).
struct BkwHoardingCell {
  int32_t mType = 0;
  uint16_t mParentID = 0;
  uint8_t mHoardingNeighbours = 0;
  uint8_t mDirection = 0;
  uint16_t mFlags = 0;
  int16_t mOverlapCounter = 0;
  uint8_t onFootbridge = 0;
};

// Cells are indexed x + 128 y over width x height cells (at most 128 each). Walkway corners that
// lost their post get it back when they link to the fence; the number of posts made, their indexes
// added to `restored` when given.
int BkwRestoreLostHoardingPosts(BkwHoardingCell* cells, int width, int height, std::vector<int>* restored);

struct BkwResearchType {
  uint16_t id = 0;
  int32_t cost = 0;
  int32_t category = 0;
  uint8_t claimed = 0;
};

}  // namespace kvl

// The research state of a converted world's park: the types that cost research, the free types and
// the lab's stale projects (not completed, naming a free type).
struct BkwResearchState {
  std::vector<kvl::BkwResearchType> researchable;
  std::vector<const RideInfo*> researchableInfo;
  std::vector<kvl::BkwResearchType> freeTypes;
  std::vector<const RideInfo*> freeInfo;
  struct Stale {
    int32_t project = 0;
    uint16_t type = 0;
  };
  std::vector<Stale> stale;
};

// Reads the ride database and (when given) the lab's projects.
BkwResearchState ReadBkwResearch(const CResearchLab* lab);
// For each stale project in order: the index of its new type among the researchable ones, -1 for
// none; the types chosen are claimed.
std::vector<int> BkwStaleProjectOwners(BkwResearchState& state, const CResearchLab& lab);

// True with the converted worlds on and one loaded.
bool BkwRepairsApply();

// The repairs by the places of the load's fix-ups where they run.
void BkwRepairObjectTypes();       // 1: before the engine objects are restored
void BkwRepairMap();               // 2 to 4: after the map is back in the engine
void BkwRepairPlacedObjects();     // 5 to 8
void BkwRepairControlsResearch();  // 9: after every type has its control
void BkwRepairLate();              // 10 to 12: after the research for new rides
