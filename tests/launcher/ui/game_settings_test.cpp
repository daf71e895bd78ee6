#include "launcher/ui/game_settings.h"

#include <gtest/gtest.h>

#include "assets/import/launcher_ini.h"
#include "launcher/ui/import_backend.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

using assets::Edition;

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
  const std::vector<LanguageChoice> choices = LanguageChoices(Edition::Eur, languages);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].name, "English");
  EXPECT_EQ(choices[1].name, "Danish");
  EXPECT_EQ(choices[2].name, "French");
  EXPECT_EQ(LanguageChoiceIndex(choices, "French"), 2u);
  EXPECT_EQ(LanguageChoiceIndex(choices, "Dutch"), 0u);
  EXPECT_EQ(LanguageChoiceIndex(choices, ""), 0u);
  EXPECT_EQ(LanguageChoices(Edition::Us, {}).front().name, "American");
}

TEST(GameSettings, DiscNamesAndLockedTexts) {
  EXPECT_EQ(DiscName(Edition::Us, 0), "the US Mac CD");
  EXPECT_EQ(DiscName(Edition::EurPc, 1), "the European PC CD");
  EXPECT_EQ(DiscName(Edition::Eur, 2), "the Saffron CD");
  EXPECT_EQ(DiscName(Edition::Us, 3), "");
  EXPECT_NE(ContentModLockedText("ps1"), ContentModLockedText("bkw"));
  EXPECT_NE(ContentModLockedText("rides").find("assets/rides"), std::string::npos);
}

TEST(GameSettings, GameFileLockIsHeldByOneAtATime) {
  test::TempDir dir;
  GameFileLock first, second;
  ASSERT_TRUE(first.Take(dir.path().string(), 0));
  EXPECT_TRUE(first.held);
  EXPECT_FALSE(second.Take(dir.path().string(), 60));
  EXPECT_EQ(second.fd, -1);
  first.Release();
  EXPECT_FALSE(first.held);
  EXPECT_TRUE(second.Take(dir.path().string(), 0));
  GameFileLock nowhere;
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
  KeepSettings(backend, launch.path().string(), {"mod.tidy"});
  assets::LauncherIni ini;
  ASSERT_TRUE(assets::LoadLauncherIni((launch / "launcher.ini").string(), ini, error));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"skip_intro", "1"}, {"sam_lighting", "2"}, {"mod.tidy", "1"}};
  EXPECT_EQ(ini.others, want);
}

}  // namespace
}  // namespace kvl::ui
