// Stand-in for the sibling-game world conversion: the add-on result record, with converters that
// convert nothing until the real conversion is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_standin.h"

namespace kvl::assets {

struct BkwAddOnResult {
  std::vector<std::string> addedRides;
  std::vector<std::string> notes;
  int32_t readyMadeCoasters = 0;
};

bool ConvertBkw(const BkwDisc& disc, const std::string& dataFolder, std::string& error, BkwAddOnResult* result);
bool ConvertBkwFromPath(const std::string& path, const std::string& dataFolder, std::string& error,
                        BkwAddOnResult& result);
bool BkwAddOnConverted(const std::string& dataFolder);

}  // namespace kvl::assets
