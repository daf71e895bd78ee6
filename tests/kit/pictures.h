// Pictures made by tests: TGA files, JPEG files from libjpeg's encoder, WCT
// wavelet files from a forward Daubechies-4 encoder, and run-length palette rows.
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

// Any TGA picture: colour-mapped (1, 9), true colour (2, 10) or grey (3, 11).
struct TgaOptions {
  int type = 2;
  int bits = 24;  // 8 for mapped and grey pictures; 15, 16, 24 or 32 for true colour
  bool topDown = false;
  bool rightToLeft = false;
  bool footer = false;   // the version 2 footer with its signature
  int idLength = 0;      // bytes of image ID after the header
  std::vector<Rgba> map;  // 24-bit colour map entries; a true-colour or grey picture may carry one too
};

// Pixels top row first, left to right; mapped and grey pictures take index or level from .r.
// Run-length pictures are packed row by row, repeats as run packets.
std::vector<uint8_t> TgaPicture(int width, int height, const TgaOptions& options, const std::vector<Rgba>& pixels);

// A baseline JPEG from libjpeg's encoder: three-component RGB, or one-component grey from .r.
std::vector<uint8_t> Jpeg(int width, int height, bool grey, const std::vector<Rgba>& pixels, int quality = 90);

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
