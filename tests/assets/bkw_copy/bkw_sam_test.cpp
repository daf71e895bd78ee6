// The sibling game's settings text: single statements read by name and field, indexed statements,
// and whole files filtered through a settings table so that the game reads every line kept.
#include "assets/bkw_copy/bkw_sam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/formats/sam_check.h"
#include "tests/kit/bkw_banks.h"

namespace kvl::assets {
namespace {

// All three readers run on every row, so a row also states which readers must refuse it: a quoted
// text is no number, and a number is no string.
TEST(BkwSamReader, ReadsValuesAsTheStatementSyntaxAllows) {
  struct Case {
    std::string text, name, field;
    bool intOk;
    int32_t intValue;
    bool floatOk;
    float floatValue;
    bool stringOk;
    std::string stringValue;
  };
  // Points that are easy to break: a zero byte ends the text; integers clamp to plus or minus
  // 2147483647, so the lowest int32 never appears; a head without a value reads as 0 for the
  // decimal reader but fails for the integer one; a name given without an index matches whichever
  // index comes first, so "Upgrades" finds [7] before [1]; the first of two equal statements wins;
  // names and fields of 65 characters are not found.
  const std::vector<Case> cases = {
      {"Info.Id 5\r\n", "Info", "Id", true, 5, true, 5, false, ""},
      {std::string("# a\n\0Info.Id 6\n", 15), "Info", "Id", false, 0, false, 0, false, ""},
      {"# Info.Id 1\n  Info.Id 5 # note\n", "Info", "Id", true, 5, true, 5, false, ""},
      {"Info.Id", "Info", "Id", false, 0, true, 0, false, ""},
      {"Info.Id -0", "Info", "Id", true, 0, true, 0, false, ""},
      {"Info.Id 99999999999", "Info", "Id", true, 2147483647, true, 99999999999.0f, false, ""},
      {"Info.Id -99999999999", "Info", "Id", true, -2147483647, true, -99999999999.0f, false, ""},
      {"Info.Id 12a", "Info", "Id", false, 0, false, 0, false, ""},
      {"Info.Price 1.5.", "Info", "Price", false, 0, false, 0, false, ""},
      {"Info.Price .5", "Info", "Price", false, 0, true, 0.5f, false, ""},
      {"Info.Price -", "Info", "Price", false, 0, true, 0, false, ""},
      {"Info.Name \"\"", "Info", "Name", false, 0, false, 0, true, ""},
      {"Info.Name\t\"Sky Swing\" # shown", "Info", "Name", false, 0, false, 0, true, "Sky Swing"},
      {"Info.Name \"open", "Info", "Name", false, 0, false, 0, false, ""},
      {"Info.Name bare", "Info", "Name", false, 0, false, 0, false, ""},
      {"Upgrades[01].WearRate 4", "Upgrades[1]", "WearRate", true, 4, true, 4, false, ""},
      {"Upgrades[7].WearRate 4\nUpgrades[1].WearRate 3", "Upgrades", "WearRate", true, 4, true, 4, false, ""},
      {"Info.Sub.Id 3", "Info", "Id", false, 0, false, 0, false, ""},
      {"Info.Id 5\nInfo.Id 6", "Info", "Id", true, 5, true, 5, false, ""},
      {std::string(65, 'N') + ".Id 5", std::string(65, 'N'), "Id", false, 0, false, 0, false, ""},
      {"Info." + std::string(65, 'f') + " 5", "Info", std::string(65, 'f'), false, 0, false, 0, false, ""},
      {"Upgrades[99999999999].WearRate 4", "Upgrades", "WearRate", false, 0, false, 0, false, ""},
      {"info.Id 5", "Info", "Id", false, 0, false, 0, false, ""},
      // As the game's loader reads a decimal: an overflow is infinity, 100 characters are too many.
      {"Info.Price 1" + std::string(40, '0'), "Info", "Price", true, 2147483647, true, INFINITY, false, ""},
      {"Info.Price 0." + std::string(98, '5'), "Info", "Price", false, 0, false, 0, false, ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // Sentinels that no row expects as a result: a reader that returns false must leave its output
    // argument alone.
    int32_t n = -77;
    float f = -77;
    std::string s = "untouched";
    EXPECT_EQ(BkwSamInteger(c.text, c.name, c.field, n), c.intOk);
    EXPECT_EQ(n, c.intOk ? c.intValue : -77);
    EXPECT_EQ(BkwSamFloat(c.text, c.name, c.field, f), c.floatOk);
    // The float comparison allows for rounding, needed for 99999999999, which a float cannot hold
    // exactly; two equal infinities also pass.
    EXPECT_FLOAT_EQ(f, c.floatOk ? c.floatValue : -77);
    EXPECT_EQ(BkwSamString(c.text, c.name, c.field, s), c.stringOk);
    EXPECT_EQ(s, c.stringOk ? c.stringValue : "untouched");
  }
}

TEST(BkwSamReader, HeadsKeysAndLines) {
  // Builds "G.f0.f1" up to ".f15", sixteen fields, the most a head may have. Adding ".g" makes
  // seventeen and must be refused.
  std::string sixteen = "G";
  for (int i = 0; i < 16; ++i) sixteen += ".f" + std::to_string(i);
  Statement st;
  EXPECT_TRUE(ParseHead(sixteen + " 1", st));
  EXPECT_EQ(st.fields.size(), 16u);
  EXPECT_FALSE(ParseHead(sixteen + ".g 1", st));
  // Each string breaks one part of the head: no field, a sign where a space belongs, a field that
  // starts with a digit, an empty field, an empty index, no dot after the bracket, no name before
  // it.
  for (const char* bad : {"", "Info", "Info=5", "Info.Id=5", "Info.5x 1", "Info. 1", "Info.Id.", "Up[].Id 1",
                          "Up[1]Id 1", "[1].Id 1"}) {
    EXPECT_FALSE(ParseHead(bad, st)) << bad;
  }
  // A name, unlike a field, may begin with a digit.
  ASSERT_TRUE(ParseHead("9Lives[2].Wear.Rate\t0 1", st));
  EXPECT_EQ(st.name, "9Lives");
  EXPECT_EQ(st.index, 2);
  // Counted from the start of the line: 6 for "9Lives", 3 for "[2]", 5 each for ".Wear" and
  // ".Rate", 1 for the tab, which makes 20.
  EXPECT_EQ(st.valuePos, 20u);
  EXPECT_EQ(Key(st, false), "9Lives[2].Wear.Rate");
  // With true the index is left out but the brackets stay, giving the one key that stands for all
  // indexes; a drop key such as "Upgrades[].WearRate" has this form.
  EXPECT_EQ(Key(st, true), "9Lives[].Wear.Rate");
  ASSERT_TRUE(ParseHead("Info.Name", st));
  // Without a value the position is the length of the text, 9 here, so taking the rest of the line
  // from it is still valid and gives an empty string.
  EXPECT_EQ(st.valuePos, 9u);
  EXPECT_EQ(Key(st, true), "Info.Name");

  // The carriage return goes with the line end, an empty line in the middle counts, and the final
  // newline does not start another line.
  EXPECT_EQ(Lines("a\r\n\r\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  // The zero byte ends the text, yet "b" before it is kept although no newline closes it.
  EXPECT_EQ(Lines(std::string("a\nb\0c\n", 6)), (std::vector<std::string>{"a", "b"}));
  std::vector<std::string> notes;
  // Remember works as a set that keeps the order of first sight, so a note repeated for many lines
  // is listed once.
  Remember(notes, "x");
  Remember(notes, "y");
  Remember(notes, "x");
  EXPECT_EQ(notes, (std::vector<std::string>{"x", "y"}));
}

// This reader is looser and stricter than the single-statement one in different places, so the two
// cannot stand in for each other: "12abc" gives 12 here, where BkwSamInteger refuses "12a", and
// the last of two equal statements wins, not the first.
TEST(BkwSamIndexedStatements, GathersOneNameByIndexAndField) {
  const std::string text =
      "ColObjects[3].X 120\n"
      "\t ColObjects[3].Y\t-7\n"
      "colobjects[4].X 1\n"
      "ColObjects[+5].X 1\n"
      "ColObjects[ 6].X 1\n"
      "ColObjects[03].Rad 12abc\n"
      "ColObjects[7].X\n"
      "ColObjects[8].X \r\n"
      "ColObjects[9].X abc\n"
      "ColObjects[3].X 130\n"
      "ColObjects2[1].X 5\n"
      "ColObjects[99999999999].X 5\n"
      "ColObjects[10]. 4\r\n";
  const auto got = SamIndexed(text, "ColObjects");
  // X of index 3 is 120 first and 130 later. [03] joins index 3, while a sign or a space inside
  // the brackets, a name in other case, a longer name, an index too large for int32 and a missing
  // or non-numeric value leave no entry, not even an empty one for the index. An empty field name
  // is accepted as a key.
  const std::map<int32_t, std::map<std::string, int32_t>> want = {
      {3, {{"X", 130}, {"Y", -7}, {"Rad", 12}}},
      {10, {{"", 4}}},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(SamIndexed("", "ColObjects").empty());
}

// Draws a map block as the filter expects it: rows of one repeated symbol between two "---" lines,
// the closing one included.
std::string Block(int rows, int width, char symbol = '.') {
  std::string block = "---\n";
  for (int i = 0; i < rows; ++i) block += std::string(width, symbol) + "\n";
  return block + "---\n";
}

// removed lists each key once, in the order first refused. A bare key means that the statement
// itself is not allowed; "(value)" after it means that the table knows the key but refuses what
// follows it.
struct FilterCase {
  const char* what;
  std::string in;
  std::string out;
  std::vector<std::string> removed;
};

// Two checks run on each case: the filtered text must match exactly, and the reader that stands
// for the game must accept every line of it.
TEST(BkwSamFilter, KeepsWhatTheTableKnowsAndTheGameReadsIt) {
  const std::vector<SamRow> table = kit::BkwTestSamTable();
  const std::string full20 = Block(20, 20);
  // Left open after twenty rows, so that the two strings below can add a 21st row and the closing
  // line: blank in one, holding a symbol in the other.
  std::string row21 = "---\n";
  for (int i = 0; i < 20; ++i) row21 += "..\n";
  const std::string blank21 = row21 + "   \n---\n";
  const std::string symbol21 = row21 + "*\n---\n";
  // Both count the leading "0.": 2 and 97 characters make 99, 2 and 98 make 100. Swapping the
  // leading 0 for a minus sign, as the last case does, keeps these lengths.
  const std::string ninetyNine = "0." + std::string(97, '5'), hundred = "0." + std::string(98, '5');
  const std::string overflow = "1" + std::string(40, '0');
  // A refused map takes its whole block along, up to the closing line, so the statement after it
  // survives. In "never closed" there is no such line and the rest of the text goes with the map.
  // Without a block only the head goes. An index must lie below the group's count, so with three
  // upgrades [2] stays and [3] goes, and a counted group needs an index just as a plain one must
  // have none.
  const std::vector<FilterCase> cases = {
      {"empty", "", "", {}},
      {"comments and indentation", "# head\n\n  Info.Id 5\r\n", "# head\n\n  Info.Id 5\n", {}},
      {"unknown field", "Info.Colour 3\nInfo.Id 1\n", "Info.Id 1\n", {"Info.Colour"}},
      {"unknown group", "Other.Id 3\n", "", {"Other.Id"}},
      {"index at the count", "Upgrades[3].Cost 1\nUpgrades[2].Cost 1\nUpgrades.Cost 1\n", "Upgrades[2].Cost 1\n",
       {"Upgrades[3].Cost", "Upgrades.Cost"}},
      {"plain group with an index", "Info[0].Id 1\n", "", {"Info[0].Id"}},
      {"a decimal without its value", "Info.Mix\nInfo.Price \nInfo.Id 1\n", "Info.Id 1\n",
       {"Info.Mix (value)", "Info.Price (value)"}},
      {"integer range", "Info.Level 1\nInfo.Level 2\nInfo.Level -1\n", "Info.Level 1\n", {"Info.Level (value)"}},
      {"numeric kinds",
       "Info.Count -1\nInfo.Count 0\nInfo.Scale -0.5\nInfo.Scale 0\nInfo.Mix 1\nInfo.Mix 0.5\nInfo.Price -2.5\n"
       "Info.Id -4\nInfo.Name \"x\"\nInfo.Name x\n",
       "Info.Count 0\nInfo.Scale 0\nInfo.Mix 0.5\nInfo.Price -2.5\nInfo.Id -4\nInfo.Name \"x\"\n",
       {"Info.Count (value)", "Info.Scale (value)", "Info.Mix (value)", "Info.Name (value)"}},
      {"two fields take two values", "Upgrades[1].WearRate.Cost 3 4 # both\nUpgrades[1].WearRate.Cost 3\n",
       "Upgrades[1].WearRate.Cost 3 4 # both\n", {"Upgrades[1].WearRate.Cost (value)"}},
      {"unreadable once", "Info=5 and more text after the first forty bytes\nInfo=5 and more text after the first "
                          "forty bytes, again\n",
       "", {"(unreadable) " + std::string("Info=5 and more text after the first forty bytes").substr(0, 40)}},
      {"full map", "Maps.Ground\n" + full20, "Maps.Ground\n" + full20, {}},
      {"map of the second alphabet", "Maps.Paths\n" + Block(2, 3, 'J'), "Maps.Paths\n" + Block(2, 3, 'J'), {}},
      {"symbol of the other alphabet", "Maps.Paths\n" + Block(2, 3, '*') + "Info.Id 1\n", "Info.Id 1\n",
       {"Maps.Paths"}},
      {"21 symbols in a row", "Maps.Ground\n" + Block(1, 21) + "Info.Id 1\n", "Info.Id 1\n", {"Maps.Ground"}},
      {"a tab in a row", "Maps.Ground\n---\n..\t.\n---\nInfo.Id 1\n", "Info.Id 1\n", {"Maps.Ground"}},
      {"blank 21st row", "Maps.Ground\n" + blank21, "Maps.Ground\n" + blank21, {}},
      {"symbol in the 21st row", "Maps.Ground\n" + symbol21, "", {"Maps.Ground"}},
      {"never closed", "Maps.Ground\n---\n..\nInfo.Id 1\n", "", {"Maps.Ground"}},
      {"map without a block", "Maps.Ground\nInfo.Id 1\n", "Info.Id 1\n", {"Maps.Ground"}},
      // Kept only as the game's loader takes them: at most 99 characters, and an overflow (infinity)
      // refused by a range though kept by a plain or unsigned decimal.
      {"decimals as the loader reads them",
       "Info.Price " + ninetyNine + "\nInfo.Price " + hundred + "\nInfo.Mix " + overflow + "\nInfo.Scale " + overflow +
           "\nInfo.Price -" + ninetyNine.substr(1) + "\nInfo.Mix -" + hundred.substr(1) + "\n",
       "Info.Price " + ninetyNine + "\nInfo.Scale " + overflow + "\nInfo.Price -" + ninetyNine.substr(1) + "\n",
       {"Info.Price (value)", "Info.Mix (value)"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Old text in out shows that a result is written even when it is empty.
    std::string out = "stale", error;
    BkwSamReport report;
    report.written = 99;
    ASSERT_TRUE(FilterBkwSam(table, c.in, {}, out, report, error));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(report.removed, c.removed);
    // 0 means that no unreadable line was found.
    EXPECT_EQ(SamUnreadableLine(table, out), 0u) << out;
  }
}

// These options act before the table's check: a renamed or renumbered statement is judged, and
// reported, under its new key.
TEST(BkwSamFilter, RenamesDropsRenumbersAndAppends) {
  const std::vector<SamRow> table = kit::BkwTestSamTable();
  const std::map<int32_t, int32_t> ids = {{12, 5003}};
  struct Case {
    const char* what;
    std::string in;
    BkwSamOptions options;
    std::string out;
    std::vector<std::string> removed;
    std::vector<std::string> unknownIds;
    int32_t written;
  };
  BkwSamOptions wildcard;
  // Empty brackets match every index, so one key drops [0] and [2] alike.
  wildcard.dropKeys = {"Upgrades[].WearRate"};
  BkwSamOptions allInfo;
  allInfo.dropKeys = {"Info.*"};
  BkwSamOptions extra;
  // Extra lines go out as given, without a check by the table. One that sets a key also removes
  // the source's own statement of that key, so "old" does not stay beside the new name.
  extra.extraLines = {"Info.Name\t\t\"Sultan's Swing\"", "not a statement"};
  BkwSamOptions rename;
  // Two targets for one source: the expected output carries Info.Name, the target of the first
  // pair.
  rename.renames = {{"Info.Title", "Info.Name"}, {"Info.Title", "Info.Id"}};
  BkwSamOptions renumber;
  renumber.idKeys = {"Info.Id"};
  // The options hold only a pointer, so the map has to outlive every filter call that uses them.
  renumber.idMap = &ids;
  BkwSamOptions empty = renumber;
  const std::map<int32_t, int32_t> none;
  // A map that is given but lacks the id: the statement stays as it was, and its key and value are
  // listed in unknownIds.
  empty.idMap = &none;
  const std::string banner = "\n# Written by the Brackwell converter.\n";
  // written counts statements, not lines: a map and its block are 1, the banner is 0, and each
  // extra line is 1. So "extra lines" gives 3, one kept statement and two added. Renaming and
  // renumbering replace only the key or the number; indentation, spacing and trailing comment
  // stay.
  const std::vector<Case> cases = {
      {"wildcard drop", "Upgrades[0].WearRate 1\nUpgrades[2].WearRate 1\nUpgrades[1].Cost 1\n", wildcard,
       "Upgrades[1].Cost 1\n", {"Upgrades[0].WearRate", "Upgrades[2].WearRate"}, {}, 1},
      {"name with .*", "Info.Id 1\nInfo.Name \"a\"\nUpgrades[1].Cost 1\nMaps.Ground\n---\n.\n---\n", allInfo,
       "Upgrades[1].Cost 1\nMaps.Ground\n---\n.\n---\n", {"Info.Id", "Info.Name"}, {}, 2},
      {"extra lines", "Info.Name \"old\"\nInfo.Id 3\n", extra,
       "Info.Id 3\n" + banner + "Info.Name\t\t\"Sultan's Swing\"\nnot a statement\n", {"Info.Name"}, {}, 3},
      {"extra lines on empty text", "", extra, banner + "Info.Name\t\t\"Sultan's Swing\"\nnot a statement\n", {}, {},
       2},
      {"rename", "  Info.Title\t\"Swing\" # kept\n", rename, "  Info.Name\t\"Swing\" # kept\n", {}, {}, 1},
      {"rename of a bare head", "Info.Title\n", rename, "", {"Info.Name (value)"}, {}, 0},
      {"renumbered", "Info.Id  12 # id\nInfo.Id x\n", renumber, "Info.Id  5003 # id\n", {"Info.Id (value)"}, {}, 1},
      {"unknown id", "Info.Id 12\n", empty, "Info.Id 12\n", {}, {"Info.Id 12"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, error;
    BkwSamReport report;
    ASSERT_TRUE(FilterBkwSam(table, c.in, c.options, out, report, error));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(report.removed, c.removed);
    EXPECT_EQ(report.unknownIds, c.unknownIds);
    EXPECT_EQ(report.written, c.written);
    // Without extra lines there is no banner, find gives npos, and substr takes the whole text.
    // With them only the part before the banner is checked, because "not a statement" would never
    // read.
    const size_t banner_at = out.find(banner);
    EXPECT_EQ(SamUnreadableLine(table, out.substr(0, banner_at)), 0u);
  }
}

TEST(BkwSamFilter, AnEmptyTableIsTheOnlyError) {
  // The registry is the process's: it starts and ends this test empty.
  ForgetSamTablesForTests();
  // A destructor, so that the registry is emptied even when an ASSERT leaves the test early.
  struct Forget {
    ~Forget() { ForgetSamTablesForTests(); }
  } forget;
  std::string out = "kept", error;
  BkwSamReport report;
  report.written = 7;
  // Unlike a successful call, a refusal leaves both the output text and the report as they were.
  EXPECT_FALSE(FilterBkwSam({}, "Info.Id 1\n", {}, out, report, error));
  EXPECT_EQ(error, "no settings table registered for this .sam file");
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(report.written, 7);

  // The table the converter asks for is the one registered for the file's name.
  EXPECT_FALSE(FilterBkwSam(SamTableFor("levels/arabian/KitFilter.sam"), "Info.Id 1\n", {}, out, report, error));
  const std::vector<SamRow> table = kit::BkwTestSamTable();
  // Registered in lower case and without a folder; the lookup below still finds it for a path in
  // mixed case.
  SetSamTable("kitfilter.sam", table.data(), table.size());
  ASSERT_TRUE(FilterBkwSam(SamTableFor("levels/arabian/KitFilter.sam"), "Info.Id 1\nInfo.Other 2\n", {}, out, report,
                           error));
  // Only a table that was really found can both keep Info.Id and drop Info.Other.
  EXPECT_EQ(out, "Info.Id 1\n");
}

}  // namespace
}  // namespace kvl::assets
