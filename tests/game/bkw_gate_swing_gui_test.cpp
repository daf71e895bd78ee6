// A converted sibling-game world played by kvl_launcher_kit under Xvfb with the mod "bkw-worlds"
// on, its level model holding a gate leaf, an obstacle with a mask and a tunnel top on land outside
// the park. The player buys the land beside them with the ride list's land tool; the dumped frames
// show the gate leaf swing open over the passes that follow, and the obstacle and the top gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/kit/bkw_scenery_world.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Rgba;

constexpr Rgba kGateColour{230, 30, 30, 255}, kShutColour{30, 40, 230, 255}, kTopColour{240, 220, 20, 255};

class BkwGateSwingRun : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }
  fs::path Data() const { return dir_ / "data"; }
  // The kit's data folder with the converted world as the lobby's one island, the mod on, and the
  // park screen's menus and ride list.
  void Write(const std::vector<kvl::kit::BkwSceneryItem>& items) {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    kvl::kit::AddDigitFonts(kit);
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(kvl::kit::GlobalParkValues{}));
    kvl::kit::ThemeDescriptor world;
    world.Island(0, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{kvl::kit::kBkwSceneryWorld, world}});
    kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::WritePlayerProfile(kvl::kit::UsersFolder(Data(), kvl::kit::Edition::Eur), kvl::kit::PlayerProfile{});
    std::ofstream(Data() / "launcher.ini", std::ios::app) << "mod.bkw-worlds=1\nwasd_camera=1\n";
    kvl::kit::WriteBkwSceneryWorld(Data() / "assets" / "bkw", items);
  }
  // A run of the given passes after the way in through the lobby, frames dumped into `frames`.
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& extra, const std::string& frames) {
    std::vector<std::string> args = {"--data",       Data().string(), "--play",    "eur",
                                     "--frames",     std::to_string(passes + kvl::test::kParkLater),
                                     "--renderer",   "opengl",        "--resolution", "640x480",
                                     "--windowed",   "--dump-frames", (dir_ / frames).string()};
    const std::vector<std::string> in = kvl::test::IntoThePark();
    args.insert(args.end(), in.begin(), in.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", "31000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""},
                                                          {"KVL_BKW_ROOT", ""}},
                                                         180);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

// The level's items beside the park's land, each a box in a colour of its own: a gate leaf of 2 x 1
// cells that swings a quarter turn about its upright, an obstacle blocking its one cell (a mask)
// and a tunnel top.
std::vector<kvl::kit::BkwSceneryItem> Items() {
  return {
      {"bkwgate 74 60 2 1 0 0 0 1 0 0.7071068 0 0.7071068", {740, 0, 600}, {0, 0, 0}, {20, 15, 2}, kGateColour},
      {"bkwshut 76 58 1 1 1", {765, 0, 575}, {0, 0, 0}, {8, 8, 8}, kShutColour},
      {"bkwtop 71 57 3 2 71 57 2 2 7.5 f 9", {710, 0, 570}, {0, 0, 0}, {20, 5, 20}, kTopColour},
  };
}

// The player pans the camera (D, then W) until it looks at the park's fence corner near cell (70, 64)
// with the items on the land outside it; opens the ride list (B), its scenery page (the fourth
// category button) and takes the land tool (the page's first row); then a click on the fence's
// corner and one on the land beyond the items buys that land.
constexpr int kBuy = 210, kPasses = 260;
const std::vector<std::string> kInput = {
    "--move", "320,240" + kvl::test::At(2), "--hold", "D" + kvl::test::During(4, 74),
    "--hold", "W" + kvl::test::During(76, 170),
    "--key", "b" + kvl::test::At(190), "--move", "529,77" + kvl::test::At(192), "--click", "529,77" + kvl::test::At(194),
    "--move", "350,139" + kvl::test::At(196), "--click", "350,139" + kvl::test::At(198),
    "--move", "265,140" + kvl::test::At(202), "--click", "265,140" + kvl::test::At(204),
    "--move", "560,380" + kvl::test::At(208), "--click", "560,380" + kvl::test::At(kBuy),
    "--move", "320,300" + kvl::test::At(214), "--dump-every", "2", "--dump-limit", "400"};

// Pixels of the box x0..x1, y0..y1 of the colour's hue.
int CountOfHue(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1, const Rgba& c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += kvl::test::OfHue(f.At(x, y), c.r, c.g, c.b);
  return n;
}
// The leaf standing across the view (shut), and turned towards the camera (open).
int LeafAcross(const kvl::test::FrameShot& f) { return CountOfHue(f, 400, 245, 485, 290, kGateColour); }
int LeafTurned(const kvl::test::FrameShot& f) { return CountOfHue(f, 365, 300, 395, 385, kGateColour); }

TEST_F(BkwGateSwingRun, BuyingTheLandBesideTheItemsSwingsTheGateOpenAndTakesTheObstacleAndTheTopAway) {
  Write(Items());
  const kvl::test::ChildResult r = Play(kPasses, kInput, "frames");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The land was paid for.
  const std::string bank = "0 visitors and ";
  const size_t at = log_.find(bank);
  ASSERT_NE(at, std::string::npos) << log_;
  EXPECT_LT(std::atoi(log_.c_str() + at + bank.size()), 100000) << log_;

  // A frame is dumped only when the picture changed; the park's pass of each.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  const std::vector<int> passes = kvl::test::ParkPassesOfDumps(log_);
  ASSERT_EQ(frames.size(), passes.size()) << log_;
  ASSERT_GT(passes.size(), 2u) << log_;
  size_t before = 0;
  while (before + 1 < passes.size() && passes[before + 1] <= kBuy) ++before;
  ASSERT_LE(passes[before], kBuy) << log_;
  const kvl::test::FrameShot shut = kvl::test::LoadFrameShot(frames[before]), open = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shut.w, 640) << frames[before];
  ASSERT_EQ(open.w, 640) << frames.back();
  // Before the purchase: the leaf across the view, the obstacle and the tunnel top standing.
  EXPECT_GT(LeafAcross(shut), 2000);
  EXPECT_EQ(LeafTurned(shut), 0);
  EXPECT_GT(CountOfHue(shut, 495, 350, 575, 415, kShutColour), 1500);
  EXPECT_GT(CountOfHue(shut, 205, 325, 325, 440, kTopColour), 8000);
  // At rest after it: the leaf turned a quarter, the obstacle and the top gone.
  EXPECT_EQ(LeafAcross(open), 0);
  EXPECT_GT(LeafTurned(open), 1000);
  EXPECT_EQ(CountOfHue(open, 495, 350, 575, 415, kShutColour), 0);
  EXPECT_EQ(CountOfHue(open, 205, 325, 325, 440, kTopColour), 0);
  // The swing takes 40 frames (a pass each): the picture stops changing that long after the
  // purchase, and halfway the leaf stands between shut and open.
  EXPECT_GE(passes.back(), kBuy + 36) << log_;
  EXPECT_LE(passes.back(), kBuy + 44) << log_;
  size_t half = before;
  while (half + 1 < passes.size() && passes[half + 1] <= kBuy + 20) ++half;
  const kvl::test::FrameShot swinging = kvl::test::LoadFrameShot(frames[half]);
  ASSERT_EQ(swinging.w, 640) << frames[half];
  EXPECT_LT(LeafAcross(swinging), LeafAcross(shut) * 9 / 10) << frames[half];
  EXPECT_GT(LeafAcross(swinging) + LeafTurned(swinging), 500) << frames[half];
  EXPECT_LT(LeafTurned(swinging), LeafTurned(open)) << frames[half];
}

}  // namespace
