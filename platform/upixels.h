// Pixel buffers in eight formats over owned or given memory, with whole-picture conversion that can
// count opaque pixels and average the colours.
#pragma once

#include <cstdint>

namespace KellsUtilities {

// A palette entry: a 32-bit value stored high byte first (alpha, red, green, blue in memory).
typedef uint32_t UPixel;

class UPixelsImplementation;

class UPixels {
 public:
  // Format codes; others (2, 3, 6, 12 and above) give a buffer without an implementation.
  enum : int32_t {
    k8Indexed = 1,
    k16RGBA = 4,
    k16BGRA = 5,
    k24RGB = 7,
    k24BGR = 8,
    k32ARGB = 9,
    k32RGBA = 10,
    k32BGRA = 11,
  };

  UPixels();
  // Memory null: zeroed memory of at least pitch x height bytes is allocated and owned. Pitch -1:
  // width x bytes per pixel.
  UPixels(int32_t code, void* memory, uint32_t width, uint32_t height, int32_t pitch, const UPixel* palette);
  UPixels(int32_t code, uint32_t width, uint32_t height, const UPixel* palette);
  ~UPixels();
  UPixels(const UPixels&) = delete;
  UPixels& operator=(const UPixels&) = delete;

  void SetData(int32_t code, void* memory, uint32_t width, uint32_t height, int32_t pitch, const UPixel* palette);
  void* GetData();
  void SetAlphaDefault(uint8_t alpha);
  void SetAlphaThreshold(uint8_t threshold);
  void SetFlipped(bool flipped);
  void SetTransparentColour(uint32_t colour);
  // False when either side has no implementation or this buffer is smaller than the source.
  bool Convert(UPixels& from, bool keepStatistics);
  void GetAverages(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha);
  int32_t GetAlphaCount();

  UPixelsImplementation* mImplementation;
  int32_t mAlphaCount;
  uint8_t mAverages[4];  // alpha, red, green, blue

  friend void UPixelsReadRGBA(UPixels& pixels, uint8_t* out, int32_t width, int32_t height);
};

// width x height RGBA pixels, rows top first; pixels outside the buffer are zero.
void UPixelsReadRGBA(UPixels& pixels, uint8_t* out, int32_t width, int32_t height);

}  // namespace KellsUtilities
