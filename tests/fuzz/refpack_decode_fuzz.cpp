// Arbitrary bytes through the RefPack decoder, with the WAD reader's limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/containers/wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  std::string error;
  kvl::assets::RefPackDecode(data, size, kvl::assets::kWadRefPackLimit, out, error);
  return 0;
}
