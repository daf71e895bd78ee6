/*
 * Keeps a zero-filled pixel buffer, reallocated only when its byte total changes.
 */
#include "engine/bitmap_standin.h"

#include <cstring>
#include <new>

bool Bitmap::realloc(uint32_t w, uint32_t h, uint32_t bytesPerPixel) {
  const uint64_t bytes = uint64_t{w} * h * bytesPerPixel;
  // Only the total counts: 2x2 at 4 bytes reuses the 16 bytes of 4x2 at 2.
  if (!pixels || uint64_t{width} * height * bpp != bytes) {
    clear();
    if (bytes) {
      pixels = new (std::nothrow) uint8_t[bytes];
      if (!pixels) return false;
    }
  }
  width = w;
  height = h;
  bpp = bytesPerPixel;
  if (bytes) std::memset(pixels, 0, bytes);
  return true;
}

void Bitmap::clear() {
  delete[] pixels;
  pixels = nullptr;
  width = height = bpp = 0;
}
