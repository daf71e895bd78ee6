/*
 * Calls Fail for every world it is given; the parameters stay unnamed because none is read.
 */
#include "assets/bkw_convert_standin.h"

namespace kvl::assets {

void ConvertWorld(const Levels&, const Levels*, const WorldSpec&, const std::filesystem::path&,
                  const std::filesystem::path&, SamTableCache&, const BkwStrings*, Log&) {
  Fail("the sibling game's worlds cannot be converted yet");
}

}  // namespace kvl::assets
