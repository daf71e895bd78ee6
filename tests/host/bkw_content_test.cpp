// Converted sibling-game worlds as content: the donor map, the converter's stamp, the run's
// content root (from the mod or from KVL_BKW_ROOT) and the game-path lookup through it.
#include "host/bkw_content.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/mod_flags.h"
#include "host/game_paths.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/bkw_content_root.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::KitBkwRoot;
using kvl::kit::WriteBkwContentRoot;
using Parts = std::vector<std::string>;

// A path under a converted world maps to its donor world: arabian to jungle, water to hallow,
// science to space. Folders the world owns, such as rides and music, are not borrowed, nor is
// easymode directly in the world folder, though the same name in a subfolder is. The world tag in
// a file name changes too, at each place it occurs and in its own letter case, so X_ARA.Y becomes
// X_JUN.Y.
TEST(BkwContent, DonorParts) {
  struct Case {
    Parts parts;
    Parts donor;  // empty: not borrowed
  };
  const Case cases[] = {
      {{"data", "levels", "ARABIAN", "Rides", "x"}, {}},  // an own folder, case ignored
      {{"data", "levels", "water", "music"}, {}},
      {{"data", "levels", "arabian", "Hoardings.sam"}, {"data", "levels", "jungle", "Hoardings.sam"}},
      {{"Data", "LEVELS", "arabian", "terrain", "y_ara.z"}, {"Data", "LEVELS", "jungle", "terrain", "y_jun.z"}},
      {{"data", "levels", "arabian", "X_ARA.Y"}, {"data", "levels", "jungle", "X_JUN.Y"}},
      {{"data", "levels", "arabian", "x_Ara.y"}, {"data", "levels", "jungle", "x_Jun.y"}},
      {{"data", "levels", "arabian", "a_ara_ara"}, {"data", "levels", "jungle", "a_jun_jun"}},
      {{"data", "levels", "water", "EasyMode.sam"}, {}},
      {{"data", "levels", "water", "easymode"}, {}},
      {{"data", "levels", "water", "text", "easymode.sam"}, {"data", "levels", "hallow", "text", "easymode.sam"}},
      {{"data", "levels", "water", "easymodes.sam"}, {"data", "levels", "hallow", "easymodes.sam"}},
      {{"data", "levels", "science"}, {"data", "levels", "space"}},
      {{"data", "levels", "jungle", "Hoardings.sam"}, {}},
      {{"data", "other", "arabian", "x"}, {}},
      {{"data", "levels"}, {}},
      {{"data", "levels", "arabia", "x"}, {}},
  };
  for (const Case& c : cases) {
    // The marker shows that a refusal leaves the caller's output as it was.
    Parts donor = {"untouched"};
    const bool borrowed = kvl::BkwDonorParts(c.parts, donor);
    EXPECT_EQ(borrowed, !c.donor.empty()) << kvl::JoinParts(c.parts);
    EXPECT_EQ(donor, borrowed ? c.donor : Parts{"untouched"}) << kvl::JoinParts(c.parts);
  }
  // This is the opposite direction, from a donor's file name to the world's: _hal becomes _wat,
  // and a name without the tag passes through.
  const kvl::BkwWorld& water = kvl::kBkwWorlds[1];
  EXPECT_EQ(kvl::BkwWorldName(water, "sky_hal.wct"), "sky_wat.wct");
  EXPECT_EQ(kvl::BkwWorldName(water, "SKY_HAL.WCT"), "SKY_WAT.WCT");
  EXPECT_EQ(kvl::BkwWorldName(water, "plain.tga"), "plain.tga");
}

class BkwRoot : public kvl::test::RootsTest {
 protected:
  // The variable, the remembered root and the flag outlast a single test, so they are reset both
  // before and after each one.
  void SetUp() override {
    RootsTest::SetUp();
    unsetenv("KVL_BKW_ROOT");
    kvl::ForgetBkwContentForTests();
    gModBkwWorlds = 0;
  }
  void TearDown() override {
    unsetenv("KVL_BKW_ROOT");
    kvl::ForgetBkwContentForTests();
    gModBkwWorlds = 0;
    RootsTest::TearDown();
  }
};

TEST_F(BkwRoot, TheConverterStampDecidesWhetherTheWorldsAreThere) {
  const std::vector<std::string> all = {kvl::kBkwWorlds[0].title, kvl::kBkwWorlds[1].title,
                                        kvl::kBkwWorlds[2].title};
  struct Case {
    std::string stamp;
    bool valid;
  };
  // The stamp counts when its first line, with blanks trimmed, is made of digits and is not zero.
  // So " 7 \r\n" and "\t03\t" pass, while "7a" fails, and "\n34\n" fails because its first line is
  // empty.
  const Case cases[] = {{"0\n", false},   {"00", false},   {"7a\n", false}, {"", false},      {"\n34\n", false},
                        {"12\n", true},   {" 7 \r\n", true}, {"1", true},   {"\t03\t", true}};
  int n = 0;
  for (const Case& c : cases) {
    const fs::path root = top() / ("root" + std::to_string(n++));
    WriteBkwContentRoot(root, {.stamp = c.stamp});
    // An invalid stamp hides the worlds even though their folders are there.
    EXPECT_EQ(kvl::FindBkwWorlds(root), c.valid ? all : std::vector<std::string>{}) << c.stamp;
    EXPECT_EQ(kvl::BkwContentReady(root), c.valid) << c.stamp;
  }
  // The names are found case-blind; a world missing leaves the content incomplete.
  const fs::path two = top() / "two";
  WriteBkwContentRoot(two, {.worlds = {"ARABIAN", "Science"}});
  fs::rename(two / "converter.txt", two / "Converter.TXT");
  // The list names the worlds that are present, in table order, but readiness needs all three.
  EXPECT_EQ(kvl::FindBkwWorlds(two), (std::vector<std::string>{all[0], all[2]}));
  EXPECT_FALSE(kvl::BkwContentReady(two));
  EXPECT_TRUE(kvl::FindBkwWorlds({}).empty());
}

TEST_F(BkwRoot, TheEnvironmentForcesACompleteRootOnly) {
  const fs::path two = top() / "two", full = top() / "full";
  WriteBkwContentRoot(two, {.worlds = {"arabian", "water"}});
  WriteBkwContentRoot(full);

  setenv("KVL_BKW_ROOT", two.c_str(), 1);
  // The root lacks one world, so the variable is ignored and the flag stays off.
  EXPECT_TRUE(kvl::BkwContentRoot().empty());
  EXPECT_FALSE(kvl::BkwContentForced());
  EXPECT_EQ(gModBkwWorlds, 0);

  // The earlier decision must be dropped before the changed variable can count.
  kvl::ForgetBkwContentForTests();
  setenv("KVL_BKW_ROOT", full.c_str(), 1);
  EXPECT_EQ(kvl::BkwContentRoot(), full);
  EXPECT_EQ(gModBkwWorlds, 1);
  // Clearing the flag shows that BkwContentForced also switches it on again, just as asking for
  // the root did.
  gModBkwWorlds = 0;
  EXPECT_TRUE(kvl::BkwContentForced());
  EXPECT_EQ(gModBkwWorlds, 1);

  // The play start decides again: a folder given is used alone, complete or not.
  gModBkwWorlds = 0;
  // The variable still names the complete root here, yet the incomplete folder given gets no
  // fallback to it.
  EXPECT_EQ(kvl::UseBkwContent(two), 0u);
  EXPECT_TRUE(kvl::BkwContentRoot().empty());
  EXPECT_FALSE(kvl::BkwContentForced());
  EXPECT_EQ(gModBkwWorlds, 0);
  // The result is the number of worlds. A root passed in does not count as forced, so the flag is
  // left to the caller.
  EXPECT_EQ(kvl::UseBkwContent(full), 3u);
  EXPECT_FALSE(kvl::BkwContentForced());
  EXPECT_EQ(gModBkwWorlds, 0);
  EXPECT_EQ(kvl::UseBkwContent({}), 3u);  // no mod: the environment's root
  EXPECT_TRUE(kvl::BkwContentForced());
  // UseBkwContent reads the variable afresh on each call, so nothing has to be forgotten first.
  unsetenv("KVL_BKW_ROOT");
  EXPECT_EQ(kvl::UseBkwContent({}), 0u);
  EXPECT_TRUE(kvl::BkwContentRoot().empty());
}

// The lookup finds a world's own files in the root and borrows the rest from the donor world.
TEST_F(BkwRoot, TheLookupBorrowsFromTheDonor) {
  const fs::path root = top() / "bkw";
  WriteBkwContentRoot(root);
  const fs::path hoardings = Put(game(), "data/levels/jungle/hoardings.sam", "jungle's");
  // This file has no counterpart in the converted world. It must stay unfound below, because rides
  // is one of the world's own folders and is not borrowed.
  Put(game(), "data/levels/jungle/rides/missing.sam");
  Put(game(), "data/levels/jungle/terrain/ground_jun.tga", "ground");
  EXPECT_TRUE(kvl::FindHostPath("data/levels/arabian/Hoardings.sam").empty());  // no root yet
  ASSERT_EQ(kvl::UseBkwContent(root), 3u);
  EXPECT_EQ(kvl::FindHostPath("data/levels/arabian/Hoardings.sam"), hoardings.string());
  // Colons separate parts just as slashes do, and the file name is translated along with the
  // folder: ground_ara.tga is answered by ground_jun.tga.
  EXPECT_EQ(kvl::FindHostPath("data:levels:ARABIAN:terrain:ground_ara.tga"),
            (game() / "data/levels/jungle/terrain/ground_jun.tga").string());
  EXPECT_EQ(kvl::FindHostPath("data/levels/arabian/rides/arabian_ride.sam"),
            (root / "data/levels/arabian/rides/arabian_ride.sam").string());
  EXPECT_TRUE(kvl::FindHostPath("data/levels/arabian/rides/missing.sam").empty());
}

}  // namespace
