/*
 * Refuses each PlayStation disc with one fixed message and converts nothing.
 */
#include "assets/console_standin.h"

namespace kvl::assets {

bool ConvertPs1(const Ps1Disc&, const std::string&, std::string& error) {
  error = "PlayStation discs cannot be converted yet";
  return false;
}


}  // namespace kvl::assets
