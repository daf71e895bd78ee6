// Stand-in for the sibling game's bonus-disk store and converter stamp, until the conversion is built.
#pragma once

#include <string>
#include <vector>

#include "assets/bkw_disc.h"

namespace kvl::assets {

struct BkwAddOnStore {
  std::vector<std::string> stored;
  std::vector<std::string> alreadyStored;
  std::vector<std::string> leftOut;
};

bool StoreBkwAddOn(const BkwDisc& disc, const std::string& dataFolder, BkwAddOnStore& store, std::string& error);
int ReadBkwConverterStamp(const std::string& dataFolder);

}  // namespace kvl::assets
