/*
 * Exercises the importer's backend against real temporary folders, and at the end the defaults of
 * the interface it implements. Most tests open a backend on a root folder, call it, then read
 * launcher.ini from disk to see what was really stored. The same file can be written by an open
 * backend, by a closed one and by the static SaveIniExtra, so several tests check that one writer
 * keeps what another wrote. The translation tests go further and carry a pack through import,
 * naming and listing.
 */
#include "launcher/ui/import_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "assets/containers/sha256.h"
#include "assets/import/launcher_ini.h"
#include "tests/kit/translation_pack.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

using assets::Edition;
using test::ReadFile;
using test::TempDir;

// Replaces any earlier content. The stream is a temporary, so the file is closed when the
// statement ends and a backend called next sees all of it.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ImporterBackend, RootLosesTrailingSlashes) {
  EXPECT_EQ(ImporterBackend("/tmp/x///").root, "/tmp/x");
  // Stripping every slash would leave an empty path here, so the file system root keeps its one.
  EXPECT_EQ(ImporterBackend("/").root, "/");
  EXPECT_EQ(ImporterBackend("/tmp/x").IniPath(), "/tmp/x/launcher.ini");
}

TEST(ImporterBackend, AnswersWhileClosed) {
  TempDir dir;
  ImporterBackend backend(dir.path().string());
  std::string error;
  // The failure value is -1, which leaves 0 free as a real result.
  EXPECT_EQ(backend.VerifyEdition(Edition::Us, error), -1);
  EXPECT_EQ(error, "the data folder is not open");
  // The plus sign turns each captureless lambda into a plain function pointer; without it every
  // lambda has its own type and the list could not be deduced.
  for (auto call : {+[](ImporterBackend& b, std::string& e) { return b.Start({"/x"}, e); },
                    +[](ImporterBackend& b, std::string& e) { return b.SetLastChoice("us", e); },
                    +[](ImporterBackend& b, std::string& e) { return b.RemoveEdition(Edition::Us, e); },
                    +[](ImporterBackend& b, std::string& e) {
                      return b.RestoreOriginal(Edition::Us, "data/x.sam", e);
                    }}) {
    // Clearing matters because all the calls give the same message, and text left by the previous
    // one would hide a call that sets none.
    error.clear();
    EXPECT_FALSE(call(backend, error));
    EXPECT_EQ(error, "the data folder is not open");
  }
  EXPECT_FALSE(backend.Running());
  // Cancelling, draining and waiting with no import started must return at once with empty
  // results.
  backend.Cancel();
  EXPECT_TRUE(backend.Drain().empty());
  EXPECT_EQ(backend.Latest().bytesTotal, 0u);
  EXPECT_TRUE(backend.Latest().text.empty());
  EXPECT_EQ(backend.Wait().written, 0u);
  const EditionStatus status = backend.Status(Edition::Eur);
  // Even a closed backend says which edition the status is for; only the findings stay empty.
  EXPECT_EQ(status.edition, assets::Bit(Edition::Eur));
  EXPECT_FALSE(status.unlocked);
  EXPECT_EQ(status.present, 0u);
  EXPECT_EQ(backend.DataFolder(), dir.path().string());
  EXPECT_EQ(backend.LastChoice(), "");
  EXPECT_EQ(backend.StartupNotice(), "");
  EXPECT_EQ(backend.Setting("skip_intro"), "");
  EXPECT_TRUE(backend.Languages().empty());

  // The data folder is looked up in launcher.ini even while the backend is closed, so a file
  // written after construction already counts.
  Write(dir / "launcher.ini", "data_folder=/elsewhere\n");
  EXPECT_EQ(backend.DataFolder(), "/elsewhere");
}

// launcher.ini names no data folder when the data folder is its own folder, so a copy of the folder
// is a data folder of its own; a value naming another folder is kept as the player wrote it.
TEST(ImporterBackend, LauncherIniNamesOnlyADataFolderElsewhere) {
  TempDir dir;
  const std::string root = (dir / "root").string();
  const struct {
    std::optional<std::string> written;  // none: no launcher.ini yet
    std::string dataFolder;
    std::string kept;
  } cases[] = {
      {std::nullopt, root, ""},
      {"", root, ""},
      {root, root, ""},  // as an earlier run wrote it
      {"../root", root + "/../root", ""},
      {"sub/data", root + "/sub/data", "sub/data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.value_or("no launcher.ini"));
    // Opening rewrites launcher.ini, so each case starts from a new root.
    std::filesystem::remove_all(dir / "root");
    std::filesystem::create_directories(dir / "root");
    if (c.written) Write(dir / "root" / "launcher.ini", "data_folder=" + *c.written + "\n");
    ImporterBackend backend(root);
    std::string error;
    ASSERT_TRUE(backend.Open(error)) << error;
    // The path is compared as text: ../root is joined to the root without being simplified, though
    // the check on the stored value below shows it was recognised as the root itself.
    EXPECT_EQ(backend.DataFolder(), c.dataFolder);
    EXPECT_TRUE(std::filesystem::is_directory(c.dataFolder + "/assets"));
    assets::LauncherIni ini;
    ASSERT_TRUE(assets::LoadLauncherIni(backend.IniPath(), ini, error)) << error;
    EXPECT_EQ(ini.data_folder, c.kept);
  }
}

TEST(ImporterBackend, SavedSettingIsSeenAtOnceAndAfterARestart) {
  TempDir dir;
  std::string error;
  {
    // The inner block ends this backend before another opens the same folder, so only the file can
    // carry the values across.
    ImporterBackend backend(dir.path().string());
    ASSERT_TRUE(backend.Open(error)) << error;
    ASSERT_TRUE(backend.SaveSetting("skip_intro", "1", error)) << error;
    EXPECT_EQ(backend.Setting("skip_intro"), "1");
    // A later save by the importer itself keeps the launcher's setting.
    ASSERT_TRUE(backend.SetLastChoice("eur", error)) << error;
    EXPECT_EQ(backend.LastChoice(), "eur");
  }
  ImporterBackend again(dir.path().string());
  EXPECT_EQ(again.Setting("skip_intro"), "");  // closed: nothing read yet
  ASSERT_TRUE(again.Open(error)) << error;
  EXPECT_EQ(again.Setting("skip_intro"), "1");
  EXPECT_EQ(again.LastChoice(), "eur");
}

TEST(ImporterBackend, ClosedSaveSurvivesTheImportersNextSave) {
  TempDir dir;
  std::string error;
  ImporterBackend backend(dir.path().string());
  ASSERT_TRUE(backend.Open(error)) << error;
  // This writes the file behind the open backend's back. The next save has to take the line over
  // from disk; writing out only what was read at opening would lose it.
  ASSERT_TRUE(ImporterBackend::SaveIniExtra(dir.path().string(), "ride_badges", "0", error));
  ASSERT_TRUE(backend.SetLastChoice("us", error)) << error;
  // The line breaks on both sides make the match a whole line.
  EXPECT_NE(ReadFile(dir / "launcher.ini").find("\nride_badges=0\n"), std::string::npos);
}

TEST(ImporterBackend, SaveIniExtraChangesEveryDuplicateAndAppendsNewKeys) {
  TempDir dir;
  // The key a appears twice on purpose. Both entries take the new value and keep their places,
  // while the unknown key c goes to the end.
  Write(dir / "launcher.ini", "a=1\nlast_choice=us\nb=2\na=3\n");
  std::string error;
  // A trailing slash on the folder is accepted.
  ASSERT_TRUE(ImporterBackend::SaveIniExtra(dir.path().string() + "/", "a", "x", error)) << error;
  ASSERT_TRUE(ImporterBackend::SaveIniExtra(dir.path().string(), "c", "4", error)) << error;
  assets::LauncherIni ini;
  ASSERT_TRUE(assets::LoadLauncherIni((dir / "launcher.ini").string(), ini, error));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a", "x"}, {"b", "2"}, {"a", "x"}, {"c", "4"}};
  EXPECT_EQ(ini.others, want);
  // last_choice has a field of its own, so it is missing from the list above and must survive the
  // rewrite.
  EXPECT_EQ(ini.last_choice, "us");
}

TEST(ImporterBackend, ValuesCannotAddLinesAndKeysCannotHoldEquals) {
  TempDir dir;
  std::string error;
  ImporterBackend closed(dir.path().string());
  // The value tries to smuggle in a second setting with a line break, and also holds a zero byte.
  static constexpr char kValue[] = "a\r\nlast_choice=eur\0b";
  // The explicit length is needed because building the string from the pointer alone would stop at
  // the zero byte. The saved value loses CR, LF and the zero byte and becomes alast_choice=eurb.
  ASSERT_TRUE(closed.SaveSetting("online_server", std::string(kValue, sizeof kValue - 1), error));
  EXPECT_EQ(closed.Setting("online_server"), "alast_choice=eurb");
  const std::string text = ReadFile(dir / "launcher.ini");
  EXPECT_NE(text.find("\nonline_server=alast_choice=eurb\n"), std::string::npos);
  // The same words may appear inside the value, but no line may start with them.
  EXPECT_EQ(text.find("\nlast_choice=eur"), std::string::npos);

  ImporterBackend open(dir.path().string());
  ASSERT_TRUE(open.Open(error)) << error;
  // An equals sign would shift the split between key and value, and a line break would start
  // another line. Unlike values, which are stripped, such keys are refused outright, by the member
  // and the static function alike.
  for (const std::string& key : std::vector<std::string>{"a=b", "", "a\nb", std::string("a\0b", 3)}) {
    error.clear();
    EXPECT_FALSE(open.SaveSetting(key, "1", error)) << key;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ImporterBackend::SaveIniExtra(dir.path().string(), key, "1", error));
  }
  // A refused save leaves nothing behind in memory either.
  EXPECT_EQ(open.Setting("a=b"), "");
  ASSERT_TRUE(open.SaveSetting("fill_notch", "x\ny", error));
  EXPECT_EQ(open.Setting("fill_notch"), "xy");
}

TEST(ImporterBackend, ChangeDataFolderMovesOrRollsBack) {
  TempDir dir;
  std::string error;
  ImporterBackend backend((dir / "root").string());
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.SaveSetting("skip_intro", "1", error));

  const std::string moved = (dir / "moved").string();
  // The move creates the assets folder at the new place, while launcher.ini stays under the root
  // and names the new folder.
  ASSERT_TRUE(backend.ChangeDataFolder(moved, error)) << error;
  EXPECT_EQ(backend.DataFolder(), moved);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "moved" / "assets"));

  Write(dir / "file", "not a folder");
  // A regular file stands where a parent folder is needed, so creating this path fails on any
  // system.
  const std::string bad = (dir / "file" / "data").string();
  error.clear();
  EXPECT_FALSE(backend.ChangeDataFolder(bad, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(backend.DataFolder(), moved);  // open again on the folder before
  assets::LauncherIni ini;
  ASSERT_TRUE(assets::LoadLauncherIni(backend.IniPath(), ini, error));
  // The stored path has to be rolled back together with the open folder; otherwise the next start
  // would try the bad one.
  EXPECT_EQ(ini.data_folder, moved);
  // Settings belong to the root, so neither the move nor the failed one loses them.
  EXPECT_EQ(backend.Setting("skip_intro"), "1");
  EXPECT_EQ(backend.IniExtra("skip_intro"), "1");
}

TEST(ImporterBackend, NamesATranslationOfUnknownLanguageAndListsIt) {
  TempDir dir;
  std::string error, result;
  ImporterBackend backend((dir / "root").string());
  ASSERT_TRUE(backend.Open(error)) << error;
  // An installed translation whose language the import could not tell: two text files.
  const std::filesystem::path folder = dir / "root" / "assets" / "lang" / "Unofficial-English";
  std::string inventory = "1\nUnofficial-English\nIts language is not known\ntext\n2 0\n";
  for (const std::string name : {"uitext.str", "keyboard.str"}) {
    const std::string path = "data/Language/English/" + name;
    Write(folder / path, "bytes of " + name);
    // Size and hash are taken from the same bytes that were written, so the inventory agrees with
    // the files on disk.
    const std::string bytes = "bytes of " + name;
    inventory += path + "\t" + std::to_string(bytes.size()) + "\t" +
                 assets::Sha256::Of(bytes.data(), bytes.size()).Hex() + "\n";
  }
  Write(folder / ".unofficial", inventory);
  // Names are accepted in their English form only, and the refused call must leave the translation
  // under its old name for the next one.
  EXPECT_FALSE(backend.NameLanguage("Unofficial-English", "Polski", result, error));
  EXPECT_EQ(error, "not a language the launcher names translations with: Polski");
  ASSERT_TRUE(backend.NameLanguage("Unofficial-English", "Polish", result, error)) << error;
  EXPECT_EQ(result, "Unofficial-Polish");
  // Without this flag the loop would pass even if the renamed translation were missing from the
  // list.
  bool listed = false;
  for (const assets::LanguageStatus& language : backend.Languages()) {
    if (language.name != "Unofficial-Polish") continue;
    listed = true;
    EXPECT_TRUE(language.unofficial);
    EXPECT_STREQ(language.StateWord(), "available");
    EXPECT_EQ(language.description, "Named Polish when it was added");
  }
  EXPECT_TRUE(listed);
}

TEST(ImporterBackend, ADroppedTranslationOfUnknownLanguageIsNamedAndListed) {
  TempDir dir;
  std::string error, result;
  // Text whose language cannot be told, with a font of the US edition.
  const std::filesystem::path pack = dir / "drop" / "Mystery";
  // Every line is a made-up word and a number, so the text matches no language.
  Write(pack / "data/Language/English/uitext.str",
        kit::GameTextTable("uitext.str", [](uint32_t line) { return "zq " + std::to_string(line); }));
  Write(pack / "data/Language/English/arial12.wm4", kit::EditionFont(248));
  ImporterBackend backend((dir / "root").string());
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.Start({pack.string()}, error)) << error;
  // Start only sets the import going; Wait returns the finished report, and the translation exists
  // for naming after that. It is reported as English, the name of the folder its files lie in.
  EXPECT_EQ(backend.Wait().translationLines,
            std::vector<std::string>{"English (unofficial translation) added: text, fonts"});
  ASSERT_TRUE(backend.NameLanguage("Unofficial-English", "Polish", result, error)) << error;
  EXPECT_EQ(result, "Unofficial-Polish");
  std::vector<std::string> unofficial;
  for (const assets::LanguageStatus& language : backend.Languages()) {
    if (language.unofficial) unofficial.push_back(language.name + ": " + language.description);
  }
  // Comparing the whole list shows that the old name is gone and that no second entry was made.
  EXPECT_EQ(unofficial, std::vector<std::string>{"Unofficial-Polish: Named Polish when it was added"});
}

TEST(ImportBackend, DefaultsOfTheInterface) {
  // Overrides just enough to be created, so the calls below reach the interface's own versions.
  struct Bare : ImportBackend {
    bool Start(const std::vector<std::string>&, std::string&) override { return false; }
    bool Running() const override { return false; }
    void Cancel() override {}
    std::vector<ImportProgress> Drain() override { return {}; }
    ImportProgress Latest() const override { return {}; }
    ImportReport Wait() override { return {}; }
    EditionStatus Status(Edition) const override { return {}; }
    std::string DataFolder() const override { return {}; }
    bool ChangeDataFolder(const std::string&, std::string&) override { return false; }
    int64_t VerifyEdition(Edition, std::string&) override { return -1; }
    bool RemoveEdition(Edition, std::string&) override { return false; }
    std::string LastChoice() const override { return {}; }
    bool SetLastChoice(const std::string&, std::string&) override { return false; }
  } bare;
  std::string result, error;
  EXPECT_FALSE(bare.NameLanguage("t", "Danish", result, error));
  EXPECT_EQ(error, "translations cannot be named here");
  EXPECT_FALSE(bare.RestoreOriginal(Edition::Us, "f", error));
  EXPECT_EQ(error, "no original is kept");
  // The default reports success without storing anything, as the empty Setting on the next line
  // shows; true from this call is therefore no proof that a value was kept.
  EXPECT_TRUE(bare.SaveSetting("k", "v", error));
  EXPECT_EQ(bare.Setting("k"), "");
}

}  // namespace
}  // namespace kvl::ui
