// Stand-in for the console edition conversion: a converter that converts nothing until the real
// conversion is built.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "assets/ps1_disc.h"
#include "assets/types.h"

namespace kvl::assets {

bool ConvertPs1(const Ps1Disc& disc, const std::string& dataFolder, std::string& error);

}  // namespace kvl::assets
