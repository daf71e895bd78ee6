// The staff room status panel: the room's resale value, the resting staff of one kind with their
// energy (refreshed every 2000 ticks, followed as staff come and go), the picked person's turning
// picture, and the room's demolish, move and stepping buttons.
#include "game/panels/ui_staffRoomStatus.h"

#include <vector>

#include "game/economy/object.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_text.h"
#include "game/people/staff.h"
#include "game/sprites/sprite_script.h"

// Shows a staff room with a list of the people of one kind resting in it. FillStaffRoomList
// rebuilds the list by running StaffRoomListFiller over that kind's staff, with the list and room
// id passed in globals; arrivals and departures then change single rows, and a timer brings the
// energy up to date. Rows hold a word rather than a pointer, and gStaffRoomThings turns it back
// into a person, or into nothing if that person is gone. Picking a row starts a sprite script for
// the view window, and the previous script is killed before another starts.
StaffRoomStatusPanel gStaffRoomStatusPanel;
CThing* gStaffRoomShowThing = nullptr;
// Indexes kKindButtons and kKindLists, 0 to 4. It keeps its value when the window closes, so the
// next opening starts with the kind last chosen.
int32_t gStaffRoomStaffType = 0;
// The sort value last sent with message 1030, which is 0x406. InitWindow hands it to the new list,
// so the chosen order survives closing the panel.
int32_t gStaffRoomMsg406 = 1;
uint16_t gStaffRoomId = 0;
// The list StaffRoomListFiller adds to. Cleared when message 20 comes for the panel, after which
// the filler adds nothing until the next fill.
InterfaceListControl2* gStaffRoomList = nullptr;
int16_t gStaffRoomListFormat = 0;

namespace {

constexpr int32_t kAdvice = 300;
constexpr int32_t kRefreshPeriod = 2000;
constexpr int32_t kListFont = 7;
constexpr uint32_t kPreviewCode = 857;

// The kind buttons by StaffType, and each kind's staff list.
constexpr int32_t kKindButtons[5] = {kStaffRoomHandymen, kStaffRoomMechanics, kStaffRoomEntertainers, kStaffRoomGuards,
                                     kStaffRoomResearchers};
// Must stay in the order of kKindButtons, as one index serves both: 1 is the mechanics' button
// there and the mechanics' list here.
constexpr uint32_t kKindLists[5] = {UI_ITER_HANDYMEN, UI_ITER_MECHANICS, UI_ITER_ENTERTAINERS, UI_ITER_GUARDS,
                                    UI_ITER_RESEARCHERS};

// Which person each row's word names: a row whose person died reads as none.
UIListThings gStaffRoomThings;

bool IsStaffModel(uint8_t model) { return CThing::IsStaff(model); }

const std::vector<int16_t>& StaffRoomScript() {
  // The first number in a row is its depth: the panel is 0, the list 1, the scroll bar inside it 2
  // and the bar's thumb 3. A row belongs to the nearest shallower row above it, so moving one can
  // change its parent and break lookups such as list->GetWindow.
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kStaffRoomPanelId, {248, 30, 1800, 1007}, -1, 0xf76e431au},
      {1, 2, 0x1, kStaffRoomDemolish, {300, 800, 454, 953}, 73, 0x26450a2bu},
      {1, 7, 0x91, kStaffRoomListId, {776, 149, 1572, 799}, -1, 0xd9c970e3u, nullptr, nullptr, {795, 434, 1495, 781},
       {{810, 1207}, {1242, 1477}}},
      {2, kRowListScrollBar, 0, 1, {1502, 394, 1561, 713}, -1, 0, nullptr, "!slider"},
      {3, kRowScrollDown, 0, 2, {1501, 719, 1562, 779}, -1, 0x17d4fb0fu},
      {3, kRowThumb, 0, 3, {1494, 520, 1561, 587}, -1, 0x86cb3e31u},
      {3, kRowScrollUp, 0, 1, {1501, 328, 1562, 389}, -1, 0x1bf11a8au},
      {2, 8, 0x11, kStaffRoomKinds, {920, 159, 1529, 268}},
      {3, 2, 0x11, kStaffRoomHandymen, {923, 163, 1026, 265}, 62, 0x1351d418u},
      {3, 2, 0x11, kStaffRoomResearchers, {1399, 163, 1501, 265}, 66, 0x52aebd3cu},
      {3, 2, 0x11, kStaffRoomEntertainers, {1161, 163, 1263, 265}, 64, 0x7917aabeu},
      {3, 2, 0x11, kStaffRoomMechanics, {1042, 163, 1145, 265}, 63, 0x35f859d5u},
      {3, 2, 0x11, kStaffRoomGuards, {1277, 159, 1385, 268}, 65, 0x63685151u},
      {2, kRowColumnButton, 0x1, 17, {1232, 323, 1487, 428}},
      {2, kRowColumnButton, 0x1, 16, {802, 323, 1223, 428}},
      {1, 1, 0x1, kStaffRoomName, {788, 69, 1260, 149}, 61},
      {1, 2, 0x1, kStaffRoomStaffList, {1648, 467, 1750, 570}, 74, 0xb40d8750u},
      {1, 2, 0x1, -1, {1671, 820, 1754, 903}, 1, 0, "b_okay"},
      {1, 1, 0x1, kStaffRoomView, {386, 230, 650, 494}, -1, 0, "!frame"},
      {1, 2, 0x1, kStaffRoomPrevious, {1660, 222, 1743, 306}, 582, 0xd4ba9be8u},
      {1, 2, 0x1, kStaffRoomNext, {1671, 134, 1754, 217}, 583, 0x188d1045u},
      {1, 2, 0x1, kStaffRoomMove, {459, 800, 612, 953}, 72, 0x144f893eu},
      {1, 2, 0x1, kStaffRoomFeatures, {1648, 575, 1750, 677}, 75, 0xcdda680fu},
      {1, 1, 0x1, kStaffRoomStatus, {818, 834, 1530, 923}, -1, 0, "!frame"},
      {2, 1, 0x1, kStaffRoomResale, {1281, 854, 1516, 899}},
      {2, 1, 0x1, 7819, {842, 854, 1238, 899}},
  });
  return words;
}

// A row's cells: the name and the energy as a bar value.
void CellsOf(const CStaff* staff, LCWord* cells) {
  // Both cells are cleared first, since the callers hand over fresh arrays and each cell then has
  // just one member set, text or number.
  cells[0].whole = cells[1].whole = 0;
  cells[0].text = staff->GetName();
  cells[1].number = UI_BarOfFloatPercent(staff->mEnergy);
}

// Gives null for a row out of range, and for one whose person is no longer there, so callers must
// test the result.
CStaff* StaffOfRow(const InterfaceListControl2* list, int32_t row) {
  int32_t word = 0;
  if (!list || row < 0 || row >= list->GetCount()) return nullptr;
  list->GetData(row, &word);
  CThing* thing = gStaffRoomThings.Live(word, IsStaffModel);
  return thing ? STAFF_Of(thing->GetThingId()) : nullptr;
}

void AddRow(InterfaceListControl2* list, CStaff* staff, int16_t redraw) {
  LCWord cells[2];
  CellsOf(staff, cells);
  // The person has to be noted under the row's word, because StaffOfRow finds people through that
  // note and not from the list.
  gStaffRoomThings.Note(staff);
  list->AddItem(cells, UI_RowWordOf(staff), -1, redraw);
}

CStaff* StaffOf(CThing* thing) { return thing ? STAFF_Of(thing->GetThingId()) : nullptr; }

}  // namespace

uint32_t StaffRoomStatusPanelTable() {
  static const uint32_t table = [] {
    using P = StaffRoomStatusPanel;
    using B = UIStatusPanel;
    // The view's update slot does nothing because the picture follows the picked row, not a
    // refresh, and the apply slot does nothing because the panel holds no settings to write back.
    const UIStatusOperation ops[kStatusSlots] = {
        nullptr,
        nullptr,
        Plain<P, &P::InitWindow>,
        Plain<P, &P::UpdateWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::InitStatusWindow>,
        Plain<P, &P::InitViewWindow>,
        Plain<P, &P::UpdateStatusWindow>,
        Plain<B, &B::Nothing>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::DeInitViewWindow>,
        Plain<B, &B::DisplayStatusText>,
        WithThing<P, &P::Show>,
        Plain<P, &P::Remove>,
        WithName<B, &B::ChangeName>,
        Answer<B, &B::GetName>,
        Plain<B, &B::ShowEditNamePanel>,
        Plain<B, &B::Nothing>,
        nullptr,
    };
    return UI_BuildStatusTable(ops);
  }();
  return table;
}

void __sinit_ui_staffRoomStatus_cpp() {
  UIStatusPanel_Construct(&gStaffRoomStatusPanel);
  gStaffRoomStatusPanel.mOperations = StaffRoomStatusPanelTable();
  gStaffRoomStatusPanel.mKind = 1003;
  gStaffRoomStatusPanel.mScript = 0;
  gStaffRoomStatusPanel.mSpriteKind = gStaffRoomStatusPanel.mSpriteVariant = -1;
}

void CreateStaffRoomStatusPanel(CObject* object) {
  if (!gStaffRoomStatusPanel.mOperations) __sinit_ui_staffRoomStatus_cpp();
  gStaffRoomStatusPanel.Call(SP_SHOW, object);
}

void StaffRoomStatusPanel_StaffWentIntoStaffRoom(CThing* staff) {
  if (gStaffRoomStatusPanel.IsOpen()) gStaffRoomStatusPanel.StaffWentIntoStaffRoom(staff);
}

void StaffRoomStatusPanel_StaffLeftStaffRoom(CThing* staff) {
  if (gStaffRoomStatusPanel.IsOpen()) gStaffRoomStatusPanel.StaffLeftStaffRoom(staff);
}

// Takes an id, not a pointer, so it also works for a person who no longer exists. The word is read
// before the row is removed, since it is needed afterwards to forget the note.
void StaffRoomStatusPanel_StaffGone(uint16_t id) {
  InterfaceListControl2* list = gStaffRoomStatusPanel.IsOpen() ? gStaffRoomStatusPanel.List() : nullptr;
  if (!list) return;
  const int32_t row = gStaffRoomStatusPanel.RowOf(id);
  if (row < 0) return;
  int32_t word = 0;
  list->GetData(row, &word);
  list->RemoveItem(row);
  gStaffRoomThings.Forget(word);
  list->UpdateDisplay();
}

InterfaceListControl2* StaffRoomStatusPanel::List() const { return UI_FindList(PanelWindow(), kStaffRoomListId); }

int32_t StaffRoomStatusPanel::RowOf(uint16_t id) const {
  InterfaceListControl2* list = List();
  if (!list || !id) return -1;
  // A living thing gives its word directly; for one already gone the word comes from the notes
  // made when its row was added.
  const CThing* thing = GetThing(id);
  const int32_t word = thing ? UI_RowWordOf(thing) : gStaffRoomThings.WordOfId(id);
  return word ? list->FindData(word) : -1;
}

void StaffRoomStatusPanel::Show(CThing* thing) {
  gStaffRoomShowThing = thing;
  const std::vector<int16_t>& script = StaffRoomScript();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), StaffRoomStatusMsg, kStaffRoomView, kStaffRoomStatus,
             0);
  UIMain_AdvisorMessage(kAdvice);
}

void StaffRoomStatusPanel::Remove() { CloseWindow(); }

void StaffRoomStatusPanel::InitWindow() {
  if (FillObjectList(gStaffRoomShowThing) < 2) {
    for (int32_t id : {kStaffRoomPrevious, kStaffRoomNext})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  gStaffRoomThings.Clear();
  if (InterfaceListControl2* list = List()) {
    list->SetColumnFormatsAll(StaffRoomLCFormat, StaffRoomLCPostFormat);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    list->SetCallbackFunction(StaffRoomPanelLCHandler);
    list->SetSort(gStaffRoomMsg406, true);
    const struct {
      int32_t id, row, help;
    } headings[] = {{16, 57, 67}, {17, 58, 68}};
    for (const auto& h : headings) {
      char16_t text[256];
      UIMain_RowText(text, 256, h.row);
      MAKECOLUMNBUTTON(list->GetWindow(h.id), text, 8, 255, 239, 0, h.help);
    }
    FillStaffRoomList(gStaffRoomStaffType, false);
    InterfaceWindow* group = list->GetWindow(kStaffRoomKinds);
    if (group && group->WhatAmI() == 8 && gStaffRoomStaffType >= 0 && gStaffRoomStaffType <= 4)
      static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kKindButtons[gStaffRoomStaffType]);
  }
  InitEditBox(kStaffRoomName);
}

void StaffRoomStatusPanel::InitViewWindow() {
  mScript = 0;
  mSpriteKind = mSpriteVariant = -1;
}

// Kills the picture's script and forgets which sprite it showed; without that, picking the same
// person again would match the old values and start nothing.
void StaffRoomStatusPanel::DeInitViewWindow() {
  if (mScript) SCR_KillScript(mScript);
  mScript = 0;
  mSpriteKind = mSpriteVariant = -1;
}

void StaffRoomStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  if (InterfaceWindow* label = status->GetWindow(7819)) {
    label->SetClientDrawObject(new InterfaceTextObjectSprite);
    label->SetFont(GetFontTableEntry(6));
    char16_t text[256];
    UIMain_RowText(text, 256, 56);
    label->SetText(text);
  }
  if (InterfaceWindow* resale = status->GetWindow(kStaffRoomResale)) {
    resale->SetClientDrawObject(new InterfaceCashTextObject);
    resale->SetFont(GetFontTableEntry(6));
    resale->SetValue(0);
  }
}

void StaffRoomStatusPanel::UpdateStatusWindow() {
  CObject* room = ShownObject();
  InterfaceWindow* status = StatusWindow();
  InterfaceWindow* resale = status ? status->GetWindow(kStaffRoomResale) : nullptr;
  if (room && resale) resale->SetValue(static_cast<int32_t>(room->GetCurrentResidualValue()));
}

void StaffRoomStatusPanel::UpdateWindow() {
  StatusPanel_SetTitleText(PanelWindow(), kStaffRoomName, reinterpret_cast<const char16_t*>(Call(SP_GET_NAME)));
  Call(SP_UPDATE_VIEW_WINDOW);
  FillStaffRoomList(gStaffRoomStaffType, true);
  Call(SP_UPDATE_STATUS_WINDOW);
}

// Called for each person of the kind, and keeps those resting in the room being listed. The room
// and list come from globals, as the iterator passes just the thing. Rows go in without a redraw,
// and FillStaffRoomList redraws once at the end.
int32_t StaffRoomListFiller(CThing* thing) {
  CStaff* staff = StaffOf(thing);
  if (staff && gStaffRoomList && staff->IsRestingInStaffRoom(gStaffRoomId)) AddRow(gStaffRoomList, staff, 0);
  return 1;
}

void StaffRoomStatusPanel::FillStaffRoomList(int32_t kind, bool clear) {
  InterfaceListControl2* list = List();
  if (!list) return;
  if (clear) {
    list->RemoveAllItems();
    gStaffRoomThings.Clear();
  }
  // The globals have to be set before the iteration, which reads them. A room id of 0 or a kind
  // outside 0 to 4 leaves the list without new rows.
  gStaffRoomList = list;
  gStaffRoomStaffType = kind;
  CObject* room = ShownObject();
  gStaffRoomId = room ? room->GetThingId() : 0;
  if (gStaffRoomId && kind >= 0 && kind <= 4) UI_IterateThingList(kKindLists[kind], StaffRoomListFiller);
  list->UpdateDisplay();
  // The rows are new, so the picture of the person picked earlier is taken down.
  Call(SP_DEINIT_VIEW_WINDOW);
}

void StaffRoomStatusPanel::StaffWentIntoStaffRoom(CThing* thing) {
  CStaff* staff = StaffOf(thing);
  InterfaceListControl2* list = List();
  if (!staff || !list || !gStaffRoomId || !staff->IsRestingInStaffRoom(gStaffRoomId)) return;
  if (staff->GetStaffType() != gStaffRoomStaffType) return;
  // Listed already when the list was filled after the person sat down.
  if (list->FindData(UI_RowWordOf(staff)) >= 0) return;
  AddRow(list, staff, 1);
}

void StaffRoomStatusPanel::StaffLeftStaffRoom(CThing* thing) {
  if (thing) StaffRoomStatusPanel_StaffGone(thing->GetThingId());
}

void StaffRoomStatusPanel::RefreshEnergy() {
  InterfaceListControl2* list = List();
  if (!list) return;
  bool removed = false;
  // Runs from the last row up, so removing one does not shift rows still to come: with five rows,
  // taking out row 3 moves row 4, which is already done.
  for (int32_t row = list->GetCount() - 1; row >= 0; --row) {
    CStaff* staff = StaffOfRow(list, row);
    if (!staff) {
      int32_t word = 0;
      list->GetData(row, &word);
      list->RemoveItem(row);
      gStaffRoomThings.Forget(word);
      removed = true;
      continue;
    }
    LCWord cells[2];
    CellsOf(staff, cells);
    // Redraws once, on row 0, the last one visited. If row 0 was itself removed, the UpdateDisplay
    // below does the redraw.
    list->ChangeItem(row, cells, 2, row == 0 ? 1 : 0);
  }
  if (removed) list->UpdateDisplay();
}

void StaffRoomStatusPanel::UpdateViewSprite(CStaff* staff) {
  InterfaceWindow* view = ViewWindow();
  if (!staff || !view) return;
  CoolRect r;
  view->GetClientRect(&r);
  const int32_t W = gUIUnitWidth / 2, H = gUIUnitHeight / 2;
  // Halving turns a size of 1 into 0, and both are divisors below.
  if (W <= 0 || H <= 0) return;
  // Maps 0 to 2W onto -1 to 1, with 0 at the middle. For a client rectangle from 386 to 650 and W
  // of 1000: 386 + 132 + 8 - 1000 is -474, so x is -0.474.
  const float x = static_cast<float>(r.left + ((r.right - r.left) >> 1) + 8 - W) / static_cast<float>(W);
  // Aims at a quarter of the height above the bottom edge, with up as positive. For a rectangle
  // from 230 to 494 and H of 800: 66 + 800 - 494 is 372, so y is 0.465.
  const float y = static_cast<float>(((r.bottom - r.top) >> 2) + H - r.bottom) / static_cast<float>(H);
  const float z = CalcZTrans(static_cast<float>(view->mDepth + 1));
  const int32_t kind = staff->mESPSprite, variant = static_cast<int32_t>(staff->mSpriteID);
  // Someone with the same sprite leaves the running script alone, so the picture does not start
  // over.
  if (kind == mSpriteKind && variant == mSpriteVariant) return;
  mSpriteKind = kind;
  mSpriteVariant = variant;
  if (mScript) SCR_KillScript(mScript);
  mScript = ESP_SpawnScript(kPreviewCode, kind, variant, 1, x, y, z);
  if (mScript) SCR_SetFloatVariable(mScript, 8, 8.0f);
}

InterfaceWindow* StaffRoomLCFormat(InterfaceListControl2*) {
  if (gStaffRoomListFormat == 0) gStaffRoomListFormat = UI_ListFontRowHeight(kListFont);
  auto* row = new InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, gStaffRoomListFormat);
  row->CreateObject(9, 17, 1, 100, 0, 200, 50);
  return row;
}

void StaffRoomLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(kListFont));
  if (InterfaceWindow* bar = row->GetChild()) {
    UIMain_IndentClient(bar, 0, 10);
    bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("ridestatbar.wct"));
    bar->SetValue(0);
  }
}

int32_t StaffRoomPanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // Picking a kind button refills the list; a 257 with any other second value goes straight to the
  // default handler.
  if (message == 257 && second == 1) {
    for (int32_t kind = 0; kind < 5; ++kind)
      if (kKindButtons[kind] == first) gStaffRoomStatusPanel.FillStaffRoomList(kind, true);
  }
  return UI_DefaultListControl2Callback(window, message, first, second);
}

int32_t StaffRoomStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  StaffRoomStatusPanel& panel = gStaffRoomStatusPanel;
  const bool own = panel.PanelWindow() == window;
  switch (message) {
    case 5:
      panel.CloseWindow();
      return 1;
    case 16:
      if (own && first == kAnimTimerBase) panel.RefreshEnergy();
      break;
    case 20:
      if (own) {
        UIMain_CancelAdvisorMessage(kAdvice);
        gStaffRoomList = nullptr;
      }
      break;
    case 21:
      // Starts the timer that comes back as message 16 and drives RefreshEnergy.
      if (window->setAnimTimer(kAnimTimerBase, kRefreshPeriod)) window->startAnimTimer(kAnimTimerBase);
      break;
    case 256:
      // Cases that return 0 keep the click from the default handler; previous and next break out
      // and still reach it.
      switch (first) {
        case kStaffRoomDemolish: panel.EraseObject(); return 0;
        case kStaffRoomStaffList: CreateAllStaffPanel(gStaffRoomStaffType, nullptr); return 0;
        case kStaffRoomPrevious: panel.GetPreviousObject(); break;
        case kStaffRoomNext: panel.GetNextObject(); break;
        case kStaffRoomMove: panel.Move(); return 0;
        case kStaffRoomFeatures: CreateAllItemsPanel(3, gStaffRoomPanelThing); return 0;
        case -1: panel.CloseWindow(); return 0;
        default: break;
      }
      break;
    case 1024:
      if (second != -1) {
        if (CStaff* staff = StaffOfRow(panel.List(), second)) CreateStaffStatusPanel(staff);
      }
      return 0;
    case 1025:
      // No row picked takes the picture down. A row whose person is gone leaves it as it was,
      // since UpdateViewSprite returns on null.
      if (second == -1)
        panel.DeInitViewWindow();
      else
        panel.UpdateViewSprite(StaffOfRow(panel.List(), second));
      break;
    case 1030:
      gStaffRoomMsg406 = second;
      break;
    default: break;
  }
  if (message != 20 && !own) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kStaffRoomLayoutNote{"staff room", [] {
  // Handed over as a list of one, a copy that leaves the static words as they are.
  return std::vector<std::vector<int16_t>>{
      StaffRoomScript()};
}};
