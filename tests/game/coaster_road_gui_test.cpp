// The coaster as a player builds it, played by kvl_launcher_kit under Xvfb on the data folder
// kvl_kit_write makes, through the real interface only (scripted clicks and keys): a path from the
// gates and an avenue, the camera walked forward, the coaster's station bought from the ride list,
// turned and placed with its queue and exit path, its pylons laid from the station's pylon through
// the editor until the track closes, the editor left, and the park opened and sped up. Visitors
// queue, pay and ride: the log's tally of the coaster, the train between dumped frames and the
// riders' screams and the trains' rattle in the sound device's capture tell it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/park_items.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The rest of the line after the text's first appearance, empty without it.
std::string After(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const size_t from = at + text.size();
  return log.substr(from, log.find('\n', from) - from);
}

// The camera's view once it has walked forward from the gates: the avenue's row 24 crosses the
// picture at height 375 and the gate path's column 47 runs up its middle; farther rows stand
// higher and narrower. Each place below is a cell of the park in that view.
struct Cell {
  const char* where;  // the cell, for the reader
  const char* at;     // its place on the 640 x 480 picture
};
// The station facing the avenue (turned twice), its queue to the avenue at (48,24), its exit path
// from (46,25) to the avenue; then the station's western pylon (45,28), which a click turns into
// the coaster editor, and the loop's pylons west, north, east and back to the station's eastern
// pylon (49,28), where the track closes.
constexpr Cell kStation{"47,27", "320,252"}, kQueue{"48,24", "381,375"}, kExitFrom{"46,25", "263,331"},
    kExitTo{"46,24", "259,375"}, kStationPylon{"45,28", "236,207"};
constexpr Cell kLoop[] = {{"42,28", "86,218"}, {"40,31", "47,129"}, {"43,34", "190,56"}, {"51,34", "450,56"},
                          {"54,31", "593,129"}, {"52,28", "554,218"}, {"49,28", "414,218"}};

std::string At(const char* where, int pass) { return std::string(where) + "@" + std::to_string(pass); }

// The passes of the run: the way into the park and the paths as the first hour lays them, the
// camera's walk, the coaster, the park opened, and the month that follows.
constexpr int kEditor = 203, kPasses = 2200;

std::vector<std::string> BuildAndOpenTheCoaster() {
  std::vector<std::string> input = {
      // The player logs in, picks the jungle island; the view comes back to the gates.
      "--click", "415,37@20", "--key", "return@30", "--move", "320,240@40", "--move", "300,220@80", "--move",
      "320,240@82", "--key", "home@84",
      // The gate path (47,18) to (47,24) and the avenue along row 24, then the tool put down.
      "--move", "320,205@92", "--click", "320,205@94", "--move", "320,50@96", "--click", "320,50@98", "--move",
      "110,50@100", "--click", "110,50@102", "--move", "530,50@104", "--click", "530,50@106", "--move",
      "320,300@108", "--key", "esc@110",
      // The camera walks forward over the avenue.
      "--hold", "Keypad 8@115-121",
      // The coaster from the ride list (its second row), turned twice, placed, its queue and exit.
      "--key", "b@136", "--move", "340,152@138", "--click", "340,152@140", "--key", ",@141", "--key", ",@143",
      "--move", At(kStation.at, 145), "--click", At(kStation.at, 147), "--move", At(kQueue.at, 150), "--click",
      At(kQueue.at, 152), "--move", At(kExitFrom.at, 155), "--click", At(kExitFrom.at, 158), "--move",
      At(kExitTo.at, 161), "--click", At(kExitTo.at, 164),
      // Back at the gates, where the pointer rests off the ground, Escape puts the path tool down;
      // the same walk forward gives the same view.
      "--key", "home@166", "--move", "320,300@168", "--key", "esc@170", "--key", "esc@174", "--hold",
      "Keypad 8@178-184",
      // A click on the station's pylon opens the editor.
      "--move", At(kStationPylon.at, kEditor - 3), "--click", At(kStationPylon.at, kEditor)};
  int pass = kEditor + 7;
  for (const Cell& pylon : kLoop) {
    input.insert(input.end(), {"--move", At(pylon.at, pass), "--click", At(pylon.at, pass + 3)});
    pass += 8;
  }
  // Escape leaves the editor; Ctrl+O opens the park and keypad plus speeds the game to its top.
  input.insert(input.end(), {"--move", "100,250@264", "--key", "esc@268", "--hold", "ctrl@272-278", "--key", "o@274",
                             "--key", "Keypad +@280", "--key", "Keypad +@282", "--key", "Keypad +@284", "--key",
                             "Keypad +@286", "--dump-every", "20", "--dump-limit", "200"});
  return input;
}

// The coaster's cars in a frame: the pixels of their sides' grey in the area west of the station,
// where no path runs and no visitor walks; their count and middle.
struct Cars {
  int count = 0;
  double x = 0, y = 0;
};
Cars CarsIn(const kvl::test::FrameShot& f) {
  Cars c;
  for (int y = 40; y < 240; ++y)
    for (int x = 0; x < 250; ++x) {
      const uint8_t* p = f.At(x, y);
      if (std::abs(p[0] - 96) <= 6 && std::abs(p[1] - 96) <= 6 && std::abs(p[2] - 96) <= 6) ++c.count, c.x += x, c.y += y;
    }
  if (c.count) c.x /= c.count, c.y /= c.count;
  return c;
}

TEST(CoasterRoad, BuiltThroughTheEditorItRunsWithScreamingRidersAndTakesMoney) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  const kvl::test::ChildResult written = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {data.string()}, {}, 120);
  ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
  fs::create_directories(dir / "home");
  std::vector<std::string> args = {"--data",       data.string(), "--play",   "eur", "--frames", std::to_string(kPasses),
                                   "--renderer",   "opengl",      "--resolution", "640x480", "--windowed",
                                   "--dump-frames", (dir / "frames").string()};
  const std::vector<std::string> input = BuildAndOpenTheCoaster();
  args.insert(args.end(), input.begin(), input.end());
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "100000"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"KVL_SOUND_CAPTURE", (dir / "capture").string()},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}},
                                                       240);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  EXPECT_NE(log.find("launcher: 0 of "), std::string::npos) << log;  // no stand-in was reached

  // The coaster's tally as the park is left: visitors rode it and each paid its price.
  unsigned customers = 0, taken = 0;
  const std::string tally = After(log, "debug: attraction " + std::to_string(kvl::kit::kParkCoaster) + ": ");
  ASSERT_EQ(std::sscanf(tally.c_str(), "%u customers, %u taken", &customers, &taken), 2) << log;
  EXPECT_GT(customers, 0u) << tally;
  for (const kvl::kit::ParkPrice& p : kvl::kit::kParkPrices)
    if (p.type == kvl::kit::kParkCoaster) EXPECT_EQ(taken, customers * static_cast<unsigned>(p.price)) << tally;

  // Its train on the track west of the station, in two frames one after the other, moved.
  double farthest = 0;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir / "frames");
  ASSERT_GT(frames.size(), 20u);
  Cars last;
  for (const fs::path& frame : frames) {
    const Cars now = CarsIn(kvl::test::LoadFrameShot(frame));
    if (now.count >= 30 && last.count >= 30) farthest = std::max(farthest, std::hypot(now.x - last.x, now.y - last.y));
    last = now;
  }
  EXPECT_GT(farthest, 20.0);

  // The device played the running trains' rattle, from the theme's ride sounds, and the riders'
  // screams.
  const std::string captured = kvl::test::ReadFile(dir / "capture");
  const std::vector<uint8_t> rattle = kvl::kit::CoasterRattleSample().data, scream = kvl::kit::ScreamSample().data;
  EXPECT_NE(captured.find(std::string(rattle.begin(), rattle.begin() + 400)), std::string::npos) << captured.size();
  EXPECT_NE(captured.find(std::string(scream.begin(), scream.begin() + 400)), std::string::npos) << captured.size();
}

}  // namespace
