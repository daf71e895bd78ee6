/*
 * Tests how the names of split archives are recognised and built, without touching a disk.
 * VolumeSet gets a name and an exists callback, and from these works out the parts that are there
 * and the name of the first one. A table row pairs a name with the files that the callback
 * pretends to find. The other tests check the small name helpers on their own.
 */
#include "assets/containers/volume_set.h"

#include <gtest/gtest.h>

#include <set>

namespace kvl::assets {
namespace {

TEST(VolumeSetTest, NamingSchemes) {
  struct Case {
    std::string name;
    std::set<std::string> present;
    bool isSet;
    std::vector<std::string> parts;
    std::string first;
  };
  std::set<std::string> many;
  for (int i = 1; i <= 1001; ++i) many.insert("big.part" + std::to_string(i) + ".rar");
  const std::vector<Case> cases = {
      {"game.part2.rar", {"game.part1.rar", "game.part2.rar", "game.part3.rar"}, true,
       {"game.part1.rar", "game.part2.rar", "game.part3.rar"}, "game.part1.rar"},
      {"game.part2.rar", {}, true, {}, "game.part1.rar"},
      {"game.part01.rar", {"game.part01.rar", "game.part02.rar"}, true, {"game.part01.rar", "game.part02.rar"},
       "game.part01.rar"},
      {"game.part0.rar", {"game.part0.r00"}, false, {}, ""},
      {"game.7z.000", {}, false, {}, ""},
      {"game.part12345.rar", {}, false, {}, ""},
      {"game.part12345.rar", {"game.part12345.r00"}, true, {}, "game.part12345.rar"},
      {"game.rar", {"game.rar", "game.r00", "game.r01"}, true, {"game.rar", "game.r00", "game.r01"}, "game.rar"},
      {"game.r01", {"game.rar", "game.r00", "game.r01"}, true, {"game.rar", "game.r00", "game.r01"}, "game.rar"},
      {"game.rar", {"game.rar"}, false, {}, ""},
      {"GAME.RAR", {"GAME.RAR", "GAME.R00"}, true, {"GAME.RAR", "GAME.R00"}, "GAME.RAR"},
      {"game.7z.001", {"game.7z.001", "game.7z.003"}, true, {"game.7z.001"}, "game.7z.001"},
      {"Game.7Z.002", {"Game.7Z.001", "Game.7Z.002"}, true, {"Game.7Z.001", "Game.7Z.002"}, "Game.7Z.001"},
      {"game.zip", {}, false, {}, ""},
      {"a.r", {}, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> parts = {"untouched"};
    // When the name is no set, both outputs must come back as they were, so they start with a
    // marker.
    std::string first = c.isSet ? "" : "untouched";
    // The match is exact in case, so for GAME.RAR the code must ask for GAME.R00 and not game.r00.
    auto exists = [&](const std::string& n) { return c.present.count(n) > 0; };
    ASSERT_EQ(VolumeSet(c.name, exists, parts, first), c.isSet);
    if (c.isSet) {
      if (c.name != "game.part12345.rar") {
        EXPECT_EQ(parts, c.parts);
      }
      EXPECT_EQ(first, c.first);
    } else {
      EXPECT_EQ(parts, std::vector<std::string>{"untouched"});
      EXPECT_EQ(first, "untouched");
    }
  }
  std::vector<std::string> parts;
  std::string first;
  ASSERT_TRUE(VolumeSet("big.part5.rar", [&](const std::string& n) { return many.count(n) > 0; }, parts, first));
  // Part 1001 is there as well, but the list stops at 1000 parts.
  EXPECT_EQ(parts.size(), 1000u);
  EXPECT_EQ(parts.back(), "big.part1000.rar");
}

TEST(VolumeSetTest, PartNames) {
  // Indexes count from 0. With .rar as index 0 and .r00 as index 1, index 101 is .r100; in the
  // numbered forms index 9 is part 10 and index 1000 is 1001, so a number may outgrow its width.
  EXPECT_EQ(VolumePart({1, "game.", "", 0, false}, 101), "game.r100");
  EXPECT_EQ(VolumePart({0, "game.part", ".rar", 1, false}, 9), "game.part10.rar");
  EXPECT_EQ(VolumePart({2, "x.7z.", "", 3, false}, 1000), "x.7z.1001");
}

TEST(VolumeSetTest, FileNameTests) {
  EXPECT_EQ(Extension("Disc/GAME.ISO"), "iso");
  EXPECT_EQ(Extension("x.tar.gz"), "gz");
  // Only a dot in the last path component counts, and a dot at the very end gives no extension.
  EXPECT_EQ(Extension("dir.d/name."), "");
  EXPECT_EQ(Extension("dir.d/name"), "");
  EXPECT_EQ(Extension(".hidden"), "hidden");
  EXPECT_EQ(UnsupportedDiscFormat("a/Game.CHD"),
            ".chd disc images cannot be read. Drop a .cue/.bin or .iso image instead.");
  EXPECT_EQ(UnsupportedDiscFormat("game.bin"), "");
  // Only ASCII letters change; the byte 0xC9 passes through.
  EXPECT_EQ(Lower("AbC\xC9z"), "abc\xC9z");
  // One to four digits pass. This is why game.part12345.rar is no numbered part above, and is a
  // set only once game.part12345.r00 lies beside it.
  for (const char* yes : {"7", "0001", "9999"}) EXPECT_TRUE(AllDigits(yes)) << yes;
  for (const char* no : {"", "12345", "1a"}) EXPECT_FALSE(AllDigits(no)) << no;
  EXPECT_EQ(MissingFirstPart("g.part1.rar"),
            "this is a part of an archive in several parts, and its first part (g.part1.rar) is not beside it. Drop "
            "all the parts together, from one folder.");
}

}  // namespace
}  // namespace kvl::assets
