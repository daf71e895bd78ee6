/*
 * Replaces bytes in place, compared as unsigned values so that UTF-8 bytes from 0x80 up pass
 * unchanged.
 */
#include "assets/containers/entry_name.h"

namespace kvl::assets {

std::string CleanEntryName(std::string name) {
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "_";
  return name;
}

}  // namespace kvl::assets
