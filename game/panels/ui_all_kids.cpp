/*
 * Lists the park's visitors with six figures each, and keeps the ids of the things currently
 * selected in the interface. CreateAllKidsPanel builds the window and fills it by walking the
 * visitors; a timer on the panel then recomputes the rows, while AllKidsPanel_KidAdded and
 * AllKidsPanel_KidGone add or remove single rows in between. The figures come from AllKidsRowOf
 * both when filling and when refreshing, so the two cannot drift apart. The selection functions
 * store thing ids and look them up again on each read, so a thing that has died reads as no
 * selection.
 */
#include "game/panels/ui_all_kids.h"

#include "base/log.h"
#include "game/economy/object.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_lists.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/person.h"
#include "game/world/world.h"

InterfaceWindow* gAllKidsMsgWindow = nullptr;
// Set just while CreateAllKidsPanel fills the list, to hand it to the fill callback, and null
// otherwise. Code that runs later must use List() instead.
InterfaceListControl2* gAllKidsListControl = nullptr;
// Holds the sort code, not a row: message 1030 stores it and the next opening passes it to
// SetSort.
int32_t gAllKidsSelectedIndex = 1;
// The row height in use; 0 means not chosen yet, and the first row then sets it to 56.
int16_t gAllKidsListFormat = 0;
// Selections are ids, with 0 for none, so that nothing here points at a thing that has been
// deleted.
ThingId gSelectedObject = 0;

namespace {

constexpr int32_t kRefreshTimer = 524419;
constexpr int32_t kAdvice = 286;
constexpr int32_t kColumns = 6;

// Maps row words to visitors for the rows now listed; emptied when the panel opens and when it
// goes.
UIListThings gKidThings;
ThingId gUISelectedThing = 0, gUISelectedPeep = 0;

bool IsVisitorModel(uint8_t model) { return model == CThing::MODEL_PERSON; }

const std::vector<int16_t>& AllKidsScript() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kAllKidsPanelId, {186, 30, 2018, 1007}, -1, 0xf76e4200u},
      {1, 2, 0x1, -2, {1889, 818, 1972, 901}, 1, 0, "b_okay"},
      {1, 7, 0x291, kAllKidsListId, {272, 181, 1817, 930}, 135, 0xff7ac5ecu, nullptr, nullptr, {294, 315, 1720, 914},
       {{297, 689}, {701, 948}, {966, 1213}, {1233, 1358}, {1372, 1474}, {1478, 1718}}},
      {2, kRowListScrollBar, 0, 1, {1748, 265, 1807, 835}, -1, 0, nullptr, "!slider", {1748, 263, 1807, 835}},
      {3, kRowScrollDown, 0, 2, {1747, 843, 1807, 903}, -1, 0x17d4fb0fu},
      {3, kRowThumb, 0, 3, {1739, 370, 1807, 437}, -1, 0x86cb3e31u},
      {3, kRowScrollUp, 0, 1, {1748, 202, 1808, 262}, -1, 0x1bf11a8au},
      {2, kRowColumnButton, 0x1, 16, {296, 203, 690, 309}},
      {2, kRowColumnButton, 0x1, 17, {695, 203, 955, 309}},
      {2, kRowColumnButton, 0x1, 18, {960, 203, 1220, 309}},
      {2, kRowColumnButton, 0x1, 19, {1225, 203, 1366, 309}},
      {2, kRowColumnButton, 0x1, 20, {1371, 203, 1475, 309}},
      {2, kRowColumnButton, 0x1, 21, {1480, 203, 1717, 308}},
      {1, 1, 0x1, kAllKidsTitleId, {803, 81, 1276, 161}},
      {1, 2, 0x1, kAllKidsParkStatusButton, {1866, 467, 1968, 570}, 137, 0, "b_pkinfo"},
      {1, 2, 0x1, kAllKidsStaffButton, {1866, 575, 1968, 677}, 138, 0xb40d8750u},
      {1, 2, 0x1, kAllKidsItemsButton, {1866, 360, 1968, 462}, 136, 0xcdda680fu},
  });
  return words;
}

// The row window is column 0 and the five children are columns 1 to 5 in creation order: cash,
// hours, rides, thought and happiness. AllKidsListLCPostFormat walks them in that order, so a
// child cannot be moved without changing both.
InterfaceWindow* LCFormat(InterfaceListControl2*) {
  if (gAllKidsListFormat == 0) gAllKidsListFormat = 56;
  const int16_t h = gAllKidsListFormat;
  auto* row = new InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, h);
  row->CreateObject(1, 0x1, 3, 0, 44, 0, 44);
  row->CreateObject(1, 0x1, 999, 0, 0, 100, h);
  row->CreateObject(1, 0x11, 4, 0, 0, 100, h);
  row->CreateObject(6, 0x1, 4, 0, 0, 100, h);
  row->CreateObject(9, 0x11, 5, 0, 0, 100, h);
  return row;
}

void DressText(InterfaceWindow* cell, InterfaceTextObjectSprite* object, uint8_t justification) {
  cell->SetClientDrawObject(object);
  cell->SetFont(GetFontTableEntry(gAllKidsFontIndex));
  cell->SetFontJust(justification, 1);
}

// Dresses the cells by position rather than by id, since two of the children share id 4. It stops
// quietly if a child is missing, leaving the later cells undressed.
void AllKidsListLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  DressText(row, new InterfaceVisitorNumTextObject, 1);
  InterfaceWindow* cell = row->GetChild();
  if (!cell) return;
  DressText(cell, new InterfaceCashTextObject, 2);
  cell->SetValue(0);
  if (!(cell = cell->GetNext())) return;
  DressText(cell, new InterfaceVisitorTimeTextObject, 1);
  if (!(cell = cell->GetNext())) return;
  DressText(cell, new InterfaceNumberTextObject, 1);
  cell->SetValue(0);
  if (!(cell = cell->GetNext())) return;
  cell->SetClientDrawObject(DrawObjectLibrary::FindDrawObject("ti_hungry"));
  UIMain_IndentClient(cell, 4, 0);
  if (!(cell = cell->GetNext())) return;
  UIMain_IndentClient(cell, 0, 8);
  cell->SetClientDrawObject(new InterfaceDrawEngineHGradient("happygrad.wct"));
}

void CellsOf(const CPerson* visitor, LCWord* cells) {
  const AllKidsRow row = AllKidsRowOf(visitor);
  // This order is the column order, and so also decides what the headings and the sort codes refer
  // to.
  const int32_t values[kColumns] = {row.number, row.cash, row.hours, row.rides, row.thought, row.happiness};
  for (int c = 0; c < kColumns; ++c) {
    // The whole cell is cleared before the number goes in, because the callers' arrays are plain
    // locals and bytes outside the number could otherwise be stale.
    cells[c].whole = 0;
    cells[c].number = values[c];
  }
}

// `redraw` is 0 during the first fill, which ends with one UpdateDisplay, and 1 for a visitor who
// turns up later.
void AddVisitor(InterfaceListControl2* list, CPerson* visitor, int16_t redraw) {
  if (!list || !visitor) return;
  LCWord cells[kColumns];
  CellsOf(visitor, cells);
  // Lets AllKidsPanel_KidGone find the row word by id after the visitor can no longer be looked
  // up.
  gKidThings.Note(visitor);
  list->AddItem(cells, UI_RowWordOf(visitor), -1, redraw);
}

int32_t FillAllKidsListCallback(CThing* thing) {
  if (thing) AddVisitor(gAllKidsListControl, PERSON_Of(thing->GetThingId()), 0);
  return 1;
}

InterfaceListControl2* List() { return gAllKidsMsgWindow ? UI_FindList(gAllKidsMsgWindow, kAllKidsListId) : nullptr; }

CPerson* LiveVisitor(int32_t word) {
  CThing* thing = gKidThings.Live(word, IsVisitorModel);
  return thing ? PERSON_Of(thing->GetThingId()) : nullptr;
}

// Accepts rows 0 to count - 1, so -1 for no row, or a row that has gone since the click, gives
// null, as does a missing list.
CPerson* VisitorOfRow(InterfaceListControl2* list, int32_t row) {
  int32_t word = 0;
  if (!list || row < 0 || row >= list->GetCount()) return nullptr;
  list->GetData(row, &word);
  return LiveVisitor(word);
}

// AllKids::UpdateListEntries: every row's six values.
void UpdateListEntries(InterfaceListControl2* list) {
  bool changed = false;
  for (int32_t entry = list->FirstEntry(); entry >= 0; entry = list->AdvanceIndex(entry, nullptr)) {
    CPerson* visitor = LiveVisitor(list->EntryData(entry));
    // A visitor who has gone keeps the old figures until AllKidsPanel_KidGone removes the row.
    if (!visitor) continue;
    LCWord cells[kColumns];
    CellsOf(visitor, cells);
    // 63 is bits 0 to 5, so all six columns are rewritten, the visitor's number included.
    list->ChangeEntry(entry, cells, 63);
    changed = true;
  }
  if (changed) list->UpdateDisplay();
}

// Wider than the visitor check used for the list: it accepts whatever model CThing counts as a
// walker.
bool LiveWalker(const CThing* thing) { return thing && !thing->IsDead() && CThing::IsWalker(thing->GetModel()); }

}  // namespace

// Turns a visitor into the numbers shown in the row. A null visitor gives a row of zeros.
AllKidsRow AllKidsRowOf(const CPerson* visitor) {
  AllKidsRow row{};
  if (!visitor) return row;
  row.number = static_cast<int32_t>(visitor->mArrivalIndex);
  row.cash = static_cast<int32_t>(visitor->mCash);
  if (gWorld) {
    // The visitor's time is multiplied by 4 to get game turns, which the park clock converts.
    // Without a world the hours stay 0.
    const int64_t time = gWorld->mMacroAI.mParkTime.GetFunnyTimeForGameTurns(visitor->GetTimeInPark() * 4u);
    // Whole hours, with the fraction dropped: a time of 90000000000 gives 2.
    row.hours = static_cast<int32_t>(time / 36000000000LL);
  }
  row.rides = static_cast<int32_t>(visitor->mNumRides);
  const int32_t thought = visitor->thoughts.mLastThought;
  // Thoughts are stored from 1 with 0 for none, but shown from 0. The 999 keeps none apart from
  // the first thought: 1 becomes 0, 5 becomes 4 and 0 becomes 999.
  row.thought = thought == 0 ? 999 : thought - 1;
  row.happiness = UI_BarOfFloatPercent(visitor->mHappiness);
  return row;
}

// Opens the list and makes the row of `thing` current if it is listed. The formats, column types
// and sort are set before the fill so that the rows are made with them.
void CreateAllKidsPanel(CThing* thing) {
  UIMain_CheckPanel();
  SetLastPanel(2, 6);
  if (!gGameWindow) return;
  const std::vector<int16_t>& script = AllKidsScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), AllKidsPanelMsg);
  if (!panel) return;
  // List() goes through this pointer, so it has to be set before the list is looked up below.
  gAllKidsMsgWindow = panel;
  UIMain_SetPanel(panel);
  gKidThings.Clear();
  if (InterfaceListControl2* list = List()) {
    list->SetColumnFormatsAll(LCFormat, AllKidsListLCPostFormat);
    for (int32_t c = 0; c < kColumns; ++c) list->SetColumnType(c, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    list->SetSort(gAllKidsSelectedIndex, true);
    gAllKidsListControl = list;
    UI_IterateThingList(UI_ITER_VISITORS, FillAllKidsListCallback);
    // Cleared straight after the walk, so no pointer is left behind when the list is later
    // destroyed with the panel.
    gAllKidsListControl = nullptr;
    list->UpdateDisplay();
    if (thing) {
      const int32_t at = list->FindData(UI_RowWordOf(thing));
      if (at >= 0) list->SetCurrent(at);
    }
    for (int32_t c = 0; c < kColumns; ++c) {
      char16_t text[256];
      UIMain_RowText(text, 256, 113 + c);
      // Buttons, texts and help rows advance together with the column. Column 2, for example, is
      // button 18 with text row 115 and help row 131.
      MAKECOLUMNBUTTON(list->GetWindow(16 + c), text, gAllKidsColumnFont, 255, 239, 0, 129 + c);
    }
  }
  // The timer belongs to the panel, not the list, so AllKidsPanelMsg receives it and looks the
  // list up itself.
  if (panel->setAnimTimer(kRefreshTimer, 2000)) panel->startAnimTimer(kRefreshTimer);
  UIMain_AdvisorMessage(kAdvice);
}

void RemoveAllKidsPanel() {
  if (gAllKidsMsgWindow) UI_SendMessage(gAllKidsMsgWindow, 4, 0, 0);
}

// Does nothing when the panel is closed, as the next opening lists the visitors from scratch.
void AllKidsPanel_KidAdded(uint16_t id) {
  InterfaceListControl2* list = List();
  CPerson* visitor = PERSON_Of(id);
  if (!list || !visitor) return;
  // One row per visitor, whatever the events say.
  if (list->FindData(UI_RowWordOf(visitor)) >= 0) return;
  AddVisitor(list, visitor, 1);
}

void AllKidsPanel_KidGone(uint16_t id) {
  InterfaceListControl2* list = List();
  if (!list) return;
  const CThing* thing = GetThing(id);
  // The id may already be unknown to the world, in which case the word noted at listing time is
  // used. Word 0 means there is no row to remove.
  const int32_t word = thing ? UI_RowWordOf(thing) : gKidThings.WordOfId(id);
  const int32_t at = word ? list->FindData(word) : -1;
  if (at >= 0) {
    list->RemoveItem(at);
    kvl::LogRawF("interface: visitor %u gone from the visitors' list", static_cast<unsigned>(id));
  }
  if (word) gKidThings.Forget(word);
}

// Handles both the panel's own messages and those its list reports. Cases that break go on to the
// default panel handler; those that return are finished here.
int32_t AllKidsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      // The close is queued, so handlers that send message 5, such as the zoom case below, can
      // finish before the window goes.
      UI_PostMessage(window, 4, 0, 0);
      return 1;
    case 16:
      if (first == kRefreshTimer) {
        if (InterfaceListControl2* list = UI_FindList(window, kAllKidsListId)) UpdateListEntries(list);
        return 0;
      }
      break;
    case 20:
      // Guards against the end of an earlier panel clearing the state of the one that has replaced
      // it.
      if (window == gAllKidsMsgWindow) {
        gAllKidsMsgWindow = nullptr;
        gKidThings.Clear();
        UIMain_CancelAdvisorMessage(kAdvice);
      }
      break;
    case 21: {
      char16_t text[256];
      UIMain_RowText(text, 256, 112);
      // Uses the window passed in rather than gAllKidsMsgWindow, which is not set until Build has
      // returned.
      UIMain_SetTitleText(window, kAllKidsTitleId, text);
      break;
    }
    case 256:
      switch (first) {
        case kAllKidsParkStatusButton: CreateParkStatusPanel(); return 0;
        case kAllKidsStaffButton: CreateAllStaffPanel(-1, nullptr); return 0;
        case kAllKidsItemsButton: CreateAllItemsPanel(-1, nullptr); return 0;
        case -2: UI_SendMessage(window, 5, 0, 0); return 0;
        default: break;
      }
      break;
    case 1024:
      if (CPerson* visitor = VisitorOfRow(UI_FindList(window, kAllKidsListId), second)) CreateVisitorStatusPanel(visitor);
      return 0;
    case 1026:
      if (InterfaceListControl2* list = UI_FindList(window, kAllKidsListId); list && second != -1) {
        // If the visitor has gone there is no zoom, but the panel still closes.
        if (CPerson* visitor = VisitorOfRow(list, second)) UIMain_ZoomToThing(visitor->GetThingId());
        UI_SendMessage(window, 5, 0, 0);
        return 0;
      }
      break;
    case 1030:
      // Falls through to the default handler after storing the code for the next opening.
      gAllKidsSelectedIndex = second;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// ---- The selection ----

CThing* UI_GetSelectedPeep() {
  CThing* thing = GetThing(gUISelectedPeep);
  return LiveWalker(thing) ? thing : nullptr;
}

CThing* UI_GetSelectedThing() {
  CThing* thing = GetThing(gUISelectedThing);
  return thing && !thing->IsDead() ? thing : nullptr;
}

CObject* UI_GetSelectedObject() {
  CThing* thing = GetThing(gSelectedObject);
  return thing && !thing->IsDead() && thing->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

// Something dead or not a walker clears the selection instead of leaving the previous one in
// place.
void UI_SetSelectedPeep(CThing* peep) { gUISelectedPeep = LiveWalker(peep) ? peep->GetThingId() : 0; }

void UI_SetSelectedObject(CObject* object) { gSelectedObject = object ? object->GetThingId() : 0; }

void UI_ClearSelected() {
  gUISelectedThing = 0;
  gUISelectedPeep = 0;
  gSelectedObject = 0;
}

// Replaces all three selections with what the interface points at now, so a selection made earlier
// through the setters is lost if nothing is pointed at. Dead things are not filtered out here; the
// getters do that.
void UI_CheckSelected() {
  gUISelectedThing = gIntrface.mCurrentThing ? gIntrface.mCurrentThing->GetThingId() : 0;
  gUISelectedPeep = gIntrface.mPointedWalker ? gIntrface.mPointedWalker->GetThingId() : 0;
  CThing* object = gIntrface.mPointedObject;
  // The pointed object may be of another model, and UI_GetSelectedObject casts to CObject, so
  // other models are stored as none.
  gSelectedObject = object && object->GetModel() == CThing::MODEL_OBJECT ? object->GetThingId() : 0;
}

void __sinit_ui_allKidsPanel_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kAllKidsLayoutNote{"visitors", [] {
  return std::vector<std::vector<int16_t>>{
      AllKidsScript()};
}};
