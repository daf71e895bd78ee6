// Arbitrary bytes read as a sibling-game WAD; what reads is written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kvl::assets::BkwWadMember> members;
  std::string error;
  if (kvl::assets::ReadBkwWad(std::vector<uint8_t>(data, data + size), members, error)) {
    kvl::assets::BuildBkwWad(members);
  }
  return 0;
}
