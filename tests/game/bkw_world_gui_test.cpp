// A converted sibling-game world played by kvl_launcher_kit under Xvfb: the kit's data folder with the
// mod "bkw-worlds" on and a converted-content root whose world "arabian" carries its own visitor
// types, umbrellas and visitor and umbrella sprites; the player takes the world's island, and the
// level start loads the world's visitors as the looks of its visitors. On the same world filled with
// the kit park's attractions, a park is laid out and run: its bin, umbrellas and walkway; and a
// first-person walker goes under and over its tunnel top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assets/bkw_land/bkw_island_gates.h"
#include "host/bkw_content.h"
#include "tests/game/first_hour_script.h"
#include "tests/game/save/save_stream.h"
#include "tests/kit/bkw_content_root.h"
#include "tests/kit/bkw_files.h"
#include "tests/kit/bkw_guest_sprites.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/game_data.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/park_items.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/player_profile.h"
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

// The world's visitor looks: three bodies, a head and an umbrella.
void AddTheWorldsGuestSprites(kvl::kit::GameData& world) {
  kvl::kit::BkwGuestSprites sprites;
  sprites.bodies = {"SPR_FA01", "SPR_GB01", "SPR_GM01"};
  sprites.heads = {"SPR_GB_H"};
  sprites.umbrellas = {"UMBRELLA"};
  kvl::kit::AddBkwGuestSprites(world, "arabian", sprites);
}

// The kit's launcher plays the data folder under `dir` for `passes` passes with the scripted input, on
// the fixed clock `clock`, with no game folder or converted root of the machine's own.
kvl::test::ChildResult PlayTheWorld(const fs::path& dir, int passes, const std::vector<std::string>& input,
                                    const char* clock, int seconds) {
  std::vector<std::string> args = {"--data",       (dir / "data").string(), "--play",     "eur",
                                   "--frames",     std::to_string(passes),  "--renderer", "opengl",
                                   "--resolution", "640x480",               "--windowed"};
  args.insert(args.end(), input.begin(), input.end());
  return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                             {{"KVL_FIXED_CLOCK", clock},
                              {"SDL_AUDIO_DRIVER", "dummy"},
                              {"HOME", (dir / "home").string()},
                              {"XDG_DATA_HOME", (dir / "xdg").string()},
                              {"KVL_GAME_DIR", ""},
                              {"KVL_BKW_ROOT", ""}},
                             seconds);
}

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
    AddTheWorldsGuestSprites(world);
    world.WriteGameFolder(root);

    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  kvl::test::ChildResult Play(const std::vector<std::string>& input, int passes = kLastPass) {
    return PlayTheWorld(dir_.path(), passes, input, "100000", 180);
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

// The lobby with converted worlds on and a sea in the converted folder: the sea the converter widens
// from the sibling game's lobby, or one an earlier conversion left from a sea without a height grid
// or with a grid its header does not mark as the model's height field (flag 0x2). The engine draws a
// lobby only through a height field it takes, so the lobby keeps its own sea in place of the last two
// and says why; with every sea the islands screen after the login is drawn, not left black.
TEST_F(BkwWorldRun, TheLobbyIsDrawnOverAWidenedSeaOrItsOwn) {
  kvl::kit::BkwLobbySpec noGrid, unmarked;
  noGrid.seaHeightGrid = false;
  unmarked.seaGridMarked = false;
  const struct {
    kvl::kit::BkwLobbySpec spec;
    bool widened;  // the converter's widened sea, else the lobby's sea copied as it is
    const char* said;  // the line that gives the sea up, none for a sea kept
  } kCases[] = {
      {{}, true, nullptr},
      {noGrid, false, "has no height grid; the lobby's own sea is used"},
      {unmarked, false, "is not marked as a height field (header flag 0x2); the lobby's own sea is used"},
  };
  const fs::path root = dir_ / "data" / "assets" / "bkw";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.said ? c.said : "widened");
    const std::vector<kvl::assets::BkwWadMember> members = kvl::kit::BkwLobbyMembers(c.spec);
    kvl::assets::bkw_island::BkwIslandFiles sea;
    if (c.widened) {
      std::string error;
      ASSERT_TRUE(kvl::assets::bkw_island::WriteSea(members, sea, error)) << error;
    } else {
      const std::pair<const char*, const char*> kCopied[] = {{"Terrain\\Base.MD2", "base.md2"},
                                                             {"Terrain\\BaseM1.MD2", "basem1.md2"},
                                                             {"terrain/textures/sea01.wct", "textures/sea01.wct"},
                                                             {"terrain/stexture/sea01.wct", "stexture/sea01.wct"}};
      for (const kvl::assets::BkwWadMember& member : members)
        for (const auto& [name, file] : kCopied)
          if (member.name == name) sea.files["data/lobby/bkwsea/" + std::string(file)] = member.bytes;
      const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
      sea.files["data/lobby/bkwsea/qickload.txt"] = text("base.md2\r\nbasem1.md2\r\n");
      sea.files["data/lobby/bkwsea/textures/qickload.txt"] = text("sea01.wct\r\n");
      sea.files["data/lobby/bkwsea/stexture/qickload.txt"] = text("sea01.wct\r\n");
    }
    fs::remove_all(root / "data" / "lobby" / "bkwsea");
    for (const auto& [path, bytes] : sea.files) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(fs::exists(root / "data" / "lobby" / "bkwsea" / "base.md2"));

    const fs::path dumps = dir_ / "dumps";
    fs::remove_all(dumps);
    fs::remove(dir_ / "data" / "logs" / "launcher.log");
    // The login (a click on the first row) and then the islands screen until the last pass.
    const kvl::test::ChildResult r =
        Play({"--click", "415,37@20", "--dump-frames", dumps.string(), "--dump-every", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
    EXPECT_NE(log.find("data:lobby:bkwsea:Base.md2 (Ok)"), std::string::npos) << log;
    if (c.said)
      EXPECT_NE(log.find(c.said), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("the lobby's own sea is used"), std::string::npos) << log;
    EXPECT_EQ(log.find("terrain: the model has no height grid"), std::string::npos) << log;
    // The frames dumped after the login (pass 21 on): there are some, as a drawn lobby changes, and the
    // last of them is mostly lit.
    std::string last;
    int after = 0;
    for (size_t at = log.find("dumped frame-"); at != std::string::npos; at = log.find("dumped frame-", at + 1)) {
      char name[32] = {};
      int pass = 0;
      if (std::sscanf(log.c_str() + at, "dumped %31s at %*u ms (pass %d)", name, &pass) == 2 && pass > 21) {
        last = name;
        ++after;
      }
    }
    ASSERT_FALSE(last.empty()) << "no new picture after the login: nothing drawn\n" << log;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(dumps / last);
    ASSERT_GT(shot.w, 0) << last;
    int lit = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x) {
        const uint8_t* p = shot.At(x, y);
        lit += p[0] + p[1] + p[2] >= 30;
      }
    const double share = static_cast<double>(lit) / (shot.w * shot.h);
    std::printf("%s: %d frames dumped after the login, %s %.3f lit\n", c.said ? c.said : "widened", after,
                last.c_str(), share);
    EXPECT_GT(share, 0.25) << last;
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
  static constexpr int kWalkway[4] = {47, 25, 53, 26};  // columns 47 to 53, rows 25 and 26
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
                                      TunnelTop(), {{45, 26}, {46, 26}});
    AddTheWorldsGuestSprites(world);
    AddToTheWorld(world);
    world.WriteGameFolder(root);
    fs::create_directories(dir_ / "home");
  }
  // What a run adds to the world's own files.
  virtual void AddToTheWorld(kvl::kit::GameData&) {}
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input) {
    return PlayTheWorld(dir_.path(), passes, input, "500000", 400);
  }
  virtual const char* TunnelTop() const { return kTunnelTop; }
  kvl::test::TempDir dir_;
};

// The park laid out with its handyman as on the kit's world; a burger shop from the ride list's
// shops (the third kind button, its first row) east of the gate path with its door on the avenue,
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
    kvl::test::first_hour::BuyFromTheRideList(input, kind, row, place, from);
  };
  buy("491,77", "340,139", "390,75", kBurgers);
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
  // The walkway reaches the route under the top from outside its area: walkers wandering along it
  // step in under the top (below it, as they came from outside).
  EXPECT_GE(under, 1u) << log;
  ASSERT_EQ(std::sscanf(after("debug: walkers planned again ").c_str(), "%u times for ground changed", &replans), 1)
      << log;
  EXPECT_LT(replans, 100u) << log;
  std::printf("%u pieces of litter put in the bin, %u emptyings with %u pieces, %d left in it; %d of %d visitors with "
              "an umbrella, %d held up; %u bridge steps; %d cells covered by the tunnel top, %u steps under it and %u on "
              "it; %u plans again for ground changed\n",
              putIn, emptyings, pieces, fill, umbrellas, visitors, heldUp, bridgeSteps, covered, under, onTop, replans);
}

// The same park with its tunnel top raised 8 over the ground (the route's floor stays at 0), played
// in first person: C and a click on the ground start walking there, the arrows walk and turn.
class BkwTunnelWalkRun : public BkwParkRun {
 protected:
  const char* TunnelTop() const override { return "bkwtop 45 25 2 2 45 25 2 2 8 f f"; }
  // The walker's steps into, out of and across the top's cells, as the game logs them: the cell, the
  // roof flag, the eyes.
  struct Step {
    int x, z, roof;
    float eyes;
  };
  // Each walk plays its own copy of the data folder, so that it starts on the park as written.
  std::vector<Step> Walk(const std::string& name, const std::string& start, const std::vector<std::string>& walk) {
    using kvl::test::first_hour::At;
    const fs::path run = dir_ / name;
    fs::create_directories(run / "home");
    fs::copy(dir_ / "data", run / "data", fs::copy_options::recursive);
    // The view comes back to the gates and walks forward, where the top's rows lie in the upper half
    // of the picture; C takes up the walker's tool and a click on the ground at `start` starts
    // walking there, facing up the picture (north, rows counting up).
    std::vector<std::string> input = kvl::test::first_hour::IntoThePark();
    input.insert(input.end(), {"--move", At("300,220", 80), "--move", At("320,240", 82), "--key", At("home", 84), "--hold",
                               "Keypad 8@90-96", "--move", At(start.c_str(), 106), "--key", At("c", 108),
                               "--move", At(start.c_str(), 110), "--click", At(start.c_str(), 112), "--move",
                               At("320,240", 116)});
    input.insert(input.end(), walk.begin(), walk.end());
    const kvl::test::ChildResult r = PlayTheWorld(run, 200, input, "500000", 400);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = kvl::test::ReadFile(run / "data" / "logs" / "launcher.log");
    EXPECT_NE(log.find("debug: converted world's tunnel top: open, 2 cells covered"), std::string::npos) << log;
    std::vector<Step> steps;
    const std::string line = "debug: first-person walker into cell (";
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      Step s{};
      float x = 0, z = 0;
      EXPECT_EQ(std::sscanf(log.c_str() + at + line.size(), "%d, %d) at %f, %f: roof %d, eyes at %f", &s.x, &s.z, &x, &z,
                            &s.roof, &s.eyes),
                6)
          << log.substr(at, 100);
      steps.push_back(s);
    }
    return steps;
  }
  static std::string Listed(const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps)
      out += "(" + std::to_string(s.x) + ", " + std::to_string(s.z) + ") roof " + std::to_string(s.roof) + " eyes " +
             std::to_string(s.eyes) + "\n";
    return out;
  }
};

// The route under the raised top (cells (45,26) and (46,26)) opens onto the walkway beside it and
// onto the grass south of it; its row 25 is the mouth onto the top. A walker coming in from beside
// the top walks under it, its eyes 5 over the route's floor; one coming up through the mouth walks
// on the top, its eyes 5 over the top.
TEST_F(BkwTunnelWalkRun, AWalkerGoesUnderTheTopFromBesideItAndOverItFromItsMouth) {
  using kvl::test::first_hour::At;
  // From the walkway's (48,26), turned a quarter to the west (left held 13 passes), forward: into
  // the route under the top from the walkway's (47,26), and out of its far end.
  {
    const std::vector<Step> steps = Walk("beside", "363,285", {"--hold", "left@120-133", "--hold", "up@140-175"});
    const auto under = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.x == 46 && s.z == 26; });
    ASSERT_NE(under, steps.end()) << "the walker never came under the top from the walkway:\n" << Listed(steps);
    EXPECT_EQ(under->roof, 0) << Listed(steps);
    EXPECT_FLOAT_EQ(under->eyes, 5.0f) << Listed(steps);
    ASSERT_NE(under + 1, steps.end()) << Listed(steps);
    EXPECT_EQ((under + 1)->x, 45) << Listed(steps);
    EXPECT_EQ((under + 1)->roof, 0) << Listed(steps);
    EXPECT_FLOAT_EQ((under + 1)->eyes, 5.0f) << Listed(steps);
  }
  // From the grass's (45,28): backward (down) under the top and up through its mouth onto it, on
  // to row 24, then forward (up) back over the top through its mouth, and down off it to the grass.
  {
    const std::vector<Step> steps = Walk("mouth", "250,215", {"--hold", "down@120-138", "--hold", "up@145-168"});
    std::vector<Step> route;
    for (const Step& s : steps)
      if (s.x >= 45 && s.x <= 46 && s.z >= 25 && s.z <= 26) route.push_back(s);
    ASSERT_EQ(route.size(), 4u) << Listed(steps);
    // Under the top from the grass beside it, then up onto it at the mouth.
    EXPECT_EQ(route[0].z, 26);
    EXPECT_EQ(route[0].roof, 0) << Listed(steps);
    EXPECT_FLOAT_EQ(route[0].eyes, 5.0f) << Listed(steps);
    EXPECT_EQ(route[1].z, 25);
    EXPECT_EQ(route[1].roof, 1) << Listed(steps);
    EXPECT_FLOAT_EQ(route[1].eyes, 13.0f) << Listed(steps);
    // Back from the mouth onto the same cell: over the top now.
    EXPECT_EQ(route[3].z, 26);
    EXPECT_EQ(route[3].roof, 1) << Listed(steps);
    EXPECT_FLOAT_EQ(route[3].eyes, 13.0f) << Listed(steps);
    ASSERT_NE(steps.back().z, 26) << Listed(steps);
    EXPECT_EQ(steps.back().roof, 0) << Listed(steps);
  }
}

// The same park whose Twister, as the world's rides may come, has a rider's seat (seat node 1) on
// its roof and no camera node.
class BkwSeatedRideRun : public BkwParkRun {
 protected:
  void AddToTheWorld(kvl::kit::GameData& world) override { kvl::kit::AddParkRiderSeatedTwister(world, "arabian"); }
};

// The park laid out as the first hour lays it; C takes up the camcorder and a click on the Twister's
// roof takes the player on the ride, seated at its first seat.
TEST_F(BkwSeatedRideRun, TheCamcorderRidesARideFromItsSeatWithoutACameraNode) {
  using kvl::test::first_hour::At;
  constexpr int kCamcorder = 150, kRoof = 160, kClick = 176, kEnd = 200;
  std::vector<std::string> input = kvl::test::first_hour::IntoThePark();
  const std::vector<std::string> park = kvl::test::first_hour::LayOutThePark();
  input.insert(input.end(), park.begin(), park.end());
  input.insert(input.end(), {"--move", At("120,140", kCamcorder - 6), "--key", At("c", kCamcorder), "--move",
                             At("100,160", kCamcorder + 4), "--move", At("120,140", kRoof), "--click", At("120,140", kClick),
                             "--move", At("300,300", kClick + 4)});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  ASSERT_NE(log.find("debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("debug: riding ride "), std::string::npos) << "the click did not take the player on the Twister:\n"
                                                                 << log;
}

// Where the map's record starts in the world's part of a saved stream: the one place from which
// 16384 cell records follow one another, each a status byte (3, or 7 when ten bytes of area effects
// follow) and 83 bytes of its ground and track cells. The stream's length when there is none.
size_t SavedMapAt(const std::vector<uint8_t>& s, size_t from, size_t to) {
  for (size_t o = from; o < to; ++o) {
    size_t at = o;
    int cells = 0;
    for (; cells < 128 * 128 && at < to && (s[at] == 3 || s[at] == 7); ++cells) at += s[at] == 7 ? 94 : 84;
    if (cells == 128 * 128 && at <= to) return o;
  }
  return s.size();
}

// A saved ground cell's tile: its set, number and rotation, 13 bytes into its record.
struct SavedTile {
  uint32_t set = 0, number = 0;
  int32_t rotation = 0;
};
SavedTile SavedTileAt(const std::vector<uint8_t>& s, size_t map, int x, int y) {
  size_t at = map;
  for (int i = 0; i < x + 128 * y; ++i) at += s[at] == 7 ? 94 : 84;
  SavedTile tile;
  std::memcpy(&tile.set, s.data() + at + 13, 4);
  std::memcpy(&tile.number, s.data() + at + 17, 4);
  std::memcpy(&tile.rotation, s.data() + at + 21, 4);
  return tile;
}

// The kit park laid out on the converted world and saved: the avenue along row 24 runs beside the
// walkway of open ground (rows 25 and 26, columns 47 to 53), which a path joins in a converted
// world. Between its ends the avenue shows the piece that joins on three sides (tile 4 at 90
// degrees: along x and toward the walkway), not the straight piece (tile 2, or its variant 19) its
// own links alone would give; west of the walkway it is the straight piece still.
TEST_F(BkwParkRun, TheAvenueBesideTheWalkwayJoinsIt) {
  std::vector<std::string> input = kvl::test::first_hour::IntoThePark();
  const std::vector<std::string> layOut = kvl::test::first_hour::LayOutThePark();
  input.insert(input.end(), layOut.begin(), layOut.end());
  input.insert(input.end(), {"--key", "esc@146", "--click", kvl::test::first_hour::kMenuSave + "@149", "--type",
                             "1357@151", "--click", kvl::test::first_hour::kSaveOk + "@161"});
  const kvl::test::ChildResult r = Play(170, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::path save;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_ / "data" / "saves"))
    if (e.path().filename() == "1357.KVLS") save = e.path();
  ASSERT_FALSE(save.empty());
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(save);
  const std::vector<kvl::test::SavedModule> modules = kvl::test::SaveModulesOf(parts.stream);
  ASSERT_FALSE(modules.empty());
  const size_t map = SavedMapAt(parts.stream, 0, modules.front().to);
  ASSERT_LT(map, parts.stream.size());
  std::string tiles;
  for (int x = 42; x <= 52; ++x) {
    const SavedTile t = SavedTileAt(parts.stream, map, x, 24);
    tiles += "(" + std::to_string(x) + ",24): set " + std::to_string(t.set) + " tile " + std::to_string(t.number) +
             " at " + std::to_string(t.rotation) + "\n";
  }
  for (int x = 48; x <= 52; ++x) {
    const SavedTile t = SavedTileAt(parts.stream, map, x, 24);
    EXPECT_EQ(t.set, 1u) << tiles;
    EXPECT_EQ(t.number, 4u) << tiles;
    EXPECT_EQ(t.rotation, 90) << tiles;
  }
  for (int x = 43; x <= 44; ++x) {
    const SavedTile t = SavedTileAt(parts.stream, map, x, 24);
    EXPECT_TRUE(t.number == 2 || t.number == 19) << tiles;
  }
  std::printf("%s", tiles.c_str());
}

}  // namespace

namespace {

// The world's lake and its boat ride, on the kit's playable park with the converted world as the
// lobby's one island in place of the jungle's: the world borrows the jungle's map, gates and park
// screen, and its own rides are the lake boats alone. The lake boats are bought from the ride list
// and placed unturned, their dock opening onto the lake that the world's lake file lays out beside
// it. Placing the ride builds its net, which the log lists circle by circle; the ride's script sails
// one boat, and the log tells each circle it steers for by the net's table and each hop it makes
// from circle to circle.
class BkwLakeRun : public BkwWorldRun {
 protected:
  // The dock's cell: the ride's, when a click puts it down unturned on (47,20) in the view Home
  // brings up.
  static constexpr int kDockX = 46, kDockZ = 19;

  void SetUp() override {
    const fs::path data = dir_ / "data";
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    kit.Put("data:lobby:jungle.txt", "");
    kvl::kit::ThemeDescriptor island;
    island.Island(0, "data\\lobby\\arabian", "arabian_isle", "arabian_gate", "Arabian", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"arabian", island}});
    kit.WriteDataFolder(data, kvl::kit::Edition::Eur);
    kvl::kit::WritePlayerProfile(kvl::kit::UsersFolder(data, kvl::kit::Edition::Eur), kvl::kit::PlayerProfile{});
    std::ofstream(data / "launcher.ini", std::ios::app) << "mod.bkw-worlds=1\n";

    const fs::path root = data / "assets" / "bkw";
    kvl::kit::WriteBkwContentRoot(root);
    kvl::kit::GameData world;
    kvl::kit::AddLakeBoats(world, "arabian");
    // The lake, in rows of cells and in tenths of a cell: a pool from the row behind the dock to
    // twelve rows out, three cells to either side of it; a circle of open water five cells out
    // and two ten cells out, one to either side, with a buoy at the middle of each.
    kvl::kit::BkwWorldFiles files;
    files.lakeRide = kvl::kit::kLakeBoatsType;
    for (int row = kDockZ - 1; row <= kDockZ + 12; ++row) files.lakeWater.push_back({row, kDockX - 3, kDockX + 3});
    const auto middle = [](int cell) { return cell * 10.0 + 5; };
    files.lakeCircles = {{middle(kDockX), middle(kDockZ + 5), 20},
                         {middle(kDockX + 1), middle(kDockZ + 10), 20},
                         {middle(kDockX - 1), middle(kDockZ + 10), 20}};
    for (const auto& c : files.lakeCircles) files.lakeBuoys.push_back({c[0], c[1]});
    kvl::kit::BkwTheme(world, "arabian", files);
    world.WriteGameFolder(root);
    fs::create_directories(dir_ / "home");
  }
};

namespace lake {

struct Circle {
  int x, z, radius;
};
// The boat passing from one circle into another, where it stood then.
struct Hop {
  int boat, from, to, x, z;
};
// The boat steering from a circle by the next one the net's table gives towards a target circle.
struct Steer {
  int boat, from, by, target;
};

// What follows "lake ride N: " on each of the log's lake lines, with where the line stands in the log.
struct LakeLine {
  size_t at;
  std::string text;
};
std::vector<LakeLine> LakeLines(const std::string& log) {
  std::vector<LakeLine> lines;
  const std::string head = "debug: lake ride ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t end = log.find('\n', at), colon = log.find(": ", at + head.size());
    if (colon < end) lines.push_back({at, log.substr(colon + 2, end - colon - 2)});
  }
  return lines;
}
// Each net as it was built, circle by circle, and where its listing starts in the log.
struct Net {
  size_t at;
  std::vector<Circle> circles;
};
std::vector<Net> Nets(const std::string& log) {
  std::vector<Net> nets;
  for (const LakeLine& line : LakeLines(log)) {
    int index = -1;
    Circle c{};
    if (line.text.rfind("dock at ", 0) == 0) nets.push_back({line.at, {}});
    if (!nets.empty() &&
        std::sscanf(line.text.c_str(), "circle %d at (%d, %d), radius %d", &index, &c.x, &c.z, &c.radius) == 4 &&
        index == static_cast<int>(nets.back().circles.size()))
      nets.back().circles.push_back(c);
  }
  return nets;
}
// The hops logged from the given place in the log on.
std::vector<Hop> Hops(const std::string& log, size_t from = 0) {
  std::vector<Hop> hops;
  for (const LakeLine& line : LakeLines(log)) {
    Hop h{};
    if (line.at >= from && std::sscanf(line.text.c_str(), "boat %d from circle %d to %d at (%d, %d)", &h.boat, &h.from,
                                       &h.to, &h.x, &h.z) == 5)
      hops.push_back(h);
  }
  return hops;
}
std::vector<Steer> Steers(const std::string& log) {
  std::vector<Steer> steers;
  for (const LakeLine& line : LakeLines(log)) {
    Steer s{};
    const char* format = "boat %d steers from circle %d by %d for %d";
    if (std::sscanf(line.text.c_str(), format, &s.boat, &s.from, &s.by, &s.target) == 4) steers.push_back(s);
  }
  return steers;
}
// Two circles of the net are linked when they overlap by more than a unit.
bool Linked(const Circle& a, const Circle& b) {
  return std::hypot(double(a.x - b.x), double(a.z - b.z)) + 1 < a.radius + b.radius;
}
// How many links each circle is from the target, over the net's links; -1 when out of reach.
std::vector<int> LinksTo(const std::vector<Circle>& net, size_t target) {
  std::vector<int> links(net.size(), -1);
  std::vector<size_t> queue = {target};
  links[target] = 0;
  for (size_t k = 0; k < queue.size(); ++k)
    for (size_t j = 0; j < net.size(); ++j)
      if (links[j] < 0 && Linked(net[queue[k]], net[j])) {
        links[j] = links[queue[k]] + 1;
        queue.push_back(j);
      }
  return links;
}

}  // namespace lake

// The lake boats stand only with their front on the lake: a click that would put them down at
// (41,20), west of the lake, is refused and builds no ride (the tool stays up); the next click, at
// (47,20) beside the lake, puts them down there, and theirs is the one net the log lists.
TEST_F(BkwLakeRun, TheLakeBoatsAreRefusedAwayFromTheLake) {
  const std::vector<std::string> input = {
      "--click", "415,37@20",   "--key",   "return@30",   "--move", "300,220@80",  "--move",  "320,240@82",
      "--key",   "home@84",     "--key",   "b@110",       "--move", "340,138@112", "--click", "340,138@114",
      "--move",  "80,140@117",  "--click", "80,140@120",  "--move", "320,140@123", "--click", "320,140@126",
      "--move",  "320,300@129"};
  const kvl::test::ChildResult r = Play(input, 140);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const std::vector<lake::Net> nets = lake::Nets(log);
  std::string docks;
  for (const lake::LakeLine& line : lake::LakeLines(log))
    if (line.text.rfind("dock at ", 0) == 0) docks += line.text + "\n";
  ASSERT_EQ(nets.size(), 1u) << docks;
  ASSERT_FALSE(nets[0].circles.empty()) << docks;
  EXPECT_EQ(nets[0].circles[0].x / 3072, kDockX) << docks;
  EXPECT_EQ(nets[0].circles[0].z / 3072, kDockZ) << docks;
  std::printf("%s", docks.c_str());
}

TEST_F(BkwLakeRun, TheLakesBoatSailsTheNetItsPlacingBuiltAndALoadBuildsItAgain) {
  // Into the world; the view on the gates (Home); the ride list (B), its only row, and a click on
  // (47,20) puts the ride down. It has no queue, so no tool stays up. The boat sails from the
  // ride's script's first slices on. The park is saved at pass 250 and loaded at 300.
  std::vector<std::string> input = {"--click", "415,37@20",   "--key",   "return@30",   "--move", "300,220@80",
                                    "--move",  "320,240@82",  "--key",   "home@84",     "--key",  "b@110",
                                    "--move",  "340,138@112", "--click", "340,138@114", "--move", "320,140@117",
                                    "--click", "320,140@120", "--move",  "320,300@123"};
  input.insert(input.end(),
               {"--hold", "option@249-253", "--key", "s@250", "--hold", "option@299-303", "--key", "l@300"});
  input.insert(input.end(), {"--dump-frames", (dir_ / "frames").string(), "--dump-every", "10"});
  const kvl::test::ChildResult r = Play(input, 400);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  constexpr int kCell = 3072;
  const auto middle = [](int cell) { return cell * kCell + kCell / 2; };
  const auto apart = [](int x, int z, const lake::Circle& c) { return std::hypot(double(x - c.x), double(z - c.z)); };

  // The net: circle 0 is the dock, on the ride's cell; every circle stands on the lake's water; the
  // lake's three circles close it, where the lake file puts them.
  const std::vector<lake::Net> nets = lake::Nets(log);
  ASSERT_FALSE(nets.empty()) << log;
  const std::vector<lake::Circle>& net = nets[0].circles;
  ASSERT_GE(net.size(), 6u) << log;
  EXPECT_EQ(net[0].x, middle(kDockX));
  EXPECT_EQ(net[0].z, middle(kDockZ));
  for (const lake::Circle& c : net) {
    EXPECT_LE(std::abs(c.x / kCell - kDockX), 3) << c.x << ", " << c.z;
    EXPECT_TRUE(c.z / kCell >= kDockZ - 1 && c.z / kCell <= kDockZ + 12) << c.x << ", " << c.z;
  }
  const int lakeCircles[3][2] = {{kDockX, kDockZ + 5}, {kDockX + 1, kDockZ + 10}, {kDockX - 1, kDockZ + 10}};
  for (int i = 0; i < 3; ++i) {
    const lake::Circle& c = net[net.size() - 3 + static_cast<size_t>(i)];
    EXPECT_EQ(c.x, middle(lakeCircles[i][0])) << i;
    EXPECT_EQ(c.z, middle(lakeCircles[i][1])) << i;
  }

  // The boat leaves the dock for a circle that overlaps it, and from there only ever passes from
  // a circle it has just left (by no more than a step) into one that holds it, the two meeting.
  const std::vector<lake::Hop> hops = lake::Hops(log);
  ASSERT_GE(hops.size(), 8u) << log;
  EXPECT_EQ(hops[0].from, 0);
  ASSERT_TRUE(hops[0].to > 0 && hops[0].to < static_cast<int>(net.size()));
  EXPECT_TRUE(lake::Linked(net[0], net[static_cast<size_t>(hops[0].to)]));
  constexpr double kStep = kCell / 3.0;
  for (const lake::Hop& hop : hops) {
    EXPECT_EQ(hop.boat, hops[0].boat);
    ASSERT_TRUE(hop.from >= 0 && hop.from < static_cast<int>(net.size())) << hop.from;
    ASSERT_TRUE(hop.to >= 0 && hop.to < static_cast<int>(net.size())) << hop.to;
    const lake::Circle &from = net[static_cast<size_t>(hop.from)], &to = net[static_cast<size_t>(hop.to)];
    EXPECT_LE(apart(hop.x, hop.z, to), to.radius) << hop.from << " to " << hop.to;
    EXPECT_LE(apart(hop.x, hop.z, from), from.radius + kStep) << hop.from << " to " << hop.to;
    EXPECT_LE(apart(from.x, from.z, to), from.radius + to.radius) << hop.from << " to " << hop.to;
  }

  // Every time it plans its way to another circle, it steers for the circle the net's table gives:
  // one linked to the circle it steers from and a link nearer the target.
  const std::vector<lake::Steer> steers = lake::Steers(log);
  ASSERT_GE(steers.size(), 5u) << log;
  for (const lake::Steer& steer : steers) {
    ASSERT_TRUE(steer.from >= 0 && steer.by >= 0 && steer.target >= 0) << steer.from << " " << steer.by;
    ASSERT_TRUE(std::max({steer.from, steer.by, steer.target}) < static_cast<int>(net.size())) << steer.target;
    const std::vector<int> links = lake::LinksTo(net, static_cast<size_t>(steer.target));
    EXPECT_TRUE(lake::Linked(net[static_cast<size_t>(steer.from)], net[static_cast<size_t>(steer.by)]))
        << steer.from << " by " << steer.by;
    EXPECT_EQ(links[static_cast<size_t>(steer.by)], links[static_cast<size_t>(steer.from)] - 1)
        << steer.from << " by " << steer.by << " for " << steer.target;
  }

  // It sails out to the far circles, where the buoys lie, and back again: after its farthest hop
  // from the dock, a hop at least three cells nearer.
  size_t farthest = 0;
  for (size_t i = 0; i < hops.size(); ++i)
    if (apart(hops[i].x, hops[i].z, net[0]) > apart(hops[farthest].x, hops[farthest].z, net[0])) farthest = i;
  const double far = apart(hops[farthest].x, hops[farthest].z, net[0]);
  EXPECT_GE(far, 9.0 * kCell);
  double nearest = far;
  for (size_t i = farthest; i < hops.size(); ++i) nearest = std::min(nearest, apart(hops[i].x, hops[i].z, net[0]));
  EXPECT_LE(nearest, far - 3.0 * kCell);

  // The park saved (Option+S) and loaded back (Option+L) a while later: the load makes the ride
  // again, which builds the same net again, and the boat sails on from where it was saved, hop for
  // hop as it did after the save.
  ASSERT_EQ(nets.size(), 2u) << log;
  ASSERT_EQ(nets[1].circles.size(), net.size());
  for (size_t i = 0; i < net.size(); ++i) {
    EXPECT_EQ(nets[1].circles[i].x, net[i].x) << i;
    EXPECT_EQ(nets[1].circles[i].z, net[i].z) << i;
    EXPECT_EQ(nets[1].circles[i].radius, net[i].radius) << i;
  }
  const size_t saved = log.find("scripted key: S down");
  ASSERT_LT(saved, nets[1].at);
  std::vector<lake::Hop> sinceSaved = lake::Hops(log, saved), sinceLoaded = lake::Hops(log, nets[1].at);
  sinceSaved.resize(sinceSaved.size() - sinceLoaded.size());
  ASSERT_GE(sinceSaved.size(), 2u) << log;
  ASSERT_GE(sinceLoaded.size(), sinceSaved.size()) << log;
  for (size_t i = 0; i < sinceSaved.size(); ++i) {
    EXPECT_EQ(sinceLoaded[i].from, sinceSaved[i].from) << i;
    EXPECT_EQ(sinceLoaded[i].to, sinceSaved[i].to) << i;
    EXPECT_EQ(sinceLoaded[i].x, sinceSaved[i].x) << i;
    EXPECT_EQ(sinceLoaded[i].z, sinceSaved[i].z) << i;
  }

  // The boat as the camera sees it from the gates: none before the ride is placed (pass 120); then
  // on the water, sailing up the picture away from the gates and out of sight, and later back in
  // sight.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_GE(frames.size(), 30u);
  struct Seen {
    int pass = 0, pixels = 0;
    double y = 0;
  };
  std::vector<Seen> seen;
  for (const fs::path& frame : frames) {
    const size_t dumped = log.find("dumped " + frame.filename().string());
    const size_t pass = log.find("(pass ", dumped);
    ASSERT_NE(pass, std::string::npos) << frame;
    Seen boat;
    boat.pass = std::atoi(log.c_str() + pass + 6);
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x)
        if (kvl::test::OfHue(shot.At(x, y), kvl::kit::kLakeBoatColour.r, kvl::kit::kLakeBoatColour.g,
                             kvl::kit::kLakeBoatColour.b))
          ++boat.pixels, boat.y += y;
    if (boat.pixels) boat.y /= boat.pixels;
    seen.push_back(boat);
  }
  const auto shows = [](const Seen& s) { return s.pixels > 20; };
  size_t first = 0;
  while (first < seen.size() && !shows(seen[first])) ++first;
  ASSERT_LT(first, seen.size());
  for (size_t i = 0; i < first; ++i) EXPECT_EQ(seen[i].pixels, 0) << frames[i];
  EXPECT_GE(seen[first].pass, 120);
  size_t gone = first;
  double topmost = seen[first].y;
  while (gone < seen.size() && shows(seen[gone])) topmost = std::min(topmost, seen[gone++].y);
  EXPECT_LT(gone, seen.size()) << "the boat never left the view";
  EXPECT_GE(seen[first].y - topmost, 60.0);
  size_t back = gone;
  while (back < seen.size() && !shows(seen[back])) ++back;
  EXPECT_LT(back, seen.size()) << "the boat never came back into view";

  std::printf(
      "a net of %zu circles, built again on the load; %zu hops and %zu steers, the farthest %.1f cells from the "
      "dock, then back to %.1f; %zu hops after the save sailed again after the load; in sight from pass %d, out of "
      "it from %d, back in it at %d\n",
      net.size(), hops.size(), steers.size(), far / kCell, nearest / kCell, sinceSaved.size(), seen[first].pass,
      gone < seen.size() ? seen[gone].pass : -1, back < seen.size() ? seen[back].pass : -1);
}

}  // namespace
