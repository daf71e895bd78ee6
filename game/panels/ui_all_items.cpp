/*
 * Shows the park's attractions as one sortable table inside a panel and swaps that table when
 * another kind is picked. CreateAllItemsPanel builds the window tree from a packed script, then
 * BuildTable replaces the list child, sets how its cells are drawn and walks the world's things
 * through a fill callback that adds the rows. Rows are tied to things by a row word rather than a
 * pointer, and gItemThings turns such a word back into a live object when a row is refreshed,
 * coloured or clicked. A timer on the list rewrites the figures in place. The panel and list
 * pointers are dropped when their windows report message 20, while the kind and the sort codes
 * outlive the panel.
 */
#include "game/panels/ui_all_items.h"

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_lists.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/world/world.h"

InterfaceWindow* gAllItemsPanel = nullptr;
// Null while a table is being replaced. BuildTable sets it just before filling, because the fill
// callbacks receive only the thing and reach the list through this global.
InterfaceListControl2* gAllItemsList = nullptr;
int32_t gAllItemsListType = 0;
int32_t gAllRidesSort = 1, gAllShopsSort = 1, gAllShowsSort = 1, gAllFeaturesSort = 1;
// Zero means not measured yet; the first row that is formatted fills it in and later rows reuse
// it.
int16_t gAllItemsRowHeight = 0;

namespace {

using Rect = UIScriptWords::Rect;

// Names the timer both when it is set and when message 16 reports it, so the two uses must agree.
constexpr int32_t kRefreshTimer = 524419;
// The advisor message shown when the panel opens and cancelled when it goes.
constexpr int32_t kAdvice = 191;

// Cells of a row: up to six columns.
struct ItemCells {
  // Starts zeroed, so columns that a kind does not fill hold nothing stale. Cell 0 is the name;
  // the figures start at cell 1.
  LCWord cells[6] = {};
};

// Holds the things behind the current rows. It has to be emptied whenever the list is replaced or
// destroyed, and it can still give the row word of a thing that GetThing no longer finds.
UIListThings gItemThings;

bool IsObjectModel(uint8_t model) { return model == CThing::MODEL_OBJECT; }

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid and the layout note at the end can ask for it at whatever moment it runs.
const std::vector<int16_t>& AllItemsScript() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kAllItemsPanelId, {186, 30, 2018, 1007}, -1, 0xf76e4200u},
      {1, 1, 0x1, kAllItemsFrameId, {239, 179, 1835, 902}, -1, 0xbea849acu},
      {2, 8, 0x11, kAllItemsKindsId, {1280, 192, 1745, 300}},
      {3, 2, 0x11, kAllItemsRidesButton, {1283, 195, 1386, 297}, 101, 0x3893543eu},
      {3, 2, 0x11, kAllItemsShowsButton, {1402, 195, 1504, 297}, 103, 0x3a09e309u},
      {3, 2, 0x11, kAllItemsShopsButton, {1521, 195, 1623, 297}, 102, 0x3a09e1c0u},
      {3, 2, 0x11, kAllItemsFeaturesButton, {1640, 195, 1742, 297}, 104, 0x819678f6u},
      {1, 1, 0x1, kAllItemsTitleId, {809, 74, 1281, 153}},
      {1, 2, 0x1, -2, {1889, 818, 1972, 901}, 1, 0, "b_okay"},
      {1, 2, 0x1, kAllItemsParkStatusButton, {1866, 360, 1968, 462}, 111, 0, "b_pkinfo"},
      {1, 2, 0x1, kAllItemsStaffButton, {1866, 467, 1968, 570}, 112, 0xb40d8750u},
      {1, 2, 0x1, kAllItemsVisitorsButton, {1866, 575, 1968, 677}, 113, 0x1552035eu},
  });
  return words;
}

// One list script: the list with its columns, the standard scroll bar and the column buttons.
std::vector<int16_t> ListScript(Rect list, Rect area, std::vector<std::pair<int16_t, int16_t>> columns,
                                const std::vector<Rect>& buttons) {
  std::vector<UIScriptRow> rows = {
      {0, 7, 0x291, kAllItemsListId, list, -1, 0, nullptr, nullptr, area, std::move(columns)},
      {1, kRowListScrollBar, 0, 1, {1766, 384, 1825, 811}, -1, 0, nullptr, "!slider"},
      {2, kRowScrollDown, 0, 2, {1765, 815, 1825, 876}, -1, 0x17d4fb0fu},
      {2, kRowThumb, 0, 3, {1758, 549, 1825, 616}, -1, 0x86cb3e31u},
      {2, kRowScrollUp, 0, 1, {1765, 318, 1825, 379}, -1, 0x1bf11a8au},
  };
  // Column buttons get the ids 16, 17 and so on, from left to right. BuildTable finds them by the
  // same numbers, so there must be a button for each heading of the kind.
  for (size_t i = 0; i < buttons.size(); ++i)
    rows.push_back({1, kRowColumnButton, 0x1, static_cast<int32_t>(16 + i), buttons[i]});
  return UI_ScriptOfRows(rows);
}

// Also serves the shops, which have the same five column positions; only the cell types and
// headings differ.
const std::vector<int16_t>& RidesScript() {
  static const std::vector<int16_t> words =
      ListScript({266, 318, 1825, 876}, {275, 428, 1739, 875},
                 {{275, 654}, {671, 849}, {868, 1140}, {1167, 1439}, {1466, 1739}},
                 {{266, 318, 659, 423}, {667, 318, 853, 423}, {858, 317, 1149, 422}, {1158, 317, 1449, 422},
                  {1457, 317, 1748, 422}});
  return words;
}

const std::vector<int16_t>& ShowsScript() {
  static const std::vector<int16_t> words =
      ListScript({261, 318, 1825, 876}, {273, 428, 1741, 876},
                 {{273, 597}, {608, 786}, {806, 1024}, {1047, 1264}, {1286, 1504}, {1525, 1741}},
                 {{261, 318, 597, 423}, {604, 318, 790, 423}, {798, 318, 1031, 423}, {1039, 318, 1272, 423},
                  {1279, 318, 1512, 423}, {1516, 318, 1749, 423}});
  return words;
}

const std::vector<int16_t>& FeaturesScript() {
  static const std::vector<int16_t> words = ListScript({266, 318, 1825, 876}, {275, 428, 1739, 875},
                                                        {{274, 1093}, {1116, 1742}},
                                                        {{266, 318, 1100, 423}, {1111, 318, 1748, 423}});
  return words;
}

// Column headings per kind: text row and help row for buttons 16 onwards.
struct Heading {
  int32_t text, help;
};
// The entries run in column order, so the third heading of kind 2 is text row 94 with help row
// 107, placed on button 18. A kind outside 0 to 3 gets the ride headings.
const std::vector<Heading>& Headings(int32_t kind) {
  static const std::vector<Heading> table[4] = {
      {{82, 105}, {83, 106}, {84, 107}, {85, 108}, {86, 109}},
      {{87, 105}, {88, 584}, {89, 585}, {90, 586}, {91, 587}},
      {{92, 105}, {93, 584}, {94, 107}, {95, 585}, {96, 586}, {97, 587}},
      {{98, 105}, {99, 588}},
  };
  return table[kind < 0 || kind > 3 ? 0 : kind];
}

// Returns a reference so that one function serves both directions: BuildTable reads the stored
// code and ListTemplateCallback writes the new one when the sort changes.
int32_t& SortOf(int32_t kind) {
  switch (kind) {
    case 1: return gAllShopsSort;
    case 2: return gAllShowsSort;
    case 3: return gAllFeaturesSort;
    default: return gAllRidesSort;
  }
}

// Must agree with the column pairs in the list scripts and with the cells that Figures fills: five
// for rides and shops, six for sideshows, two for features.
int32_t ColumnsOf(int32_t kind) { return kind == 2 ? 6 : kind == 3 ? 2 : 5; }

// The customers of the last 30 days as an unsigned count, saturated.
int32_t Customers(const CObject* object) {
  double sum = 0;
  object->mCustomersHistory.GetSumOfLast(sum, 30);
  uint32_t n = 0;
  // The limit is 2 to the power 32. Converting a double outside the target's range is undefined in
  // C++, so larger sums are pinned to the top value, while zero and negative sums leave n at 0.
  if (sum >= 4294967296.0)
    n = 0xFFFFFFFFu;
  else if (sum > 0)
    n = static_cast<uint32_t>(sum);
  return static_cast<int32_t>(n);
}

int32_t ExcitementBar(const CObject* object) {
  return UI_BarOfPercent(static_cast<uint8_t>(object->GetExcitementLevel(false)));
}
// Scales a percentage to a bar length of 0 to 1024 in whole numbers. Multiplying first keeps the
// precision: 33 gives 33792 / 100 = 337, whereas dividing first would give 0.
int32_t SatisfactionBar(const CObject* object) { return object->GetCustomerSatisfaction() * 1024 / 100; }

// Checks the model before casting, and gives null when there is no world or no analyser; Figures
// then shows a count of 0.
CParkAnalyser* Analyser() {
  CThing* analyser = gWorld ? gWorld->GetParkAnalyser() : nullptr;
  return analyser && analyser->GetModel() == CThing::MODEL_PARKANALYSER ? static_cast<CParkAnalyser*>(analyser)
                                                                          : nullptr;
}

// The figures of the kind's columns 1 onwards, from the object.
void Figures(int32_t kind, const CObject* object, ItemCells& row) {
  LCWord* c = row.cells;
  switch (kind) {
    case 0:
      c[1].number = Customers(object);
      c[2].number = ExcitementBar(object);
      c[3].number = UI_BarOfFloatPercent(object->mCondition);
      c[4].number = UI_BarOfPercent(static_cast<uint8_t>(object->GetRemainingLife()));
      break;
    case 1:
      c[1].number = Customers(object);
      c[2].number = object->GetProfitability();
      c[3].number = object->GetTotalRevenue();
      c[4].number = SatisfactionBar(object);
      break;
    case 2:
      c[1].number = Customers(object);
      c[2].number = ExcitementBar(object);
      c[3].number = object->GetProfitability();
      c[4].number = object->GetTotalRevenue();
      c[5].number = SatisfactionBar(object);
      break;
    default: {
      CParkAnalyser* analyser = Analyser();
      c[1].number = analyser ? analyser->NumberOfObjectInPark(object->mId) : 0;
      break;
    }
  }
}

// Null when the word no longer leads to a live object, so callers test the result before using it.
CObject* LiveObject(int32_t word) { return static_cast<CObject*>(gItemThings.Live(word, IsObjectModel)); }

// Whose figures a row shows: an upgrade shows its ride's while the ride stands, else its own.
CObject* FiguresSource(CObject* object) {
  if (!object || object->UpgradesWhat() == 0) return object;
  CThing* parent = GetThing(object->GetUpgradeParent());
  if (!parent || parent->IsDead() || parent->GetModel() != CThing::MODEL_OBJECT) return object;
  return static_cast<CObject*>(parent);
}

// With a parent, the new row is placed under the parent's row and takes the parent's figures but
// keeps its own name. If the parent has no row the item is left out, which is why the rides must
// be listed before their upgrades.
void AddItemToList(int32_t kind, CObject* thing, InterfaceListControl2* list, CObject* parent) {
  if (!thing || !list) return;
  ItemCells row;
  Figures(kind, parent ? parent : thing, row);
  row.cells[0].text = UIMain_GetObjectName(thing);
  int32_t at = -1;
  if (parent) {
    at = list->FindData(UI_RowWordOf(parent));
    if (at < 0) return;
  }
  // Noted under the thing's id so that AllItemsPanel_ItemGone can still find the row word once the
  // thing itself cannot be looked up.
  gItemThings.Note(thing);
  list->AddItem(row.cells, UI_RowWordOf(thing), at, 0);
}

int32_t FillAllRidesListCallback(CThing* thing) {
  AddItemToList(0, static_cast<CObject*>(thing), gAllItemsList, nullptr);
  return 1;
}
int32_t FillAllRidesListCallback_Upgrades(CThing* thing) {
  auto* upgrade = static_cast<CObject*>(thing);
  CThing* parent = GetThing(upgrade->GetUpgradeParent());
  // When the ride is missing or dead the upgrade is passed without a parent, so it becomes a row
  // of its own with its own figures instead of being dropped.
  const bool listed = parent && !parent->IsDead() && parent->GetModel() == CThing::MODEL_OBJECT;
  AddItemToList(0, upgrade, gAllItemsList, listed ? static_cast<CObject*>(parent) : nullptr);
  return 1;
}
int32_t FillAllShopsListCallback(CThing* thing) {
  AddItemToList(1, static_cast<CObject*>(thing), gAllItemsList, nullptr);
  return 1;
}
int32_t FillAllSideshowsListCallback(CThing* thing) {
  AddItemToList(2, static_cast<CObject*>(thing), gAllItemsList, nullptr);
  return 1;
}
int32_t FillAllFeaturesListCallback(CThing* thing) {
  AddItemToList(3, static_cast<CObject*>(thing), gAllItemsList, nullptr);
  return 1;
}

// Row windows of the kind being built (the format functions take no kind of their own).
int32_t gFormatKind = 0;

// Makes the window template for a row. The row window itself is column 0 and its children are
// columns 1 onwards in the order they are created, so the order in the table below matters more
// than the ids. Kind 9 children become bars and kind 1 children become numbers or money.
InterfaceWindow* AllItemsListLCFormat(InterfaceListControl2*) {
  if (gAllItemsRowHeight == 0) gAllItemsRowHeight = UI_ListFontRowHeight(gAllItemsFontIndex);
  const int16_t h = gAllItemsRowHeight;
  auto* row = new InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, h);
  row->SetCallbackFunction(AllItemsLCEntryHandler);
  struct Child {
    int16_t kind;
    int32_t id;
  };
  static const std::vector<Child> children[4] = {
      {{1, 4}, {9, 5}, {9, 6}, {9, 3}},
      {{1, 3}, {1, 4}, {1, 5}, {9, 6}},
      {{1, 2}, {9, 3}, {1, 4}, {1, 5}, {9, 6}},
      {{1, 4}},
  };
  for (const Child& c : children[gFormatKind < 0 || gFormatKind > 3 ? 0 : gFormatKind])
    row->CreateObject(c.kind, UIATTR_SHOWN, c.id, 0, 0, 100, h);
  return row;
}

// Gives each cell its drawing object by walking the children in column order. For sideshows this
// yields a number, a bar, two money cells and another bar, matching the five figures of that kind.
void AllItemsListLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(gAllItemsFontIndex));
  // Counts are centred, money right-justified, bars a gradient.
  int32_t column = 1;
  for (InterfaceWindow* cell = row->GetChild(); cell; cell = cell->GetNext(), ++column) {
    if (cell->WhatAmI() == 9) {
      UIMain_IndentClient(cell, 0, 10);
      cell->SetClientDrawObject(new InterfaceDrawEngineHGradient("ridestatbar.wct"));
      cell->SetValue(0);
      // The loop's step still runs on continue, so bars count as columns and the money test below
      // sees the right column number.
      continue;
    }
    // These are the profitability and total revenue cells: columns 2 and 3 for shops, and one
    // further along for sideshows because their excitement bar comes first.
    const bool money = (gFormatKind == 1 && (column == 2 || column == 3)) || (gFormatKind == 2 && (column == 3 || column == 4));
    if (money) {
      cell->SetClientDrawObject(new InterfaceCashTextObject);
      cell->SetFont(GetFontTableEntry(gAllItemsFontIndex));
      cell->SetFontJust(2, 1);
      cell->SetValue(0);
    } else {
      cell->SetClientDrawObject(new InterfaceNumberTextObject);
      cell->SetFont(GetFontTableEntry(gAllItemsFontIndex));
      cell->SetFontJust(1, 1);
    }
  }
}

// Looked up afresh through the panel, so it gives null as soon as the panel pointer is cleared.
InterfaceWindow* Frame() { return gAllItemsPanel ? gAllItemsPanel->GetWindow(kAllItemsFrameId) : nullptr; }

void SelectKindButton(int32_t button) {
  InterfaceWindow* group = Frame() ? Frame()->GetWindow(kAllItemsKindsId) : nullptr;
  if (group && group->WhatAmI() == 8) static_cast<InterfaceCheckButtons*>(group)->SetCurrent(button);
}

// Swaps the table for one of the given kind and makes the row of `select` current if it is listed.
// It needs an open panel and does nothing without one. The kind button and the title are left to
// the caller.
void BuildTable(int32_t kind, CThing* select) {
  InterfaceWindow* frame = Frame();
  if (!frame) return;
  // The old list has to be closed before the new one is built, since both use the same window id
  // and the lookup below must find the new one.
  if (InterfaceListControl2* old = UI_FindList(frame, kAllItemsListId)) UI_SendMessage(old, 4, 0, 0);
  gAllItemsList = nullptr;
  gItemThings.Clear();
  const std::vector<int16_t>& script = kind == 2 ? ShowsScript() : kind == 3 ? FeaturesScript() : RidesScript();
  frame->Build(script.data(), static_cast<int32_t>(script.size()), nullptr);
  gAllItemsListType = kind;
  InterfaceListControl2* list = UI_FindList(frame, kAllItemsListId);
  if (!list) return;
  list->SetCallbackFunction(ActualListCallback);
  // The format functions read this global, so it must hold the new kind before they are handed to
  // the list and used to make rows.
  gFormatKind = kind;
  list->SetColumnFormatsAll(AllItemsListLCFormat, AllItemsListLCPostFormat);
  // The name sorts as text and the rest as numbers.
  for (int32_t c = 0; c < ColumnsOf(kind); ++c) list->SetColumnType(c, c == 0 ? LCTYPE_TEXT : LCTYPE_NUMBER);
  list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
  // Uses the sort code last stored for this kind, so switching between kinds or reopening the
  // panel brings back the user's order.
  list->SetSort(SortOf(kind), true);
  gAllItemsList = list;
  switch (kind) {
    case 0:
      UI_IterateThingList(UI_ITER_RIDES, FillAllRidesListCallback);
      // Comes second because an upgrade looks for its ride's row and is skipped if that row is not
      // there yet.
      UI_IterateThingList(UI_ITER_UPGRADES, FillAllRidesListCallback_Upgrades);
      break;
    case 1: UI_IterateThingList(UI_ITER_SHOPS, FillAllShopsListCallback); break;
    case 2: UI_IterateThingList(UI_ITER_SIDESHOWS, FillAllSideshowsListCallback); break;
    default: UI_IterateThingList(UI_ITER_FEATURES, FillAllFeaturesListCallback); break;
  }
  // Rows were added with redraw 0, so the display is brought up to date once here rather than per
  // row.
  list->UpdateDisplay();
  if (select) {
    const int32_t at = list->FindData(UI_RowWordOf(select));
    if (at >= 0) list->SetCurrent(at);
  }
  const std::vector<Heading>& headings = Headings(kind);
  for (size_t i = 0; i < headings.size(); ++i) {
    char16_t text[256];
    UIMain_RowText(text, 256, headings[i].text);
    MAKECOLUMNBUTTON(list->GetWindow(static_cast<int32_t>(16 + i)), text, gAllColumnButtonFont, 255, 239, 0,
                     headings[i].help);
  }
}

void SetTitle(int32_t row) {
  char16_t text[256];
  UIMain_RowText(text, 256, row);
  UIMain_SetTitleText(gAllItemsPanel, kAllItemsTitleId, text);
}

// Kind, its button and its title row.
struct KindRow {
  int32_t kind, button, title;
};
// ShowKind indexes this array by kind, so entry n must describe kind n. ListTemplateCallback
// searches it by button instead.
constexpr KindRow kKinds[4] = {{0, kAllItemsRidesButton, 78},
                               {1, kAllItemsShopsButton, 79},
                               {2, kAllItemsShowsButton, 80},
                               {3, kAllItemsFeaturesButton, 81}};

// A kind outside 0 to 3 is ignored, which leaves the button, table and title as they were.
void ShowKind(int32_t kind, CThing* select) {
  if (kind < 0 || kind > 3) return;
  SelectKindButton(kKinds[kind].button);
  BuildTable(kind, select);
  SetTitle(kKinds[kind].title);
}

// Rewrites the figures of the existing rows; it neither adds nor removes rows. Features are
// skipped, so their counts stay as they were when the table was built.
void RefreshRows(InterfaceListControl2* list) {
  const int32_t kind = gAllItemsListType;
  if (kind == 3) return;
  // One bit per column to change: 62 is bits 1 to 5 for the six-column sideshows, 30 is bits 1 to
  // 4 for the others. Bit 0 stays clear because the name cell is empty here and would wipe the
  // row's name.
  const uint32_t mask = kind == 2 ? 62 : 30;
  bool changed = false;
  for (int32_t entry = list->FirstEntry(); entry >= 0; entry = list->AdvanceIndex(entry, nullptr)) {
    CObject* source = FiguresSource(LiveObject(list->EntryData(entry)));
    if (!source) continue;
    ItemCells row;
    Figures(kind, source, row);
    list->ChangeEntry(entry, row.cells, mask);
    changed = true;
  }
  if (changed) list->UpdateDisplay();
}

}  // namespace

void CreateAllItemsPanel(int32_t kind, CThing* thing) {
  UIMain_CheckPanel();
  SetLastPanel(2, 5);
  if (!gGameWindow) return;
  const std::vector<int16_t>& script = AllItemsScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), MainWindowCallback);
  if (!panel) return;
  // Must be set before ShowKind, because Frame finds the frame through this pointer and BuildTable
  // gives up without it.
  gAllItemsPanel = panel;
  UIMain_SetPanel(panel);
  if (kind == -1) kind = gAllItemsListType;
  ShowKind(kind, thing);
  // Installed after the first table is shown, so that whatever selecting the kind button sends
  // cannot reach ListTemplateCallback and build the table a second time without the requested row.
  if (InterfaceWindow* frame = Frame()) frame->SetCallbackFunction(ListTemplateCallback);
  UIMain_AdvisorMessage(kAdvice);
}

void CreateAllRidesPanel(CThing* thing) { BuildTable(0, thing); }
void CreateAllShopsPanel(CThing* thing) { BuildTable(1, thing); }
void CreateAllShowsPanel(CThing* thing) { BuildTable(2, thing); }
void CreateAllFeaturesPanel(CThing* thing) { BuildTable(3, thing); }

// The pointers are not cleared here; MainWindowCallback does that when the window reports message
// 20.
void RemoveAllItemsPanel() {
  if (gAllItemsPanel) UI_SendMessage(gAllItemsPanel, 4, 0, 0);
}

void AllItemsPanel_ItemGone(uint16_t id) {
  if (!gAllItemsPanel || !gAllItemsList) return;
  const CThing* thing = GetThing(id);
  // Uses the thing while it can still be found, else the word noted when its row was added. A word
  // of 0 means it was not listed, and then nothing is removed.
  const int32_t word = thing ? UI_RowWordOf(thing) : gItemThings.WordOfId(id);
  const int32_t at = word ? gAllItemsList->FindData(word) : -1;
  if (at >= 0) gAllItemsList->RemoveItem(at);
  if (word) gItemThings.Forget(word);
}

// Drives the refresh: message 21 starts the timer and message 16 reports it. Each message is still
// passed on to the default list handler afterwards.
int32_t ActualListCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) {
    if (window->setAnimTimer(kRefreshTimer, 2000)) window->startAnimTimer(kRefreshTimer);
  } else if (message == 16 && first == kRefreshTimer) {
    RefreshRows(static_cast<InterfaceListControl2*>(window));
  } else if (message == 20 && window == gAllItemsList) {
    gAllItemsList = nullptr;
    gItemThings.Clear();
  }
  return UI_DefaultListControl2Callback(window, message, first, second);
}

int32_t AllItemsLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 1027) {
    CObject* object = FiguresSource(LiveObject(second));
    if (object) {
      // Red, green and blue sit in the top three bytes and the lowest byte is dropped in favour of
      // a fixed 255. For example 0xFF800000 gives 255, 128, 0.
      const uint32_t colour = UIMain_GetObjectStateTextColour(UIMain_GetObjectState(object, 2));
      window->SetFontColour(static_cast<int32_t>(colour >> 24), static_cast<int32_t>((colour >> 16) & 255),
                            static_cast<int32_t>((colour >> 8) & 255), 255);
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Handles what the kind buttons and the list report to the frame. For row messages `second` is the
// row, with -1 for none.
int32_t ListTemplateCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 257:
      // Acts on the button that is switched on and ignores other values, so one change of kind
      // builds one table.
      if (second == 1) {
        for (const KindRow& k : kKinds)
          if (k.button == first) {
            BuildTable(k.kind, nullptr);
            SetTitle(k.title);
          }
      }
      break;
    case 1024:
      if (gAllItemsList && second != -1) {
        int32_t word = 0;
        gAllItemsList->GetData(second, &word);
        if (CObject* object = LiveObject(word)) UIMain_GotoStatusPanelForThing(object);
      }
      return 0;
    case 1026:
      if (gAllItemsList && second != -1) {
        int32_t word = 0;
        gAllItemsList->GetData(second, &word);
        if (CObject* object = LiveObject(word)) UIMain_ZoomToThing(object->GetThingId());
        // The panel closes even if the row's object is gone; in that case there is just no zoom.
        if (gAllItemsPanel) UI_SendMessage(gAllItemsPanel, 5, 0, 0);
        return 0;
      }
      break;
    case 1030:
      // Stored under the kind now shown, which keeps the four sort orders independent.
      SortOf(gAllItemsListType) = second;
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t MainWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      // Posted rather than sent, so the window is not closed in the middle of the handler that
      // asked for it. The zoom case in ListTemplateCallback relies on this, as it runs in a child
      // of the panel.
      UI_PostMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // Another window reporting its end must not clear the pointers of the panel now open.
      if (window == gAllItemsPanel) {
        gAllItemsPanel = nullptr;
        gAllItemsList = nullptr;
        gItemThings.Clear();
        UIMain_CancelAdvisorMessage(kAdvice);
      }
      break;
    case 256:
      switch (first) {
        case kAllItemsParkStatusButton: CreateParkStatusPanel(); return 0;
        case kAllItemsStaffButton: CreateAllStaffPanel(-1, nullptr); return 0;
        case kAllItemsVisitorsButton: CreateAllKidsPanel(nullptr); return 0;
        case -2: UI_SendMessage(window, 5, 0, 0); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kAllItemsLayoutNote{"attractions", [] {
  // Four layouts cover the five windows: shops have no entry because they share the rides script.
  return std::vector<std::vector<int16_t>>{
      AllItemsScript(),
      RidesScript(),
      ShowsScript(),
      FeaturesScript()};
}};
