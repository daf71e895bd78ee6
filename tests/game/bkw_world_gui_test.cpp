// A converted sibling-game world played by kvl_launcher_kit under Xvfb: the kit's data folder with the
// mod "bkw-worlds" on and a converted-content root whose world "arabian" carries its own visitor
// types, umbrellas and visitor and umbrella sprites; the player takes the world's island, and the
// level start loads the world's visitors as the looks of its visitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/bkw_content_root.h"
#include "tests/kit/bkw_files.h"
#include "tests/kit/bkw_guest_sprites.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/park_items.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The player logs in (a click on the first row) and takes the only island (Return); the park runs
// for the passes after.
constexpr int kLastPass = 90;
const std::vector<std::string> kIntoTheWorld = {"--click", "415,37@20", "--key", "return@30"};

class BkwWorldRun : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    // Only the converted world has an island.
    kvl::kit::ThemeDescriptor island;
    island.Island(0, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"arabian", island}});
    kvl::kit::GlobalParkValues free;
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    std::ofstream(dir_ / "data" / "launcher.ini", std::ios::app) << "mod.bkw-worlds=1\n";

    // The converted content: the three worlds, and in the first its own features, settings files
    // and sprites (the rest it borrows from the jungle).
    const fs::path root = dir_ / "data" / "assets" / "bkw";
    kvl::kit::WriteBkwContentRoot(root);
    kvl::kit::GameData world;
    for (const kvl::kit::KitFeature& f : kvl::kit::kKitFeatures) {
      kvl::kit::RideItem feature{f.entry};
      feature.sam = [id = f.id](kvl::kit::SamText& s) { s.Set("Info.Id", id); };
      feature.text = kvl::kit::RideText(u"NAME\r\n" + std::u16string(f.name) + u"\r\n");
      kvl::kit::AddRideItem(world, "data:levels:arabian:Features", feature);
    }
    kvl::kit::BkwWorldFiles files;
    files.umbrellaShops = {1603};
    kvl::kit::BkwTheme(world, "arabian", files);
    kvl::kit::BkwGuestSprites sprites;
    sprites.bodies = {"SPR_FA01", "SPR_GB01", "SPR_GM01"};
    sprites.heads = {"SPR_GB_H"};
    sprites.umbrellas = {"UMBRELLA"};
    kvl::kit::AddBkwGuestSprites(world, "arabian", sprites);
    world.WriteGameFolder(root);

    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  kvl::test::ChildResult Play(const std::vector<std::string>& input, int passes = kLastPass) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(passes), "--renderer", "opengl",
                                     "--resolution", "640x480",                "--windowed"};
    args.insert(args.end(), input.begin(), input.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "100000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""},
                                {"KVL_BKW_ROOT", ""}},
                               180);
  }
  kvl::test::TempDir dir_;
};

TEST_F(BkwWorldRun, TheWorldsOwnVisitorsAndUmbrellasLoadAsItsLooks) {
  const kvl::test::ChildResult r = Play(kIntoTheWorld);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  EXPECT_NE(log.find("mods: bkw-worlds on, 3 worlds"), std::string::npos) << log;
  // Three bodies of the world's own (no generic visitors in the kit), one head, one umbrella.
  EXPECT_NE(log.find("port: bkw-worlds: 3 extra visitors, 1 extra heads, 3 looks, 1 umbrellas"), std::string::npos)
      << log;
  EXPECT_NE(log.find("port: bkw-worlds: 0 of 0 outside features placed"), std::string::npos) << log;
}

// A lobby sea widened by an earlier conversion from a copy whose sea has no height grid: the lobby
// would have no terrain and draw nothing after the login. It keeps the lobby's own sea instead, and
// the islands screen is drawn.
TEST_F(BkwWorldRun, AWidenedSeaWithoutAHeightGridLeavesTheLobbyItsOwn) {
  const fs::path sea = dir_ / "data" / "assets" / "bkw" / "data" / "lobby" / "bkwsea";
  fs::create_directories(sea / "textures");
  fs::create_directories(sea / "stexture");
  const auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  kvl::kit::BkwLobbySpec spec;
  spec.seaHeightGrid = false;
  for (const kvl::assets::BkwWadMember& member : kvl::kit::BkwLobbyMembers(spec)) {
    if (member.name == "Terrain\\Base.MD2") write(sea / "base.md2", member.bytes);
    if (member.name == "Terrain\\BaseM1.MD2") write(sea / "basem1.md2", member.bytes);
    if (member.name == "terrain/textures/sea01.wct") write(sea / "textures" / "sea01.wct", member.bytes);
    if (member.name == "terrain/stexture/sea01.wct") write(sea / "stexture" / "sea01.wct", member.bytes);
  }
  std::ofstream(sea / "qickload.txt", std::ios::binary) << "base.md2\r\nbasem1.md2\r\n";
  std::ofstream(sea / "textures" / "qickload.txt", std::ios::binary) << "sea01.wct\r\n";
  std::ofstream(sea / "stexture" / "qickload.txt", std::ios::binary) << "sea01.wct\r\n";
  ASSERT_TRUE(fs::exists(sea / "base.md2"));

  const fs::path dumps = dir_ / "dumps";
  // The login (a click on the first row) and then the islands screen until the last pass.
  const kvl::test::ChildResult r =
      Play({"--click", "415,37@20", "--dump-frames", dumps.string(), "--dump-every", "10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  EXPECT_NE(log.find("has no height grid; the lobby's own sea is used"), std::string::npos) << log;
  EXPECT_EQ(log.find("terrain: the model has no height grid"), std::string::npos) << log;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dumps))
    if (entry.path().extension() == ".bmp") frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 4u);
  // The frames after the login show the lobby: most of each is drawn, not left black.
  for (size_t i = frames.size() - 3; i < frames.size(); ++i) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames[i]);
    ASSERT_GT(shot.w, 0) << frames[i];
    int lit = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x) {
        const uint8_t* p = shot.At(x, y);
        lit += p[0] + p[1] + p[2] >= 30;
      }
    EXPECT_GT(lit, shot.w * shot.h / 4) << frames[i].filename();
  }
}

// Visitors made in the world take its looks and its visitor types. With the cheat keys on
// (Shift+Ctrl+Alt+C), Shift+1 over the park opens it and then puts a visitor there, and Shift+Ctrl+1
// five more; as the park is left, each visitor's look, type and cash are logged. The world's three
// types bring 100, 200 and 300 and vary by no percent (its balance gives none); a visitor of the
// kit's own rows would bring another sum.
TEST_F(BkwWorldRun, VisitorsMadeInTheWorldTakeItsLooksAndTypes) {
  const auto held = [](const char* key, int from, int to) {
    return std::string(key) + "@" + std::to_string(from) + "-" + std::to_string(to);
  };
  // The world's gates run the kit park's gates script, which opens them when the park opens.
  kvl::kit::GameData items;
  kvl::kit::AddParkItems(items);
  std::string gates;
  for (const auto& [path, bytes] : items.Files())
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, "gates.rse") == 0) gates = bytes;
  ASSERT_FALSE(gates.empty());
  const fs::path folder = dir_ / "data" / "assets" / "bkw" / "data" / "levels" / "arabian" / "Features" / "gates";
  fs::create_directories(folder);
  std::ofstream(folder / "gates.rse", std::ios::binary) << gates;
  // The park is up some fifty passes after the island is taken; the pointer is moved over it twice.
  std::vector<std::string> input = kIntoTheWorld;
  input.insert(input.end(), {"--move", "300,280@90", "--move", "320,300@92", "--hold", held("shift", 96, 102), "--hold",
                             held("ctrl", 96, 102), "--hold", held("alt", 96, 102), "--key", "c@99"});
  for (const int pass : {110, 120})
    input.insert(input.end(), {"--hold", held("shift", pass - 2, pass + 2), "--key", "1@" + std::to_string(pass)});
  input.insert(input.end(), {"--hold", held("shift", 128, 132), "--hold", held("ctrl", 128, 132), "--key", "1@130"});
  const kvl::test::ChildResult r = Play(input, 170);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  std::set<int> looks, types;
  int visitors = 0;
  std::string lines;
  const std::string head = "debug: converted world's visitor ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    unsigned id = 0, cash = 0;
    int look = -2, type = -2;
    ASSERT_EQ(std::sscanf(log.c_str() + at + head.size(), "%u: look %d, type %d, %u cash", &id, &look, &type, &cash), 4)
        << log.substr(at, 100);
    ++visitors;
    lines += log.substr(at, log.find('\n', at) - at) + "\n";
    EXPECT_TRUE(look >= 0 && look < 3) << log.substr(at, 100);
    EXPECT_TRUE(type >= 0 && type < 3) << log.substr(at, 100);
    EXPECT_EQ(cash, 100u * static_cast<unsigned>(type + 1)) << log.substr(at, 100);
    looks.insert(look);
    types.insert(type);
  }
  EXPECT_EQ(visitors, 6) << log;
  EXPECT_GE(looks.size(), 2u) << log;
  std::printf("%s%d visitors: %zu of the world's looks, %zu of its types\n", lines.c_str(), visitors, looks.size(),
              types.size());
}

}  // namespace
