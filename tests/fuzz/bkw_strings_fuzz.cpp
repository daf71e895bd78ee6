// Arbitrary bytes split into a string bank and a character map and decoded; every decoded name is
// plain ASCII without control bytes other than those the map gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = (size_t(data[0]) << 8 | data[1]) % (size - 1);
  const std::vector<uint8_t> map(data + 2, data + 2 + split);
  const std::vector<uint8_t> bank(data + 2 + split, data + size);
  kvl::assets::BkwStrings strings;
  std::string error;
  if (kvl::assets::DecodeBkwStrings(bank, map, strings, error)) {
    if (strings.strings.size() != strings.decoded.size()) std::abort();
    for (size_t i = 0; i < strings.strings.size(); ++i) {
      if (!strings.decoded[i] && !strings.strings[i].empty()) std::abort();
      for (char c : strings.strings[i]) {
        if (c <= 0) std::abort();
      }
    }
    std::string message;
    kvl::assets::IsBkwObjectNames(strings, message);
  } else if (!strings.strings.empty() || error.empty()) {
    std::abort();
  }
  return 0;
}
