// A PlayStation 2 character texture (TGA) over arbitrary bytes; a small picture that reads is repeated,
// shrunk and written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/ps2/ps2_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  const std::vector<uint8_t> bytes(data, data + size);
  Ps2Image image;
  std::string error;
  if (!DecodePs2Tga(bytes, image, error)) return 0;
  if (image.width <= 300 && image.height <= 300) EncodePs2Tga(TilePs2Image(image, 2, 4));
  return 0;
}
