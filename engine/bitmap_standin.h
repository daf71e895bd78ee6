// Stand-in for the engine's picture buffer until the first half's Bitmap lands: the fields and the
// resize and clear the landscape uses.
#pragma once

#include <cstdint>

class Bitmap {
 public:
  Bitmap() = default;
  ~Bitmap() { clear(); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Resizes and zero-fills; false when memory is short (the bitmap is then empty).
  bool realloc(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
  void clear();

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  uint8_t* pixels = nullptr;
};
