// Run-length 4-bit font files made by tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

struct Glyph {
  uint16_t code = 'A';  // in the font's own coding; 32 is the space
  uint16_t width = 1;
  uint16_t height = 1;
  int8_t x = 0;  // offset from the pen position
  int8_t y = 0;
  uint16_t advance = 1;
  std::vector<uint8_t> coverage = {15};  // width x height values 0 to 15, rows from the top
};

// Glyph i answers character index i; each glyph run-length coded.
std::string Font(uint8_t lineHeight, const std::vector<Glyph>& glyphs);
// The run-length symbols of one glyph's pixels, packed two to a byte, high nibble first.
std::string RunLength(const std::vector<uint8_t>& coverage);

}  // namespace kvl::kit
