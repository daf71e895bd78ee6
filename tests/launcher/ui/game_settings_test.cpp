/*
 * Checks the helpers that turn stored text into launcher choices, and those that carry settings
 * into the folders the game runs from. The first tests feed plain values to parsing and lookup
 * functions and compare the answers. The later ones work on real temporary folders, covering the
 * lock on a folder, the copying of launcher.ini keys and the game size inside a binary settings
 * file. For that file the bytes are compared whole, so a change to a neighbouring setting fails
 * the test too.
 */
#include "launcher/ui/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/import/launcher_ini.h"
#include "launcher/ui/import_backend.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

using assets::Edition;

// Only text made wholly of digits with a value from 30 to 9999 is accepted, and everything else
// reads as 0. Leading zeros are allowed, so 0060 gives 60, but a space, a sign or a stray letter
// rejects the whole value.
TEST(GameSettings, FrameRateSetting) {
  struct Case {
    const char* value;
    int32_t want;
  } cases[] = {{"60", 60}, {"30", 30}, {"29", 0}, {"9999", 9999}, {"10000", 0}, {"", 0},
               {"0", 0},   {"6o", 0},  {"-60", 0}, {" 60", 0},   {"0060", 60}};
  for (const Case& c : cases) EXPECT_EQ(FrameRateSetting(c.value), c.want) << c.value;
}

TEST(GameSettings, SamChoiceMatchesTheNumberInDecimal) {
  const std::vector<SamOption>& options = SamOptions();
  ASSERT_EQ(options.size(), 8u);
  EXPECT_STREQ(options.front().key, "sam_view_distance");
  EXPECT_STREQ(options.back().key, "sam_num_kids");
  const SamOption& option = options.front();
  EXPECT_EQ(SamChoice(option, "0"), 0);
  EXPECT_EQ(SamChoice(option, "2"), 2);
  EXPECT_EQ(SamChoice(option, "default"), -1);
  // The text itself has to match, not just its value: 02 equals 2 as a number but selects nothing.
  EXPECT_EQ(SamChoice(option, "02"), -1);
  EXPECT_EQ(SamChoice(option, ""), -1);
}

TEST(GameSettings, LanguageChoicesPutTheEditionsOwnFirst) {
  std::vector<assets::LanguageStatus> languages(3);
  languages[0].name = "Danish";
  languages[0].state = 2;
  languages[1].name = "Dutch";
  languages[1].state = 1;  // partial: not playable
  languages[2].name = "French";
  languages[2].state = 2;
  // Three entries come out of three languages because English is put in front for this edition and
  // the partial Dutch is dropped.
  const std::vector<LanguageChoice> choices = LanguageChoices(Edition::Eur, languages);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].name, "English");
  EXPECT_EQ(choices[1].name, "Danish");
  EXPECT_EQ(choices[2].name, "French");
  EXPECT_EQ(LanguageChoiceIndex(choices, "French"), 2u);
  // A name that is not on offer falls back to index 0, the edition's own language, so the result
  // can index the list as long as it is not empty.
  EXPECT_EQ(LanguageChoiceIndex(choices, "Dutch"), 0u);
  EXPECT_EQ(LanguageChoiceIndex(choices, ""), 0u);
  EXPECT_EQ(LanguageChoices(Edition::Us, {}).front().name, "American");
}

TEST(GameSettings, DiscNamesAndLockedTexts) {
  EXPECT_EQ(DiscName(Edition::Us, 0), "the US Mac CD");
  EXPECT_EQ(DiscName(Edition::EurPc, 1), "the European PC CD");
  EXPECT_EQ(DiscName(Edition::Eur, 2), "the Saffron CD");
  // A number without a disc gives an empty name.
  EXPECT_EQ(DiscName(Edition::Us, 3), "");
  EXPECT_NE(ContentModLockedText("ps1"), ContentModLockedText("bkw"));
  EXPECT_NE(ContentModLockedText("rides").find("assets/rides"), std::string::npos);
}

TEST(GameSettings, GameFileLockIsHeldByOneAtATime) {
  test::TempDir dir;
  GameFileLock first, second;
  ASSERT_TRUE(first.Take(dir.path().string(), 0));
  EXPECT_TRUE(first.held);
  // The lock excludes a second holder even within one process, and a refused Take leaves fd at -1,
  // so there is nothing to release.
  EXPECT_FALSE(second.Take(dir.path().string(), 60));
  EXPECT_EQ(second.fd, -1);
  first.Release();
  EXPECT_FALSE(first.held);
  EXPECT_TRUE(second.Take(dir.path().string(), 0));
  GameFileLock nowhere;
  // A folder that does not exist cannot be locked.
  EXPECT_FALSE(nowhere.Take((dir / "missing").string(), 0));
}

TEST(GameSettings, KeepSettingsCopiesTheSetKeysOnly) {
  test::TempDir data, launch;
  ImporterBackend backend(data.path().string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.SaveSetting("skip_intro", "1", error));
  ASSERT_TRUE(backend.SaveSetting("sam_lighting", "2", error));
  ASSERT_TRUE(backend.SaveSetting("mod.tidy", "1", error));
  ASSERT_TRUE(backend.SaveSetting("mod.other", "1", error));
  // Mod keys are copied only when listed here, so mod.other stays behind; the other keys come
  // along without being named. The comparison below also fixes their order.
  KeepSettings(backend, launch.path().string(), {"mod.tidy"});
  assets::LauncherIni ini;
  ASSERT_TRUE(assets::LoadLauncherIni((launch / "launcher.ini").string(), ini, error));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"skip_intro", "1"}, {"sam_lighting", "2"}, {"mod.tidy", "1"}};
  EXPECT_EQ(ini.others, want);
}

// Lays out each number as four bytes, lowest first, whatever the host's byte order: 1 becomes 01
// 00 00 00.
std::string Words(std::initializer_list<int32_t> words) {
  std::string bytes;
  for (int32_t word : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(word) >> (8 * i)) & 0xFF));
  return bytes;
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The game size kept in a user folder's settings file: read as the game reads it, written with the
// file's other settings kept, in whatever case the folder spells the file.
TEST(GameSettings, TheGameSizeIsKeptInTheSlotsSettingsFile) {
  namespace fs = std::filesystem;
  // The code packs width and height into one number on top of bit 30: the height fills the low 15
  // bits and the width sits above them. 1280 x 720 gives 1115685584, which still fits a signed
  // 32-bit integer.
  constexpr int32_t kCode = 0x40000000 + 1280 * 32768 + 720;
  // The first word is the version and the third the size code, 2 here; only that third word may
  // differ after a save.
  const std::string full = Words({1, 0, 2, 1, 0, 1, 40, 55});
  struct Case {
    const char* what;
    const char* name;  // under the user folder; empty: no file
    std::string before;
    int32_t read;
    std::string after;
  } const cases[] = {
      {"no file", "", "", -1, Words({1, 1, kCode})},
      {"the game's file", "save/config.tcf", full, 2, Words({1, 0, kCode, 1, 0, 1, 40, 55})},
      {"another case", "SAVE/Config.TCF", full, 2, Words({1, 0, kCode, 1, 0, 1, 40, 55})},
      {"version 0: the game reads none of it", "save/config.tcf", Words({0, 0, 3, 1, 0, 1, 40, 55}), -1,
       Words({1, 1, kCode})},
      {"cut before the size", "save/config.tcf", Words({1, 0}).substr(0, 6), -1, Words({1, 1, kCode})},
      {"cut after the size", "save/config.tcf", Words({1, 0, 3}), 3, Words({1, 0, kCode})},
  };
  // Unusable content, whether version 0 or only 6 bytes long, reads as -1 and is replaced by a
  // fresh three-word file. A file of 12 bytes already holds the size, so it keeps its own words
  // and its length.
  for (const Case& c : cases) {
    test::TempDir user;
    // Without an existing file, the save has to create the default path.
    const fs::path file = user / (*c.name ? c.name : "save/config.tcf");
    if (*c.name) {
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << c.before;
    }
    // The read comes first because the save below changes the file.
    EXPECT_EQ(SavedGameSizeCode(user.path()), c.read) << c.what;
    std::string error;
    ASSERT_TRUE(KeepGameSizeCode(user.path(), kCode, error)) << c.what << ": " << error;
    EXPECT_EQ(Slurp(file), c.after) << c.what;
    EXPECT_EQ(SavedGameSizeCode(user.path()), kCode) << c.what;
    size_t entries = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(user.path())) entries += e.is_regular_file();
    // Saving under the default spelling beside SAVE/Config.TCF would make this 2 on a
    // case-sensitive file system.
    EXPECT_EQ(entries, 1u) << c.what << ": no second file, no temporary left";
  }

  // A file far larger than the game's is no settings file of its: left as it is. A link planted at
  // the temporary name is replaced, not written through.
  test::TempDir user, outside;
  fs::create_directories(user / "save");
  const std::string large(5000, 'x');
  std::ofstream(user / "save" / "config.tcf", std::ios::binary) << large;
  std::string error;
  EXPECT_FALSE(KeepGameSizeCode(user.path(), kCode, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(Slurp(user / "save" / "config.tcf"), large);

  // The oversized file has to go, or the next save would be refused before it reached the
  // temporary name.
  fs::remove(user / "save" / "config.tcf");
  std::ofstream(outside / "victim", std::ios::binary) << "keep";
  fs::create_symlink(outside / "victim", user / "save" / "config.tcf.new");
  EXPECT_TRUE(KeepGameSizeCode(user.path(), kCode, error)) << error;
  EXPECT_EQ(Slurp(outside / "victim"), "keep");
  EXPECT_EQ(Slurp(user / "save" / "config.tcf"), Words({1, 1, kCode}));
}

}  // namespace
}  // namespace kvl::ui
