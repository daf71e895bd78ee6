// Recognising a copy of the sibling game, its bonus disk and its installer sets, over copies the
// content kit writes.
#include "assets/bkw_copy/bkw_disc.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "assets/containers/installshield.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "tests/kit/bkw_copy.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::BkwCopy;
using kit::BkwCopyFile;

// Follows "the science world is" or "the water and science worlds are", hence the blank at its
// start.
const char kEnding[] = " not in this copy (a demo or an incomplete copy); the mod needs all three";
// The refusal for level files that make up neither a copy of the game nor a bonus disk; the bonus
// disk cases expect it whenever the result is 1.
const char kPartsReason[] =
    "this holds some of the game's level files but not the game: the mod needs a copy of Rollmark AKA Brackwell "
    "itself";
// Compared with the end of the message only, since the text before it depends on what the set
// lacks.
const char kWholeDisc[] = ": copy the whole disc, not only part of it";

// The files of a copy as one container; entries named in unreadable are marked so.
class MemorySource : public Source {
 public:
  // An entry's index is its position in both vectors, taken before the push, so Open can go
  // straight from an entry to its bytes.
  explicit MemorySource(const std::vector<BkwCopyFile>& files, const std::set<std::string>& unreadable = {}) {
    for (const BkwCopyFile& f : files) {
      Entry e;
      e.path = f.path;
      e.size = f.bytes.size();
      e.index = entries_.size();
      e.unreadable = unreadable.count(f.path) > 0;
      entries_.push_back(e);
      bytes_.push_back(f.bytes);
    }
  }
  const char* Kind() const override { return "memory"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    // The bound is tested first, so the unreadable flag is looked up only for an index that
    // exists. Views hand entries on by index, which makes this the place where a wrong mapping
    // would show.
    if (entry.index >= bytes_.size() || entries_[entry.index].unreadable) {
      error = "cannot deliver " + entry.path;
      return {};
    }
    const std::string& b = bytes_[entry.index];
    return std::make_unique<MemoryStream>(std::vector<uint8_t>(b.begin(), b.end()));
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> bytes_;
};

std::shared_ptr<Source> Memory(const std::vector<BkwCopyFile>& files, const std::set<std::string>& unreadable = {}) {
  return std::make_shared<MemorySource>(files, unreadable);
}

// Each file's content names its own path, so a read through a view tells which inner file was
// really delivered, whatever path the view shows.
std::vector<BkwCopyFile> Named(const std::vector<std::string>& paths) {
  std::vector<BkwCopyFile> files;
  for (const std::string& p : paths) files.push_back({p, "bytes of " + p});
  return files;
}

// Keeps the order of the listing, which the tests on views compare as well.
std::vector<std::string> Paths(const Source& source) {
  std::vector<std::string> paths;
  for (const Entry& e : source.Entries()) paths.push_back(e.path);
  return paths;
}

// Failures come back as text starting with an exclamation mark, so a failed read shows its reason
// in the failed comparison instead of passing for empty content. At most 1 MiB is read.
std::string ReadEntry(Source& source, const std::string& path) {
  const Entry* entry = FindBkwEntry(source, path);
  if (!entry) return "!missing";
  std::string error;
  std::unique_ptr<Stream> stream = source.Open(*entry, error);
  std::vector<uint8_t> bytes;
  if (!stream || !ReadAll(*stream, 1u << 20, bytes, error)) return "!" + error;
  return {bytes.begin(), bytes.end()};
}

// The order of the slots in BkwDisc::worlds. A world that does not count leaves an empty string in
// its slot, so arabian alone gives "arabian", "", "".
const std::vector<std::string> kAll = {"arabian", "water", "science"};

TEST(BkwRecognition, OutcomesOverKitCopies) {
  // Two files for each world, its settings and its terrain, are enough for a complete copy, and
  // their names may be in capitals.
  BkwCopy capitals;
  for (const char* world : {"ARABIAN", "WATER", "SCIENCE"}) {
    capitals.File(std::string("DATA/LEVELS/") + world + "/STANDARD.SAM", "x");
    capitals.File(std::string("DATA/LEVELS/") + world + "/TERRAIN.WAD", "x");
  }
  // First/ has one world and Second/ has all three. The expected result is a refusal under First/,
  // so a complete folder further on does not make up for an incomplete one before it.
  BkwCopy sideBySide = BkwCopy().World("arabian", "First/Data/");
  for (const BkwCopyFile& f : BkwCopy::Complete("Second/Data/").files) sideBySide.files.push_back(f);
  BkwCopy noScience = BkwCopy().World("arabian").World("water");
  // Settings without terrain: the folder is known for the game's, but no world counts, so all
  // three are named as missing.
  BkwCopy allMissing = BkwCopy().File("Data/levels/arabian/Standard.sam", "x");
  // Both paths contain "levels/" but not as a folder name of its own, so they must not be
  // recognised at all.
  BkwCopy x = BkwCopy().File("xlevels/arabian/standard.sam", "x").File("xlevels/water/terrain.wad", "x");

  // The results used here are 0 for no copy, 1 for a copy refused with a message and 2 for a
  // complete one; the bonus disk adds 3.
  struct Case {
    const char* name;
    BkwCopy copy;
    std::set<std::string> unreadable;
    int result;
    std::string folder;
    std::string message;
    std::vector<std::string> worlds;
  };
  const Case cases[] = {
      {"at the top", BkwCopy::Complete(""), {}, 2, "", "", kAll},
      {"under Game/Data/", BkwCopy::Complete("Game/Data/"), {}, 2, "Game/", "", kAll},
      {"two side by side", sideBySide, {}, 1, "First/", "the water and science worlds are" + std::string(kEnding),
       {"arabian", "", ""}},
      {"arabian only", BkwCopy().World("arabian"), {}, 1, "", "the water and science worlds are" + std::string(kEnding),
       {"arabian", "", ""}},
      {"science missing", noScience, {}, 1, "", "the science world is" + std::string(kEnding),
       {"arabian", "water", ""}},
      {"all missing", allMissing, {}, 1, "", "the arabian, water and science worlds are" + std::string(kEnding),
       {"", "", ""}},
      {"unreadable terrain", BkwCopy::Complete(), {"Data/levels/water/terrain.wad"}, 1, "",
       "the water world is" + std::string(kEnding), {"arabian", "", "science"}},
      {"capitals", capitals, {}, 2, "", "", kAll},
      {"xlevels", x, {}, 0, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BkwDisc disc;
    // Starts with old text, so the rows that expect an empty message also prove that the call
    // clears it.
    std::string message = "old";
    EXPECT_EQ(RecogniseBkw(Memory(c.copy.files, c.unreadable), disc, message), c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(disc.folder, c.folder);
    EXPECT_EQ(disc.worlds, c.worlds);
    EXPECT_EQ(disc.installerVersion, 0);
    // A source and a title are handed out only with result 2 here; a refused copy still reports
    // its folder and its worlds.
    EXPECT_EQ(disc.source != nullptr, c.result == 2);
    EXPECT_EQ(disc.title.empty(), c.result != 2);
  }
}

TEST(BkwRecognition, TheViewShowsTheDataFolderAsDataAndReadsThroughTheWalkedSource) {
  const BkwCopy copy = BkwCopy::Complete("Game/Data/").File("Game/readme.txt", "hello");
  BkwDisc disc;
  std::string message;
  ASSERT_EQ(RecogniseBkw(Memory(copy.files), disc, message), 2) << message;
  EXPECT_EQ(disc.title, "Rollmark");
  EXPECT_EQ(disc.root, "");
  EXPECT_EQ(Paths(*disc.source).front(), "Data/levels/arabian/Standard.sam");
  EXPECT_EQ(Paths(*disc.source).size(), 7u);  // readme.txt lies outside the data folder
  // The look-up ignores case: the path asked for differs in case from the one the view shows and
  // still reaches the first file's bytes.
  EXPECT_EQ(ReadEntry(*disc.source, "data/LEVELS/arabian/standard.sam"), copy.files[0].bytes);

  // At the top, every file shows under "Data/".
  ASSERT_EQ(RecogniseBkw(Memory(BkwCopy::Complete("").files), disc, message), 2);
  EXPECT_EQ(Paths(*disc.source).front(), "Data/levels/arabian/Standard.sam");
}

TEST(BkwRecognition, TitlesFromLanguagesAndInstallerGroups) {
  std::string cyrillic;
  // The bytes run from 192 to 255 and start over every 64, the range in which code page 1251 keeps
  // the basic Russian letters.
  for (int i = 0; i < 400; ++i) cyrillic += char(192 + i % 64);
  cyrillic += "Park\r\n";
  // Grown by whole copies of the text until it passes 1 MiB. Its letters are the same, so only the
  // size can explain why the title falls back to the one for American alone.
  std::string large = cyrillic;
  while (large.size() <= (1u << 20)) large += cyrillic;

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> languages;
    std::string title;
  };
  // The theme names' letters outrank the set of languages, as the first row has English too.
  // Simplified beside traditional gives the Chinese title, while traditional alone gives Taiwan's;
  // American gives its own title only without English.
  const Case cases[] = {
      {"cyrillic theme names", {{"American", cyrillic}, {"English", "x"}}, "Rollmark (Russian)"},
      {"the same over 1 MiB", {{"American", large}}, "Rollmark"},
      {"simplified and traditional", {{"SimplifiedChinese", "x"}, {"TraditionalChinese", "x"}}, "Brackwell (Chinese)"},
      {"chinese", {{"Chinese", "x"}}, "Brackwell (Chinese)"},
      {"traditional", {{"TraditionalChinese", "x"}}, "Rollmark (Taiwan)"},
      {"american and english", {{"American", "Theme"}, {"English", "Theme"}}, "Brackwell"},
      {"american only", {{"American", "Theme"}}, "Rollmark"},
      {"none", {}, "Brackwell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BkwCopy copy = BkwCopy().Worlds();
    for (const auto& [language, bytes] : c.languages) copy.Language(language, bytes);
    BkwDisc disc;
    std::string message;
    ASSERT_EQ(RecogniseBkw(Memory(copy.files), disc, message), 2) << message;
    EXPECT_EQ(disc.title, c.title);
  }

  // A language folder with nothing below it does not count.
  BkwCopy bare = BkwCopy().Worlds().File("Data/Language/TraditionalChinese", "");
  BkwDisc disc;
  std::string message;
  ASSERT_EQ(RecogniseBkw(Memory(bare.files), disc, message), 2);
  EXPECT_EQ(disc.title, "Brackwell");

  // The installer's group RUS names the edition whatever its languages.
  kit::CabSet set = BkwCopy::Complete().Language("English").Cabinets();
  // The group is given in small letters, so the match has to ignore case. It is added before
  // Build, which lays out the set that CabinetFiles then hands over.
  set.groups.push_back({"rus", 0, 0});
  set.Build();
  ASSERT_EQ(RecogniseBkw(Memory(kit::CabinetFiles(set)), disc, message), 2) << message;
  EXPECT_EQ(disc.title, "Rollmark (Russian)");
}

// The path and digest belong to the caller and outlast each call, while the source and worlds of
// an earlier success must be gone after a call that finds nothing.
TEST(BkwRecognition, PathAndDigestSurviveASecondCall) {
  BkwDisc disc;
  disc.path = "/drop/copy.iso";
  disc.digest = "ab12";
  std::string message;
  ASSERT_EQ(RecogniseBkw(Memory(BkwCopy::Complete().files), disc, message), 2);
  ASSERT_EQ(RecogniseBkw(Memory(Named({"readme.txt"})), disc, message), 0);
  EXPECT_EQ(disc.path, "/drop/copy.iso");
  EXPECT_EQ(disc.digest, "ab12");
  EXPECT_EQ(disc.source, nullptr);
  EXPECT_TRUE(disc.worlds.empty());
  // A null source counts as no copy and is not an error.
  EXPECT_EQ(RecogniseBkw(nullptr, disc, message), 0);
}

// Counts the files made in a folder: the spill copies the readers make of every zip member they open
// as a nested container.
class CreateCount {
 public:
  // Non-blocking, because Take reads until nothing is left: on an empty queue read then fails and
  // ends the loop, where a blocking descriptor would hang the test. Only files made after the
  // watch is set are counted.
  explicit CreateCount(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0);
  }
  ~CreateCount() { close(fd_); }
  // Reading removes the events from the queue, so each call returns the files made since the one
  // before.
  int Take() {
    // Aligned for inotify_event because the events are read in place from this buffer.
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      // Events vary in size: a fixed header followed by len bytes of name. The step has to add
      // both to reach the next header.
      for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++count;
    }
    return count;
  }

 private:
  int fd_;
};

// The disc and the options are shared by all calls within a test, so a later call starts from what
// the earlier one left.
class BkwPathTest : public ::testing::Test {
 protected:
  int Recognise(const fs::path& path, std::string& message) {
    return RecogniseBkwPath(path.string(), options, disc, message);
  }
  kvl::test::TempDir dir;
  SniffOptions options;
  BkwDisc disc;
};

TEST_F(BkwPathTest, AZipHoldingAnIsoHoldingTheCopy) {
  // The copy is two containers deep, an ISO within a zip, and its folder is in capitals as well.
  const std::string iso = BkwCopy::Complete("GAME/DATA/").Iso();
  kit::WriteFiles(dir.path(), {{"drop.zip", kit::StoredZip({{"readme.txt", "hi"}, {"disc/copy.iso", iso}})}});
  std::string message;
  ASSERT_EQ(Recognise(dir / "drop.zip", message), 2) << message;
  EXPECT_EQ(message, "");
  // The folder is given relative to the container that holds the copy, without the names of the
  // zip or the ISO around it.
  EXPECT_EQ(disc.folder, "GAME/");
  EXPECT_EQ(disc.title, "Rollmark");
  EXPECT_EQ(ReadEntry(*disc.source, "Data/levels/science/terrain.wad"),
            BkwCopy::Complete().files[5].bytes);

  // The folder holding the copy, and the ISO and zip on their own.
  BkwCopy::Complete().WriteFolder(dir / "folder");
  kit::WriteFiles(dir.path(), {{"copy.iso", iso}, {"copy.zip", BkwCopy::Complete().Zip()}});
  for (const char* name : {"folder", "copy.iso", "copy.zip"}) {
    EXPECT_EQ(Recognise(dir / name, message), 2) << name << ": " << message;
  }
}

TEST_F(BkwPathTest, FiveLevelsBelowAreFoundAndTheSixthIsNeverOpened) {
  // Every nested zip member is copied to the spill folder before it is opened, so the files made
  // there count the containers opened.
  fs::create_directories(dir / "spill");
  // With a threshold of 0 even a small member goes to the spill folder; without it the count could
  // miss members kept in memory.
  options.spillFolder = (dir / "spill").string();
  options.spillAbove = 0;
  // Wraps the copy's zip from the inside out. chain(5) puts it in as level5.zip, that into
  // level4.zip and so on, so the outermost file holds level1.zip and the copy lies five members
  // below.
  auto chain = [](int below) {
    std::string bytes = BkwCopy::Complete().Zip();
    for (int level = below; level >= 1; --level)
      bytes = kit::StoredZip({{"level" + std::to_string(level) + ".zip", bytes}});
    return bytes;
  };
  kit::WriteFiles(dir.path(), {{"five.zip", chain(5)}, {"six.zip", chain(6)}});
  // Set up after the folder exists and before the first recognition, so it sees every spill file
  // of both calls.
  CreateCount created(dir / "spill");
  std::string message;
  EXPECT_EQ(Recognise(dir / "five.zip", message), 2) << message;
  EXPECT_EQ(created.Take(), 5);
  // Here the copy is level6.zip. Levels 1 to 5 are opened and the search ends there, with no
  // message to say that something was left unsearched.
  EXPECT_EQ(Recognise(dir / "six.zip", message), 0);
  EXPECT_EQ(message, "");
  // Five again and not six: Take had already emptied the queue after the first archive.
  EXPECT_EQ(created.Take(), 5);
}

TEST_F(BkwPathTest, WhichEntriesAreSearchedAndWhichMessageIsKept) {
  const std::string zip = BkwCopy::Complete().Zip();
  // The signature of a zip's local file header followed by filler: it passes for a zip at first
  // sight but cannot be read as one.
  std::string broken = "PK\x03\x04" + std::string(3000, 'x');
  kit::WriteFiles(dir / "upper", {{"GAME.ZIP", zip}});
  kit::WriteFiles(dir / "part", {{"game.zip.part", zip}});
  kit::WriteFiles(dir / "small", {{"tiny.zip", kit::StoredZip({{"a", "b"}})}});
  // Two archives fail to open, and the ISO after them opens but holds no copy. The message must be
  // that of the first failure, not replaced by the second or cleared by the ISO.
  kit::WriteFiles(dir / "broken", {{"a/first.zip", broken}, {"b/second.zip", broken}, {"c/good.iso", BkwCopy().Iso()}});
  kit::WriteFiles(dir.path(), {{"notes.txt", std::string(4000, 'n')}});

  std::string message;
  EXPECT_EQ(Recognise(dir / "upper", message), 2) << message;
  // The bytes are those of the zip that was just found as GAME.ZIP; only the ending .part keeps
  // them from being searched.
  EXPECT_EQ(Recognise(dir / "part", message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Recognise(dir / "small", message), 0);
  EXPECT_EQ(message, "");

  EXPECT_EQ(Recognise(dir / "broken", message), 0);
  SniffStatus status;
  std::string readerMessage;
  // The reader's own message is fetched by opening the same file directly, so the test holds only
  // the prefix with the entry's path and not the reader's wording.
  EXPECT_EQ(OpenPathSniffed((dir / "broken/a/first.zip").string(), options, status, readerMessage), nullptr);
  EXPECT_EQ(message, "a/first.zip: " + readerMessage);

  EXPECT_EQ(Recognise(dir / "notes.txt", message), 0);
  EXPECT_EQ(message, "not a folder, a disc image or an archive");
  EXPECT_EQ(Recognise(dir / "gone", message), 0);
  // A path that does not exist must be told apart from a file of an unknown kind, so only the
  // difference is checked.
  EXPECT_NE(message, "");
  EXPECT_NE(message, "not a folder, a disc image or an archive");

  // A refused copy inside a nested archive is returned with its own message.
  kit::WriteFiles(dir / "demo", {{"demo.zip", BkwCopy().World("arabian").File("pad", std::string(3000, 'p')).Zip()}});
  EXPECT_EQ(Recognise(dir / "demo", message), 1);
  EXPECT_EQ(message, "the water and science worlds are" + std::string(kEnding));
}

TEST(BkwBonusDisk, WhatTheAddOnViewShows) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::set<std::string> unreadable;
    int result;
    std::vector<std::string> shown;
    std::vector<std::string> worlds;
  };
  // Folder names are shown in one fixed spelling while the file's own name keeps its case:
  // Levels/Water/Rides/Swan.WAD becomes levels/water/rides/Swan.WAD. Of two paths that differ only
  // in case the first is kept. A data folder further down the path may still match, but not below
  // scenery.
  const Case cases[] = {
      {"item wad", {"Data/Levels/Water/Rides/Swan.WAD"}, {}, 3, {"Data/levels/water/rides/Swan.WAD"},
       {"", "water", ""}},
      {"coasters",
       {"Data/levels/arabian/shops/A.wad", "Data/My Coasters/Loop.COS", "Data/My Coasters/X.cos",
        "Data/My Coasters/.cos", "Data/My Coasters/Old/Loop.cos"},
       {},
       3,
       {"Data/levels/arabian/shops/A.wad", "Data/My Coasters/Loop.COS", "Data/My Coasters/X.cos"},
       {"arabian", "", ""}},
      {"not item wads",
       {"Data/levels/science/rides/B.wad", "Data/levels/science/rides/.wad", "Data/levels/science/rides/Sub/C.wad",
        "Data/levels/science/rides/D.tga"},
       {},
       3,
       {"Data/levels/science/rides/B.wad"},
       {"", "", "science"}},
      {"case twins", {"Disc/data/levels/arabian/upgrades/Cart.wad", "DISC/DATA/LEVELS/ARABIAN/UPGRADES/CART.WAD"}, {}, 3,
       {"Data/levels/arabian/upgrades/Cart.wad"}, {"arabian", "", ""}},
      {"data twice", {"Bonus/data/extra/data/levels/arabian/shops/Cart.wad"}, {}, 3,
       {"Data/levels/arabian/shops/Cart.wad"}, {"arabian", "", ""}},
      {"scenery stops the search",
       {"Disc/data/levels/arabian/scenery/data/levels/water/rides/Boat.wad", "data/levels/water/facilities/Loo.wad"},
       {},
       3,
       {"Data/levels/water/facilities/Loo.wad"},
       {"", "water", ""}},
      {"unreadable", {"data/levels/water/sideshow/Gone.wad", "data/levels/water/sideshow/Kept.wad"},
       {"data/levels/water/sideshow/Gone.wad"}, 3, {"Data/levels/water/sideshow/Kept.wad"}, {"", "water", ""}},
      {"terrain beside the items", {"data/levels/water/rides/Swan.wad", "Disc/Data/Levels/Arabian/Terrain.wad"}, {}, 1,
       {}, {}},
      {"settings only", {"data/levels/water/Standard.sam"}, {}, 1, {}, {}},
      {"no slash before data", {"mydata/levels/arabian/x.wad"}, {}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BkwDisc disc;
    std::string message;
    const int result = RecogniseBkw(Memory(Named(c.paths), c.unreadable), disc, message);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(disc.worlds, c.worlds);
    // Only result 3 has a view to look at; the other rows must leave no source behind.
    if (result == 3) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(disc.title, "Rollmark Bonus Disk");
      EXPECT_EQ(Paths(*disc.source), c.shown);
      // Checks that the first shown entry delivers the right inner file. The lambda finds the
      // first path that is readable, no .tga and not below scenery, and that path is part of the
      // file's content.
      EXPECT_EQ(ReadEntry(*disc.source, c.shown.front()), "bytes of " + [&] {
        for (const std::string& p : c.paths) {
          if (!c.unreadable.count(p) && p.size() >= 4 && p.substr(p.size() - 4) != ".tga" &&
              p.find("scenery") == std::string::npos)
            return p;
        }
        return std::string();
      }());
    } else {
      EXPECT_EQ(message, result == 1 ? kPartsReason : "");
      EXPECT_EQ(disc.source, nullptr);
    }
  }

  // The kit's bonus disk as a whole.
  BkwDisc disc;
  std::string message;
  ASSERT_EQ(RecogniseBkw(Memory(BkwCopy::BonusDisk().files), disc, message), 3);
  EXPECT_EQ(disc.worlds, kAll);
  EXPECT_EQ(disc.source->Entries().size(), 5u);
}

class BkwCabinetTest : public ::testing::Test {
 protected:
  // The kit's complete copy with its science world in the second volume.
  static kit::CabSet TwoVolumes(const BkwCopy& copy = BkwCopy::Complete()) {
    kit::CabSet set = copy.Cabinets();
    // The match is on the file name alone and heeds case, so a terrain.wad of whichever world
    // moves to volume 2. Build has to follow, since the volumes are laid out from these numbers.
    for (kit::CabFile& f : set.files) {
      if (f.name == "terrain.wad") f.volume = 2;
    }
    set.Build();
    return set;
  }
  // Takes the list by value, so the caller's files stay as they were and one set can be renamed in
  // several ways. A name that is not found changes nothing.
  static std::vector<BkwCopyFile> Renamed(std::vector<BkwCopyFile> files, const std::string& from,
                                          const std::string& to) {
    for (BkwCopyFile& f : files) {
      if (f.path == from) f.path = to;
    }
    return files;
  }
  int Recognise(const std::vector<BkwCopyFile>& files) { return RecogniseBkw(Memory(files), disc, message); }
  BkwDisc disc;
  std::string message;
};

TEST_F(BkwCabinetTest, ACompleteSetInASubFolder) {
  const kit::CabSet set = TwoVolumes();
  std::vector<BkwCopyFile> files = kit::CabinetFiles(set, "SETUP/");
  files.push_back({"readme.txt", "x"});
  ASSERT_EQ(Recognise(files), 2) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(disc.folder, "SETUP/");
  EXPECT_EQ(disc.installerVersion, 6);
  EXPECT_EQ(disc.title, "Rollmark");
  EXPECT_EQ(disc.worlds, kAll);
  // This file lies in volume 2, so the read shows that the second cabinet is found beside the
  // header in SETUP/ too.
  EXPECT_EQ(ReadEntry(*disc.source, "Data/levels/water/terrain.wad"), BkwCopy::Complete().files[3].bytes);

  // Only volumes beside the header count.
  files = Renamed(kit::CabinetFiles(set, "SETUP/"), "SETUP/data2.cab", "data2.cab");
  // The same bytes under the same name, but one folder up from the header, count as a missing
  // volume.
  EXPECT_EQ(Recognise(files), 1);
  // Cuts off as many characters as the expected ending has. A message shorter than that would make
  // substr throw rather than fail the comparison.
  EXPECT_EQ(message.substr(message.size() - std::string(kWholeDisc).size()), kWholeDisc);
}

TEST_F(BkwCabinetTest, VolumeNames) {
  const std::vector<BkwCopyFile> files = kit::CabinetFiles(TwoVolumes());
  // Volume names are matched without regard to case.
  EXPECT_EQ(Recognise(Renamed(files, "data2.cab", "DATA2.CAB")), 2) << message;
  // Names close to a volume's that must not be taken for one: a further ending, no number, number
  // 0, four digits, and a letter for the number. Each leaves volume 2 missing.
  for (const char* wrong : {"data2.cab.bak", "data.cab", "data0.cab", "data1234.cab", "datax.cab"}) {
    EXPECT_EQ(Recognise(Renamed(files, "data2.cab", wrong)), 1) << wrong;
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - std::string(kWholeDisc).size()), kWholeDisc) << message;
  }

  // data01.cab sorts before data1.cab, so the real first volume wins.
  std::vector<BkwCopyFile> twins = files;
  twins.push_back({"data01.cab", "not a volume"});
  EXPECT_EQ(Recognise(twins), 2) << message;
  // The other way round: the real volume is now data01.cab and the false one data1.cab. The later
  // name wins again, which this time spoils the set.
  twins = Renamed(files, "data1.cab", "data01.cab");
  twins.push_back({"data1.cab", "not a volume"});
  EXPECT_EQ(Recognise(twins), 1);
}

TEST_F(BkwCabinetTest, TheProviderNamesAMissingVolume) {
  const kit::CabSet set = TwoVolumes();
  std::vector<BkwCopyFile> files = kit::CabinetFiles(set);
  auto source = Memory(files);
  // The files come as header, first volume, second volume, so entry 1 is data1.cab. Volume 2 is
  // left out of the map although its file is in the source, which shows that the provider goes by
  // the map alone.
  std::map<int, Entry> volumes{{1, source->Entries()[1]}};
  BkwVolumeProvider provider(source, volumes, SniffOptions{});
  std::string error;
  EXPECT_NE(provider(1, error), nullptr) << error;
  EXPECT_EQ(provider(2, error), nullptr);
  EXPECT_EQ(error, "data2.cab is missing");
}

TEST_F(BkwCabinetTest, SetsThatAreNotACompleteCopy) {
  // A header that is no cabinet: nothing, silently.
  EXPECT_EQ(Recognise({{"data1.hdr", std::string(512, 'h')}, {"data1.cab", "x"}}), 0);
  EXPECT_EQ(message, "");

  // The bonus disk packed in a set.
  kit::CabSet bonus = BkwCopy::BonusDisk().Cabinets("Bonus");
  bonus.Build();
  EXPECT_EQ(Recognise(kit::CabinetFiles(bonus, "Install/")), 3) << message;
  EXPECT_EQ(disc.folder, "Install/");
  EXPECT_EQ(disc.title, "Rollmark Bonus Disk");
  // Stays 0 although the files came out of an installer set; the complete copy in a set reports 6.
  EXPECT_EQ(disc.installerVersion, 0);
  EXPECT_EQ(disc.source->Entries().size(), 5u);

  // An incomplete copy is refused for its worlds before any volume is looked for.
  std::vector<BkwCopyFile> demo = kit::CabinetFiles(TwoVolumes(BkwCopy().World("arabian").World("water")));
  // Takes away the third file, the second volume. Two things are now wrong with the set, and the
  // message must be about the missing world and not the missing volume.
  demo.erase(demo.begin() + 2);
  ASSERT_EQ(demo.size(), 2u);
  EXPECT_EQ(Recognise(demo), 1);
  EXPECT_EQ(message, "the science world is" + std::string(kEnding));

  // A header that is a cabinet header but no set that opens: the reader's message is told.
  const BkwCopyFile broken{"a/data1.hdr", "ISc(" + std::string(600, '\0')};
  EXPECT_EQ(Recognise({broken}), 0);
  // rfind from position 0 tests how the message starts. The header is named without its folder a/,
  // unlike the nested archives, which are named with their path.
  EXPECT_EQ(message.rfind("data1.hdr: ", 0), 0u) << message;
  // ... and a set whose header sorts later is still tried.
  std::vector<BkwCopyFile> two = kit::CabinetFiles(TwoVolumes(), "b/");
  // The broken header stands last in the list but its path sorts first, so it is met before the
  // good set in b/.
  two.push_back(broken);
  EXPECT_EQ(Recognise(two), 2) << message;
  EXPECT_EQ(disc.folder, "b/");
}

TEST_F(BkwCabinetTest, ASetWhoseFilesCannotBeUnpacked) {
  // The first world's settings file is stored last and cut off the end of its volume.
  kit::CabSet set = BkwCopy::Complete().Cabinets();
  // Moves the first file to the end so that its data comes last in the volume, where the cut below
  // will hit it.
  std::rotate(set.files.begin(), set.files.begin() + 1, set.files.end());
  // Without compression the file's bytes stand in the volume as they are, so cutting the end of
  // the volume takes them off this file.
  set.files.back().compressed = false;
  set.Build();
  // Cut after Build, so the header still describes the full file and the loss shows only when the
  // file is read.
  set.volumes[1].resize(set.volumes[1].size() - 20);
  EXPECT_EQ(Recognise(kit::CabinetFiles(set)), 1);
  EXPECT_EQ(message.rfind("the cabinets cannot be read: ", 0), 0u) << message;
  EXPECT_EQ(disc.installerVersion, 0);
}

TEST(BkwViews, RerootedSource) {
  // Only the second path is shown. The first is the folder itself with nothing left after the
  // prefix, the third differs from the prefix in case, and the last lies outside it.
  auto inner = Memory(Named({"Game/Data/", "Game/Data/levels/water/Standard.sam", "GAME/DATA/levels/water/terrain.wad",
                             "Other/x"}));
  std::weak_ptr<Source> watch = inner;
  auto view = std::make_shared<RerootedSource>(inner, "Game/Data/", "Data/");
  EXPECT_STREQ(view->Kind(), "memory");
  EXPECT_EQ(Paths(*view), std::vector<std::string>{"Data/levels/water/Standard.sam"});
  // The view numbers its entries anew from 0, while positions keeps each one's place in the inner
  // source, here 1.
  EXPECT_EQ(view->Entries()[0].index, 0u);
  EXPECT_EQ(view->positions, std::vector<uint64_t>{1});
  EXPECT_EQ(ReadEntry(*view, "Data/levels/water/Standard.sam"), "bytes of Game/Data/levels/water/Standard.sam");

  Entry made;
  // Index 1 is valid in the inner source but not in the view, which has one entry. Passing it on
  // unchecked would deliver the wrong file.
  made.index = 1;
  std::string message = "untouched";
  EXPECT_EQ(view->OpenBlob(made, message), nullptr);
  // OpenBlob refuses without a word where Open names the reason.
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(view->Open(made, message), nullptr);
  EXPECT_EQ(message, "no such entry");

  // An empty prefix matches every path, so the new one is simply put in front.
  EXPECT_EQ(Paths(RerootedSource(inner, "", "Data/")).back(), "Data/Other/x");

  // Gives up the test's own reference. The view must keep the inner source alive, and must be the
  // last to hold it, as the expired weak pointer shows once the view is gone.
  inner.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(ReadEntry(*view, "Data/levels/water/Standard.sam"), "bytes of Game/Data/levels/water/Standard.sam");
  view.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(BkwViews, AddOnViewAndFindEntry) {
  auto inner = Memory(Named({"a", "b"}));
  AddOnView view(inner);
  // The number is the position in the inner source, so the view's single entry delivers file b
  // under a path that b never had.
  view.Add(1, "Data/My Coasters/B.cos");
  EXPECT_EQ(ReadEntry(view, "DATA/my coasters/b.COS"), "bytes of b");
  // Only an entry's whole path matches; the folder above it is not an entry.
  EXPECT_EQ(FindBkwEntry(view, "Data/My Coasters"), nullptr);
  Entry made;
  made.index = 5;
  std::string message;
  EXPECT_EQ(view.Open(made, message), nullptr);
  EXPECT_EQ(message, "no such entry");
}

// A listing that fails in the middle of recognition: the failure keeps its own message, and the copy
// is taken for none.
class FailingSource final : public Source {
 public:
  const char* Kind() const override { return "failing"; }
  // Throws where a reader would return its list, which puts the failure inside the recognition and
  // not in the opening.
  const std::vector<Entry>& Entries() const override { throw std::runtime_error("the listing was cut short"); }
  std::unique_ptr<Stream> Open(const Entry&, std::string&) override { return {}; }
};

TEST(BkwRecognition, AFailedListingKeepsItsOwnMessage) {
  BkwDisc disc;
  // A stale title shows whether the disc is cleared even when the call ends through an exception.
  disc.title = "stale";
  std::string message;
  EXPECT_EQ(RecogniseBkw(std::make_shared<FailingSource>(), disc, message), kBkwNone);
  EXPECT_EQ(message, "the listing was cut short");
  EXPECT_TRUE(disc.title.empty());
}

}  // namespace
}  // namespace kvl::assets
