// Any bytes as each kind of icon source: a picture whose pixels fill its size, or nothing.
#include <cstdlib>

#include "assets/formats/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kvl::assets::IconFile;
  for (IconFile kind : {IconFile::ResourceFork, IconFile::Ico, IconFile::Exe}) {
    kvl::assets::IconImage image;
    if (kvl::assets::DecodeIcon(kind, data, size, image) &&
        (image.width <= 0 || image.height <= 0 ||
         image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4))
      abort();
  }
  const kvl::assets::IconImage dib = kvl::assets::DecodeDib(data, size);
  if (dib.pixels.size() != static_cast<size_t>(dib.width) * dib.height * 4) abort();
  return 0;
}
