// The English fonts with a glyph for every character the English texts use: printable ASCII and the
// pound sign drawn from a 5 x 7 pixel alphabet, so panels show words instead of blocks. Test support
// only; never part of the program.
//
//   kvl::kit::AddTextFonts(data);  // ui_meshes.h
//   const kvl::kit::TextGlyphRows rows = kvl::kit::TextGlyph(u'A');  // 7 rows, bit 4 the left column
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/font.h"

namespace kvl::kit {

// A glyph of the alphabet: seven rows from the top, five columns, bit 4 the leftmost.
using TextGlyphRows = std::array<uint8_t, 7>;
inline constexpr int kTextGlyphWidth = 5, kTextGlyphHeight = 7;
// Pixels a glyph pixel is drawn as (each way), the pen's advance and the fonts' line height.
inline constexpr int kTextFontScale = 1;
inline constexpr int kTextAdvance = (kTextGlyphWidth + 1) * kTextFontScale;
inline constexpr int kTextLineHeight = 12 * kTextFontScale;

// The rows of a Latin-1 character: the alphabet's glyph, a hollow box for a letter the alphabet
// lacks (so it shows, and shows as missing), nothing for the space and the control codes.
TextGlyphRows TextGlyph(char16_t c);
// The font file: glyph i draws Latin-1 byte i + 1, fully covered where the alphabet sets a pixel;
// the pen moves on by `advance` pixels (a condensed font sets its letters closer).
std::string TextFont(int advance = kTextAdvance);

}  // namespace kvl::kit
