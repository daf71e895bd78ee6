// A converted world's settings as whole texts: the table cache, the sibling world's own files through
// the statement filter, lines picked by key, and the umbrella shops' file read back by the game.
#include "assets/bkw_worlds/bkw_world_sam.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/world/bkw_extras.h"
#include "tests/assets/bkw_worlds/bkw_world_fixture.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

using test::LevelsOnDisk;

// The row starts zeroed and at most one byte less than the field is copied, so the name stays
// terminated even when it is cut short.
SamRow Row(int32_t kind, const char* name) {
  SamRow row{};
  row.kind = kind;
  std::strncpy(row.name, name, sizeof row.name - 1);
  return row;
}

// The registry and the cache are set against each other here: the same name is registered twice
// with different lengths, and only the first length may show through the cache.
TEST(BkwWorldSam, TablesAreFetchedOnceAConversion) {
  const SamRow first[] = {Row(kSamGroupStart, ""), Row(kSamInt, "Id"), Row(kSamGroup, "Info"), Row(kSamEnd, "")};
  SetSamTable("kitworld.sam", first, std::size(first));
  SamTableCache cache;
  // This reference is held across the later lookups, so the cache has to keep the vector where it
  // is. The end row counts as well, hence a size of 4.
  const std::vector<SamRow>& table = TableFor("kitworld.sam", cache);
  EXPECT_EQ(table.size(), 4u);
  // Registered again: the conversion keeps the table it fetched first.
  SetSamTable("kitworld.sam", first, 2);
  // Comparing addresses shows that the second call hands back the stored vector and not an equal
  // copy.
  EXPECT_EQ(&TableFor("kitworld.sam", cache), &table);
  EXPECT_EQ(TableFor("kitworld.sam", cache).size(), 4u);

  // A failed lookup has to throw and leave the cache as it was. An empty entry left behind would
  // let a second lookup succeed with a table of no rows.
  try {
    TableFor("nothing-registered.sam", cache);
    ADD_FAILURE() << "no error";
  } catch (const BkwConversionError& e) {
    EXPECT_STREQ(e.what(), "no settings table is registered for nothing-registered.sam");
  }
  EXPECT_EQ(cache.count("nothing-registered.sam"), 0u);
}

TEST(BkwWorldSam, WorldFilesGoThroughTheFilter) {
  kvl::test::TempDir dir;
  // The copy spells the file Global.SAM while the filter is asked for global.sam, so the lookup
  // must ignore case. The mixed line ends must all come out as plain line feeds.
  LevelsOnDisk copy(dir / "levels", {{"water/Global.SAM", "ParkName.GateObjectId 12\r\nPark.Unknown 3\r\n"
                                                          "Keys.CostToEnter 9\n"}});
  SamTableCache tables;
  Log log;
  BkwSamOptions options;
  // The map knows 13 but the file names 12, so the id key finds no new id: the statement keeps its
  // 12 and the log says so.
  const BkwIdMap ids = {{13, 6000}};
  options.idKeys = {"ParkName.GateObjectId"};
  options.idMap = &ids;
  options.extraLines = {"Keys.CostToEnter\t\t3"};
  const std::string out = FilterWorldSam(copy.levels, "water", "global.sam", TableFor("global.sam", tables), options, log);
  // The copy's price of 9 goes because an extra line sets the same key. Left in, the file would
  // state the key twice. Park.Unknown goes because the table has no such setting.
  EXPECT_EQ(out, "ParkName.GateObjectId 12\n\n# Written by the Brackwell converter.\nKeys.CostToEnter\t\t3\n");
  EXPECT_EQ(log.text.str(), "    id not remapped: global.sam: ParkName.GateObjectId 12\n");
  EXPECT_EQ(log.dropped, (std::set<std::string>{"global.sam: Keys.CostToEnter", "global.sam: Park.Unknown"}));
  EXPECT_EQ(SamUnreadableLine("global.sam", out), 0u);

  // The error names the world folder and the spelling that was asked for, since no file on disk
  // could supply one.
  try {
    FilterWorldSam(copy.levels, "water", "Standard.sam", TableFor("standard.sam", tables), {}, log);
    ADD_FAILURE() << "no error";
  } catch (const BkwConversionError& e) {
    EXPECT_STREQ(e.what(), "water/Standard.sam is missing");
  }
  // The file exists this time, so the error comes from the empty table alone. Filtering against it
  // would otherwise drop each statement as unknown.
  try {
    FilterWorldSam(copy.levels, "water", "global.sam", {}, {}, log);
    ADD_FAILURE() << "no error";
  } catch (const BkwConversionError& e) {
    EXPECT_STREQ(e.what(), "global.sam: no settings table registered for this .sam file");
  }
}

TEST(BkwWorldSam, LinesStartingWithAKey) {
  // Keys match as prefixes: the one ending in a dot takes in its whole group, so both
  // ScalingFactor and X are picked.
  const std::vector<std::string> keys = {"PeepInfo.UmbrellaModifier", "GenericUmbrellaModifiers."};
  struct Case {
    const char* text;
    const char* taken;
    int32_t count;
  } cases[] = {
      {"  GenericUmbrellaModifiers.ScalingFactor 1.5\r\n", "GenericUmbrellaModifiers.ScalingFactor 1.5\n", 1},
      {"#PeepInfo.UmbrellaModifier 4\n \t\n", "", 0},
      {"\tPeepInfo.UmbrellaModifier 4\nPeepInfo.Other 1\nGenericUmbrellaModifiers.X 2",
       "PeepInfo.UmbrellaModifier 4\nGenericUmbrellaModifiers.X 2\n", 2},
      {"PeepInfo.Umbrella 4\n", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The counter starts at 10 to show that the function adds to it and does not reset it, which
    // lets one count run over several calls. The second case picks nothing and leaves it at 10.
    int32_t counter = 10;
    EXPECT_EQ(SamLinesStarting(c.text, keys, counter), c.taken);
    EXPECT_EQ(counter, 10 + c.count);
  }
}

TEST(BkwWorldSam, UmbrellaShopsAndTheCopysValues) {
  kvl::test::TempDir dir;
  // The file lies directly in the levels folder, outside any world. Of its six lines the commented
  // one and LitterBin.Capacity are passed over, which leaves the four that the log counts.
  LevelsOnDisk copy(dir / "levels", {{"Standard.sam", "PeepInfo.UmbrellaModifier 6\r\n"
                                                      "PeepInfo.DiscardBalloonPctModifier 40\n"
                                                      "  GenericUmbrellaModifiers.ScalingFactor 1.5\n"
                                                      "# PersonSpriteUmbrellaModifiers[0].Y 3\n"
                                                      "PersonSpriteUmbrellaModifiers[2].Y 12\n"
                                                      "LitterBin.Capacity 20\n"}});
  Log log;
  const std::string text = BkwUmbrellasSam(copy.levels, {{5012, "shops/brolly"}}, log);
  EXPECT_EQ(text,
            "# BKW Worlds and Rides: the world's umbrella shops and Brackwell's umbrella values, from the player's copy\n"
            "UmbrellaShop\t5012\t\t# shops/brolly\n"
            "PeepInfo.UmbrellaModifier 6\n"
            "PeepInfo.DiscardBalloonPctModifier 40\n"
            "GenericUmbrellaModifiers.ScalingFactor 1.5\n"
            "PersonSpriteUmbrellaModifiers[2].Y 12\n");
  EXPECT_EQ(log.text.str(),
            "    BkwUmbrellas.sam: 1 umbrella shop (shops/brolly 5012), 4 lines of Brackwell's umbrella values\n");

  // The game's reader has to take the shop's id from between the tabs and ignore the folder name
  // after the hash. The index in brackets picks the slot, so [2] fills spriteHeights[2].
  BkwUmbrellaTable table;
  BkwParseUmbrellas(text.data(), text.size(), table);
  ASSERT_EQ(table.shopCount, 1);
  EXPECT_EQ(table.shops[0], 5012);
  EXPECT_EQ(table.umbrellaModifier, 6);
  EXPECT_EQ(table.balloonDiscardModifier, 40);
  EXPECT_FLOAT_EQ(table.scalingFactor, 1.5f);
  EXPECT_FLOAT_EQ(table.spriteHeights[2], 12.0f);

  // No shops and no copy-wide file: the comment line alone. A name with a line feed or a NUL in it
  // stays inside its comment, so it cannot add a statement nor cut the file short.
  LevelsOnDisk bare(dir / "bare", {{"arabian/global.sam", ""}});
  Log none;
  EXPECT_EQ(BkwUmbrellasSam(bare.levels, {}, none),
            "# BKW Worlds and Rides: the world's umbrella shops and Brackwell's umbrella values, from the player's copy\n");
  EXPECT_EQ(none.text.str(), "    BkwUmbrellas.sam: 0 umbrella shops (), 0 lines of Brackwell's umbrella values\n");
  Log odd;
  // The length of 9 is given because a string built from the bare literal would end at the NUL and
  // lose the final c.
  const std::string oddText =
      BkwUmbrellasSam(bare.levels, {{5000, "shops/a\nUmbrellaShop 7"}, {5010, std::string("shops/b\0c", 9)}}, odd);
  EXPECT_EQ(oddText,
            "# BKW Worlds and Rides: the world's umbrella shops and Brackwell's umbrella values, from the player's copy\n"
            "UmbrellaShop\t5000\t\t# shops/a?UmbrellaShop 7\n"
            "UmbrellaShop\t5010\t\t# shops/b?c\n");
  EXPECT_EQ(odd.text.str(), "    BkwUmbrellas.sam: 2 umbrella shops (shops/a?UmbrellaShop 7 5000, shops/b?c 5010), "
                            "0 lines of Brackwell's umbrella values\n");
  // The table still holds shop 5012 from the first parse. A count of 2 shows that parsing starts
  // afresh, and 5010 in second place shows that the 7 inside the comment was not read as a shop.
  BkwParseUmbrellas(oddText.data(), oddText.size(), table);
  ASSERT_EQ(table.shopCount, 2);
  EXPECT_EQ(table.shops[1], 5010);
}

}  // namespace
}  // namespace kvl::assets
