// The sibling game's conversion on disk: the staging folder and the move into place, the report, the
// stamp and the add-on store, the items' ids, and the workspace every step writes through. The world,
// sprite and island steps are replaced by small steps of the test's own.
#include "assets/bkw_worlds/bkw_convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assets/containers/folder_source.h"
#include "assets/files/file_lock.h"
#include "tests/kit/bkw_banks.h"
#include "tests/kit/bkw_copy.h"
#include "tests/support/cancel_points.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::BkwCopy;
using test::ReadFile;

// Copies by iterator range, so zero bytes inside the string survive as well.
std::vector<uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Makes the parent folders first, since an output stream does not create them, and replaces an
// earlier file of the same name. The stream is a temporary, so the bytes are flushed and the file
// closed before the call returns.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lists one folder without going deeper. A missing folder gives an empty set instead of an
// exception, and the set takes the directory's order out of comparisons.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// Runs the conversion on a fresh data folder, with world, sprite and island steps that do next to
// nothing. The steps capture the fixture itself, so what they note down can be read after a run,
// and a test may replace any of them before it converts.
class BkwConvertTest : public ::testing::Test {
 protected:
  // Starts from the default steps and overrides four of them, so a step not named here still runs
  // as it does by default.
  BkwConvertTest() {
    steps = DefaultBkwSteps();
    // Stands in for a world's conversion: notes the staging folder's name, then copies the world's
    // own Standard.sam to where the worlds are published from. One file and one item per world is
    // what the report's counts build on.
    steps.world = [this](const Levels& copy, const Levels*, const WorldSpec& world, const fs::path& staging,
                         const fs::path&, SamTableCache&, const BkwStrings*, Log& log) {
      stagings.insert(staging.filename().string());
      const Entry* standard = copy.find(world.name + "/standard.sam");
      // A failed assertion returns from this lambda only, so the conversion itself carries on. It
      // also requires the lambda to return void.
      ASSERT_NE(standard, nullptr);
      // Going through Writer matters: it counts files and bytes in the log and is the place where
      // a cancel is noticed.
      Writer{staging / "data" / "levels" / world.name, log}.file("Standard.sam", copy.read(*standard));
      ++log.itemsConverted;
    };
    steps.sprites = [](const BkwDisc&, const Levels&, const fs::path&, const fs::path&, Log& log) {
      log.text << "sprites: none\n";
    };
    steps.islands = [](const BkwDisc&, const std::string&, std::string&,
                   const std::vector<BkwWadMember>*, BkwIslandNotes*, const std::atomic<bool>*) {
      return true;
    };
    // Each reading moves the clock on, so a run that reads it at its start and its end sees
    // 2,500,000,000 ns between them, which the report shows as 3 s.
    steps.nanoseconds = [this] {
      const uint64_t now = clock;
      clock += 2500000000;  // 2.5 s between the start and the end
      return now;
    };
  }

  // The copy written as a folder and recognised as the importer would.
  BkwDisc Disc(const BkwCopy& copy, const std::string& name = "copy") {
    // Tests that convert several copies pass different names, so that files of one copy do not
    // turn up in the next.
    copy.WriteFolder(dir / name);
    BkwDisc disc;
    std::string message;
    EXPECT_EQ(RecogniseBkwPath((dir / name).string(), SniffOptions(), disc, message), kBkwCopy) << message;
    // The report's "from:" line prints this path.
    disc.path = (dir / name).string();
    return disc;
  }

  // Runs without a cancel flag; tests that need one call ConvertBkwWith themselves. The add-on
  // result may be left null.
  bool Convert(const BkwDisc& disc, std::string& error, BkwAddOnResult* result = nullptr) {
    return ConvertBkwWith(steps, disc, root, error, result);
  }

  // Earlier worlds, report and stamp, to see that a failed run keeps them.
  void Earlier() {
    // The stamp says 33 while a finished run writes 34, so a stamp touched by a failed run would
    // show.
    Put(bkw / "data" / "levels" / "arabian" / "old.txt", "old");
    Put(bkw / "converted.txt", "old report\n");
    Put(bkw / "converter.txt", "33\n");
  }
  // Expects Earlier() to have been called. Besides the old contents it checks that nothing is left
  // over: the lock file is the one thing that may remain in the staging folder, and no worlds may
  // still stand under the moved-aside name.
  void ExpectEarlierKept() {
    EXPECT_EQ(ReadFile(bkw / "data" / "levels" / "arabian" / "old.txt"), "old");
    EXPECT_EQ(ReadFile(bkw / "converted.txt"), "old report\n");
    EXPECT_EQ(ReadFile(bkw / "converter.txt"), "33\n");
    EXPECT_EQ(Names(root / "assets" / ".staging"), std::set<std::string>{"bkw.lock"});
    EXPECT_FALSE(fs::exists(bkw / ".bkw-previous-data"));
  }

  // The order of these members matters: root is built from dir and bkw from root, by initialisers
  // that run in order of declaration.
  test::TempDir dir;
  fs::path root = dir / "data";
  fs::path bkw = root / "assets" / "bkw";
  BkwConvertSteps steps;
  // A set, so the three worlds of one run leave a single name as long as they share a staging
  // folder.
  std::set<std::string> stagings;
  uint64_t clock = 1000;
};

// Checks a whole successful run, from clearing leftovers to the exact text of the report. The
// sizes are arranged so that the megabyte figure sits one byte below its first step.
TEST_F(BkwConvertTest, AFirstRunPublishesTheWorldsTheReportAndTheStamp) {
  BkwCopy copy = BkwCopy::Complete();
  // Adds up the bytes that the world steps are going to write, so that the padding file can bring
  // the total to an exact figure.
  size_t standard = 0;
  for (const kit::BkwCopyFile& f : copy.files) {
    if (f.path.ends_with("Standard.sam")) standard += f.bytes.size();
  }
  // With a names bank and its character map in place, the report names the bank instead of falling
  // back to the items' working names.
  copy.File("Data/Language/American/OBJECT_NAMES.str", kit::BkwObjectNamesBank())
      .File("Data/Language/American/MBToUni.dat", kit::BkwAsciiMap());
  const BkwDisc disc = Disc(copy);
  // Leftovers of killed runs go; only names beginning with "bkw-" are the converter's.
  Put(root / "assets" / ".staging" / "bkw-0" / "x", "");
  Put(root / "assets" / ".staging" / "bkw-1" / "x", "");
  Put(root / "assets" / ".staging" / "bkw-x", "");
  Put(root / "assets" / ".staging" / "Bkw-x", "");
  // 1048575 bytes written in all show as 0 MB.
  steps.sprites = [standard](const BkwDisc&, const Levels&, const fs::path& staging, const fs::path&, Log& log) {
    // One megabyte is 1048576 bytes, so a total one byte short shows that the figure is cut down,
    // not rounded. This step adds no text to the log, which is why the report has no line about
    // sprites.
    Writer{staging / "data" / "esprites", log}.file("pad.bin", std::vector<uint8_t>(1048575 - standard, 'x'));
  };

  std::string error;
  BkwAddOnResult result;
  // A value the run has to overwrite: with no add-on stored the count must come back as 0, not
  // stay at 9.
  result.readyMadeCoasters = 9;
  ASSERT_TRUE(Convert(disc, error, &result)) << error;
  // The leftover of that name is cleared before the workspace is chosen, so number 0 is free
  // again.
  EXPECT_EQ(stagings, std::set<std::string>{"bkw-0"});
  EXPECT_EQ(Names(root / "assets" / ".staging"), (std::set<std::string>{"Bkw-x", "bkw.lock"}));
  // Each world's file starts with its own name, so this would catch one world's text ending up in
  // another's folder.
  EXPECT_EQ(ReadFile(bkw / "data" / "levels" / "water" / "Standard.sam").substr(0, 9), "# water w");
  EXPECT_EQ(ReadFile(bkw / "converter.txt"), "34\n");
  // Neither a .part file nor the moved-aside worlds may remain beside the three results.
  EXPECT_EQ(Names(bkw), (std::set<std::string>{"converted.txt", "converter.txt", "data"}));
  // The counts follow from the steps: three worlds give 3 items and 3 files, and the padding file
  // makes it 4.
  EXPECT_EQ(ReadFile(bkw / "converted.txt"),
            "Brackwell worlds converted by the BKW Worlds and Rides mod, converter version 34\n"
            "edition: Rollmark\n"
            "from: " + disc.path + "\n"
            "items converted: 3, left out: 0, textures converted: 0, files written: 4 (0 MB), 3 s\n"
            "\n"
            "names: Data/Language/American/OBJECT_NAMES.str (556 strings)\n"
            "island screen: no Korvoland lobby.wad, no waves and the original sea\n"
            "\n"
            "statements Korvoland has no setting for (dropped):\n");
  EXPECT_EQ(result.readyMadeCoasters, 0);
  // With nothing in the add-on store there is nothing the report would have to list, so the answer
  // is true.
  EXPECT_TRUE(BkwAddOnConverted(root));
  EXPECT_EQ(ReadBkwConverterStamp(root), kConverterVersion);
}

// Pins how the names bank and the lobby file are chosen, read back from the report. In both
// searches the first candidate is tried first, but a bank that fails lets the next language have
// its turn, while a lobby file that fails ends the search.
TEST_F(BkwConvertTest, TheReportSaysWhichNamesBankAndLobbyWereUsed) {
  const std::string bank = kit::BkwObjectNamesBank(), map = kit::BkwAsciiMap();
  const std::string none = "names: the items' own working names in title case (";
  // The files are added to a complete copy, and the line is the report's whole line about names.
  struct Case {
    const char* what;
    std::vector<kit::BkwCopyFile> files;
    std::string line;
  };
  // A language counts only when it has both the bank and the map. English is tried before
  // American, file names match in either case, and the report spells them as the copy does. When
  // no language works, the reason given is that of the bank that was rejected.
  const std::vector<Case> cases = {
      {"no language folder", {}, none + "no Data/Language/English or American with OBJECT_NAMES.str and MBToUni.dat)"},
      {"English incomplete, American whole",
       {{"Data/Language/English/OBJECT_NAMES.str", bank},
        {"Data/Language/American/object_names.STR", bank},
        {"Data/Language/American/MBToUni.dat", map}},
       "names: Data/Language/American/object_names.STR (556 strings)"},
      {"English not the object names, American taken",
       {{"Data/Language/English/OBJECT_NAMES.str", kit::BkwStringBank(5, {})},
        {"Data/Language/English/MBToUni.dat", map},
        {"Data/Language/American/OBJECT_NAMES.str", bank},
        {"Data/Language/American/MBToUni.dat", map}},
       "names: Data/Language/American/OBJECT_NAMES.str (556 strings)"},
      {"English not the object names",
       {{"Data/Language/English/OBJECT_NAMES.str", kit::BkwStringBank(5, {})},
        {"Data/Language/English/MBToUni.dat", map}},
       none + "Data/Language/English/OBJECT_NAMES.str is not the object names bank the converter knows: its id is "
              "5, not 1022)"},
      {"a bank that does not decode",
       {{"Data/Language/English/OBJECT_NAMES.str", "WMSX"}, {"Data/Language/English/MBToUni.dat", map}},
       none + "Data/Language/English/OBJECT_NAMES.str: the string bank is not a WMST file)"},
  };
  // Numbers the copies, so every case starts from a folder of its own.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkwCopy copy = BkwCopy::Complete();
    for (const kit::BkwCopyFile& f : c.files) copy.File(f.path, f.bytes);
    std::string error;
    ASSERT_TRUE(Convert(Disc(copy, "copy" + std::to_string(n++)), error)) << error;
    const std::string report = ReadFile(bkw / "converted.txt");
    // The blank line in front and the line end behind make this a match of the whole line, placed
    // as the start of its own paragraph.
    EXPECT_NE(report.find("\n\n" + c.line + "\n"), std::string::npos) << report;
  }

  // An unreadable lobby file of the first edition folder wins over a good one of the next.
  Put(root / "assets" / "eur" / "Korvo Data" / "DATA" / "Lobby.WAD", "not a wad");
  // The wad is built twice, once for its address and once for its length. Both temporaries live
  // until the full expression ends, so the string has copied the bytes by then, and the explicit
  // length keeps any zero bytes.
  Put(root / "assets" / "us" / "Korvo Data" / "data" / "lobby.wad",
      std::string(reinterpret_cast<const char*>(BuildBkwWad({{"sea.md2", ToBytes("sea")}}).data()),
                  BuildBkwWad({{"sea.md2", ToBytes("sea")}}).size()));
  // A marker that is never dereferenced. It differs from null, so finding null afterwards proves
  // that the step was called and was handed no lobby.
  const std::vector<BkwWadMember>* handed = reinterpret_cast<const std::vector<BkwWadMember>*>(1);
  steps.islands = [&handed](const BkwDisc&, const std::string&, std::string&,
                          const std::vector<BkwWadMember>* lobby, BkwIslandNotes*, const std::atomic<bool>*) {
    handed = lobby;
    return true;
  };
  std::string error;
  ASSERT_TRUE(Convert(Disc(BkwCopy::Complete(), "lobby"), error)) << error;
  EXPECT_EQ(handed, nullptr);
  // The same file as written above, under its real spelling, because the report quotes the path as
  // found on disk.
  const fs::path bad = root / "assets" / "eur" / "Korvo Data" / "DATA" / "Lobby.WAD";
  EXPECT_NE(ReadFile(bkw / "converted.txt")
                .find("island screen: no Korvoland lobby.wad " + bad.string() +
                      " (cannot be read: not a wad), no waves and the original sea\n"),
            std::string::npos)
      << ReadFile(bkw / "converted.txt");

  // With the unreadable file gone, the search reaches the second edition folder.
  fs::remove(bad);
  std::vector<BkwWadMember> seen;
  steps.islands = [&seen](const BkwDisc&, const std::string&, std::string&,
                        const std::vector<BkwWadMember>* lobby, BkwIslandNotes*, const std::atomic<bool>*) {
    // The members are copied, so that the checks after the run need not rely on the handed pointer
    // still being valid.
    if (lobby != nullptr) seen = *lobby;
    return true;
  };
  ASSERT_TRUE(Convert(Disc(BkwCopy::Complete(), "lobby2"), error)) << error;
  // Must hold before the first member is looked at, so it stops the test instead of only noting
  // the failure.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "sea.md2");
  EXPECT_NE(ReadFile(bkw / "converted.txt")
                .find("island screen: waves and sea from " +
                      (root / "assets" / "us" / "Korvo Data" / "data" / "lobby.wad").string() + "\n"),
            std::string::npos);
}

// Makes each step fail in turn, then the move into place, then the stamp. The first two kinds must
// leave the earlier state untouched; the stamp comes after publishing, so its failure leaves the
// new worlds standing.
TEST_F(BkwConvertTest, AFailureAtAnyStepKeepsTheEarlierWorldsAndRemovesTheStaging) {
  const BkwDisc disc = Disc(BkwCopy::Complete());
  // Kept because the world step is emptied further down and must work again for the stamp's part.
  const auto world = steps.world;
  struct Case {
    const char* what;
    // Changes the working set of steps, which the loop restores after each case.
    std::function<void(BkwConvertSteps&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a world", [](BkwConvertSteps& s) {
         s.world = [](const Levels&, const Levels*, const WorldSpec&, const fs::path& staging, const fs::path&,
                      SamTableCache&, const BkwStrings*, Log& log) {
           // Leaves a half-written file in the staging folder, so that the clean-up has something
           // to remove.
           Writer{staging / "data", log}.text("half.txt", "half");
           Fail("the water world has no terrain");
         };
       },
       "the water world has no terrain"},
      {"an empty message", [](BkwConvertSteps& s) {
         // Even without a message the run has to count as failed; the error is then the prefix
         // alone.
         s.sprites = [](const BkwDisc&, const Levels&, const fs::path&, const fs::path&, Log&) { Fail(""); };
       },
       ""},
      {"the sprites", [](BkwConvertSteps& s) {
         s.sprites = [](const BkwDisc&, const Levels&, const fs::path&, const fs::path&, Log&) {
           // An ordinary standard exception must be caught and reported just like the converter's
           // own.
           throw std::runtime_error("sprites broke");
         };
       },
       "sprites broke"},
      {"the islands", [](BkwConvertSteps& s) {
         // The islands report failure by returning false and filling in the error, not by
         // throwing, so this path needs a case of its own.
         s.islands = [](const BkwDisc&, const std::string&, std::string& error,
               const std::vector<BkwWadMember>*, BkwIslandNotes*, const std::atomic<bool>*) {
           error = "no islands";
           return false;
         };
       },
       "no islands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, so a failure that did damage cannot spoil the next one's
    // starting point.
    Earlier();
    BkwConvertSteps saved = steps;
    c.change(steps);
    std::string error;
    EXPECT_FALSE(Convert(disc, error));
    EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: " + c.message);
    ExpectEarlierKept();
    steps = saved;
  }

  // The staged worlds cannot take the place of the earlier ones: those are put back.
  steps.world = [](const Levels&, const Levels*, const WorldSpec&, const fs::path&, const fs::path&, SamTableCache&,
                   const BkwStrings*, Log&) {};
  std::string error;
  EXPECT_FALSE(Convert(disc, error));
  // Only the prefix is compared; the wording of the reason is left open.
  EXPECT_EQ(error.rfind("Rollmark AKA Brackwell conversion failed: ", 0), 0u);
  ExpectEarlierKept();
  steps.world = world;

  // The stamp is the last step: new worlds and report stay, the stamp keeps its version.
  fs::remove(bkw / "converter.txt");
  // The link's target does not exist, so a write that followed the link would create it, which is
  // checked below.
  fs::create_symlink(dir / "elsewhere", bkw / "converter.txt");
  EXPECT_FALSE(Convert(disc, error));
  // This message lacks the "conversion failed" prefix, in keeping with worlds that have already
  // been published.
  EXPECT_EQ(error, "Rollmark AKA Brackwell converter stamp is a symbolic link");
  EXPECT_TRUE(fs::exists(bkw / "data" / "levels" / "science" / "Standard.sam"));
  EXPECT_EQ(ReadFile(bkw / "converted.txt").rfind("Brackwell worlds converted", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  // A stamp that cannot be read counts as version 0, which matches no real version.
  EXPECT_EQ(ReadBkwConverterStamp(root), 0);
}

// The import's cancel: set before the start nothing is made; set while the worlds are written, the next
// file refuses, the workspace goes, the earlier worlds stay, and the lock is let go for the next run.
TEST_F(BkwConvertTest, ACancelPublishesNothingAndLetsTheLockGo) {
  Earlier();
  const BkwDisc disc = Disc(BkwCopy::Complete());
  std::atomic<bool> cancel{true};
  std::string error;
  // Called directly, because the Convert helper has no way to pass the flag.
  EXPECT_FALSE(ConvertBkwWith(steps, disc, root, error, nullptr, &cancel));
  EXPECT_EQ(error, kBkwCancelled);
  EXPECT_TRUE(stagings.empty());
  // The flag is looked at before the staging folder or even the lock file is made.
  EXPECT_FALSE(fs::exists(root / "assets" / ".staging"));

  // Set from within the second world's step, just before it writes: the writer itself stops it.
  cancel = false;
  // A copy of the step. The replacement below calls it, and would call itself without end if it
  // went through steps.world.
  const auto world = steps.world;
  int worlds = 0;
  steps.world = [&](const Levels& copy, const Levels* addOn, const WorldSpec& spec, const fs::path& staging,
                    const fs::path& assets, SamTableCache& tables, const BkwStrings* names, Log& log) {
    // The first world is written whole, and the flag goes up as the second begins. The step never
    // checks it, so the Writer inside must be what stops the run.
    if (++worlds == 2) cancel = true;
    world(copy, addOn, spec, staging, assets, tables, names, log);
  };
  EXPECT_FALSE(ConvertBkwWith(steps, disc, root, error, nullptr, &cancel));
  EXPECT_EQ(error, kBkwCancelled);
  // A count of 2 shows that the third world was never started.
  EXPECT_EQ(worlds, 2);
  EXPECT_EQ(stagings, std::set<std::string>{"bkw-0"});
  ExpectEarlierKept();
  // Earlier() made only the arabian world, so a water folder could only have come from the
  // cancelled run.
  EXPECT_FALSE(fs::exists(bkw / "data" / "levels" / "water"));
  FileLock lock;
  EXPECT_EQ(lock.Take((root / "assets" / ".staging" / "bkw.lock").string(), false), FileLock::Outcome::Taken);
  // Without this the next conversion would find the lock taken and refuse.
  lock.Release();

  // Without a cancel the next run publishes.
  steps.world = world;
  // The flag belongs to the caller and is still up from the last run, so it has to be lowered
  // before trying again.
  cancel = false;
  ASSERT_TRUE(ConvertBkwWith(steps, disc, root, error, nullptr, &cancel)) << error;
  EXPECT_TRUE(fs::exists(bkw / "data" / "levels" / "water" / "Standard.sam"));
}

// Goes through the refusals in the order a run meets them: the copy itself, the staging folder,
// the published folder, the lock. After each one it checks that neither the data folder nor a
// link's target was changed.
TEST_F(BkwConvertTest, LinksAndAHeldLockAreRefusedBeforeAnythingChanges) {
  const BkwDisc disc = Disc(BkwCopy::Complete());
  std::string error;

  // No levels in the copy: nothing of the data folder is made.
  BkwDisc empty = disc;
  // Only the source is exchanged and the path stays, so the error shows that the levels are looked
  // up through the source.
  empty.source = OpenFolder((dir / "copy" / "Data" / "Language").string(), error);
  EXPECT_FALSE(Convert(empty, error));
  EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: no Data/levels folder in the Rollmark AKA Brackwell copy");
  // The copy is checked before any folder is created, so a wrong copy leaves no trace.
  EXPECT_FALSE(fs::exists(root));
  BkwDisc sourceless = disc;
  sourceless.source.reset();
  EXPECT_FALSE(Convert(sourceless, error));
  EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: the Rollmark AKA Brackwell copy has no source");

  fs::create_directories(root / "assets");
  fs::create_directories(dir / "away");
  fs::create_symlink(dir / "away", root / "assets" / ".staging");
  EXPECT_FALSE(Convert(disc, error));
  EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: the staging folder is a symbolic link");
  EXPECT_TRUE(fs::is_empty(dir / "away"));
  // Removes the link itself and not the folder it points to, so the next part can use that folder
  // again.
  fs::remove(root / "assets" / ".staging");

  fs::create_directories(bkw);
  fs::create_symlink(dir / "away", bkw / "data");
  EXPECT_FALSE(Convert(disc, error));
  EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: the converted worlds folder is a symbolic link");
  EXPECT_TRUE(fs::is_empty(dir / "away"));
  // This refusal comes after the lock was taken, so the lock file exists, but no workspace is left
  // beside it.
  EXPECT_EQ(Names(root / "assets" / ".staging"), std::set<std::string>{"bkw.lock"});
  fs::remove(bkw / "data");

  FileLock held;
  ASSERT_EQ(held.Take((root / "assets" / ".staging" / "bkw.lock").string(), false), FileLock::Outcome::Taken);
  // Looks just like a leftover of a killed run. It may be cleared only by whoever holds the lock,
  // otherwise a second run would delete the workspace of the one still working.
  Put(root / "assets" / ".staging" / "bkw-0" / "theirs", "");
  EXPECT_FALSE(Convert(disc, error));
  EXPECT_EQ(error, "Rollmark AKA Brackwell conversion failed: another conversion is running on this data folder");
  EXPECT_TRUE(fs::exists(root / "assets" / ".staging" / "bkw-0" / "theirs"));
  held.Release();
  // The same folder is no obstacle once the lock is free.
  EXPECT_TRUE(Convert(disc, error)) << error;
}

// Covers the states a killed replacement can leave: only the moved-aside worlds, or those together
// with a published folder. In both, a run that succeeds must end with the new worlds alone.
TEST_F(BkwConvertTest, AnInterruptedReplacementIsSettledFirst) {
  const BkwDisc disc = Disc(BkwCopy::Complete());
  std::string error;
  // Killed after the old worlds were moved aside: they come back, then are replaced.
  Put(bkw / ".bkw-previous-data" / "levels" / "old.txt", "old");
  ASSERT_TRUE(Convert(disc, error)) << error;
  EXPECT_FALSE(fs::exists(bkw / ".bkw-previous-data"));
  // The published folder is exchanged as a whole and not merged, so files of the old worlds do not
  // linger.
  EXPECT_FALSE(fs::exists(bkw / "data" / "levels" / "old.txt"));
  EXPECT_TRUE(fs::exists(bkw / "data" / "levels" / "arabian" / "Standard.sam"));

  // When the run then fails, the restored worlds stay.
  Put(bkw / ".bkw-previous-data" / "levels" / "older.txt", "older");
  // Leaves the moved-aside folder as the only copy of the worlds.
  fs::remove_all(bkw / "data");
  steps.islands = [](const BkwDisc&, const std::string&, std::string& e,
                   const std::vector<BkwWadMember>*, BkwIslandNotes*, const std::atomic<bool>*) {
    e = "no islands";
    return false;
  };
  EXPECT_FALSE(Convert(disc, error));
  EXPECT_FALSE(fs::exists(bkw / "data" / "levels" / "older.txt"));  // the islands fail before the move
  // Settling happens only when a run gets as far as the move. This one fails earlier, so the
  // single copy stays where it was and a later run can still find it.
  EXPECT_TRUE(fs::exists(bkw / ".bkw-previous-data" / "levels" / "older.txt"));

  // Both present: the previous ones are deleted and the replacement goes ahead.
  steps.islands = [](const BkwDisc&, const std::string&, std::string&,
                   const std::vector<BkwWadMember>*, BkwIslandNotes*, const std::atomic<bool>*) {
    return true;
  };
  // The moved-aside folder from the failed run is still there, so now both exist.
  Put(bkw / "data" / "levels" / "current.txt", "current");
  ASSERT_TRUE(Convert(disc, error)) << error;
  EXPECT_FALSE(fs::exists(bkw / ".bkw-previous-data"));
  EXPECT_FALSE(fs::exists(bkw / "data" / "levels" / "current.txt"));
  EXPECT_TRUE(fs::exists(bkw / "data" / "levels" / "arabian" / "Standard.sam"));
}

// Converts from a path alone, which has to be opened and recognised again. A disc image inside an
// archive must work, and a path that is no copy of the game must say what it is instead.
TEST_F(BkwConvertTest, ConvertingAgainFromARememberedPath) {
  const BkwCopy copy = BkwCopy::Complete();
  kit::WriteFiles(dir.path(), {{"copy.zip", kit::StoredZip({{"disc/copy.iso", copy.Iso()}})},
                               {"notes.txt", "not a copy"}});
  BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  fs::create_directories(dir / "nothing");
  std::string error;
  ASSERT_TRUE(ConvertBkwFromPathWith(steps, (dir / "copy.zip").string(), root, error, nullptr)) << error;
  // The report names the archive that was given, not the image inside it.
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("from: " + (dir / "copy.zip").string() + "\n"), std::string::npos);
  EXPECT_EQ(Names(root / "assets" / ".staging"), std::set<std::string>{"bkw.lock"});

  struct Case {
    fs::path path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {dir / "notes.txt", "cannot open " + (dir / "notes.txt").string() + ": not a folder, a disc image or an archive"},
      {dir / "bonus", (dir / "bonus").string() + " is the Rollmark Bonus Disk, not the game"},
      {dir / "nothing", (dir / "nothing").string() + " is not a copy of Rollmark AKA Brackwell"},
  };
  for (const Case& c : cases) {
    // These paths are turned down while being recognised, so the messages carry no "conversion
    // failed" prefix.
    EXPECT_FALSE(ConvertBkwFromPathWith(steps, c.path.string(), root, error, nullptr));
    EXPECT_EQ(error, c.error);
  }
}

// Checks that the report lists the stored add-on file by file, and that the store is later
// compared with that list to tell whether it has been converted. A store that differs by one file
// or one size must count as not converted.
TEST_F(BkwConvertTest, TheStoredAddOnIsListedAndKnownAsConverted) {
  Put(BkwAddOnFolder(root) / "Data" / "My Coasters" / "Loop.cos", "loop");
  Put(BkwAddOnFolder(root) / "Data" / "My Coasters" / "Twist.cos", "twist!");
  // An unfinished file: it must be neither counted nor listed, which leaves two coasters.
  Put(BkwAddOnFolder(root) / "Data" / "My Coasters" / "Half.cos.part", "half");
  // A marker other than null, so the null expected below proves that the step ran.
  const Levels* addOnSeen = reinterpret_cast<const Levels*>(1);
  auto world = steps.world;
  // The original step is captured by value, so the replacement holds it on its own, while the
  // marker is captured by reference to be read afterwards.
  steps.world = [&, world](const Levels& copy, const Levels* addOn, const WorldSpec& spec, const fs::path& staging,
                           const fs::path& assets, SamTableCache& tables, const BkwStrings* names, Log& log) {
    addOnSeen = addOn;
    // Runs once for each of the three worlds, which gives the 3 added items in the result and in
    // the report.
    log.addOnAdded.push_back("Carpet");
    world(copy, addOn, spec, staging, assets, tables, names, log);
  };
  std::string error;
  BkwAddOnResult result;
  ASSERT_TRUE(Convert(Disc(BkwCopy::Complete()), error, &result)) << error;
  // The store holds coasters but no levels, so the world steps get no add-on to read.
  EXPECT_EQ(addOnSeen, nullptr);
  EXPECT_EQ(result.readyMadeCoasters, 2);
  EXPECT_EQ(result.added.size(), 3u);
  const std::string report = ReadFile(bkw / "converted.txt");
  EXPECT_NE(report.find("\n\nthe add-on kept in assets/bkw/bonus (3 items added, 2 ready-made coasters kept, not "
                        "built: Korvoland has no ready-made coaster):\n"
                        "    add-on file: Data/My Coasters/Loop.cos (4 bytes)\n"
                        "    add-on file: Data/My Coasters/Twist.cos (6 bytes)\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(BkwAddOnConverted(root));

  const std::string good = report;
  struct Case {
    const char* what;
    std::string report;
  };
  std::string tabs = good, missing = good, size = good;
  tabs.replace(tabs.find("    add-on file: Data/My Coasters/Loop"), 4, "\t");
  // Cuts the report from the second file's line to its end, so one stored file is no longer
  // listed.
  missing.erase(missing.find("    add-on file: Data/My Coasters/Twist"));
  size.replace(size.find("(6 bytes)"), 9, "(7 bytes)");
  std::string crlf;
  // Turns each line end into a carriage return and a line feed, as an editor might. This is the
  // one change that must still match.
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const auto& [what, text, expected] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"tabs", tabs, false}, {"a missing line", missing, false}, {"another size", size, false},
           {"carriage returns", crlf, true}}) {
    SCOPED_TRACE(what);
    Put(bkw / "converted.txt", text);
    // The indent and the size have to match exactly; only a carriage return at the end of a line
    // is overlooked.
    EXPECT_EQ(BkwAddOnConverted(root), expected);
  }
  fs::remove(bkw / "converted.txt");
  // Files are stored but no report lists them, so they count as not converted.
  EXPECT_FALSE(BkwAddOnConverted(root));
  fs::remove_all(BkwAddOnFolder(root));
  // With the store gone nothing is waiting, even though there is still no report.
  EXPECT_TRUE(BkwAddOnConverted(root));
}

// The stored add-on folder lies in the player's data folder, where anything can stand: its listing
// stops at the conversion's cancel, not once 5,000 files have been listed.
TEST_F(BkwConvertTest, ACancelStopsTheListingOfTheStoredAddOn) {
  // Spreads the files over 50 folders of 100 each, so the listing has to go through many folders
  // as well as many files.
  for (int i = 0; i < 5000; ++i)
    Put(BkwAddOnFolder(root) / "Data" / std::to_string(i % 50) / (std::to_string(i) + ".cos"), "x");
  std::atomic<bool> cancel{false};
  int pointsAfterCancel = 0;
  // The hook runs at each point where the work looks at the flag. It counts before it raises the
  // flag, so the first point is not counted, and any later one means that the listing went on
  // after the cancel.
  test::AtCancelPoints hold([&] {
    if (cancel.load()) ++pointsAfterCancel;
    cancel.store(true);
  });
  size_t listed = 0;
  // When the call throws, the assignment never happens; the number is printed only if the listing
  // ran through.
  EXPECT_THROW(listed = ListAddOn(root, &cancel).files.size(), BkwCancelled) << listed << " files listed";
  EXPECT_EQ(pointsAfterCancel, 0);
}

// Checks that only the first line counts, as up to nine digits followed by nothing but blanks. Ten
// digits are refused whatever their value: 1234567890 would fit into 32 bits, but nine digits can
// never overflow. Anything else reads as 0.
TEST(BkwConverterStamp, ReadsOnlyAWholeVersion) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"34\n", 34}, {"34\r\n", 34}, {"34 \t\r\nmore\n", 34}, {"0034\n", 34}, {"34 x\n", 0}, {"1234567890\n", 0},
      {"123456789", 123456789}, {"\n34\n", 0}, {"", 0}, {"x34\n", 0}, {"-3\n", 0},
  };
  // A stamp that was never written reads as 0 too.
  EXPECT_EQ(ReadBkwConverterStamp(dir.path()), 0);
  for (const auto& [text, version] : cases) {
    Put(BkwConverterStampPath(dir.path()), text);
    EXPECT_EQ(ReadBkwConverterStamp(dir.path()), version) << text;
  }
  std::string error;
  ASSERT_TRUE(WriteBkwConverterStamp(dir.path(), error)) << error;
  EXPECT_EQ(ReadFile(dir / "assets/bkw/converter.txt"), "34\n");
  // The text goes to a .part file first, and nothing of that may be left once the stamp is in
  // place.
  EXPECT_FALSE(fs::exists(dir / "assets/bkw/converter.txt.part"));

  // A .part file that is a symbolic or a hard link is removed, not written through.
  Put(dir / "target", "mine");
  // Both kinds of link share the target's contents, so a plain open and write would change the
  // target.
  for (const bool hard : {false, true}) {
    const fs::path part = dir / "assets/bkw/converter.txt.part";
    if (hard) {
      fs::create_hard_link(dir / "target", part);
    } else {
      fs::create_symlink(dir / "target", part);
    }
    EXPECT_TRUE(WriteBkwConverterStamp(dir.path(), error)) << error;
    EXPECT_EQ(ReadFile(dir / "target"), "mine");
    EXPECT_EQ(ReadFile(dir / "assets/bkw/converter.txt"), "34\n");
    // Looks at the entry itself without following it, so a link left behind would be noticed even
    // if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
  }
}

// Feeds bonus disks to the add-on store and keeps one data folder across the calls of a test, so
// storing twice can be checked.
class BkwAddOnStoreTest : public ::testing::Test {
 protected:
  // Each call writes the disk to a folder with a new number. A second call with the same files
  // therefore comes from another place, and "unchanged" can only rest on what the store already
  // holds.
  bool Store(const BkwCopy& copy, BkwAddOnStore& store, std::string& error) {
    const fs::path folder = dir / ("disk" + std::to_string(n++));
    copy.WriteFolder(folder);
    BkwDisc disc;
    std::string message;
    EXPECT_EQ(RecogniseBkwPath(folder.string(), SniffOptions(), disc, message), kBkwBonusDisk) << message;
    return StoreBkwAddOn(disc, root, store, error);
  }

  test::TempDir dir;
  fs::path root = dir / "data";
  // Number of the next disk folder; the first is disk0.
  int n = 0;
};

// Sorts one disk's files into written, refused and silently skipped. A ride or shop wad must hold
// a .sam with the wad's own name and an Info.Id, directly and not in a subfolder.
TEST_F(BkwAddOnStoreTest, KeepsTheUsableFilesAndRefusesTheOthers) {
  const std::string swing = kit::BkwItemWad("Swing", kit::BkwItemSam("Swing", 12));
  BkwCopy copy;
  // The two long names test the limit: 124 letters and ".cos" make 128 characters and are kept,
  // 125 make 129 and are refused. The wads named Dot. and Blank hold Swing's files, so neither
  // finds a .sam of its own name.
  copy.File("Data/levels/arabian/rides/Swing.wad", swing)
      .File("Data/levels/arabian/rides/NoId.wad", kit::BkwItemWad("NoId", kit::BkwItemSam("NoId", -1)))
      .File("Data/levels/arabian/rides/Inner.wad",
            kit::BkwItemWad("Other", "", {{"Inner/Inner.sam", "Info.Id 4\n"}}))
      .File("Data/levels/water/shops/Broken.wad", std::string(100, 'x'))
      .File("Data/levels/water/shops/Dot..wad", swing)
      .File("Data/levels/water/shops/Blank .wad", swing)
      .File("Data/levels/water/shops/notes.txt", "text")
      .File("Data/My Coasters/" + std::string(124, 'a') + ".cos", "128")
      .File("Data/My Coasters/" + std::string(125, 'b') + ".cos", "129")
      .File("Data/My Coasters/Empty.cos", "");
  BkwAddOnStore store;
  std::string error;
  ASSERT_TRUE(Store(copy, store, error)) << error;
  // Compared as sets, so the order in which the files are visited is left open.
  EXPECT_EQ(std::set<std::string>(store.written.begin(), store.written.end()),
            (std::set<std::string>{"levels/arabian/rides/Swing.wad", "My Coasters/" + std::string(124, 'a') + ".cos"}));
  EXPECT_TRUE(store.unchanged.empty());
  const std::set<std::string> refused(store.refused.begin(), store.refused.end());
  // The text file is missing from this list as well: something that is neither a wad nor a coaster
  // is passed over without a word.
  EXPECT_EQ(refused, (std::set<std::string>{
                         "levels/arabian/rides/NoId.wad: no NoId.sam with an Info.Id",
                         "levels/arabian/rides/Inner.wad: no Inner.sam with an Info.Id",
                         "levels/water/shops/Broken.wad: not a wad the converter reads: not a wad",
                         "levels/water/shops/Dot..wad: no Dot..sam with an Info.Id",
                         "levels/water/shops/Blank .wad: no Blank .sam with an Info.Id",
                         "My Coasters/" + std::string(125, 'b') + ".cos: a file name the launcher does not write",
                         "My Coasters/Empty.cos: an empty file",
                     }));
  EXPECT_EQ(ReadFile(BkwAddOnFolder(root) / "Data/levels/arabian/rides/Swing.wad"), swing);

  // Stored again: nothing is written.
  const auto before = fs::last_write_time(BkwAddOnFolder(root) / "Data/levels/arabian/rides/Swing.wad");
  ASSERT_TRUE(Store(copy, store, error)) << error;
  // The same result object is used again, so this also shows that each call clears what the last
  // one left in it.
  EXPECT_TRUE(store.written.empty());
  EXPECT_EQ(store.unchanged.size(), 2u);
  // An unchanged time stamp proves that the file was left alone, and not rewritten with equal
  // bytes.
  EXPECT_EQ(fs::last_write_time(BkwAddOnFolder(root) / "Data/levels/arabian/rides/Swing.wad"), before);
}

// Separates skipping from refusing: names that do not end in exactly .cos are no coasters at all,
// so they appear in none of the lists.
TEST_F(BkwAddOnStoreTest, OtherFilesAndLowerCaseDataAreSkippedWithoutATrace) {
  BkwCopy copy;
  copy.Item("water", "shops", "Shell.wad")
      .File("Data/My Coasters/Loop.", "x")
      .File("Data/My Coasters/Loop.cos ", "x")
      .File("Data/My Coasters/a.cos", "x");
  BkwAddOnStore store;
  std::string error;
  ASSERT_TRUE(Store(copy, store, error)) << error;
  EXPECT_EQ(std::set<std::string>(store.written.begin(), store.written.end()),
            (std::set<std::string>{"My Coasters/a.cos", "levels/water/shops/Shell.wad"}));
  EXPECT_TRUE(store.refused.empty());

  // Entries under "data/" in small letters are not the view's and are never looked at.
  auto view = std::make_shared<AddOnView>(OpenFolder((dir / "disk0").string(), error));
  // Puts the file under a lower-case path while the disk it comes from has a capital D, so only
  // the spelling keeps it out.
  view->Add(0, "data/My Coasters/Loop.cos");
  BkwDisc disc;
  disc.source = view;
  ASSERT_TRUE(StoreBkwAddOn(disc, root, store, error));
  // The coaster is not even reported as unchanged, which shows that it was never compared with the
  // store.
  EXPECT_TRUE(store.written.empty() && store.unchanged.empty() && store.refused.empty());

  disc.source.reset();
  EXPECT_FALSE(StoreBkwAddOn(disc, root, store, error));
  EXPECT_EQ(error, "the Rollmark Bonus Disk could not be kept: the Rollmark Bonus Disk has no source");
}

// Puts a link at each level between the data folder and the add-on folder. Checking only the last
// folder would not be enough, because a link higher up would lead the writes elsewhere just the
// same.
TEST_F(BkwAddOnStoreTest, ALinkBetweenTheAddOnFolderAndTheRootStopsTheRun) {
  const BkwCopy copy = BkwCopy::BonusDisk();
  for (const fs::path& link : {root / "assets", root / "assets" / "bkw", root / "assets" / "bkw" / "bonus"}) {
    SCOPED_TRACE(link.string());
    // Deletes what the last round left, so that each link stands alone.
    fs::remove_all(root);
    fs::create_directories(link.parent_path());
    fs::create_directories(dir / "away");
    fs::create_symlink(dir / "away", link);
    BkwAddOnStore store;
    std::string error;
    EXPECT_FALSE(Store(copy, store, error));
    EXPECT_EQ(error, "the Rollmark Bonus Disk could not be kept: the add-on folder is a symbolic link");
    EXPECT_TRUE(fs::is_empty(dir / "away"));
    fs::remove(link);
  }
  // The line keeps the path's spelling and writes the size without separators; comparing the store
  // with the report depends on this exact form.
  EXPECT_EQ(AddOnFileLine("Data/my coasters/a.cos", 1234), "add-on file: Data/my coasters/a.cos (1234 bytes)");
}

// Names the member with a capital .SAM, so every test that finds it also shows that the ending's
// case does not matter. An empty text leaves the item without members.
Item MakeItem(const std::string& name, const std::string& sam, bool addOn = false) {
  Item item;
  item.folder = "rides";
  item.gameFolder = "rides";
  item.name = name;
  item.fromAddOn = addOn;
  if (!sam.empty()) item.members.push_back({name + ".SAM", ToBytes(sam)});
  return item;
}

// Follows the ids through: from 5000, A gets 5000, B 5010 and C 5020. Gate keeps 1600 and uses up
// no number, and neither do the three items left out, so the ids have no gaps.
TEST(BkwItems, NewIdsFromTheWorldsFirstIdInStepsOfTen) {
  std::vector<Item> items = {MakeItem("A", "Info.Id 12\n"), MakeItem("B", "Info.Id 30\n"),
                             MakeItem("Gate", "Info.Id 1600\n"), MakeItem("Twin", "Info.Id 12\n", true),
                             MakeItem("NoSam", ""), MakeItem("Word", "Info.Id twelve\n", true),
                             MakeItem("C", "Info.Id 40\n")};
  // A .sam of the right name but inside a subfolder, which must not count as the item's own.
  items[4].members.push_back({"NoSam/NoSam.sam", ToBytes("Info.Id 3\n")});
  BkwIdMap ids;
  Log log;
  AssignIds(items, 5000, ids, log);
  std::vector<std::pair<std::string, int32_t>> kept;
  for (const Item& item : items) kept.emplace_back(item.name, item.id);
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, int32_t>>{{"A", 5000}, {"B", 5010}, {"Gate", 1600}, {"C", 5020}}));
  // Maps old ids to new ones. For the id 12 it is A, the first to use it, that stays in the map.
  EXPECT_EQ(ids, (BkwIdMap{{12, 5000}, {30, 5010}, {1600, 1600}, {40, 5020}}));
  EXPECT_EQ(log.text.str(),
            "    left out: rides/Twin (Info.Id 12 used twice)\n"
            "    left out: rides/NoSam (no NoSam.sam with an Info.Id)\n"
            "    left out: rides/Word (no Word.sam with an Info.Id)\n");
  EXPECT_EQ(log.itemsLeftOut, 3);
  // Lists only the items marked as coming from the add-on, so NoSam is missing here although it is
  // among the three left out.
  EXPECT_EQ(log.addOnLeftOut,
            (std::vector<std::string>{"Twin: its Info.Id 12 is the copy's", "Word: no Word.sam with an Info.Id"}));

  // The two sides of the limit: 330 items are taken, 331 stop the conversion. Every item has a
  // different id, so none drops out as a duplicate and lowers the count.
  for (int count : {330, 331}) {
    std::vector<Item> many;
    for (int i = 0; i < count; ++i) many.push_back(MakeItem("I" + std::to_string(i), "Info.Id " + std::to_string(i) + "\n"));
    BkwIdMap map;
    Log manyLog;
    if (count == 330) {
      EXPECT_NO_THROW(AssignIds(many, 7000, map, manyLog));
    } else {
      try {
        AssignIds(many, 7000, map, manyLog);
        ADD_FAILURE() << "331 items were kept";
      } catch (const BkwConversionError& e) {
        EXPECT_STREQ(e.what(), "more items than the game holds (331)");
      }
    }
    // Also holds after the exception: the surplus is reported, not cut off.
    EXPECT_EQ(many.size(), size_t(count));
  }
}

// The required value is the price as a percentage of the cost, but at least 100: 30 against 10
// gives 300, and 6 against 10 gives 60, raised to 100. With a cost of 0 there is no ratio and 100
// is used.
TEST(BkwItems, ShopRipOffAndTheSmallReaders) {
  struct Case {
    // Returned is the old value when it had to be raised, and -1 when nothing was done.
    std::string item, folder;
    int32_t returned, required;
  };
  // A price or cost missing from the item is taken from its folder's text, but only the item's own
  // RipOffOK is ever raised: a folder value of 80 below the required 100 still returns -1.
  const std::vector<Case> cases = {
      {"UsageInfo.InitPricePerUse 30\nUsageInfo.InitCostOfGoods 10\nUsageInfo.RipOffOK 250\n", "", 250, 300},
      {"UsageInfo.InitPricePerUse 30\nUsageInfo.RipOffOK 300\n", "UsageInfo.InitCostOfGoods 10\n", -1, 300},
      {"UsageInfo.InitPricePerUse 6\nUsageInfo.InitCostOfGoods 10\nUsageInfo.RipOffOK 100\n", "", -1, 100},
      {"UsageInfo.InitPricePerUse 6\nUsageInfo.InitCostOfGoods 10\n", "UsageInfo.RipOffOK 80\n", -1, 100},
      {"UsageInfo.InitPricePerUse 6\nUsageInfo.InitCostOfGoods 10\nUsageInfo.RipOffOK 80\n", "", 80, 100},
      {"UsageInfo.InitPricePerUse 30\nUsageInfo.InitCostOfGoods 0\n", "UsageInfo.RipOffOK 50\n", -1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    BkwSamOptions options;
    int32_t required = 0;
    EXPECT_EQ(RaiseShopRipOffOK(c.item, c.folder, options, required), c.returned);
    EXPECT_EQ(required, c.required);
    if (c.returned >= 0) {
      // A raised value becomes an extra line for the output; the input text is not edited.
      EXPECT_EQ(options.extraLines, std::vector<std::string>{"UsageInfo.RipOffOK\t\t\t" + std::to_string(c.required)});
    } else {
      EXPECT_TRUE(options.extraLines.empty());
    }
  }
  const ItemFolderMap folders = {
      {"shopsx/a.sam", ToBytes("x")}, {"shops/b.sam", ToBytes("b")}, {"shops/c.sam", ToBytes("c")}};
  // Of the two files in the folder the first is taken. The slash belongs to the match, so "shopsx"
  // is not mistaken for "shops".
  EXPECT_EQ(FolderSamText(folders, "shops"), "b");
  EXPECT_EQ(FolderSamText(folders, "rides"), "");
  EXPECT_EQ(FolderSamText({{"shopsx/a.sam", ToBytes("x")}}, "shops"), "");
  EXPECT_EQ(UiType("Info.WhichUIType 3\n"), 3);
  // A missing setting reads as 0.
  EXPECT_EQ(UiType("Info.Name \"x\"\n"), 0);
  const Item item = MakeItem("Swing", "Info.Id 1\n");
  ASSERT_NE(ItemSam(item), nullptr);
  EXPECT_EQ(ItemSam(item)->name, "Swing.SAM");
}

// Checks lookups by exact key and by folder prefix, then the string helpers at their edges.
TEST(BkwWorkspace, ViewsAndPathHelpers) {
  // Created at full size up front, because the view keeps pointers to these elements and growing
  // the vector would invalidate them.
  std::vector<Entry> entries(4);
  Levels levels;
  const char* keys[] = {"arabianx/y", "arabian/rides/x.wad", "arabian/a.sam", "water/b.sam"};
  for (int i = 0; i < 4; ++i) levels.entries.emplace_back(keys[i], &entries[i]);
  // The keys were added out of order; sort() is called before the lookups are used.
  levels.sort();
  EXPECT_EQ(levels.find("arabian/a.sam"), &entries[2]);
  EXPECT_EQ(levels.find("arabian/"), nullptr);
  EXPECT_EQ(levels.find("arabian/a.sa"), nullptr);
  const LevelPairs under = levels.under("arabian/");
  // The key "arabianx/y" stays out because the prefix ends in a slash, and the prefix is cut from
  // the keys that are returned.
  ASSERT_EQ(under.size(), 2u);
  EXPECT_EQ(under[0].first, "a.sam");
  EXPECT_EQ(under[1].first, "rides/x.wad");
  EXPECT_EQ(levels.under("").size(), 4u);

  using namespace bkw;
  // A dot counts only in the last part of a path; one in a folder's name starts no extension.
  EXPECT_EQ(Stem("a.b/c"), "a.b/c");
  EXPECT_EQ(Extension("a.b/c"), "");
  EXPECT_EQ(Stem("a/b.c"), "a/b");
  EXPECT_EQ(Extension("Data/Levels/Ride.WAD"), ".wad");
  // A name that begins with its only dot is all extension.
  EXPECT_EQ(Extension(".sam"), ".sam");
  EXPECT_EQ(Base("x/"), "");
  EXPECT_EQ(Base("x/y"), "y");
  EXPECT_EQ(Dir("x"), "");
  EXPECT_EQ(Dir("x/y/z"), "x/y");
  // Only ASCII letters change. The two bytes of the accented letter must come through as they are,
  // or the name would no longer be valid UTF-8.
  EXPECT_EQ(Lower("AbC\xC3\x89"), "abc\xC3\x89");
  EXPECT_TRUE(EndsWith("abc", ""));
  // A suffix longer than the text is simply no match, which needs care when the lengths are
  // subtracted.
  EXPECT_FALSE(EndsWith("c", "bc"));
}

// Checks what Writer accepts and counts, then the helpers that search, clear and read. The common
// rule is that links are never followed when something is written or deleted.
TEST(BkwWorkspace, FilesOnDisk) {
  test::TempDir dir;
  Log log;
  const Writer writer{dir / "out", log};
  writer.file("sub/dir/file.tga", ToBytes("tga"));
  // Empty text still makes a file and counts as one, but adds nothing to the byte count.
  writer.text("empty.txt", "");
  EXPECT_EQ(ReadFile(dir / "out/sub/dir/file.tga"), "tga");
  EXPECT_TRUE(fs::is_regular_file(dir / "out/empty.txt"));
  EXPECT_EQ(log.filesWritten, 2);
  EXPECT_EQ(log.bytesWritten, 3u);

  // Names from wads and copies never leave the folder, nor go through a link.
  fs::create_directories(dir / "away");
  // One link to an existing folder and one to a file that does not exist. Following either would
  // make something appear in "away".
  fs::create_symlink(dir / "away", dir / "out/linked");
  fs::create_symlink(dir / "away/file", dir / "out/file-link");
  // Covers the empty name, absolute paths, backslashes, dot and double-dot parts, empty parts and
  // control characters.
  for (const std::string& name : std::vector<std::string>{"", "/etc/x", "a\\b", "a/../b", "./a", "a//b", "a/", "..", std::string("a\x01b"),
                                 std::string("a\x7F")}) {
    SCOPED_TRACE(name);
    try {
      writer.file(name, ToBytes("x"));
      ADD_FAILURE() << "written";
    } catch (const BkwConversionError& e) {
      // The message starts with the name as given, so for the empty name it begins with the colon.
      EXPECT_EQ(e.what(), name + ": not a name the converter writes");
    }
  }
  // The exception's type is left open for a link in the folder part, while a link in the file's
  // own place must give the converter's error.
  EXPECT_THROW(writer.file("linked/x", ToBytes("x")), std::exception);
  EXPECT_THROW(writer.file("file-link", ToBytes("x")), BkwConversionError);
  EXPECT_TRUE(fs::is_empty(dir / "away"));
  // A refused file is not counted, so the report's figures cover only what was really written.
  EXPECT_EQ(log.filesWritten, 2);
  // A hard link where a file goes is replaced, never written through.
  Put(dir / "shared", "shared");
  fs::create_hard_link(dir / "shared", dir / "out/hard-link");
  writer.file("hard-link", ToBytes("x"));
  EXPECT_EQ(ReadFile(dir / "shared"), "shared");
  EXPECT_EQ(ReadFile(dir / "out/hard-link"), "x");
  EXPECT_EQ(log.filesWritten, 3);

  Put(dir / "tree/Data/LOBBY.WAD", "x");
  // The result has the spelling found on disk, not the one asked for.
  EXPECT_EQ(FindNoCase(dir / "tree", "data/lobby.wad"), dir / "tree/Data/LOBBY.WAD");
  // An empty path means not found. That also goes for a request ending in a slash, one that leads
  // through a file as if it were a folder, and a start folder that does not exist.
  EXPECT_EQ(FindNoCase(dir / "tree", "data/"), fs::path());
  EXPECT_EQ(FindNoCase(dir / "tree", "data/lobby.wad/x"), fs::path());
  EXPECT_EQ(FindNoCase(dir / "none", "data"), fs::path());

  fs::create_symlink(dir / "tree", dir / "tree-link");
  // Given a link, it removes only the link; the tree behind it must survive.
  ClearTree(dir / "tree-link");
  // The plain check would follow the link to the tree, so the entry itself is looked at.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree-link")));
  EXPECT_TRUE(fs::exists(dir / "tree/Data/LOBBY.WAD"));
  ClearTree(dir / "tree");
  EXPECT_FALSE(fs::exists(dir / "tree"));
  // Clearing something that does not exist must pass without an exception.
  ClearTree(dir / "never");
  EXPECT_EQ(ReadText(dir / "out/sub/dir/file.tga"), "tga");
  // A missing file reads as empty text, so a caller cannot tell it from an empty file.
  EXPECT_EQ(ReadText(dir / "never"), "");
  EXPECT_EQ(ReadText(""), "");
}

}  // namespace
}  // namespace kvl::assets
