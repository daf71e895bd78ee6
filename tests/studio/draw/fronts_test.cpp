/*
 * Checks the drawing layer from the memory up: how a render area sizes, holds and subdivides its
 * pixels, then how CDraw and the QdDraw functions set a viewport and a clip over such an area and
 * draw through them. CDraw keeps its state in the object under test, while the QdDraw functions
 * work on one global current area, so tests of the latter must set that area first and unset it
 * afterwards. Most cases draw into a plain byte vector that the test owns and then read the bytes
 * back, so expected values are written as byte offsets and packed pixels. The usual area is 100 x
 * 50 at two bytes a pixel, which makes a row 200 bytes and the whole buffer 10000.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnRenderArea.h"

// Rectangles in failure messages.
static std::ostream& operator<<(std::ostream& out, const XnRect& r) {
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using wml::draw::CColour;
using wml::draw::CDraw;

// Compares the four edges exactly, so two empty rectangles at different places count as different.
// Where the position of an empty clip does not matter, a test compares width and height instead.
bool SameRect(const XnRect& a, const XnRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(RenderArea, AllocationIsSizedFromTheFormat) {
  XnRenderArea area({100, 50}, gColourFormatRGB565, nullptr, 0);
  // A pitch of 0 asks for one worked out from the format: 100 pixels of 2 bytes give 200, and 50
  // such rows give the 10000 bytes below.
  EXPECT_EQ(area.m_pitch, 200);
  ASSERT_EQ(area.AllocMemory(), 0);
  EXPECT_EQ(area.GetMemSize(), 10000u);
  uint8_t* first = area.m_memory;
  // An area that already holds memory refuses a second allocation and keeps its pointer; replacing
  // it would lose the first block.
  EXPECT_EQ(area.AllocMemory(), -1);
  EXPECT_EQ(area.m_memory, first);
  area.FreeMemory();
  EXPECT_EQ(area.m_memory, nullptr);

  // The sizes are chosen to break 32-bit arithmetic. 70000 x 70000 x 4 is 19.6 billion bytes,
  // which cut to 32 bits would look like an ordinary 2.4 billion. 0x30000000 x 4 is 0xC0000000,
  // which fits an unsigned word but turns negative in a signed pitch.
  const struct {
    const char* what;
    XnSize size;
    const XnPixFormat* format;
  } refused[] = {
      {"no width", {0, 10}, &gColourFormatRGB565},
      {"no height", {10, 0}, &gColourFormatRGB565},
      {"more than 4 GB", {70000, 70000}, &gColourFormatARGB8888},
      {"a pitch past 31 bits", {0x30000000, 1}, &gColourFormatARGB8888},
  };
  for (const auto& c : refused) {
    XnRenderArea a(c.size, *c.format, nullptr, 0);
    EXPECT_EQ(a.AllocMemory(), -1) << c.what;
    EXPECT_EQ(a.m_memory, nullptr) << c.what;
  }

  // Ten 565 pixels need 20 bytes, but the caller's pitch of 32 is kept, so two rows count as 64.
  uint8_t pixels[64];
  const XnRenderArea padded({10, 2}, gColourFormatRGB565, pixels, 32);
  EXPECT_EQ(padded.GetMemSize(), 64u);  // the bytes past each row's last pixel count
}

TEST(RenderArea, ClientAreas) {
  std::vector<uint8_t> pixels(10000);
  const XnRenderArea area({100, 50}, gColourFormatRGB565, pixels.data(), 0);
  XnRenderArea client;
  // The wanted rectangle runs to (110, 60) and is cut at (100, 50), leaving 10 x 10. The client
  // shares the parent's memory and pitch; only its start moves, here by 40 * 200 + 90 * 2 = 8180
  // bytes.
  EXPECT_EQ(area.SetupClientRA(client, XnPoint{90, 40}, XnSize{20, 20}), 0);
  EXPECT_EQ(client.Width(), 10u);
  EXPECT_EQ(client.Height(), 10u);
  EXPECT_EQ(client.m_memory, pixels.data() + 40 * 200 + 90 * 2);
  EXPECT_EQ(client.m_pitch, 200);
  EXPECT_TRUE(client.m_format.SameAs(gColourFormatRGB565));

  // A rectangle with nothing inside the area returns -1 and also zeroes the client's size. The
  // client still holds the 10 x 10 from above when the first case runs, so a size left untouched
  // would show.
  const struct {
    const char* what;
    XnRect rect;
  } empty[] = {{"right left of left", {10, 10, 5, 20}}, {"wholly outside", {200, 200, 300, 300}}};
  for (const auto& c : empty) {
    EXPECT_EQ(area.SetupClientRA(client, c.rect), -1) << c.what;
    EXPECT_EQ(client.Width(), 0u) << c.what;
    EXPECT_EQ(client.Height(), 0u) << c.what;
  }
}

// The bit depth picks the class, with two exceptions that leave it null: a palettised format,
// although it has 8 bits, and a depth without a class such as 12. The QdDraw functions differ here
// and draw both with their 8-bit engine.
TEST(ObjectFront, PicksTheRenderClassByDepth) {
  const struct {
    XnPixFormat format;
    const wml::draw::CRenderClass* expected;
  } cases[] = {
      {{0, 0, 0, 0, 8, 0}, &wml::draw::gDrawContext8},
      {gColourFormatRGB565, &wml::draw::gDrawContext16},
      {gColourFormatRGB888, &wml::draw::gDrawContext24},
      {gColourFormatARGB8888, &wml::draw::gDrawContext32},
      {XnPixFormat8, nullptr},  // palettised
      {{0xF00, 0xF0, 0xF, 0, 12, 0}, nullptr},
  };
  for (const auto& c : cases) {
    XnRenderArea area({4, 4}, c.format, nullptr, 0);
    CDraw draw;
    draw.SetCurrent(&area);
    EXPECT_EQ(draw.m_renderClass, c.expected) << c.format.bitsPerPixel;
    // A null surface takes away only the render class; the 4 x 4 area set before can still be read
    // through GetCurrent.
    draw.SetCurrent(static_cast<XnSurface*>(nullptr));
    EXPECT_EQ(draw.m_renderClass, nullptr);
    EXPECT_EQ(draw.GetCurrent().Width(), 4u);  // nothing else changed
  }
}

// The clip is held in viewport coordinates, so moving the viewport changes which area pixels the
// same clip covers, and setting a viewport resets the clip to its full size.
TEST(ObjectFront, ViewportAndClip) {
  std::vector<uint8_t> pixels(10000);
  XnRenderArea area({100, 50}, gColourFormatRGB565, pixels.data(), 0);
  CDraw draw;
  draw.SetCurrent(&area);
  EXPECT_TRUE(SameRect(draw.GetClipRect(), {0, 0, 100, 50}));

  draw.SetViewPort({-10, -10, 200, 30});  // clipped to the area
  EXPECT_EQ(draw.GetViewPort().m_memory, pixels.data());
  EXPECT_EQ(draw.GetViewPort().Width(), 100u);
  EXPECT_EQ(draw.GetViewPort().Height(), 30u);
  EXPECT_TRUE(SameRect(draw.GetClipRect(), {0, 0, 100, 30}));

  // The viewport is 40 x 20 and starts 10 * 200 + 20 * 2 = 2040 bytes into the area. The clip
  // asked for next, to (100, 100), is therefore cut at (40, 20).
  draw.SetViewPort({20, 10, 60, 30});
  EXPECT_EQ(draw.GetViewPort().m_memory, pixels.data() + 10 * 200 + 20 * 2);
  draw.SetClipRect({30, 5, 100, 100});
  EXPECT_TRUE(SameRect(draw.GetClipRect(), {30, 5, 40, 20})) << draw.GetClipRect();
  // Only the size is checked, so the position of an empty clip is left open.
  draw.SetClipRect({200, 200, 300, 300});
  EXPECT_EQ(draw.GetClipRect().right - draw.GetClipRect().left, 0);
  EXPECT_EQ(draw.GetClipRect().bottom - draw.GetClipRect().top, 0);
  draw.ClearClipRect();
  EXPECT_TRUE(SameRect(draw.GetClipRect(), {0, 0, 40, 20}));

  // The render class draws at viewport coordinates inside the clip.
  XnRenderArea view = draw.GetViewPort();
  // Viewport pixel (1, 1) is area pixel (21, 11), because the viewport starts at (20, 10).
  draw.m_renderClass->Pixel(&view, draw.GetClipRect(), 0, 1, 1, CColour(0xFFFF0000));
  uint16_t written = 0;
  std::memcpy(&written, pixels.data() + 11 * 200 + 21 * 2, 2);
  EXPECT_EQ(written, 0xF800);

  // Dropping the viewport also widens the clip back to the whole area; no separate ClearClipRect
  // is needed.
  draw.ClearViewPort();
  EXPECT_EQ(draw.GetViewPort().m_memory, pixels.data());
  EXPECT_TRUE(SameRect(draw.GetClipRect(), {0, 0, 100, 50}));
}

// Palette entries are given as red, green, blue and a fourth byte. They are packed once, when the
// palette is set, so the packed colours fit only the format in force at that moment.
TEST(ObjectFront, SpritePalettePackedForTheFormat) {
  XnPalette palette[256] = {};
  palette[1] = {255, 0, 0, 0};
  palette[2] = {0, 255, 0, 0};
  palette[3] = {1, 2, 3, 0xEE};
  CDraw draw;
  draw.SetSpritePalette(palette, &gColourFormatRGB565);
  EXPECT_EQ(draw.m_spriteColours[1], 0xF800u);
  EXPECT_EQ(draw.m_spriteColours[2], 0x07E0u);
  EXPECT_EQ(draw.m_spritePalette[3].blue, 3);

  XnRenderArea area({1, 1}, gColourFormatARGB8888, nullptr, 0);
  draw.SetCurrent(&area);
  // Entry 3 carries 0xEE in its fourth byte, yet the packed colour has 0xFF on top: that byte does
  // not reach the alpha.
  draw.SetSpritePalette(palette);  // the current area's format; alpha always set
  EXPECT_EQ(draw.m_spriteColours[3], 0xFF010203u);

  // A format without masks has no place for any channel; entry 0 then becomes 0 and entry 1 all
  // ones.
  const XnPixFormat none{};
  draw.SetSpritePalette(palette, &none);
  EXPECT_EQ(draw.m_spriteColours[0], 0u);
  EXPECT_EQ(draw.m_spriteColours[1], 0xFFFFFFFFu);
}

// Gives each test a zeroed 100 x 50 area in 565 and makes it the global current one. area_ points
// into pixels_, so a test may refill the vector but must not resize it.
class FunctionFront : public testing::Test {
 protected:
  void SetUp() override {
    // The vector gets its size first, because area_ takes the address of its data and a later
    // reallocation would leave that address dangling.
    pixels_.assign(10000, 0);
    area_ = XnRenderArea({100, 50}, gColourFormatRGB565, pixels_.data(), 0);
    QdDraw_SetCurrent(&area_);
  }
  // The current area is global and outlives the fixture, so it is unset before pixels_ is freed.
  void TearDown() override { QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr)); }
  // Counts pixels that are not zero, so anything that packs to black is not seen. Tests draw in
  // bright colours or allow for the black ones.
  int Touched() const {
    int n = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) n += At(x, y) != 0;
    return n;
  }
  // Puts the low byte first whatever the host's byte order: bytes 0x00 0xF8 read as 0xF800, pure
  // red.
  uint16_t At(int x, int y) const {
    return static_cast<uint16_t>(pixels_[y * 200 + x * 2] | pixels_[y * 200 + x * 2 + 1] << 8);
  }

  std::vector<uint8_t> pixels_;
  XnRenderArea area_;
};

TEST_F(FunctionFront, ViewportSetsOriginAndClip) {
  // Unlike CDraw, these functions leave the origin at the viewport's own corner even when it lies
  // outside the area, and let the clip hold drawing back. For (-10, -10, 20, 20) the origin is
  // 2020 bytes before the buffer, and the clip starts at (10, 10), the viewport coordinate of the
  // area's first pixel.
  const struct {
    XnRect viewport;
    intptr_t origin;  // bytes into the area
    XnRect clip;
  } cases[] = {
      {{20, 10, 60, 30}, 10 * 200 + 20 * 2, {0, 0, 40, 20}},
      {{60, 30, 20, 10}, 10 * 200 + 20 * 2, {0, 0, 40, 20}},  // normalised
      {{-10, -10, 20, 20}, -10 * 200 - 10 * 2, {10, 10, 30, 30}},
      {{200, 200, 300, 300}, 200 * 200 + 200 * 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    QdDraw_SetViewPort(&c.viewport);
    EXPECT_EQ(_qdCurrentOriginPtr - pixels_.data(), c.origin) << c.viewport;
    EXPECT_TRUE(SameRect(*QdDraw_GetClipRect(), c.clip)) << c.viewport << " gives " << *QdDraw_GetClipRect();
  }
  QdDraw_ReleaseViewPort();
  EXPECT_TRUE(SameRect(*QdDraw_GetViewPort(), {0, 0, 100, 50}));
  EXPECT_TRUE(SameRect(*QdDraw_GetClipRect(), {0, 0, 100, 50}));
}

TEST_F(FunctionFront, DrawingThroughAViewportLandsInTheArea) {
  const XnRect viewport{-10, -10, 20, 20};
  QdDraw_SetViewPort(&viewport);
  // XnColour is given as alpha, red, green, blue and palette index.
  const XnColour red{255, 255, 0, 0, 0};
  QdDraw_Pixel(0, 0, red);  // outside the area: clipped away
  QdDraw_Pixel(10, 10, red);
  EXPECT_EQ(At(0, 0), 0xF800);
  EXPECT_EQ(Touched(), 1);

  // A viewport wholly outside the area lets nothing through.
  const XnRect away{200, 200, 300, 300};
  QdDraw_SetViewPort(&away);
  QdDraw_Pixel(0, 0, XnColour{255, 0, 0, 255, 0});
  EXPECT_EQ(Touched(), 1);
}

TEST_F(FunctionFront, ClipRectangles) {
  const XnRect viewport{20, 10, 60, 30};
  QdDraw_SetViewPort(&viewport);
  const struct {
    XnRect wanted;
    XnRect clip;
  } cases[] = {
      {{30, 5, 10, 15}, {10, 5, 30, 15}},  // normalised first
      {{-5, -5, 100, 100}, {0, 0, 40, 20}},
      {{50, 50, 60, 60}, {0, 0, 0, 0}},
  };
  // Each call replaces the clip before it and does not narrow it: the second case gets the full 40
  // x 20 although the first had left a smaller clip.
  for (const auto& c : cases) {
    QdDraw_SetClipRect(&c.wanted);
    EXPECT_TRUE(SameRect(*QdDraw_GetClipRect(), c.clip)) << c.wanted << " gives " << *QdDraw_GetClipRect();
  }
  QdDraw_ReleaseClipRect();
  EXPECT_TRUE(SameRect(*QdDraw_GetClipRect(), {0, 0, 40, 20}));
}

TEST_F(FunctionFront, BoxTestDropsOnlyShapesWhollyOutsideTheClip) {
  // Right and bottom are exclusive, so columns and rows 10 to 29 can be drawn: 20 x 20 pixels.
  const XnRect clip{10, 10, 30, 30};
  QdDraw_SetClipRect(&clip);
  // Shapes that touch the clip's edge reach the engine and are clipped there; shapes one pixel
  // further in draw exactly that pixel; nothing ever lands outside the clip.
  const struct {
    const char* what;
    void (*draw)(XnColour);
    // The expected counts follow from the pixels covered. A horizontal line from 5 of length 5
    // covers 5 to 9 and misses the clip, from 6 it reaches column 10. The rectangle from column 29
    // leaves rows 12 and 13. A circle of radius 5 round row 34 has its top on row 29, five pixels
    // wide. The null rectangle gives 400, the whole clip filled, where an outline would be 76.
    int pixels;
  } cases[] = {
      {"line ending at the clip's left edge", [](XnColour k) { QdDraw_HorizontalLine(5, 15, 5, k); }, 0},
      {"one pixel further right", [](XnColour k) { QdDraw_HorizontalLine(6, 15, 5, k); }, 1},
      {"one pixel further left", [](XnColour k) { QdDraw_HorizontalLine(4, 15, 5, k); }, 0},
      {"vertical line touching the top", [](XnColour k) { QdDraw_VerticalLine(15, 5, 5, k); }, 0},
      {"vertical line reaching in", [](XnColour k) { QdDraw_VerticalLine(15, 6, 5, k); }, 1},
      {"vertical line above", [](XnColour k) { QdDraw_VerticalLine(15, 4, 5, k); }, 0},
      {"rectangle at the right edge",
       [](XnColour k) {
         QdDraw_RectangleFilled(XnRect{30, 12, 40, 14}, k);
       },
       0},
      {"rectangle one column in",
       [](XnColour k) {
         QdDraw_RectangleFilled(XnRect{29, 12, 40, 14}, k);
       },
       2},
      {"rectangle past the right edge",
       [](XnColour k) {
         QdDraw_RectangleFilled(XnRect{31, 12, 40, 14}, k);
       },
       0},
      {"reversed line inside", [](XnColour k) { QdDraw_Line(25, 25, 12, 12, k); }, 14},
      {"circle touching the bottom", [](XnColour k) { QdDraw_Circle(20, 35, 5, k); }, 0},
      {"circle reaching one row in", [](XnColour k) { QdDraw_Circle(20, 34, 5, k); }, 5},
      {"circle below", [](XnColour k) { QdDraw_CircleFilled(20, 36, 5, k); }, 0},
      {"triangle left of the clip", [](XnColour k) { QdDraw_Triangle(0, 0, 9, 20, 3, 29, k); }, 0},
      {"the null rectangle is the clip", [](XnColour k) { QdDraw_Rectangle(static_cast<const XnRect*>(nullptr), k); },
       400},
      {"pixel outside the clip", [](XnColour k) { QdDraw_Pixel(-50, -50, k); }, 0},
      {"pixel at the clip's corner", [](XnColour k) { QdDraw_Pixel(10, 10, k); }, 1},
  };
  for (const auto& test : cases) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    test.draw(XnColour{255, 255, 255, 255, 255});
    EXPECT_EQ(Touched(), test.pixels) << test.what;
    // The count alone cannot tell where pixels landed, so the surroundings are swept too. ASSERT
    // stops at the first stray pixel instead of reporting up to 4600 of them.
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x)
        if (x < 10 || x >= 30 || y < 10 || y >= 30) {
          ASSERT_EQ(At(x, y), 0) << test.what;
        }
  }
}

TEST(FunctionFrontDepth, EveryDepthHasItsEngine) {
  // The engine shows in the bytes it writes for (3, 3) of a line from (0, 0).
  const struct {
    XnPixFormat format;
    // Three rows of the area's pitch plus three pixels of the engine's size. The two differ for 12
    // bits, where a row takes 8 bytes but the engine steps one byte a pixel.
    int offset;
    // For 565, the colour 0x22, 0x33, 0x44 drops to 4, 12 and 8 and packs to 0x2188, stored low
    // byte first.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {XnPixFormat8, 3 * 4 + 3, {0x07}},
      {{0xF00, 0xF0, 0xF, 0, 12, 0}, 3 * 8 + 3, {0x07}},  // 8-bit engine, one byte a pixel, the area's pitch
      {gColourFormatRGB565, 3 * 8 + 6, {0x88, 0x21}},
      {gColourFormatBGR888, 3 * 12 + 9, {0x44, 0x33, 0x22}},
      {gColourFormatRGBA8888, 3 * 16 + 12, {0x22, 0x33, 0x44, 0x11}},
  };
  uint8_t pixels[64] = {};
  for (const auto& c : cases) {
    std::fill(std::begin(pixels), std::end(pixels), 0);
    XnRenderArea area({4, 4}, c.format, pixels, 0);
    QdDraw_SetCurrent(&area);
    // Each component has its own value, so a swapped channel or the index in place of a colour
    // shows in the bytes.
    QdDraw_Line(0, 0, 3, 3, XnColour{0x11, 0x22, 0x33, 0x44, 0x07});
    EXPECT_EQ(std::vector<uint8_t>(pixels + c.offset, pixels + c.offset + c.bytes.size()), c.bytes)
        << c.format.bitsPerPixel;
  }

  // Without a current area nothing reaches an engine and nothing is written.
  std::fill(std::begin(pixels), std::end(pixels), 0);
  // No fixture cleans up here, and the last area of the loop is gone, so the test unsets the
  // global one itself.
  QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  QdDraw_Pixel(0, 0, XnColour{255, 255, 255, 255, 255});
  QdDraw_RectangleFilled(static_cast<const XnRect*>(nullptr), XnColour{255, 255, 255, 255, 255});
  QdDraw_RemappedSprite(0, 0, nullptr, nullptr);
  EXPECT_EQ(std::count(std::begin(pixels), std::end(pixels), 0), 64);
}

TEST_F(FunctionFront, PaletteGridFillsEveryCellAndNumbersIt) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    // A grey ramp ties brightness to the entry number, so a pixel's colour tells which cell it
    // belongs to.
    _qdGlobalPalette[i] = {v, v, v, 0};
  }
  // An arbitrary pattern of flags, to show that drawing the grid leaves the caller's flags as they
  // were, with and without numbers.
  _qdCurrentDrawFlags = 0x2A;
  QdDraw_Palette(0, 0, 2, 2, 0);
  EXPECT_EQ(_qdCurrentDrawFlags, 0x2Au);
  EXPECT_EQ(At(31, 31), 0xFFFF);  // cell 255, white
  EXPECT_EQ(At(1, 0), 0);         // cell 0, black
  EXPECT_EQ(At(32, 0), 0);        // nothing past the grid
  // The grid is 16 x 16 cells of 2 x 2 pixels; the four black cells account for the 16 pixels
  // taken off.
  EXPECT_EQ(Touched(), 32 * 32 - 16);  // greys 0 to 3 pack to black in 565

  // Numbered: the "0" of cell 0 lights its top row in white ink over the black cell.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  QdDraw_Palette(0, 0, 2, 2, 1);
  EXPECT_EQ(At(1, 0), 0xFFFF);
  EXPECT_EQ(_qdCurrentDrawFlags, 0x2Au);
  // SetUp does not reset the flags or the palette, so both are put back to zero for the tests that
  // follow.
  _qdCurrentDrawFlags = 0;
  std::memset(_qdGlobalPalette, 0, sizeof _qdGlobalPalette);
}

}  // namespace
