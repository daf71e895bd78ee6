/*
 * Builds and runs a panel that lists one kind of staff as a five-column table, with happiness bars
 * below it. CreateAllStaffPanel builds the window from a layout table, dresses the list and fills
 * it through an iterator callback, which finds its target list in a global. Each row carries a
 * word instead of a pointer, and a side table turns that word back into a staff member when a row
 * is clicked or refreshed. From then on the message handlers drive everything: kind buttons refill
 * the list, a timer rewrites the cells, and the closing message clears the shared state.
 */
#include "game/panels/ui_all_staff.h"

#include "game/economy/park_analyser.h"
#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_lists.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_text.h"
#include "game/people/staff.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

// Null while no panel is open. It is set as soon as the window is built and cleared on message 20,
// and List() depends on it.
InterfaceWindow* gStaffPanel = nullptr;
// Set only while FillAllStaffList is iterating; at other times it is null and the callback adds
// nothing.
InterfaceListControl2* gStaffListControl = nullptr;
// Starting at 0 means a first opening with kind -1 shows the handymen, the first row of kKinds.
int32_t gStaffType = 0;
int32_t gStaffSort = 1;
// Height of a list row, measured on first use; 0 means not measured yet.
int16_t gStaffListFormat = 0;

namespace {

// Id under which the panel starts its timer and recognises it again in message 16.
constexpr int32_t kRefreshTimer = 524419;
constexpr int32_t kAdvice = 285;
// Name, state, salary, skill, happiness. The layout's column extents, the header buttons 16 to 20,
// the row template and CellsOf must all agree with this count.
constexpr int32_t kColumns = 5;
constexpr int32_t kStaffStatesTable = 8;
// Size in char16_t of the state buffers; CellsOf passes it on as the capacity, so a caller's
// buffer must be at least this long.
constexpr int kNameUnits = 64;

// Ties together what differs between kinds: the button that picks it, its name's text row, the
// iterator that visits it and the model whose happiness is averaged.
struct KindRow {
  int32_t button, nameRow;
  uint32_t iterator;
  uint8_t model;
};
// The position here is the kind number, so the order must stay. Button ids and name rows do not
// follow it: kind 1 is button 806 with row 108, kind 4 is button 804 with row 111.
constexpr KindRow kKinds[5] = {
    {803, 107, UI_ITER_HANDYMEN, CThing::MODEL_HANDYMAN},       {806, 108, UI_ITER_MECHANICS, CThing::MODEL_MECHANIC},
    {805, 110, UI_ITER_ENTERTAINERS, CThing::MODEL_ENTERTAINER}, {807, 109, UI_ITER_GUARDS, CThing::MODEL_GUARD},
    {804, 111, UI_ITER_RESEARCHERS, CThing::MODEL_RESEARCHER},
};

UIListThings gStaffThings;

bool IsStaffModel(uint8_t model) { return CThing::IsStaff(model); }

// The table is built on the first call and lives on as a static, so the returned reference stays
// valid for the builder and for the help reader.
const std::vector<int16_t>& AllStaffScript() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kAllStaffPanelId, {186, 30, 2018, 1007}, -1, 0xf76e4200u},
      {1, 2, 0x1, -2, {1889, 818, 1972, 901}, 1, 0, "b_okay"},
      {1, 7, 0x291, kAllStaffListId, {272, 181, 1817, 801}, 124, 0xa0b841eau, nullptr, nullptr, {294, 418, 1734, 777},
       {{299, 711}, {729, 999}, {1017, 1217}, {1231, 1471}, {1488, 1728}}},
      {2, 8, 0x11, kAllStaffKindsId, {1157, 188, 1737, 297}},
      {3, 2, 0x11, 803, {1160, 191, 1262, 294}, 114, 0x1351d418u},
      {3, 2, 0x11, 804, {1635, 191, 1738, 294}, 118, 0x52aebd3cu},
      {3, 2, 0x11, 805, {1398, 191, 1500, 294}, 116, 0x7917aabeu},
      {3, 2, 0x11, 806, {1279, 191, 1381, 294}, 115, 0x35f859d5u},
      {3, 2, 0x11, 807, {1516, 191, 1619, 294}, 117, 0x63685151u},
      {2, kRowColumnButton, 0x1, 17, {722, 306, 1007, 412}},
      {2, kRowColumnButton, 0x1, 19, {1226, 306, 1476, 411}},
      {2, kRowColumnButton, 0x1, 20, {1483, 306, 1733, 411}},
      {2, kRowListScrollBar, 0, 1, {1747, 376, 1806, 719}, -1, 0, nullptr, "!slider"},
      {3, kRowScrollDown, 0, 2, {1747, 722, 1807, 782}, -1, 0x17d4fb0fu},
      {3, kRowThumb, 0, 3, {1739, 484, 1806, 551}, -1, 0x86cb3e31u},
      {3, kRowScrollUp, 0, 1, {1747, 315, 1807, 375}, -1, 0x1bf11a8au},
      {2, kRowColumnButton, 0x1, 18, {1013, 306, 1221, 412}},
      {2, kRowColumnButton, 0x1, 16, {294, 306, 716, 412}},
      {1, 1, 0x1, kAllStaffTitleId, {803, 81, 1276, 161}},
      {1, 1, 0x1, kAllStaffHappinessBox, {615, 815, 1589, 950}, -1, 0, "!frame"},
      {2, 1, 0x1, kAllStaffKindName, {654, 832, 1177, 877}},
      {2, 1, 0x1, kAllStaffLabel, {654, 883, 1177, 928}},
      {2, 9, 0x1, kAllStaffAllBar, {1191, 883, 1567, 928}},
      {2, 9, 0x1, kAllStaffKindBar, {1191, 832, 1567, 877}},
      {1, 2, 0x1, kAllStaffParkStatusButton, {1866, 575, 1968, 677}, 127, 0, "b_pkinfo"},
      {1, 2, 0x1, kAllStaffVisitorsButton, {1866, 360, 1968, 462}, 125, 0x1552035eu},
      {1, 2, 0x1, kAllStaffItemsButton, {1866, 467, 1968, 570}, 126, 0xcdda680fu},
  });
  return words;
}

// Makes the template of one row. The row window itself is column 0 and its four children are
// columns 1 to 4, in creation order, which AllStaffLCPostFormat relies on when it walks them.
InterfaceWindow* AllStaffLCFormat(InterfaceListControl2*) {
  if (gStaffListFormat == 0) gStaffListFormat = UI_ListFontRowHeight(gStaffListFont);
  const int16_t h = gStaffListFormat;
  auto* row = new InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, h);
  row->CreateObject(1, 0x1, 999, 0, 0, 100, h);
  row->CreateObject(1, 0x1, 999, 0, 0, 100, h);
  row->CreateObject(9, 0x11, 4, 0, 0, 100, h);
  row->CreateObject(9, 0x11, 5, 0, 0, 100, h);
  return row;
}

void DressText(InterfaceWindow* cell) {
  cell->SetClientDrawObject(new InterfaceTextObjectSprite);
  cell->SetFont(GetFontTableEntry(gStaffListFont));
}

// Gives each cell its drawing object by walking the siblings in the order AllStaffLCFormat made
// them: text, text, cash, skill bar, happiness bar. A missing cell ends the walk and leaves the
// rest undressed.
void AllStaffLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  DressText(row);
  InterfaceWindow* cell = row->GetChild();
  if (!cell) return;
  DressText(cell);
  if (!(cell = cell->GetNext())) return;
  cell->SetClientDrawObject(new InterfaceCashTextObject);
  cell->SetFont(GetFontTableEntry(gStaffListFont));
  cell->SetFontJust(2, 1);
  cell->SetValue(0);
  if (!(cell = cell->GetNext())) return;
  UIMain_IndentClient(cell, 0, 8);
  cell->SetClientDrawObject(new InterfaceDrawEngineHGradient("ridestatbar.wct"));
  cell->SetValue(500);
  if (!(cell = cell->GetNext())) return;
  UIMain_IndentClient(cell, 0, 8);
  cell->SetClientDrawObject(new InterfaceDrawEngineHGradient("happygrad.wct"));
}

// Column 1's text: the state row of the staff-state texts.
void StateText(const CStaff* staff, char16_t* out, uint32_t capacity) {
  // Terminated first, so the cell is empty text when the state table is not loaded.
  out[0] = 0;
  if (XnITable* table = gText.mTables[kStaffStatesTable])
    table->FormatString(out, capacity, static_cast<uint32_t>(AllStaffStateRow(staff)));
}

// Fills the five cells for one person, for both adding and refreshing. Cell 1 points into the
// caller's state buffer, so that buffer must stay alive until the list has taken the cells.
void CellsOf(const CStaff* staff, LCWord* cells, char16_t* state) {
  for (int c = 0; c < kColumns; ++c) cells[c].whole = 0;
  cells[0].text = staff->GetName();
  StateText(staff, state, kNameUnits);
  cells[1].text = state;
  cells[2].number = staff->GetSalary();
  // Bars run from 0 to 1024, so a percentage is scaled up. Multiplying before dividing keeps the
  // precision: skill 33 gives 33792 / 100 = 337, while 100 gives 1024.
  cells[3].number = static_cast<int32_t>(staff->GetSkill()) * 1024 / 100;
  cells[4].number = UI_BarOfFloatPercent(staff->mHappiness);
}

// Adds one row per visited staff member. It returns 1 on every path, including for things it
// skips.
int32_t FillAllStaffListCallback(CThing* thing) {
  CStaff* staff = thing ? STAFF_Of(thing->GetThingId()) : nullptr;
  if (!staff || !gStaffListControl) return 1;
  LCWord cells[kColumns];
  char16_t state[kNameUnits];
  CellsOf(staff, cells, state);
  // Noted under the same thing whose word goes into the row, so StaffOfRow and the refresh can
  // find the person from that word later.
  gStaffThings.Note(staff);
  gStaffListControl->AddItem(cells, UI_RowWordOf(staff), -1, 0);
  return 1;
}

InterfaceListControl2* List() { return gStaffPanel ? UI_FindList(gStaffPanel, kAllStaffListId) : nullptr; }

// Returns null for a row outside the list, -1 included, and for a person whose word no longer
// resolves, so callers must test the result.
CStaff* StaffOfRow(InterfaceListControl2* list, int32_t row) {
  int32_t word = 0;
  if (!list || row < 0 || row >= list->GetCount()) return nullptr;
  list->GetData(row, &word);
  CThing* thing = gStaffThings.Live(word, IsStaffModel);
  return thing ? STAFF_Of(thing->GetThingId()) : nullptr;
}

CParkAnalyser* Analyser() {
  CThing* analyser = gWorld ? gWorld->GetParkAnalyser() : nullptr;
  // The model is checked before the downcast; anything else counts as having no analyser, and the
  // bars then show 0.
  return analyser && analyser->GetModel() == CThing::MODEL_PARKANALYSER ? static_cast<CParkAnalyser*>(analyser)
                                                                          : nullptr;
}

// The kind's name beside its average happiness.
void ShowKindHappiness(int32_t kind) {
  InterfaceWindow* box = gStaffPanel ? gStaffPanel->GetWindow(kAllStaffHappinessBox) : nullptr;
  // The range check protects the kKinds lookups below.
  if (!box || kind < 0 || kind > 4) return;
  if (InterfaceWindow* name = box->GetWindow(kAllStaffKindName)) {
    char16_t text[256];
    UIMain_RowText(text, 256, kKinds[kind].nameRow);
    name->SetClientDrawText(text);
  }
  if (InterfaceWindow* bar = box->GetWindow(kAllStaffKindBar)) {
    CParkAnalyser* analyser = Analyser();
    // Same 0 to 1024 scale as the list's bars: an average of 75 becomes 768.
    bar->SetValue((analyser ? analyser->AverageHappinessOfStaffType(kKinds[kind].model) : 0) * 1024 / 100);
  }
}

// Rewrites the cells of the existing rows without adding or removing any. People who no longer
// resolve are skipped; their rows go through AllStaffPanel_StaffGone.
void UpdateListEntries(InterfaceListControl2* list) {
  bool changed = false;
  for (int32_t entry = list->FirstEntry(); entry >= 0; entry = list->AdvanceIndex(entry, nullptr)) {
    CThing* thing = gStaffThings.Live(list->EntryData(entry), IsStaffModel);
    CStaff* staff = thing ? STAFF_Of(thing->GetThingId()) : nullptr;
    if (!staff) continue;
    LCWord cells[kColumns];
    char16_t state[kNameUnits];
    CellsOf(staff, cells, state);
    list->ChangeEntry(entry, cells, 30);
    changed = true;
  }
  // One redraw after the loop covers all changed rows, and none is made when nothing changed.
  if (changed) list->UpdateDisplay();
}

}  // namespace

int32_t AllStaffStateRow(const CStaff* staff) {
  if (!staff) return 0;
  const int32_t state = staff->GetGeneralStaffState();
  return state == 1 && !staff->HasPatrolArea() ? 0 : state;
}

void FillAllStaffList(int32_t kind, bool clear) {
  // Stored before the list is looked up, so the choice is remembered even when no panel is open.
  gStaffType = kind;
  InterfaceListControl2* list = List();
  if (!list) return;
  if (clear) {
    // Rows and remembered things are dropped together, so the side table keeps matching the list.
    list->RemoveAllItems();
    gStaffThings.Clear();
  }
  // The iterator's callback receives only a thing, so the target list is handed over through this
  // global and withdrawn afterwards.
  gStaffListControl = list;
  if (kind >= 0 && kind <= 4) UI_IterateThingList(kKinds[kind].iterator, FillAllStaffListCallback);
  gStaffListControl = nullptr;
  list->UpdateDisplay();
}

void CreateAllStaffPanel(int32_t kind, CThing* thing) {
  UIMain_CheckPanel();
  SetLastPanel(2, 4);
  if (!gGameWindow) return;
  const std::vector<int16_t>& script = AllStaffScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), AllStaffPanelMsg);
  if (!panel) return;
  // Must be set before List() is called below, which searches this window.
  gStaffPanel = panel;
  UIMain_SetPanel(panel);
  gStaffThings.Clear();
  // -1 asks for the kind last shown.
  if (kind == -1) kind = gStaffType;
  if (InterfaceListControl2* list = List()) {
    // Row format, column types, selection object and sort are all in place before FillAllStaffList
    // adds the first row.
    list->SetColumnFormatsAll(AllStaffLCFormat, AllStaffLCPostFormat);
    for (int32_t c = 0; c < kColumns; ++c) list->SetColumnType(c, c < 2 ? LCTYPE_TEXT : LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    list->SetCallbackFunction(AllStaffPanelLCHandler);
    list->SetSort(gStaffSort, true);
    // Text row, button and last argument all advance with the column: column 2 uses text row 103,
    // button 18 and 121.
    for (int32_t c = 0; c < kColumns; ++c) {
      char16_t text[256];
      UIMain_RowText(text, 256, 101 + c);
      MAKECOLUMNBUTTON(list->GetWindow(16 + c), text, gStaffColumnFont, 255, 239, 0, 119 + c);
    }
    FillAllStaffList(kind, false);
    if (thing) {
      // Only a person of the shown kind has a row; for others the search fails and the current row
      // is left alone.
      const int32_t at = list->FindData(UI_RowWordOf(thing));
      if (at >= 0) list->SetCurrent(at);
    }
    InterfaceWindow* group = list->GetWindow(kAllStaffKindsId);
    // 8 is the type the layout gives this group, so the check guards the downcast to
    // InterfaceCheckButtons.
    if (group && group->WhatAmI() == 8 && kind >= 0 && kind <= 4)
      static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kKinds[kind].button);
  }
  if (InterfaceWindow* box = panel->GetWindow(kAllStaffHappinessBox)) {
    if (InterfaceWindow* name = box->GetWindow(kAllStaffKindName)) {
      name->SetClientDrawObject(new InterfaceTextObjectSprite);
      name->SetFont(GetFontTableEntry(6));
    }
    if (InterfaceWindow* bar = box->GetWindow(kAllStaffKindBar)) {
      UIMain_IndentClient(bar, 0, 8);
      bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("happygrad.wct"));
    }
    if (InterfaceWindow* label = box->GetWindow(kAllStaffLabel)) {
      label->SetClientDrawObject(new InterfaceTextObjectSprite);
      label->SetFont(GetFontTableEntry(6));
      char16_t text[256];
      UIMain_RowText(text, 256, 106);
      label->SetClientDrawText(text);
    }
    if (InterfaceWindow* bar = box->GetWindow(kAllStaffAllBar)) {
      UIMain_IndentClient(bar, 0, 8);
      bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("happygrad.wct"));
      CParkAnalyser* analyser = Analyser();
      const double level = analyser ? static_cast<double>(analyser->GetStaffHappinessLevel(0)) : 0.0;
      // The all-staff level is fractional, so it is scaled in floating point and cut at the end:
      // 62.5 becomes 640.
      bar->SetValue(static_cast<int32_t>(level * 1024.0 / 100.0));
    }
  }
  ShowKindHappiness(kind);
  if (panel->setAnimTimer(kRefreshTimer, 2000)) panel->startAnimTimer(kRefreshTimer);
  UIMain_AdvisorMessage(kAdvice);
}

void RemoveAllStaffPanel() {
  // Only asks the window to close; gStaffPanel and the remembered things are cleared when message
  // 20 arrives.
  if (gStaffPanel) UI_SendMessage(gStaffPanel, 4, 0, 0);
}

void AllStaffPanel_StaffGone(uint16_t id) {
  InterfaceListControl2* list = List();
  if (!list) return;
  const CThing* thing = GetThing(id);
  // The thing may already be out of the table, in which case its word comes from the noted ids. A
  // word of 0 means the id was not listed.
  const int32_t word = thing ? UI_RowWordOf(thing) : gStaffThings.WordOfId(id);
  const int32_t at = word ? list->FindData(word) : -1;
  if (at >= 0) list->RemoveItem(at);
  // Forgotten last, after the word has served to find and remove the row.
  if (word) gStaffThings.Forget(word);
}

int32_t AllStaffPanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // A kind button was switched on: `first` is its id. The list is refilled with clearing, and the
  // kind's name and bar follow. The message still goes on to the default handler.
  if (message == 257 && second == 1) {
    for (int32_t kind = 0; kind < 5; ++kind)
      if (kKinds[kind].button == first) {
        FillAllStaffList(kind, true);
        ShowKindHappiness(kind);
      }
  }
  return UI_DefaultListControl2Callback(window, message, first, second);
}

// Cases that return have dealt with the message completely; those that break also pass it to
// UIMain_DefaultPanelMsg.
int32_t AllStaffPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      // Posted instead of sent, so this handler can return before message 4 is dealt with.
      UI_PostMessage(window, 4, 0, 0);
      return 1;
    case 16:
      if (first == kRefreshTimer) {
        if (InterfaceListControl2* list = UI_FindList(window, kAllStaffListId)) UpdateListEntries(list);
        return 0;
      }
      break;
    case 20:
      // Only the current panel's end clears the globals; the end of another window must not wipe a
      // newer panel's state.
      if (window == gStaffPanel) {
        gStaffPanel = nullptr;
        gStaffThings.Clear();
        UIMain_CancelAdvisorMessage(kAdvice);
      }
      break;
    case 21: {
      char16_t text[256];
      UIMain_RowText(text, 256, 100);
      UIMain_SetTitleText(window, kAllStaffTitleId, text);
      break;
    }
    case 256:
      switch (first) {
        case kAllStaffParkStatusButton: CreateParkStatusPanel(); return 0;
        case kAllStaffVisitorsButton: CreateAllKidsPanel(nullptr); return 0;
        case kAllStaffItemsButton: CreateAllItemsPanel(-1, nullptr); return 0;
        // -2 is the id of the okay button in the layout.
        case -2: UI_SendMessage(window, 5, 0, 0); return 0;
        default: break;
      }
      break;
    case 1024:
      if (CStaff* staff = StaffOfRow(UI_FindList(window, kAllStaffListId), second)) CreateStaffStatusPanel(staff);
      return 0;
    case 1026:
      // With no row (-1) the message goes to the default handler. Otherwise the view moves to the
      // person and the panel closes, and it closes even if the person no longer resolves.
      if (InterfaceListControl2* list = UI_FindList(window, kAllStaffListId); list && second != -1) {
        if (CStaff* staff = StaffOfRow(list, second)) UIMain_ZoomToThing(staff->GetThingId());
        UI_SendMessage(window, 5, 0, 0);
        return 0;
      }
      break;
    case 1030:
      // Kept for SetSort at the next opening.
      gStaffSort = second;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

void __sinit_ui_allStaffPanel_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kAllStaffLayoutNote{"staff", [] {
  // Going through AllStaffScript means the rows exist whenever this runs, even if the panel has
  // never been opened.
  return std::vector<std::vector<int16_t>>{
      AllStaffScript()};
}};
