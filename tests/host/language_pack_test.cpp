/*
 * Checks how a language pack under the lang folder is chosen and which game paths it then answers
 * for. UseLanguagePack validates the name, finds the folder and, for packs that need one, reads
 * the .unofficial marker; on success it fills the process-wide overlay that the other LanguagePack
 * functions read. A selection must therefore come before any question about coverage, and a
 * refused one leaves no pack active. The tests build real folders in a temporary directory,
 * including markers that are wrong or endless.
 */
#include "host/language_pack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "tests/host/fresh_process.h"
#include "tests/support/temp_dir.h"

namespace kvl {
namespace {

class LanguagePackTest : public testing::Test {
 protected:
  // The overlay outlives a test, so it is emptied here or the next test would start with this
  // one's pack.
  void TearDown() override { Overlay() = LanguageOverlay{}; }
  // Without a marker only the folder is made. Binary mode keeps the line ends exactly as given,
  // which the marker tests depend on.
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
  // An unofficial name keeps the case of its tail, may hold no second hyphen and ends at 40
  // characters: the prefix is 11, so a tail of 29 passes and one of 30 gives an empty result.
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
  // Case is ignored throughout. A speech folder counts under data/global, or one folder below
  // data/levels: levels/jungle/speech is covered and levels/speech is not. Another language's
  // folder and ui.wad stay with the base game.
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
  // In data/language only the pack's own folder is listed, while in data/init any name is.
  EXPECT_TRUE(LanguagePackLists({"data", "language"}, "french"));
  EXPECT_FALSE(LanguagePackLists({"data", "language"}, "German"));
  EXPECT_TRUE(LanguagePackLists({"data", "init"}, "anything"));
}

TEST_F(LanguagePackTest, UnofficialPacksNeedAnExactMarkerAndAnEnglishBase) {
  Pack("Unofficial-Ukrainian", "1\nUnofficial-Ukrainian\n");
  ASSERT_TRUE(UseLanguagePack(root(), "unofficial-ukrainian", "English"));
  // An unofficial pack takes the place of the base language, so the name reported is English and
  // the English folder is covered below.
  EXPECT_EQ(LanguagePackName(), "English");
  EXPECT_TRUE(Overlay().unofficial);
  // The request's spelling is kept, though folder and marker are spelt with a capital U; both are
  // matched without regard to case.
  EXPECT_EQ(Overlay().language, "Unofficial-ukrainian");
  EXPECT_EQ(LanguagePackCodePage(), 1251u);
  EXPECT_TRUE(LanguagePackCovers({"data", "ui.wad"}));
  EXPECT_FALSE(LanguagePackCovers({"data", "ui.wad", "x"}));
  EXPECT_TRUE(LanguagePackCovers({"data", "language", "English", "t.dat"}));

  // A base other than English is refused, and the failed call also drops the pack chosen before
  // it.
  EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Ukrainian", "French"));
  EXPECT_TRUE(LanguagePackName().empty());
  EXPECT_FALSE(LanguagePackCovers({"data", "init"}));

  // In turn: a space after the 1, carriage returns, another first line, another pack's name, and
  // no name line at all.
  const char* refused[] = {"1 \nUnofficial-Ukrainian\n", "1\r\nUnofficial-Ukrainian\r\n", "2\nUnofficial-Ukrainian\n",
                           "1\nUnofficial-Serbian\n", "1\n"};
  for (const char* marker : refused) {
    std::ofstream(root_ / "lang" / "Unofficial-Ukrainian" / ".unofficial", std::ios::binary) << marker;
    EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Ukrainian", "English")) << marker;
    EXPECT_TRUE(Overlay().folder.empty());
  }
  // The last line end may be missing. American counts as an English base, and a language with no
  // known code page gives 0.
  Pack("Unofficial-Klingon", "1\nunofficial-klingon");
  ASSERT_TRUE(UseLanguagePack(root(), "Unofficial-Klingon", "American"));
  EXPECT_EQ(LanguagePackCodePage(), 0u);
  EXPECT_EQ(LanguagePackName(), "American");
  Pack("Russian");
  EXPECT_FALSE(UseLanguagePack(root(), "Russian", "English"));  // no marker
}

// The marker is read by its head alone: one without end (a link to an endless device) is refused
// without taking memory for it, and one with a long tail after its two lines is still accepted.
// Run in a fresh process with its address space held to what it uses plus 256 MiB, so that a
// reader that takes the endless line stops there instead of taking the machine's memory.
TEST_F(LanguagePackTest, MarkerIsReadByItsHead) {
  // The address-space limit set below would stay on for the whole process and could starve later
  // tests.
  if (test::RanInFreshProcess()) return;
  Pack("Unofficial-Endless");
  std::filesystem::create_symlink("/dev/zero", root_ / "lang" / "Unofficial-Endless" / ".unofficial");
  long pages = 0;
  // The first number in statm is the total program size in pages, taken here as 4096 bytes each.
  std::ifstream("/proc/self/statm") >> pages;
  const rlimit limit = {static_cast<rlim_t>(pages) * 4096 + (256u << 20), RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Endless", "English"));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a peak in kilobytes, so the difference shows only new growth, which must stay
  // under 16 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes taken to read the marker";
  Pack("Unofficial-Tailed", "1\nUnofficial-Tailed\n");
  // Append mode keeps the two valid lines and puts 1 MiB after them.
  std::ofstream(root_ / "lang" / "Unofficial-Tailed" / ".unofficial", std::ios::binary | std::ios::app)
      << std::string(1 << 20, 'x');
  EXPECT_TRUE(UseLanguagePack(root(), "Unofficial-Tailed", "English"));
  // The second line merely begins with the pack's name, so comparing a prefix would wrongly accept
  // it.
  Pack("Unofficial-Long", ("1\nUnofficial-Long" + std::string(300, 'g') + "\n").c_str());
  EXPECT_FALSE(UseLanguagePack(root(), "Unofficial-Long", "English"));
}

TEST_F(LanguagePackTest, NoPackWithoutAFolderOrAValidName) {
  Pack("French");
  EXPECT_FALSE(UseLanguagePack(root(), "German", "English"));
  EXPECT_FALSE(UseLanguagePack(root(), "Esperanto", "English"));
  EXPECT_FALSE(UseLanguagePack("", "French", "English"));
  // The name is valid and the path now exists, but a pack must be a folder.
  std::ofstream(root_ / "lang" / "german") << "a file, not a folder";
  EXPECT_FALSE(UseLanguagePack(root(), "German", "English"));
  EXPECT_FALSE(LanguagePackLists({"data", "init"}, "x"));
}

}  // namespace
}  // namespace kvl
