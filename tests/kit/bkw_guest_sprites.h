// A converted world's own visitor and umbrella sprites as the game loads them: descriptions and
// pictures in the world's sprite folders "data:esprites:<world>:kids", ":kidsheads" and ":umbrellas".
#pragma once

#include <string>
#include <vector>

#include "tests/kit/game_data.h"

namespace kvl::kit {

struct BkwGuestSprites {
  std::vector<std::string> bodies;     // file stems, such as "SPR_GB01"
  std::vector<std::string> heads;
  std::vector<std::string> umbrellas;
  int umbrellaActions = 3;  // actions 0 to n - 1 of each umbrella: its variants
};

void AddBkwGuestSprites(GameData& data, const std::string& world, const BkwGuestSprites& sprites);

}  // namespace kvl::kit
