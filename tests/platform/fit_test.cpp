// Window sizing, the letterbox, pointer mapping and display choice.
#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

using kvl::fit::PixelBox;

TEST(Fit, WindowSizeAtTheGameShape) {
  struct Case {
    int gameW, gameH;
    double availW, availH, scale;
    int w, h;
  } cases[] = {
      {1024, 768, 1920, 1050 - 32, 1.0, 1357, 1018},  // height limits; 32 points kept for a title bar
      {1024, 768, 1920, 1050 - 32, 2.0, 1357, 1018},  // the scale cancels out of the shape
      {2000, 500, 1920, 1018, 1.0, 1920, 480},        // width limits
      {0, 768, 1920, 1018, 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the outputs are written even for a game size of zero. In the first
    // case the height of 1018 limits, and 1018 * 1024 / 768 = 1357.3 is cut to 1357.
    int w = -1, h = -1;
    kvl::fit::FitInto(c.gameW, c.gameH, c.availW, c.availH, c.scale, w, h);
    EXPECT_EQ(w, c.w) << c.gameW << "x" << c.gameH;
    EXPECT_EQ(h, c.h) << c.gameW << "x" << c.gameH;
  }
}

TEST(Fit, PointerMapsThroughTheLetterboxAndClamps) {
  // The height limits: 900 * 4 / 3 = 1200 wide, which leaves 200 on each side. The middle then
  // maps to (800 - 200) * 1024 / 1200 = 512, and points in the bars land on the nearest edge.
  const kvl::fit::PointBox box = kvl::fit::LetterboxInPoints(1600, 900, 1024, 768);
  EXPECT_DOUBLE_EQ(box.x0, 200);
  EXPECT_DOUBLE_EQ(box.y0, 0);
  EXPECT_DOUBLE_EQ(box.width, 1200);
  EXPECT_DOUBLE_EQ(box.height, 900);
  struct Case {
    double x, y;
    int gx, gy;
  } cases[] = {
      {200, 0, 0, 0}, {1399, 899, 1023, 767}, {100, 450, 0, 384}, {800, 450, 512, 384}, {1700, 950, 1023, 767},
  };
  for (const Case& c : cases) {
    double gx = -1, gy = -1;
    kvl::fit::MapToGame(c.x, c.y, box, 1024, 768, gx, gy);
    EXPECT_EQ(static_cast<int>(gx), c.gx) << c.x << "," << c.y;
    EXPECT_EQ(static_cast<int>(gy), c.gy) << c.x << "," << c.y;
  }
}

TEST(Fit, PresentBoxPutsBarsOnTheLongSide) {
  // A PixelBox holds two corners, not a corner and a size: 1200 * 4 / 3 = 1600 wide, so it runs
  // from 160 to 160 + 1600 = 1760.
  EXPECT_EQ(kvl::fit::PresentBox(1920, 1200, 1024, 768), (PixelBox{160, 0, 1760, 1200}));
  EXPECT_EQ(kvl::fit::PresentBox(1280, 1024, 1024, 768), (PixelBox{0, 32, 1280, 992}));
  EXPECT_EQ(kvl::fit::PresentBox(1024, 768, 1024, 768), (PixelBox{0, 0, 1024, 768}));
  EXPECT_EQ(kvl::fit::PresentBox(0, 768, 1024, 768), PixelBox{});
}

TEST(Fit, NewGameSizeKeepsTheWindowOnlyAtTheSameShape) {
  EXPECT_TRUE(kvl::fit::SameShape(1024, 768, 1280, 960));
  EXPECT_TRUE(kvl::fit::SameShape(1024, 768, 1366, 1024));  // within 1 %
  EXPECT_FALSE(kvl::fit::SameShape(1024, 768, 1280, 720));
  // A size of zero has no shape and matches nothing.
  EXPECT_FALSE(kvl::fit::SameShape(0, 0, 1280, 960));
}

TEST(Fit, DisplayOptionPicksTheFirstMatch) {
  // Displays are tried in order, each by part of its name and by its number counted from 0. Letter
  // case and hyphens do not matter, so "builtin" finds "Built-in". An empty option matches none.
  struct Case {
    const char* option;
    std::vector<std::string> names;
    int index;
  } cases[] = {
      {"1", {"DP-1", "HDMI-2"}, 0},  // the name holds "1" before number 1 is reached
      {"1", {"Left", "Right"}, 1},
      {"hdmi", {"DP-1", "HDMI-2"}, 1},
      {"builtin", {"DELL U2412M", "Built-in Retina Display"}, 1},
      {"7", {"Left", "Right"}, -1},
      {"", {"Left"}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(kvl::fit::MatchDisplay(c.option, c.names), c.index) << c.option;
}

TEST(Fit, WindowTitle) {
  // The first byte is the length, 5. The "vla" edition ignores this title and uses its own.
  const unsigned char title[] = "\x05Korvo";
  EXPECT_EQ(kvl::WindowTitle("vla", title), "Velloria");
  EXPECT_EQ(kvl::WindowTitle("kvl", title), "Korvo");
}

TEST(Fit, BeforeTheWindowEveryQueryIsEmpty) {
  int w = -1, h = -1, pw = -1, ph = -1, x = -1, y = -1;
  kvl::WindowSizes(w, h, pw, ph);
  kvl::WindowOrigin(x, y);
  // The OR is zero only if all six values are.
  EXPECT_EQ(w | h | pw | ph | x | y, 0);
  double gx = 0, gy = 0;
  // Without a window there is no letterbox, so the position passes through unchanged.
  kvl::MouseToGame(12.5, 7.25, gx, gy);
  EXPECT_EQ(gx, 12.5);
  EXPECT_EQ(gy, 7.25);
  EXPECT_EQ(kvl::MainWindow(), nullptr);
  EXPECT_FALSE(kvl::FitActive());
  EXPECT_FALSE(kvl::ToggleFullScreen());
  EXPECT_EQ(FrontWindow(), nullptr);
  KellsUtilities::URectangle::LongRect r{};
  GrafPort other{};
  EXPECT_EQ(NS_Tessel::GetClientRect(&other, &r), 0);
  EXPECT_EQ(NS_Tessel::ShowWindow(&other, 5), 0);
}

}  // namespace
