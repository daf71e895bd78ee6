// A fan translation that carries its own character map, dropped on the kit's launcher through its
// command line and then played: the map the import took is one the game's map loader reads, so the
// game starts in the translation and looks its text up. The edition's own map is taken away, so the
// game can only start with the pack's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/kit/game_data.h"
#include "tests/kit/translation_pack.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TranslationPlay, APacksOwnCharacterMapIsTheOneTheGameLoads) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  kvl::test::FreshDataFolder(kvl::kit::Minimal(), data);
  std::vector<fs::path> ownMaps;
  for (const auto& item : fs::recursive_directory_iterator(data / "assets" / "eur")) {
    if (item.path().filename() == "MBToUni.dat") ownMaps.push_back(item.path());
  }
  ASSERT_EQ(ownMaps.size(), 1u);
  fs::remove(ownMaps[0]);

  // A Polish translation with a US edition font and a map of its own: every byte its own character.
  kvl::kit::PackFiles pack;
  const std::string folder = "Polski/data/Language/English/";
  kvl::kit::AddTables(pack, folder, [](uint32_t line) { return kvl::kit::TranslationLine("Polish", line); });
  pack[folder + "Arial12.wm4"] = kvl::kit::EditionFont(248);
  std::vector<uint16_t> codes;
  for (uint16_t b = 1; b <= 255; ++b) codes.push_back(b);
  pack[folder + "MBToUni.dat"] = kvl::kit::CodePageMap(codes);
  for (const auto& [path, bytes] : pack) {
    fs::create_directories((dir / path).parent_path());
    std::ofstream(dir / path, std::ios::binary) << bytes;
  }

  fs::create_directories(dir / "home");
  const std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                                  {"SDL_AUDIO_DRIVER", "dummy"},
                                                  {"HOME", (dir / "home").string()},
                                                  {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                  {"KVL_GAME_DIR", ""},
                                                  {"KVL_TEXT_CAPTURE", (dir / "texts.txt").string()}};
  const fs::path logFile = data / "logs" / "launcher.log";
  const kvl::test::ChildResult imported = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--import", (dir / "Polski").string()}, env, 120);
  std::string log = kvl::test::ReadFile(logFile);
  // The run's code tells whether every edition is complete, which the kit's are not.
  ASSERT_NE(log.find("Polish (unofficial translation) added"), std::string::npos) << imported.err << log;
  ASSERT_TRUE(fs::exists(data / "assets" / "lang" / "Unofficial-Polish" / "data" / "Language" / "English" /
                         "mbtouni.dat"));
  fs::remove(logFile);

  const kvl::test::ChildResult played = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE,
      {"--data", data.string(), "--play", "eur", "--language", "Unofficial-Polish", "--frames", "60", "--resolution",
       "640x480", "--windowed"},
      env, 180);
  log = kvl::test::ReadFile(logFile);
  EXPECT_EQ(played.exitCode, 0) << played.err << log;
  EXPECT_NE(log.find("language: Unofficial-Polish, from "), std::string::npos) << log;
  // The game's text came up through the pack's map: it looked rows up.
  EXPECT_FALSE(kvl::test::ReadFile(dir / "texts.txt").empty()) << log;
}

}  // namespace
