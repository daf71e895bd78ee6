// The font renderer's writers over every destination layout and all four render methods, with
// clipping, scaling, the viewport and the texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text_fonts.h"
#include "tests/studio/draw/font_test_support.h"

namespace kvl::test {
namespace {

using kvl::kit::Glyph;

const XnPixFormat kBGRA{0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, 32, 0};

enum Method { kOneColourBlend, kOneColourWrite, kTexturedBlend, kTexturedWrite };

// Draws glyph 0 of the font with the pen at the point; the texture, when used, is filled with the
// colour's channels.
class Drawing {
 public:
  explicit Drawing(const std::string& file)
      : file_(file),
        font_(reinterpret_cast<const uint8_t*>(file_.data()), static_cast<uint32_t>(file_.size()), nullptr) {}
  ~Drawing() { params_.SetFont(nullptr); }

  int32_t Draw(Method method, XnColour colour, XnPoint pen, XnRect* drawn = nullptr, int32_t expectInit = 0) {
    params_.SetFont(&font_);
    if (method == kTexturedBlend || method == kTexturedWrite) {
      texels_.assign(16 * 16, 0xFF000000u | uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue);
      UseTexture();
    } else {
      params_.UseReColour(colour);
    }
    if (method == kOneColourWrite || method == kTexturedWrite)
      params_.UseAlphaWriteMode();
    else
      params_.UseBlendedMode();
    EXPECT_EQ(render_.Initialise(params_), expectInit);
    XnRect local{};
    return render_.DrawChar(pen, 0, drawn ? *drawn : local);
  }
  // A 16 x 16 texture of 32-bit texels, read least significant byte first.
  void UseTexture() {
    texture_ = XnRenderArea(XnSize{16, 16}, XnPixFormat32, reinterpret_cast<uint8_t*>(texels_.data()), 0);
    params_.UseTexture(texture_, {0, 0});
  }
  std::vector<uint32_t> texels_ = std::vector<uint32_t>(256, 0);
  XnFontRenderParams params_;

 private:
  std::string file_;
  XnIRLE4bitFont font_;
  XnRenderArea texture_;
  XnFontRender render_;
};

TEST(FontRender, EveryLayoutAndMethodGivesTheColourAtFullCoverage) {
  // The fixed layouts are read least significant byte first; other 32-bit layouts of whole-byte
  // channels as the drawing library stores them, alpha or not (the byte left over takes it).
  const struct {
    const char* name;
    const XnPixFormat* format;
    uint32_t blended, written;
    bool libraryOrder;
  } layouts[] = {
      {"555", &gColourFormatXRGB1555, 0x6586, 0xE586, false},
      {"1555", &gColourFormatARGB1555, 0x6586, 0xE586, false},
      {"565", &gColourFormatRGB565, 0xCB26, 0xCB26, false},
      {"4444", &gColourFormatRGBA4444, 0xC630, 0xC63F, false},
      {"8888", &gColourFormatARGB8888, 0x00C86432, 0xFFC86432, false},
      {"BGRA", &kBGRA, 0x3264C800, 0x3264C8FF, false},
      {"RGBA", &gColourFormatRGBA8888, 0xC8643200, 0xC86432FF, true},
      {"ABGR", &gColourFormatABGR8888, 0x003264C8, 0xFF3264C8, true},
      {"XBGR", &gColourFormatXBGR8888, 0x003264C8, 0xFF3264C8, true},
  };
  Drawing drawing(kvl::kit::Font(10, {Solid(3, 2)}));
  for (const auto& l : layouts) {
    for (Method method : {kOneColourBlend, kOneColourWrite, kTexturedBlend, kTexturedWrite}) {
      FontCanvas canvas(*l.format, 8, 8);
      XnRect rect{};
      EXPECT_EQ(drawing.Draw(method, XnColour{255, 200, 100, 50, 0}, {2, 3}, &rect), 0) << l.name << method;
      const bool written = method == kOneColourWrite || method == kTexturedWrite;
      auto at = [&](int x, int y) { return l.libraryOrder ? canvas.Stored(x, y) : canvas.At(x, y); };
      EXPECT_EQ(at(2, 3), written ? l.written : l.blended) << l.name << " method " << method;
      EXPECT_EQ(at(4, 4), written ? l.written : l.blended) << l.name << " method " << method;
      EXPECT_EQ(at(5, 3), 0u) << l.name;  // right of the glyph
      EXPECT_EQ(at(2, 5), 0u) << l.name;  // below it
      EXPECT_EQ(rect.left, 2);
      EXPECT_EQ(rect.right, 5);
      EXPECT_EQ(rect.bottom, 5);
    }
  }
}

TEST(FontRender, BlendingByCoverageAndAlpha) {
  Drawing half(kvl::kit::Font(10, {Solid(1, 1, 8)}));
  {
    FontCanvas canvas(gColourFormatARGB8888, 4, 4);
    ASSERT_EQ(half.Draw(kOneColourBlend, XnColour{255, 255, 255, 255, 0}, {0, 0}), 0);
    EXPECT_EQ(canvas.At(0, 0), 0x00888888u);  // 255 x 8 / 15 = 136 each
  }
  {
    FontCanvas canvas(gColourFormatRGB565, 4, 4);
    ASSERT_EQ(half.Draw(kOneColourBlend, XnColour{255, 255, 255, 255, 0}, {0, 0}), 0);
    EXPECT_EQ(canvas.At(0, 0), 16u << 11 | 33u << 5 | 16u);
  }
  Drawing full(kvl::kit::Font(10, {Solid(1, 1)}));
  {
    FontCanvas canvas(gColourFormatARGB8888, 4, 4);
    canvas.Fill(0x7BFFFFFF);
    ASSERT_EQ(full.Draw(kOneColourBlend, XnColour{255, 0, 0, 0, 0}, {0, 0}), 0);
    EXPECT_EQ(canvas.At(0, 0), 0x7B000000u);  // black over white keeps the alpha byte
    // Alpha 0 draws nothing and succeeds.
    EXPECT_EQ(full.Draw(kOneColourBlend, XnColour{0, 0, 0, 255, 0}, {1, 1}), 0);
    EXPECT_EQ(full.Draw(kOneColourWrite, XnColour{0, 0, 0, 255, 0}, {1, 1}), 0);
    EXPECT_EQ(canvas.At(1, 1), 0x7BFFFFFFu);
  }
  // Alpha write at alpha 128: coverage 1 (128) writes nothing, coverage 2 (256) alpha 17.
  for (uint8_t level : {1, 2}) {
    Drawing faint(kvl::kit::Font(10, {Solid(1, 1, level)}));
    FontCanvas canvas(gColourFormatARGB8888, 4, 4);
    ASSERT_EQ(faint.Draw(kOneColourWrite, XnColour{128, 10, 20, 30, 0}, {0, 0}), 0);
    EXPECT_EQ(canvas.At(0, 0), level == 1 ? 0u : 0x110A141Eu) << int(level);
  }
}

TEST(FontRender, TheTextureRepeatsFromItsOrigin) {
  const std::string file = kvl::kit::Font(10, {Solid(40, 1)});
  XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()), nullptr);
  std::vector<uint32_t> texels(256);
  for (uint32_t i = 0; i < 256; ++i) texels[i] = 0xFF000000u | i << 8 | i;  // green and blue = i
  const XnRenderArea texture(XnSize{16, 16}, XnPixFormat32, reinterpret_cast<uint8_t*>(texels.data()), 0);
  FontCanvas canvas(gColourFormatARGB8888, 48, 4);
  XnFontRenderParams params;
  params.SetFont(&font);
  params.UseTexture(texture, {0, 0});
  params.UseAlphaWriteMode();
  XnFontRender render;
  ASSERT_EQ(render.Initialise(params), 0);
  XnRect rect{};
  ASSERT_EQ(render.DrawChar({0, 2}, 0, rect), 0);
  // Destination (x, 2) takes texel (x mod 16, 2).
  for (int x : {0, 5, 15, 16, 21, 33, 39}) {
    const uint32_t texel = 2 * 16 + static_cast<uint32_t>(x % 16);
    EXPECT_EQ(canvas.At(x, 2), 0xFF000000u | texel << 8 | texel) << x;
  }
  // A texture of another format is refused.
  const XnRenderArea wrong(XnSize{16, 16}, gColourFormatRGB565, reinterpret_cast<uint8_t*>(texels.data()), 0);
  params.UseTexture(wrong, {0, 0});
  ASSERT_EQ(render.Initialise(params), 0);
  EXPECT_EQ(render.DrawChar({0, 0}, 0, rect), -1);
  EXPECT_EQ(canvas.At(0, 0), 0u);
}

TEST(FontRender, TargetsWithoutAWriterAndMissingMethods) {
  Drawing drawing(kvl::kit::Font(10, {Solid(2, 2)}));
  const XnPixFormat palettised{0, 0, 0, 0, 8, 1};
  const XnPixFormat tenBit{0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 32, 0};  // channels not whole bytes
  const XnPixFormat sharedByte{0x00FF0000, 0x0000FF00, 0x000000FF, 0x000000FF, 32, 0};
  for (const XnPixFormat* format : {&gColourFormatRGB888, &palettised, &gColourFormatARGB4444, &tenBit, &sharedByte}) {
    FontCanvas canvas(*format, 4, 4);
    EXPECT_EQ(drawing.Draw(kOneColourBlend, XnColour{255, 9, 9, 9, 1}, {0, 0}), -1) << format->bitsPerPixel;
    EXPECT_EQ(canvas.At(0, 0), 0u);
  }
  // Pre-coloured drawing has no method.
  XnFontRenderParams params = drawing.params_;
  params.m_style = XnFontRenderParams::kPreColoured;
  XnFontRender render;
  EXPECT_EQ(render.Initialise(params), -1);
  XnRect rect{};
  EXPECT_EQ(render.DrawChar({0, 0}, 0, rect), -1);
  EXPECT_EQ(render.Initialise(XnFontRenderParams{}), -1);
}

// Fonts come from language packs: a glyph wider or taller than 255 pixels is refused before any
// work, at every scale, while one of 255 draws. (A 109 x 30720 glyph, a few bytes run-length coded,
// used to be scaled whole, some 13 million pixels, each time it was drawn.)
TEST(FontRender, GlyphsOfMoreThan255PixelsASideAreRefused) {
  struct Case {
    uint16_t width, height;
    int32_t result;
  } const cases[] = {{1, 255, 0}, {255, 1, 0}, {1, 256, -1}, {256, 1, -1}, {109, 30720, -1}};
  for (float scale : {1.0f, 2.0f}) {
    for (const Case& c : cases) {
      gXnFontScale = scale;
      Drawing drawing(kvl::kit::Font(12, {Solid(c.width, c.height, 15, kvl::kit::GlyphCoding::kRunLength)}));
      FontCanvas canvas(gColourFormatARGB8888, 8, 8);
      EXPECT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {0, 0}), c.result)
          << c.width << " x " << c.height << " at " << scale;
      // A drawn glyph's corner is full at scale 1; a refused one leaves the picture as it was.
      if (c.result != 0 || scale == 1.0f) {
        EXPECT_EQ(canvas.At(0, 0), c.result == 0 ? 0xFF010203u : 0u) << c.width << " x " << c.height;
      }
    }
  }
  gXnFontScale = 1.0f;
}

TEST(FontRender, ClippedGlyphsDrawTheirVisiblePart) {
  Glyph g = Solid(10, 4);
  for (size_t i = 0; i < g.coverage.size(); ++i) g.coverage[i] = i % 10 < 5 ? 1 : 15;  // left half faint
  Drawing drawing(kvl::kit::Font(10, {g}));
  FontCanvas canvas(gColourFormatARGB8888, 32, 16);
  const XnRect clip{8, 2, 30, 14};
  QdDraw_SetClipRect(&clip);
  XnRect rect{};
  ASSERT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {3, 0}, &rect), 0);
  EXPECT_EQ(rect.left, 8);
  EXPECT_EQ(rect.top, 2);
  EXPECT_EQ(rect.right, 13);
  EXPECT_EQ(rect.bottom, 4);
  EXPECT_EQ(canvas.At(8, 2), 0xFF010203u);  // the glyph's sixth column, full coverage
  EXPECT_EQ(canvas.At(7, 2), 0u);
  EXPECT_EQ(canvas.At(8, 1), 0u);
  EXPECT_EQ(Xn4BitFontRenderMethod::CalculateSourceRect({0, 0, 10, 4}, {3, 0}, canvas.Area()).left, 5);
  // Wholly outside: -1, the rectangle untouched.
  rect = {1, 1, 1, 1};
  EXPECT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {-20, 0}, &rect), -1);
  EXPECT_EQ(rect.left, 1);
}

TEST(FontRender, GlyphsDrawFromTheViewportOrigin) {
  Drawing drawing(kvl::kit::Font(10, {Solid(2, 2)}));
  FontCanvas canvas(gColourFormatARGB8888, 32, 16);
  const XnRect view{10, 4, 30, 16};
  QdDraw_SetViewPort(&view);
  XnRect rect{};
  ASSERT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {0, 0}, &rect), 0);
  EXPECT_EQ(canvas.At(10, 4), 0xFF010203u);
  EXPECT_EQ(canvas.At(0, 0), 0u);
  EXPECT_EQ(rect.left, 0);  // in viewport coordinates, like the clip
}

class FontScaling : public FontScaleTest {};

TEST_F(FontScaling, ScaleTwoDoublesWidthAndOffsets) {
  Glyph g = Solid(10, 6);
  g.x = 3;
  g.y = -2;
  Drawing drawing(kvl::kit::Font(100, {g}));
  FontCanvas canvas(gColourFormatARGB8888, 64, 32);
  gXnFontScale = 2.0f;
  XnRect rect{};
  ASSERT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {10, 10}, &rect), 0);
  EXPECT_EQ(rect.left, 16);
  EXPECT_EQ(rect.top, 6);
  EXPECT_EQ(rect.right, 36);
  EXPECT_EQ(rect.bottom, 18);
  EXPECT_EQ(canvas.At(25, 12), 0xFF010203u);  // a solid glyph stays solid inside
  gXnFontScale = 1.0f;
  ASSERT_EQ(drawing.Draw(kOneColourWrite, XnColour{255, 1, 2, 3, 0}, {10, 10}, &rect), 0);
  EXPECT_EQ(rect.right - rect.left, 10);
}

TEST(FontRender, ScaledGlyphsByTheRules) {
  // Two levels only: contrast max(0.75 s, 1); at s = 2 a lone full pixel becomes 2 x 2 cells.
  std::vector<uint8_t> scratch;
  const uint8_t pixel[] = {0xF0};
  const uint8_t* pixels = pixel;
  uint16_t width = 1, height = 1;
  int32_t x = -1, y = 3;
  gXnFontScale = 2.0f;
  XnFontScaleGlyph(100, pixels, width, height, x, y, scratch);
  gXnFontScale = 1.0f;
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(height, 2u);
  EXPECT_EQ(x, -2);
  EXPECT_EQ(y, 6);
  ASSERT_EQ(pixels, scratch.data());
  EXPECT_EQ(scratch.size(), 2u);
  // u = 0.25 / 2 ... the centre samples see 0.5625 of the pixel; (0.5625 - 0.5) x 1.5 + 0.5 -> 9.
  EXPECT_EQ(scratch[0], 0x99);
  EXPECT_EQ(scratch[1], 0x99);
  EXPECT_EQ(Xn4BitFontRenderMethod::GetRotate(0xF800), 8u);
  EXPECT_EQ(Xn4BitFontRenderMethod::GetRotate(0xFF), 0u);
}

// The kit's text font, read and drawn by the program's own font code: every Latin-1 character draws
// its alphabet rows at the pen (shifted down by the glyph's offset), nothing else, and advances
// by the kit's advance.
TEST(FontRender, TheKitsTextFontDrawsEachLetterAsItsAlphabetRows) {
  const std::string file = kvl::kit::TextFont();
  XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()), nullptr);
  ASSERT_EQ(font.GetCharCount(), 254);
  XnFontRenderParams params;
  params.SetFont(&font);
  params.UseReColour(XnColour{255, 255, 255, 255, 0});
  params.UseAlphaWriteMode();
  XnFontRender render;
  ASSERT_EQ(render.Initialise(params), 0);
  constexpr int kPen = 2, kDown = 2 * kvl::kit::kTextFontScale;
  int drawn = 0;
  for (int c = 1; c <= 255; ++c) {
    FontCanvas canvas(gColourFormatARGB8888, 24, 24);
    const uint8_t text[2] = {static_cast<uint8_t>(c), 0};
    const uint8_t* at = text;
    const uint16_t index = font.GetCharIndex(at);
    ASSERT_EQ(index, c - 1);
    XnRect rect{};
    ASSERT_EQ(render.DrawChar({kPen, kPen}, index, rect), 0) << c;
    EXPECT_EQ(font.GetCharSize(index).width, static_cast<uint32_t>(kvl::kit::kTextAdvance)) << c;
    const kvl::kit::TextGlyphRows rows = kvl::kit::TextGlyph(static_cast<char16_t>(c));
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int gx = (x - kPen) / kvl::kit::kTextFontScale, gy = (y - kPen - kDown) / kvl::kit::kTextFontScale;
        const bool inside = x >= kPen && y >= kPen + kDown && gx < kvl::kit::kTextGlyphWidth &&
                            gy < kvl::kit::kTextGlyphHeight;
        const bool set = inside && (rows[gy] & (0x10 >> gx));
        wrong += (canvas.At(x, y) != 0) != set;
        drawn += set;
      }
    EXPECT_EQ(wrong, 0) << "character " << c;
  }
  EXPECT_GT(drawn, 95 * 8);  // every printable letter drew something
  // Letters that look alike in a block font differ here.
  EXPECT_NE(kvl::kit::TextGlyph(u'O'), kvl::kit::TextGlyph(u'0'));
  EXPECT_NE(kvl::kit::TextGlyph(u'l'), kvl::kit::TextGlyph(u'1'));
  EXPECT_NE(kvl::kit::TextGlyph(u'\u00e9'), kvl::kit::TextGlyph(u' '));  // a letter without a glyph shows as a box
}

}  // namespace
}  // namespace kvl::test
