// The engine's bitmap blocks: raw (width, height, bytes per pixel, pixels) and wavelet (the same
// head, then the decoder's steps, sizes and the compressed planes of a version-18 WCT picture).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

std::vector<uint8_t> BitmapBlock(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                 const std::vector<uint8_t>& pixels);

struct WaveletBitmapSteps {
  uint16_t qY = 0, qB = 0, qR = 0, qA = 0;
};

// Bytes per pixel 1 (a grey plane from .r), 3 (colour) or 4 (colour and alpha); sides even, 2 to 256.
// Any other depth writes the head alone.
std::vector<uint8_t> WaveletBitmapBlock(int width, int height, uint32_t bytesPerPixel, const std::vector<Rgba>& pixels,
                                        const WaveletBitmapSteps& steps = {});

}  // namespace kvl::kit
