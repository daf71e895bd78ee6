// The park screen's interface drawn by the engine: the kit level played by kvl_launcher_kit under
// Xvfb on both renderers (llvmpipe, lavapipe) with the kit's interface models, checked on its dumped
// frames: the main panel's models in their colours where the panel's script places them, the cash
// digits drawn in the cash window, and equal runs on the fixed clock giving equal bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/kit/font.h"
#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PanelFrames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    kit_ = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit_);
    kvl::kit::AddParkScreenMeshes(kit_);
    kvl::kit::AddDigitFonts(kit_);
    fs::create_directories(dir_ / "home");
  }
  // A run of the given passes of the park, after the way in through the lobby, in a data folder of
  // its own ("<run>-data").
  kvl::test::ChildResult Play(const std::string& run, int frames) {
    const fs::path data = kvl::test::FreshDataFolder(kit_, dir_ / (run + "-data"));
    std::vector<std::string> args = {"--data",       data.string(), "--play", "eur", "--frames",
                                     std::to_string(frames + kvl::test::kParkLater), "--renderer", GetParam(),
                                     "--resolution", "640x480", "--windowed", "--dump-frames", (dir_ / run).string()};
    const std::vector<std::string> in = kvl::test::IntoThePark();
    args.insert(args.end(), in.begin(), in.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "31000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""}},
                               120);
  }
  kvl::kit::GameData kit_;
  kvl::test::TempDir dir_;
};

// A game pixel of a point in interface units on the 640 x 480 game picture.
struct Spot {
  int x, y;
};
Spot PixelOf(int unitX, int unitY) { return Spot{unitX * 640 / 2048, unitY * 480 / 1536}; }

// Of a colour's hue: the models are lit by the level's lights, so their texture colour comes out
// darker, but in the same proportions.
bool Near(const uint8_t* p, const kvl::kit::Rgba& c) { return kvl::test::OfHue(p, c.r, c.g, c.b); }

// Pixels of the rectangle (interface units) whose colour is near the given one.
int CountNear(const kvl::test::FrameShot& shot, int left, int top, int right, int bottom, const kvl::kit::Rgba& c) {
  const Spot a = PixelOf(left, top), b = PixelOf(right, bottom);
  int n = 0;
  for (int y = a.y; y < b.y; ++y)
    for (int x = a.x; x < b.x; ++x) n += Near(shot.At(x, y), c);
  return n;
}

TEST_P(PanelFrames, TheMainPanelAndItsCashShowAndRepeat) {
  for (int run = 0; run < 2; ++run) {
    const std::string name = "panel" + std::to_string(run);
    const kvl::test::ChildResult r = Play(name, 16);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  ASSERT_GE(kvl::test::DumpedFrames(dir_ / "panel0").size(), 2u);
  EXPECT_TRUE(kvl::test::SameFrames(dir_ / "panel0", dir_ / "panel1"));
  const std::string log = kvl::test::ReadFile(dir_ / "panel0-data" / "logs" / "launcher.log");
  const fs::path last = kvl::test::DumpedFrames(dir_ / "panel0").back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
  ASSERT_EQ(shot.w, 640) << last;
  ASSERT_EQ(shot.h, 480) << last;

  // The panel's body (window 29) where none of its children lies over it, and one of its buttons.
  const kvl::kit::Rgba body = kvl::kit::UiModelColour(kvl::kit::kMainPanelBodyHash);
  const int bodyArea = (PixelOf(150, 1075).x - PixelOf(40, 990).x) * (PixelOf(150, 1075).y - PixelOf(40, 990).y);
  EXPECT_GE(CountNear(shot, 40, 990, 150, 1075, body) * 10, bodyArea * 9) << last << "\n" << log;
  const kvl::kit::Rgba button = kvl::kit::UiModelColour(0x2135e13du);
  EXPECT_GT(CountNear(shot, 180, 1130, 280, 1230, button), 0) << last;
  // The kit park starts in funds: the cash picture shows its first frame, not the debt frame.
  EXPECT_GT(CountNear(shot, 50, 70, 230, 250, kvl::kit::UiModelColour(kvl::kit::kCashPictureHash, 0)), 0) << last;
  EXPECT_EQ(CountNear(shot, 50, 70, 230, 250, kvl::kit::UiModelColour(kvl::kit::kCashPictureHash, 1)), 0) << last;

  // The cash digits: bright text pixels in the cash window (window 47) over the darker park.
  const Spot a = PixelOf(258, 60), b = PixelOf(720, 260);
  int bright = 0;
  for (int y = a.y; y < b.y; ++y)
    for (int x = a.x; x < b.x; ++x) {
      const uint8_t* p = shot.At(x, y);
      bright += p[0] > 200 && p[1] > 150;
    }
  EXPECT_GT(bright, 20) << last << ": no digits in the cash window";
}

// A language's font whose 0 is a glyph of 400 rows, taller than any line can be (a font from a
// translation pack is outside input): the glyph is refused, so the cash window shows its other
// digits, each 10 rows high, and no bar running down from the line.
TEST_P(PanelFrames, ADigitGlyphTallerThanALineIsNotDrawn) {
  std::vector<kvl::kit::Glyph> glyphs(255);
  for (uint16_t i = 0; i < glyphs.size(); ++i) {
    kvl::kit::Glyph& g = glyphs[i];
    const uint16_t c = i + 1;
    g.code = c;
    const bool shown = (c >= '0' && c <= '9') || c == '-' || c == ',' || c == '.';
    g.width = shown ? 6 : 1;
    g.height = c == '0' ? 400 : shown ? 10 : 1;
    g.advance = shown ? 8 : 4;
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, shown ? 15 : 0);
  }
  const std::string font = kvl::kit::Font(16, glyphs);
  for (uint32_t id = 1021; id <= 1052; ++id) kit_.Language("English").Font(id, font);
  const kvl::test::ChildResult r = Play("tall", 16);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path last = kvl::test::DumpedFrames(dir_ / "tall").back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
  ASSERT_EQ(shot.w, 640) << last;
  // The bright text pixels of the cash window: the rows they span.
  const Spot a = PixelOf(258, 60), b = PixelOf(720, 260);
  int bright = 0, top = b.y, bottom = a.y;
  for (int y = a.y; y < b.y; ++y)
    for (int x = a.x; x < b.x; ++x) {
      const uint8_t* p = shot.At(x, y);
      if (p[0] > 200 && p[1] > 150) {
        ++bright;
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  EXPECT_GT(bright, 20) << last << ": the cash's other digits are drawn";
  EXPECT_LE(bottom - top, 12) << last << ": text rows " << top << " to " << bottom;
}

INSTANTIATE_TEST_SUITE_P(Renderers, PanelFrames, testing::Values("opengl", "vulkan"));

}  // namespace
