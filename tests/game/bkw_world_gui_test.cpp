// A converted sibling-game world played by kvl_launcher_kit under Xvfb: the kit's data folder with the
// mod "bkw-worlds" on and a converted-content root whose world "arabian" carries its own visitor
// types, umbrellas and visitor and umbrella sprites; the player takes the world's island, and the
// level start loads the world's visitors as the looks of its visitors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/bkw_content_root.h"
#include "tests/kit/bkw_files.h"
#include "tests/kit/bkw_guest_sprites.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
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
  kvl::test::ChildResult Play(const std::vector<std::string>& input) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(kLastPass), "--renderer", "opengl",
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

}  // namespace
