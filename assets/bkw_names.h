// The sibling game's string bank of shown names ("OBJECT_NAMES.str") and the character map that turns
// its codes into characters ("MBToUni.dat"). Only names that are plain ASCII decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwStrings {
  uint32_t id = 0;
  std::vector<std::string> strings;  // empty where the entry did not decode
  std::vector<bool> decoded;
};

// False with a message only when either header is unsound; damaged entries just stay empty.
bool DecodeBkwStrings(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& map, BkwStrings& out,
                      std::string& error);
// Whether this is the object-names bank that the item-name table numbers (id 1022, 556 strings).
bool IsBkwObjectNames(const BkwStrings& strings, std::string& message);

}  // namespace kvl::assets
