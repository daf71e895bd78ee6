// Reading the kit's letters off a dumped frame: where a text stands, drawn pixel for pixel in the
// kit's alphabet, and the number written there. The first-hour window tests and the park frame
// benchmark read the park's panels with them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/text_fonts.h"
#include "tests/support/frame_shots.h"

namespace kvl::test {

inline bool Bright(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// Where the text stands in the area, drawn pixel for pixel in the kit's alphabet (each letter's
// lit pixels in the colour, its clear ones not): the top-left corners of every exact match.
inline std::vector<std::pair<int, int>> TextAt(const FrameShot& f, const std::u16string& text, int x0, int y0,
                                        int x1, int y1, bool (*colour)(const uint8_t*) = Bright) {
  std::vector<std::pair<int, int>> found;
  const int scale = kvl::kit::kTextFontScale;
  for (int y = y0; y + kvl::kit::kTextGlyphHeight * scale <= y1 && y + kvl::kit::kTextGlyphHeight * scale <= f.h; ++y)
    for (int x = x0; x + static_cast<int>(text.size()) * kvl::kit::kTextAdvance <= x1 &&
                     x + static_cast<int>(text.size()) * kvl::kit::kTextAdvance <= f.w;
         ++x) {
      bool same = true;
      for (size_t i = 0; same && i < text.size(); ++i) {
        const kvl::kit::TextGlyphRows rows = kvl::kit::TextGlyph(text[i]);
        for (int gy = 0; same && gy < kvl::kit::kTextGlyphHeight * scale; ++gy)
          for (int gx = 0; same && gx < kvl::kit::kTextGlyphWidth * scale; ++gx) {
            const bool lit = rows[gy / scale] & (0x10 >> (gx / scale));
            same = colour(f.At(x + static_cast<int>(i) * kvl::kit::kTextAdvance + gx, y + gy)) == lit;
          }
      }
      if (same) found.push_back({x, y});
    }
  return found;
}

// The number written in the kit's letters in the area, in the colour: the first digit found (row by
// row), then the digits that follow it one advance apart; -1 when the area holds none.
inline long long NumberAt(const FrameShot& f, int x0, int y0, int x1, int y1,
                          bool (*colour)(const uint8_t*) = Bright) {
  const auto digitAt = [&](int x, int y) {
    for (char16_t d = u'0'; d <= u'9'; ++d)
      if (!TextAt(f, std::u16string(1, d), x, y, x + kvl::kit::kTextAdvance,
                  y + kvl::kit::kTextGlyphHeight * kvl::kit::kTextFontScale, colour)
               .empty())
        return static_cast<int>(d - u'0');
    return -1;
  };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int digit = digitAt(x, y);
      if (digit < 0) continue;
      long long value = 0;
      for (int at = x; digit >= 0 && value < 1000000000; at += kvl::kit::kTextAdvance, digit = digitAt(at, y))
        value = value * 10 + digit;
      return value;
    }
  return -1;
}

}  // namespace kvl::test
