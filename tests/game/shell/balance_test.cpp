// Balance files: the value store, the parser's grammar, maps, modes, loading by path and from an
// open file, and agreement with the importer's read check.
#include "game/shell/balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/sam_check.h"
#include "game/shell/exit_error.h"
#include "game/shell/shell_balance.h"
#include "studio/FileSystem.h"
#include "tests/host/roots_fixture.h"

namespace {

// Start rows carry no name: the name of a group or table stands on its end row, as does the row
// count of a table, so a reader must reach the end row to know what it was in.
#define G0 {BALANCE_GROUP_START, "", 0, 0, 0, 0, 0, 0}
#define T0 {BALANCE_TABLE_START, "", 0, 0, 0, 0, 0, 0}

// A small table with every kind: a plain group, a table of 4 rows, two map groups and two groups of one name.
const BalanceDescription kRows[] = {
    G0,
    {BALANCE_INT, "HasQueue", 0, 0, 0, 0, 0, 0},
    {BALANCE_UINT, "Count", 0, 0, 0, 0, 0, 0},
    {BALANCE_INT_RANGE, "Percent", 0, 101, 0, 0, 0, 0},
    {BALANCE_FLOAT, "Scale", 0, 0, 0, 0, 0, 0},
    {BALANCE_FLOAT_RANGE, "Ratio", 0, 0, 0.5f, 2.0f, 0, 0},
    {BALANCE_STRING, "Name", 0, 0, 0, 0, 0, 0},
    {BALANCE_GROUP_END, "Info", 0, 0, 0, 0, 0, 0},
    T0,
    {BALANCE_INT_RANGE, "PreferredExcitement", 0, 100, 0, 0, 0, 0},
    {BALANCE_UINT, "StartingCash", 0, 0, 0, 0, 0, 0},
    {BALANCE_INT_RANGE, "BoredomThreshold", 10, 100, 0, 0, 0, 0},
    {BALANCE_TABLE_END, "PeepTypes", 0, 0, 0, 0, 4, 0},
    G0,
    {BALANCE_MAP, "Shape", 0, 0, 0, 0, 0, 1},
    {BALANCE_GROUP_END, "Ride", 0, 0, 0, 0, 0, 0},
    G0,
    {BALANCE_MAP, "Outline", 0, 0, 0, 0, 0, 2},
    {BALANCE_INT, "Other", 0, 0, 0, 0, 0, 0},
    {BALANCE_GROUP_END, "Fence", 0, 0, 0, 0, 0, 0},
    G0,
    {BALANCE_INT, "Early", 0, 0, 0, 0, 0, 0},
    {BALANCE_GROUP_END, "Dup", 0, 0, 0, 0, 0, 0},
    G0,
    {BALANCE_INT, "Twin", 0, 0, 0, 0, 0, 0},
    {BALANCE_GROUP_END, "Dup", 0, 0, 0, 0, 0, 0},
    {BALANCE_END, "", 0, 0, 0, 0, 0, 0},
};
// Slots: Info 1..6, PeepTypes 7..18 with its count at 19, Shape 20, Outline 21, Other 22, Early 23, Twin 24.
constexpr int kSlots = 25;
// The table cell for row r and field f is slot 7 + 3 * r + f, three fields to a row: StartingCash
// of row 3 is 7 + 9 + 1 = 17. The four rows fill 7 to 18 and the count follows at 19. These
// constants must move whenever a row of kRows is added or removed.
constexpr int kPeepTypes = 7, kPeepCount = 19, kShape = 20, kOutline = 21, kOther = 22, kTwin = 24;

// A table over kRows that is ready to parse once constructed. Each test makes its own, so values
// never carry over from one case to another.
class TestTable : public CBalanceTableOf<kSlots> {
 public:
  TestTable() : CBalanceTableOf(kRows) { Init(); }
  // Parse takes a writable, zero-terminated buffer, so the text is copied first. The copy is gone
  // when Apply returns, yet tests read Text() afterwards, so the table must hold strings of its
  // own.
  int Apply(const std::string& text, LoadMode mode = LOAD_REPLACE) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return Parse("test.sam", buffer.data(), mode);
  }
  const RideShape* Map(int slot) { return GetBalanceValuesStart()[slot].map; }
};

TEST(BalanceStore, ResetValuesAndLocateRules) {
  TestTable t;
  EXPECT_EQ(t.Int(1), 0);
  EXPECT_EQ(t.Int(kPeepTypes + 2), 10);  // a bounded integer reads its minimum
  EXPECT_FLOAT_EQ(t.Float(5), 0.5f);
  EXPECT_EQ(t.Text(6), nullptr);
  EXPECT_EQ(t.Int(kPeepCount), 0);
  // The 26 rows before BALANCE_END, start and end rows included.
  EXPECT_EQ(t.CountBalanceDescriptionRows(), 26);

  int entry = -1;
  // The last two arguments say whether a row index is given, and which. The entry that comes back
  // is an index into kRows, not a slot: StartingCash is entry 10 because start and end rows count
  // too, while its first slot is 8.
  EXPECT_TRUE(t.LocateBalanceTableRow("PeepTypes", "StartingCash", &entry, 1, 3));
  EXPECT_EQ(entry, 10);
  EXPECT_FALSE(t.LocateBalanceTableRow("PeepTypes", "StartingCash", &entry, 1, 4));  // the row count itself
  EXPECT_FALSE(t.LocateBalanceTableRow("PeepTypes", "StartingCash", &entry, 0, 0));  // a table wants a row
  EXPECT_FALSE(t.LocateBalanceTableRow("Ride", "Shape", &entry, 1, 0));  // a group takes none
  EXPECT_FALSE(t.LocateBalanceTableRow("Dup", "Early", &entry, 0, 0));  // only the later Dup is found
  EXPECT_TRUE(t.LocateBalanceTableRow("Dup", "Twin", &entry, 0, 0));

  // The lookup map built at Init answers what the plain search answers before it.
  struct Query {
    const char* group;
    const char* field;
    int hasRow, row;
  } queries[] = {{"PeepTypes", "StartingCash", 1, 3}, {"PeepTypes", "StartingCash", 1, 4}, {"Info", "Name", 0, 0},
                 {"Info", "Nope", 0, 0},  {"Nope", "Name", 0, 0}, {"Dup", "Early", 0, 0}, {"Dup", "Twin", 0, 0},
                 {"Fence", "Outline", 0, 0}, {"Ride", "Other", 0, 0}};
  // Each answer is kept with the entry it left behind, so a miss must also leave e the same with
  // and without the lookup map.
  std::vector<std::pair<int, int>> indexed;
  for (const Query& q : queries) {
    int e = -1;
    // emplace_back takes e by reference and reads it only when it builds the pair, after the
    // lookup has written it, so the order in which the arguments are evaluated does not matter.
    indexed.emplace_back(t.LocateBalanceTableRow(q.group, q.field, &e, q.hasRow, q.row), e);
  }
  TestTable plain;
  // UnInit takes the table back to its state before Init, so the same queries now run without the
  // lookup map.
  plain.UnInit();
  for (size_t i = 0; i < std::size(queries); ++i) {
    int e = -1;
    const int found = plain.LocateBalanceTableRow(queries[i].group, queries[i].field, &e, queries[i].hasRow, queries[i].row);
    EXPECT_EQ(std::make_pair(found, e), indexed[i]) << queries[i].group << "." << queries[i].field;
  }

  // Entry 3 is Percent with limits 0 and 101: 100 is stored and 101 refused, so the upper limit is
  // exclusive. Entry 2 is unsigned and refuses -1, while the plain integer at entry 1 takes -7.
  struct Assign {
    int entry;
    int32_t value;
    int stored;
  } assigns[] = {{3, 0, 1}, {3, 100, 1}, {3, 101, 0}, {3, -1, 0}, {2, -1, 0}, {2, 0, 1}, {1, -7, 1}};
  for (const Assign& a : assigns) {
    // 55 is a marker: a refused value must leave the slot as it was.
    int32_t slot = 55;
    EXPECT_EQ(t.AssignValue(&slot, a.entry, a.value), a.stored) << a.entry << " " << a.value;
    EXPECT_EQ(slot, a.stored ? a.value : 55);
  }

  ASSERT_EQ(t.Apply("Dup.Twin 3\nPeepTypes[2].StartingCash 9\n"), 1);
  // FreeStrings resets numbers as well as strings: Twin goes from 3 to 0, the row count from 3 to
  // 0, and the bounded field reads its minimum of 10.
  t.FreeStrings();
  EXPECT_EQ(t.Int(kTwin), 0);
  EXPECT_EQ(t.Int(kPeepCount), 0);
  EXPECT_EQ(t.Int(kPeepTypes + 2), 10);
  t.UnInit();
  t.UnInit();  // twice does nothing
  EXPECT_FALSE(t.Initialised());
}

struct ParseCase {
  const char* name;
  const char* text;
  int result;
  int slot;  // a slot to read afterwards, -1 for none
  int32_t value;
  const char* diagnostic;  // a part of the diagnostic when the parse fails
};

// Integers keep 32 bits: 3000000000 reads as 3000000000 - 4294967296 = -1294967296, and
// -5000000000 gives 1, the result of clamping the digits to 4294967295 and then negating in 32
// bits. A value may also stand on the next line: in "Dup.Twin" followed by "12", 12 is stored in
// Twin, then the same line is read again as a group name and fails.
TEST(BalanceParse, LinesValuesAndTheirErrors) {
  const ParseCase cases[] = {
      {"tabs and a remark", "Info.HasQueue\t\t1\t\tthe queue is on\n", 1, 1, 1, ""},
      {"three values of a row", "PeepTypes[3].PreferredExcitement.StartingCash.BoredomThreshold\t5 \t600  70\n", 1,
       kPeepTypes + 3 * 3 + 1, 600, ""},
      {"blank and remark lines", "   \t # nothing here\n\nInfo.Count 4\n", 1, 2, 4, ""},
      {"carriage returns removed", "Info.Count 4\r\nInfo.Percent 7\r\n", 1, 3, 7, ""},
      {"equals sign", "=Info.Count 4\n", 0, -1, 0, "Group name problem ()\n"},
      {"blank before the dot", "Info .Count 4\n", 0, -1, 0, "Group name problem (Info)"},
      {"last line ends with a line feed", "Fence.Other 5\nDup.Twin\n", 1, kTwin, 0, ""},
      {"field runs into the end", "Dup.Twin", 0, -1, 0, ""},
      {"value on the next line", "Dup.Twin\n12\n", 0, kTwin, 12, "Group name problem (12)"},
      {"3000000000", "Dup.Twin 3000000000\n", 1, kTwin, -1294967296, ""},
      {"-5000000000", "Dup.Twin -5000000000\n", 1, kTwin, 1, ""},
      {"lone minus", "Dup.Twin -\n", 1, kTwin, 0, ""},
      {"digits then a letter", "Dup.Twin 12a\n", 0, -1, 0, "Value read error (missing value?)"},
      {"float with two dots", "Info.Scale 1.2.3\n", 0, -1, 0, "Value read error"},
      {"bounded out of range", "Info.Percent 101\n", 0, 3, 0, "Group name problem (Info)"},
      {"unknown field", "Info.Nothing 1\n", 0, -1, 0, "Field: Nothing\n"},
      {"row index too high", "PeepTypes[4].StartingCash 1\n", 0, kPeepCount, 0, "[4]\nField: StartingCash"},
      {"row count raised even when refused", "PeepTypes[2].BoredomThreshold 5\n", 0, kPeepCount, 3, "[2]\n"},
      {"seventeen fields", "Info.A.B.C.D.E.F.G.H.I.J.K.L.M.N.O.P.Q 1\n", 0, -1, 0, "Group name problem (Info)"},
      {"a value right after a string", "Info.Name.Count \"ab\"3 rest\n", 1, 2, 3, ""},
      {"string without its close", "Info.Name \"open\n\"\n", 0, -1, 0, "String read error (missing value?)"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable t;
    EXPECT_EQ(t.Apply(c.text), c.result);
    // Slots are checked after failed parses too, because a failure does not undo what was already
    // written: PeepTypes[2] with the refused value 5 still leaves the row count at 3.
    if (c.slot >= 0) {
      EXPECT_EQ(t.Int(c.slot), c.value);
    }
    if (!c.result) {
      const std::string diagnostic = BalanceLastDiagnostic();
      // An empty expected text is found in any diagnostic, so such a case checks only the heading
      // below.
      EXPECT_NE(diagnostic.find(c.diagnostic), std::string::npos) << diagnostic;
      // rfind with position 0 can match only at the very start, so this asks whether the
      // diagnostic begins with the heading.
      EXPECT_EQ(diagnostic.rfind("Balance file test.sam parse error\n", 0), 0u) << diagnostic;
    }
  }
  // Decimals as the rule the launcher's filters share reads them: at most 99 characters, and an
  // overflow is infinity, which a range refuses and a plain decimal keeps.
  const std::string ninetyNine = "0." + std::string(97, '5'), hundred = "0." + std::string(98, '5');
  // 1 followed by 40 zeros is beyond the largest float, about 3.4e38.
  const std::string overflow = "1" + std::string(40, '0');
  EXPECT_EQ(TestTable().Apply("Info.Scale " + ninetyNine + "\n"), 1);
  // substr(1) drops the leading zero to make room for the minus, so the text is again 99
  // characters long: the sign counts towards the limit.
  EXPECT_EQ(TestTable().Apply("Info.Scale -" + ninetyNine.substr(1) + "\n"), 1);
  EXPECT_EQ(TestTable().Apply("Info.Scale " + hundred + "\n"), 0);
  EXPECT_EQ(TestTable().Apply("Info.Ratio " + overflow + "\n"), 0);
  TestTable big;
  ASSERT_EQ(big.Apply("Info.Scale " + overflow + "\n"), 1);
  EXPECT_TRUE(std::isinf(big.Float(4)));

  TestTable t;
  ASSERT_EQ(t.Apply("Info.Scale .5\nInfo.Ratio 1.\nInfo.Count.Name 3 \"\"\n"), 1);
  EXPECT_FLOAT_EQ(t.Float(4), 0.5f);
  EXPECT_FLOAT_EQ(t.Float(5), 1.0f);
  // An empty string in the file is stored as an empty string, distinct from the null of a field
  // that was never set.
  ASSERT_NE(t.Text(6), nullptr);
  EXPECT_STREQ(t.Text(6), "");
}

std::string Rows(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += ".\n";
  return rows;
}

TEST(BalanceParse, MapsAreStoredBottomUpWithTheirLimits) {
  TestTable t;
  // The text after the dashes on the marker lines is ignored. The blank line between the markers
  // counts as a row of empty cells, which makes the height 3, and the width is that of the longest
  // row.
  ASSERT_EQ(t.Apply("Ride.Shape\n--- begin\n..@\n\n*\n--- end\nDup.Twin 4\nFence.Other 6\n"), 1);
  const RideShape* shape = t.Map(kShape);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->width, 3);
  EXPECT_EQ(shape->height, 3);
  EXPECT_EQ(shape->cells[0][0].value, 4u);  // the asterisk, last in the text
  EXPECT_EQ(shape->cells[1][0].value, 0u);
  EXPECT_EQ(shape->cells[2][2].value, 1u);  // the at-sign of the first row
  EXPECT_EQ(t.Int(kTwin), 0);  // the line right after the closing line is not read
  EXPECT_EQ(t.Int(kOther), 6);  // the line after that is

  // Outline uses the second symbol set, whose cells are read through edges instead of value. The
  // blank line after the closing marker takes the place of the line that is not read, so
  // Fence.Other gets its 2.
  ASSERT_EQ(t.Apply("Fence.Outline\n---\nO n\nJ\n---\n\nFence.Other 2\n"), 1);
  EXPECT_EQ(t.Map(kOutline)->cells[1][0].edges, 85u);
  EXPECT_EQ(t.Map(kOutline)->cells[1][1].edges, 69u);
  EXPECT_EQ(t.Int(kOther), 2);

  // The limit is 20 symbols by 20 rows, and a blank row counts: 20 dotted rows and an empty one
  // make 21. The letter n belongs to the second set only, so Shape refuses what Outline accepts.
  struct MapCase {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"21 symbols", "Ride.Shape\n---\n" + std::string(21, '.') + "\n---\n", "Map too wide"},
      {"21 rows, the last blank", "Ride.Shape\n---\n" + Rows(20) + "\n---\n", "Map too high"},
      {"two dashes", "Ride.Shape\n---\n--\n---\n", "Illegal map character"},
      {"a tab", "Ride.Shape\n---\n.\t.\n---\n", "Illegal map character"},
      {"n in the first set", "Ride.Shape\n---\nn\n---\n", "Illegal map character"},
      {"no opening", "Ride.Shape\n.\n---\n", "Missing map description initial marker"},
      {"no closing", "Ride.Shape\n---\n..\n", "Missing map delimter"},
      {"with another field", "Fence.Other.Outline 1\n---\n.\n---\n", "Map var can be only field on line"},
  };
  for (MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTable m;
    EXPECT_EQ(m.Apply(c.text), 0);
    EXPECT_NE(std::string(BalanceLastDiagnostic()).find(c.message), std::string::npos) << BalanceLastDiagnostic();
    EXPECT_NE(std::string(BalanceLastDiagnostic()).find("Map variable error:\n"), std::string::npos);
  }
}

TEST(BalanceParse, ReplaceResetsAndOverlayKeeps) {
  TestTable t;
  // Writing row 1 raises the row count to 2, one more than the highest row used.
  ASSERT_EQ(t.Apply("Info.Count 4\nInfo.Name \"x\"\nPeepTypes[1].StartingCash 9\n"), 1);
  ASSERT_EQ(t.Apply("Info.Percent 5\n", LOAD_OVERLAY), 1);
  EXPECT_EQ(t.Int(2), 4);
  EXPECT_STREQ(t.Text(6), "x");
  EXPECT_EQ(t.Int(kPeepCount), 2);
  ASSERT_EQ(t.Apply("Info.Percent 6\n", LOAD_REPLACE), 1);
  EXPECT_EQ(t.Int(2), 0);
  EXPECT_EQ(t.Text(6), nullptr);
  EXPECT_EQ(t.Int(kPeepCount), 0);
  EXPECT_EQ(t.Int(3), 6);
}

// The importer's check must accept what the game reads and refuse what it refuses.
TEST(BalanceParse, AgreesWithTheImportersReadCheck) {
  // Both readers work from the same descriptions, so a difference can come only from how they read
  // the text.
  const std::vector<kvl::assets::SamRow> rows(std::begin(kRows), std::end(kRows));
  const std::string texts[] = {
      "Info.Scale 0." + std::string(97, '5') + "\n",
      "Info.Scale 0." + std::string(98, '5') + "\n",
      "Info.Ratio 1" + std::string(40, '0') + "\n",
      "Info.Scale 1" + std::string(40, '0') + "\n",
      "Info.HasQueue\t\t1\t\tremark\n",
      "PeepTypes[3].PreferredExcitement.StartingCash.BoredomThreshold 5 6 70\n",
      "# only a remark\n\n",
      "Dup.Twin 3000000000\n",
      "Dup.Twin 12a\n",
      "Info.Scale 1.2.3\n",
      "Info.Percent 101\n",
      "Info.Percent 100\n",
      "PeepTypes[4].StartingCash 1\n",
      "Info .Twin 1\n",
      "=Dup.Twin 1\n",
      "Info.Nothing 1\n",
      "Info.Name \"text\" and more\n",
      "Info.Name \"open\n",
      "Ride.Shape\n---\n.*@\n---\n\nDup.Twin 1\n",
      "Ride.Shape\n---\n.....................\n---\n",
      "Ride.Shape\n---\n--\n---\n",
      "Fence.Outline\n---\nO n 7\n---\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TestTable t;
    const bool gameReads = t.Apply(text) == 1;
    // SamUnreadableLine answers 0 when it refuses nothing. Only acceptance is compared, so a text
    // both sides wrongly accept or refuse would pass here; the expected results are set by the
    // tests above.
    EXPECT_EQ(gameReads, kvl::assets::SamUnreadableLine(rows, text) == 0);
  }
}

class BalanceLoad : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    // gExitError is global and keeps the last failure, so it is cleared before each test that
    // looks at mSet.
    gExitError = {};
  }
};

TEST_F(BalanceLoad, ByPathAndFromAnOpenFile) {
  Put(game(), "data/empty.sam", "");
  Put(game(), "data/one.sam", "Info.Count 4\n");
  TestTable t;
  ASSERT_EQ(t.Apply("Info.Percent 9\n"), 1);
  EXPECT_EQ(t.Load("data:empty.sam", LOAD_REPLACE), 1);  // an empty file leaves the table alone
  EXPECT_EQ(t.Int(3), 9);
  EXPECT_EQ(t.Load("data:missing.sam", LOAD_OVERLAY), 0);
  EXPECT_EQ(gExitError.mSet, 0);  // a missing overlay is silent
  EXPECT_EQ(t.Load("data:one.sam", LOAD_REPLACE), 1);
  EXPECT_EQ(t.Int(2), 4);
  // Percent was 9 and one.sam does not name it, so the 0 shows that the replacing load reset the
  // table first.
  EXPECT_EQ(t.Int(3), 0);
  EXPECT_EQ(t.Load("data:missing.sam", LOAD_REPLACE), 0);
  EXPECT_EQ(gExitError.mSet, 1);
  EXPECT_EQ(gExitError.mKind, CExitError::kFileMissing);
  EXPECT_STREQ(gExitError.mText, "data:missing.sam");

  // The path is found as every game file is: letter case aside, the user folder's copy first, and
  // a folder is no balance file.
  Put(game(), "data/Levels/Park1/Rides.sam", "Info.Count 6\n");
  Put(game(), "data/both.sam", "Info.Count 7\n");
  // The user copy differs in letter case from the game's, and its 8 must still win over the 7.
  Put(user(), "DATA/Both.SAM", "Info.Count 8\n");
  std::filesystem::create_directories(game() / "data/folder.sam");
  struct Row {
    const char* path;
    int answer;
    int count;
  };
  const Row rows[] = {
      {"data:levels:park1:rides.sam", 1, 6},
      {"KVL:Korvo Data:DATA:LEVELS:PARK1:RIDES.SAM", 1, 6},
      {"DATA\\levels\\PARK1\\rides.SAM", 1, 6},
      {"data:both.sam", 1, 8},
      {"data:folder.sam", 0, -1},
      {"data:levels:park2:rides.sam", 0, -1},
  };
  // A theme's load looks its files up from folder listings: the answers are the same.
  for (const bool listed : {false, true}) {
    // Held in an optional so that the scope exists only in the second pass and ends with it.
    std::optional<kvl::ListingScope> scope;
    if (listed) scope.emplace();
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.path) + (listed ? " (listed)" : ""));
      TestTable table;
      // Cleared for each row, or the failure of one path would still be set when the next is
      // checked.
      gExitError = {};
      EXPECT_EQ(table.Load(r.path, LOAD_REPLACE), r.answer);
      if (r.answer == 1) {
        EXPECT_EQ(table.Int(2), r.count);
      }
      EXPECT_EQ(gExitError.mSet, r.answer == 1 ? 0 : 1);
    }
  }

  // Open and OpenFile answer 0 for success, while Load answers 1.
  wml::FileSystem::CDiscFileStorage storage;
  ASSERT_EQ(storage.Open("data"), 0);
  wml::FileSystem::CFile empty, one;
  ASSERT_EQ(storage.OpenFile(empty, "empty.sam", wml::FileSystem::kModeRead), 0);
  EXPECT_EQ(t.Load("empty.sam", empty, LOAD_REPLACE), 0);  // an open empty file fails
  ASSERT_EQ(storage.OpenFile(one, "one.sam", wml::FileSystem::kModeRead), 0);
  EXPECT_EQ(t.Load("one.sam", one, LOAD_OVERLAY), 1);
}

TEST(ShellTables, DescriptionsAndSlots) {
  struct Table {
    const BalanceDescription* rows;
    int count;
  } tables[] = {{gSoundBalanceDescriptions, 28},     {gOnlineBalanceDescriptions, 16},
                {gOptionsBalanceDescriptions, 32},   {gResolutionBalanceDescriptions, 4},
                {gHoardingsBalanceDescriptions, 5},  {gMainBalanceDescriptions, 284}};
  // The count includes the closing row, so it must be updated whenever a description is added or
  // removed.
  for (const Table& t : tables) EXPECT_EQ(t.rows[t.count - 1].kind, BALANCE_END) << t.rows[0].name;

  // The named slots follow the descriptions.
  struct Slot {
    CBalanceTable* table;
    const char* group;
    const char* field;
    int slot;
  } slots[] = {
      {&gSoundBalance, "DefaultVolume", "MUSIC", SOUND_MUSIC},
      {&gSoundBalance, "ChannelInfo", "SWITCH", SOUND_CHANNEL_SWITCH},
      {&gOnlineBalance, "OnlineInfo", "ComplainEmail", ONLINE_COMPLAINEMAIL},
      {&gOptionsBalance, "GameOptions", "PARTICLEDENSITY", OPTIONS_PARTICLEDENSITY},
      {&gResolutionBalance, "Res", "RESOLUTION", RESOLUTION_RESOLUTION},
  };
  for (const Slot& s : slots) {
    int entry = -1;
    // The field may sit in a plain group or in a table, and a table wants a row, so the lookup is
    // tried without one and then with row 0.
    ASSERT_TRUE(s.table->LocateBalanceTableRow(s.group, s.field, &entry, 0, 0) ||
                s.table->LocateBalanceTableRow(s.group, s.field, &entry, 1, 0))
        << s.field;
    // The reference points into the value array, so subtracting the start of the array gives the
    // slot number to compare with the named constant.
    EXPECT_EQ(s.table->Refs()[entry].value - s.table->GetBalanceValuesStart(), s.slot) << s.field;
  }
  EXPECT_EQ(gOptionsBalance.Int(OPTIONS_PARTICLEDENSITY), 500);

  // A local array because Parse needs writable text. LOAD_OVERLAY keeps the global sound table
  // from being reset.
  char sound[] = "SoundInfo.SOUNDON 2\n";
  EXPECT_EQ(gSoundBalance.Parse("sound.sam", sound, LOAD_OVERLAY), 0);  // out of its range
}

}  // namespace
