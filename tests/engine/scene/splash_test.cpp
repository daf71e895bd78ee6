// The loading splash: its folder and rows by screen width, the progress bar, the overlays, and the
// first splash's minimum times read from the host timer under the fixed clock.
#include "engine/scene/splash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/host/fresh_process.h"
#include "tests/kit/pictures.h"
#include "tests/kit/splash_pictures.h"

namespace fs = std::filesystem;

namespace {

// Drives a real CSplash over pictures written to a temporary folder, with file opening and picture
// drawing replaced by hooks. Engine paths reach the folder through gRoot, which OpenUnder puts in
// front of them, while RecordDraw notes when a picture was drawn instead of showing it. The bar
// comes out as filled boxes in the recording frame. The hooks work on shared globals, so the
// fixture resets them before a test and closes the splash before it puts the real draw function
// back.
std::string gRoot;
// Engine paths part their folders with colons, so data:init:640: becomes data/init/640/ under
// gRoot. A file that can't be opened gives null, straight from fopen.
void* OpenUnder(const char* path, const char* mode) {
  std::string p = path;
  for (char& c : p)
    if (c == ':') c = '/';
  return std::fopen((gRoot + "/" + p).c_str(), mode);
}

std::vector<uint64_t> gDrawTimes;
std::vector<int32_t> gDrawWidths;
// Stamps the draw with SplashNowMs, the clock the first-splash test measures its waits on, so the
// two can be subtracted.
int RecordDraw(const CDrawToBackBuffer& picture) {
  gDrawTimes.push_back(SplashNowMs());
  gDrawWidths.push_back(picture.mWidth);
  return 1;
}

class SplashTest : public testing::Test {
 protected:
  FileCallbacksScope files_{OpenUnder};
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("splash-" + std::to_string(::getpid()));
    kvl::kit::WriteSplashPictures(root_);
    gRoot = root_.string();
    gDrawImage = RecordDraw;
    gDrawTimes.clear();
    gDrawWidths.clear();
    gei_Display.md_ScreenWidth = 640;
    gei_Display.md_ScreenHeight = 480;
    gei_Display.md_Flags = 0;
    // A first splash holds its title and draws no bar, so the tests of an ordinary splash need
    // this at 0.
    gFirstSplash = 0;
  }
  void TearDown() override {
    // A test may have closed the splash already, so Close must bear a second call.
    splash.Close();
    gei_System.ms_Flags = 0;
    gDrawImage = DrawImageOpenGL;
    fs::remove_all(root_);
  }
  fs::path root_;
  RecordingFrame frame;
  CSplash splash;
};

TEST_F(SplashTest, TheBarFillsAfterTheExpectedStepsAndStaysFull) {
  ASSERT_EQ(splash.Init("english", "data:init:", 500), 1);
  EXPECT_TRUE(gei_Display.md_Flags & 0x40000000);
  EXPECT_TRUE(gei_System.ms_Flags & SYSTEM_SPLASH);
  // The full bar is 318 wide over 500 steps, so 250 steps show 250 x 318 / 500 = 159.
  for (int i = 0; i < 250; ++i) splash.InterpolateSplash();
  EXPECT_EQ(splash.mShownBar, 159);
  for (int i = 0; i < 250; ++i) splash.InterpolateSplash();
  EXPECT_EQ(splash.mShownBar, 318);
  splash.InterpolateSplash();
  EXPECT_EQ(splash.mShownBar, 318);
  // The background is drawn into the first three frames only.
  EXPECT_EQ(gDrawTimes.size(), 3u);
  // Three filled boxes a step through the draw primitive's 2D drawing.
  const auto& r = frame.back.mBoxes;
  // The step past the end still draws its boxes: 501 steps x 3 = 1503.
  ASSERT_EQ(r.size(), 3u * 501);
  const auto& top = r[r.size() - 3];
  EXPECT_EQ(top.x0, 14);
  EXPECT_EQ(top.x1, 14 + 319);
  EXPECT_EQ(top.y0, 446);
  EXPECT_EQ(top.colour, 0x800000ffu);
  EXPECT_EQ(r[r.size() - 2].colour, 0xff0000ffu);
  EXPECT_EQ(r.back().y1, 446 + 11);
  splash.Close();
  EXPECT_FALSE(gei_Display.md_Flags & 0x40000000);
}

TEST_F(SplashTest, TheScreenWidthPicksTheFolder) {
  struct Case {
    // Widths 800 and 1024 get their own folder; 1280 falls back to 640, and so does an 800 screen
    // when the step count is negative.
    int32_t w, h, steps, width;
  } cases[] = {{1280, 1024, 500, 640}, {800, 600, 500, 800}, {1024, 768, 500, 1024}, {800, 600, -5, 640}};
  for (const Case& c : cases) {
    gei_Display.md_ScreenWidth = c.w;
    gei_Display.md_ScreenHeight = c.h;
    EXPECT_EQ(CSplash::SplashWidth(c.steps), c.width) << c.w;
  }
  gei_Display.md_ScreenWidth = 1280;
  gei_Display.md_ScreenHeight = 1024;
  splash.Init("english", "data:init:", 500);
  EXPECT_STREQ(splash.mFolder, "data:init:640:");
  ASSERT_NE(splash.mBackground, nullptr);
  EXPECT_EQ(splash.mBackground->mWidth, 640);
  // The welcome text lies at row 224 from the top, in white over green.
  const uint8_t* row224 = splash.mBackground->mPixels + (480 - 1 - 224) * 640 * 4;
  // Rows are stored bottom first, so row 224 from the top is stored row 255, at byte 255 x 640 x 4
  // = 652800.
  EXPECT_EQ(row224[0], 250);
  EXPECT_EQ(row224[320 * 4 + 1], 120);
}

TEST_F(SplashTest, AnOverlayWiderThanTheBackgroundIsCutToItsRows) {
  const auto wide = kvl::kit::Tga(12, 3, 24, false, std::vector<kvl::kit::Rgba>(36, {9, 9, 9, 255}));
  const auto small = kvl::kit::Tga(8, 4, 24, false, std::vector<kvl::kit::Rgba>(32, {1, 2, 3, 255}));
  std::ofstream(root_ / "wide.tga", std::ios::binary).write(reinterpret_cast<const char*>(wide.data()), wide.size());
  std::ofstream(root_ / "small.tga", std::ios::binary).write(reinterpret_cast<const char*>(small.data()), small.size());
  gPortPackPictures = 0;
  CDrawToBackBuffer b;
  ASSERT_EQ(b.Load("small.tga"), 1);
  ASSERT_EQ(b.Overlay("wide.tga", 0, 2), 1);
  // Rows 2 and 3 from the top are the overlay's, cut at 8 pixels; its third row falls off.
  for (int top = 0; top < 4; ++top) {
    const uint8_t* row = b.mPixels + (3 - top) * 8 * 4;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row[x * 4], top >= 2 ? 9 : 1) << top << "," << x;
  }
  CDrawToBackBuffer none;
  EXPECT_EQ(none.Overlay("wide.tga", 0, 0), 0);  // nothing to lay it on
}

TEST(SplashPictures, OnlyPicturesThatAreNot4By3AreLetterboxed) {
  CDrawToBackBuffer p;
  p.mWidth = 640, p.mHeight = 480;
  const uint8_t saved = gPortPackPictures;
  gPortPackPictures = 1;
  EXPECT_FALSE(SplashLetterboxed(p));
  // 640 x 3 = 1920 but 400 x 4 = 1600, so the picture is no longer 4:3; at height 480 both
  // products are 1920.
  p.mHeight = 400;
  EXPECT_TRUE(SplashLetterboxed(p));
  gPortPackPictures = 0;
  EXPECT_FALSE(SplashLetterboxed(p));
  gPortPackPictures = saved;
}

TEST_F(SplashTest, TheFirstSplashHoldsTheTitleAndTheWholeSplashOnTheHostTimer) {
  // True means the body has run in another process with the fixed clock set, so this one has
  // nothing left to do.
  if (kvl::test::RanInFreshProcess({{"KVL_FIXED_CLOCK", "1000"}})) return;
  gFirstSplash = 1;
  ASSERT_EQ(splash.Init("english", "data:init:", 500), 1);
  ASSERT_EQ(gDrawTimes.size(), 1u);  // the title
  EXPECT_GE(SplashNowMs() - gDrawTimes[0], 2500u);
  splash.InterpolateSplash();
  EXPECT_TRUE(frame.back.mBoxes.empty());  // no bar on the first splash
  splash.Close();
  // Init has already used up at least 2500 ms on the title; Close returns once 3000 ms have passed
  // since gSplashInitMs.
  EXPECT_GE(SplashNowMs() - gSplashInitMs, 3000u);
  EXPECT_EQ(gFirstSplash, 0);
}

}  // namespace
