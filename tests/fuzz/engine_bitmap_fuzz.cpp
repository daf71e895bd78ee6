// Raw bitmap blocks from game files: loaded, then shrunk to half size and byte-swapped.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/file_callbacks.h"
#include "engine/draw/bitmap.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const kvl::fuzz::MemoryInputFiles files(data, size);
  void* file = gFileOpen("block", "rb");
  if (!file) return 0;
  Bitmap bitmap;
  if (bitmap.load(file) && bitmap.bpp == 4) {
    Bitmap half;
    if (half.realloc(bitmap.width / 2 + 1, bitmap.height / 2 + 1, 4)) bitmap.descimate(&half);
    bitmap.swizzle_for_vorlex();
  }
  gFileClose(file);
  return 0;
}
