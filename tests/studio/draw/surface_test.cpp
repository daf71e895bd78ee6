/*
 * Checks the surface functions by creating surfaces on an emulated DirectDraw and then reading
 * that emulation's own pixels, flags and counters. The fixture registers a DirectDraw object, and
 * Make adds surfaces whose depth comes from the global display mode. Flags, ghost table and fade
 * row live both in each surface and in globals for the current one, so the tests watch both
 * copies. TearDown must clear those globals and delete the surfaces before the DirectDraw object
 * is released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw.h"
#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdSurface.h"

namespace {

// The cast is unchecked, so it holds only for records whose m_surface was made by the emulation.
Surface* Emulated(const XnSurface& s) { return static_cast<Surface*>(s.m_surface); }

// Counts four-byte pixels from the start of the memory and knows nothing of rows, so pixel equals
// x only in the top row.
uint32_t NativeWord(const XnSurface& s, size_t pixel) {
  uint32_t v = 0;
  std::memcpy(&v, Emulated(s)->mPixels.data() + pixel * 4, 4);
  return v;
}

class SurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Make overwrites the depth in this global, so the whole mode is kept for TearDown.
    saved_ = kvl::gMode;
    ASSERT_EQ(DirectDrawCreate(nullptr, &draw_, nullptr), DD_OK);
    QdSurface_RegisterDirectDraw(draw_);
  }
  void TearDown() override {
    // Nothing may stay current while the surfaces are deleted, because the globals point into
    // their records.
    QdDraw_SetCurrent(static_cast<XnSurface*>(nullptr));
    for (XnSurface& s : surfaces_) QdSurface_Delete(&s);
    QdSurface_RegisterDirectDraw(nullptr);
    draw_->Release();
    kvl::gMode = saved_;
    // The tests hand in tables that are local arrays and gone by now, so these pointers must not
    // survive into the next test.
    _qdCurrentDrawFlags = 0;
    _qdCurrentGhostTable = nullptr;
    _qdpCurrentFadeTable = _qdpCurrentFadeRow = nullptr;
  }
  XnSurface& Make(uint32_t depth, uint32_t caps = 0, uint32_t width = 16, uint32_t height = 8) {
    // QdSurface_Create takes no depth, so the mode has to be set before the call.
    kvl::gMode.depth = depth;
    // Callers hold references into the vector, and the current render area may point there too.
    // Room for eight keeps them valid; a ninth surface in one test would move the records.
    surfaces_.reserve(8);
    surfaces_.emplace_back();
    EXPECT_EQ(QdSurface_Create(width, height, caps, &surfaces_.back()), 0);
    return surfaces_.back();
  }

  IDirectDraw* draw_ = nullptr;
  kvl::DisplayMode saved_;
  std::vector<XnSurface> surfaces_;
};

TEST_F(SurfaceTest, CreatedSurfacesDescribeTheirPixels) {
  XnSurface& s = Make(16);
  EXPECT_EQ(Emulated(s)->mCaps & DDSCAPS_OFFSCREENPLAIN, DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(s.m_palette, nullptr);
  XnPixFormat format{};
  EXPECT_TRUE(QdSurface_GetPixelFormat(&s, format).SameAs(gColourFormatRGB565));
  XnRenderArea area;
  QdSurface_MapToRenderArea(area, &s);
  EXPECT_EQ(area.Width(), 16u);
  // 16 pixels of 2 bytes each.
  EXPECT_EQ(area.m_pitch, 32);
  EXPECT_EQ(area.m_memory, nullptr);  // not locked yet

  uint8_t* memory = nullptr;
  ASSERT_EQ(QdSurface_Lock(&s, &memory), 0);
  EXPECT_EQ(memory, Emulated(s)->mPixels.data());
  EXPECT_EQ(QdSurface_Unlock(&s), DD_OK);
  // An unlocked surface keeps the address of its last lock.
  EXPECT_EQ(s.GetRenderArea().m_memory, memory);

  QdSurface_RegisterDirectDraw(nullptr);
  XnSurface orphan;
  EXPECT_EQ(QdSurface_Create(4, 4, 0, &orphan), -1);
}

TEST_F(SurfaceTest, FadeStepsAndTables) {
  XnSurface& s = Make(16);
  uint8_t table[256 * 8];
  // Rows of 256 bytes, one per step, with values that differ between rows: entry 773 is row 3,
  // colour 5, and holds 3 * 10 + 773 % 7 = 33.
  for (size_t i = 0; i < sizeof table; ++i) table[i] = static_cast<uint8_t>(i / 256 * 10 + i % 7);
  QdSurface_SetFadeTable(&s, table);
  QdSurface_SetFadeStep(&s, 3);
  EXPECT_EQ(s.m_fadeRow, table + 768);
  EXPECT_EQ(QdSurface_GetFadeStep(&s), 3);
  EXPECT_EQ(QdSurface_GetFadeColour(&s, 5), table[768 + 5]);
  uint8_t other[256];
  // A new table drops the selected row, so the step has to be set after the table, not before it.
  QdSurface_SetFadeTable(&s, other);
  EXPECT_EQ(s.m_fadeRow, nullptr);
  EXPECT_EQ(QdSurface_GetFadeTable(&s), other);
  EXPECT_EQ(QdSurface_GetFadeColour(&s, 9), 9);  // no row: unchanged
}

TEST_F(SurfaceTest, SettersReachTheGlobalsOnlyWhileCurrent) {
  XnSurface& a = Make(16);
  XnSurface& b = Make(16);
  // Left unfilled, since only their addresses are compared.
  uint8_t ghost[4], fade[256 * 4];
  QdSurface_SetDrawFlags(&a, 0x08);
  QdSurface_SetGhostTable(&a, ghost);
  EXPECT_EQ(_qdCurrentDrawFlags, 0u);
  EXPECT_EQ(_qdCurrentGhostTable, nullptr);

  QdSurface_SetCurrent(&a);  // the globals take the surface's state
  EXPECT_EQ(_qdCurrentDrawFlags, 0x08u);
  EXPECT_EQ(_qdCurrentGhostTable, ghost);
  EXPECT_EQ(_qdpCurrentRA, &a.m_renderArea);

  QdSurface_SetDrawFlagsOn(&a, 0x01);
  EXPECT_EQ(_qdCurrentDrawFlags, 0x09u);
  QdSurface_SetDrawFlagsOff(&a, 0x08);
  EXPECT_EQ(_qdCurrentDrawFlags, 0x01u);
  EXPECT_EQ(QdSurface_GetDrawFlags(&a), 0x01u);
  QdSurface_SetFadeTable(&a, fade);
  QdSurface_SetFadeStep(&a, 2);
  EXPECT_EQ(_qdpCurrentFadeTable, fade);
  EXPECT_EQ(_qdpCurrentFadeRow, fade + 512);

  // Surface b has other flags and no ghost table, so a setter that leaked would change both
  // globals that still belong to a.
  QdSurface_SetDrawFlags(&b, 0x20);  // not current
  QdSurface_SetGhostTable(&b, nullptr);
  EXPECT_EQ(_qdCurrentDrawFlags, 0x01u);
  EXPECT_EQ(_qdCurrentGhostTable, ghost);
  EXPECT_EQ(QdSurface_GetCurrent(), nullptr);
  EXPECT_EQ(QdSurface_GetOriginPtr(&a), nullptr);
}

TEST_F(SurfaceTest, ClearRectFillsInTheSurfaceFormat) {
  XnSurface& s = Make(16);
  const XnColour red{255, 255, 0, 0, 0};
  // Left, top, right, bottom: columns 2 and 3 of rows 1 and 2.
  const XnRect part{2, 1, 4, 3};
  ASSERT_EQ(QdSurface_ClearRect(&s, &part, red, 0), 0);
  EXPECT_EQ(Emulated(s)->mLastBltFlags, DDBLT_COLORFILL);
  const auto pixel = [&](int x, int y) {
    uint16_t v = 0;
    // A row is 32 bytes, 16 pixels of 2.
    std::memcpy(&v, Emulated(s)->mPixels.data() + y * 32 + x * 2, 2);
    return v;
  };
  EXPECT_EQ(pixel(2, 1), 0xF800);
  EXPECT_EQ(pixel(3, 2), 0xF800);
  EXPECT_EQ(pixel(4, 2), 0);  // the rectangle is half-open
  EXPECT_EQ(pixel(0, 0), 0);
  const XnRect over{14, 6, 40, 40};  // cut at the surface's edge
  ASSERT_EQ(QdSurface_ClearRect(&s, &over, XnColour{255, 0, 255, 0, 0}, 0), 0);
  EXPECT_EQ(pixel(15, 7), 0x07E0);
  EXPECT_EQ(pixel(13, 7), 0);
  // No rectangle means the whole surface.
  ASSERT_EQ(QdSurface_ClearRect(&s, nullptr, XnColour{255, 0, 0, 255, 0}, 0), 0);
  EXPECT_EQ(pixel(15, 7), 0x001F);
  EXPECT_EQ(pixel(0, 0), 0x001F);
}

TEST_F(SurfaceTest, BltInvertsTheWaitBit) {
  XnSurface& to = Make(16);
  XnSurface& from = Make(16);
  const struct {
    uint32_t given;
    uint32_t passed;
  } cases[] = {{0, 0x10}, {0x10, 0}, {0x01, 0x11}};
  for (const auto& c : cases) {
    EXPECT_EQ(QdSurface_Blt(&to, 0, 0, &from, nullptr, c.given), 0);
    EXPECT_EQ(Emulated(to)->mLastBltFlags, c.passed) << c.given;
  }
  // The stretching blit has a different wait bit, 0x01000000, which is added here because the
  // caller's flags lack 0x10.
  EXPECT_EQ(QdSurface_StretchBlt(&to, nullptr, &from, nullptr, 0x800), 0);
  EXPECT_EQ(Emulated(to)->mLastBltFlags, 0x1000800u);
}

TEST_F(SurfaceTest, LostSurfacesAreRestoredOnce) {
  XnSurface& s = Make(32);
  EXPECT_TRUE(_CheckAndRestoreSurface(&s));
  EXPECT_EQ(Emulated(s)->mRestores, 0u);  // not lost: no restore

  // Makes the next lock fail as it would after the display was lost.
  Emulated(s)->mLost = true;
  uint8_t* memory = nullptr;
  EXPECT_EQ(QdSurface_Lock(&s, &memory), 0);  // restored, then locked again
  EXPECT_NE(memory, nullptr);
  EXPECT_EQ(Emulated(s)->mRestores, 1u);

  XnSurface& other = Make(32);
  Emulated(other)->mLost = true;
  EXPECT_EQ(QdSurface_Blt(&s, 0, 0, &other, nullptr, 0), -1);  // not retried, but restored
  EXPECT_FALSE(Emulated(other)->mLost);
  EXPECT_EQ(Emulated(other)->mRestores, 1u);
}

TEST_F(SurfaceTest, DirectDrawSurfacePointerAndReferences) {
  XnSurface empty;
  EXPECT_EQ(QdSurface_GetDDSurface(&empty, 1), nullptr);

  XnSurface& s = Make(16);
  // Passing 1 adds a reference the caller must release; passing 0 only lends the pointer.
  IDirectDrawSurface* dd = QdSurface_GetDDSurface(&s, 1);
  ASSERT_EQ(dd, s.m_surface);
  EXPECT_EQ(dd->Release(), 1u);  // the record's own reference is left
  EXPECT_EQ(QdSurface_GetDDSurface(&s, 0), dd);

  XnSurface wrapped;
  wrapped.m_drawFlags = 7;
  // Two records now share one DirectDraw surface and are deleted separately, wrapped below and s
  // in TearDown, so each needs its own reference.
  dd->AddRef();
  EXPECT_EQ(QdSurface_RegisterDirectDrawSurface(dd, &wrapped), 0);
  EXPECT_EQ(wrapped.m_registered, 1u);
  EXPECT_EQ(wrapped.m_drawFlags, 0u);
  EXPECT_EQ(wrapped.m_surface, dd);
  QdSurface_Delete(&wrapped);
  EXPECT_EQ(wrapped.m_surface, nullptr);

  XnSurface screen;
  _InitialiseSurface(&screen, 640, 480, 8, 0x12);
  EXPECT_EQ(screen.m_screenFlags, 0x12u);
  // A depth of 8 takes the global palette, where the 16-bit surface of the first test has none.
  EXPECT_EQ(screen.m_palette, _qdGlobalPalette);
}

// The emulation's 32-bit surfaces hold native 0xAARRGGBB words; the library's drawing must put
// its red where the emulation keeps red, and read red back from the game picture.
TEST_F(SurfaceTest, ThirtyTwoBitSeamAgreesBothWays) {
  constexpr uint32_t kEmulationRed = 0xFFFF0000;
  XnSurface& s = Make(32);
  const XnColour red{255, 255, 0, 0, 0};
  ASSERT_EQ(QdSurface_ClearRect(&s, nullptr, red, 0), 0);
  EXPECT_EQ(NativeWord(s, 0), kEmulationRed);

  // Wiped first, so that red at pixel 1 can come only from QdDraw_Pixel.
  ASSERT_EQ(QdSurface_ClearRect(&s, nullptr, XnColour{}, 0), 0);
  // Drawing writes through the area's memory pointer, which is null until the first lock.
  ASSERT_EQ(QdSurface_Lock(&s, nullptr), 0);
  QdDraw_SetCurrent(&s);
  QdDraw_Pixel(1, 0, red);
  EXPECT_EQ(NativeWord(s, 1), kEmulationRed);

  wml::draw::CDraw draw;
  draw.SetCurrent(&s);
  ASSERT_EQ(draw.m_renderClass, &wml::draw::gDrawContext32);
  XnRenderArea view = draw.GetViewPort();
  draw.m_renderClass->Pixel(&view, draw.GetClipRect(), 0, 2, 0, wml::draw::CColour(0xFFFF0000));
  EXPECT_EQ(NativeWord(s, 2), kEmulationRed);
  QdSurface_Unlock(&s);

  // The other way: a red game picture read in by a lock.
  kvl::SetPictureReader([](uint8_t* rgba, int width, int height) {
    for (int i = 0; i < width * height; ++i) {
      // Bytes run red, green, blue, alpha, whereas a little-endian 0xAARRGGBB word has blue first.
      // A copy without the swap would turn this picture blue.
      rgba[i * 4] = 255;
      rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
      rgba[i * 4 + 3] = 255;
    }
    return true;
  });
  // This capability makes the lock fetch the game picture into the surface.
  XnSurface& picture = Make(32, DDSCAPS_3DDEVICE);
  ASSERT_EQ(QdSurface_Lock(&picture, nullptr), 0);
  // The reader is global, so it goes as soon as the lock has used it.
  kvl::SetPictureReader(nullptr);
  XnRenderArea area;
  QdSurface_MapToRenderArea(area, &picture);
  const uint32_t pixel = XnLoadPixel(area.PixelAt(3, 2), 4);
  // The area's own masks are used and alpha is left unchecked.
  EXPECT_EQ(pixel & area.m_format.redMask, area.m_format.redMask);
  EXPECT_EQ(pixel & area.m_format.greenMask, 0u);
  EXPECT_EQ(pixel & area.m_format.blueMask, 0u);
  QdSurface_Unlock(&picture);
}

}  // namespace
