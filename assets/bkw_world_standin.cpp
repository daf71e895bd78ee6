/*
 * Both conversions fail with one fixed message, touch neither the disc nor the result, and the
 * add-on is reported as not converted for any folder.
 */
#include "assets/bkw_world_standin.h"

namespace kvl::assets {

bool ConvertBkw(const BkwDisc&, const std::string&, std::string& error, BkwAddOnResult*) {
  error = "the sibling game's worlds cannot be converted yet";
  return false;
}

bool ConvertBkwFromPath(const std::string&, const std::string&, std::string& error, BkwAddOnResult&) {
  error = "the sibling game's worlds cannot be converted yet";
  return false;
}

bool BkwAddOnConverted(const std::string&) { return false; }

}  // namespace kvl::assets
