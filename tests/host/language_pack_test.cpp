#include "host/language_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kvl {
namespace {

class LanguagePackTest : public testing::Test {
 protected:
  void TearDown() override { Overlay() = LanguageOverlay{}; }
  void Pack(const std::string& folder, const char* marker = nullptr) {
    std::filesystem::create_directories(root_ / "lang" / folder);
    if (marker) std::ofstream(root_ / "lang" / folder / ".unofficial", std::ios::binary) << marker;
  }
  std::string root() const { return root_.path().string(); }
  test::TempDir root_;
};

TEST(LanguageNameTest, DisplayForms) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"FRENCH", "French"},           {"traditionalchinese", "TraditionalChinese"}, {"russian", "Russian"},
      {"unofficial-PTBR", "Unofficial-PTBR"}, {"unofficial-pt-br", ""},              {"Esperanto", ""},
      {"unofficial-", ""},            {"unofficial-abcdefghijklmnopqrstuvwxyzabcd", ""}, {"unofficial-abcdefghijklmnopqrstuvwxyzabc", "Unofficial-abcdefghijklmnopqrstuvwxyzabc"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageName(c.in), c.out) << c.in;
  EXPECT_EQ(Lower("AbZ-9"), "abz-9");
}

TEST_F(LanguagePackTest, OfficialPackCoversItsLanguageOnly) {
  Pack("french");
  ASSERT_TRUE(UseLanguagePack(root(), "French", "English"));
  EXPECT_EQ(LanguagePackName(), "French");
  EXPECT_FALSE(Overlay().unofficial);
  EXPECT_EQ(LanguagePackFolder(), root_.path() / "lang" / "french");
  EXPECT_EQ(LanguagePackCodePage(), 0u);
  const struct {
    std::vector<std::string> parts;
    bool covered;
  } cases[] = {
      {{"data", "language", "French", "text.dat"}, true},
      {{"DATA", "Language", "FRENCH"}, true},
      {{"data", "language", "German", "text.dat"}, false},
      {{"data", "ui.wad"}, false},
      {{"data", "init", "x"}, true},
      {{"data", "global", "speech", "a.wav"}, true},
      {{"data", "levels", "speech"}, false},
      {{"data", "levels", "jungle", "speech", "a"}, true},
      {{"data"}, false},
      {{"other", "init"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguagePackCovers(c.parts), c.covered) << c.parts.back();
  EXPECT_TRUE(LanguagePackLists({"data", "language"}, "french"));
  EXPECT_FALSE(LanguagePackLists({"data", "language"}, "German"));
  EXPECT_TRUE(LanguagePackLists({"data", "init"}, "anything"));
}

TEST_F(LanguagePackTest, UnofficialPacksNeedAnExactMarkerAndAnEnglishBase) {
  Pack("Unofficial-Ukrainian", "1\nUnofficial-Ukrainian\n");
  ASSERT_TRUE(UseLanguagePack(root(), "unofficial-ukrainian", "English"));
  EXPECT_EQ(LanguagePackName(), "English");
  EXPECT_TRUE(Overlay().unofficial);
  EXPECT_EQ(Overlay().language, "Unofficial-ukrainian");
  EXPECT_EQ(LanguagePackCodePage(), 1251u);
  EXPECT_TRUE(LanguagePackCovers({"data", "ui.wad"}));
  EXPECT_FALSE(LanguagePackCovers({"data", "ui.wad", "x"}));
  EXPECT_TRUE(LanguagePackCovers({"data", "language", "English", "t.dat"}));

  EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Ukrainian", "French"));
  EXPECT_TRUE(LanguagePackName().empty());
  EXPECT_FALSE(LanguagePackCovers({"data", "init"}));

  const char* refused[] = {"1 \nUnofficial-Ukrainian\n", "1\r\nUnofficial-Ukrainian\r\n", "2\nUnofficial-Ukrainian\n",
                           "1\nUnofficial-Serbian\n", "1\n"};
  for (const char* marker : refused) {
    std::ofstream(root_ / "lang" / "Unofficial-Ukrainian" / ".unofficial", std::ios::binary) << marker;
    EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Ukrainian", "English")) << marker;
    EXPECT_TRUE(Overlay().folder.empty());
  }
  Pack("Unofficial-Klingon", "1\nunofficial-klingon");
  ASSERT_TRUE(UseLanguagePack(root(), "Unofficial-Klingon", "American"));
  EXPECT_EQ(LanguagePackCodePage(), 0u);
  EXPECT_EQ(LanguagePackName(), "American");
  Pack("Russian");
  EXPECT_FALSE(UseLanguagePack(root(), "Russian", "English"));  // no marker
}

TEST_F(LanguagePackTest, NoPackWithoutAFolderOrAValidName) {
  Pack("French");
  EXPECT_FALSE(UseLanguagePack(root(), "German", "English"));
  EXPECT_FALSE(UseLanguagePack(root(), "Esperanto", "English"));
  EXPECT_FALSE(UseLanguagePack("", "French", "English"));
  std::ofstream(root_ / "lang" / "german") << "a file, not a folder";
  EXPECT_FALSE(UseLanguagePack(root(), "German", "English"));
  EXPECT_FALSE(LanguagePackLists({"data", "init"}, "x"));
}

}  // namespace
}  // namespace kvl
