/*
 * Runs small settings texts through the .sam checker and the repair that goes with it. A hand-made
 * row table says which groups, fields and ranges exist; SamUnreadableLine reads a text against it
 * and returns the 1-based line where reading fails, or 0. RepairSam keeps the readable parts of an
 * imported text and puts them after the defaults. Tables and defaults registered by file name are
 * shared state, so a lookup needs its SetSamTable or SetSamDefaults call first.
 */
#include "assets/formats/sam_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kvl::assets {
namespace {

SamRow CheckRow(int32_t kind, const char* name, int32_t minimum = 0, int32_t maximum = 0, float lowest = 0,
           float highest = 0, int32_t count = 0, int32_t mapKind = 0) {
  SamRow row{};
  row.kind = kind;
  // Copying at most size - 1 characters into a zeroed row keeps the name terminated; a longer name
  // would be cut.
  strncpy(row.name, name, sizeof row.name - 1);
  row.minimum = minimum;
  row.maximum = maximum;
  row.lowest = lowest;
  row.highest = highest;
  row.count = count;
  row.mapKind = mapKind;
  return row;
}

// A small table in the game's shape: each group's fields come before its name row.
std::vector<SamRow> Table() {
  // A field belongs to the next name row, so Park does not know RESOLUTION. HoardingClicks is a
  // table of 64: its index must be given and runs from 0 to 63. Reading stops at the end row,
  // which leaves AfterEnd unknown.
  return {
      CheckRow(kSamGroupStart, ""),
      CheckRow(kSamIntRange, "RESOLUTION", 0, 100),
      CheckRow(kSamUnsigned, "Count"),
      CheckRow(kSamInt, "Any"),
      CheckRow(kSamText, "Title"),
      CheckRow(kSamFloat, "Speed"),
      CheckRow(kSamUnsignedFloat, "Weight"),
      CheckRow(kSamFloatRange, "Ratio", 0, 0, 0.5f, 2.0f),
      CheckRow(kSamGroup, "Res"),
      CheckRow(kSamTableStart, ""),
      CheckRow(kSamInt, "X"),
      CheckRow(kSamTable, "HoardingClicks", 0, 0, 0, 0, 64),
      CheckRow(kSamGroupStart, ""),
      CheckRow(kSamMap, "Grid", 0, 0, 0, 0, 0, 1),
      CheckRow(kSamMap, "Odd", 0, 0, 0, 0, 0, 3),
      CheckRow(kSamInt, "Other"),
      CheckRow(kSamGroup, "Park"),
      CheckRow(kSamEnd, ""),
      CheckRow(kSamGroup, "AfterEnd"),
  };
}

TEST(SamCheckTest, StatementsAgainstTheTable) {
  const std::vector<SamRow> rows = Table();
  const struct {
    // Ranges take the low end and leave out the high one: RESOLUTION takes 0 and 99 but not 100. A
    // statement naming several fields needs a value for each, and a value may stand some lines
    // below its name. A # after a space starts a comment, but in 5# it is part of the value.
    const char* text;
    size_t line;
  } cases[] = {
      {"", 0},
      {"# only a comment\n\n   \t\n", 0},
      {"Res.RESOLUTION 5\n", 0},
      {"Res.Resolution 5\n", 1},
      {"res.RESOLUTION 5\n", 1},
      {"Res.RESOLUTION 0\nRes.RESOLUTION 99\n", 0},
      {"Res.RESOLUTION 99\nRes.RESOLUTION 100\n", 2},
      {"Res.RESOLUTION -1\n", 1},
      {"Res.RESOLUTION 5 # a comment after the value\n", 0},
      {"Res.RESOLUTION 5#\n", 1},
      {"Res.RESOLUTION\n\n  7\nRes.Count 1\n", 0},
      {"Res.Count -3\n", 1},
      {"Res.Any -3\n", 0},
      {"Res.Any 12.5\n", 1},
      {"HoardingClicks[63].X 1\n", 0},
      {"HoardingClicks[64].X 1\n", 1},
      {"HoardingClicks.X 1\n", 1},
      {"Res[0].RESOLUTION 1\n", 1},
      {"AfterEnd.RESOLUTION 1\n", 1},
      {"Park.RESOLUTION 1\n", 1},
      {"Res.Title \"\"\n", 0},
      {"Res.Title \"open\nRes.Any 1\n", 1},
      {"Res.Speed 1.5\n", 0},
      {"Res.Speed 1.5.2\n", 1},
      {"Res.Speed 1e5\n", 1},
      {"Res.Speed -.5\n", 0},
      {"Res.Speed -\n", 0},
      {"Res.Weight -0.5\n", 1},
      {"Res.Ratio 0.5\n", 0},
      {"Res.Ratio 2\n", 1},
      {"Res.Count 1 Res.Any\n", 0},
      {"Res.Count.Any 1 2\n", 0},
      {"Res.Count.Any 1 x\n", 1},
      {"Res.RESOLUTION 5\r\nRes.Title \"a\"\r\n", 0},
      {"ok line\n", 1},
      {"\n\n  Res.Nothing 1\n", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(SamUnreadableLine(rows, c.text), c.line) << c.text;
}

TEST(SamCheckTest, Maps) {
  const std::vector<SamRow> rows = Table();
  const std::string row20(20, '.');
  const struct {
    std::string text;
    size_t line;
  } cases[] = {
      {"Park.Grid\n---\n.*Q@ +#\n---\nskipped line\nPark.Other 1\n", 0},
      {"Park.Grid\n---\n" + row20 + "\n---\n", 0},
      {"Park.Grid\n---\n" + row20 + ".\n---\n", 3},
      {"Park.Grid\n---\n.\n.\nZ\n---\n", 5},
      {"Park.Grid\n---\n.\n---\nnot examined\nPark.Other x\n", 6},
      {"Park.Grid\n---\n..\n..\n", 2},
      {"Park.Grid\nno dashes\n", 2},
      {"Park.Odd\n---\n---\n", 1},
      {"Park.Grid.Other\n---\n---\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SamUnreadableLine(rows, c.text), c.line) << c.text;

  // The 21st row holds spaces only.
  std::string map = "Park.Grid\n---\n";
  for (int i = 0; i < 20; ++i) map += ".\n";
  EXPECT_EQ(SamUnreadableLine(rows, map + "   \n---\n"), 0u);
  EXPECT_EQ(SamUnreadableLine(rows, map + " . \n---\n"), 23u);
}

// With no rows to say which fields are maps, the dashes under a name mark one. Its characters go
// unchecked, but the block must still close.
TEST(SamCheckTest, WithoutATableOnlyNamesAndMapBlocksAreChecked) {
  const std::vector<SamRow> none;
  EXPECT_EQ(SamUnreadableLine(none, "Any.Thing whatever\nGroup[3].a.b 1 2\n"), 0u);
  EXPECT_EQ(SamUnreadableLine(none, "Any.9thing 1\n"), 1u);
  EXPECT_EQ(SamUnreadableLine(none, "Any.map\n---\nZZZZ anything\n---\n"), 0u);
  EXPECT_EQ(SamUnreadableLine(none, "Any.map\n---\nrows\n"), 2u);
}

TEST(SamCheckTest, RegistryByLowerCaseBaseName) {
  const std::vector<SamRow> rows = Table();
  SetSamTable("standard.sam", rows.data(), rows.size());
  EXPECT_EQ(SamTableFor("C:\\Game\\data\\levels\\Standard.SAM").size(), rows.size());
  EXPECT_EQ(SamTableFor("Data:levels:STANDARD.sam").size(), rows.size());
  EXPECT_TRUE(SamTableFor("rides.sam").empty());
  EXPECT_EQ(SamUnreadableLine("data/standard.sam", "Res.RESOLUTION 5\n"), 0u);
  EXPECT_EQ(SamUnreadableLine("data/standard.sam", "Res.RESOLUTION 500\n"), 1u);

  // The same name in other letters replaces the earlier table: the size drops to these four rows.
  const SamRow one[] = {CheckRow(kSamGroupStart, ""), CheckRow(kSamInt, "A"), CheckRow(kSamGroup, "G"), CheckRow(kSamEnd, "")};
  SetSamTable("Standard.sam", one, std::size(one));
  EXPECT_EQ(SamTableFor("standard.sam").size(), std::size(one));
}

TEST(SamCheckTest, DefaultsAreFoundWhateverTheCase) {
  static const char kText[] = "Res.RESOLUTION 5\n";
  // A lookup returns a pointer into this very array, so it must outlive its use. The - 1 leaves
  // out the closing zero that sizeof counts.
  static const SamDefault kDefaults[] = {
      {"us", "data/levels/jungle/Standard.sam", kText, sizeof kText - 1},
      {"eur-pc", "data/levels/jungle/standard.sam", kText, sizeof kText - 1},
  };
  SetSamDefaults(kDefaults, std::size(kDefaults));
  EXPECT_EQ(SamDefaultCount(), 2u);
  EXPECT_EQ(FindSamDefault("EUR-PC", "DATA\\Levels\\Jungle\\STANDARD.SAM"), &kDefaults[1]);
  EXPECT_EQ(FindSamDefault("us", "data/levels/jungle/standard.sam"), &kDefaults[0]);
  EXPECT_EQ(FindSamDefault("eur", "data/levels/jungle/standard.sam"), nullptr);

  const std::vector<SamRow> rows = Table();
  SetSamTable("standard.sam", rows.data(), rows.size());
  std::string out;
  SamRepairResult result;
  std::string error;
  EXPECT_FALSE(RepairSam("eur", "data/levels/jungle/standard.sam", "x", out, result, error));
  EXPECT_EQ(error, "no original defaults for this edition and .sam file");
  EXPECT_TRUE(RepairSam("US", "DATA/levels/jungle/Standard.sam", "bad line\nRes.Count 3\n", out, result, error));
  EXPECT_EQ(out, std::string(kText) + "\n# Readable settings retained from your imported file.\nRes.Count 3\n");
  // A null array counts as empty whatever the count says.
  SetSamDefaults(nullptr, 5);
  EXPECT_EQ(SamDefaultCount(), 0u);
}

TEST(SamRepairTest, KeepsReadableLinesAfterTheDefaults) {
  const std::vector<SamRow> rows = Table();
  const std::string defaults = "Res.RESOLUTION 5";
  std::string out = "untouched";
  SamRepairResult result;
  std::string error;

  ASSERT_TRUE(RepairSam(rows, defaults, "Res.RESOLUTION 7\n# mine\n", out, result, error));
  EXPECT_FALSE(result.repaired);
  EXPECT_EQ(out, "Res.RESOLUTION 7\n# mine\n");

  const std::string imported =
      "# my settings\n"
      "Res.RESOLUTION 500\n"
      "Res.Count 3\n"
      "Res.Title \"x\x01\"\n"
      "Park.Grid\n---\n.*\n---\n"
      "Park.Grid\n---\nZZ\n---\n"
      "Park.Other 2";
  ASSERT_TRUE(RepairSam(rows, defaults, imported, out, result, error)) << error;
  EXPECT_TRUE(result.repaired);
  // Kept are Count, the first Grid block and Park.Other. Dropped are the 500, out of range, the
  // title with a control byte and the block with ZZ. A map block counts as one; the comment line
  // is carried over uncounted.
  EXPECT_EQ(result.kept, 3u);
  EXPECT_EQ(result.dropped, 3u);
  EXPECT_EQ(out,
            "Res.RESOLUTION 5\n"
            "\n# Readable settings retained from your imported file.\n"
            "# my settings\n"
            "Res.Count 3\n"
            "Park.Grid\n---\n.*\n---\n"
            "Park.Other 2\n");
  EXPECT_EQ(SamUnreadableLine(rows, out), 0u);
}

TEST(SamRepairTest, AMapBlockEndsEarlyAtAReadableStatement) {
  const std::vector<SamRow> rows = Table();
  std::string out;
  SamRepairResult result;
  std::string error;
  // A line that reads as a statement ends an open map, so Count is saved and the block before it
  // is dropped.
  ASSERT_TRUE(RepairSam(rows, "Res.Any 1\n", "Park.Grid\n---\n..\nRes.Count 4\n..\n", out, result, error));
  EXPECT_EQ(out, "Res.Any 1\n\n# Readable settings retained from your imported file.\nRes.Count 4\n");
  EXPECT_EQ(result.kept, 1u);
  EXPECT_EQ(result.dropped, 2u);  // the cut block and the stray map row

  ASSERT_TRUE(RepairSam(rows, "Res.Any 1\n", "Res.Any x\nPark.Grid\n---\n..\n", out, result, error));
  EXPECT_EQ(result.dropped, 2u);  // the bad line and the block never closed
}

TEST(SamRepairTest, RefusesWhatItCannotSafelyRepair) {
  const std::vector<SamRow> rows = Table();
  std::string out = "untouched";
  SamRepairResult result;
  std::string error;
  EXPECT_FALSE(RepairSam(std::vector<SamRow>{}, "Res.Any 1\n", "bad\n", out, result, error));
  EXPECT_EQ(error, "no settings table registered for this .sam file");

  // Defaults that are empty, hold a control byte or cannot be read are refused, and a refusal
  // leaves the output as it was.
  for (const std::string& defaults : {std::string(), std::string("Res.Any 1\n\x01"), std::string("bad\n")}) {
    EXPECT_FALSE(RepairSam(rows, defaults, "bad\n", out, result, error));
    EXPECT_EQ(error, "cannot safely repair this .sam file from its original defaults");
  }
  EXPECT_EQ(out, "untouched");

  // The size limit: exactly 8 MiB is still repaired, one byte more is refused.
  std::string big = "bad\n";
  // Filling with # makes the rest one long comment, so the first line is the one bad part and the
  // size, 8 * 1024 * 1024, is what decides.
  big.resize(8388608, '#');
  EXPECT_TRUE(RepairSam(rows, "Res.Any 1\n", big, out, result, error)) << error;
  EXPECT_TRUE(result.repaired);
  big += '#';
  EXPECT_FALSE(RepairSam(rows, "Res.Any 1\n", big, out, result, error));
  EXPECT_EQ(error, "cannot safely repair this .sam file from its original defaults");
}

}  // namespace
}  // namespace kvl::assets
