// The game shell over the content kit: the kit's balance files read back by the game's own reader,
// its level texture tables, and the kit's data folder played end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_text.h"
#include "game/shell/shell_balance.h"
#include "tests/game/into_the_park.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/texture_table.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using KitTables = kvl::test::RootsTest;

int32_t IntOf(CBalanceTable& table, const char* group, const char* field) {
  int entry = -1;
  if (!table.LocateBalanceTableRow(group, field, &entry, 0, 0)) return -999;
  return table.Refs()[entry].value->i;
}

TEST_F(KitTables, TheKitsBalanceFilesLoad) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Sam("data:levels:jungle:Standard.sam").Set("Costs.QueueCell", 7);
  data.WriteGameFolder(game());
  EXPECT_EQ(gSoundBalance.Load("data:sound.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  EXPECT_EQ(gOnlineBalance.Load("data:online.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  for (const char* options : {"data:low.sam", "data:med.sam", "data:high.sam"})
    EXPECT_EQ(gOptionsBalance.Load(options, LOAD_REPLACE), 1) << options << " " << BalanceLastDiagnostic();
  EXPECT_EQ(gHoardingsBalance434C.Load("data:levels:jungle:hoardings.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  EXPECT_EQ(gHoardingsBalance4130.Load("data:levels:jungle:endhoardings.sam", LOAD_REPLACE), 1);
  ASSERT_EQ(gMainBalance.Load("data:levels:Standard.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  ASSERT_EQ(gMainBalance.Load("data:levels:jungle:Standard.sam", LOAD_OVERLAY), 1) << BalanceLastDiagnostic();
  EXPECT_EQ(IntOf(gMainBalance, "Costs", "PathCell"), 10);
  EXPECT_EQ(IntOf(gMainBalance, "Costs", "QueueCell"), 7);
  EXPECT_EQ(IntOf(gMainBalance, "MapInfo", "HeightfieldWidth"), 128);
}

TEST_F(KitTables, TextureTablesGoIntoTheGameFolder) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.TextureTable("data:levels:jungle:Terrain:jungle.tct", kvl::kit::TextureTable().Group("QueueTex").Item(2, "q.tga"));
  data.WriteGameFolder(game());
  ASSERT_EQ(ParseLevelTCT("data:levels:jungle:Terrain:jungle.tct", &gExtraTextureTable), 1);
  ASSERT_EQ(gExtraTextureTable.groups[1].count, 1);
  EXPECT_STREQ(ExtraTextureName(gExtraTextureTable.groups[1].items[0]), "q.tga");
  FreeHFieldTextureTable();
}

// The flight steps the flying rides ran before their level was left, -1 without the line.
long FlightSteps(const std::string& log) {
  const std::string head = "debug: port: flying rides closed after ";
  const size_t at = log.find(head);
  return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + head.size(), nullptr, 10);
}

TEST(KitPlay, TheEuropeanEditionPlaysOnTheFixedClock) {
  kvl::test::TempDir dir;
  const fs::path data = kvl::test::FreshDataFolder(kvl::kit::Minimal(), dir / "data");
  fs::create_directories(dir / "home");
  // The park's own passes; the way in through the lobby comes before them.
  const int frames = 30;
  std::vector<std::string> args = {"--data", data.string(), "--play", "eur", "--frames",
                                   std::to_string(frames + kvl::test::kParkLater), "--resolution", "640x480"};
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"SDL_VIDEO_DRIVER", "offscreen"},
                                                        {"KVL_FIXED_CLOCK", "31000"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  // The lobby read its descriptor, and the player walked in to the jungle island.
  EXPECT_EQ(log.find("lobby: no lobby descriptor"), std::string::npos) << log;
  EXPECT_EQ(log.find("lobby: lobby.txt gives no"), std::string::npos) << log;
  // Ten passes of films, lobby and level load; then a step a pass, the first park frame two.
  EXPECT_EQ(FlightSteps(log), (frames - 9) / 2) << log;
  // The kit's level: the ten services take the ids 1 to 10, the gates 11 and the lights 12; the world
  // turns, and leaving the level deletes its things.
  const std::string left = "debug: level left after " + std::to_string((frames - 9) / 8) + " game turns";
  EXPECT_NE(log.find(left), std::string::npos) << log;
}

// P reaches the system table through the game object's typing handler: the park pauses, so no
// step and no game turn runs after it.
TEST(KitPlay, PPausesTheParkThroughTheSystemTable) {
  kvl::test::TempDir dir;
  const fs::path data = kvl::test::FreshDataFolder(kvl::kit::Minimal(), dir / "data");
  fs::create_directories(dir / "home");
  const int frames = 40;
  std::vector<std::string> args = {"--data",   data.string(), "--play", "eur", "--frames",
                                   std::to_string(frames + kvl::test::kParkLater), "--resolution", "640x480", "--key",
                                   "p" + kvl::test::At(12)};
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"SDL_VIDEO_DRIVER", "offscreen"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"KVL_FIXED_CLOCK", "31000"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find("debug: level left after 0 game turns"), std::string::npos) << log;
  EXPECT_LT(FlightSteps(log), (frames - 9) / 2) << log;
}

}  // namespace
