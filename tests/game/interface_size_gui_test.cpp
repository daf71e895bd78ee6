// The park's interface at the launcher's 70 % interface size, played by kvl_launcher_kit under Xvfb
// on the data folder kvl_kit_write makes: the smaller interface covers fewer pixels, so its text takes
// the fonts of the smaller text size, and the date in the park's corner panel reads whole in that
// size's condensed date font; the main menu stands in the middle of the taller unit space.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/kit/text_fonts.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool Dark(const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }

// Where the text stands in the area, its letters `advance` pixels apart, drawn pixel for pixel in
// the kit's alphabet (lit pixels dark, clear ones not).
int TextCount(const kvl::test::FrameShot& f, const std::u16string& text, int advance, int x0, int y0, int x1, int y1) {
  int found = 0;
  const int width = static_cast<int>(text.size()) * advance;
  for (int y = y0; y + kvl::kit::kTextGlyphHeight <= y1; ++y)
    for (int x = x0; x + width <= x1; ++x) {
      bool same = true;
      for (size_t i = 0; same && i < text.size(); ++i) {
        const kvl::kit::TextGlyphRows rows = kvl::kit::TextGlyph(text[i]);
        for (int gy = 0; same && gy < kvl::kit::kTextGlyphHeight; ++gy)
          for (int gx = 0; same && gx < kvl::kit::kTextGlyphWidth; ++gx)
            same = Dark(f.At(x + static_cast<int>(i) * advance + gx, y + gy)) == ((rows[gy] & (0x10 >> gx)) != 0);
      }
      found += same;
    }
  return found;
}

// The kit's level played into the park at the 70 % interface size, from a kit folder written in DIR,
// for FRAMES passes with MORE options after the way in; the run's log in *LOG.
void PlayAtSeventy(const fs::path& dir, int frames, const std::vector<std::string>& more, std::string* log) {
  const fs::path data = dir / "data";
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
  std::ofstream(data / "launcher.ini", std::ios::binary | std::ios::app) << "interface_size=70\n";
  fs::create_directories(dir / "home");
  std::vector<std::string> args = {"--data",     data.string(), "--play",       "eur",     "--frames",
                                   std::to_string(frames), "--renderer", "opengl", "--resolution", "640x480",
                                   "--windowed"};
  const std::vector<std::string> in = kvl::test::first_hour::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  args.insert(args.end(), more.begin(), more.end());
  const kvl::test::ChildResult r =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, kvl::test::KitPlayEnvironment(dir), 180);
  *log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << *log;
}

TEST(InterfaceSize, TheCornerPanelsDateReadsWholeAtSeventyPercent) {
  kvl::test::TempDir dir;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(PlayAtSeventy(dir.path(), 110, {"--dump-frames", (dir / "frames").string(), "--dump-every", "10"}, &log));
  ASSERT_NE(log.find("interface size: 70%"), std::string::npos) << log;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir / "frames");
  ASSERT_FALSE(frames.empty()) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shot.w, 640);
  // The corner panel (lower left at 70 %): the park's first day, every letter of it.
  EXPECT_EQ(TextCount(shot, u"1/1/2000", kvl::kit::kTextGlyphWidth, 0, 340, 160, 420), 1) << frames.back();
}

// The main menu at the same size stands in the middle of the picture both ways, as the dialogs do:
// Escape brings it up over the park, its items one column from "Load park" at height 82 down to
// "Quit" at 226 (they stand at the top of the picture at full size), and a click on "Options" where
// it shows at height 153 opens the options panel.
TEST(InterfaceSize, TheMainMenuStandsInTheMiddleAndTakesItsClicksThere) {
  kvl::test::TempDir dir;
  std::string log;
  ASSERT_NO_FATAL_FAILURE(PlayAtSeventy(
      dir.path(), 100, {"--key", "esc@80", "--move", "320,153@84", "--click", "320,153@86", "--move", "300,300@88"}, &log));
  ASSERT_NE(log.find("interface: main menu up"), std::string::npos) << log;
  const bool options = log.find("interface: options panel up") != std::string::npos;
  std::printf("a click at height 153 on the menu %s\n", options ? "opened the options panel" : "opened no options panel");
  EXPECT_TRUE(options) << log;
}

}  // namespace
