// Screenshots of the display's back buffer into TGA files, and the display switch's instance. The
// back buffer is the DirectDraw emulation's, filled from a picture reader the tests put in place of
// the renderer's.
#include "engine/scene/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "platform/ddraw.h"

namespace fs = std::filesystem;

namespace {

// The picture the back buffer shows: RGBA, bottom row first; pixel (x, y from the top) is
// red x, green y, blue 7.
bool GradientPicture(uint8_t* pixels, int width, int height) {
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels + (static_cast<size_t>(row) * width + x) * 4;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
    }
  }
  return true;
}

bool WhitePicture(uint8_t* pixels, int width, int height) {
  std::fill(pixels, pixels + static_cast<size_t>(width) * height * 4, 0xFF);
  return true;
}

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("capture-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    savedMode_ = kvl::gMode;
    savedKind_ = gei_System.ms_RenderSystemKind;
    gei_System.ms_RenderSystemKind = 3;
    gei_ErrorHandler.Clear();
    gDDResult = 0;
  }
  void TearDown() override {
    kvl::SetPictureReader(nullptr);
    DDraw_Close();
    kvl::gMode = savedMode_;
    gei_System.ms_RenderSystemKind = savedKind_;
    gei_Capture.mPending = nullptr;
    gei_ErrorHandler.Clear();
    gDDResult = 0;
    fs::remove_all(folder_);
  }
  // A display of that size: full screen at 32 bits, windowed at the mode's (16-bit) depth.
  void Open(int32_t width, int32_t height, bool thirtyTwo) {
    kvl::gMode.depth = thirtyTwo ? 32 : 16;
    ASSERT_EQ(DDraw_Init(nullptr, width, height, 32, 0, thirtyTwo ? 1 : 0), 1);
    ASSERT_EQ(gei_Display.md_ColourDepth, thirtyTwo ? 32 : 16);
  }
  std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path folder_;
  kvl::DisplayMode savedMode_;
  int32_t savedKind_ = 0;
};

TEST_F(CaptureTest, A32BitScreenSavesBottomRowFirst) {
  Open(640, 480, true);
  kvl::SetPictureReader(GradientPicture);
  const std::string path = (folder_ / "Scr00001.tga").string();
  ASSERT_EQ(gei_Capture.SetCapture(path.c_str()), 1);
  ASSERT_EQ(gei_Capture.Capture(), 1);
  EXPECT_EQ(gei_Capture.mPending, nullptr);
  const std::vector<uint8_t> file = Read(path);
  ASSERT_EQ(file.size(), 921618u);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[12] | file[13] << 8, 640);
  EXPECT_EQ(file[14] | file[15] << 8, 480);
  EXPECT_EQ(file[16], 24);
  EXPECT_EQ(file[17], 0);
  // The first pixel is the bottom row's first, blue green red.
  EXPECT_EQ(file[18], 7);
  EXPECT_EQ(file[18 + 1], 479 & 0xFF);
  EXPECT_EQ(file[18 + 2], 0);
  EXPECT_EQ(file[18 + 3 + 2], 1);                // the next pixel's red
  EXPECT_EQ(file[18 + 640 * 3 + 1], 478 & 0xFF);  // the row above
}

TEST_F(CaptureTest, A565WhitePixelSavesAsF8FCF8) {
  Open(2, 1, false);
  kvl::SetPictureReader(WhitePicture);
  const std::string path = (folder_ / "white.tga").string();
  gei_Capture.SetCapture(path.c_str());
  ASSERT_EQ(gei_Capture.Capture(), 1);
  const std::vector<uint8_t> file = Read(path);
  ASSERT_EQ(file.size(), 18u + 6);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.end()), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8, 0xF8, 0xFC, 0xF8}));
}

TEST_F(CaptureTest, NothingPendingTouchesNothingAndAFailedCaptureStaysPending) {
  EXPECT_EQ(gei_Capture.Capture(), 1);
  // Without a display there is no back buffer to lock: the name stays pending.
  const std::string path = (folder_ / "missing" / "Scr00001.tga").string();
  gei_Capture.SetCapture(path.c_str());
  gei_Display.md_ScreenWidth = 2, gei_Display.md_ScreenHeight = 2, gei_Display.md_ColourDepth = 32;
  EXPECT_EQ(gei_Capture.Capture(), 0);
  ASSERT_NE(gei_Capture.mPending, nullptr);
  // A file that cannot be made keeps it pending too; the next frame succeeds once the folder is there.
  Open(2, 2, true);
  EXPECT_EQ(gei_Capture.Capture(), 0);
  ASSERT_NE(gei_Capture.mPending, nullptr);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrCaptureFile);
  fs::create_directories(folder_ / "missing");
  EXPECT_EQ(gei_Capture.Capture(), 1);
  EXPECT_EQ(Read(path).size(), 18u + 12);
  EXPECT_EQ(gei_Capture.SetCapture(std::string(140, 'x').c_str()), 0);
}

TEST(DisplaySwitch, ASecondInstanceIsRefused) {
  ASSERT_EQ(Switch_Init(), 1);
  EXPECT_EQ(gei_Switch->mFullScreen, -1);
  EXPECT_EQ(Switch_Init(), 0);
  EXPECT_EQ(Switch_Close(), 1);
  EXPECT_EQ(Switch_Close(), 0);
}

}  // namespace
