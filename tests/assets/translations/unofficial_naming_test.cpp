// Listing the installed unofficial languages against their inventories, naming one of unknown
// language, and guessing a language from dropped files' names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/translations/unofficial_language.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

// Runs the listing, naming and suggestion functions for unofficial languages against small folders
// built on disk. The fixture writes a language's files and hashes them into a `.unofficial`
// inventory, which a test can spoil before it is written. The tests then judge results mostly by
// calling the listing again, so a naming counts as done when the renamed folder still agrees with
// its inventory. Failure cases check that both languages involved are listed as before and that no
// dot-named entry is left in `lang`. The suggestion test at the end needs no folders.
std::string Hash(const std::string& bytes) { return Sha256::Of(bytes.data(), bytes.size()).Hex(); }

// Binary mode keeps line ends as they are on disk, so inventories can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are made first because opening a stream does not create them. The stream is a
// temporary, so the bytes are flushed and the file closed before the next statement looks at it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class UnofficialFolders : public ::testing::Test {
 protected:
  // A folder of this run's own: two runs of the program at once must not share one.
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(root_ / "lang");
  }

  // A language folder of two text files and one speech file, with its inventory; `edit` may change
  // the inventory's lines before they are written.
  void Language(const std::string& folder, const std::function<void(std::vector<std::string>&)>& edit = {},
                const std::string& lineEnd = "\n") {
    // The map's key order fixes the inventory's order, upper case before lower: after the five
    // header lines, index 5 is arial12.wm4, 6 is uitext.str and 7 is a.sdt. The edits below rely
    // on these indexes.
    const std::map<std::string, std::string> files = {{"data/Language/English/uitext.str", "WMST text"},
                                                      {"data/Language/English/arial12.wm4", "F4MW font"},
                                                      {"data/global/speech/a.sdt", "speech"}};
    // The header: index 1 repeats the folder's name, 2 and 3 come back as description and parts,
    // and 4 holds the counts of text and speech files.
    std::vector<std::string> lines = {"1", folder, "Its language is not known", "text, fonts and speech", "2 1"};
    for (const auto& [path, bytes] : files) {
      WriteFile(root_ / "lang" / folder / path, bytes);
      lines.push_back(path + "\t" + std::to_string(bytes.size()) + "\t" + Hash(bytes));
    }
    // The edit runs once the files exist and their sizes and hashes are taken, so it sets the
    // inventory at odds with the disk unless it writes files itself.
    if (edit) edit(lines);
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    WriteFile(root_ / "lang" / folder / ".unofficial", text);
  }

  // Sorted, so that the tests do not depend on the order in which the folders are found.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const LanguageStatus& s : UnofficialLanguages(root_.string())) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  kvl::test::TempDir temp_;
  fs::path root_;
};

// Each folder departs from a valid language in its own way. Polish, Russian, X and Speechhash must
// be listed and the rest must be absent.
TEST_F(UnofficialFolders, ListsOnlyFoldersTheirInventoriesVerify) {
  Language("Unofficial-Polish");
  Language("Russian");
  Language("Unofficial-X");
  Language("Unofficial-Pt-BR");
  Language("Unofficial-" + std::string(30, 'a'));
  // The inventory names another folder than the one it lies in.
  Language("Unofficial-Renamed", [](auto& l) { l[1] = "Unofficial-Other"; });
  // Keeps the header and one file entry, while the header still counts two text files and one
  // speech file.
  Language("Unofficial-One", [](auto& l) { l.resize(6); });
  // The header denies the two text files that the entries list.
  Language("Unofficial-Zero", [](auto& l) { l[4] = "0 1"; });
  Language("Unofficial-Crlf", {}, "\r\n");
  // The last 64 characters of the entry are its hash. Replacing a speech file's hash does not keep
  // the language off the list, so listing does not vouch for the content of speech files.
  Language("Unofficial-Speechhash", [](auto& l) { l[7] = l[7].substr(0, l[7].size() - 64) + std::string(64, '0'); });
  Language("Unofficial-Upper", [](auto& l) {
    // Starts after the last tab, at the hash, so path and size stay as they were. A hash in
    // upper-case hex is not accepted.
    for (size_t i = l[5].rfind('\t') + 1; i < l[5].size(); ++i)
      l[5][i] = static_cast<char>(std::toupper(static_cast<unsigned char>(l[5][i])));
  });
  Language("Unofficial-Missing", [](auto& l) { l.push_back("data/init/a.tga\t1\t" + std::string(64, 'a')); });
  Language("Unofficial-Unsafe", [](auto& l) { l.push_back("../x\t1\t" + std::string(64, 'a')); });
  Language("Unofficial-Tabless", [](auto& l) { l.push_back("data/init/a.tga 1"); });
  // A text file of 16 MiB and one byte fails whatever its hash.
  Language("Unofficial-Big", [&](auto& l) {
    // 16 × 1,048,576 + 1 = 16,777,217 bytes. The entry gets the file's real size and hash, so
    // neither is a mismatch.
    const std::string big((16u << 20) + 1, 'b');
    WriteFile(root_ / "lang" / "Unofficial-Big" / "data/Language/English/big.str", big);
    l.push_back("data/Language/English/big.str\t" + std::to_string(big.size()) + "\t" + Hash(big));
  });
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Russian", "Unofficial-Polish", "Unofficial-Speechhash",
                                                "Unofficial-X"}));
  const std::vector<LanguageStatus> all = UnofficialLanguages(root_.string());
  const LanguageStatus& polish = *std::find_if(all.begin(), all.end(), [](auto& s) { return s.name == "Unofficial-Polish"; });
  EXPECT_TRUE(polish.unofficial);
  EXPECT_EQ(polish.state, 2);
  EXPECT_EQ(polish.description, "Its language is not known");
  EXPECT_EQ(polish.parts, "text, fonts and speech");
  EXPECT_EQ(polish.textPresent, 2u);
  EXPECT_EQ(polish.speechFiles, 1u);
  EXPECT_TRUE(UnofficialLanguages((root_ / "none").string()).empty());
}

TEST_F(UnofficialFolders, NamingMovesTheTranslationUnderItsLanguage) {
  Language("Unofficial-English");
  std::string newName, message;
  // Asserted, because the checks below index the first listed language.
  ASSERT_TRUE(NameUnofficialLanguage(root_.string(), "Unofficial-English", "Polish", newName, message)) << message;
  EXPECT_EQ(newName, "Unofficial-Polish");
  // Being listed under the new name also shows that the inventory was rewritten, since a folder
  // whose inventory holds another name is left out.
  EXPECT_EQ(Listed(), std::vector<std::string>{"Unofficial-Polish"});
  EXPECT_EQ(UnofficialLanguages(root_.string())[0].description, "Named Polish when it was added");
  EXPECT_FALSE(fs::exists(root_ / "lang" / "Unofficial-English"));
  EXPECT_FALSE(fs::exists(root_ / "lang" / "Unofficial-Polish" / ".unofficial.new"));

  Language("Unofficial-American");
  ASSERT_TRUE(NameUnofficialLanguage(root_.string(), "Unofficial-American", "Russian", newName, message));
  // Russian becomes a folder name without the prefix that Polish gets.
  EXPECT_EQ(newName, "Russian");

  // Naming over an existing language replaces it, leaving nothing aside.
  Language("Unofficial-English");
  // A marker in the language about to be replaced: it would survive if the two folders were
  // merged.
  WriteFile(root_ / "lang" / "Unofficial-Polish" / "old-only", "x");
  ASSERT_TRUE(NameUnofficialLanguage(root_.string(), "Unofficial-English", "Polish", newName, message));
  EXPECT_FALSE(fs::exists(root_ / "lang" / "Unofficial-Polish" / "old-only"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Russian", "Unofficial-Polish"}));
  for (const auto& entry : fs::directory_iterator(root_ / "lang"))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  EXPECT_FALSE(fs::exists(root_ / ".staging"));
}

TEST_F(UnofficialFolders, NamingRefusals) {
  Language("Unofficial-English");
  // A folder without an inventory: its name may be given a language, but it does not count as a
  // kept translation.
  fs::create_directories(root_ / "lang" / "Unofficial-American");
  const struct {
    const char* current;
    const char* language;
    const char* message;
  } cases[] = {
      {"Unofficial-English", "Polski", "not a language the launcher names translations with: Polski"},
      {"Unofficial-English", "polish", "not a language the launcher names translations with: polish"},
      {"Unofficial-Polish", "Polish", "only a translation whose language is not known is named"},
      {"Russian", "Polish", "only a translation whose language is not known is named"},
      {"Unofficial-American", "Polish", "it is not kept as Unofficial-American"},
  };
  // Neither Unofficial-Polish nor Russian exists here, yet both are refused for their names, so
  // the name is judged before the folder is looked for.
  for (const auto& c : cases) {
    std::string newName, message;
    EXPECT_FALSE(NameUnofficialLanguage(root_.string(), c.current, c.language, newName, message));
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(Listed(), std::vector<std::string>{"Unofficial-English"});
}

TEST_F(UnofficialFolders, AFailedRenameKeepsBothLanguages) {
  Language("Unofficial-English");
  Language("Unofficial-Polish");
  // The new inventory cannot be written: a folder stands in its place.
  fs::create_directories(root_ / "lang" / "Unofficial-English" / ".unofficial.new" / "x");
  std::string newName, message;
  EXPECT_FALSE(NameUnofficialLanguage(root_.string(), "Unofficial-English", "Polish", newName, message));
  // Only the start is compared, because the rest of the message depends on the system's error.
  EXPECT_EQ(message.rfind("cannot rename it: ", 0), 0u) << message;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Unofficial-English", "Unofficial-Polish"}));
  for (const LanguageStatus& s : UnofficialLanguages(root_.string()))
    if (s.name == "Unofficial-English") {
      EXPECT_EQ(s.description, "Its language is not known");
    }
  // Twenty bytes cover the first two lines: 2 for "1" and its line end, 18 for the name and its
  // line end.
  EXPECT_EQ(ReadFile(root_ / "lang" / "Unofficial-Polish" / ".unofficial").substr(0, 20), "1\nUnofficial-Polish\n");
}

// Each rename of the naming fails in turn, the last one after the translation's old name is gone and
// the language it would replace is set aside: every time both come back as they were.
TEST_F(UnofficialFolders, ARenameFailingAtAnyStepLosesNothing) {
  // Values 0, 1 and 2 make the second, third and fourth rename fail.
  for (int failAt = 0; failAt < 3; ++failAt) {
    SCOPED_TRACE(failAt);
    fs::remove_all(root_ / "lang");
    Language("Unofficial-English");
    Language("Unofficial-Polish");
    const std::string polishBefore = ReadFile(root_ / "lang" / "Unofficial-Polish" / ".unofficial");
    int renames = 0;
    const translation::NamingRename failing = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
      // The counter moves on at every call, so just one rename fails in a pass and the later ones
      // that put things back go through.
      if (renames++ == failAt + 1) {  // the first rename moves the translation out of its name
        ec = std::make_error_code(std::errc::io_error);
        return;
      }
      fs::rename(from, to, ec);
    };
    std::string newName, message;
    EXPECT_FALSE(translation::NameUnofficialLanguageWith(root_.string(), "Unofficial-English", "Polish", newName,
                                                         message, failing));
    EXPECT_EQ(message, "cannot rename it: " + std::make_error_code(std::errc::io_error).message());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Unofficial-English", "Unofficial-Polish"}));
    for (const LanguageStatus& s : UnofficialLanguages(root_.string())) {
      EXPECT_EQ(s.description, "Its language is not known") << s.name;
      EXPECT_EQ(s.textPresent, 2u) << s.name;
    }
    EXPECT_EQ(ReadFile(root_ / "lang" / "Unofficial-Polish" / ".unofficial"), polishBefore);
    for (const auto& entry : fs::directory_iterator(root_ / "lang"))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  // The fourth rename is the last one: with none failing the naming goes through.
  std::string newName, message;
  // Works on the folders the last failed pass left behind, which shows that what was put back can
  // still be named.
  EXPECT_TRUE(NameUnofficialLanguage(root_.string(), "Unofficial-English", "Polish", newName, message)) << message;
}

TEST(TranslationLanguageSuggestion, FromFileNames) {
  const auto& languages = TranslationLanguages();
  ASSERT_EQ(languages.size(), 13u);
  EXPECT_STREQ(languages[6].native, "Polski");
  // Every call gives the same list, so an index from the suggestion stays valid for it.
  EXPECT_EQ(&languages, &TranslationLanguages());
  auto name = [&](const std::vector<std::string>& paths) {
    // A negative index means that no language was recognised, shown here as "-".
    const int index = SuggestedTranslationLanguage(paths);
    return index < 0 ? std::string("-") : std::string(languages[index].name);
  };
  EXPECT_EQ(name({"/drop/Names_RUS.zip"}), "Russian");
  // "rus" inside a longer word does not count, whereas in Names_RUS it stands apart after the
  // underscore, and its case does not matter.
  EXPECT_EQ(name({"/drop/virus.zip"}), "-");
  EXPECT_EQ(name({"/drop/Русский перевод/"}), "Russian");
  // Both languages occur in this name, and Belarusian must win.
  EXPECT_EQ(name({"/drop/belarus-russian.zip"}), "Belarusian");
  // Greek in capitals gives no suggestion, while the same word in lower case on the next line
  // does.
  EXPECT_EQ(name({"/drop/ΕΛΛΗΝΙΚΑ.zip"}), "-");
  EXPECT_EQ(name({"/drop/ελληνικα.zip"}), "Greek");
  EXPECT_EQ(name({"/drop/ukr/x.zip", "/drop/Polski.zip"}), "Polish");  // only the file name counts
  // A full name such as Polski is found even within a longer word, and the first path that yields
  // a language decides.
  EXPECT_EQ(name({"/drop/PolskiPack.zip", "/drop/ukr.zip"}), "Polish");
  // A path that suggests nothing is passed over for the next one.
  EXPECT_EQ(name({"a.zip", "ukr.zip"}), "Ukrainian");
}

}  // namespace
}  // namespace kvl::assets
