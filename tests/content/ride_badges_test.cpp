// The rides that wear a corner badge, decided at play start from the bonus and content rides.
#include "content/ride_badges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/kit/content_rides.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An output stream does not create folders, so the parents come first. The tests look only at the
// path, so one byte of content is enough.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "t";
}

struct RideBadgesTest : testing::Test {
  kvl::test::TempDir dir;
  // The ride lists and badge globals outlive a test, so each one is handed back empty here, while
  // the temporary folder still exists. Without this a later test would start with this one's
  // rides.
  void TearDown() override {
    kvl::UseSaffronRides({}, nullptr);
    kvl::UseContentRides({}, {}, nullptr);
    kvl::UseRideBadges(false, {}, {});
  }
};

TEST_F(RideBadgesTest, RideKeys) {
  // The rows fix the key rules: colon, backslash and slash all separate, runs of them collapse to
  // one slash, outer ones are dropped, and letters become lower case. The .wad ending goes after
  // the trailing separator, so "x.wad/" gives "x", but a bare ".wad" stays, since nothing would be
  // left of the name.
  const std::pair<std::string, std::string> rows[] = {
      {"DATA:LEVELS:JUNGLE:RIDES:_SNAKE_1.WAD", "data/levels/jungle/rides/_snake_1"},
      {"Data:Levels:Jungle:Rides:_Snake_1:", "data/levels/jungle/rides/_snake_1"},
      {"\\data\\\\levels/jungle//rides/_snake_1.wad", "data/levels/jungle/rides/_snake_1"},
      {".wad", ".wad"},
      {"x.wad/", "x"},
      {"", ""},
  };
  for (const auto& [path, key] : rows) EXPECT_EQ(kvl::RideKey(path), key) << path;
}

TEST_F(RideBadgesTest, HasIgnoringCase) {
  Touch(dir / "DATA/Levels/X.WAD");
  // On a case-sensitive file system this second folder matches the wanted spelling exactly but is
  // empty, so the search has to go on to DATA/Levels instead of stopping at the first match.
  fs::create_directories(dir / "data/levels");
  EXPECT_TRUE(kvl::HasIgnoringCase(dir.path(), "data/levels/x.wad", 0));
  EXPECT_TRUE(kvl::HasIgnoringCase(dir.path(), "//data/levels/x.wad", 0));
  // There is no "ab" in the folder. The third argument equals the text's length, and a path with
  // nothing left to look for counts as found.
  EXPECT_TRUE(kvl::HasIgnoringCase(dir.path(), "ab/", 3));
  EXPECT_FALSE(kvl::HasIgnoringCase(dir.path(), "data/levels/y.wad", 0));
  EXPECT_FALSE(kvl::HasIgnoringCase(dir / "absent", "x", 0));
}

// The 35 built-in bonus rides over a game folder holding one of them: that one wears no badge.
TEST_F(RideBadgesTest, BonusRidesTheGameFolderLacks) {
  std::vector<kvl::kit::KitBonusRide> rides;
  for (const kvl::SaffronRide& r : kvl::BuiltInSaffronRides()) rides.push_back({r.fileName, r.folderKey});
  kvl::kit::WriteBonusCd(dir / "cd", rides, false);
  // Stops the test early, because the 34 below is this 35 less the one ride in the game folder.
  ASSERT_EQ(kvl::UseSaffronRides(dir / "cd", nullptr), 35u);
  // The spelling differs in case from the key, so the ride loses its badge only if the game folder
  // is searched ignoring case.
  Touch(dir / "game/Data/Levels/Jungle/Rides/_SNAKE_1.wad");
  kvl::UseRideBadges(true, dir / "game", {});
  EXPECT_EQ(gPortRideBadges, 1);
  EXPECT_EQ(gRideBadgeSaffron.size(), 34u);
  EXPECT_EQ(std::count(gRideBadgeSaffron.begin(), gRideBadgeSaffron.end(), "data/levels/jungle/rides/_snake_1"), 0);
  EXPECT_EQ(gRideBadgeSaffron.front(), "data/levels/fantasy/features/_cards_19");
  kvl::UseRideBadges(true, {}, {});
  EXPECT_TRUE(gRideBadgeSaffron.empty());  // no game folder, no bonus badges
  // Switched off, both lists stay empty even though a game folder and a badge folder are passed.
  kvl::UseRideBadges(false, dir / "game", {dir / "cd"});
  EXPECT_EQ(gPortRideBadges, 0);
  EXPECT_TRUE(gRideBadgeSaffron.empty() && gRideBadgePs1.empty());
}

TEST_F(RideBadgesTest, ContentRidesInTheBadgeFolders) {
  const fs::path ps1 = dir / "assets" / "ps1", other = dir / "assets" / "other";
  kvl::kit::WriteContentRide(ps1, {.ride = "Wheel", .number = 201});
  kvl::kit::WriteContentRide(other, {.ride = "arc", .number = 202});
  ASSERT_EQ(kvl::UseContentRides({ps1, other}, {}, nullptr), 2u);
  const std::vector<std::string> wheel{"data/levels/space/rides/wheel"};
  EXPECT_EQ(kvl::ContentRideKeys(kvl::ContentRides(), {ps1}), wheel);
  EXPECT_EQ(kvl::ContentRideKeys(kvl::ContentRides(), {ps1.string() + "/"}), wheel);
  // The folder x does not exist, so the ".." must be resolved without needing it on disk.
  EXPECT_EQ(kvl::ContentRideKeys(kvl::ContentRides(), {dir / "assets/x/../ps1"}), wheel);
  // Badge folders are compared with their case, unlike ride files, and by whole folder names: "ps"
  // is a prefix of "ps1" as text but does not contain it.
  EXPECT_TRUE(kvl::ContentRideKeys(kvl::ContentRides(), {dir / "assets" / "PS1"}).empty());
  EXPECT_TRUE(kvl::ContentRideKeys(kvl::ContentRides(), {dir / "assets" / "ps"}).empty());
  EXPECT_TRUE(kvl::ContentRideKeys(kvl::ContentRides(), {}).empty());
  EXPECT_EQ(kvl::ContentRideKeys(kvl::ContentRides(), {dir / "assets"}).size(), 2u);
  // The game folder was never created in this test, so content badges do not depend on it.
  kvl::UseRideBadges(true, dir / "game", {ps1});
  EXPECT_EQ(gRideBadgePs1, wheel);
}

}  // namespace
