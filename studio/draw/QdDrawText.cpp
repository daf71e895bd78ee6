/*
 * Draws and measures text by passing each character code to the current renderer and font, held in
 * two globals that QdDraw_SetTextFont sets and everything except the cheap font reads. The
 * templates do the work once for 8-bit and 16-bit codes, and the public functions at the end are
 * thin wrappers over them. Formatted text is laid out by FormatPass, which may run twice: first to
 * count lines for vertical alignment, then to draw them through draw_text_line. The cheap font
 * bypasses the renderer and writes glyph bits straight into the area's pixels. The two sprite
 * renderers draw each character as a sprite on the engine of the current depth.
 */
#include "studio/draw/QdDrawText.h"

#include <algorithm>
#include <type_traits>

#include "studio/draw/QdDraw.h"

const XnTextRender* gQdTextRender = nullptr;
void* gQdTextFont = nullptr;

// clang-format off
const uint8_t kCheapGlyphs[123][6] = {
    {0, 0, 0, 0, 0, 0},  // 32
    {2, 2, 2, 0, 2, 0},  // 33
    {5, 5, 0, 0, 0, 0},  // 34
    {5, 7, 5, 7, 5, 0},  // 35
    {6, 3, 2, 6, 3, 0},  // 36
    {5, 4, 2, 1, 5, 0},  // 37
    {2, 5, 2, 5, 6, 0},  // 38
    {4, 2, 0, 0, 0, 0},  // 39
    {2, 1, 1, 1, 2, 0},  // 40
    {2, 4, 4, 4, 2, 0},  // 41
    {0, 5, 2, 5, 0, 0},  // 42
    {0, 2, 7, 2, 0, 0},  // 43
    {0, 0, 0, 0, 2, 1},  // 44
    {0, 0, 7, 0, 0, 0},  // 45
    {0, 0, 0, 0, 2, 0},  // 46
    {0, 0, 4, 2, 1, 0},  // 47
    {7, 5, 5, 5, 7, 0},  // 48
    {2, 3, 2, 2, 7, 0},  // 49
    {3, 4, 2, 1, 7, 0},  // 50
    {3, 4, 2, 4, 3, 0},  // 51
    {1, 1, 5, 7, 4, 0},  // 52
    {7, 1, 3, 4, 3, 0},  // 53
    {1, 1, 7, 5, 7, 0},  // 54
    {7, 4, 6, 4, 4, 0},  // 55
    {7, 5, 2, 5, 7, 0},  // 56
    {7, 5, 7, 4, 4, 0},  // 57
    {0, 0, 2, 0, 2, 0},  // 58
    {0, 0, 2, 0, 2, 1},  // 59
    {4, 2, 1, 2, 4, 0},  // 60
    {0, 7, 0, 7, 0, 0},  // 61
    {1, 2, 4, 2, 1, 0},  // 62
    {2, 5, 4, 2, 0, 2},  // 63
    {0, 6, 5, 5, 1, 6},  // 64
    {2, 5, 7, 5, 5, 0},  // 65
    {3, 5, 3, 5, 3, 0},  // 66
    {6, 1, 1, 1, 6, 0},  // 67
    {3, 5, 5, 5, 3, 0},  // 68
    {7, 1, 3, 1, 7, 0},  // 69
    {7, 1, 3, 1, 1, 0},  // 70
    {6, 1, 1, 5, 6, 0},  // 71
    {5, 5, 7, 5, 5, 0},  // 72
    {7, 2, 2, 2, 7, 0},  // 73
    {4, 4, 4, 4, 3, 0},  // 74
    {5, 5, 3, 5, 5, 0},  // 75
    {1, 1, 1, 1, 7, 0},  // 76
    {5, 7, 7, 5, 5, 0},  // 77
    {5, 7, 7, 7, 5, 0},  // 78
    {2, 5, 5, 5, 2, 0},  // 79
    {3, 5, 3, 1, 1, 0},  // 80
    {2, 5, 5, 7, 6, 0},  // 81
    {3, 5, 3, 5, 5, 0},  // 82
    {6, 1, 2, 4, 3, 0},  // 83
    {7, 2, 2, 2, 2, 0},  // 84
    {5, 5, 5, 5, 7, 0},  // 85
    {5, 5, 5, 5, 2, 0},  // 86
    {5, 5, 7, 7, 5, 0},  // 87
    {5, 5, 2, 5, 5, 0},  // 88
    {5, 5, 2, 2, 2, 0},  // 89
    {7, 4, 2, 1, 7, 0},  // 90
    {3, 1, 1, 1, 3, 0},  // 91
    {0, 0, 1, 2, 4, 0},  // 92
    {6, 4, 4, 4, 6, 0},  // 93
    {2, 5, 0, 0, 0, 0},  // 94
    {0, 0, 0, 0, 7, 0},  // 95
    {0, 0, 1, 2, 4, 0},  // 96
    {3, 4, 6, 5, 6, 0},  // 97
    {1, 3, 5, 5, 3, 0},  // 98
    {0, 6, 1, 1, 6, 0},  // 99
    {4, 6, 5, 5, 6, 0},  // 100
    {0, 6, 7, 1, 6, 0},  // 101
    {0, 2, 1, 3, 1, 1},  // 102
    {0, 2, 5, 6, 4, 3},  // 103
    {1, 1, 3, 5, 5, 0},  // 104
    {2, 0, 3, 2, 7, 0},  // 105
    {2, 0, 2, 2, 2, 1},  // 106
    {1, 1, 5, 3, 5, 0},  // 107
    {3, 2, 2, 2, 7, 0},  // 108
    {0, 7, 7, 5, 5, 0},  // 109
    {0, 3, 5, 5, 5, 0},  // 110
    {0, 2, 5, 5, 2, 0},  // 111
    {0, 3, 5, 3, 1, 1},  // 112
    {0, 6, 5, 6, 4, 4},  // 113
    {0, 5, 3, 1, 1, 0},  // 114
    {0, 6, 3, 6, 3, 0},  // 115
    {2, 7, 2, 2, 4, 0},  // 116
    {0, 5, 5, 5, 7, 0},  // 117
    {0, 5, 5, 5, 2, 0},  // 118
    {0, 5, 5, 7, 7, 0},  // 119
    {0, 5, 2, 2, 5, 0},  // 120
    {0, 5, 5, 6, 4, 3},  // 121
    {0, 7, 2, 1, 7, 0},  // 122
    {6, 2, 1, 2, 6, 0},  // 123
    {2, 2, 2, 2, 2, 0},  // 124
    {3, 2, 4, 2, 3, 0},  // 125
    {0, 0, 0, 0, 7, 0},  // 126
    {7, 7, 7, 7, 7, 7},  // 127
    {0, 0, 0, 0, 0, 0},  // 128
    {5, 0, 5, 5, 7, 0},  // 129
    {0, 0, 0, 0, 0, 0},  // 130
    {0, 0, 0, 0, 0, 0},  // 131
    {5, 0, 7, 7, 5, 0},  // 132
    {0, 0, 0, 0, 0, 0},  // 133
    {0, 0, 0, 0, 0, 0},  // 134
    {0, 0, 0, 0, 0, 0},  // 135
    {0, 0, 0, 0, 0, 0},  // 136
    {0, 0, 0, 0, 0, 0},  // 137
    {0, 0, 0, 0, 0, 0},  // 138
    {0, 0, 0, 0, 0, 0},  // 139
    {0, 0, 0, 0, 0, 0},  // 140
    {0, 0, 0, 0, 0, 0},  // 141
    {5, 0, 7, 5, 7, 0},  // 142
    {0, 0, 0, 0, 0, 0},  // 143
    {0, 0, 0, 0, 0, 0},  // 144
    {0, 0, 0, 0, 0, 0},  // 145
    {0, 0, 0, 0, 0, 0},  // 146
    {0, 0, 0, 0, 0, 0},  // 147
    {5, 2, 5, 7, 5, 0},  // 148
    {5, 0, 7, 5, 7, 0},  // 149
    {0, 0, 0, 0, 0, 0},  // 150
    {0, 0, 0, 0, 0, 0},  // 151
    {0, 0, 0, 0, 0, 0},  // 152
    {5, 0, 7, 5, 7, 0},  // 153
    {5, 0, 5, 5, 7, 0},  // 154
};
// clang-format on

namespace {

// Goes through the unsigned type of the same width, because a plain char may be signed: the byte
// 0xE4 must become 228, not a huge sign-extended value that would miss its glyph.
template <typename T>
uint32_t Code(T c) {
  return static_cast<std::make_unsigned_t<T>>(c);
}

// Covers tab to carriage return (9 to 13) and space. Newline is among them, so a word always ends
// at one, and layout code has to test for 10 itself.
template <typename T>
bool IsWhite(T c) {
  const uint32_t code = Code(c);
  return (code >= 9 && code <= 13) || code == 32;
}

// Without a renderer nothing is measured or drawn.
XnSize Measure(uint32_t code) {
  // Zeroed first because a renderer may leave the size alone for a code it has no glyph for, as
  // SpriteRender_OnMeasure does; such a code then takes no room.
  XnSize size{0, 0};
  if (gQdTextRender && gQdTextRender->OnMeasure) gQdTextRender->OnMeasure(gQdTextFont, &size, code);
  return size;
}

int32_t DrawChar(int32_t x, int32_t y, uint32_t code, XnColour colour) {
  if (!gQdTextRender || !gQdTextRender->OnDrawChar) return 0;
  return gQdTextRender->OnDrawChar(gQdTextFont, x, y, code, colour);
}

// Stops at white space or the terminator, so text that begins with white space gives a width and
// count of 0. Layout loops step over white space first and so get a count of at least 1.
template <typename T>
uint32_t Word_Width(const T* text, uint32_t* count) {
  uint32_t width = 0, n = 0;
  for (; text[n] && !IsWhite(text[n]); ++n) width += Measure(Code(text[n])).width;
  if (count) *count = n;
  return width;
}

// Draws the codes of one word (up to white space or the end) from x; returns the end x.
template <typename T>
int32_t DrawWord(int32_t x, int32_t y, const T* word, XnColour colour) {
  for (; *word && !IsWhite(*word); ++word) x += DrawChar(x, y, Code(*word), colour);
  return x;
}

// A newline returns to the starting x and moves down by the height of a space, whatever the
// heights of the characters on the line. Other control codes go to the renderer like any
// character.
template <typename T>
void Draw_Text(int32_t x, int32_t y, const T* text, XnColour colour) {
  const int32_t left = x;
  for (; *text; ++text) {
    if (Code(*text) == 10) {
      y += static_cast<int32_t>(Measure(32).height);
      x = left;
      continue;
    }
    x += DrawChar(x, y, Code(*text), colour);
  }
}

template <typename T>
void Draw_TextChars(int32_t x, int32_t y, const T* text, uint32_t count, XnColour colour) {
  for (uint32_t i = 0; i < count; ++i) x += DrawChar(x, y, Code(text[i]), colour);
}

// Uses the line height of Draw_Text, so the size matches what that draws. Empty text still counts
// as one line. With codes 5 wide and a space 8 high, "ab\ncde" gives lines of 10 and 15, hence a
// size of 15 x 16.
template <typename T>
uint32_t Text_Measure(const T* text, XnSize* size) {
  const uint32_t lineHeight = Measure(32).height;
  uint32_t height = lineHeight, width = 0, line = 0;
  for (; *text; ++text) {
    if (Code(*text) == 10) {
      height += lineHeight;
      width = std::max(width, line);
      line = 0;
    } else {
      line += Measure(Code(*text)).width;
    }
  }
  // The last line has no newline to close it, so its width is compared here.
  width = std::max(width, line);
  if (size) *size = {width, height};
  return width;
}

// How many of the word's codes fit in the width, at least one so that layout always advances.
template <typename T>
uint32_t CodesThatFit(const T* word, uint32_t count, int64_t width) {
  int64_t sum = 0;
  uint32_t taken = 0;
  while (taken < count) {
    const int64_t w = Measure(Code(word[taken])).width;
    if (sum + w > width) break;
    sum += w;
    ++taken;
  }
  return std::max(taken, std::min(count, 1u));
}

// Draws n words starting at first, placing each by an offset from x with 8 fractional bits.
// lineWidth must be FormatPass's sum, in which each word, the last included, is followed by one
// space width; the alignment formulas take the surplus back out.
template <typename T>
void draw_text_line(int32_t x, int32_t y, const T* first, uint32_t n, XnColour colour, uint32_t flags, bool lastLine,
                    int32_t width, uint32_t lineWidth) {
  const int64_t s = Measure(32).width;
  const int64_t W = width, L = lineWidth;
  int64_t p = 0;
  int64_t gap = s * 256;
  // Left needs no change, but its empty branch has to come first so that it wins when several
  // alignment bits are set.
  if (flags & kQdTextLeft) {
  } else if (flags & kQdTextRight) {
    // Adding s cancels the space counted after the last word. With W = 100, words of 30 and 20 and
    // a space of 4, L is 58 and the line starts at 46; 30 + 4 + 20 then ends exactly at 100.
    p = (s + W - L) * 256;
  } else if (flags & kQdTextCentre) {
    // Multiplying by 128 is half the free room in 8-bit fixed point, and the mask drops a half
    // pixel so that the line starts on a whole one: 47 free pixels give 23, not 23.5.
    p = ((s + W - L) * 128) & ~int64_t{0xFF};
  } else if (flags & kQdTextJustify) {
    // L holds n spaces, so W - L + n * s is the room left by the bare words, shared among n - 1
    // gaps. For W = 100 and words of 30 and 20 that is 50 pixels in one gap, or 12800 in fixed
    // point. A single word has no gap to stretch, and testing n > 1 also avoids dividing by zero.
    if (!lastLine && n > 1)
      gap = static_cast<uint32_t>(static_cast<uint32_t>((W - L + int64_t{n} * s) * 65536) / ((n - 1) * 256u));
  }
  if (n <= 1) {
    DrawWord(x + static_cast<int32_t>(p >> 8), y, first, colour);
    return;
  }
  const T* word = first;
  for (uint32_t i = 0; i < n; ++i) {
    if (!*word) {
      p += gap;
      continue;
    }
    DrawWord(x + static_cast<int32_t>(p >> 8), y, word, colour);
    uint32_t count = 0;
    // The offset advances by the measured width and not by what DrawWord returns, so fractions of
    // a gap carry over instead of being lost: two gaps of 5.5 pixels come out as 5 and 6.
    p += int64_t{Word_Width(word, &count)} * 256 + gap;
    word += count;
    while (*word && IsWhite(*word)) ++word;
  }
}

// One pass over the text from y (fixed point, 8 fractional bits); draws when asked; returns the
// number of completed lines.
template <typename T>
uint32_t FormatPass(const XnRect& rect, const T* text, uint32_t flags, XnColour colour, bool draw, int64_t y,
                    int64_t step) {
  // Nothing is stored per line: first and n describe the open line, and draw_text_line walks the
  // text again from there. The counting pass and the drawing pass must break lines identically,
  // which is why both are this one function.
  const int32_t W = QdRect_Width(&rect);
  const int64_t s = Measure(32).width;
  uint32_t completed = 0, n = 0;
  int64_t L = 0;
  const T* first = text;
  auto lineTop = [&] { return rect.top + static_cast<int32_t>(y >> 8); };
  const T* p = text;
  while (*p) {
    if (IsWhite(*p)) {
      // A newline completes a line even when it holds no words, so blank lines keep their height.
      // The line is passed on as a last line, which leaves it unjustified.
      if (Code(*p) == 10) {
        if (draw && n > 0)
          draw_text_line(rect.left, lineTop(), first, n, colour, flags, true, W, static_cast<uint32_t>(L));
        ++completed;
        y += step;
        n = 0;
        L = 0;
      }
      ++p;
      continue;
    }
    uint32_t count = 0;
    const int64_t w = Word_Width(p, &count);
    // Only the word itself has to fit, not the space after it. With a space of 4 and a width of
    // 54, words of 30 and 20 share a line (34 + 20 = 54) although L then becomes 58.
    if (L + w <= W) {
      if (n == 0) first = p;
      L += w + s;
      ++n;
      p += count;
    } else if (L > 0) {
      // p stays where it is, so the same word is tried again on the new, empty line.
      if (draw) draw_text_line(rect.left, lineTop(), first, n, colour, flags, false, W, static_cast<uint32_t>(L));
      ++completed;
      y += step;
      n = 0;
      L = 0;
    } else {
      // Reached only on an empty line, by a word wider than the whole rectangle. The piece that
      // fits is drawn at the left edge whatever the alignment, and the rest goes round again: five
      // codes 4 wide in a width of 10 give two pieces of two, and the last code then starts an
      // ordinary line.
      const uint32_t taken = CodesThatFit(p, count, W);
      if (draw) Draw_TextChars(rect.left, lineTop(), p, taken, colour);
      ++completed;
      y += step;
      p += taken;
    }
  }
  if (draw && n > 0) draw_text_line(rect.left, lineTop(), first, n, colour, flags, false, W, static_cast<uint32_t>(L));
  return completed;
}

// Leading white space, newlines included, is skipped before layout. Only a placement other than
// top needs the line count, so top saves the first pass. Nothing clips lines to the rectangle's
// height here: bottom or middle text taller than the rectangle gets a negative y and starts above
// it.
template <typename T>
void Draw_FormattedText(const XnRect* rect, const T* text, uint32_t flags, XnColour colour) {
  if (!rect || !text) return;
  while (*text && IsWhite(*text)) ++text;
  const int64_t h = Measure(32).height;
  int64_t step = h * 256;
  int64_t y = 0;
  if (!(flags & kQdTextTop)) {
    const int64_t H = QdRect_Height(rect);
    // FormatPass counts completed lines; the 1 added stands for the line still open at the end of
    // the text.
    const int64_t lines = int64_t{FormatPass(*rect, text, flags, colour, false, 0, step)} + 1;
    if (flags & kQdTextBottom) {
      y = (H - lines * h) * 256;
    } else if (flags & kQdTextMiddle) {
      y = ((H - lines * h) / 2) * 256;
    } else if (flags & kQdTextSpread) {
      if (lines == 1)
        y = ((H - h) / 2) * 256;
      else
        step = h * 256 + ((H - lines * h) * 65536) / ((lines - 1) * 256);
    }
  }
  FormatPass(*rect, text, flags, colour, true, y, step);
}

// Follows the wrapping rules of FormatPass without drawing, so a change to line breaking there has
// to be made here too. Null or empty text gives the height of one line.
template <typename T>
int32_t Text_MeasureFormattedHeight(uint32_t width, const T* text) {
  const int64_t W = width, s = Measure(32).width;
  const int64_t h = Measure(32).height;
  int64_t lines = 1, L = 0;
  const T* p = text;
  while (p && *p) {
    if (IsWhite(*p)) {
      if (Code(*p) == 10) {
        ++lines;
        L = 0;
      }
      ++p;
      continue;
    }
    uint32_t count = 0;
    const int64_t w = Word_Width(p, &count);
    if (L + w > W) {
      ++lines;
      // A word that did not fit after others is left for the next round; only one too wide for an
      // empty line is split, which guarantees progress.
      if (L == 0) p += CodesThatFit(p, count, W);
      L = 0;
    } else {
      L += w + s;
      p += count;
    }
  }
  return static_cast<int32_t>(lines * h);
}

// Draws whole characters or none: all six rows must lie inside the clip rectangle, and so must the
// full 4-pixel cell. A character cut by the left edge is skipped, while the first one cut by the
// right edge ends the text. Pixels are written directly as palette indices, hence the 8-bit
// requirement.
template <typename T>
void Draw_CheapText(int32_t x, int32_t y, const T* text, XnColour colour) {
  const XnRenderArea* area = _qdpCurrentRA;
  if (!text || !area || !_qdCurrentOriginPtr || area->m_format.bitsPerPixel != 8) return;
  const XnRect& clip = _qdCurrentClipRect;
  // Widened to 64 bits so that a y near the top of the range cannot overflow. With a clip bottom
  // of 16, y = 10 is the last row that passes.
  if (y < clip.top || int64_t{y} + 6 > clip.bottom) return;
  for (; *text; ++text, x += 4) {
    if (x < clip.left) continue;
    if (int64_t{x} + 4 > clip.right) break;
    const uint32_t code = Code(*text);
    // Codes without a glyph, newline included, still move x on by one 4-pixel cell.
    if (code < 32 || code > 154) continue;
    const uint8_t* rows = kCheapGlyphs[code - 32];
    for (int32_t r = 0; r < 6; ++r) {
      uint8_t* row = _qdCurrentOriginPtr + static_cast<intptr_t>(y + r) * area->m_pitch + x;
      for (int32_t c = 0; c < 3; ++c)
        if (rows[r] & (1 << c)) row[c] = colour.index;
    }
  }
}

// ---- Sprite fonts ----

const XnSprite* SpriteOf(void* font, uint32_t code) {
  // Codes below 32 come before the first element of the array, so they have no sprite.
  if (!font || code < 32) return nullptr;
  return static_cast<const XnSprite*>(font) + (code - 32);
}

void SpriteRender_OnMeasure(void* font, XnSize* size, uint32_t code) {
  if (const XnSprite* sprite = SpriteOf(font, code)) *size = {sprite->width, sprite->height};
}

// Takes a generic callable because each depth has its own engine type. The sprite's width is
// returned even when there is no memory to draw into, so the text advances the same either way.
template <typename Draw>
int32_t DrawSpriteOnEngine(const XnSprite* sprite, Draw draw) {
  if (!sprite) return 0;
  if (_qdpCurrentRA && _qdpCurrentRA->m_memory) {
    switch (_qdpRenderBase ? _qdpRenderBase->depth : 8) {
      case 16:
        draw(_qdRenderContext16);
        break;
      case 24:
        draw(_qdRenderContext24);
        break;
      case 32:
        draw(_qdRenderContext32);
        break;
      default:
        draw(_qdRenderContext8);
        break;
    }
  }
  return sprite->width;
}

int32_t SpriteRender_OnDrawChar(void* font, int32_t x, int32_t y, uint32_t code, XnColour) {
  const XnSprite* sprite = SpriteOf(font, code);
  return DrawSpriteOnEngine(sprite, [&](auto& engine) { engine.QdDraw_Sprite(x, y, sprite); });
}

int32_t OneColourSpriteRender_OnDrawChar(void* font, int32_t x, int32_t y, uint32_t code, XnColour colour) {
  const XnSprite* sprite = SpriteOf(font, code);
  return DrawSpriteOnEngine(sprite, [&](auto& engine) { engine.QdDraw_OneColourSprite(x, y, sprite, colour); });
}

}  // namespace

// With no select or deselect operation, QdDraw_SetTextFont stores the sprite array pointer itself
// as the font and cannot fail.
const XnTextRender _qdSpriteRender = {nullptr, nullptr, SpriteRender_OnMeasure, SpriteRender_OnDrawChar};
const XnTextRender _qdOneColourSpriteRender = {nullptr, nullptr, SpriteRender_OnMeasure,
                                               OneColourSpriteRender_OnDrawChar};

// The outgoing renderer is told first, while its own font is still in gQdTextFont, since OnSelect
// may overwrite that slot. It has already been deselected if the new renderer then refuses, so the
// old one is not restored.
int32_t QdDraw_SetTextFont(const XnTextRender* render, void* font) {
  if (gQdTextRender && gQdTextRender->OnDeselect) gQdTextRender->OnDeselect(gQdTextFont, render, font);
  gQdTextRender = render;
  if (render && render->OnSelect) {
    if (render->OnSelect(&gQdTextFont, font) < 0) {
      gQdTextRender = nullptr;
      return -1;
    }
  } else {
    gQdTextFont = font;
  }
  return 0;
}

uint32_t QdDraw_GetTextCharacterWidth(uint32_t code) { return Measure(code).width; }
uint32_t QdDraw_GetTextCharacterHeight(uint32_t code) { return Measure(code).height; }

void QdDraw_Text(int32_t x, int32_t y, const char* text, XnColour colour) {
  if (text) Draw_Text(x, y, text, colour);
}
void QdDraw_UnicodeText(int32_t x, int32_t y, const char16_t* text, XnColour colour) {
  if (text) Draw_Text(x, y, text, colour);
}
void draw_text_chars(int32_t x, int32_t y, const char* text, uint32_t count, XnColour colour) {
  if (text) Draw_TextChars(x, y, text, count, colour);
}
void draw_text_chars(int32_t x, int32_t y, const char16_t* text, uint32_t count, XnColour colour) {
  if (text) Draw_TextChars(x, y, text, count, colour);
}
void QdDraw_FormattedText(const XnRect* rect, const char* text, uint32_t flags, XnColour colour) {
  Draw_FormattedText(rect, text, flags, colour);
}
void QdDraw_UnicodeFormattedText(const XnRect* rect, const char16_t* text, uint32_t flags, XnColour colour) {
  Draw_FormattedText(rect, text, flags, colour);
}
void QdDraw_CheapText(int32_t x, int32_t y, const char* text, XnColour colour) { Draw_CheapText(x, y, text, colour); }
void QdDraw_UnicodeCheapText(int32_t x, int32_t y, const char16_t* text, XnColour colour) {
  Draw_CheapText(x, y, text, colour);
}
// Null is measured as empty text: width 0 and the height of one line.
uint32_t QdDraw_GetTextSize(const char* text, XnSize* size) { return Text_Measure(text ? text : "", size); }
uint32_t QdDraw_GetUnicodeTextSize(const char16_t* text, XnSize* size) { return Text_Measure(text ? text : u"", size); }
int32_t QdDraw_GetFormattedTextHeight(uint32_t width, const char* text) {
  return Text_MeasureFormattedHeight(width, text);
}
int32_t QdDraw_GetUnicodeFormattedTextHeight(uint32_t width, const char16_t* text) {
  return Text_MeasureFormattedHeight(width, text);
}
uint32_t word_width(const char* text, uint32_t* count) { return Word_Width(text, count); }
uint32_t word_width(const char16_t* text, uint32_t* count) { return Word_Width(text, count); }
