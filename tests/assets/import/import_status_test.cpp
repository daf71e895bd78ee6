/*
 * Checks the import status, progress and report types purely in memory: presence, edits and
 * repairs go in as byte vectors, so no game file has to exist on disk. Index and Bits build those
 * vectors from destinations, DescribeEdition turns them into counts, a state word and a list of
 * gaps, and GapFor picks out one gap to check. Language lines and report summaries come from
 * hand-filled structs and are compared as whole sentences. The queue tests let records pile up
 * undrained, because that is when the limits take effect.
 */
#include "assets/import/import_status.h"

#include <gtest/gtest.h>

#include "assets/import/import_progress.h"

namespace kvl::assets {
namespace {

// The result is the record's offset in the manifest table, which is also its slot in the presence,
// edited and repaired vectors. The destination has to belong to the given edition, since the
// subtraction has a meaning just for a pointer into that table.
uint32_t Index(EditionSet editions, const char* destination) {
  const ManifestRecord* record = FindByDest(editions, destination);
  EXPECT_NE(record, nullptr) << destination;
  return static_cast<uint32_t>(record - ManifestRecords());
}

// Builds a presence vector with one byte per manifest record. A byte is a set of editions rather
// than a flag, so the bit is ORed in and leaves room for other editions in the same byte.
std::vector<uint8_t> Bits(EditionSet bit, std::initializer_list<const char*> destinations) {
  std::vector<uint8_t> bits(ManifestRecordCount(), 0);
  for (const char* destination : destinations) bits[Index(bit, destination)] |= bit;
  return bits;
}

// The pointer leads into status.gaps, so the status must be a variable that outlives it. Null
// means the file has no gap, which several tests assert.
const FileGap* GapFor(const EditionStatus& status, const std::string& path) {
  for (const FileGap& gap : status.gaps) {
    if (gap.path == path) return &gap;
  }
  return nullptr;
}

const EditionSet kUs = Bit(Edition::Us);

TEST(EditionStatusTest, DefaultIsAnAbsentUsEdition) {
  const EditionStatus status;
  EXPECT_EQ(status.edition, kUs);
  EXPECT_EQ(status.files, 0u);
  EXPECT_TRUE(status.gaps.empty());
  EXPECT_STREQ(status.StateWord(), "absent");
  EXPECT_STREQ(SourceDiscName(1), "the European PC CD");
  // An unknown source number gives an empty string rather than null.
  EXPECT_STREQ(SourceDiscName(7), "");
}

TEST(EditionStatusTest, CountsEveryFileOfTheEdition) {
  // Everything of the US edition but the optional file.
  const std::vector<uint8_t> present =
      Bits(kUs, {"data/a.txt", "data/b.txt", "data/c.txt", "data/c.txt.rsrc", "data/Movies/wm.mov",
                 "data/Movies/wm.tgq", "data/Movies/intro.mov", "data/Movies/wm.mov.finfo", "data/levels/x.wad",
                 "data/Standard.sam"});
  // The two empty vectors stand for nothing edited and nothing repaired; they need not be filled
  // to the length of the manifest.
  const EditionStatus status = DescribeEdition(Edition::Us, present, {}, {});
  // The ten files listed above and the optional data/opt.txt make 11.
  EXPECT_EQ(status.files, 11u);
  EXPECT_EQ(status.present, 10u);
  // The side files c.txt.rsrc and wm.mov.finfo are not main files: 11 - 2 = 9 in the edition and
  // 10 - 2 = 8 of them present.
  EXPECT_EQ(status.main_files, 9u);
  EXPECT_EQ(status.main_present, 8u);
  // a, b, c, c.rsrc, x.wad, Standard.sam; the two films count apart and the .tgq not at all.
  EXPECT_EQ(status.needed, 6u);
  EXPECT_EQ(status.needed_present, 6u);
  // wm.mov and wm.tgq are one film in two formats, so together with intro.mov the edition needs
  // two films, not three.
  EXPECT_EQ(status.films_needed, 2u);
  EXPECT_EQ(status.films_present, 2u);
  EXPECT_TRUE(status.unlocked);
  EXPECT_STREQ(status.StateWord(), "unlocked");
  EXPECT_TRUE(status.gaps.empty());
  // Sums the present files, side files and both film formats included: 63 + 26 + 58 + 32 + 35 + 28
  // + 17 = 259. The optional file is absent and adds nothing.
  EXPECT_EQ(status.bytes, 21u * 3 + 26 + 29 * 2 + 32 + 35 + 28 + 17);
}

TEST(EditionStatusTest, FilmsInTwoFormatsCountOnceAndNeverBlock) {
  // This deduces to std::initializer_list<const char*>, whose backing array lives as long as base
  // does, so both passes of the loop can hand it to Bits.
  const auto base = {"data/a.txt", "data/b.txt", "data/c.txt", "data/c.txt.rsrc", "data/levels/x.wad",
                     "data/Standard.sam", "data/Movies/intro.mov"};
  for (const char* film : {"data/Movies/wm.mov", "data/Movies/wm.tgq"}) {
    std::vector<uint8_t> present = Bits(kUs, base);
    // One format is added per pass. It is enough to count the film as present, and intro.mov from
    // base makes the second.
    present[Index(kUs, film)] |= kUs;
    const EditionStatus status = DescribeEdition(Edition::Us, present, {}, {});
    EXPECT_EQ(status.films_needed, 2u) << film;
    EXPECT_EQ(status.films_present, 2u) << film;
    // The absent format must not show up as a gap while the other one stands in for it.
    EXPECT_EQ(GapFor(status, "data/Movies/wm.tgq"), nullptr) << film;
    EXPECT_EQ(GapFor(status, "data/Movies/wm.mov"), nullptr) << film;
  }

  // Neither form and not the intro: still unlocked, with two gaps that do not block.
  const EditionStatus status = DescribeEdition(Edition::Us, Bits(kUs, {"data/a.txt", "data/b.txt", "data/c.txt",
                                                                      "data/c.txt.rsrc", "data/levels/x.wad",
                                                                      "data/Standard.sam"}),
                                               {}, {});
  EXPECT_TRUE(status.unlocked);
  EXPECT_EQ(status.films_present, 0u);
  // ASSERT, not EXPECT, because the next check dereferences this gap.
  ASSERT_NE(GapFor(status, "data/Movies/wm.mov"), nullptr);
  EXPECT_EQ(GapFor(status, "data/Movies/wm.mov")->why, "The Wendmoor logo film is skipped. Play still works.");
  EXPECT_FALSE(GapFor(status, "data/Movies/wm.mov")->blocks);
  EXPECT_EQ(GapFor(status, "data/Movies/intro.mov")->why,
            "This opening film is skipped when chosen at random. The other films still play.");
  // With both formats gone the film is reported once, under its .mov name.
  EXPECT_EQ(GapFor(status, "data/Movies/wm.tgq"), nullptr);
}

TEST(EditionStatusTest, MissingSideFileCountsOnlyAmongNeeded) {
  // Leaves out the side file c.txt.rsrc and the films. The side file alone is what locks the
  // edition, as the films do not block.
  const EditionStatus status = DescribeEdition(
      Edition::Us, Bits(kUs, {"data/a.txt", "data/b.txt", "data/c.txt", "data/levels/x.wad", "data/Standard.sam"}), {},
      {});
  EXPECT_FALSE(status.unlocked);
  EXPECT_STREQ(status.StateWord(), "partial");
  EXPECT_EQ(status.needed - status.needed_present, 1u);
  // Six files of the edition are absent, but the optional file, the .finfo and the .tgq are not
  // counted as missing, which leaves 3.
  EXPECT_EQ(status.missing_by_source[0], 3u);  // c.txt.rsrc and the two films
  // The side file drops out of the main count, so just the two films remain.
  EXPECT_EQ(status.missing_main_by_source[0], 2u);
  const FileGap* gap = GapFor(status, "data/c.txt.rsrc");
  ASSERT_NE(gap, nullptr);
  EXPECT_TRUE(gap->blocks);
  EXPECT_EQ(gap->why, "The game needs this file to load correctly. Play waits for a good copy.");
}

TEST(EditionStatusTest, GapsSayWhatEachMissingFileCosts) {
  const EditionStatus eur = DescribeEdition(Edition::Eur, {}, {}, {});
  // Each row is a kind of file with its sentence. The last row gets the general one, the same that
  // c.txt.rsrc gets in the test above.
  const struct {
    const char* path;
    const char* why;
  } cases[] = {
      {"data/ui.wad", "The game's menus need this file. Play waits for a good copy."},
      {"data/Init/boot.dat", "The game's menus need this file. Play waits for a good copy."},
      {"data/fonts/f.ttf", "The game needs this file to show its text. Play waits for a good copy."},
      {"data/Speech/v.wav", "The game's voices need this file. Play waits for a good copy."},
      {"data/levels/x.wad", "This world's rides, scenery or settings need this file. Play waits for a good copy."},
      {"data/e.txt", "The game needs this file to load correctly. Play waits for a good copy."},
  };
  for (const auto& c : cases) {
    const FileGap* gap = GapFor(eur, c.path);
    ASSERT_NE(gap, nullptr) << c.path;
    EXPECT_EQ(gap->why, c.why) << c.path;
    EXPECT_TRUE(gap->blocks);
  }
  // Missing files are counted by source disc: five under source 1 and one under source 0, together
  // as many as the table has rows.
  EXPECT_EQ(eur.missing_by_source[1], 5u);
  EXPECT_EQ(eur.missing_by_source[0], 1u);
  EXPECT_STREQ(eur.StateWord(), "absent");

  const EditionStatus saffron = DescribeEdition(Edition::Saffron, {}, {}, {});
  // The size is asserted first because gaps[0] would be out of bounds on an empty list.
  ASSERT_EQ(saffron.gaps.size(), 1u);
  EXPECT_EQ(saffron.gaps[0].why,
            "The Saffron bonus rides need this file. The base game can still play without Saffron.");
}

TEST(EditionStatusTest, RepairedSettingsArePresentWithAQuietGap) {
  const uint32_t sam = Index(kUs, "data/Standard.sam");
  // Both vectors start zeroed at full manifest length, so the assignment below marks this one
  // record and no other.
  std::vector<uint8_t> edited(ManifestRecordCount()), repaired(ManifestRecordCount());
  edited[sam] = repaired[sam] = kUs;
  const EditionStatus status = DescribeEdition(Edition::Us, Bits(kUs, {"data/Standard.sam"}), edited, repaired);
  EXPECT_EQ(status.edited, 1u);
  EXPECT_EQ(status.repaired, 1u);
  const FileGap* gap = GapFor(status, "data/Standard.sam");
  // Here a gap is a notice and not an absence: the file counts as present, and the entry must not
  // hold back Play.
  ASSERT_NE(gap, nullptr);
  EXPECT_FALSE(gap->blocks);
  EXPECT_EQ(gap->why, "Damaged settings, repaired from the original game's: your lines the game can read are kept.");
}

// The state word of launcher.ini is worked out without the list of gaps: every count must be the one
// the full status has, whatever is present, edited or repaired.
TEST(EditionStatusTest, CountsWithoutGapsAreTheFullStatusCounts) {
  const uint32_t sam = Index(kUs, "data/Standard.sam");
  std::vector<uint8_t> edited(ManifestRecordCount()), repaired(ManifestRecordCount());
  edited[sam] = repaired[sam] = kUs;
  // A partial US edition that holds a film by its second format and a file that is also edited and
  // repaired. The bits are US ones, so nothing is marked present for the other two editions.
  const std::vector<uint8_t> some = Bits(kUs, {"data/a.txt", "data/Movies/wm.tgq", "data/Standard.sam"});
  // Zero length, not a vector of zeros, so the loop covers the empty input as well.
  const std::vector<uint8_t> none;
  for (const Edition edition : {Edition::Us, Edition::Eur, Edition::Saffron}) {
    for (const std::vector<uint8_t>* present : {&some, &none}) {
      const EditionStatus full = DescribeEdition(edition, *present, edited, repaired);
      // The last argument, false, leaves out the gap list and must change nothing else.
      const EditionStatus counts = DescribeEdition(edition, *present, edited, repaired, false);
      EXPECT_TRUE(counts.gaps.empty());
      EXPECT_EQ(counts.files, full.files);
      EXPECT_EQ(counts.present, full.present);
      EXPECT_EQ(counts.needed, full.needed);
      EXPECT_EQ(counts.needed_present, full.needed_present);
      EXPECT_EQ(counts.main_files, full.main_files);
      EXPECT_EQ(counts.main_present, full.main_present);
      EXPECT_EQ(counts.missing_by_source, full.missing_by_source);
      EXPECT_EQ(counts.missing_main_by_source, full.missing_main_by_source);
      EXPECT_EQ(counts.bytes, full.bytes);
      EXPECT_EQ(counts.edited, full.edited);
      EXPECT_EQ(counts.repaired, full.repaired);
      EXPECT_EQ(counts.films_needed, full.films_needed);
      EXPECT_EQ(counts.films_present, full.films_present);
      EXPECT_EQ(counts.unlocked, full.unlocked);
      EXPECT_STREQ(counts.StateWord(), full.StateWord());
    }
  }
}

TEST(EditionStatusTest, NothingRequiredIsNeverUnlockedButAStrayFileIsPartial) {
  // The one present file is optional, so no needed file is there and the edition stays locked. The
  // state word still turns to partial, since it looks at present files and not just at needed
  // ones.
  const EditionStatus status = DescribeEdition(Edition::Us, Bits(kUs, {"data/opt.txt"}), {}, {});
  EXPECT_FALSE(status.unlocked);
  EXPECT_STREQ(status.StateWord(), "partial");
}

TEST(LanguageStatusTest, Lines) {
  LanguageStatus polish;
  polish.name = "Polish";
  // State 1 reads as partial, 2 as available and the default as absent; the line shows the missing
  // numbers, 40 - 37 = 3 and 58 - 46 = 12.
  polish.state = 1;
  polish.needsDateFonts = true;
  polish.textFiles = 40;
  polish.textPresent = 37;
  polish.speechFiles = 58;
  polish.speechPresent = 46;
  EXPECT_EQ(polish.Line(),
            "Polish: partial, 3 of 40 text files and 12 of 58 speech files missing; needs the US or European edition "
            "(its date fonts)");

  LanguageStatus three = polish;
  three.needsDateFonts = false;
  // The present count of meshes keeps its default, so 2 of 2 are missing. Without meshes, as
  // above, the line does not mention them at all.
  three.meshes = 2;
  EXPECT_EQ(three.Line(), "Polish: partial, 3 of 40 text files, 2 of 2 meshes and 12 of 58 speech files missing");

  LanguageStatus spanish;
  spanish.name = "Spanish";
  // Partial although no file is missing: the date fonts alone hold it back, and they follow a
  // comma here instead of a semicolon.
  spanish.state = 1;
  spanish.needsDateFonts = true;
  EXPECT_EQ(spanish.Line(),
            "Spanish: partial, text and speech present, needs the US or European edition (its date fonts)");

  LanguageStatus italian;
  italian.name = "Italian";
  italian.state = 2;
  // In the available state the same flag is worded as a source of the fonts, no longer as a need.
  italian.olderTextTables = italian.needsDateFonts = true;
  EXPECT_EQ(italian.Line(), "Italian: available, older text tables, date fonts from the base edition");

  LanguageStatus german;
  german.name = "German";
  // Five text files are missing, but an absent language lists no numbers.
  german.textFiles = 5;
  EXPECT_EQ(german.Line(), "German: absent");

  LanguageStatus odd;
  // A state outside the known ones gives a question mark.
  odd.state = 9;
  EXPECT_STREQ(odd.StateWord(), "?");
}

TEST(ProgressQueueTest, ReadingRecordsAreDroppedBeyondTheLimit) {
  ProgressQueue queue;
  ImportProgress reading;
  reading.kind = ProgressKind::Reading;
  // Fills the queue with Reading records right up to their limit, so the next one is over it.
  for (size_t i = 0; i < ProgressQueue::kReadingLimit; ++i) queue.Push(reading);

  reading.text = "late";
  queue.Push(reading);
  // The record over the limit is not queued, yet Latest still shows it, so a progress display
  // stays current.
  EXPECT_EQ(queue.Latest().text, "late");
  ImportProgress written;
  written.kind = ProgressKind::Written;
  written.text = "us/data/a.txt";
  queue.Push(written);
  // Still over the limit after the Written record went in, so this one is dropped too and Written
  // remains the last in the queue.
  queue.Push(reading);

  std::vector<ImportProgress> drained = queue.Drain();
  // The Reading records up to the limit plus the Written one; neither late record is among them.
  ASSERT_EQ(drained.size(), ProgressQueue::kReadingLimit + 1);
  EXPECT_EQ(drained.back().kind, ProgressKind::Written);
  EXPECT_EQ(queue.Latest().text, "late");

  EXPECT_TRUE(queue.Drain().empty());
  // Emptying the queue with Drain does not touch Latest; Clear, further down, resets it to an
  // empty Note.
  EXPECT_EQ(queue.Latest().text, "late");
  ImportProgress popped;
  EXPECT_FALSE(queue.Pop(popped));
  queue.Push(written);
  ASSERT_TRUE(queue.Pop(popped));
  EXPECT_EQ(popped.text, "us/data/a.txt");

  queue.Push(written);
  queue.Clear();
  EXPECT_TRUE(queue.Drain().empty());
  EXPECT_EQ(queue.Latest().kind, ProgressKind::Note);
  EXPECT_EQ(queue.Latest().text, "");
}

// Undrained, a flood of one kind pushes out only that kind's oldest records: the rarer lines before it,
// the newest of the flood, the final Done and Latest all stay, in the order they were pushed.
TEST(ProgressQueueTest, EachKindIsHeldToItsLimitWhenNoOneDrains) {
  ProgressQueue queue;
  ImportProgress record;
  record.kind = ProgressKind::Problem;
  record.text = "a problem";
  queue.Push(record);
  const size_t extra = 10;
  // The two kinds alternate, so each gets kKindLimit + 5 records and loses its 5 oldest. Those are
  // the numbers 0 to 9, which makes 10 the first survivor. An even extra keeps the split equal.
  for (size_t i = 0; i < 2 * ProgressQueue::kKindLimit + extra; ++i) {
    record.kind = i % 2 == 0 ? ProgressKind::Written : ProgressKind::AlreadyInPlace;
    record.text = std::to_string(i);
    queue.Push(record);
  }
  record.kind = ProgressKind::Done;
  record.text = "done";
  queue.Push(record);

  const std::vector<ImportProgress> drained = queue.Drain();
  // Both kinds at their limit, plus the problem at the front and Done at the end.
  ASSERT_EQ(drained.size(), 2 * ProgressQueue::kKindLimit + 2);
  EXPECT_EQ(drained.front().text, "a problem");
  EXPECT_EQ(drained[1].text, std::to_string(extra));
  // Skips the problem at the front and Done at the back. For i = 1 the text is 10 + 1 - 1 = 10,
  // and the unbroken run shows that the kinds keep their common order.
  for (size_t i = 1; i + 1 < drained.size(); ++i) EXPECT_EQ(drained[i].text, std::to_string(extra + i - 1));
  EXPECT_EQ(drained.back().kind, ProgressKind::Done);
  EXPECT_EQ(queue.Latest().text, "done");

  // Popped one at a time, the same order.
  queue.Push(record);
  record.kind = ProgressKind::Written;
  record.text = "after";
  queue.Push(record);
  // The record pushed first still held the Done values from above, so "done" has to come out
  // before "after".
  ImportProgress popped;
  ASSERT_TRUE(queue.Pop(popped));
  EXPECT_EQ(popped.text, "done");
  ASSERT_TRUE(queue.Pop(popped));
  EXPECT_EQ(popped.text, "after");
  EXPECT_FALSE(queue.Pop(popped));
}

TEST(ImportReportTest, Summaries) {
  struct Case {
    const char* name;
    ImportReport report;
    const char* summary;
  };
  std::vector<Case> cases;
  {
    ImportReport r;
    // Errors are counted in the summary; their texts are not repeated.
    r.errors = {"a: bad", "b: bad"};
    cases.push_back({"nothing and two errors", r, "Nothing new: no file of the game was found. 2 errors."});
  }
  {
    ImportReport r;
    r.cancelled = true;
    cases.push_back({"cancelled", r, "Stopped. 0 files written, 0 already in place."});
  }
  {
    ImportReport r;
    // Both flags are set, and the error wins over the plain stop in the wording.
    r.stoppedByError = r.cancelled = true;
    r.written = 3;
    cases.push_back({"stopped by an error", r, "Stopped by an error. 3 files written, 0 already in place."});
  }
  {
    ImportReport r;
    // The first line alone opens the summary, in place of the "Nothing new" sentence and with no
    // full stop added.
    r.ps1Lines = {"PlayStation rides converted", "second"};
    r.ignoredFiles = 4;
    r.errors = {"x"};
    cases.push_back({"disc only", r, "PlayStation rides converted 4 other files ignored. 1 errors."});
  }
  {
    ImportReport r;
    // Of several installers the first one is named.
    r.installers = {"setup.exe", "other.exe"};
    cases.push_back(
        {"installer", r, "Nothing new: the game is inside an installer the launcher cannot open (setup.exe)."});
  }
  {
    ImportReport r;
    r.alreadyInPlace = 7;
    // Notes and programs appear when no game file was found at all. Seven files in place are
    // enough to leave both out.
    r.translationNotes = {"not a translation"};
    r.programs = {"a.exe"};
    r.differentVersions = {"data/a.txt"};
    cases.push_back({"in place, notes left out", r,
                     "Nothing new: 7 files were already in place. 1 different versions (not used)."});
  }
  {
    ImportReport r;
    r.translationNotes = {"x is no translation"};
    r.programs = {"a.exe"};
    cases.push_back({"notes and programs", r,
                     "Nothing new: no file of the game was found. x is no translation. a.exe is a program: not run, "
                     "unpack it first."});
  }
  {
    ImportReport r;
    r.written = 2;
    r.alreadyInPlace = 1;
    r.translationLines = {"Added Welsh"};
    // The added translation is told, but its note is left out because files were written.
    r.translationNotes = {"ignored note"};
    cases.push_back({"written with a translation", r, "2 files written, 1 already in place. Added Welsh."});
  }
  // The case name goes into the failure message, and EXPECT lets the remaining cases run after a
  // failure.
  for (const Case& c : cases) EXPECT_EQ(c.report.Summary(), c.summary) << c.name;
}

}  // namespace
}  // namespace kvl::assets
