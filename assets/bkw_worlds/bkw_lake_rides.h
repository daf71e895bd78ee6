// The great lake of a converted world: its boat ride is recognised among the items, and after the
// obstacle merge the obstacle whose sunken water holds the ride's circles gives "BkwLake.sam".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "assets/bkw_worlds/bkw_convert.h"

namespace kvl::assets {

struct LakeRide {
  int32_t rideId = -1;
  std::string label;      // "<folder in the copy>/<name>"
  std::string bumperSam;  // the item's top-level bumper.sam
  std::string path;       // "<folder in the world>/<name>"
  std::vector<BkwWadMember> meshes;
};

// True, with ride filled, for the boat ride that sails the lake's circles; ride untouched otherwise.
bool IsLakeRide(const Item& item, const std::string& settingsText, LakeRide& ride);
// The text of "BkwLake.sam", or empty when no obstacle's water holds the ride's circles; one report
// line in the log either way.
std::string BkwLakeSam(const LakeRide& ride, const BkwObstacleReport& report, Log& log);

}  // namespace kvl::assets
