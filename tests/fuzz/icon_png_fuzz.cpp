// Any bytes as an icon PNG: a picture whose pixels fill its size and a printable source text, or nothing.
#include <cstdlib>
#include <string>

#include "assets/formats/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvl::assets::IconImage image;
  std::string source;
  if (!kvl::assets::DecodeIconPng(data, size, image, &source)) return 0;
  if (image.width < 1 || image.width > 4096 || image.height < 1 || image.height > 4096 || image.depth < 1 ||
      image.depth > 32 || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    abort();
  for (char c : source)
    if (c < 32 || c > 126) abort();
  return 0;
}
