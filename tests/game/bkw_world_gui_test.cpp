// A converted sibling-game world played by kvl_launcher_kit under Xvfb: the kit's data folder with the
// mod "bkw-worlds" on and a converted-content root whose world "arabian" carries its own visitor
// types, umbrellas and visitor and umbrella sprites; the player takes the world's island, and the
// level start loads the world's visitors as the looks of its visitors. On the same world filled with
// the kit park's attractions, a park is laid out and run: its bin, umbrellas and walkway.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/bkw_content.h"
#include "tests/game/first_hour_script.h"
#include "tests/kit/bkw_content_root.h"
#include "tests/kit/bkw_files.h"
#include "tests/kit/bkw_guest_sprites.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/game_data.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/park_items.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/staff_sam.h"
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

// The kit's whole park played on the converted world: the world's island is the lobby's only one,
// and the world's own lists (rides, shops, features, their sounds) hold the kit park's attractions
// and a litter bin, so the player lays the park out as on the kit's own world. Its ground is the kit
// park's, with the road marked as the converter marks it and a walkway of open ground (the world's
// bridges) along the avenue's far side. The world's bins count as dirty at three pieces of litter;
// a burger leaves its eater with litter enough to look for a bin at once; the Twister and the
// burger shop hand out the world's umbrellas. Handymen see work eight cells away.
class BkwParkRun : public testing::Test {
 protected:
  static constexpr int kBinDirty = 3;
  static constexpr int kWalkway[4] = {50, 25, 53, 26};  // columns 50 to 53, rows 25 and 26
  // A tunnel top beside the gate path, south of the avenue (columns 45 and 46, rows 25 and 26): its
  // area, its roof's cells, their height (the ground's, so the avenue beside it stays flat), and
  // every cell roof and ground. Row 26 is the route under it; row 25 its mouth onto the roof.
  static constexpr char kTunnelTop[] = "bkwtop 45 25 2 2 45 25 2 2 0 f f";
  void SetUp() override {
    const fs::path data = dir_ / "data";
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    kvl::kit::AddParkBin(kit);
    kvl::kit::SamText& balance = kit.Sam("data:levels:jungle:Standard.sam");
    kvl::kit::HandymanWorkSam(balance);
    for (uint32_t g = 0; g < 5; ++g) balance.Row("HandymanConstsPerGrade", g, {{"DetectionRange", "8"}});
    kit.Sam("data:levels:jungle:Shops:Burgers:Burgers.sam").Set("UsageInfo.LitterEffect", 95);
    // The lobby's island is the converted world's; the kit's own world has none.
    kvl::kit::ThemeDescriptor island;
    island.Island(0, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"arabian", island}});
    kit.Put("data:lobby:jungle.txt", std::string());
    kit.WriteDataFolder(data, kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(data, kvl::kit::Edition::Eur);
    std::ofstream(data / "launcher.ini", std::ios::app) << "mod.bkw-worlds=1\n";

    const fs::path root = data / "assets" / "bkw";
    kvl::kit::WriteBkwContentRoot(root);
    kvl::kit::GameData world;
    // The world's own folders, filled from the kit park's.
    const std::string jungle = "data/levels/jungle/";
    for (const auto& [path, bytes] : kit.Files()) {
      std::string lower = path;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.compare(0, jungle.size(), jungle) != 0) continue;
      const std::string sub = lower.substr(jungle.size(), lower.find('/', jungle.size()) - jungle.size());
      if (std::find(kvl::kBkwOwnFolders.begin(), kvl::kBkwOwnFolders.end(), sub) == kvl::kBkwOwnFolders.end()) continue;
      world.Put("data/levels/arabian/" + path.substr(jungle.size()), bytes);
    }
    kvl::kit::BkwWorldFiles files;
    files.binDirty = kBinDirty;
    files.umbrellaShops = {kvl::kit::kParkFlatRide, kvl::kit::kParkFood};
    kvl::kit::BkwTheme(world, "arabian", files);
    // The road from the bus to the gates as a converted world marks it (without it walkers would
    // stop at the booths), and a walkway of open ground along the avenue's far side.
    kvl::kit::AddKitConvertedRoadside(world, "arabian", kWalkway[0], kWalkway[1], kWalkway[2], kWalkway[3],
                                      kTunnelTop, {{45, 26}, {46, 26}});
    kvl::kit::BkwGuestSprites sprites;
    sprites.bodies = {"SPR_FA01", "SPR_GB01", "SPR_GM01"};
    sprites.heads = {"SPR_GB_H"};
    sprites.umbrellas = {"UMBRELLA"};
    kvl::kit::AddBkwGuestSprites(world, "arabian", sprites);
    world.WriteGameFolder(root);
    fs::create_directories(dir_ / "home");
  }
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(passes),   "--renderer", "opengl",
                                     "--resolution", "640x480",                "--windowed"};
    args.insert(args.end(), input.begin(), input.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "500000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""},
                                {"KVL_BKW_ROOT", ""}},
                               400);
  }
  kvl::test::TempDir dir_;
};

// The park laid out with its handyman as on the kit's world; a burger shop from the ride list's
// shops (the second kind button, its first row) east of the gate path with its door on the avenue,
// and the bin from its features (the fourth kind button, its first row) beside it; then the park is
// opened (Ctrl+O) and sped up to its top speed. Visitors eat, put their litter in the bin, and once
// it holds three pieces the handyman walks to it and empties it. Those who rode the Twister or ate
// a burger carry the world's umbrellas; walkers wander from the avenue onto the walkway.
TEST_F(BkwParkRun, VisitorsFillABinAHandymanEmptiesAndTheyTakeTheWorldsUmbrellasAndWalkway) {
  using kvl::test::first_hour::At;
  constexpr int kBurgers = 178, kBin = 198, kOpen = 222, kTopPath = 240, kEnd = 560;
  std::vector<std::string> input = kvl::test::first_hour::IntoThePark();
  const std::vector<std::string> build = kvl::test::first_hour::BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  kvl::test::first_hour::JoinTheRidesExit(input);
  const auto buy = [&](const char* kind, const char* row, const char* place, int from) {
    input.insert(input.end(), {"--key", At("b", from), "--move", At(kind, from + 2), "--click", At(kind, from + 4),
                               "--move", At(row, from + 6), "--click", At(row, from + 8), "--move", At(place, from + 11),
                               "--click", At(place, from + 14), "--move", At("300,300", from + 17)});
  };
  buy("453,77", "340,139", "390,75", kBurgers);
  buy("528,77", "340,139", "455,75", kBin);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             At("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kOpen + 6 + 2 * step)});
  // The path over the tunnel top: the camera walks forward from the gates (keypad 8 held six
  // passes), where the avenue's row 24 crosses the picture at height 375 and rows 25 and 26 lie
  // above it; a click on the grass at (46,26) starts a path, one on the avenue at (46,24) lays it;
  // with the pointer away, two Escapes put the tool down, and Home brings the view back.
  input.insert(input.end(), {"--hold", "Keypad 8@" + std::to_string(kTopPath) + "-" + std::to_string(kTopPath + 6),
                             "--move", At("265,291", kTopPath + 10), "--click", At("265,291", kTopPath + 12), "--move",
                             At("259,375", kTopPath + 15), "--click", At("259,375", kTopPath + 18), "--move",
                             At("320,300", kTopPath + 21), "--key", At("esc", kTopPath + 23), "--key",
                             At("esc", kTopPath + 27), "--key", At("home", kTopPath + 30)});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const auto after = [&log](const std::string& text) {
    const size_t at = log.find(text);
    return at == std::string::npos ? std::string() : log.substr(at + text.size(), log.find('\n', at) - at - text.size());
  };
  ASSERT_NE(log.find("debug: attraction " + std::to_string(kvl::kit::kParkBin) + ": "), std::string::npos) << log;

  // The bin fills: visitors put their litter in it.
  unsigned putIn = 0;
  ASSERT_EQ(std::sscanf(after("debug: converted world's bins: ").c_str(), "%u pieces", &putIn), 1) << log;
  EXPECT_GE(putIn, static_cast<unsigned>(kBinDirty)) << log;
  // The handyman empties it each time once it holds at least the pieces it counts as dirty at.
  const std::string emptied = "debug: bin " + std::to_string(kvl::kit::kParkBin) + " emptied by handyman ";
  unsigned emptyings = 0, pieces = 0;
  for (size_t at = log.find(emptied); at != std::string::npos; at = log.find(emptied, at + 1)) {
    unsigned handyman = 0, turn = 0;
    int in = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at + emptied.size(), "%u on turn %u with %d pieces", &handyman, &turn, &in), 3)
        << log.substr(at, 100);
    EXPECT_GE(in, kBinDirty) << log.substr(at, 100);
    ++emptyings;
    pieces += static_cast<unsigned>(in);
  }
  EXPECT_GE(emptyings, 1u) << log;
  EXPECT_LE(pieces, putIn);
  unsigned swept = 0, toilets = 0, bins = 0;
  ASSERT_EQ(std::sscanf(after("debug: staff's work: ").c_str(), "%u litter swept, %u toilets cleaned, %u bins emptied",
                        &swept, &toilets, &bins),
            3)
      << log;
  EXPECT_EQ(bins, emptyings);
  // What is left in it came after its last emptying (the bin's script takes one piece a slice, so
  // two put in on the same slice count once).
  int fill = -1, dirty = -1;
  ASSERT_EQ(std::sscanf(after("debug: converted world's bin " + std::to_string(kvl::kit::kParkBin) + ": ").c_str(),
                        "fill %d, dirty at %d", &fill, &dirty),
            2)
      << log;
  EXPECT_EQ(dirty, kBinDirty);
  EXPECT_LE(static_cast<unsigned>(fill) + pieces, putIn);

  // Umbrellas: the visitors who rode the Twister or ate a burger carry one, held up over them since
  // they left the attraction; the weather was wet.
  int visitors = 0, umbrellas = 0, heldUp = 0;
  ASSERT_EQ(std::sscanf(after("debug: converted world's umbrellas: ").c_str(), "%d of %d visitors carry one, %d held up",
                        &umbrellas, &visitors, &heldUp),
            3)
      << log;
  EXPECT_GE(umbrellas, 1) << log;
  EXPECT_GE(heldUp, 1) << log;
  EXPECT_LT(umbrellas, visitors) << log;
  EXPECT_NE(log.find(" visitors on turn ", log.find("scripted key: O down")), std::string::npos) << log;
  EXPECT_NE(log.find(", raining\n", log.find("scripted key: O down")), std::string::npos) << log;
  // Bridges: walkers wandering off the avenue step onto the walkway's open ground and back.
  unsigned bridgeSteps = 0;
  ASSERT_EQ(std::sscanf(after("debug: converted world's random walks: ").c_str(), "%u bridge steps", &bridgeSteps), 1)
      << log;
  EXPECT_GE(bridgeSteps, 1u) << log;
  // The tunnel: the park's land opens the top, and walkers on the path laid over it step from its
  // mouth onto the covered cells on the roof. Walkers about it go on arriving where they go (the
  // burger shop near it serves, the bin fills, above): the top is gone over every frame, and the
  // map's time stamps there change only when the top changes a cell, so walkers need not plan their
  // routes again turn after turn.
  int covered = -1;
  unsigned under = 0, onTop = 0, replans = 0;
  ASSERT_EQ(std::sscanf(after("debug: converted world's tunnel top: open, ").c_str(),
                        "%d cells covered; %u steps under it, %u on it", &covered, &under, &onTop),
            3)
      << log;
  EXPECT_EQ(covered, 2);
  EXPECT_GE(onTop, 1u) << log;
  ASSERT_EQ(std::sscanf(after("debug: walkers planned again ").c_str(), "%u times for ground changed", &replans), 1)
      << log;
  EXPECT_LT(replans, 100u) << log;
  std::printf("%u pieces of litter put in the bin, %u emptyings with %u pieces, %d left in it; %d of %d visitors with "
              "an umbrella, %d held up; %u bridge steps; %d cells covered by the tunnel top, %u steps under it and %u on "
              "it; %u plans again for ground changed\n",
              putIn, emptyings, pieces, fill, umbrellas, visitors, heldUp, bridgeSteps, covered, under, onTop, replans);
}

}  // namespace
