// Text through a character renderer made by the test (letters 10 wide, blanks 4, lines 8 high,
// every draw recorded), word wrap and alignment, measuring, the cheap font and the sprite
// renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "studio/draw/QdDraw.h"
#include "studio/draw/QdDrawText.h"

namespace {

struct Drawn {
  uint32_t code;
  int32_t x, y;
};
std::vector<Drawn> gDrawn;
int gDeselected = 0;

uint32_t WidthOf(uint32_t code) { return code == ' ' || code == '\t' ? 4 : 10; }

void OnMeasure(void*, XnSize* size, uint32_t code) { *size = {WidthOf(code), 8}; }
int32_t OnDrawChar(void*, int32_t x, int32_t y, uint32_t code, XnColour) {
  gDrawn.push_back({code, x, y});
  return static_cast<int32_t>(WidthOf(code));
}
int32_t Refuse(void**, void*) { return -1; }
void Deselect(void*, const XnTextRender*, void*) { ++gDeselected; }

const XnTextRender kRecorder = {nullptr, Deselect, OnMeasure, OnDrawChar};

class TextLayout : public testing::Test {
 protected:
  void SetUp() override {
    gDrawn.clear();
    ASSERT_EQ(QdDraw_SetTextFont(&kRecorder, nullptr), 0);
  }
  // Where each drawn code went, as "c@x,y" words.
  static std::string Drawing() {
    std::string out;
    for (const Drawn& d : gDrawn)
      out += (out.empty() ? "" : " ") + std::string(1, static_cast<char>(d.code)) + "@" + std::to_string(d.x) + "," +
             std::to_string(d.y);
    return out;
  }
  static std::string Formatted(const char* text, XnRect rect, uint32_t flags) {
    gDrawn.clear();
    QdDraw_FormattedText(&rect, text, flags, XnColour{});
    return Drawing();
  }
};

TEST_F(TextLayout, PlainTextAndItsSize) {
  QdDraw_Text(5, 7, "A\nB", XnColour{});
  EXPECT_EQ(Drawing(), "A@5,7 B@5,15");
  gDrawn.clear();
  QdDraw_Text(0, 0, "\xE9", XnColour{});
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].code, 233u);
  gDrawn.clear();
  QdDraw_UnicodeText(0, 0, u"\x20AC", XnColour{});
  EXPECT_EQ(gDrawn[0].code, 0x20ACu);
  gDrawn.clear();
  draw_text_chars(0, 0, "a\nbc", 3, XnColour{});
  EXPECT_EQ(Drawing(), "a@0,0 \n@10,0 b@20,0");

  XnSize size{9, 9};
  EXPECT_EQ(QdDraw_GetTextSize("", &size), 0u);
  EXPECT_EQ(size.height, 8u);
  EXPECT_EQ(QdDraw_GetFormattedTextHeight(100, ""), 8);
  EXPECT_EQ(QdDraw_GetTextSize("ab c\nabcd", &size), 40u);
  EXPECT_EQ(size.height, 16u);
  EXPECT_EQ(QdDraw_GetUnicodeTextSize(u"a b", nullptr), 24u);
  uint32_t count = 0;
  EXPECT_EQ(word_width("abc def", &count), 30u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(QdDraw_GetTextCharacterWidth(' '), 4u);
  EXPECT_EQ(QdDraw_GetTextCharacterHeight('x'), 8u);
}

TEST_F(TextLayout, WrappingSplittingAndAlignment) {
  const struct {
    const char* text;
    XnRect rect;
    uint32_t flags;
    const char* drawn;
  } cases[] = {
      // A word wider than the rectangle is split where it overflows.
      {"abcd", {0, 0, 25, 40}, 0x11, "a@0,0 b@10,0 c@0,8 d@10,8"},
      // Leading white space goes; a tab separates words like a space.
      {"  a\tb", {0, 0, 20, 40}, 0x11, "a@0,0 b@0,8"},
      // Justified: the line broken by width spreads, the one ended by a newline does not, the
      // text's last line with two words does.
      {"aa bb cc dd\nee ff",
       {0, 0, 50, 40},
       0x18,
       "a@0,0 a@10,0 b@30,0 b@40,0 c@0,8 c@10,8 d@24,8 d@34,8 e@0,16 e@10,16 f@30,16 f@40,16"},
      // Right-aligned: a line filling the width starts at the left edge, a shorter one moves right.
      {"aa bb\na", {10, 0, 54, 40}, 0x12, "a@10,0 a@20,0 b@34,0 b@44,0 a@44,8"},
      // Centred on whole pixels.
      {"a", {0, 0, 31, 40}, 0x14, "a@10,0"},
      // Bottom, middle, and two lines spread over 3h: the second line's top at 2h.
      {"a\nb", {0, 0, 40, 30}, 0x21, "a@0,14 b@0,22"},
      {"a\nb", {0, 0, 40, 30}, 0x41, "a@0,7 b@0,15"},
      {"a\nb", {0, 0, 40, 24}, 0x81, "a@0,0 b@0,16"},
      {"a", {0, 0, 40, 24}, 0x81, "a@0,8"},
      // A rectangle narrower than any code still ends, one code a line.
      {"abc", {0, 0, 1, 40}, 0x11, "a@0,0 b@0,8 c@0,16"},
  };
  for (const auto& c : cases) EXPECT_EQ(Formatted(c.text, c.rect, c.flags), c.drawn) << c.text << " " << c.flags;

  gDrawn.clear();
  const XnRect rect{0, 0, 20, 40};
  QdDraw_UnicodeFormattedText(&rect, u"a\tb", 0x11, XnColour{});
  EXPECT_EQ(Drawing(), "a@0,0 b@0,8");

  EXPECT_EQ(QdDraw_GetFormattedTextHeight(20, "a\tb"), 16);
  EXPECT_EQ(QdDraw_GetFormattedTextHeight(25, "abcd"), 16);
  EXPECT_EQ(QdDraw_GetFormattedTextHeight(1, "abc"), 32);  // the split takes a code a line
  EXPECT_EQ(QdDraw_GetFormattedTextHeight(100, "\nab"), 16);
  EXPECT_EQ(QdDraw_GetUnicodeFormattedTextHeight(50, u"aa bb cc"), 16);
}

TEST_F(TextLayout, SelectingRenderers) {
  const XnTextRender refusing = {Refuse, nullptr, OnMeasure, OnDrawChar};
  gDeselected = 0;
  EXPECT_EQ(QdDraw_SetTextFont(&refusing, nullptr), -1);
  EXPECT_EQ(gDeselected, 1);
  EXPECT_EQ(gQdTextRender, nullptr);
  // No renderer: nothing is measured or drawn.
  gDrawn.clear();
  QdDraw_Text(0, 0, "ab", XnColour{});
  EXPECT_TRUE(gDrawn.empty());
  EXPECT_EQ(QdDraw_GetTextSize("ab", nullptr), 0u);

  // Sprite fonts start at the space.
  const uint8_t rows[] = {1, 7, 0, 1, 7, 0};
  const XnSprite sprites[2] = {{rows, 1, 2}, {rows, 3, 2}};
  ASSERT_EQ(QdDraw_SetTextFont(&_qdSpriteRender, const_cast<XnSprite*>(sprites)), 0);
  EXPECT_EQ(QdDraw_GetTextCharacterWidth('!'), 3u);
  EXPECT_EQ(QdDraw_GetTextCharacterHeight(' '), 2u);
  std::vector<uint8_t> memory(8 * 4 * 4, 0);  // 8 x 4 pixels of 4 bytes
  XnRenderArea area(XnSize{8, 4}, gColourFormatARGB8888, memory.data(), 0);
  QdDraw_SetCurrent(&area);
  ASSERT_EQ(QdDraw_SetTextFont(&_qdOneColourSpriteRender, const_cast<XnSprite*>(sprites)), 0);
  QdDraw_Text(0, 0, "!", XnColour{255, 200, 0, 0, 0});
  EXPECT_NE(memory[0] | memory[1] | memory[2] | memory[3], 0);
  QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  QdDraw_SetTextFont(nullptr, nullptr);
}

TEST(CheapText, CellsOfTheBuiltInFont) {
  std::vector<uint8_t> memory(32 * 24, 0);
  XnRenderArea area(XnSize{32, 24}, XnPixFormat8, memory.data(), 0);
  QdDraw_SetCurrent(&area);
  const XnRect clip{0, 0, 30, 20};
  QdDraw_SetClipRect(&clip);
  const XnColour ink{255, 0, 0, 0, 9};
  auto lit = [&](int x, int y) { return memory[static_cast<size_t>(y) * 32 + x] == 9; };

  QdDraw_CheapText(4, 15, "L", ink);  // y + 6 > bottom: nothing
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0; }));
  QdDraw_CheapText(4, 14, "L", ink);  // y + 6 = bottom: drawn
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(lit(4 + c, 14 + r), (r < 4 && c == 0) || (r == 4 && c < 3)) << r << c;

  std::fill(memory.begin(), memory.end(), 0);
  QdDraw_UnicodeCheapText(-4, 0, u"LLLLLLLLLL", ink);  // the first cell is left of the clip; x = 28 does not fit
  EXPECT_TRUE(lit(0, 0));
  EXPECT_TRUE(lit(24, 0));
  EXPECT_FALSE(lit(28, 0));
  QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  EXPECT_EQ(kCheapGlyphs['A' - 32][2], 7);
  EXPECT_EQ(kCheapGlyphs[154 - 32][4], 7);
}

}  // namespace
