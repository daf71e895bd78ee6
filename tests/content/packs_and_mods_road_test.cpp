// The play road over a kit data folder that holds two asset packs, converted sibling-game worlds
// and the mods "enable-strikes" and "bkw-worlds" switched on: what the game is started with, and
// the lines the real program logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/config.h"
#include "content/asset_packs.h"
#include "content/mods.h"
#include "host/bkw_content.h"
#include "host/game_paths.h"
#include "launcher/data_folder_road.h"
#include "tests/kit/bkw_content_root.h"
#include "tests/kit/game_data.h"
#include "tests/kit/zip_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Edition;

// Matches anywhere in the log, so the newline in an expected line is what pins its end: "asset
// pack: Signs.zip\n" does not match "asset pack: Signs.zip unpacked (1 file)\n".
bool Logged(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The kit's European edition with the mods' settings, the converted worlds and two packs.
void WriteDataFolder(const fs::path& data) {
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  // Opened for appending, so settings already in the file are kept.
  std::ofstream(data / "launcher.ini", std::ios::app) << "mod.enable-strikes=1\nmod.bkw-worlds=1\n";
  kvl::kit::WriteBkwContentRoot(data / "assets" / "bkw");
  // The second member's name climbs out of the pack's folder: the zip reader passes it over, and the
  // log names it.
  kvl::kit::WriteZip(data / "packs" / "Signs.zip",
                     {{"data/init/sign.tga", "from Signs"}, {"../../data/init/escape.tga", "outside"}});
  // Everything here lies under a top folder named like the pack, while Signs.zip starts at data/.
  // Both hold sign.tga, so its text shows which pack wins.
  kvl::kit::WriteZip(data / "packs" / "later.zip",
                     {{"later/data/init/sign.tga", "from later"}, {"later/data/init/other.tga", "other"}});
}

TEST(PacksAndModsRoad, TheGameStartsWithThePacksTheSwitchesAndTheWorlds) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  WriteDataFolder(data);
  // The worlds must be found through the data folder, so a root inherited from the environment is
  // dropped before the road runs.
  unsetenv("KVL_BKW_ROOT");

  kvl::Config settings;
  kvl::launcher::StartupOptions options;
  options.dataFolder = data.string();
  options.playEdition = "eur";
  testing::internal::CaptureStderr();
  // Must come before UsePacks, because this call fills in options.packsFolder, and
  // settings.gameFolder used further down.
  ASSERT_EQ(kvl::launcher::ChooseFromDataFolder(settings, options), -1);
  kvl::launcher::UsePacks(options.packsFolder);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(options.packsFolder, (data / "packs").string());
  EXPECT_TRUE(Logged(log, "mods: enable-strikes 1.1.1 on\n")) << log;
  EXPECT_TRUE(Logged(log, "mods: bkw-worlds 0.1.11 on\n")) << log;
  EXPECT_TRUE(Logged(log, "mods: bkw-worlds on, 3 worlds\n")) << log;

  EXPECT_EQ(gModStrikeGate, 1);
  EXPECT_EQ(gModStrikeMessages, 1);
  EXPECT_EQ(gModBkwWorlds, 1);
  EXPECT_EQ(gModBkwIslands, 1);
  // The flags are unsigned bytes added as ints, so the sum is 0 only if each of them is 0.
  EXPECT_EQ(gModLandUnbought + gModPs1Badge + gModPs2Characters + gModEntertainerSecondActs, 0);
  EXPECT_EQ(kvl::BkwContentRoot(), data / "assets" / "bkw");
  EXPECT_FALSE(kvl::BkwContentForced());
  const fs::path unpacked = data / "packs" / ".unpacked";
  // The pack taken up last stands first: the log names Signs before later, yet later leads this
  // list and its sign.tga is the one read below.
  EXPECT_EQ(kvl::PackDirs(), (std::vector<fs::path>{unpacked / "later", unpacked / "Signs"}));

  // A copy of the whole configuration, put back at the end, since config() hands out the shared
  // object that the next lines change.
  const kvl::Config saved = kvl::config();
  kvl::config().gameFolder = settings.gameFolder;
  kvl::config().userFolder = dir / "user";
  EXPECT_EQ(kvl::FindHostPath("data/levels/arabian/Hoardings.sam"),
            kvl::FindHostPath("data/levels/jungle/hoardings.sam"));
  // The comparison above would also hold if both lookups failed alike; this shows that a file was
  // found, and in the jungle folder.
  EXPECT_EQ(fs::path(kvl::FindHostPath("data/levels/arabian/Hoardings.sam")).parent_path().filename(), "jungle");
  // Uses colons and a capital S on purpose: the lookup must accept the game's own spelling of a
  // path.
  EXPECT_EQ(kvl::test::ReadFile(kvl::FindHostPath("data:init:Sign.tga")), "from later");
  EXPECT_EQ(kvl::FindHostPath("data/init/other.tga"), (unpacked / "later" / "data/init/other.tga").string());

  kvl::config() = saved;
  // The pack list, mod flags and worlds' root are all process-wide, so each is undone here to keep
  // later tests from seeing them.
  kvl::PackDirs().clear();
  kvl::mods::Apply({});
  kvl::UseBkwContent({});
  kvl::ForgetBkwContentForTests();
}

// The real program's play start over the same data folder.
TEST(PacksAndModsRoad, TheProgramLogsTheModsAndThePacks) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  WriteDataFolder(data);
  fs::create_directories(dir / "home");
  // The offscreen video driver needs no display, and the frame limit ends the run by itself. The
  // home and data variables point into the temporary folder, which keeps the tester's own files
  // out of the run.
  const kvl::test::ChildResult r = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"},
      {{"SDL_VIDEO_DRIVER", "offscreen"},
       {"KVL_FIXED_CLOCK", "31000"},
       {"HOME", (dir / "home").string()},
       {"XDG_DATA_HOME", (dir / "xdg").string()},
       {"KVL_GAME_DIR", ""},
       {"KVL_BKW_ROOT", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  // Signs.zip counts 1 file although the archive has two members, because the climbing name is not
  // unpacked.
  for (const char* line : {"mods: enable-strikes 1.1.1 on\n", "mods: bkw-worlds 0.1.11 on\n",
                           "mods: bkw-worlds on, 3 worlds\n", "asset pack: Signs.zip unpacked (1 file)\n",
                           "asset pack: Signs.zip\n", "asset pack: later.zip unpacked (2 files)\n",
                           "asset pack: later.zip\n",
                           "asset pack: Signs.zip: \"../../data/init/escape.tga\" left out, as its name reaches "
                           "outside the pack\n"})
    EXPECT_TRUE(Logged(log, line)) << line << log;
  // A missing line gives npos, the largest value, which would satisfy the right-hand side, so
  // these order checks rely on the loop above having found the lines.
  EXPECT_LT(log.find("asset pack: Signs.zip\n"), log.find("asset pack: later.zip unpacked"));
  EXPECT_LT(log.find("mods: bkw-worlds on, 3 worlds"), log.find("asset pack: Signs.zip"));
  EXPECT_TRUE(fs::exists(data / "packs" / ".unpacked" / "later" / "data" / "init" / "sign.tga"));
  // The places the climbing name could have landed: from .unpacked/Signs, "../../" leads to packs,
  // giving packs/data/init; the others are one level higher, and inside the pack with the dots
  // dropped.
  for (const fs::path& at : {data / "data" / "init" / "escape.tga", data / "packs" / "data" / "init" / "escape.tga",
                             data / "packs" / ".unpacked" / "Signs" / "data" / "init" / "escape.tga"})
    EXPECT_FALSE(fs::exists(at)) << at;
}

}  // namespace
