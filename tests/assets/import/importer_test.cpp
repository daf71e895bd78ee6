/*
 * Runs the importer against real files in a temporary folder. A test plants or alters files, opens
 * a new importer as a restart of the launcher would, and compares what is left in the data folder,
 * in launcher.ini and in the record verified.tsv. Several tests depend on order: the first opening
 * writes the record and keeps the original settings text, and later openings judge changes against
 * those. The path helpers are tested at the end without an importer.
 */
#include "assets/import/importer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "assets/files/import_paths.h"
#include "assets/formats/sam_check.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr EditionSet kUsOnly = Bit(Edition::Us);
const char kSam[] = "data/Standard.sam";
// Its 17 bytes are the manifest's content for the settings file, and 5 lies within the range that
// SetUp allows, so the original reads without a repair.
const char kSamOriginal[] = "Res.RESOLUTION 5\n";

// Every file of the US edition, the optional one included; the startup check must compare all 11.
const char* const kUsFiles[] = {"data/a.txt",         "data/b.txt",         "data/c.txt",
                                "data/c.txt.rsrc",    "data/opt.txt",       "data/Movies/wm.mov",
                                "data/Movies/wm.tgq", "data/Movies/intro.mov", "data/Movies/wm.mov.finfo",
                                "data/levels/x.wad",  kSam};

uint32_t IndexOf(EditionSet editions, const char* destination) {
  const ManifestRecord* record = FindByDest(editions, destination);
  EXPECT_NE(record, nullptr) << destination;
  return static_cast<uint32_t>(record - ManifestRecords());
}

// The manifest's content for a destination (see importer_test.tsv).
std::string Content(const std::string& destination) {
  // The size has to fit as well as the text: "content of data/a.txt" has 21 bytes, the size the
  // tests look for in the record.
  return destination == kSam ? kSamOriginal : "content of " + destination;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before a caller reads or sets the file's time.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Moves the time two seconds on from its present value, so it differs from the recorded one even
// where the file system keeps coarse times.
void Touch(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) + 2s); }

SamRow Row(int32_t kind, const char* name, int32_t minimum = 0, int32_t maximum = 0) {
  // Zeroing the row first keeps the name terminated, because strncpy below copies at most one byte
  // less than the field holds.
  SamRow row{};
  row.kind = kind;
  strncpy(row.name, name, sizeof row.name - 1);
  row.minimum = minimum;
  row.maximum = maximum;
  return row;
}

class ImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Describes one setting, Res.RESOLUTION, with a range of 0 to 100. The tests rely on that
    // range: 7, 8 and 9 are readable edits, while 500 is a line that needs repair.
    const SamRow rows[] = {Row(kSamGroupStart, ""), Row(kSamIntRange, "RESOLUTION", 0, 100), Row(kSamGroup, "Res"),
                           Row(kSamEnd, "")};
    SetSamTable("standard.sam", rows, std::size(rows));
    // The defaults are global, and one test registers its own. Clearing them here keeps that test
    // from affecting those that run after it.
    SetSamDefaults(nullptr, 0);
  }

  // Builds an importer without opening it, which is enough to ask for paths and leaves the data
  // folder unchecked.
  std::unique_ptr<Importer> Make() {
    ImporterConfig config;
    // The doubled slash is there on purpose: DataFolder must give the path back without it.
    config.dataFolder = data.string() + "//";
    config.iniPath = (dir / "launcher.ini").string();
    return std::make_unique<Importer>(std::move(config));
  }

  // Each call is a new importer that has to learn everything from the disk, so calling it again
  // plays the part of a restart.
  std::unique_ptr<Importer> Opened() {
    auto importer = Make();
    std::string error;
    EXPECT_TRUE(importer->Open(error)) << error;
    return importer;
  }

  fs::path PathOf(const Importer& importer, Edition edition, const char* destination) {
    return importer.DestinationPath(edition, IndexOf(Bit(edition), destination));
  }

  // Writes the files directly and not through an import, so there is no record and no kept
  // original until the first opening.
  void InstallUs() {
    auto importer = Make();
    for (const char* destination : kUsFiles) Write(PathOf(*importer, Edition::Us, destination), Content(destination));
  }

  std::string Verified() { return test::ReadFile(data / "assets" / "verified.tsv"); }

  // Declared before data, since members are initialised in this order and data is built from dir.
  test::TempDir dir;
  fs::path data = dir / "data";
};

TEST_F(ImporterTest, OpeningAnEmptyFolderWritesTheIniAndClearsStaging) {
  // A part file as an interrupted import would leave it; opening must remove it but keep the
  // staging folder.
  Write(data / "assets" / ".staging" / "import-7.part", "left behind");
  auto importer = Opened();
  EXPECT_EQ(importer->DataFolder(), data.string());
  EXPECT_EQ(test::ReadFile(dir / "launcher.ini"),
            "# Korvoland launcher settings (written by the launcher)\n"
            "data_folder=" + data.string() + "\n"
            "last_choice=\n"
            "edition.eur=absent\n"
            "edition.eur-pc=absent\n"
            "edition.saffron=absent\n"
            "edition.us=absent\n"
            "edition.us-pc=absent\n");
  EXPECT_TRUE(fs::is_directory(data / "assets" / ".staging"));
  EXPECT_TRUE(fs::is_empty(data / "assets" / ".staging"));
  // With no file installed there is nothing to record, so no record is created.
  EXPECT_FALSE(fs::exists(data / "assets" / "verified.tsv"));

  // A sibling conversion's workspace stays while the conversion holds its lock, and the lock file
  // stays always: removed while held, it would let a second conversion lock a new file.
  const fs::path staging = data / "assets" / ".staging";
  Write(staging / "bkw-0" / "data" / "global.sam", "converting");
  Write(staging / "import-3.part", "left behind");
  {
    FileLock conversion;
    ASSERT_EQ(conversion.Take((staging / "bkw.lock").string(), false), FileLock::Outcome::Taken);
    // The importer opens while this scope holds the lock. The conversion's folder has to survive,
    // but the stray part file is no part of it and goes.
    Opened();
    EXPECT_TRUE(fs::exists(staging / "bkw-0" / "data" / "global.sam"));
    EXPECT_FALSE(fs::exists(staging / "import-3.part"));
  }
  // The lock was released at the end of the scope, so the abandoned workspace is now cleared.
  Opened();
  EXPECT_FALSE(fs::exists(staging / "bkw-0"));
  EXPECT_TRUE(fs::exists(staging / "bkw.lock"));
  fs::remove(staging / "bkw.lock");

  // An old record of nothing is rewritten to its first line.
  Write(data / "assets" / "verified.tsv", "us\tdata/a.txt\t21\t5\n");
  Opened();
  EXPECT_EQ(Verified(),
            "# verified files: edition, destination, size, modification time in ns (the launcher's startup check)\n");

  std::string error;
  // A default config has no data folder, and opening reports that as an error instead of falling
  // back to some other place.
  EXPECT_FALSE(Importer(ImporterConfig{}).Open(error));
  EXPECT_EQ(error, "no data folder");
}

TEST_F(ImporterTest, StartupCheckRehashesOnlyWhatChanged) {
  InstallUs();
  {
    // No record yet: sizes are trusted, the settings file alone is hashed.
    auto importer = Opened();
    const OpenCheck check = importer->LastOpenCheck();
    EXPECT_FALSE(check.had_record);
    // The settings file is hashed even when its size fits, since a player may edit it without
    // changing its length.
    EXPECT_EQ(check.rehashed, 1u);
    EXPECT_TRUE(importer->Status(Edition::Us).unlocked);
    EXPECT_NE(test::ReadFile(dir / "launcher.ini").find("edition.us=unlocked\n"), std::string::npos);
    EXPECT_NE(Verified().find("us\tdata/a.txt\t21\t"), std::string::npos);
  }

  // Used for its paths alone; it is not opened, so the changes below are first seen by the
  // importer opened after them.
  auto first = Make();
  const fs::path a = PathOf(*first, Edition::Us, "data/a.txt");
  const fs::path b = PathOf(*first, Edition::Us, "data/b.txt");
  const fs::path c = PathOf(*first, Edition::Us, "data/c.txt");
  // New time, same content: the file is hashed again, passes and stays.
  Touch(a);
  // Same size but other content. Touch then makes the time differ, so it is hashed, fails and is
  // removed.
  Write(b, std::string(Content("data/b.txt").size(), 'x'));
  Touch(b);
  // Same size and time, other content: passes unhashed.
  const auto cTime = fs::last_write_time(c);
  Write(c, std::string(Content("data/c.txt").size(), 'y'));
  fs::last_write_time(c, cTime);

  auto importer = Opened();
  const OpenCheck check = importer->LastOpenCheck();
  EXPECT_TRUE(check.had_record);
  EXPECT_EQ(check.compared, 11u);
  EXPECT_EQ(check.rehashed, 3u);  // a, b and the settings file
  // Slot 0 of the removed counts belongs to the US edition.
  EXPECT_EQ(check.removed[0], 1u);
  EXPECT_EQ(check.Notice(), "1 file of the US edition had changed and was removed; drop its disc to restore it.");
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  // The altered text is still there, which shows what the startup check does not notice: a change
  // that keeps both size and time. VerifyEdition below finds one of that kind.
  EXPECT_EQ(test::ReadFile(c), std::string(21, 'y'));
  EXPECT_FALSE(importer->IsPresent(Edition::Us, IndexOf(kUsOnly, "data/b.txt")));
  EXPECT_STREQ(importer->Status(Edition::Us).StateWord(), "partial");
  const std::string recorded = Verified();
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is compared with the nanoseconds in the record. The new time must be stored, or
  // a.txt would be hashed at each start.
  const auto aTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::file_clock::to_sys(fs::last_write_time(a)).time_since_epoch())
                         .count();
  EXPECT_NE(recorded.find("us\tdata/a.txt\t21\t" + std::to_string(aTime) + "\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("data/b.txt"), std::string::npos);
}

TEST_F(ImporterTest, MalformedRecordLinesAreSkipped) {
  InstallUs();
  Opened();
  std::string recorded = Verified();
  // Break the a.txt line with a carriage return and add lines the reader must pass over.
  const size_t line = recorded.find("us\tdata/a.txt\t");
  // The carriage return ends up in the time field, which then is no plain number, so the line is
  // passed over.
  recorded.insert(recorded.find('\n', line), "\r");
  // In turn: a line without tabs, one with an empty edition, a size that is not a number, an empty
  // time and a blank line.
  recorded += "garbage\n\tno\tkey\nus\tdata/x\t12x\t5\nus\tdata/y\t1\t\n\n";
  Write(data / "assets" / "verified.tsv", recorded);

  auto importer = Opened();
  // A file that lacks a line in an existing record is hashed, whereas without a record its size
  // would be enough, as the end of this test shows.
  EXPECT_EQ(importer->LastOpenCheck().rehashed, 2u);  // a.txt and the settings file
  EXPECT_EQ(importer->LastOpenCheck().Notice(), "");
  EXPECT_TRUE(importer->Status(Edition::Us).unlocked);

  // Deleted record: sizes trusted again, a new record written.
  fs::remove(data / "assets" / "verified.tsv");
  importer = Opened();
  EXPECT_EQ(importer->LastOpenCheck().rehashed, 1u);
  EXPECT_TRUE(fs::exists(data / "assets" / "verified.tsv"));
}

TEST_F(ImporterTest, AFileThatCannotBeReadIsReportedAndKept) {
  InstallUs();
  Opened();
  auto importer = Make();
  const fs::path a = PathOf(*importer, Edition::Us, "data/a.txt");
  Touch(a);
  std::vector<Importer::Stamp> stamps;
  std::string error;
  // Scan and check are called separately here so that the file can change between the two.
  ASSERT_TRUE(importer->ScanInstalled(&stamps, error));
  // Between the listing and the check the file turns into something that cannot be read.
  fs::remove(a);
  // A folder at the file's path makes reading fail whatever rights the test runs with, which
  // taking away read permission would not do for root.
  fs::create_directory(a);
  importer->CheckChanged(stamps);

  const OpenCheck check = importer->LastOpenCheck();
  // Failing to read a file is no proof that it changed, so it is neither removed nor counted as
  // removed.
  EXPECT_EQ(check.removed[0], 0u);
  EXPECT_EQ(check.Notice(), "");
  ASSERT_EQ(check.unreadable.size(), 1u);
  // Searching backwards from position 0 makes this a test of the beginning alone; the rest of the
  // message is left open.
  EXPECT_EQ(check.unreadable[0].rfind("us/data/a.txt: cannot read " + a.string(), 0), 0u) << check.unreadable[0];
  EXPECT_EQ(check.Unreadable().rfind("1 installed file could not be read to check it; it was left in place", 0), 0u);
  EXPECT_TRUE(fs::is_directory(a));
  // Left on disk, but not counted as present, because its content could not be confirmed.
  EXPECT_FALSE(importer->IsPresent(Edition::Us, IndexOf(kUsOnly, "data/a.txt")));
  // The unreadable file's stamp is dropped: 11 - 1 = 10.
  EXPECT_EQ(stamps.size(), 10u);
}

TEST_F(ImporterTest, NoticeAndKeptTexts) {
  OpenCheck check;
  // One count per edition, and those at zero are not mentioned. The sum of 2 + 1 files also
  // decides the plural in "were removed" and "their discs".
  check.removed = {2, 1, 0, 0, 0, 0};
  EXPECT_EQ(check.Notice(),
            "2 files of the US edition and 1 file of the European edition had changed and were removed; drop their "
            "discs to restore them.");
  // Three entries show the joining, with a comma between the first two and "and" before the last.
  // The last slot is the European edition for Windows.
  check.removed = {1, 0, 1, 0, 0, 3};
  EXPECT_EQ(check.Notice(),
            "1 file of the US edition, 1 file of the Saffron bonus rides and 3 files of the European edition "
            "(Windows) had changed and were removed; drop their discs to restore them.");
  check.kept = {"us/data/a.sam", "eur/data/b.sam"};
  EXPECT_EQ(check.Kept(),
            "kept 2 edited .sam files, which the game reads: us/data/a.sam, eur/data/b.sam (\"Put the original "
            "back\" under Settings, Editions restores an original).");
}

TEST_F(ImporterTest, EditedSettingsFilesAreKeptCheckedAndRepaired) {
  InstallUs();
  const uint32_t sam = IndexOf(kUsOnly, kSam);
  auto importer = Opened();
  const fs::path installed = importer->DestinationPath(Edition::Us, sam);
  const fs::path original = importer->OriginalPath(Edition::Us, sam);
  // The mark holds the digest of the text the repair wrote, which is how a later opening tells a
  // repaired file from one the player has edited since.
  const fs::path mark = data / "assets" / "us" / "repairs" / (std::string(kSam) + ".sha256");
  // The kept copy was made by the opening above, while the installed file still matched the
  // manifest. The repair further down draws on it.
  EXPECT_EQ(test::ReadFile(original), kSamOriginal);

  // Readable edits stay as the player wrote them.
  Write(installed, "Res.RESOLUTION 7\n");
  importer = Opened();
  OpenCheck check = importer->LastOpenCheck();
  EXPECT_EQ(check.kept, std::vector<std::string>{"us/data/Standard.sam"});
  EXPECT_TRUE(check.repaired.empty());
  EXPECT_EQ(check.Kept(),
            "kept 1 edited .sam file, which the game reads: us/data/Standard.sam (\"Put the original back\" under "
            "Settings, Editions restores an original).");
  EXPECT_EQ(test::ReadFile(installed), "Res.RESOLUTION 7\n");
  EXPECT_EQ(importer->Status(Edition::Us).edited, 1u);
  EXPECT_EQ(importer->Status(Edition::Us).repaired, 0u);
  // An edited file stays out of the record, which is for contents that match the manifest.
  EXPECT_EQ(Verified().find(kSam), std::string::npos);

  // An unreadable line is mended from the kept copy.
  Write(installed, "Res.RESOLUTION 500\nRes.RESOLUTION 9\n");
  importer = Opened();
  const std::string mended =
      std::string(kSamOriginal) + "\n# Readable settings retained from your imported file.\nRes.RESOLUTION 9\n";
  EXPECT_EQ(test::ReadFile(installed), mended);
  EXPECT_EQ(importer->LastOpenCheck().repaired, std::vector<std::string>{"us/data/Standard.sam"});
  // The digest is that of the whole mended text, heading included, followed by a newline.
  EXPECT_EQ(test::ReadFile(mark), Sha256::Of(mended.data(), mended.size()).Hex() + "\n");
  EXPECT_EQ(importer->Status(Edition::Us).repaired, 1u);
  EXPECT_TRUE(importer->Status(Edition::Us).unlocked);

  importer = Opened();  // unchanged since the repair: still repaired
  EXPECT_EQ(importer->Status(Edition::Us).repaired, 1u);

  // The text no longer fits the digest in the mark, so the file counts as edited, not repaired,
  // and the stale mark goes.
  Write(installed, "Res.RESOLUTION 8\n");  // edited again by the player
  importer = Opened();
  EXPECT_EQ(importer->Status(Edition::Us).repaired, 0u);
  EXPECT_EQ(importer->Status(Edition::Us).edited, 1u);
  EXPECT_FALSE(fs::exists(mark));

  // Matching the manifest again ends the edited state and puts the file back in the record.
  Write(installed, kSamOriginal);  // the disc's version again
  importer = Opened();
  EXPECT_EQ(importer->Status(Edition::Us).edited, 0u);
  EXPECT_TRUE(importer->LastOpenCheck().kept.empty());
  EXPECT_NE(Verified().find(kSam), std::string::npos);
}

TEST_F(ImporterTest, RepairWithoutAKnownGoodTextFails) {
  InstallUs();
  auto importer = Opened();
  const uint32_t sam = IndexOf(kUsOnly, kSam);
  // Takes away the kept copy. SetUp cleared the defaults as well, so the repair has no good text
  // to start from and must fail.
  fs::remove(importer->OriginalPath(Edition::Us, sam));
  Write(importer->DestinationPath(Edition::Us, sam), "Res.RESOLUTION 500\n");
  std::string error;
  EXPECT_FALSE(importer->ValidatePlayerSam(Edition::Us, sam, error));
  EXPECT_EQ(error, "no original settings defaults for " + importer->DestinationPath(Edition::Us, sam));

  static const char kDefault[] = "Res.RESOLUTION 6\n";
  // Static, because the table stays registered after this test returns. The path is in lower case
  // although the manifest spells it Standard.sam, and the length leaves out the terminating zero.
  static const SamDefault kDefaults[] = {{"us", "data/standard.sam", kDefault, sizeof kDefault - 1}};
  SetSamDefaults(kDefaults, 1);
  EXPECT_TRUE(importer->ValidatePlayerSam(Edition::Us, sam, error)) << error;
  // The one line in the installed file was unreadable, so nothing follows the heading.
  EXPECT_EQ(test::ReadFile(importer->DestinationPath(Edition::Us, sam)),
            std::string(kDefault) + "\n# Readable settings retained from your imported file.\n");
}

TEST_F(ImporterTest, AKeptCopyIsTrustedOnlyByItsDigest) {
  InstallUs();
  auto importer = Opened();
  const uint32_t sam = IndexOf(kUsOnly, kSam);
  const fs::path original = importer->OriginalPath(Edition::Us, sam);
  Write(original, std::string(strlen(kSamOriginal), 'z'));  // right size, wrong content
  // With null for the contents the copy is made from the installed file, which still holds the
  // good text. The size of the old copy fits, so its digest is what gives it away.
  importer->KeepOriginal(Edition::Us, sam, nullptr);
  EXPECT_EQ(test::ReadFile(original), kSamOriginal);

  // Contents the manifest does not accept are never kept.
  fs::remove(original);
  const std::string edited = "Res.RESOLUTION 7\n";
  // The passed text is what gets judged: the installed file is good, but this edit does not match
  // the manifest and no copy is written.
  importer->KeepOriginal(Edition::Us, sam, &edited);
  EXPECT_FALSE(fs::exists(original));
}

TEST_F(ImporterTest, VerifyAndRemoveEditions) {
  InstallUs();
  auto maker = Make();
  // A single European file, there to show that removing the US edition leaves its neighbour alone.
  Write(PathOf(*maker, Edition::Eur, "data/levels/x.wad"), Content("data/levels/x.wad"));
  auto importer = Opened();
  const fs::path b = PathOf(*importer, Edition::Us, "data/b.txt");
  const auto bTime = fs::last_write_time(b);
  Write(b, std::string(21, 'x'));
  // Putting the old time back hides the change from a check of size and time, so it takes the full
  // hashing of VerifyEdition to find it.
  fs::last_write_time(b, bTime);

  std::string error;
  // The return value is the number of files removed, here b.txt.
  EXPECT_EQ(importer->VerifyEdition(Edition::Us, error), 1) << error;
  EXPECT_FALSE(fs::exists(b));
  EXPECT_NE(test::ReadFile(dir / "launcher.ini").find("edition.us=partial\n"), std::string::npos);
  EXPECT_EQ(Verified().find("data/b.txt"), std::string::npos);

  EXPECT_TRUE(importer->RemoveEdition(Edition::Us, error)) << error;
  EXPECT_FALSE(fs::exists(data / "assets" / "us"));
  EXPECT_TRUE(fs::exists(PathOf(*importer, Edition::Eur, "data/levels/x.wad")));
  EXPECT_TRUE(importer->IsPresent(Edition::Eur, IndexOf(Bit(Edition::Eur), "data/levels/x.wad")));
  EXPECT_FALSE(importer->IsPresent(Edition::Us, IndexOf(kUsOnly, "data/a.txt")));
  EXPECT_NE(test::ReadFile(dir / "launcher.ini").find("edition.us=absent\n"), std::string::npos);
  // The tab keeps the search to the edition field; the line for "eur" does not contain this text.
  EXPECT_EQ(Verified().find("us\t"), std::string::npos);
  EXPECT_NE(Verified().find("eur\tdata/levels/x.wad"), std::string::npos);
}

TEST_F(ImporterTest, SettingsSavedEarlierAreNeverLost) {
  // Holds a state for an edition that opening does not write by itself, and one key twice, so the
  // test can see whether both outlive later saves.
  Write(dir / "launcher.ini", "edition.lang=partial\nonline_server=first\nonline_server=second\n");
  auto importer = Opened();
  EXPECT_EQ(importer->IniValue("online_server"), "first");

  std::string error;
  ASSERT_TRUE(importer->SaveSetting("fullscreen", "0", error)) << error;
  // The launcher's own settings path writes the file behind the importer's back.
  ASSERT_TRUE(UpdateLauncherIni(
      (dir / "launcher.ini").string(), [](LauncherIni& ini) { StoreIniValue(ini, "renderer", "vulkan"); }, nullptr,
      error))
      << error;
  // The save has to start from the file as it is now. Writing back the settings read at opening
  // would lose the renderer line stored just before.
  ASSERT_TRUE(importer->SetLastChoice("us", error)) << error;

  LauncherIni ini;
  ASSERT_TRUE(LoadLauncherIni((dir / "launcher.ini").string(), ini, error));
  EXPECT_EQ(ini.last_choice, "us");
  EXPECT_EQ(ini.editions.at("lang"), "partial");
  EXPECT_EQ(*IniFirstValue(ini, "fullscreen"), "0");
  EXPECT_EQ(*IniFirstValue(ini, "renderer"), "vulkan");
  // The second line of the repeated key is kept as well, and exactly once, although reading the
  // key gives the first.
  EXPECT_EQ(std::count(ini.others.begin(), ini.others.end(), std::pair<std::string, std::string>("online_server", "second")), 1);
  EXPECT_EQ(importer->IniValue("renderer"), "vulkan");
  EXPECT_EQ(importer->Ini().last_choice, "us");
}

TEST_F(ImporterTest, PathsAndRecords) {
  auto importer = Opened();
  const std::string assets = data.string() + "/assets";
  // Saffron and language destinations already begin with their own folder, so it must not be added
  // a second time.
  EXPECT_EQ(importer->DestinationPath(Edition::Saffron, IndexOf(Bit(Edition::Saffron), "saffron/RideConfig.txt")),
            assets + "/saffron/RideConfig.txt");
  EXPECT_EQ(importer->DestinationPath(Edition::Lang, IndexOf(Bit(Edition::Lang), "lang/Danish/x.txt")),
            assets + "/lang/Danish/x.txt");
  EXPECT_EQ(importer->GameFolder(Edition::EurPc), assets + "/eur-pc/Korvo Data");
  // The number goes up with each call, so two part files of one importer do not share a name.
  EXPECT_EQ(importer->NewStagingPath(), assets + "/.staging/import-0.part");
  EXPECT_EQ(importer->NewStagingPath(), assets + "/.staging/import-1.part");

  // The path matches by its end, whatever folders come before it and without regard to case.
  EXPECT_EQ(importer->RecordsByPath("x/y/z/data/standard.sam"), std::vector<uint32_t>{IndexOf(kUsOnly, kSam)});
  EXPECT_TRUE(importer->RecordsByPath("x/y/nothing.sam").empty());

  const ManifestRecord sam{"data/x.SAM", 0, 0, Group::Core, kUsOnly, DiscSource::Mac, 0};
  // A name that is nothing but the extension does not count as a settings file, while the
  // upper-case extension above does.
  const ManifestRecord bare{".sam", 0, 0, Group::Core, kUsOnly, DiscSource::Mac, 0};
  EXPECT_TRUE(PlayerEditable(sam));
  EXPECT_FALSE(PlayerEditable(bare));
}

TEST(ImportPathsTest, PathTests) {
  using namespace import_paths;
  // Both this and EndsWithDest compare whole path components: a shared run of letters, as in bc
  // and b or xdata and data, is no match.
  EXPECT_FALSE(Under("/a/bc", "/a/b"));
  EXPECT_TRUE(Under("/a/b/c", "/a/b"));
  EXPECT_TRUE(Under("/a/b", "/a/b"));
  EXPECT_TRUE(EndsWithDest("x/data/a.sam", "data/a.sam"));
  EXPECT_TRUE(EndsWithDest("data/a.sam", "data/a.sam"));
  EXPECT_FALSE(EndsWithDest("xdata/a.sam", "data/a.sam"));
  EXPECT_EQ(BaseName("a/b/c.txt"), "c.txt");
  EXPECT_EQ(BaseName("c.txt"), "c.txt");
  EXPECT_EQ(Trim(" \t\r\nvalue x \n"), "value x");
  EXPECT_EQ(Trim(" \r\n"), "");
}

TEST(ImportPathsTest, SmallFilesAndReplacement) {
  using namespace import_paths;
  test::TempDir dir;
  const std::string path = (dir / "f").string();
  // Exactly 1048576 bytes is still accepted; one byte more is refused.
  Write(path, std::string(1048576, 'a'));
  std::string bytes;
  EXPECT_TRUE(ReadSmallFile(path, bytes));
  EXPECT_EQ(bytes.size(), 1048576u);
  Write(path, std::string(1048577, 'a'));
  EXPECT_FALSE(ReadSmallFile(path, bytes));

  std::string error;
  ASSERT_TRUE(ReplaceFile(path, "new", error));
  EXPECT_EQ(test::ReadFile(path), "new");
  // Two writers never share a temporary name, in one process or several.
  const std::string temp = TemporaryName(path);
  EXPECT_NE(TemporaryName(path), temp);
  EXPECT_EQ(temp.rfind(path + "." + std::to_string(getpid()) + "-", 0), 0u) << temp;
  EXPECT_TRUE(temp.ends_with(".tmp")) << temp;
  // No temporary name fits beside a name this long: the old file stays as it was.
  const std::string longPath = (dir / std::string(250, 'f')).string();
  // The temporary name adds a dot, the process number, a dash and .tmp, at least 7 more bytes. 250
  // + 7 = 257 is over the 255 that common file systems allow for a name.
  Write(longPath, "old");
  EXPECT_FALSE(ReplaceFile(longPath, "newer", error));
  EXPECT_EQ(error.rfind("cannot write " + longPath + ".", 0), 0u) << error;
  EXPECT_EQ(test::ReadFile(longPath), "old");
  // Neither the replacement that worked nor the one that failed may leave its temporary file
  // behind.
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_NE(entry.path().extension(), ".tmp");

  std::string hex;
  ASSERT_TRUE(HashPath(path, hex));
  EXPECT_EQ(hex, Sha256::Of("new", 3).Hex());
  // A file that does not exist is a failure, not the digest of empty content.
  EXPECT_FALSE(HashPath((dir / "none").string(), hex));
}

}  // namespace
}  // namespace kvl::assets
