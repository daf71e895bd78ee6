// Run-length 4-bit font files: the kit's fonts read back through the factory in every glyph
// coding, refusals, scaled sizes, the multi-byte rule and each check on damaged glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/XnIUnicodeToMB.h"
#include "tests/studio/draw/font_test_support.h"

namespace kvl::test {
namespace {

using kvl::kit::Glyph;
using kvl::kit::GlyphCoding;

// The coverage drawn for glyph `index`, read back from the alpha byte of an 8888 area written
// with the coverage as alpha.
std::vector<uint8_t> DrawnCoverage(XnIRLE4bitFont* font, uint16_t index, uint16_t width, uint16_t height,
                                   int offset = 0) {
  FontCanvas canvas(gColourFormatARGB8888);
  XnFontRenderParams params;
  params.SetFont(font);
  params.UseReColour(XnColour{255, 255, 255, 255, 0});
  params.UseAlphaWriteMode();
  XnFontRender render;
  EXPECT_EQ(render.Initialise(params), 0);
  XnRect rect{};
  EXPECT_EQ(render.DrawChar({4, 4}, index, rect), 0) << index;
  std::vector<uint8_t> levels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      levels.push_back(static_cast<uint8_t>((canvas.At(4 + offset + x, 4 + y) >> 24) / 17));
  return levels;
}

TEST(FontFile, KitFontsReadBackInEveryCoding) {
  std::vector<Glyph> glyphs;
  const std::vector<uint8_t> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 0, 0, 0};
  for (GlyphCoding coding : {GlyphCoding::kRaw, GlyphCoding::kRunLength}) {
    Glyph g = Solid(7, 3, 0, coding);
    g.coverage = ramp;
    g.x = -1;
    g.advance = 9;
    glyphs.push_back(g);
  }
  Glyph bits = Solid(5, 3, 0, GlyphCoding::kOneBit);
  for (size_t i = 0; i < bits.coverage.size(); ++i) bits.coverage[i] = i % 3 ? 15 : 0;
  glyphs.push_back(bits);
  Glyph space = Solid(1, 1, 0);
  space.code = 32;
  space.advance = 5;
  glyphs.push_back(space);

  const std::string file = kvl::kit::Font(12, glyphs);
  XnIRLE4bitFont* font = LoadFont(file);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCharCount(), 3u);
  EXPECT_EQ(font->GetVerticalSpacing(), 12u);
  EXPECT_EQ(font->GetCaps(), 14u);
  EXPECT_EQ(font->GetType(), 4u);
  EXPECT_EQ(font->GetCharSize(0).width, 9u);
  EXPECT_EQ(font->GetCharSize(0).height, 12u);
  EXPECT_EQ(font->GetCharSize(4).width, 0u);  // above N
  EXPECT_EQ(font->GetCharHeader(4), nullptr);
  EXPECT_EQ(font->GetCharData(1), font->GetCharHeader(1) + 24);
  EXPECT_EQ(std::memcmp(font->GetCharHeader(0), file.data() + 24, 24), 0);

  for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(DrawnCoverage(font, i, 7, 3, -1), ramp) << i;
  EXPECT_EQ(DrawnCoverage(font, 2, 5, 3), bits.coverage);

  {
    // A space draws nothing and reports an empty rectangle at the pen.
    FontCanvas canvas(gColourFormatARGB8888);
    XnFontRenderParams params;
    params.SetFont(font);
    params.UseReColour(XnColour{255, 255, 255, 255, 0});
    XnFontRender render;
    ASSERT_EQ(render.Initialise(params), 0);
    XnRect rect{1, 1, 1, 1};
    EXPECT_EQ(render.DrawChar({3, 5}, 3, rect), 0);
    EXPECT_EQ(rect.left, 3);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.top, 5);
    EXPECT_EQ(render.DrawChar({3, 5}, 4, rect), -1);  // no such index
    EXPECT_EQ(canvas.At(3, 5), 0u);
  }
  EXPECT_EQ(font->m_refCount, 1);  // the drawing gave its references back
  font->Release();
}

TEST(FontFile, TheKitsCodingsMatchTheReadersExamples) {
  // 1, 2, then a run of three 4s, then the end.
  EXPECT_EQ(kvl::kit::RunLength({1, 2, 4, 4, 4}), std::string("\x12\x03\x40\x00", 4));
  EXPECT_EQ(kvl::kit::OneBit({15, 0, 15, 0}), std::string("\xA0", 1));
  EXPECT_EQ(kvl::kit::Nibbles({1, 2, 3}), std::string("\x12\x30", 2));

  Glyph runs = Solid(5, 1, 0, GlyphCoding::kRunLength);
  runs.coverage = {1, 2, 4, 4, 4};
  Glyph bits = Solid(4, 1, 0, GlyphCoding::kOneBit);
  bits.coverage = {15, 0, 15, 0};
  XnIRLE4bitFont* font = LoadFont(kvl::kit::Font(10, {runs, bits}));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(DrawnCoverage(font, 0, 5, 1), runs.coverage);
  EXPECT_EQ(DrawnCoverage(font, 1, 4, 1), bits.coverage);
  font->Release();
}

TEST(FontFile, RefusedFiles) {
  const std::string good = kvl::kit::Font(10, {Solid(2, 2), Solid(3, 3)});
  XnIRLE4bitFont* check = LoadFont(good);
  ASSERT_NE(check, nullptr);
  check->Release();

  std::string magic = good;
  magic[0] = 'G';
  std::string table = good.substr(0, 8);                  // the offset table is missing
  std::string record = good.substr(0, good.size() - 30);  // the second record runs past the end
  std::string offset = good;
  offset[12] = static_cast<char>(0xF0);  // the second offset points past the end
  for (const std::string& bytes : {std::string(), std::string("F4MW"), magic, table, record, offset})
    EXPECT_EQ(LoadFont(bytes), nullptr) << bytes.size();

  // Over caller bytes a damaged file gives an empty font.
  XnIRLE4bitFont empty(reinterpret_cast<const uint8_t*>(magic.data()), static_cast<uint32_t>(magic.size()), nullptr);
  EXPECT_EQ(empty.GetCaps(), 3u);
  EXPECT_EQ(empty.GetType(), 5u);
  EXPECT_EQ(empty.GetCharCount(), 0u);
  EXPECT_EQ(empty.GetCharHeader(0), nullptr);
  EXPECT_EQ(empty.GetVerticalSpacing(), 0u);
}

class FontSizes : public FontScaleTest {};

TEST_F(FontSizes, ScaledAndLimitedToALineOf255) {
  Glyph g = Solid(10, 10);
  const std::string at200 = kvl::kit::Font(200, {g});
  const std::string at255 = kvl::kit::Font(255, {g});
  XnIRLE4bitFont font200(reinterpret_cast<const uint8_t*>(at200.data()), static_cast<uint32_t>(at200.size()), nullptr);
  XnIRLE4bitFont font255(reinterpret_cast<const uint8_t*>(at255.data()), static_cast<uint32_t>(at255.size()), nullptr);
  gXnFontScale = 2.0f;
  EXPECT_EQ(font200.GetCharSize(0).width, 13u);  // the scale is limited to 1.275
  EXPECT_EQ(font200.GetCharSize(0).height, 255u);
  EXPECT_EQ(font200.GetVerticalSpacing(), 255u);
  for (float scale : {0.5f, 1.0f, 2.0f, 40.0f}) {
    gXnFontScale = scale;
    EXPECT_EQ(font255.GetCharSize(0).width, 10u) << scale;
    EXPECT_EQ(font255.GetVerticalSpacing(), 255u) << scale;
  }
  gXnFontScale = 0.5f;
  EXPECT_EQ(font200.GetCharSize(0).width, 10u);  // never smaller
}

TEST(FontFile, CharacterIndicesByTheMultiByteRule) {
  XnIMBToUnicode map;  // outlives the font, which gives its reference back
  map.m_singleByteCount = 128;
  const std::string bytes = kvl::kit::Font(10, {Solid(1, 1)});
  XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), nullptr);
  // Without a code page every byte is a character.
  const uint8_t plain[] = {0x41, 0x82, 0x02, 0};
  const uint8_t* p = plain;
  EXPECT_EQ(font.GetCharIndex(p), 64u);
  EXPECT_EQ(font.GetCharIndex(p), 0x81u);
  EXPECT_EQ(p, plain + 2);

  map.AddRef();
  font.m_mbToUnicode = &map;
  const struct {
    std::vector<uint8_t> text;
    uint16_t index;
    size_t length;
  } cases[] = {{{0x41, 0}, 64, 1}, {{0x81, 0x01, 0}, 128, 2}, {{0x82, 0x02, 0}, 384, 2}, {{0x82, 0}, 382, 1}};
  for (const auto& c : cases) {
    const uint8_t* q = c.text.data();
    EXPECT_EQ(font.GetCharIndex(q), c.index) << int(c.text[0]);
    EXPECT_EQ(static_cast<size_t>(q - c.text.data()), c.length);  // the terminator is never stepped over
  }
}

// Each check on a glyph: nothing is drawn and the result is -1.
TEST(FontFile, DamagedGlyphsDrawNothing) {
  const auto record = [](std::string& file, uint16_t index) {
    uint32_t offset;
    std::memcpy(&offset, file.data() + 8 + 4 * index, 4);
    return offset;
  };
  std::vector<std::string> damaged;
  {
    std::string f = kvl::kit::Font(10, {Solid(4, 4)});
    f[record(f, 0) + 16] = 0;  // 256 pixels wide
    f[record(f, 0) + 17] = 1;
    damaged.push_back(f);
  }
  {
    std::string f = kvl::kit::Font(10, {Solid(4, 4)});
    f[record(f, 0) + 8] = 7;  // unpacked size below 16 nibbles
    damaged.push_back(f);
  }
  {
    std::string f = kvl::kit::Font(10, {Solid(4, 4)});
    f.resize(f.size() - 1);  // raw pixels cut by the file's end
    damaged.push_back(f);
  }
  for (const std::string& f : damaged) {
    XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()), nullptr);
    ASSERT_EQ(font.GetType(), 4u);
    FontCanvas canvas(gColourFormatARGB8888);
    XnFontRenderParams params;
    params.SetFont(&font);
    params.UseReColour(XnColour{255, 255, 255, 255, 0});
    XnFontRender render;
    ASSERT_EQ(render.Initialise(params), 0);
    XnRect rect{7, 7, 7, 7};
    EXPECT_EQ(render.DrawChar({0, 0}, 0, rect), -1);
    EXPECT_EQ(rect.left, 7);
    EXPECT_EQ(canvas.At(1, 1), 0u);
  }

  // A run-length stream cut by the file's end, or running past the glyph, stops there.
  Glyph g = Solid(4, 2, 9, GlyphCoding::kRunLength);
  std::string cut = kvl::kit::Font(10, {g});
  cut.resize(cut.size() - 2);
  std::string over = kvl::kit::Font(10, {g});
  over[record(over, 0) + 16] = 2;  // half as wide: the stream holds twice the pixels
  for (const std::string& f : {cut, over}) {
    XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()), nullptr);
    FontCanvas canvas(gColourFormatARGB8888);
    XnFontRenderParams params;
    params.SetFont(&font);
    params.UseReColour(XnColour{255, 255, 255, 255, 0});
    XnFontRender render;
    ASSERT_EQ(render.Initialise(params), 0);
    XnRect rect{};
    EXPECT_EQ(render.DrawChar({0, 0}, 0, rect), 0);
    EXPECT_EQ(canvas.At(5, 5), 0u);
  }
}

}  // namespace
}  // namespace kvl::test
