// Fan translations taken from a dropped source: found, checked, named and installed under "lang",
// with the manifest of translation_import_test.tsv (the kit's character maps, the game's own English
// tables and one general font) and translation packs written by the content kit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/containers/wad.h"
#include "assets/import/importer.h"
#include "assets/translations/unofficial_import_steps.h"
#include "assets/translations/unofficial_language.h"
#include "host/language_pack.h"
#include "tests/kit/translation_pack.h"
#include "tests/kit/zip_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::PackFiles;

// A translation pack as one container; opening `trap` sets the cancel flag the test passes.
class PackSource : public Source {
 public:
  explicit PackSource(const PackFiles& files, std::atomic<bool>* cancel = nullptr, std::string trap = "")
      : cancel_(cancel), trap_(std::move(trap)) {
    for (const auto& [path, bytes] : files) {
      Entry e;
      e.path = path;
      e.size = bytes.size();
      e.index = entries_.size();
      entries_.push_back(e);
      bytes_.push_back(bytes);
    }
  }
  size_t openedAfterCancel = 0;

  const char* Kind() const override { return "memory"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    if (cancel_ && cancel_->load()) ++openedAfterCancel;
    if (cancel_ && entry.path == trap_) cancel_->store(true);
    const std::string& b = bytes_.at(entry.index);
    return std::make_unique<MemoryStream>(std::vector<uint8_t>(b.begin(), b.end()));
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> bytes_;
  std::atomic<bool>* cancel_;
  std::string trap_;
};

std::string Polish(uint32_t line) { return kit::TranslationLine("Polish", line); }
std::string English(uint32_t line) { return kit::TranslationLine("English", line); }

// A Polish translation as players packed it: the 21 tables, a US edition font, the game's US map.
PackFiles PolishPack(const std::string& folder = "Pack/data/Language/English/") {
  PackFiles pack;
  kit::AddTables(pack, folder, Polish);
  pack[folder + "Arial12.wm4"] = kit::EditionFont(248);
  pack[folder + "MBToUni.dat"] = kit::EditionMap(false);
  return pack;
}

// Only "uitext.str", each line empty but the first, which `first` gives, and a US edition font that
// draws 'X' as nothing; no character map anywhere, so the text reads byte for byte.
PackFiles Letters(const std::string& first) {
  PackFiles pack;
  pack["T/data/Language/English/uitext.str"] =
      kit::GameTextTable("uitext.str", [&](uint32_t line) { return line == 1 ? first : ""; });
  pack["T/data/Language/English/Arial12.wm4"] = kit::EditionFont(248, {'X'});
  return pack;
}

std::string Hash(const std::string& bytes) { return Sha256::Of(bytes.data(), bytes.size()).Hex(); }

// The kit's pack files as the translation checks read them: every game table at its line count, the
// two editions' fonts and maps, and text that reads as its language.
TEST(TranslationKit, PackFilesAreWhatTheChecksRead) {
  std::set<uint8_t> used;
  ByteCounts counts{};
  LetterUses uses;
  std::map<std::string, std::vector<uint8_t>> english;
  for (const std::string& name : kit::GameTextTableNames()) {
    const std::string polish = kit::GameTextTable(name, Polish);
    std::string error;
    EXPECT_TRUE(CheckTable(name, {polish.begin(), polish.end()}, used, counts, uses, error)) << error;
    const std::string table = kit::GameTextTable(name, English);
    english[name] = {table.begin(), table.end()};
  }
  const std::string us = kit::EditionMap(false), european = kit::EditionMap(true);
  EXPECT_EQ(TextLanguage(counts, {us.begin(), us.end()}), "Polish");
  EXPECT_TRUE(EnglishText(english, {us.begin(), us.end()}));
  EXPECT_EQ(Origin({us.begin(), us.end()}), "the US edition's");
  EXPECT_EQ(Origin({european.begin(), european.end()}), "the European edition's");
  for (uint16_t last : {248, 249}) {
    const std::string font = kit::EditionFont(last, {'Q'});
    std::set<uint8_t> undrawn;
    std::string error;
    EXPECT_TRUE(CheckFont("arial12.wm4", {font.begin(), font.end()}, {'Q', 'R'}, true, undrawn, error)) << error;
    EXPECT_EQ(undrawn, std::set<uint8_t>{'Q'});
    EXPECT_EQ(static_cast<uint8_t>(font[6]) | static_cast<uint8_t>(font[7]) << 8, last);
  }
}

class TranslationImport : public ::testing::Test {
 protected:
  SupplementResult Run(const PackFiles& pack) {
    PackSource source(pack);
    std::atomic<bool> cancel{false};
    return ImportUnofficialLanguages(source, assets.string(), cancel);
  }
  std::vector<std::string> Installed() const {
    std::vector<std::string> names;
    for (const LanguageStatus& s : UnofficialLanguages(assets.string())) names.push_back(s.name);
    return names;
  }
  std::string Inventory(const std::string& name) const {
    return test::ReadFile(assets / "lang" / name / ".unofficial");
  }
  bool StagingEmpty() const { return !fs::exists(assets / ".staging") || fs::is_empty(assets / ".staging"); }

  test::TempDir dir;
  fs::path assets = dir / "assets";
};

TEST_F(TranslationImport, OutcomesOfOneDrop) {
  PackFiles own;
  kit::AddTables(own, "pack/data/Language/English/", English);
  PackFiles top;
  kit::AddTables(top, "", English);
  PackFiles french = PolishPack("Pack/data/Language/French/");
  PackFiles noUiText = PolishPack();
  noUiText.erase("Pack/data/Language/English/uitext.str");
  PackFiles otherEnglish;
  kit::AddTables(otherEnglish, "Pack/data/Language/English/", [](uint32_t line) { return English(line) + "!"; });
  PackFiles shortMap = PolishPack();
  shortMap["Pack/data/Language/English/MBToUni.dat"] = kit::CodePageMap(kit::EditionCodes(false)).substr(0, 100);
  PackFiles badWad = PolishPack();
  badWad["Pack/data/UI.wad"] = "not a wad at all";
  PackFiles noFont = PolishPack();
  noFont.erase("Pack/data/Language/English/Arial12.wm4");
  PackFiles pastTheFont = Letters("a\xFA");
  pastTheFont["T/data/Language/English/Arial12.wm4"] = kit::EditionFont(249);
  PackFiles nothing = {{"readme.txt", "words"}, {"docs/uitext.txt", "more words"}};

  const struct {
    const char* what;
    PackFiles pack;
    std::vector<std::string> notTranslations, refusals;
  } cases[] = {
      {"the game's own tables",
       own,
       {"The text files in pack/data/Language/English are the game's own, not a translation"},
       {}},
      {"tables at the top", top, {"The text files dropped are the game's own, not a translation"}, {}},
      {"a French folder", french, {}, {"Language pack refused: this unofficial French encoding is not supported"}},
      {"no uitext.str", noUiText, {}, {"Language pack refused: the pack has no UITEXT.str text table"}},
      {"English that is not the game's",
       otherEnglish,
       {"The text files in Pack/data/Language/English are in English, the game's own language (another version of "
        "the game's text), so they are not a translation"},
       {}},
      {"a character map cut short",
       shortMap,
       {},
       {"Language pack refused: mbtouni.dat: the character map is cut short"}},
      {"a damaged ui.wad", badWad, {}, {"Language pack refused: wad: not a DWMW wad"}},
      {"no general font for letters from 128", noFont, {}, {"Language pack refused: missing glyph fonts: Arial12.wm4"}},
      {"a letter past the font",
       pastTheFont,
       {},
       {"Language pack refused: byte 0xFA, used in uitext.str line 1, is past the last of Arial12.wm4's 249 letters, "
        "so the game would draw it from outside the font"}},
      {"no text table", nothing, {}, {}},
  };
  for (const auto& c : cases) {
    const SupplementResult result = Run(c.pack);
    EXPECT_EQ(result.notTranslations, c.notTranslations) << c.what;
    EXPECT_EQ(result.refusals, c.refusals) << c.what;
    EXPECT_TRUE(result.lines.empty()) << c.what << ": " << result.lines.front();
    EXPECT_EQ(result.written, 0u) << c.what;
  }
  EXPECT_TRUE(Installed().empty());
  EXPECT_TRUE(StagingEmpty());
}

// A pack that carries a character map of its own (not one of the game's) has it taken as the
// translation's map, once it is sound and gives each letter of the text a character that its reverse
// map, when it has one, turns back into the same byte.
TEST_F(TranslationImport, APacksOwnCharacterMapIsTheTranslationsMap) {
  const std::string folder = "Pack/data/Language/English/";
  std::vector<uint16_t> codes = kit::EditionCodes(false);
  codes[0] = 0x263A;  // byte 1, which the text does not use, reads as a smiling face
  const std::string own = kit::CodePageMap(codes);
  std::vector<uint16_t> noA = codes;
  noA['a' - 1] = 0;
  // The head that states the number of characters rather than the code past the table: the game's
  // loader reads a table of 63,750 characters there, longer than the file, and refuses it.
  std::string counted = own;
  counted[6] = static_cast<char>(248);
  counted[7] = 0;
  std::string oneWay = "WMUM";  // one node: 'a' written as 'b', and nothing else
  for (uint16_t word : {uint16_t{'a'}, uint16_t{0}, uint16_t{'a'}, uint16_t{0}, uint16_t{'b'}}) {
    oneWay += static_cast<char>(word & 0xFF);
    oneWay += static_cast<char>(word >> 8);
  }
  const struct {
    const char* what;
    std::string map, reverse;
    std::string refusalStart, refusalEnd;
  } cases[] = {
      {"its own map", own, "", "", ""},
      {"its own map and reverse map", own, kit::UnicodeToLatin1Table(), "", ""},
      // Bytes 6 and 7 hold 0 and 1, which the game's loader reads as 255 characters.
      {"a map of 255 characters as the game's files hold it", kit::Latin1ToUnicodeTable(), "", "", ""},
      {"a head that counts the characters", counted, "",
       "Language pack refused: mbtouni.dat: the character map is cut short", ""},
      {"not a map", "XXXX" + own.substr(4), "", "Language pack refused: mbtouni.dat: not a character map", ""},
      {"an empty map", kit::CodePageMap({}), "", "Language pack refused: mbtouni.dat: the character map is empty", ""},
      {"a letter without a character", kit::CodePageMap(noA), "",
       "Language pack refused: mbtouni.dat: byte 0x61, used in ", ", has no character in it"},
      {"a damaged reverse map", own, "WMUM\x01\x00",
       "Language pack refused: unitomb.dat: not a sound reverse character map", ""},
      {"a reverse map that writes other bytes", own, oneWay, "Language pack refused: unitomb.dat: byte 0x",
       ", does not come back to the same byte through it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(assets);
    PackFiles pack = PolishPack(folder);
    pack[folder + "MBToUni.dat"] = c.map;
    if (!c.reverse.empty()) pack[folder + "UniToMB.dat"] = c.reverse;
    const SupplementResult result = Run(pack);
    if (c.refusalStart.empty()) {
      EXPECT_TRUE(result.refusals.empty()) << result.refusals.front();
      EXPECT_EQ(result.lines, std::vector<std::string>{"Polish (unofficial translation) added: text, fonts"});
      const fs::path language = assets / "lang" / "Unofficial-Polish" / "data" / "Language";
      for (const char* edition : {"English", "American"}) {
        EXPECT_EQ(test::ReadFile(language / edition / "mbtouni.dat"), c.map) << edition;
        if (!c.reverse.empty()) {
          EXPECT_EQ(test::ReadFile(language / edition / "unitomb.dat"), c.reverse) << edition;
        }
      }
      EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-Polish"});
    } else {
      ASSERT_EQ(result.refusals.size(), 1u);
      EXPECT_EQ(result.refusals[0].rfind(c.refusalStart, 0), 0u) << result.refusals[0];
      EXPECT_TRUE(result.refusals[0].ends_with(c.refusalEnd)) << result.refusals[0];
      EXPECT_TRUE(Installed().empty());
    }
    EXPECT_TRUE(StagingEmpty());
  }
}

TEST_F(TranslationImport, AddedThenAlreadyAddedThenUpdated) {
  PackFiles pack = PolishPack();
  pack["Pack/data/Language/English/readme.txt"] = "not taken, not a reason";
  pack["Pack/data/Global/Speech/hello.sdt"] = "speech";
  SupplementResult first = Run(pack);
  EXPECT_EQ(first.lines, std::vector<std::string>{"Polish (unofficial translation) added: text, fonts, speech"});
  EXPECT_TRUE(first.refusals.empty()) << first.refusals.front();
  EXPECT_EQ(first.written, 47u);  // 21 tables, a font and the map, each in two language folders, and the speech
  EXPECT_EQ(first.handledEntries.size(), 24u);
  EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-Polish"});
  const std::string inventory = Inventory("Unofficial-Polish");
  EXPECT_EQ(inventory.substr(0, inventory.find("data/")),
            "1\nUnofficial-Polish\nIts text reads as Polish\ntext, fonts, speech\n22 1\n");
  const std::string uitext = pack.at("Pack/data/Language/English/uitext.str");
  EXPECT_NE(inventory.find("data/Language/American/uitext.str\t" + std::to_string(uitext.size()) + "\t" + Hash(uitext)),
            std::string::npos);
  const fs::path folder = assets / "lang" / "Unofficial-Polish";
  EXPECT_FALSE(fs::exists(folder / "data/Language/English/readme.txt"));

  SupplementResult again = Run(pack);
  EXPECT_EQ(again.lines, std::vector<std::string>{"Polish (unofficial translation) was already added"});
  EXPECT_EQ(again.written, 0u);
  EXPECT_EQ(again.alreadyPresent, 47u);

  PackFiles changed = PolishPack();
  changed["Pack/data/Language/English/uitext.str"] =
      kit::GameTextTable("uitext.str", [](uint32_t line) { return Polish(line) + " (poprawione)"; });
  SupplementResult updated = Run(changed);
  EXPECT_EQ(updated.lines, std::vector<std::string>{"Polish (unofficial translation) updated: text, fonts"});
  EXPECT_EQ(test::ReadFile(folder / "data/Language/English/uitext.str"),
            changed.at("Pack/data/Language/English/uitext.str"));
  EXPECT_FALSE(fs::exists(folder / "data/global/speech/hello.sdt"));  // only the new files
  EXPECT_FALSE(fs::exists(assets / "lang" / ".previous-Unofficial-Polish"));
  EXPECT_TRUE(StagingEmpty());
}

TEST_F(TranslationImport, AmericanAndEnglishAlikeAreInstalledOnceAndASecondOfOneLanguageSilently) {
  PackFiles pack = PolishPack("Pack/data/Language/English/");
  for (const auto& [path, bytes] : PolishPack("Pack/data/Language/American/")) pack[path] = bytes;
  // The fingerprint is the tables': a font of its own tells which folder was taken.
  pack["Pack/data/Language/American/Arial12.wm4"] = kit::EditionFont(248, {'Q'});
  PackFiles second = PolishPack("Zed/data/Language/English/");
  second["Zed/data/Language/English/uitext.str"] =
      kit::GameTextTable("uitext.str", [](uint32_t line) { return Polish(line) + "!"; });
  for (const auto& [path, bytes] : second) pack[path] = bytes;
  const SupplementResult result = Run(pack);
  EXPECT_EQ(result.lines, std::vector<std::string>{"Polish (unofficial translation) added: text, fonts"});
  EXPECT_TRUE(result.refusals.empty());
  EXPECT_EQ(result.handledEntries.size(), 3 * 23u);  // every folder's files, the two silent ones too
  EXPECT_EQ(result.written, 46u);
  EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-Polish"});
  EXPECT_TRUE(test::ReadFile(assets / "lang" / "Unofficial-Polish" / "data/Language/English/arial12.wm4") ==
              pack.at("Pack/data/Language/American/Arial12.wm4"));
}

TEST_F(TranslationImport, TheKnownProjectByItsTwoTables) {
  PackFiles pack = PolishPack("Pack/data/Language/American/");
  for (const auto& [path, bytes] : PolishPack("Pack/data/Language/English/")) pack[path] = bytes;
  pack["Pack/data/Language/English/thoughts.str"] =
      kit::GameTextTable("thoughts.str", [](uint32_t line) { return Polish(line) + "?"; });
  RussianProjectReleases() = {{Hash(pack.at("Pack/data/Language/American/uitext.str")),
                               Hash(pack.at("Pack/data/Language/American/uihelptext.str"))}};
  const SupplementResult result = Run(pack);
  RussianProjectReleases().clear();
  EXPECT_EQ(result.lines, std::vector<std::string>{"Russian (unofficial translation, 2000) added: text, fonts"});
  EXPECT_TRUE(result.refusals.empty());
  EXPECT_EQ(result.handledEntries.size(), 46u);  // the English folder of the same pack silently
  EXPECT_EQ(Installed(), std::vector<std::string>{"Russian"});
  EXPECT_NE(Inventory("Russian").find("\nRussian (unofficial translation, 2000)\n"), std::string::npos);
}

TEST_F(TranslationImport, SpeechOfTheGameAndOfALevelFolderOnly) {
  PackFiles pack = PolishPack();
  pack["Pack/data/Global/Speech/hello.sdt"] = "speech";
  pack["Pack/data/Levels/Jungle/Speech/a.SDT"] = "level speech";
  pack["Pack/data/Levels/Jungle/b.sdt"] = "beside the speech folder";
  pack["Pack/data/Init/Start.tga"] = "picture";
  const SupplementResult result = Run(pack);
  EXPECT_EQ(result.lines, std::vector<std::string>{"Polish (unofficial translation) added: text, fonts, speech"});
  const fs::path folder = assets / "lang" / "Unofficial-Polish";
  EXPECT_EQ(test::ReadFile(folder / "data/levels/jungle/speech/a.sdt"), "level speech");
  EXPECT_EQ(test::ReadFile(folder / "data/global/speech/hello.sdt"), "speech");
  EXPECT_TRUE(fs::exists(folder / "data/init/start.tga"));
  EXPECT_FALSE(fs::exists(folder / "data/levels/jungle/b.sdt"));
  EXPECT_NE(Inventory("Unofficial-Polish").find("\n22 2\n"), std::string::npos);
  ASSERT_EQ(UnofficialLanguages(assets.string()).size(), 1u);
  EXPECT_EQ(UnofficialLanguages(assets.string())[0].speechFiles, 2u);
}

TEST_F(TranslationImport, LettersDrawnAsNothingUpToOneInAHundred) {
  const std::string x = "X";
  const SupplementResult refused = Run(Letters(std::string(98, 'a') + x));
  EXPECT_EQ(refused.refusals,
            std::vector<std::string>{"Language pack refused: its fonts draw 1 of its 99 letters as nothing: no font "
                                     "in it draws byte 0x58, used in uitext.str line 1"});
  const SupplementResult accepted = Run(Letters(std::string(99, 'a') + x));
  EXPECT_EQ(accepted.lines,
            (std::vector<std::string>{"English (unofficial translation) added: text, fonts",
                                      "English (unofficial translation): some of it will not show right: no font in it "
                                      "draws byte 0x58, used in uitext.str line 1"}));
  EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-English"});
}

TEST_F(TranslationImport, UsFontsWithTheEuropeanMapsGetTheUsMapsWritten) {
  std::vector<uint8_t> usMap, usReverse, euMap, euReverse;
  const std::string us = kit::EditionMap(false);
  ASSERT_TRUE(OtherCodePage({us.begin(), us.end()}, euMap, euReverse));
  ASSERT_TRUE(OtherCodePage(euMap, usMap, usReverse));
  PackFiles pack = PolishPack();
  pack["Pack/data/Language/English/MBToUni.dat"] = std::string(euMap.begin(), euMap.end());
  pack["Pack/data/Language/English/UniToMB.dat"] = std::string(euReverse.begin(), euReverse.end());
  const SupplementResult result = Run(pack);
  ASSERT_EQ(result.lines.size(), 2u) << (result.refusals.empty() ? "" : result.refusals.front());
  EXPECT_EQ(result.lines[1],
            "English (unofficial translation): its MBToUni.dat and UniToMB.dat are the European edition's, but its "
            "fonts are drawn for the US edition's, so the US edition's own are used instead, and the names the game "
            "writes itself, like the park's, show right");
  const fs::path folder = assets / "lang" / "Unofficial-English" / "data/Language";
  EXPECT_EQ(test::ReadFile(folder / "American/mbtouni.dat"), std::string(usMap.begin(), usMap.end()));
  EXPECT_EQ(test::ReadFile(folder / "English/unitomb.dat"), std::string(usReverse.begin(), usReverse.end()));
  EXPECT_EQ(result.written, 48u);  // 22 text files and two maps, each twice
  EXPECT_TRUE(result.handledEntries.count("Pack/data/Language/English/UniToMB.dat"));
}

TEST_F(TranslationImport, FontsOfBothEditionsOrNoneLeaveTheMapsAlone) {
  std::vector<uint8_t> euMap, euReverse;
  const std::string us = kit::EditionMap(false);
  ASSERT_TRUE(OtherCodePage({us.begin(), us.end()}, euMap, euReverse));
  PackFiles both = PolishPack();
  both["Pack/data/Language/English/MBToUni.dat"] = std::string(euMap.begin(), euMap.end());
  both["Pack/data/Language/English/Arial14.wm4"] = kit::EditionFont(249);
  const SupplementResult result = Run(both);
  EXPECT_EQ(result.lines, std::vector<std::string>{"English (unofficial translation) added: text, fonts"});
  // The pack's own map is one of the game's files, so it is kept as it came.
  EXPECT_TRUE(test::ReadFile(assets / "lang" / "Unofficial-English" / "data/Language/English/mbtouni.dat") ==
              std::string(euMap.begin(), euMap.end()));

  PackFiles tablesOnly = Letters(std::string(99, 'a'));
  tablesOnly.erase("T/data/Language/English/Arial12.wm4");
  fs::remove_all(assets / "lang");
  EXPECT_EQ(Run(tablesOnly).lines, std::vector<std::string>{"English (unofficial translation) added: text"});
  EXPECT_NE(Inventory("Unofficial-English").find("\ntext\n1 0\n"), std::string::npos);
  EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-English"});  // one table in two folders
}

TEST_F(TranslationImport, CancellingDuringTheCopyKeepsTheInstalledLanguage) {
  ASSERT_EQ(Run(PolishPack()).lines.size(), 1u);
  const std::string before = Inventory("Unofficial-Polish");
  PackFiles changed = PolishPack();
  changed["Pack/data/Language/English/uitext.str"] =
      kit::GameTextTable("uitext.str", [](uint32_t line) { return Polish(line) + "!"; });
  std::atomic<bool> cancel{false};
  // The speech file is read by the copy only, and copied after the language files.
  changed["Pack/data/Global/Speech/hello.sdt"] = "speech";
  PackSource source(changed, &cancel, "Pack/data/Global/Speech/hello.sdt");
  const SupplementResult result = ImportUnofficialLanguages(source, assets.string(), cancel);
  EXPECT_TRUE(cancel.load());
  EXPECT_TRUE(result.lines.empty());
  EXPECT_TRUE(result.refusals.empty());
  EXPECT_EQ(Inventory("Unofficial-Polish"), before);
  EXPECT_TRUE(StagingEmpty());
}

// A cancel while the tables are read stops the reading there: no further table, font or map of the
// pack is opened, and nothing is said of it.
TEST_F(TranslationImport, CancellingWhileTheTablesAreReadOpensNothingMore) {
  std::atomic<bool> cancel{false};
  // The first table in name order; the known-project test read only uitext.str and uihelptext.str.
  PackSource source(PolishPack(), &cancel, "Pack/data/Language/English/chat_commands.str");
  const SupplementResult result = ImportUnofficialLanguages(source, assets.string(), cancel);
  EXPECT_TRUE(cancel.load());
  EXPECT_EQ(source.openedAfterCancel, 0u);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_TRUE(result.refusals.empty());
  EXPECT_TRUE(Installed().empty());
}

// A cancel while the install reads the pack's other game files (indexes and code pages, looked at by
// the install only) stops it there: the next one is not opened, and nothing is installed.
TEST_F(TranslationImport, CancellingWhileTheInstallReadsThePacksGameFilesOpensNothingMore) {
  std::atomic<bool> cancel{false};
  PackFiles pack = PolishPack();
  for (const char* name : {"x1.dat", "x2.dat", "x3.dat"})
    pack[std::string("Pack/data/Language/English/") + name] = kit::EditionMap(false);
  PackSource source(pack, &cancel, "Pack/data/Language/English/x1.dat");
  const SupplementResult result = ImportUnofficialLanguages(source, assets.string(), cancel);
  EXPECT_TRUE(cancel.load());
  EXPECT_EQ(source.openedAfterCancel, 0u);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_TRUE(result.refusals.empty());
  EXPECT_TRUE(Installed().empty());
  EXPECT_TRUE(StagingEmpty());
}

TEST_F(TranslationImport, TheSameFilesNamedByTheUserAreAlreadyAdded) {
  ASSERT_EQ(Run(Letters(std::string(99, 'a'))).lines.size(), 1u);
  std::string newName, message;
  ASSERT_TRUE(NameUnofficialLanguage(assets.string(), "Unofficial-English", "Czech", newName, message)) << message;
  const SupplementResult again = Run(Letters(std::string(99, 'a')));
  EXPECT_EQ(again.lines, std::vector<std::string>{"Czech (unofficial translation) was already added"});
  EXPECT_EQ(Installed(), std::vector<std::string>{"Unofficial-Czech"});
}

// `kvl_launcher --import` of a folder whose translation folder holds many large ".str" files (sparse,
// so they cost no disk): its tables were all held in memory at once (24 of 16 MiB gave a launcher of
// over 400 MB); now the pack is refused once its tables and fonts pass what a translation holds.
// `kvl_launcher --import` of the folder drop/ in DIR into the data folder data/ there, with a home,
// data home and temporary folder of the test's own.
test::ChildResult ImportTheDrop(const fs::path& dir) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  return test::RunChild(KVL_LAUNCHER_EXE, {"--data", (dir / "data").string(), "--import", (dir / "drop").string()},
                        kvl::test::LauncherRunEnvironment(dir),
                        120);
}

TEST(TranslationImportRun, ManyLargeTablesAreRefusedWithoutFillingTheMemory) {
  test::TempDir dir;
  const fs::path folder = dir / "drop" / "Pack" / "data" / "Language" / "English";
  auto sparse = [](const fs::path& file, uintmax_t size) {
    std::ofstream(file, std::ios::binary).put('\0');
    fs::resize_file(file, size);
  };
  const struct {
    int tables;
    uintmax_t size;
    const char* refusal;
  } cases[] = {
      {24, (16u << 20) - 1, "the translation is too large"},
      // One table over the read limit is refused as such, whatever the bound on the whole.
      {1, (64u << 20) + 1, "the entry is larger than the limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    fs::remove_all(dir / "drop");
    fs::create_directories(folder);
    std::ofstream(folder / "uitext.str", std::ios::binary) << "WMST not a table";
    for (int i = 0; i < c.tables; ++i) sparse(folder / ("t" + std::to_string(100 + i) + ".str"), c.size);
    const test::ChildResult r = ImportTheDrop(dir.path());
    ASSERT_NE(r.exitCode, -1) << r.err;
    EXPECT_NE(r.err.find(std::string("import: error: drop: Language pack refused: ") + c.refusal + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_LT(r.maxRssKiB, 200 * 1024) << r.err;
    EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "lang"));
  }
}

// The same through the program, as a player drops a pack: `kvl_launcher --import` of a folder whose
// font draws 'X' as nothing (its glyph of byte value 0x58, counted from glyph 0 as the game reads the
// font) names that letter and where the text uses it.
TEST(TranslationImportRun, AFontsBlankLetterIsNamedAsTheGameDrawsIt) {
  test::TempDir dir;
  for (const auto& [path, bytes] : Letters(std::string(99, 'a') + "X")) {
    fs::create_directories((dir / "drop" / path).parent_path());
    std::ofstream(dir / "drop" / path, std::ios::binary) << bytes;
  }
  const test::ChildResult r = ImportTheDrop(dir.path());
  ASSERT_NE(r.exitCode, -1) << r.err;
  const size_t said = r.err.find("some of it will not show right: ");
  std::printf("the import said: %s\n", said == std::string::npos ? "nothing of letters that will not show"
                                                                  : r.err.substr(said, r.err.find('\n', said) - said).c_str());
  EXPECT_NE(r.err.find("English (unofficial translation): some of it will not show right: no font in it draws byte "
                       "0x58, used in uitext.str line 1"),
            std::string::npos)
      << r.err;
}

// Another language's inventory in the data folder, far larger than an inventory is (a sparse 256 MiB):
// the launcher's import of a translation lists the installed languages without reading it whole, and
// that language is passed over as one whose inventory cannot be read.
TEST(TranslationImportRun, AnOversizedInventoryIsNotReadWhole) {
  test::TempDir dir;
  for (const auto& [path, bytes] : PolishPack("Polish/data/Language/English/")) {
    fs::create_directories((dir / "drop" / path).parent_path());
    std::ofstream(dir / "drop" / path, std::ios::binary) << bytes;
  }
  const fs::path other = dir / "data" / "assets" / "lang" / "Unofficial-Other";
  fs::create_directories(other);
  std::ofstream(other / ".unofficial", std::ios::binary) << "1\nUnofficial-Other\n";
  fs::resize_file(other / ".unofficial", 256u << 20);
  const test::ChildResult r = ImportTheDrop(dir.path());
  ASSERT_NE(r.exitCode, -1) << r.err;
  EXPECT_NE(r.err.find("Polish (unofficial translation) added: text, fonts"), std::string::npos) << r.err;
  EXPECT_LT(r.maxRssKiB, 200 * 1024) << r.err;
  EXPECT_EQ(fs::file_size(other / ".unofficial"), 256u << 20);
}

// The whole road: a kit translation dropped on the importer as a zip and as a folder, listed with
// the official languages, served to the game as a language pack, and named by the user.
TEST(TranslationImportRun, AKitTranslationDroppedAsZipAndAsFolder) {
  test::TempDir dir;
  const fs::path data = dir / "data", in = dir / "in";
  PackFiles pack = PolishPack("Polish/data/Language/English/");
  std::vector<kit::KitZipMember> members;
  for (const auto& [path, bytes] : pack) {
    members.push_back({path, bytes});
    fs::create_directories((in / path).parent_path());
    std::ofstream(in / path, std::ios::binary) << bytes;
  }
  kit::WriteZip(in / "polish.zip", members);

  ImporterConfig config;
  config.dataFolder = data.string();
  ConfigureUnofficialLanguages(config);
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const auto drop = [&](const fs::path& path) {
    std::string startError;
    EXPECT_TRUE(importer.Start({path.string()}, startError)) << startError;
    EXPECT_TRUE(importer.WaitForEnd(std::chrono::seconds(60)));
    return importer.Wait();
  };
  ImportReport report = drop(in / "polish.zip");
  EXPECT_EQ(report.translationLines, std::vector<std::string>{"Polish (unofficial translation) added: text, fonts"});
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  report = drop(in / "Polish");
  EXPECT_EQ(report.translationLines, std::vector<std::string>{"Polish (unofficial translation) was already added"});

  const std::vector<LanguageStatus> languages = importer.Languages();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.back().name, "Unofficial-Polish");
  EXPECT_TRUE(languages.back().unofficial);
  EXPECT_EQ(languages.back().StateWord(), std::string("available"));
  EXPECT_EQ(languages.back().textFiles, 22u);

  const std::string assets = (data / "assets").string();
  ASSERT_TRUE(UseLanguagePack(assets, "Unofficial-Polish", "English"));
  EXPECT_TRUE(LanguagePackCovers({"data", "Language", "English", "uitext.str"}));
  EXPECT_EQ(test::ReadFile(LanguagePackFolder() / "data/Language/English/uitext.str"),
            pack.at("Polish/data/Language/English/uitext.str"));
  UseLanguagePack("", "", "English");
}

// The folder swap of an install: a failure at either rename leaves the installed folder in place.
TEST(TranslationFolderSwap, AFailedRenameKeepsTheInstalledFolder) {
  test::TempDir dir;
  const fs::path staged = dir / "staged", target = dir / "lang" / "Unofficial-Polish",
                 aside = dir / "lang" / ".previous-Unofficial-Polish";
  const auto make = [&] {
    fs::remove_all(dir.path());
    fs::create_directories(staged);
    fs::create_directories(target);
    std::ofstream(staged / "f") << "new";
    std::ofstream(target / "f") << "old";
  };
  for (int failing : {1, 2}) {
    make();
    int calls = 0;
    std::error_code ec;
    const bool moved = translation::ReplaceFolder(staged, target, aside, ec,
                                                  [&](const fs::path& from, const fs::path& to, std::error_code& e) {
                                                    if (++calls == failing) {
                                                      e = std::make_error_code(std::errc::io_error);
                                                      return;
                                                    }
                                                    fs::rename(from, to, e);
                                                  });
    EXPECT_FALSE(moved) << failing;
    EXPECT_EQ(test::ReadFile(target / "f"), "old") << failing;
    EXPECT_EQ(test::ReadFile(staged / "f"), "new") << failing;
    EXPECT_FALSE(fs::exists(aside)) << failing;
  }
  make();
  std::error_code ec;
  ASSERT_TRUE(translation::ReplaceFolder(staged, target, aside, ec));
  EXPECT_EQ(test::ReadFile(target / "f"), "new");
  EXPECT_FALSE(fs::exists(aside));

  // A swap cut off between its two renames leaves the old folder aside: it comes back.
  fs::rename(target, aside);
  translation::RestoreLeftover(target, aside);
  EXPECT_EQ(test::ReadFile(target / "f"), "new");
  EXPECT_FALSE(fs::exists(aside));
  fs::create_directories(aside);
  translation::RestoreLeftover(target, aside);  // cut off after the new one was in: the old goes
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_EQ(test::ReadFile(target / "f"), "new");
}

}  // namespace
}  // namespace kvl::assets
