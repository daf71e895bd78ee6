// Laying text out with a kit font drawn into a 32-bit area: letters 10 wide, blanks 4, 'W' 40,
// lines 16 high. Bytes 0xE0 to 0xEA are Hebrew letters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/XnIRLE4bitFont.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRenderParams.h"
#include "studio/draw/XnTextFormatter.h"
#include "tests/kit/font.h"

namespace {

// Byte b is character index b - 1: Latin-1, with 0xE0 to 0xEA Hebrew.
void Latin1WithHebrew(XnIMBToUnicode& converter) {
  // The converter is filled by hand instead of being loaded from a file. With 255 single-byte
  // codes no byte is a lead byte, so one byte of text is one character in these tests.
  converter.m_singleByteCount = 255;
  converter.m_tableLength = 255;
  converter.m_table.resize(255);
  for (int b = 1; b <= 255; ++b) converter.m_table[b - 1] = static_cast<char16_t>(b);
  // Runs after the Latin-1 fill because it overwrites eleven of its entries: 0xE0 becomes U+05D0
  // (alef), 0xE1 U+05D1 (bet) and 0xEA U+05DA.
  for (int b = 0xE0; b <= 0xEA; ++b) converter.m_table[b - 1] = static_cast<char16_t>(0x05D0 + b - 0xE0);
}

// Pushes one glyph per byte from 1 to 255, in the same order as the converter's table, so that
// both agree on b - 1.
std::string FormatterFontFile() {
  std::vector<kvl::kit::Glyph> glyphs;
  for (int b = 1; b <= 255; ++b) {
    kvl::kit::Glyph g;
    g.code = static_cast<uint16_t>(b);
    const bool blank = b == ' ' || b == '\t';
    g.width = blank ? 1 : b == 'W' ? 40 : 10;
    g.height = 16;
    // A blank is a one-pixel column with no coverage but moves the pen by 4, so glyph width and
    // advance differ for blanks alone.
    g.advance = blank ? 4 : g.width;
    g.coverage.assign(size_t{g.width} * g.height, blank ? 0 : 15);
    glyphs.push_back(g);
  }
  return kvl::kit::Font(16, glyphs);
}

// A font that only answers its capabilities, for the render parameters.
class TestFont : public XnIFont {
 public:
  explicit TestFont(uint32_t caps = 0) : caps_(caps) {}
  uint16_t GetCharIndex(const uint8_t*& text) override { return static_cast<uint16_t>(*text++ - 1); }
  uint16_t GetCharCount() override { return 0; }
  XnSize GetCharSize(uint16_t) override { return {0, 0}; }
  uint32_t GetVerticalSpacing() override { return 0; }
  uint32_t GetCaps() override { return caps_; }
  uint32_t GetType() override { return 7; }
  XnIMBToUnicode* GetMBToUnicode() override { return nullptr; }

 private:
  uint32_t caps_;
};

// Sets up one formatter, font and drawing area per test. The members are built in declaration
// order, so file_ must stay above font_, whose constructor is given a pointer into its bytes.
class TextFormatterTest : public testing::Test {
 protected:
  TextFormatterTest()
      : file_(FormatterFontFile()), font_(reinterpret_cast<const uint8_t*>(file_.data()), file_.size(), nullptr) {
    Latin1WithHebrew(converter_);
    // Stands for the pointer stored in font_ below. converter_ is a fixture member and not a heap
    // object, so a release made for the font must not take its last reference.
    converter_.AddRef();
    font_.m_mbToUnicode = &converter_;
  }
  void SetUp() override {
    area_.AllocMemory();
    // Fresh blocks are not cleared; the tests look for the pixels the glyphs set.
    std::memset(area_.m_memory, 0, size_t(area_.m_pitch) * area_.Height());
    QdDraw_SetCurrent(&area_);
    // The font goes in before the style, since re-colouring is accepted only when the font has the
    // capability for it; FontRenderParamsTest shows the refusals.
    params_.SetFont(&font_);
    ASSERT_EQ(params_.UseReColour(XnColour{255, 255, 255, 255, 0}), 0);
    formatter_.SetVerticalJustification(XnTextFormatter::kTop);
    formatter_.SetHorizontalJustification(XnTextFormatter::kLeft);
  }
  // The characters of a line, in their laid-out order.
  std::u16string LineText(size_t n) const {
    std::u16string text;
    const CLineInfo& line = formatter_.Lines()[n];
    for (const CCharacterInfo* c = line.first; c < line.end; ++c) text += c->character;
    return text;
  }
  XnRect Measure(const char* text, int32_t width) {
    XnRect out{};
    EXPECT_EQ(formatter_.Measure({0, 0, width, 100}, text, params_, &out), 0);
    return out;
  }

  void TearDown() override {
    QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
    area_.FreeMemory();
  }

  std::string file_;
  XnIMBToUnicode converter_;
  XnIRLE4bitFont font_;
  XnRenderArea area_{XnSize{128, 128}, gColourFormatARGB8888, nullptr, 0};
  XnFontRenderParams params_;
  XnTextFormatter formatter_;
};

TEST_F(TextFormatterTest, LinesBreakAtBlanksWhichHideAtTheBreak) {
  // "ab" takes 20 and the blank brings it to 24; "c" would reach 34, past 30, so the line ends at
  // the blank. The hidden blank is left out of the width, which stays 20.
  Measure("ab cd", 30);
  ASSERT_EQ(formatter_.Lines().size(), 2u);
  EXPECT_EQ(formatter_.Lines()[0].width, 20);
  EXPECT_EQ(formatter_.Lines()[1].width, 20);
  EXPECT_EQ(LineText(0), u"ab ");
  EXPECT_TRUE(formatter_.Characters()[2].flags & kCharHidden);

  const struct {
    const char* text;
    int32_t width;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"abcd", 25, {u"ab", u"cd"}},       // a word wider than the rectangle is cut where it overflows
      {"aWb", 30, {u"a", u"W", u"b"}},    // a character wider than the rectangle stands alone
      {"ab  cd", 30, {u"ab  ", u"cd"}},   // every blank at the break belongs to the ending line
      {"a\n\rb", 100, {u"a\n\r", u"b"}},  // line feed then carriage return: one break
      {"a\r\nb", 100, {u"a\r", u"\n", u"b"}},
      {"ab\n", 100, {u"ab\n", u""}},
  };
  for (const auto& c : cases) {
    Measure(c.text, c.width);
    ASSERT_EQ(formatter_.Lines().size(), c.lines.size()) << c.text;
    for (size_t n = 0; n < c.lines.size(); ++n) EXPECT_EQ(LineText(n), c.lines[n]) << c.text << " line " << n;
  }
  // Measured again because the loop left the lines of its last case. The middle line holds just
  // the line feed, which adds no width.
  Measure("a\r\nb", 100);
  EXPECT_EQ(formatter_.Lines()[1].width, 0);
}

TEST_F(TextFormatterTest, BlockFollowsTheJustification) {
  // The block of "ab" is 20 by 16 in a rectangle of 100 by 100. Right and bottom give 110 - 20 =
  // 90 and 120 - 16 = 104; the centre gives 10 + 80 / 2 = 50 and 20 + 84 / 2 = 62.
  const struct {
    uint32_t vertical, horizontal;
    XnRect expected;
  } cases[] = {
      {XnTextFormatter::kTop, XnTextFormatter::kLeft, {10, 20, 30, 36}},
      {XnTextFormatter::kBottom, XnTextFormatter::kRight, {90, 104, 110, 120}},
      {XnTextFormatter::kCentreV, XnTextFormatter::kCentreH, {50, 62, 70, 78}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(formatter_.SetVerticalJustification(c.vertical), 0);
    ASSERT_EQ(formatter_.SetHorizontalJustification(c.horizontal), 0);
    XnRect out{};
    ASSERT_EQ(formatter_.Measure({10, 20, 110, 120}, "ab", params_, &out), 0);
    EXPECT_EQ(out.left, c.expected.left);
    EXPECT_EQ(out.top, c.expected.top);
    EXPECT_EQ(out.right, c.expected.right);
    EXPECT_EQ(out.bottom, c.expected.bottom);
  }
  EXPECT_EQ(formatter_.SetVerticalJustification(3), -1);
  EXPECT_EQ(formatter_.SetHorizontalJustification(3), -1);
}

TEST_F(TextFormatterTest, PositionsAndEmptyText) {
  formatter_.m_computePositions = true;
  Measure("hello world!", 1000);
  ASSERT_EQ(formatter_.GetCharPositionArraySize(), 13u);
  EXPECT_EQ(formatter_.GetCharPositionArray()[1].x, 10);
  EXPECT_EQ(formatter_.GetCharPositionArray()[12].x, 11 * 10 + 4);  // the caret after the text

  // Preset so that the check on out.left shows an empty text leaving the rectangle as it was.
  XnRect out{1, 2, 3, 4};
  formatter_.SetVerticalJustification(XnTextFormatter::kCentreV);
  ASSERT_EQ(formatter_.Measure({0, 0, 100, 10}, "", params_, &out), 0);
  ASSERT_EQ(formatter_.GetCharPositionArraySize(), 1u);
  EXPECT_EQ(formatter_.GetCharPositionArray()[0].y, -3);  // above the rectangle, not far below it
  EXPECT_EQ(out.left, 1);

  EXPECT_EQ(formatter_.Measure({0, 0, 100, 100}, "ab", params_, nullptr), -1);
  EXPECT_EQ(formatter_.Lines().size(), 1u);
  // An empty text needs no out rectangle: its caret is placed and the measure succeeds.
  formatter_.SetHorizontalJustification(XnTextFormatter::kRight);
  EXPECT_EQ(formatter_.Measure({0, 0, 100, 100}, "", params_, nullptr), 0);
  ASSERT_EQ(formatter_.GetCharPositionArraySize(), 1u);
  EXPECT_EQ(formatter_.GetCharPositionArray()[0].x, 100);
}

TEST_F(TextFormatterTest, FontWithoutConverterOrNoFontFails) {
  XnRect out{};
  font_.m_mbToUnicode = nullptr;
  EXPECT_EQ(formatter_.Draw({0, 0, 100, 100}, "ab", params_, &out), -1);
  EXPECT_EQ(formatter_.Measure({0, 0, 100, 100}, "ab", params_, &out), -1);
  // Put back so that the last failure comes from the missing font alone.
  font_.m_mbToUnicode = &converter_;
  XnFontRenderParams none;
  EXPECT_EQ(formatter_.Draw({0, 0, 100, 100}, "ab", none, &out), -1);
}

TEST_F(TextFormatterTest, DrawUnitesTheGlyphsLeavingHiddenBlanksOut) {
  XnRect out{};
  ASSERT_EQ(formatter_.Draw({0, 0, 30, 100}, "ab cd", params_, &out), 0);
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.top, 0);
  // Both lines end at 20. The blank after "ab" starts there, so drawing it would have widened the
  // united rectangle.
  EXPECT_EQ(out.right, 20);
  EXPECT_EQ(out.bottom, 32);
  ASSERT_EQ(formatter_.GetCharPositionArraySize(), 6u);
  EXPECT_EQ(formatter_.GetCharPositionArray()[3].y, 16);
  // White glyphs on the 8888 area: 'd' covers (10..19, 16..31), the hidden blank nothing.
  auto pixel = [&](int x, int y) { return XnLoadPixel(area_.PixelAt(x, y), 4); };
  EXPECT_NE(pixel(15, 20), 0u);
  EXPECT_EQ(pixel(22, 5), 0u);
}

TEST_F(TextFormatterTest, HebrewLinesRunRightToLeftKeepingNumbersAndParentheses) {
  formatter_.m_computePositions = true;
  // alef bet, a space, then 12
  Measure("\xE0\xE1 12", 1000);
  EXPECT_EQ(LineText(0), u"12 \x05D1\x05D0");
  const XnPoint* at = formatter_.GetCharPositionArray();
  EXPECT_LT(at[3].x, at[4].x);  // the digits still read left to right
  EXPECT_GT(at[0].x, at[1].x);  // alef stands right of bet

  // Reversing the characters alone would give a line that opens with ")"; the parentheses keep
  // facing the letters they enclose.
  Measure("(\xE0\xE1)", 1000);
  EXPECT_EQ(LineText(0), u"(\x05D1\x05D0)");
  Measure("abc", 1000);
  EXPECT_EQ(LineText(0), u"abc");  // no Hebrew: left alone
}

TEST(FontRenderParamsTest, StylesNeedTheFontsCapabilities) {
  TestFont plain(0);
  TestFont able(kFontCapPreColoured | kFontCapReColour | kFontCapTexture | kFontCapBlend);
  XnFontRenderParams params;
  EXPECT_EQ(params.GetStyle(), XnFontRenderParams::kNoStyle);
  EXPECT_EQ(params.GetType(), 5u);
  EXPECT_EQ(params.UseAlphaWriteMode(), -1);
  params.SetFont(&plain);
  // With no capabilities these four styles are refused. The alpha write mode needs a font but no
  // capability, as the calls with and without a font show.
  EXPECT_EQ(params.UsePreColoured(), -1);
  EXPECT_EQ(params.UseReColour(XnColour{}), -1);
  EXPECT_EQ(params.UseTexture(XnRenderArea{}, XnPoint{0, 0}), -1);
  EXPECT_EQ(params.UseBlendedMode(), -1);
  EXPECT_EQ(params.UseAlphaWriteMode(), 0);
  EXPECT_EQ(params.m_blendMode, 0u);
  params.SetFont(&able);
  // SetFont releases the font it held and takes a reference on the new one; a count of 1 is the
  // font's own.
  EXPECT_EQ(plain.m_refCount, 1);
  EXPECT_EQ(able.m_refCount, 2);
  EXPECT_EQ(params.UseTexture(XnRenderArea{}, XnPoint{3, 4}), 0);
  EXPECT_EQ(params.GetStyle(), XnFontRenderParams::kTextured);
  EXPECT_EQ(params.GetType(), 7u);
  {
    XnFontRenderParams copy(params);
    EXPECT_EQ(able.m_refCount, 3);
    // Assigning parameters without a font gives the copy's reference back, so nothing is left to
    // release when the scope ends.
    copy = XnFontRenderParams{};
    EXPECT_EQ(able.m_refCount, 2);
  }
  XnIFont* font = params.GetFont();
  EXPECT_EQ(font, &able);
  EXPECT_EQ(able.m_refCount, 3);
  font->Release();
  params.SetFont(nullptr);
  EXPECT_EQ(able.m_refCount, 1);
}

}  // namespace
