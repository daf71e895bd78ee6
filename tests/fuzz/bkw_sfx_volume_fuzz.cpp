// Arbitrary bytes patched as a sound map; a refused map keeps every byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_sfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> original(data, data + size);
  std::vector<uint8_t> map = original;
  std::string error;
  if (!kvl::assets::PatchBkwSfxVolume(map, {224, 100, 6}, error) && map != original) __builtin_trap();
  return 0;
}
