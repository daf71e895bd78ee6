// A converted sibling-game world played by kvl_launcher_kit under Xvfb with the mod "bkw-worlds" on:
// the kit writes the world into the data folder's content root as the converter leaves it, its level
// model holding a gate leaf, an obstacle with a mask and a tunnel top on land the park holds beyond
// its starting fence, and a second gate leaf on land outside the park. The player logs in, picks the
// world's island and pans the camera over the items; against the same level whose boxes stand under
// plain names, the frame shows the reached gate turned a quarter, the obstacle and the tunnel top
// gone (the ground under the top raised to it), and the gate outside the park as it stood. A park
// saved there and loaded after the world was converted anew is repaired on load, the log says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/kit/bkw_scenery_world.h"
#include "tests/kit/game_data.h"
#include "tests/kit/load_repair_files.h"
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

constexpr Rgba kGateColour{230, 30, 30, 255}, kShutColour{30, 40, 230, 255}, kOutsideColour{230, 30, 230, 255},
               kTopColour{240, 220, 20, 255};

class BkwSceneryRun : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }
  // The kit's data folder with the converted world as the lobby's one island and the mod on.
  fs::path DataFolder(const std::vector<kvl::kit::BkwSceneryItem>& items, bool menus = false) {
    const fs::path data = dir_ / "data";
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit);
    if (menus) {
      // The main menu, the save and load panels; the kit's fonts draw digits only, so the menu's
      // load and save items are written in digits.
      kvl::kit::AddParkScreenMeshes(kit);
      kvl::kit::AddDigitFonts(kit);
      kit.Text(1006, 3, u"1111");
      kit.Text(1006, 4, u"2222");
    }
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(kvl::kit::GlobalParkValues{}));
    kvl::kit::ThemeDescriptor world;
    world.Island(0, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{kvl::kit::kBkwSceneryWorld, world}});
    kit.WriteDataFolder(data, kvl::kit::Edition::Eur);
    kvl::kit::WritePlayerProfile(kvl::kit::UsersFolder(data, kvl::kit::Edition::Eur), kvl::kit::PlayerProfile{});
    // The letter keys pan the camera.
    std::ofstream(data / "launcher.ini", std::ios::app) << "mod.bkw-worlds=1\nwasd_camera=1\n";
    kvl::kit::WriteBkwSceneryWorld(data / "assets" / "bkw", items);
    return data;
  }
  // A run of the given passes after the way in through the lobby (the passes of the extra input
  // count from the park's first, kvl::test::At).
  kvl::test::ChildResult Play(const fs::path& data, const fs::path& dumps, int frames,
                              const std::vector<std::string>& extra) {
    std::vector<std::string> input = kvl::test::IntoThePark();
    input.insert(input.end(), extra.begin(), extra.end());
    return Run(data, dumps, frames + kvl::test::kParkLater, input, "31000");
  }
  // A run of the given passes with the whole of its input; frames dumped into `dumps` when named.
  kvl::test::ChildResult Run(const fs::path& data, const fs::path& dumps, int passes,
                             const std::vector<std::string>& input, const std::string& clock) {
    std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",
                                     "--frames",     std::to_string(passes),
                                     "--renderer",   "opengl",      "--resolution", "640x480",
                                     "--windowed"};
    if (!dumps.empty()) args.insert(args.end(), {"--dump-frames", dumps.string()});
    args.insert(args.end(), input.begin(), input.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", clock},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""},
                                {"KVL_BKW_ROOT", ""}},
                               120);
  }
  kvl::test::TempDir dir_;
};

// The level's items, each a box: on the park's land past its starting fence (the camera's end view
// looks at cell (53, 12)), a gate leaf of 2 x 1 cells that swings a quarter turn about its upright,
// an obstacle of 3 x 2 cells with a mask and the tunnel top; on land outside the park, another gate
// leaf. With `scenery` false the same boxes stand under plain names: the level as modelled.
std::vector<kvl::kit::BkwSceneryItem> Items(bool scenery) {
  const auto name = [&](const std::string& text) { return scenery ? text : "plain " + text.substr(3); };
  return {
      {name("bkwgate 55 9 2 1 0 0 0 1 0 0.7071068 0 0.7071068"), {550, 0, 90}, {0, 0, 0}, {20, 15, 2}, kGateColour},
      {name("bkwgate 49 13 2 1 0 0 0 1 0 0.7071068 0 0.7071068"), {490, 0, 130}, {0, 0, 0}, {20, 15, 2}, kOutsideColour},
      {name("bkwshut 52 12 3 2 2d"), {520, 0, 120}, {0, 0, 0}, {30, 10, 20}, kShutColour},
      {name("bkwtop 55 11 4 3 56 12 2 2 7.5 f 9"), {560, 0, 120}, {0, 0, 0}, {20, 5, 20}, kTopColour},
  };
}

// Pixels of the box x0..x1, y0..y1 that pass the test.
template <typename Test>
int Count(const kvl::test::FrameShot& shot, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(shot.At(x, y));
  return n;
}
bool Red(const uint8_t* p) { return p[0] > 120 && p[1] < 60 && p[2] < 60; }
bool Yellow(const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] < 80; }
bool Black(const uint8_t* p) { return p[0] + p[1] + p[2] < 30; }

TEST_F(BkwSceneryRun, TheParksLandOpensTheGateHidesTheObstacleAndOpensTheTunnelTop) {
  kvl::test::FrameShot frames[2];
  for (bool scenery : {true, false}) {
    const fs::path data = DataFolder(Items(scenery));
    const fs::path folder = dir_ / (scenery ? "scenery" : "plain");
    // The camera pans back and right (S and D) from the gates until it looks at cell (53, 12).
    const kvl::test::ChildResult r =
        Play(data, folder, 36,
             {"--move", "320,240" + kvl::test::At(2), "--hold", "S" + kvl::test::During(14, 24), "--hold",
              "D" + kvl::test::During(14, 24), "--dump-every", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
    EXPECT_NE(log.find("mods: bkw-worlds on, 3 worlds\n"), std::string::npos) << log;
    EXPECT_NE(log.find("data:levels:arabian:Terrain:Base.md2 (Ok)"), std::string::npos) << log;
    EXPECT_NE(log.find("camera left looking at 530.20, 119.80"), std::string::npos) << log;
    const std::vector<fs::path> dumped = kvl::test::DumpedFrames(folder);
    ASSERT_FALSE(dumped.empty()) << log;
    frames[scenery ? 0 : 1] = kvl::test::LoadFrameShot(dumped.back());
    ASSERT_EQ(frames[scenery ? 0 : 1].w, 640) << dumped.back();
    fs::remove_all(data);
  }
  const kvl::test::FrameShot& open = frames[0];
  const kvl::test::FrameShot& plain = frames[1];
  // The reached gate leaf: standing across the view as modelled, turned a quarter about its upright
  // (towards the camera) in the converted world, still drawn.
  EXPECT_GT(Count(plain, 480, 330, 550, 370, Red), 400);
  EXPECT_EQ(Count(open, 480, 330, 550, 370, Red), 0);
  EXPECT_GT(Count(open, 420, 390, 470, 470, Red), 500);
  EXPECT_EQ(Count(plain, 420, 390, 470, 470, Red), 0);
  // The obstacle beside the park's land: gone.
  EXPECT_GT(Count(plain, 280, 150, 400, 230, Black), 5000);
  EXPECT_EQ(Count(open, 280, 150, 400, 230, Black), 0);
  // The tunnel top: gone, and the ground under it raised, so that part of the frame changes.
  EXPECT_GT(Count(plain, 450, 165, 535, 230, Yellow), 3000);
  EXPECT_EQ(Count(open, 450, 165, 535, 230, Yellow), 0);
  // The gate leaf on land outside the park: as modelled in both (its box's inside; the edges of the
  // kit's boxes are drawn with a sliver of a neighbouring texture).
  EXPECT_GT(Count(open, 150, 165, 225, 195, Black), 2000);
  EXPECT_GT(Count(plain, 150, 165, 225, 195, Black), 2000);
  int same = 0, area = 0;
  for (int y = 165; y < 195; ++y)
    for (int x = 150; x < 225; ++x, ++area) same += std::equal(open.At(x, y), open.At(x, y) + 3, plain.At(x, y));
  EXPECT_EQ(same, area);
}

// A park saved on the converted world by an earlier converter's level, loaded again after the
// world was converted anew, both through the main menu: the new level shuts cell (30, 30), which the
// world's attribute map marks as a bridge walkway (0x80), while the saved park holds it as plain
// land. The load puts the shut cell back and repairs the walkway, naming it in the log.
TEST_F(BkwSceneryRun, AParkSavedOnTheWorldIsRepairedOnLoad) {
  std::string attributes(size_t{128} * 128, '\0');
  attributes[size_t{30} * 128 + 30] = '\x80';
  const fs::path data = DataFolder(Items(true), true);
  kvl::kit::WriteBkwSceneryWorld(data / "assets" / "bkw", Items(true), attributes);
  // The player logs in (pass 20) and picks the island (Return); the park runs by pass 80. The save:
  // Escape, the menu's save item, a name typed, OK.
  const kvl::test::ChildResult saved =
      Run(data, {}, 110,
          {"--click", "415,37@20", "--key", "return@30", "--key", "esc@90", "--click", "320,32@93", "--type",
           "2468@95", "--click", "531,241@104"},
          "100000");
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const fs::path save = data / "saves" / "eur" / "save" / "users" / "1Kit" / "arabian" / "2468.KVLS";
  const std::string saveLog = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_TRUE(fs::exists(save)) << saveLog;
  EXPECT_EQ(saveLog.find("bridge walkway"), std::string::npos) << saveLog;

  // The world converted anew: its level shuts the walkway's cell.
  std::vector<kvl::kit::BkwSceneryItem> items = Items(true);
  items.push_back({kvl::kit::ShutCellsName(30, 30, 1, 1, {true}), {300, 0, 300}, {}, {}, kOutsideColour});
  kvl::kit::WriteBkwSceneryWorld(data / "assets" / "bkw", items, attributes);
  // The load: Escape, the menu's load item, a click on the list's first row.
  const kvl::test::ChildResult loaded =
      Run(data, {}, 100,
          {"--click", "415,37@20", "--key", "return@30", "--key", "esc@80", "--click", "320,11@83", "--click",
           "150,77@88"},
          "100000");
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  // Entering the island loads the park the player left there (the saved one), and the menu's load
  // loads it again: each load repairs the walkway.
  const std::string line = "debug: port: bkw-worlds: 1 bridge walkway cells (0 of them path) made footbridge cells\n";
  const size_t click = log.find("scripted click: pointer to (150, 77)");
  ASSERT_NE(click, std::string::npos) << log;
  EXPECT_NE(log.rfind(line, click), std::string::npos) << log;
  EXPECT_NE(log.find(line, click), std::string::npos) << log;
  EXPECT_NE(log.find("from the saved fly zone", click), std::string::npos) << log;
}

}  // namespace
