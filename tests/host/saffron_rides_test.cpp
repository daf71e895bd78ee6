// The bonus CD's rides: its list file, the built-in list, and the archives seen at their game paths.
#include "host/saffron_rides.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/game_paths.h"
#include "tests/kit/content_rides.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::SaffronRide;

void WriteCdFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct SaffronRidesTest : testing::Test {
  kvl::test::TempDir dir;
  fs::path cd() const { return dir / "cd"; }
  void TearDown() override { kvl::UseSaffronRides({}, nullptr); }
};

TEST_F(SaffronRidesTest, ListFileLines) {
  struct Row {
    std::string text;
    std::vector<std::pair<std::string, std::string>> rides;  // folder key, file name
  };
  const Row rows[] = {
      {"_snake_1.wad\r\ndata\\levels\\jungle\\rides\r\n", {{"data/levels/jungle/rides", "_snake_1.wad"}}},
      {"a.wad\nx\nb.wad\nData:Levels:Space:Rides:", {{"data/levels/space/rides", "b.wad"}}},
      {"a.wad\n\n  \ndata/levels/space/rides\nb.wad\n", {{"data/levels/space/rides", "a.wad"}}},
      {"a.wad\nX\n", {}},
      {"", {}},
  };
  for (const Row& row : rows) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const SaffronRide& r : kvl::ParseRideConfig(row.text)) {
      EXPECT_TRUE(r.hostFile.empty());
      got.emplace_back(r.folderKey, r.fileName);
    }
    EXPECT_EQ(got, row.rides) << row.text;
  }
  const std::vector<SaffronRide> builtIn = kvl::BuiltInSaffronRides();
  ASSERT_EQ(builtIn.size(), 35u);
  EXPECT_EQ(builtIn[24].fileName, "_snake_1.wad");
  EXPECT_EQ(builtIn[24].folderKey, "data/levels/jungle/rides");
}

TEST_F(SaffronRidesTest, TheCdFolderGivesTheOverlay) {
  uint64_t missing = 9;
  // The CRLF pair with the archive in upper case on the CD, and the list file in lower case.
  WriteCdFile(cd() / "_SNAKE_1.WAD", "w");
  WriteCdFile(cd() / "rideconfig.txt", "_snake_1.wad\r\ndata\\levels\\jungle\\rides\r\n");
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 1u);
  EXPECT_EQ(missing, 0u);
  ASSERT_EQ(kvl::SaffronRides().size(), 1u);
  EXPECT_EQ(kvl::SaffronRides()[0].fileName, "_snake_1.wad");
  EXPECT_EQ(kvl::SaffronRides()[0].hostFile, cd() / "_SNAKE_1.WAD");

  // An empty list gives no rides and no built-in ones.
  WriteCdFile(cd() / "rideconfig.txt", "");
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 0u);

  // The same file twice for one folder keeps the first spelling; for two folders it gives two.
  WriteCdFile(cd() / "rideconfig.txt",
              "_snake_1.wad\ndata/levels/jungle/rides\n_Snake_1.WAD\nDATA:LEVELS:JUNGLE:RIDES\n"
              "_snake_1.wad\ndata/levels/space/rides\n");
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 2u);
  EXPECT_EQ(kvl::SaffronRides()[0].fileName, "_snake_1.wad");
  EXPECT_EQ(kvl::SaffronRides()[1].hostFile, kvl::SaffronRides()[0].hostFile);

  // Pairs that could reach outside the CD folder or name no game folder are left out uncounted.
  WriteCdFile(dir / "secret.wad", "s");
  WriteCdFile(cd() / "rideconfig.txt",
              "../secret.wad\ndata/levels/jungle/rides\n"
              "..\ndata/levels/jungle/rides\n"
              "sub/x.wad\ndata/levels/jungle/rides\n"
              "c:x.wad\ndata/levels/jungle/rides\n"
              ".hidden.wad\ndata/levels/jungle/rides\n"
              "_snake_1.wad\n\\\\\\\n"
              "_snake_1.wad\ndata/levels/../../x\n"
              "_snake_1.wad\ndata/./levels\n"
              "absent.wad\ndata/levels/jungle/rides\n");
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 0u);
  EXPECT_EQ(missing, 1u);  // only absent.wad
  EXPECT_TRUE(kvl::SaffronRideHostPath({"data", "levels", "jungle", "rides", "..", "..", "..", "..", "secret.wad"}).empty());
}

// The list file is read only to its first megabyte: a pair before the bound is laid, one past it
// (after two megabytes of empty lines) is not read at all.
TEST_F(SaffronRidesTest, AListFileIsReadOnlyToItsBound) {
  WriteCdFile(cd() / "_SNAKE_1.WAD", "w");
  const std::string pair = "_snake_1.wad\ndata/levels/jungle/rides\n";
  uint64_t missing = 9;
  WriteCdFile(cd() / "RideConfig.txt", pair + std::string(2u << 20, '\n'));
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 1u);
  WriteCdFile(cd() / "RideConfig.txt", std::string(2u << 20, '\n') + pair);
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 0u);
  EXPECT_EQ(missing, 0u);
}

TEST_F(SaffronRidesTest, TheBuiltInListWithoutAListFile) {
  uint64_t missing = 9;
  EXPECT_EQ(kvl::UseSaffronRides(dir / "absent", &missing), 0u);
  EXPECT_EQ(missing, 0u);
  std::vector<kvl::kit::KitBonusRide> rides;
  for (const SaffronRide& r : kvl::BuiltInSaffronRides()) rides.push_back({r.fileName, r.folderKey});
  rides.erase(rides.begin(), rides.begin() + 3);
  kvl::kit::WriteBonusCd(cd(), rides, false);
  EXPECT_EQ(kvl::UseSaffronRides(cd(), &missing), 32u);
  EXPECT_EQ(missing, 3u);
  EXPECT_EQ(kvl::UseSaffronRides(cd(), nullptr), 32u);
}

TEST_F(SaffronRidesTest, PathsAndListings) {
  EXPECT_TRUE(kvl::SaffronRideEntries("").empty());
  EXPECT_TRUE(kvl::SaffronRideHostPath({"data", "levels", "jungle", "rides", "_snake_1.wad"}).empty());
  kvl::kit::WriteBonusCd(cd(), {{"_snake_1.wad", "data\\levels\\jungle\\rides"},
                                {"_King_7.wad", "data:levels:jungle:rides"},
                                {"_tower_31.wad", "data/levels/space/features"}});
  ASSERT_EQ(kvl::UseSaffronRides(cd(), nullptr), 3u);

  EXPECT_EQ(kvl::SaffronRideHostPath({"Data", "Levels", "Jungle", "Rides", "_Snake_1.WAD"}), cd() / "_snake_1.wad");
  EXPECT_TRUE(kvl::SaffronRideHostPath({"Data", "Levels", "Jungle", "Rides"}).empty());

  const auto listed = [](const std::string& folder) {
    std::vector<std::string> out;
    for (const kvl::DirEntry& e : kvl::SaffronRideEntries(folder)) out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
  };
  EXPECT_EQ(listed(""), std::vector<std::string>{"data/"});
  EXPECT_EQ(listed("data/levels"), (std::vector<std::string>{"jungle/", "space/"}));
  EXPECT_EQ(listed("DATA:LEVELS:JUNGLE:RIDES"), (std::vector<std::string>{"_King_7.wad", "_snake_1.wad"}));
  const std::vector<kvl::DirEntry> levels = kvl::SaffronRideEntries("data/levels");
  EXPECT_EQ(levels[0].size, 0u);
  EXPECT_EQ(levels[0].time, 0u);
  const std::vector<kvl::DirEntry> files = kvl::SaffronRideEntries("data/levels/space/features");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size, fs::file_size(cd() / "_tower_31.wad"));
  EXPECT_EQ(files[0].time, kvl::FileTimeOf(cd() / "_tower_31.wad"));
  EXPECT_NE(files[0].time, 0u);
}

// The game paths answer from the CD laid last: another CD's list, or none, leaves nothing of the
// earlier rides behind.
TEST_F(SaffronRidesTest, GamePathsFollowTheCdLaidLast) {
  const fs::path other = dir / "other";
  kvl::kit::WriteBonusCd(cd(), {{"_snake_1.wad", "data/levels/jungle/rides"}});
  kvl::kit::WriteBonusCd(other, {{"_tower_31.wad", "data/levels/space/features"}});
  const std::vector<std::string> snake{"data", "levels", "jungle", "rides", "_SNAKE_1.wad"};
  const std::vector<std::string> tower{"DATA", "levels", "space", "features", "_tower_31.WAD"};
  ASSERT_EQ(kvl::UseSaffronRides(cd(), nullptr), 1u);
  EXPECT_EQ(kvl::SaffronRideHostPath(snake), cd() / "_snake_1.wad");
  EXPECT_TRUE(kvl::SaffronRideHostPath(tower).empty());
  ASSERT_EQ(kvl::UseSaffronRides(other, nullptr), 1u);
  EXPECT_TRUE(kvl::SaffronRideHostPath(snake).empty());
  EXPECT_EQ(kvl::SaffronRideHostPath(tower), other / "_tower_31.wad");
  EXPECT_EQ(kvl::UseSaffronRides({}, nullptr), 0u);
  EXPECT_TRUE(kvl::SaffronRideHostPath(tower).empty());
}

}  // namespace
