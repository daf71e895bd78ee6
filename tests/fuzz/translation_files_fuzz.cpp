// A dropped fan translation's files: the same bytes walked as a game text table and as a font, the
// way the import checks them. Whatever the bytes, each walk ends, and a refusal says why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "assets/translations/unofficial_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tr = kvl::assets;
  const std::vector<uint8_t> bytes(data, data + size);
  std::set<uint8_t> used;
  tr::ByteCounts counts{};
  tr::LetterUses uses;
  std::string error;
  if (!tr::CheckTable("uitext.str", bytes, used, counts, uses, error) && error.empty()) abort();
  for (const auto& [letter, where] : uses)
    if (!used.count(letter) || where.empty()) abort();
  used.insert({'a', 0xE9});
  for (bool general : {true, false}) {
    std::set<uint8_t> undrawn;
    error.clear();
    if (!tr::CheckFont("fontsmall.wm4", bytes, used, general, undrawn, error) && error.empty()) abort();
    for (uint8_t letter : undrawn)
      if (!used.count(letter)) abort();
  }
  return 0;
}
