// The display device over the DirectDraw emulation, and its two renderer helpers.
#include "engine/draw/direct_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "host/content_overlays.h"

namespace {

// Each case works on the one global device, gei_DDraw, and on the globals that opening it touches:
// the display description, kvl::gMode, gDDResult and the error list. DDraw_Init creates the device
// and DDraw_Close removes it. The fixture saves and restores the mode, the system flags and the
// render system kind around every case, because the cases and the device itself change them.
class DisplayDevice : public testing::Test {
 protected:
  void SetUp() override {
    savedMode = kvl::gMode;
    savedFlags = gei_System.ms_Flags;
    savedKind = gei_System.ms_RenderSystemKind;
    gei_ErrorHandler.Clear();
    gDDResult = 0;
  }
  void TearDown() override {
    // The device goes first, while the render system kind chosen by the test is still in force.
    // This also runs after the failed-open test, where gei_DDraw is already null.
    DDraw_Close();
    kvl::gMode = savedMode;
    gei_System.ms_Flags = savedFlags;
    gei_System.ms_RenderSystemKind = savedKind;
    // Disarmed here so that a test which stops before using up its planned failure cannot break
    // the next surface created by another one.
    kvl::gFailNextCreateSurface = DD_OK;
    gei_ErrorHandler.Clear();
    gDDResult = 0;
  }
  kvl::DisplayMode savedMode;
  uint32_t savedFlags = 0;
  int32_t savedKind = 0;
};

TEST_F(DisplayDevice, OpensWindowedAtTheModesDepthOnceAndLogsItsSteps) {
  // The mode's depth differs from the 32 passed to DDraw_Init on purpose: a windowed device takes
  // the depth of the mode, so 16 is expected below.
  kvl::gMode.depth = 16;
  gei_System.ms_RenderSystemKind = 3;
  testing::internal::CaptureStderr();
  ASSERT_EQ(DDraw_Init(nullptr, 320, 200, 32, 0, 0), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(gei_DDraw, nullptr);
  EXPECT_EQ(gei_Display.md_ColourDepth, 16);
  EXPECT_EQ(gei_Display.md_ScreenWidth, 320);
  // 0xF800 is the top five of 16 bits. With green six bits wide at shift 5, this is the 5-6-5
  // layout.
  EXPECT_EQ(gei_Display.md_RedMask, 0xF800);
  EXPECT_EQ(gei_Display.md_Green.shift, 5);
  EXPECT_EQ(gei_Display.md_Green.width, 6);
  EXPECT_FALSE(gei_DDraw->FullScreen());
  EXPECT_NE(gei_DDraw->mp_Clipper, nullptr);
  EXPECT_EQ(gei_DDraw->ms_HardwareCaps.dwSize, 380u);
  size_t at = 0;
  for (const char* line : {"[engine xn_ddraw:145] Initializing DirectDraw",
                           "[engine xn_ddraw:201] DirectDraw Devices: found 1, current 0",
                           "[engine xn_ddraw:318] Windowed 320:200:??", "[engine xn_ddraw:437] Graphics Card - Driver: ",
                           "[engine xn_ddraw:416] Directdraw successfully initialized"}) {
    // Each search starts at the previous match, so the lines must appear in this order, though
    // other output may stand between them.
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  // A second start changes nothing.
  CDirectDraw* first = gei_DDraw;
  // While a device exists the call returns 0 and ignores its arguments, here another size and full
  // screen, so the width stays 320.
  EXPECT_EQ(DDraw_Init(nullptr, 640, 480, 32, 0, 1), 0);
  EXPECT_EQ(gei_DDraw, first);
  EXPECT_EQ(gei_Display.md_ScreenWidth, 320);

  // The back buffer lends its pixels.
  const DDSURFACEDESC2 locked = gei_DDraw->LockBackbuffer();
  EXPECT_NE(locked.lpSurface, nullptr);
  EXPECT_EQ(locked.dwWidth, 320u);
  EXPECT_EQ(gei_DDraw->UnlockBackbuffer(), 1);
}

TEST_F(DisplayDevice, FullScreenBuildsAFlippingChainAndResizes) {
  gei_System.ms_RenderSystemKind = 3;
  ASSERT_EQ(DDraw_Init(nullptr, 640, 480, 32, 0, 1), 1);
  EXPECT_TRUE(gei_DDraw->FullScreen());
  EXPECT_NE(gei_DDraw->mp_BackBuffer, nullptr);
  EXPECT_EQ(kvl::gMode.width, 640u);
  // A resize has to update both kvl::gMode and gei_Display and still leave a back buffer behind.
  EXPECT_EQ(gei_DDraw->PortResize(800, 600), 1);
  EXPECT_EQ(kvl::gMode.width, 800u);
  EXPECT_EQ(gei_Display.md_ScreenHeight, 600);
  EXPECT_NE(gei_DDraw->mp_BackBuffer, nullptr);
}

TEST_F(DisplayDevice, DefaultDeviceAndIndicesBeyondThoseFound) {
  gei_System.ms_Flags |= 0x10;
  testing::internal::CaptureStderr();
  ASSERT_EQ(DDraw_Init(nullptr, 320, 200, 32, 0, 0), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DirectDraw Devices: found 1, current 0"), std::string::npos);
  EXPECT_EQ(gei_DDraw->md_DeviceCount, 1);
  DDraw_Close();
  // The bit is cleared so that the next open is made without it and its device index of 3 is put
  // to the test.
  gei_System.ms_Flags &= ~0x10u;
  // Device 3 of one found: the first is opened.
  ASSERT_EQ(DDraw_Init(nullptr, 320, 200, 32, 3, 0), 1);
  EXPECT_EQ(gei_DDraw->md_CurrentDevice, 0);
  // Init is called straight on the open device, unlike DDraw_Init, which would return 0 here.
  // Index 7 falls back to 0 just as 3 did.
  EXPECT_EQ(gei_DDraw->Init(320, 200, 32, 7, 0, 1), 1);
  EXPECT_EQ(gei_DDraw->md_CurrentDevice, 0);
}

TEST_F(DisplayDevice, TempShutdownOnlyForHardwareKindsAndReInitialize) {
  gei_System.ms_RenderSystemKind = 4;
  ASSERT_EQ(DDraw_Init(nullptr, 320, 200, 32, 0, 0), 1);
  // With kind 4 the call reports success but keeps the DirectDraw object and the primary surface.
  EXPECT_EQ(gei_DDraw->TempShutdown(), 1);
  ASSERT_NE(gei_DDraw->mp_DirectDraw4, nullptr);
  ASSERT_NE(gei_DDraw->mp_Primary, nullptr);
  auto* back = static_cast<Surface*>(gei_DDraw->mp_BackBuffer);
  // Marking the surface lost shows what ReInitialize does when nothing was released: it restores
  // the same surface object, so the pointer taken above still serves.
  back->mLost = true;
  EXPECT_EQ(gei_DDraw->ReInitialize(), 1);
  EXPECT_FALSE(back->mLost);

  // The kind is changed on the open device and takes effect at the next call. Now TempShutdown
  // releases the objects, and ReInitialize has to build them again.
  gei_System.ms_RenderSystemKind = 3;
  EXPECT_EQ(gei_DDraw->TempShutdown(), 1);
  EXPECT_EQ(gei_DDraw->mp_DirectDraw4, nullptr);
  EXPECT_EQ(gei_DDraw->mp_Primary, nullptr);
  EXPECT_EQ(gei_DDraw->ReInitialize(), 1);
  EXPECT_NE(gei_DDraw->mp_BackBuffer, nullptr);
}

TEST_F(DisplayDevice, AFailedSurfaceLeavesItsResultThenTheDeviceFailure) {
  const HRESULT failure = static_cast<HRESULT>(0x88760233u);
  kvl::gFailNextCreateSurface = failure;
  testing::internal::CaptureStderr();
  EXPECT_EQ(DDraw_Init(nullptr, 320, 200, 32, 0, 0), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  // The log shows one result twice, in hexadecimal and as a signed number: 0x88760233 read as 32
  // signed bits is -2005532109.
  EXPECT_NE(log.find("[engine xn_ddraw:421]  --- FAILED, exiting (DD error code 88760233 (-2005532109))"),
            std::string::npos)
      << log;
  EXPECT_EQ(gei_DDraw, nullptr);
  EXPECT_EQ(gDDResult, failure);
  // Two entries are expected in order, the cause before the consequence: the surface's own result,
  // then the general failure to open with severity 3.
  ASSERT_EQ(gei_ErrorHandler.mCount, 2);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, static_cast<uint32_t>(failure));
  EXPECT_EQ(gei_ErrorHandler.mEntries[1].code, kErrDisplayOpen);
  EXPECT_EQ(gei_ErrorHandler.mEntries[1].severity, 3);
}

TEST_F(DisplayDevice, TheLoadingPictureIsCopiedOntoTheBackBufferAndAFailedCopyReported) {
  CLoadSurface loading;
  EXPECT_EQ(loading.Display(), 0);  // no device yet
  gei_System.ms_RenderSystemKind = 3;
  ASSERT_EQ(DDraw_Init(nullptr, 640, 480, 32, 0, 1), 1);
  ASSERT_NE(gei_DDraw->mp_BackBuffer, nullptr);
  auto* back = static_cast<Surface*>(gei_DDraw->mp_BackBuffer);
  Surface picture;
  // The picture matches the back buffer in size, so the copy is one to one and the two pixel
  // arrays can be compared whole.
  picture.mWidth = back->mWidth;
  picture.mHeight = back->mHeight;
  picture.mPixels.assign(back->mPixels.size(), 0x5A);
  loading.mp_Surface = &picture;
  EXPECT_EQ(loading.Display(), 1);
  EXPECT_EQ(gDDResult, 0);
  EXPECT_EQ(back->mPixels, picture.mPixels);
  EXPECT_EQ(back->mLastBltFlags, 0u);
  // A lost source makes the copy fail. Display then returns 0, and the single error entry carries
  // the same code as gDDResult.
  picture.mLost = true;
  EXPECT_EQ(loading.Display(), 0);
  EXPECT_NE(gDDResult, 0);
  ASSERT_EQ(gei_ErrorHandler.mCount, 1);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].severity, 2);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, static_cast<uint32_t>(gDDResult));
}

TEST(DisplayHelpers, TintAndSquareConversion) {
  SFVF_TLCTEX v[2] = {};
  v[0].diffuse = 0xFFFFFFFF;
  v[1].diffuse = 0x80402010;
  ColorVertices(v, 0xFFFFFFFF, 2, sizeof(SFVF_TLCTEX));
  // The expected values follow (channel x tint) >> 8, so even a white tint lowers a channel: 255 x
  // 255 >> 8 = 254, and 0x80 gives 0x7F.
  EXPECT_EQ(v[0].diffuse, 0xFEFEFEFEu);
  EXPECT_EQ(v[1].diffuse, 0x7F3F1F0Fu);
  // A count of zero must leave the vertices alone, although a tint of 0 would otherwise blacken
  // them.
  ColorVertices(v, 0, 0, sizeof(SFVF_TLCTEX));
  EXPECT_EQ(v[0].diffuse, 0xFEFEFEFEu);

  const int32_t savedFormat = gei_TextureSettings.mTexelFormat;
  std::vector<uint8_t> grey(4 * 4 * 4);
  for (size_t i = 0; i < grey.size(); i += 4) grey[i] = 0xFF, grey[i + 1] = grey[i + 2] = grey[i + 3] = 128;
  std::vector<uint16_t> out(16, 0xAAAA);
  // Another texel format writes nothing.
  gei_TextureSettings.mTexelFormat = 3;
  ConvertSquareFrom32(out.data(), grey.data(), 4);
  EXPECT_EQ(out, std::vector<uint16_t>(16, 0xAAAA));
  // Ordered dither for the converted worlds at 16 bits.
  gei_TextureSettings.mTexelFormat = 4;
  // Both switches are set for the dithered path and cleared right after the call, so that the last
  // conversion below takes the plain path.
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  ConvertSquareFrom32(out.data(), grey.data(), 4);
  gModBkwWorlds = false;
  kvl::gBkwThemeIsMod = false;
  // The first source byte, 0xFF, ends up in the lowest four bits. The grey of 128 becomes 7 here
  // and 8 at out[3], although the source is uniform: that difference is the dither.
  EXPECT_EQ(out[0], 0x777F);
  EXPECT_EQ(out[3] >> 12, 8);
  // Otherwise the pixel conversion: 128 -> 8 in four bits.
  ConvertSquareFrom32(out.data(), grey.data(), 4);
  EXPECT_EQ(out[0] >> 12, 8);
  gei_TextureSettings.mTexelFormat = savedFormat;
}

}  // namespace
