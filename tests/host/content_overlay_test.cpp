// Content folders scanned into ride records, and the ride folders seen at their game paths.
#include "host/content_overlay.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/kit/content_rides.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::ContentRide;
using kvl::kit::KitContentRide;
using kvl::kit::WriteContentRide;

// Creates the missing parent folders first, and writes in binary mode so that line ends reach the
// parser exactly as given.
void PutText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Keys(const std::vector<ContentRide>& rides) {
  std::vector<std::string> keys;
  for (const ContentRide& r : rides) keys.push_back(r.key);
  return keys;
}

struct ContentRidesTest : testing::Test {
  kvl::test::TempDir dir;
  // The rides laid for game paths are process-wide, so laying none keeps them from answering in
  // the next test.
  void TearDown() override { kvl::UseContentRides({}, {}, nullptr); }
};

// One ride folder each: the note it gets, or none when it is taken.
TEST_F(ContentRidesTest, ScanNotes) {
  struct Row {
    KitContentRide ride;
    std::string sam;  // the ".sam" text written over the kit's; empty keeps the kit's
    std::string note;
  };
  // An empty note means the ride is taken. The settings file must carry the folder's name, with
  // one exception: a folder made of an underscore, a name and a numeric suffix, such as _Big_3,
  // may use _Big.sam. A missing leading underscore, a suffix like 3a or a further underscore in
  // the name loses the exception. A file without the number line reads as 0 and fails the range
  // check. Notes give the folder in lower case but keep the spelling of the settings file.
  const Row rows[] = {
      {{.ride = "low", .number = 200}, "", "data/levels/space/rides/low: Info.DownloadedRideNumber 200 is not 201 to 256"},
      {{.ride = "high", .number = 257}, "", "data/levels/space/rides/high: Info.DownloadedRideNumber 257 is not 201 to 256"},
      {{.ride = "bare"}, "info.name Bare\n", "data/levels/space/rides/bare: Info.DownloadedRideNumber 0 is not 201 to 256"},
      // Past 32 bits a number stops at the end of the range instead of coming round into it (to 210).
      {{.ride = "huge"}, "Info.DownloadedRideNumber 4294967506\n",
       "data/levels/space/rides/huge: Info.DownloadedRideNumber 2147483647 is not 201 to 256"},
      {{.ride = "deep"}, "Info.DownloadedRideNumber -4294967086\n",
       "data/levels/space/rides/deep: Info.DownloadedRideNumber -2147483648 is not 201 to 256"},
      {{.ride = "_Big_3", .number = 210, .samName = "_Big.sam"}, "", ""},
      {{.ride = "Big_Wheel_3", .number = 211, .samName = "Big_Wheel.sam"}, "", "data/levels/space/rides/big_wheel_3: no Big_Wheel_3.sam"},
      {{.ride = "_Big_3a", .number = 212, .samName = "_Big.sam"}, "", "data/levels/space/rides/_big_3a: no _Big_3a.sam"},
      {{.ride = "_a_b_3", .number = 213, .samName = "_a_b.sam"}, "", "data/levels/space/rides/_a_b_3: no _a_b_3.sam"},
      {{.world = "Jungle", .kind = "features", .ride = "Lamp", .number = 214}, "", ""},
      // A settings file past a mebibyte is not read at all, its good first line included.
      {{.ride = "vast"}, "Info.DownloadedRideNumber 215\n" + std::string(1 << 20, '#'),
       "data/levels/space/rides/vast: Info.DownloadedRideNumber 0 is not 201 to 256"},
  };
  for (const Row& row : rows) {
    // Each row gets its own content folder, so no ride can collide with the number or place of
    // another row.
    kvl::test::TempDir content;
    const fs::path folder = WriteContentRide(content.path(), row.ride);
    if (!row.sam.empty()) PutText(folder / (row.ride.ride + ".sam"), row.sam);
    std::vector<std::string> notes;
    const std::vector<ContentRide> rides = kvl::FindContentRides(content.path(), {}, &notes);
    if (row.note.empty()) {
      ASSERT_EQ(rides.size(), 1u) << row.ride.ride << (notes.empty() ? "" : notes[0]);
      EXPECT_EQ(rides[0].number, row.ride.number);
      // The record keeps the folder as it is spelled on disk, while the key is in lower case.
      EXPECT_EQ(rides[0].folder, folder);
      EXPECT_TRUE(notes.empty());
    } else {
      EXPECT_TRUE(rides.empty()) << row.ride.ride;
      EXPECT_EQ(notes, std::vector<std::string>{row.note});
    }
  }
  kvl::test::TempDir jungle;
  // Index 9 is the Jungle lamp row and has to move with it when rows are inserted above. The check
  // shows that world, kind and ride all go into the key in lower case.
  WriteContentRide(jungle.path(), rows[9].ride);
  EXPECT_EQ(Keys(kvl::FindContentRides(jungle.path(), {}, nullptr)),
            std::vector<std::string>{"data/levels/jungle/features/lamp"});
}

// Setting names match in any letter case, after leading blanks and with tabs or carriage returns
// around. Quotes are removed only as a pair, so a single one stays part of the name. The last name
// line wins, and a ride without a name is still taken, with an empty one.
TEST_F(ContentRidesTest, NameLinesInAnyForm) {
  struct Row {
    std::string sam;
    std::string name;
  };
  const Row rows[] = {
      {"Info.DownloadedRideNumber 201\ninfo.name \"Big Wheel\"\n", "Big Wheel"},
      {"  INFO.DOWNLOADEDRIDENUMBER\t201\r\n  Info.Name   \"Big Wheel\"  \r\n", "Big Wheel"},
      {"info.downloadedridenumber 201\ninfo.name \"Big Wheel\n", "\"Big Wheel"},
      {"info.downloadedridenumber 201\ninfo.name \"\n", "\""},
      {"info.downloadedridenumber 201\ninfo.name First\ninfo.name Last\n", "Last"},
      {"info.downloadedridenumber 201\n", ""},
  };
  for (const Row& row : rows) {
    kvl::test::TempDir content;
    PutText(content / "data/levels/space/rides/wheel/wheel.sam", row.sam);
    const std::vector<ContentRide> rides = kvl::FindContentRides(content.path(), {}, nullptr);
    ASSERT_EQ(rides.size(), 1u) << row.sam;
    EXPECT_EQ(rides[0].name, row.name) << row.sam;
    EXPECT_EQ(rides[0].number, 201);
  }
}

// Later folders meet the rides of earlier ones, and the game folder's own rides come first.
TEST_F(ContentRidesTest, DuplicatesAndTheGameFolder) {
  const fs::path a = dir / "a", b = dir / "b", c = dir / "c", game = dir / "game";
  WriteContentRide(a, {.ride = "wheel", .number = 201});
  WriteContentRide(b, {.ride = "Wheel", .number = 201});
  WriteContentRide(c, {.ride = "WHEEL", .number = 202});
  std::vector<std::string> notes;
  // Folder b fails on the number, which is checked before the place, although its place is taken
  // too. Folder c has a free number, 202, so it gets as far as the place and fails there. One ride
  // is left, the one from a.
  EXPECT_EQ(kvl::UseContentRides({a, b, c}, {}, &notes), 1u);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "data/levels/space/rides/wheel: Info.DownloadedRideNumber 201 is data/levels/space/rides/wheel's too",
                       "data/levels/space/rides/wheel: another content folder has it"}));
  EXPECT_EQ(kvl::ContentRides()[0].folder, a / "data/levels/space/rides/wheel");

  // The spelling differs from the content folder's on purpose: the game folder blocks a ride
  // whatever the letter case. The last check scans without a game folder and takes the same ride
  // again.
  fs::create_directories(game / "DATA/Levels/SPACE/Rides/WHEEL");
  notes.clear();
  EXPECT_TRUE(kvl::FindContentRides(a, game, &notes).empty());
  EXPECT_EQ(notes, std::vector<std::string>{"data/levels/space/rides/wheel: the game folder has a folder in its place"});
  EXPECT_EQ(kvl::FindContentRides(a, {}, nullptr).size(), 1u);
}

// Data before data, and names beginning with "." are never worlds, kinds or rides.
TEST_F(ContentRidesTest, ScanOrder) {
  // The folder holds both Data and data, and LEVELS beside levels, which needs a case-sensitive
  // file system. All these spellings are visited.
  const fs::path content = dir / "content";
  PutText(content / "Data/levels/space/rides/b/b.sam", kvl::kit::ContentRideSam(201, ""));
  PutText(content / "data/LEVELS/space/rides/a/a.sam", kvl::kit::ContentRideSam(202, ""));
  PutText(content / "data/levels/space/sideshow/c/c.sam", kvl::kit::ContentRideSam(203, ""));
  PutText(content / "data/levels/space/Features/d/d.sam", kvl::kit::ContentRideSam(204, ""));
  PutText(content / "data/levels/.hidden/rides/e/e.sam", kvl::kit::ContentRideSam(205, ""));
  PutText(content / "data/levels/space/rides/.f/.f.sam", kvl::kit::ContentRideSam(206, ""));
  // Upper case sorts first, so Data gives b before data gives anything; then LEVELS gives a, and
  // levels gives features before sideshow. The two dot folders hold valid rides with free numbers,
  // so their names alone keep them out.
  EXPECT_EQ(Keys(kvl::FindContentRides(content, {}, nullptr)),
            (std::vector<std::string>{"data/levels/space/rides/b", "data/levels/space/rides/a",
                                      "data/levels/space/features/d", "data/levels/space/sideshow/c"}));
}

TEST_F(ContentRidesTest, FoldersAndEntriesAtGamePaths) {
  const fs::path content = dir / "content";
  EXPECT_TRUE(kvl::ContentEntries("").empty());
  // The leftover shows that the rest is cleared even when no ride matches.
  std::vector<std::string> rest{"stale"};
  EXPECT_TRUE(kvl::ContentRideFolder({"data", "levels", "space", "rides", "wheel"}, rest).empty());
  EXPECT_TRUE(rest.empty());

  const fs::path wheel = WriteContentRide(content, {.ride = "Wheel", .number = 201});
  WriteContentRide(content, {.ride = "arc", .number = 202});
  WriteContentRide(content, {.world = "Jungle", .ride = "Vine", .number = 203});
  ASSERT_EQ(kvl::UseContentRides({content}, {}, nullptr), 3u);

  // The first five parts select the ride in any letter case, and what follows comes back in rest
  // as it was given. A path that stops above the ride, as further down, selects nothing.
  EXPECT_EQ(kvl::ContentRideFolder({"data", "LEVELS", "Space", "rides", "Wheel", "wheel.sam"}, rest), wheel);
  EXPECT_EQ(rest, std::vector<std::string>{"wheel.sam"});
  EXPECT_EQ(kvl::ContentRideFolder({"data", "LEVELS", "Space", "rides", "Wheel"}, rest), wheel);
  EXPECT_TRUE(rest.empty());
  EXPECT_TRUE(kvl::ContentRideFolder({"data", "LEVELS", "Space", "rides"}, rest).empty());

  const auto names = [](const std::vector<kvl::DirEntry>& entries) {
    std::vector<std::string> out;
    for (const kvl::DirEntry& e : entries) {
      // These entries stand for folders, so they carry neither size nor time.
      EXPECT_TRUE(e.folder && e.size == 0 && e.time == 0) << e.name;
      out.push_back(e.name);
    }
    return out;
  };
  EXPECT_EQ(names(kvl::ContentEntries("")), std::vector<std::string>{"data"});
  // World names come back in lower case and once each, while the ride names below keep their
  // spelling. Rides sort without regard to case: arc comes before Wheel, although a capital W has
  // the smaller byte value.
  EXPECT_EQ(names(kvl::ContentEntries("Data\\Levels")), (std::vector<std::string>{"jungle", "space"}));
  EXPECT_EQ(names(kvl::ContentEntries("data/levels/space/rides/")), (std::vector<std::string>{"arc", "Wheel"}));
  // Slashes, backslashes and colons all separate parts, and empty parts are skipped, so leading or
  // doubled separators change nothing.
  EXPECT_EQ(names(kvl::ContentEntries(":data::levels:space:rides")), (std::vector<std::string>{"arc", "Wheel"}));
  // The entries stop at the ride folder; what lies inside it is not listed here.
  EXPECT_TRUE(kvl::ContentEntries("data/levels/space/rides/wheel").empty());
  EXPECT_TRUE(kvl::ContentEntries("data/levels/fantasy").empty());
}

// The game paths answer from the rides laid last: laying other folders, or none, leaves nothing of the
// earlier rides behind, and of two folders with one ride the first answers.
TEST_F(ContentRidesTest, GamePathsFollowTheRidesLaidLast) {
  const fs::path a = dir / "a", b = dir / "b";
  const fs::path wheel = WriteContentRide(a, {.ride = "Wheel", .number = 201});
  const fs::path vine = WriteContentRide(b, {.world = "Jungle", .ride = "Vine", .number = 202});
  // The number differs from that of the wheel in a, so when both folders are laid the shared place
  // alone decides which one is kept.
  const fs::path bWheel = WriteContentRide(b, {.ride = "wheel", .number = 203});
  const std::vector<std::string> wheelPath{"DATA", "levels", "space", "Rides", "WHEEL", "x.wad"};
  const std::vector<std::string> vinePath{"data", "levels", "jungle", "rides", "vine"};
  std::vector<std::string> rest;
  struct Round {
    std::vector<fs::path> folders;
    fs::path wheel, vine;
  };
  // Each round starts from the state the one before it left. The second drops a's wheel for b's,
  // the third goes back to a's, and the last one, with no folders, must leave both paths
  // unanswered.
  const Round rounds[] = {{{a}, wheel, {}}, {{b}, bWheel, vine}, {{a, b}, wheel, vine}, {{}, {}, {}}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.folders.size());
    kvl::UseContentRides(round.folders, {}, nullptr);
    EXPECT_EQ(kvl::ContentRideFolder(wheelPath, rest), round.wheel);
    // The path has one part below the ride, so rest holds x.wad on a match and is empty without
    // one.
    EXPECT_EQ(rest, round.wheel.empty() ? std::vector<std::string>{} : std::vector<std::string>{"x.wad"});
    EXPECT_EQ(kvl::ContentRideFolder(vinePath, rest), round.vine);
  }
}

}  // namespace
