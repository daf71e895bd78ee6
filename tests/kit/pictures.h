// Pictures made by tests: TGA files, WCT wavelet files from a forward
// Daubechies-4 encoder, and run-length palette rows.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::kit {

struct Rgba {
  uint8_t r, g, b, a;
};

// An uncompressed true-colour TGA of 16, 24 or 32 bits, pixels given top row
// first; an optional bump plane (width x height bytes) follows the pixels.
std::vector<uint8_t> Tga(int width, int height, int bits, bool topDown, const std::vector<Rgba>& pixels,
                         const std::vector<uint8_t>& bump = {});

struct WctOptions {
  // 18: studio zlib blocks, rows as halves; 19: LZSS blocks, rows as pairs.
  int version = 19;
  bool alpha = false;
  uint8_t blend = 0;
  uint8_t flags = 3;
  uint16_t qY = 0, qR = 0, qB = 0, qA = 0;
  uint32_t average = 0;
};

// A WCT file of the picture (top row first); sides even, 2 to 256.
std::vector<uint8_t> Wct(int width, int height, const std::vector<Rgba>& pixels, const WctOptions& options);

// The coefficient stream of one quantised value.
void PutCoefficient(std::vector<uint8_t>& stream, int32_t value);
// An LZSS stream of literals with its end mark.
std::vector<uint8_t> LzssLiterals(const std::vector<uint8_t>& bytes);

// Run-length rows of palette indices (width x height, row 0 first), runs of repeats where they pay.
std::vector<uint8_t> RunLengthRows(int width, int height, const std::vector<uint8_t>& indices);

}  // namespace kvl::kit
