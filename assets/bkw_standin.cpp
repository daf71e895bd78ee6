/*
 * Every store attempt fails with a fixed message, and the stamp reads as 0 for any folder.
 */
#include "assets/bkw_standin.h"

namespace kvl::assets {

bool StoreBkwAddOn(const BkwDisc&, const std::string&, BkwAddOnStore&, std::string& error) {
  error = "the sibling game's bonus disk cannot be stored yet";
  return false;
}

int ReadBkwConverterStamp(const std::string&) { return 0; }

}  // namespace kvl::assets
