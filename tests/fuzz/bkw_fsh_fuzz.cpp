// Arbitrary bytes read as a sibling-game FSH texture; what decodes is written as TGA.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/bkw_fsh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvl::assets::BkwImage image;
  std::string error;
  if (kvl::assets::DecodeBkwFsh(std::vector<uint8_t>(data, data + size), image, error)) {
    if (image.pixels.size() != size_t{image.width} * image.height * 4) __builtin_trap();
    kvl::assets::EncodeBkwTga32(image);
  }
  return 0;
}
