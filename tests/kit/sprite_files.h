// Sprite files made by tests: version 3 (a BGRA palette and run-length frames) and version 2
// (wavelet frames, whose two blocks are taken from a version-19 WCT picture).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

struct SpriteFramePlacement {
  uint16_t canvasWidth = 0, canvasHeight = 0;  // 0: the picture's size
  int32_t xOffset = 0, yOffset = 0;           // written as 32-bit words
};

struct RunLengthSpriteFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;  // width x height palette indices, top row first
  SpriteFramePlacement place;
};

// The palette is 256 colours, written in BGRA order.
std::vector<uint8_t> SpriteFileV3(const std::vector<Rgba>& palette, const std::vector<RunLengthSpriteFrame>& frames);

struct WaveletSpriteFrame {
  int width = 0, height = 0;  // 1 to 256
  std::vector<Rgba> pixels;   // top row first
  float q[4] = {1, 1, 1, 1};
  SpriteFramePlacement place;
};

std::vector<uint8_t> SpriteFileV2(const std::vector<WaveletSpriteFrame>& frames);

// A bare head: version, an unused word and a frame count, nothing after.
std::vector<uint8_t> SpriteFileHead(uint16_t version, int32_t frameCount);

}  // namespace kvl::kit
