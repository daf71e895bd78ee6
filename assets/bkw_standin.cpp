#include "assets/bkw_standin.h"

namespace kvl::assets {

int RecogniseBkw(const std::shared_ptr<Source>&, const SniffOptions&, BkwDisc&, std::string&) { return 0; }

bool StoreBkwAddOn(const BkwDisc&, const std::string&, BkwAddOnStore&, std::string& error) {
  error = "the sibling game's bonus disk cannot be stored yet";
  return false;
}

int ReadBkwConverterStamp(const std::string&) { return 0; }

}  // namespace kvl::assets
