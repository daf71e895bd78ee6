// Run-length palette pictures: sprite frames kept packed until the cache uploads them.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

class CRLELoad : public CCompBase {
 public:
  ~CRLELoad() override;
  void SetSize(int32_t width, int32_t height) {
    mWidth = width;
    mHeight = height;
  }
  void SetPalette(const void* palette) { mPalette = static_cast<const uint8_t*>(palette); }
  int LoadSprite(void* file, int32_t size);
  // Takes a copy of size bytes of run-length data.
  int SetData(const void* data, int32_t size);
  int Decompress(SUnpackDestination* destination) override;
  int Blit(SUnpackDestination* destination, int) override { return Decompress(destination); }
  uint32_t AverageColor() override { return 0xFFFFFFFF; }
  int Close();

  uint8_t* mpv_Data = nullptr;
  int32_t mSize = 0;
  const uint8_t* mPalette = nullptr;
  int32_t mWidth = 0, mHeight = 0;
};
