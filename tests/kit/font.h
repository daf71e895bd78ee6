// Run-length 4-bit font files made by tests: any number of glyphs, any line height, each glyph raw,
// run-length coded or one bit a pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

// How a glyph's pixels are stored: raw 4-bit, run-length coded, or one bit a pixel (coverage 0
// or 15 only).
enum class GlyphCoding { kRaw, kRunLength, kOneBit };

struct Glyph {
  uint16_t code = 'A';  // in the font's own coding; 32 is the space
  uint16_t width = 1;
  uint16_t height = 1;
  int8_t x = 0;  // offset from the pen position
  int8_t y = 0;
  uint16_t advance = 1;
  std::vector<uint8_t> coverage = {15};  // width x height values 0 to 15, rows from the top
  GlyphCoding coding = GlyphCoding::kRunLength;
};

// Glyph i answers character index i, so the highest index N is the glyph count - 1 (up to 65535).
std::string Font(uint8_t lineHeight, const std::vector<Glyph>& glyphs);
// The pixels packed two to a byte, high nibble first: the raw coding and the unpacked form.
std::string Nibbles(const std::vector<uint8_t>& coverage);
// One bit a pixel, most significant first, for a glyph whose unpacked size is (pixels + 1) / 2.
std::string OneBit(const std::vector<uint8_t>& coverage);
// The run-length symbols of one glyph's pixels, packed two to a byte, high nibble first.
std::string RunLength(const std::vector<uint8_t>& coverage);

}  // namespace kvl::kit
