// The launcher's Settings panel where a player meets it: the real program over a kit data folder,
// its window opened under Xvfb and clicked by script.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "tests/kit/game_data.h"
#include "tests/launcher/ui/settings_button.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::Edition;

class SettingsRoad : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }
  kvl::test::ChildResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data", data_.string()};
    all.insert(all.end(), args.begin(), args.end());
    const std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                                    {"SDL_AUDIO_DRIVER", "dummy"},
                                                    {"HOME", (dir_ / "home").string()},
                                                    {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                    {"TMPDIR", dir_.path().string()},
                                                    {"KVL_NET_CURL", (dir_ / "no-curl").string()},
                                                    {"KVL_GAME_DIR", ""}};
    kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, all, env, 180);
    log_ = kvl::test::ReadFile(data_ / "logs" / "launcher.log");
    return r;
  }
  // The window's Settings button as --window-click wants it, on the given frame.
  std::string SettingsClick(int frame) {
    kvl::ui::ImporterBackend closed((dir_ / "measure").string());
    char click[64];
    snprintf(click, sizeof click, "%.1f,41@%d", kvl::test::SettingsButtonX(closed), frame);
    return click;
  }

  kvl::test::TempDir dir_;
  fs::path data_ = dir_ / "data";
  std::string log_;
};

// A settings file the player dropped in place of the edition's own is listed in Settings, and its
// button there puts the kept original back in the game folder.
TEST_F(SettingsRoad, AnEditedFilesOriginalComesBackFromTheWindow) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  const fs::path installed = data_ / "assets" / "eur" / "Korvo Data" / "data" / "sound.sam";
  const std::string shipped = kvl::test::ReadFile(installed);
  ASSERT_FALSE(shipped.empty());

  game.Sam("data:sound.sam").Set("DefaultVolume.MUSIC", 0);
  game.WriteGameFolder(dir_ / "drop");
  fs::copy_file(installed.parent_path() / "kit.txt", dir_ / "drop" / "data" / "kit.txt",
                fs::copy_options::overwrite_existing);
  kvl::test::ChildResult r = Run({"--import", (dir_ / "drop").string()});
  const std::string mine = kvl::test::ReadFile(installed);
  ASSERT_NE(mine, shipped) << r.err;

  // Settings, scrolled to its end: the edited file's row stands above the data folder's and the
  // log's rows, its button at the right.
  r = Run({"--frames", "14", "--window-click", SettingsClick(2), "--window-wheel", "460,400,-100@5",
           "--window-click", "682.5,409@8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("sound.sam: the game reads it to the end; the original is kept"), std::string::npos) << log_;
  EXPECT_EQ(kvl::test::ReadFile(installed), shipped) << r.err;
}

}  // namespace
