// List controls: the row store (growth, hierarchy, sorting, finding, removing) and the display
// (row windows, scrolling, the current row, hovering, clicks and the header buttons).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/interface/InterfaceListBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/UI_Base.h"
#include "tests/game/interface/widget_support.h"

using namespace uitest;

namespace {

// Num and Txt each fill the member that matches the column type, LCTYPE_NUMBER or LCTYPE_TEXT,
// starting from an initialised cell.
LCWord Num(int32_t n) {
  LCWord w{};
  w.number = n;
  return w;
}
LCWord Txt(const char16_t* t) {
  LCWord w{};
  w.text = t;
  return w;
}

class ListStore : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    panel = Make(nullptr, 1, 0, 0, 1000, 1000);
  }
  // Builds the list through the panel, so its notices go there with the id 4 given here. The
  // columns must exist before their types are set; types are given from column 0 on, and an empty
  // list leaves the defaults. At 300 by 200, it shows ten rows of height 20.
  InterfaceListControl2* MakeList(uint32_t extra, int32_t columns, std::initializer_list<uint16_t> types = {}) {
    auto* list = static_cast<InterfaceListControl2*>(panel->CreateObject(7, UIATTR_SHOWN | extra, 4, 0, 0, 300, 200));
    list->SetColumns(columns);
    int32_t c = 0;
    for (uint16_t t : types) list->SetColumnType(c++, t);
    return list;
  }
  std::u16string TextAt(InterfaceListControl2* list, int32_t index, int32_t column = 0) {
    LCWord w{};
    list->GetItem(index, column, &w);
    // A string cannot be built from a null pointer, so a cell without text reads as empty, and the
    // two cannot be told apart here.
    return w.text ? std::u16string(w.text) : std::u16string();
  }
  int32_t DataAt(InterfaceListControl2* list, int32_t index) {
    // If GetData writes nothing, -99 comes back, a value no test stores as data.
    int32_t v = -99;
    list->GetData(index, &v);
    return v;
  }
  InterfaceWindow* panel = nullptr;
};

// Rows outside the window tree, as panels make them, a picture over the list.
InterfaceWindow* LooseRow(InterfaceListControl2* list) { return new InterfaceWindow(list, 0x1, 0, 0, 0, 300, 40); }

TEST_F(ListStore, TheHighestDepthCountsAListAtItsRowsDepth) {
  InterfaceListControl2* list = MakeList(0, 1, {LCTYPE_TEXT});
  list->setZ(10);
  list->SetColumnFormatsAll(LooseRow, nullptr);
  // Makes the next check meaningful: were the two depths equal, an answer based on the list's own
  // depth would pass as well.
  ASSERT_GT(list->GetZOfEntries(), list->mDepth);
  EXPECT_EQ(UI_GetHighestZ(nullptr, nullptr), list->GetZOfEntries() + 1) << "a window stacked on top covers the rows";
}

TEST_F(ListStore, TheTwentyFirstRowGrowsTheArrayKeepingTheRows) {
  InterfaceListControl2* list = MakeList(0, 1);
  for (int32_t i = 0; i < 20; ++i) {
    LCWord cells[1] = {Num(i * 3)};
    list->AddItem(cells, 100 + i, -1, 0);
  }
  // A row takes its columns plus four slots, five here, and the array starts with room for 20
  // rows. The next row makes room for ten more, 150 slots in all.
  EXPECT_EQ(list->mAllocated, 20 * 5);
  LCWord cells[1] = {Num(60)};
  list->AddItem(cells, 120, -1, 0);
  EXPECT_EQ(list->mAllocated, 30 * 5);
  EXPECT_EQ(list->GetCount(), 21);
  for (int32_t i = 0; i <= 20; ++i) {
    EXPECT_EQ(list->FindData(100 + i), i);
    EXPECT_EQ(list->GetIndexedEntry(i), i * 5);  // rows keep their indices
  }
  // A null cell array adds no row and returns -1.
  EXPECT_EQ(list->AddItem(nullptr, 0, -1, 0), -1);
}

TEST_F(ListStore, SortedInsertsOrderTextAndKeepEqualKeysInOrder) {
  InterfaceListControl2* list = MakeList(UIATTR_LC_SORTABLE, 1, {LCTYPE_TEXT});
  int32_t data = 0;
  for (const char16_t* t : {u"b", u"a", u"c", u"a"}) {
    LCWord cells[1] = {Txt(t)};
    list->AddItem(cells, data++, -1, 0);
  }
  EXPECT_EQ(TextAt(list, 0), u"a");
  EXPECT_EQ(DataAt(list, 0), 1);
  EXPECT_EQ(DataAt(list, 1), 3);  // the equal key added later stays behind
  EXPECT_EQ(TextAt(list, 2), u"b");
  EXPECT_EQ(TextAt(list, 3), u"c");
  // FindString counts columns from 1, whereas TextAt counts from 0. The order is now a, a, b, c,
  // so b is at index 2.
  EXPECT_EQ(list->FindString(u"b", 1), 2);
  EXPECT_EQ(list->FindString(u"bb", 1), -1);
}

TEST_F(ListStore, SetSortTellsTheParentAndSortsOnce) {
  InterfaceListControl2* list = MakeList(0, 2, {LCTYPE_NUMBER, LCTYPE_NUMBER});
  for (int32_t k : {5, 9, 1, 9}) {
    LCWord cells[2] = {Num(0), Num(k)};
    // The data value holds the key and the order of arrival: 50, 91, 12, 93. That makes the order
    // of the two nines visible after sorting.
    list->AddItem(cells, k * 10 + list->GetCount(), -1, 0);
  }
  // The size of the key names the column, counted from 1, and its sign the direction, so -2 is the
  // second column descending. The parent hears 2 first and then -2.
  list->SetSort(-2, true);
  EXPECT_EQ(TraceOnly({1030}), (std::vector<TracedMessage>{{panel, 1030, 4, 2}, {panel, 1030, 4, -2}}));
  std::vector<int32_t> order;
  for (int32_t i = 0; i < 4; ++i) order.push_back(DataAt(list, i));
  EXPECT_EQ(order, (std::vector<int32_t>{91, 93, 50, 12}));  // stable among the two nines
  Trace().clear();
  // Setting the key already in use must send no notice.
  list->SetSort(-2, true);
  EXPECT_TRUE(TraceOnly({1030}).empty());
}

TEST_F(ListStore, ChildRowsShowUnderTheirParentAndGoWithIt) {
  InterfaceListControl2* list = MakeList(0, 1);
  for (int32_t i = 0; i < 3; ++i) {
    LCWord cells[1] = {Num(i)};
    list->AddItem(cells, i, -1, 0);
  }
  LCWord child[1] = {Num(7)};
  // The third argument is the index of the parent row, -1 for top level. A child goes below its
  // parent's existing children, giving data 0, 70, 71, 1, 2 after both adds.
  list->AddItem(child, 70, 0, 0);
  EXPECT_EQ(list->FindData(70), 1);
  list->AddItem(child, 71, 0, 0);
  EXPECT_EQ(list->FindData(71), 2);
  EXPECT_EQ(list->FindData(1), 3);
  list->RemoveItem(1);  // the first of the two children
  EXPECT_EQ(list->FindData(71), 1);
  list->AddItem(child, 72, 0, 0);
  EXPECT_EQ(list->GetCount(), 5);
  // The rows are 0, 71, 72, 1, 2 at this point; taking out the first removes three and leaves 1
  // and 2.
  EXPECT_EQ(list->RemoveItem(0), 1);  // with its two children
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->FindData(1), 0);
  EXPECT_EQ(list->FindData(71), -1);
  // Two rows are left, so index 2 is past the end and nothing is removed.
  EXPECT_EQ(list->RemoveItem(2), 0);
  // Freed rows are used again.
  for (int32_t i = 0; i < 17; ++i) list->AddItem(child, 200 + i, -1, 0);
  EXPECT_EQ(list->mAllocated, 20 * 5);
}

TEST_F(ListStore, FindStringOnANumberColumnAndChangeItem) {
  InterfaceListControl2* list = MakeList(0, 2, {LCTYPE_NUMBER, LCTYPE_TEXT});
  LCWord cells[2] = {Num(4), Txt(u"four")};
  list->AddItem(cells, 4, -1, 0);
  EXPECT_EQ(list->FindString(u"four", 1), -1);
  EXPECT_EQ(list->FindString(u"four", 2), 0);
  EXPECT_EQ(list->FindString(u"four", 9), 0);  // clamped to the last column
  LCWord changed[2] = {Num(5), Txt(u"five")};
  // The third argument is a bit mask of columns: 0 leaves the text alone, and 3 covers both
  // columns.
  list->ChangeItem(0, changed, 0, 1);
  EXPECT_EQ(TextAt(list, 0, 1), u"four");
  list->ChangeItem(0, changed, 3, 0);
  EXPECT_EQ(TextAt(list, 0, 1), u"five");
  LCWord n{};
  list->GetItem(0, 0, &n);
  EXPECT_EQ(n.number, 5);
  list->RemoveAllItems();
  EXPECT_EQ(list->GetCount(), 0);
  // With no rows left, GetData returns 0 and a null target does no harm.
  EXPECT_EQ(list->GetData(0, nullptr), 0);
}

// A plain model of sorted insertion: a new top-level row goes before the first row it sorts before
// (on the sort column, strictly), else last; a row without text is one every new row sorts before.
struct SortModelRow {
  int32_t keys[2];
  const char16_t* text;
  // Identifies the row when the model is compared with the list, since keys and texts repeat.
  int32_t data;
};

bool SortModelBefore(const SortModelRow& mine, const SortModelRow& theirs, int32_t column, bool descending,
                     bool text) {
  if (text) {
    if (!theirs.text) return true;
    const std::u16string a = mine.text ? mine.text : u"", b = theirs.text;
    // Descending swaps the operands instead of negating the result. Negating would make equal keys
    // count as before, and a new row would land ahead of its equals instead of behind them.
    return descending ? b < a : a < b;
  }
  return descending ? theirs.keys[column] < mine.keys[column] : mine.keys[column] < theirs.keys[column];
}

// Walks from the top and stops at the first row the new one sorts before; if there is none, at
// ends up as the size and the row goes last. The slow walk is the yardstick for the list's faster
// search.
void SortModelInsert(std::vector<SortModelRow>& rows, const SortModelRow& row, int32_t column, bool descending,
                     bool text = false) {
  size_t at = 0;
  while (at < rows.size() && !SortModelBefore(row, rows[at], column, descending, text)) ++at;
  rows.insert(rows.begin() + static_cast<long>(at), row);
}

// Sorted insertion searches the rows by halves while they are known to be in order; whatever
// happened to them before (many equal keys, changed keys, a sort key set without sorting, a sort,
// removals, growth step after step), every row lands where the plain walk would put it.
TEST_F(ListStore, SortedInsertsLandWhereTheWalkPutsThemThroughChangesAndGrowth) {
  InterfaceListControl2* list = MakeList(UIATTR_LC_SORTABLE, 2);
  std::vector<SortModelRow> model;
  int32_t column = 0, most = 0, nextData = 0;
  bool descending = false;
  // A fixed seed gives the same keys on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto draw = [&seed](uint32_t range) {
    // Unsigned arithmetic wraps by definition, so the overflow here is harmless; the result is
    // drawn from the upper 16 bits.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % range);
  };
  // Gives the same row to the list and the model. The model uses column and descending, so a step
  // that changes the list's sort key must change these two before it adds rows.
  auto add = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // Keys from 0 to 19 over 300 rows repeat about 15 times each, which tests where equal keys
      // land.
      const SortModelRow row{{draw(20), draw(50)}, nullptr, nextData++};
      LCWord cells[2] = {Num(row.keys[0]), Num(row.keys[1])};
      list->AddItem(cells, row.data, -1, 0);
      SortModelInsert(model, row, column, descending);
      // Remembers the peak for the size check at the end. The rows reach 420, lose 3 and gain 60,
      // making 477; rounded up to 480 rows of six slots, that is 2880.
      most = std::max(most, list->GetCount());
    }
  };
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    // The counts must match before the loop indexes both sides. A failed ASSERT leaves this lambda
    // but not the test, so the later steps still run.
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(DataAt(list, static_cast<int32_t>(i)), model[i].data) << i;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on one another: each starts from the rows and the sort key the previous one
  // left.
  const Step steps[] = {
      {"equal keys, growth past many steps", [&] { add(300); }},
      {"changed keys break the order",
       [&] {
         for (int32_t at : {5, 100, 250}) {
           // Row 5 gets -1, and rows 100 and 250 get 100, values outside the drawn range, so the
           // rows stay in place but out of order. Mask 1 changes the first column alone, and the
           // model likewise keeps keys[1].
           LCWord cells[2] = {Num(at % 2 ? -1 : 100), Num(0)};
           list->ChangeItem(at, cells, 1, 0);
           model[static_cast<size_t>(at)].keys[0] = cells[0].number;
         }
         add(60);
       }},
      {"a sort key set without sorting",
       [&] {
         // The rows stay in their old order while new ones are compared on the second column,
         // descending, so the list cannot count on sorted rows.
         list->SetSort(-2, false);
         column = 1;
         descending = true;
         add(60);
       }},
      {"sorted, then rows removed",
       [&] {
         list->Sort();  // the key is set already, so SetSort would not sort
         // The sort must be stable, because the list keeps equal keys in their existing order too.
         std::stable_sort(model.begin(), model.end(), [](const SortModelRow& a, const SortModelRow& b) {
           return b.keys[1] < a.keys[1];
         });
         // Each index applies to the rows left by the removal before it, on both sides alike.
         for (int32_t at : {0, 17, 200}) {
           list->RemoveItem(at);
           model.erase(model.begin() + at);
         }
         add(60);
       }},
      {"emptied and filled again", [&] {
         // Emptying the list keeps its sort key, so the new rows are still placed by the second
         // column, descending.
         list->RemoveAllItems();
         model.clear();
         add(40);
       }},
  };
  for (const Step& step : steps) {
    step.change();
    same(step.name);
  }
  // Growth went ten rows at a time and freed rows were used again.
  EXPECT_EQ(list->mAllocated, (20 + (most - 20 + 9) / 10 * 10) * 6);
  for (int32_t i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->FindData(model[static_cast<size_t>(i)].data), i);
}

TEST_F(ListStore, SortedTextInsertsGoBeforeRowsWithoutText) {
  InterfaceListControl2* list = MakeList(UIATTR_LC_SORTABLE, 1, {LCTYPE_TEXT});
  std::vector<SortModelRow> model;
  // Null and empty text differ here. Ascending, m, b, null, b gives b, null, b, m: the null row
  // compares as empty and goes first, then the second b goes before it because it has no text.
  const char16_t* const texts[] = {u"m", u"b", nullptr, u"b", u"", u"z", u"a", nullptr, u"bb", u"b", u"", u"n"};
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    list->RemoveAllItems();
    model.clear();
    // The list is empty at this point, so setting the key without sorting leaves no rows out of
    // order.
    list->SetSort(descending ? -1 : 1, false);
    int32_t data = 0;
    for (const char16_t* t : texts) {
      LCWord cells[1] = {Txt(t)};
      list->AddItem(cells, data, -1, 0);
      SortModelInsert(model, SortModelRow{{0, 0}, t, data++}, 0, descending, true);
    }
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(DataAt(list, static_cast<int32_t>(i)), model[i].data) << i;
  }
}

// ---- Display

std::vector<TracedMessage>* gCellMessages = nullptr;

// Records message 1027 and passes every message on, so the windows still behave as usual.
// gCellMessages must point to a list before any cell gets a message.
int32_t CellHandler(InterfaceWindow* w, int32_t message, int32_t first, int32_t second) {
  if (message == 1027) gCellMessages->push_back({w, message, first, second});
  return UI_DefaultWindowCallback(w, message, first, second);
}

// Makes one row in two parts: the row window serves the first column, and a child window beside it
// the second. Its height of 20 becomes the list's row height, and the recording object lets a test
// see what the first column was told to draw.
InterfaceWindow* MakeRow(InterfaceListControl2* list) {
  InterfaceWindow* row = list->CreateObject(1, UIATTR_SHOWN, 100, 0, 0, 100, 20);
  row->SetCallbackFunction(CellHandler);
  row->SetClientDrawObject(new RecordingDrawObject());
  InterfaceWindow* cell = row->CreateObject(1, UIATTR_SHOWN, 101, 100, 0, 200, 20);
  cell->SetCallbackFunction(CellHandler);
  return row;
}

class ListDisplay : public ListStore {
 protected:
  void SetUp() override {
    ListStore::SetUp();
    // Each test has its own fixture object, so the global is pointed at the current one's cells
    // every time.
    gCellMessages = &cells;
  }
  InterfaceListControl2* MakeShown(uint32_t extra, int32_t rows, uint16_t firstType = LCTYPE_NUMBER) {
    InterfaceListControl2* list = MakeList(UIATTR_LC_SCROLLBAR | extra, 2, {firstType, LCTYPE_NUMBER});
    list->SetColumnPos(0, 0, 100);
    list->SetColumnPos(1, 100, 300);
    list->SetColumnType(0, firstType);
    list->SetColumnType(1, LCTYPE_NUMBER);
    list->SetColumnFormatsAll(MakeRow, nullptr);
    for (int32_t i = 0; i < rows; ++i) {
      LCWord row[2] = {firstType == LCTYPE_TEXT ? Txt(u"row") : Num(i), Num(i)};
      // Data starts at 1000, so a data value cannot be mistaken for a row index.
      list->AddItem(row, 1000 + i, -1, 0);
    }
    // Delivers what filling the list caused and then empties both records, so a test sees only the
    // effects of its own actions.
    Pump();
    Trace().clear();
    cells.clear();
    return list;
  }
  std::vector<TracedMessage> cells;
};

TEST_F(ListDisplay, RowsScrollRangeAndSetCurrent) {
  InterfaceListControl2* list = MakeShown(0, 25);
  EXPECT_EQ(list->mRowHeight, 20);
  EXPECT_EQ(list->mVisibleRows, 10);
  auto* bar = static_cast<InterfaceScrollBar*>(list->GetWindow(1));
  // 25 rows with 10 visible leave 15 as the furthest top row. The bar holds that as its minimum
  // and 0 as its maximum.
  EXPECT_EQ(bar->mMin, 15);
  EXPECT_EQ(bar->mMax, 0);
  EXPECT_EQ(list->GetCurrent(), 0);  // the first row became current
  list->SetCurrent(24);
  // Row 24 is brought in as the last visible row, so the top becomes 24 - 9 = 15.
  EXPECT_EQ(list->mTop, 15);
  EXPECT_EQ(list->GetCurrent(), 24);
  EXPECT_EQ(list->GetCurrent() - list->mTop, 9);
  EXPECT_EQ(bar->GetValue(), 15);
  Pump();
  EXPECT_EQ(To(panel, {1029}), (std::vector<TracedMessage>{{panel, 1029, 15, 24}}));
  EXPECT_EQ(To(panel, {1025}), (std::vector<TracedMessage>{{panel, 1025, 4, 24}}));
  // Each shown cell heard its row's data value before it was filled.
  ASSERT_FALSE(cells.empty());
  // The first cell filled belongs to the new top row 15, whose data is 1000 + 15.
  EXPECT_EQ(cells.front().second, 1015);
  Trace().clear();
  list->SetCurrent(-1);
  Pump();
  EXPECT_EQ(To(panel, {1025}), (std::vector<TracedMessage>{{panel, 1025, 4, -1}}));
}

TEST_F(ListDisplay, HoverMovesTheCurrentRowAndAClickActivates) {
  InterfaceListControl2* list = MakeShown(UIATTR_LC_HOVER, 8);
  // A y of 65 divided by the row height 20 falls in row 3; the pointer move alone makes that row
  // current.
  Deliver(list, 65539, At(50, 3 * 20 + 5), 0);
  EXPECT_EQ(list->GetCurrent(), 3);
  Deliver(list, 69638, 0, At(50, 3 * 20 + 5));
  EXPECT_EQ(To(panel, {1028, 1024}), (std::vector<TracedMessage>{{panel, 1028, 4, 0}, {panel, 1024, 4, 3}}));
}

TEST_F(ListDisplay, AClickBelowTheRowsClearsOnlyWithTheAttribute) {
  InterfaceListControl2* list = MakeShown(0, 3);
  // Three rows of 20 end at y 60, so a click at 150 hits none of them.
  Deliver(list, 69638, 0, At(50, 150));
  EXPECT_EQ(list->GetCurrent(), 0);
  InterfaceListControl2* clearing = MakeShown(UIATTR_LC_CLEAR_OUTSIDE, 3);
  Deliver(clearing, 69638, 0, At(50, 150));
  EXPECT_EQ(clearing->GetCurrent(), -1);
  EXPECT_EQ(To(panel, {1025}), (std::vector<TracedMessage>{{panel, 1025, 4, -1}}));
}

TEST_F(ListDisplay, AHeaderClickedTwiceSortsUpThenDown) {
  InterfaceListControl2* list = MakeShown(UIATTR_LC_SORTABLE, 5);
  // Button 17 belongs to the second column, as the reported key 2 shows. A second click on it
  // flips the sign to -2, which puts the highest number, data 1004, on top.
  Deliver(list, 256, 17, 0);
  Deliver(list, 256, 17, 0);
  EXPECT_EQ(To(panel, {1030}), (std::vector<TracedMessage>{{panel, 1030, 4, 2}, {panel, 1030, 4, -2}}));
  EXPECT_EQ(DataAt(list, 0), 1004);
}

TEST_F(ListDisplay, ChildRowsAreIndentedTwentyUnitsPerLevel) {
  InterfaceListControl2* list = MakeShown(0, 1, LCTYPE_TEXT);
  LCWord row[2] = {Txt(u"child"), Num(0)};
  list->AddItem(row, 2000, 0, 0);
  // Its parent is row 1, itself a child of row 0, so this row lies two levels down and its text
  // should move by 2 * 20 = 40.
  list->AddItem(row, 3000, 1, 1);
  auto* third = static_cast<RecordingDrawObject*>(list->mRowWindows[2]->GetClientDrawObject());
  bool indented = false;
  // Looks through all the reports, since the one with the offset need not be the last.
  for (const auto& s : third->seen) {
    if (s.mask == 0xC000 && s.text.offsetX == 40) indented = true;
  }
  EXPECT_TRUE(indented);
}

TEST_F(ListDisplay, KeysAndWheelMoveThroughTheList) {
  InterfaceListControl2* list = MakeShown(UIATTR_LC_KEYS, 25);
  Deliver(list, 65546, 0x2300, 0);
  EXPECT_EQ(list->GetCurrent(), 24);
  Deliver(list, 65546, 0x2400, 0);
  EXPECT_EQ(list->GetCurrent(), 0);
  EXPECT_EQ(list->mTop, 0);
  // A negative wheel amount moves down the list: -3 takes the top row from 0 to 3.
  Deliver(list, 65549, -3, 0);  // the bar's value is the top row
  EXPECT_EQ(list->mTop, 3);
}

TEST_F(ListDisplay, ATallerListGetsRoomForItsExtraRowWindows) {
  InterfaceListControl2* list = MakeShown(0, 25);
  list->SetListRect(0, 0, 300, 400);
  // The formats are set again after the resize so that rows exist for the new height: 400 / 20
  // gives 20, the last starting at 19 * 20 = 380.
  list->SetColumnFormatsAll(MakeRow, nullptr);
  ASSERT_EQ(list->mVisibleRows, 20);
  for (int32_t j = 0; j < 20; ++j) ASSERT_NE(list->mRowWindows[j], nullptr);
  EXPECT_EQ(list->mRowWindows[19]->mPosition.top, 380);
}

class ListBoxes : public Harness {};

TEST_F(ListBoxes, EmptyListBoxAndItsScrollBar) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 1000, 1000);
  auto* box = static_cast<InterfaceListBox*>(panel->CreateObject(4, UIATTR_SHOWN | UIATTR_LIST_SCROLLBAR, 3, 0, 0, 400, 300));
  // The rows are inset by 4 units, and on the right 52 units stay free beside the scroll bar.
  EXPECT_TRUE(box->mListRect.SameAs(CoolRect(4, 4, 348, 296)));
  EXPECT_EQ(box->GetIndexedEntry(0), nullptr);
  auto* bar = static_cast<InterfaceScrollBar*>(box->GetWindow(1));
  ASSERT_NE(bar, nullptr);
  // Enables the bar and gives it a range by hand, so that emptying the box has something to undo.
  bar->Enable(1);
  bar->SetMinMax(0, 5);
  box->RemoveAllItems();
  EXPECT_NE(bar->GetAttr() & UIATTR_DISABLED, 0u);
  EXPECT_EQ(bar->mMax, 0);
  Settle();
  // A click in an empty box selects nothing and sends the panel neither 512 nor 513.
  Deliver(box, 69638, 0, At(10, 10));
  EXPECT_EQ(box->mSelected, -1);
  EXPECT_TRUE(To(panel, {513, 512}).empty());
}

}  // namespace
