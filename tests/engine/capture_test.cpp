// Screenshots from the back surface stand-in into TGA files, and the display switch's instance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/capture.h"
#include "engine/display.h"
#include "engine/system.h"
#include "engine/back_surface_standin.h"

namespace fs = std::filesystem;

namespace {

// The surface, capture, error handler and display are globals shared by the tests. The display
// settings are not reset here, so a test that captures must set size and depth itself.
class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    // Tests within one process share the name, which is why TearDown removes it.
    folder_ = fs::temp_directory_path() / ("capture-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    gei_ErrorHandler.Clear();
    gBackSurface = {};
  }
  void TearDown() override {
    // The pixels belong to a vector local to the test body, which is gone by now, so the pointer
    // must not survive. A path left pending by a failed save would likewise be written by the next
    // test.
    gBackSurface = {};
    gei_Capture.mPending = nullptr;
    fs::remove_all(folder_);
  }
  std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened reads as an
    // empty vector, so the size checks fail cleanly.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path folder_;
};

TEST_F(CaptureTest, A32BitScreenSavesBottomRowFirst) {
  gei_Display.md_ScreenWidth = 640;
  gei_Display.md_ScreenHeight = 480;
  gei_Display.md_ColourDepth = 32;
  // Rows are 2560 bytes of pixels plus 64 of padding, so code that steps by width instead of pitch
  // reads shifted rows.
  const int32_t pitch = 640 * 4 + 64;
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint8_t* p = &surface[y * pitch + x * 4];
      // Row and column, modulo 256, go into the first two bytes so that a pixel's origin can be
      // told from the file. The fourth byte, 0xEE, must be dropped on saving.
      p[0] = static_cast<uint8_t>(y), p[1] = static_cast<uint8_t>(x), p[2] = 7, p[3] = 0xEE;
    }
  gBackSurface.mPixels = surface.data();
  gBackSurface.mPitch = pitch;
  const std::string path = (folder_ / "Scr00001.tga").string();
  // Only records the path; the file is written by Capture, which clears the pending path on
  // success.
  ASSERT_EQ(gei_Capture.SetCapture(path.c_str()), 1);
  ASSERT_EQ(gei_Capture.Capture(), 1);
  EXPECT_EQ(gei_Capture.mPending, nullptr);
  const std::vector<uint8_t> file = Read(path);
  // 18 header bytes plus 640 x 480 x 3 = 921600.
  ASSERT_EQ(file.size(), 921618u);
  // Type 2 is uncompressed true colour, the sizes are little-endian, and a descriptor of 0 puts
  // the origin at the bottom left, hence the bottom row first.
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[12] | file[13] << 8, 640);
  EXPECT_EQ(file[14] | file[15] << 8, 480);
  EXPECT_EQ(file[16], 24);
  EXPECT_EQ(file[17], 0);
  EXPECT_EQ(file[18], 479 & 0xFF);  // the bottom row
  EXPECT_EQ(file[18 + 3 + 1], 1);
  EXPECT_EQ(file[18 + 2], 7);
  // One row of 1920 bytes further on comes row 478, with no padding carried over from the surface.
  EXPECT_EQ(file[18 + 640 * 3], 478 & 0xFF);
  EXPECT_EQ(gBackSurface.mLocks, 1);
  EXPECT_EQ(gBackSurface.mUnlocks, 1);
}

TEST_F(CaptureTest, A565WhitePixelSavesAsF8FCF8) {
  gei_Display.md_ScreenWidth = 2;
  gei_Display.md_ScreenHeight = 1;
  gei_Display.md_ColourDepth = 16;
  // Each channel is mask, shift and bit count. White has red 31 and green 63, which move up to 8
  // bits as 31 x 8 = 0xF8 and 63 x 4 = 0xFC, with the low bits left zero. The file stores blue,
  // green, red, so the pure red pixel ends as 0, 0, 0xF8.
  gei_Display.md_Red = {0xF800, 11, 5};
  gei_Display.md_Green = {0x07E0, 5, 6};
  gei_Display.md_Blue = {0x001F, 0, 5};
  std::vector<uint16_t> surface = {0xFFFF, 0xF800};
  gBackSurface.mPixels = surface.data();
  gBackSurface.mPitch = 4;
  const std::string path = (folder_ / "white.tga").string();
  gei_Capture.SetCapture(path.c_str());
  ASSERT_EQ(gei_Capture.Capture(), 1);
  const std::vector<uint8_t> file = Read(path);
  ASSERT_EQ(file.size(), 18u + 6);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.end()), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8, 0, 0, 0xF8}));
}

TEST_F(CaptureTest, NothingPendingTouchesNothingAndAFailedSaveStaysPending) {
  // With no path pending, Capture reports success without locking the surface.
  EXPECT_EQ(gei_Capture.Capture(), 1);
  EXPECT_EQ(gBackSurface.mLocks, 0);
  gei_Display.md_ScreenWidth = 2;
  gei_Display.md_ScreenHeight = 2;
  gei_Display.md_ColourDepth = 24;
  std::vector<uint8_t> surface(12, 0x40);
  gBackSurface.mPixels = surface.data();
  gBackSurface.mPitch = 6;
  // The "missing" folder is deliberately not created, so opening the file fails.
  const std::string path = (folder_ / "missing" / "Scr00001.tga").string();
  gei_Capture.SetCapture(path.c_str());
  EXPECT_EQ(gei_Capture.Capture(), 0);
  ASSERT_NE(gei_Capture.mPending, nullptr);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrCaptureFile);
  // A failed lock also keeps it pending; the next frame succeeds once the folder is there.
  gBackSurface.mRefuseLock = true;
  EXPECT_EQ(gei_Capture.Capture(), 0);
  gBackSurface.mRefuseLock = false;
  fs::create_directories(folder_ / "missing");
  // No new SetCapture is needed: the path kept through both failures is used.
  EXPECT_EQ(gei_Capture.Capture(), 1);
  EXPECT_EQ(Read(path).size(), 18u + 12);
  EXPECT_EQ(gei_Capture.SetCapture(std::string(140, 'x').c_str()), 0);
}

// The refused second call leaves the first instance in place, since the first close still succeeds
// and only the next one finds nothing to close.
TEST(DisplaySwitch, ASecondInstanceIsRefused) {
  ASSERT_EQ(Switch_Init(), 1);
  EXPECT_EQ(gei_Switch->mFullScreen, -1);
  EXPECT_EQ(Switch_Init(), 0);
  EXPECT_EQ(Switch_Close(), 1);
  EXPECT_EQ(Switch_Close(), 0);
}

}  // namespace
