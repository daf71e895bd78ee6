// Stand-in for the steps of the sibling game's conversion that are not built yet: each world's
// conversion.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_convert.h"

namespace kvl::assets {

// Converts nothing and fails, so that no conversion publishes worlds yet.
void ConvertWorld(const Levels& copy, const Levels* addOn, const WorldSpec& world,
                  const std::filesystem::path& staging, const std::filesystem::path& assets, SamTableCache& tables,
                  const BkwStrings* names, Log& log);

}  // namespace kvl::assets
