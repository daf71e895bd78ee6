// A small packed picture of 1, 3 or 4 bytes a pixel (rows top to bottom, no padding) that the ride
// signs and ground tiles compose before it becomes a texture: loaded from a raw or wavelet block of
// a game file, filled, blended, byte-swapped and shrunk with a box filter. 4-byte pixels are stored
// alpha, red, green, blue.
#pragma once

#include <cstdint>

class CWavelet;

class Bitmap {
 public:
  // Blocks are game data: sides beyond this are refused.
  static constexpr uint32_t kMaxSide = 4096;

  Bitmap() = default;
  ~Bitmap() { clear(); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  void clear();
  // Zeroed pixels of the size; 0 when memory is short (the bitmap is then empty).
  int realloc(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
  // A raw block (width, height, bytes per pixel, the pixels) through the engine's file read
  // callback; 0 and an empty bitmap for a bad or short block.
  int load(void* file);
  // A wavelet block, expanded by the decompressor; 0 and an empty bitmap for a bad or short block.
  int load_wavelet(void* file, CWavelet* wavelet);
  void colour_fill(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  void copy_to(Bitmap* destination) const;
  void swizzle_for_vorlex();
  // The blends do not clip: the caller keeps this bitmap inside the destination.
  void alphablt(Bitmap* destination, uint32_t x, uint32_t y) const;
  void shadowblend(Bitmap* destination) const;
  void colourblt(Bitmap* destination, uint8_t intensity, uint8_t red, uint8_t green, uint8_t blue) const;
  // Box-filters this 4-byte bitmap into the destination's size; 0 when either is empty or not 4 bytes.
  int descimate(Bitmap* destination) const;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  uint8_t* pixels = nullptr;
};
