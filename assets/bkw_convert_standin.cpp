#include "assets/bkw_convert_standin.h"

namespace kvl::assets {

void ConvertWorld(const Levels&, const Levels*, const WorldSpec&, const std::filesystem::path&,
                  const std::filesystem::path&, SamTableCache&, const BkwStrings*, Log&) {
  Fail("the sibling game's worlds cannot be converted yet");
}

bool BuildBkwIslands(const BkwDisc&, const std::string&, std::string&, const std::vector<BkwWadMember>*) {
  return true;
}

}  // namespace kvl::assets
