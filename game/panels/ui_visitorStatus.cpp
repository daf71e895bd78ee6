// The visitor status panel. The visitor can leave at any time: every read goes through the shown
// thing's id and finds a live visitor or nothing, and only the shown visitor's death closes it.
#include "game/panels/ui_visitorStatus.h"

#include <cstring>
#include <vector>

#include "game/economy/object.h"
#include "game/game_text.h"
#include "game/interface/CoolRegion.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/media/sound_layer.h"
#include "game/panels/dialogs.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_locator.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/people/person.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

VisitorStatusPanel gVisitorStatusPanel;
// Show sets this before opening and InitWindow hands it to FillObjectList. Later reads go through
// VisitorStatusPanel_Shown, since this pointer is not cleared when the visitor leaves.
CThing* gVisitorStatusThing = nullptr;

namespace {

// Show posts this advice and message 20 cancels it, so both must use the same number.
constexpr int32_t kAdvice = 302;
constexpr uint32_t kOpenSound = 129;
// The interface sounds of this panel are in the second loaded bank.
constexpr int kSoundBank = 1;
// Title rows: the first takes the visitor's number as variable 1, the second is used while the
// number is 0.
constexpr int32_t kNumberRow = 456, kNoNumberRow = 457;
// Heading for an attraction: the activity row names it.
constexpr int32_t kHeadingFor = CPerson::OnRide;

// Built on the first call and kept, so the pointer Show passes on stays valid. Rows that begin
// with 2 belong to the row beginning with 1 above them: the code finds the values through the
// status window and the icon through the thought window. Rectangles share one coordinate space and
// are not relative to the parent: the cash field starts at 1170, though the status frame is just
// 776 wide. Moving a frame therefore means moving its children too.
const std::vector<int16_t>& VisitorStatusScript() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kVisitorPanelId, {328, 130, 1720, 901}, -1, 0xf76e42ebu},
      {1, 2, 0x1, -2, {1591, 714, 1674, 797}, 1, 0, "b_okay"},
      {1, 2, 0x1, kVisitorPrevious, {1591, 234, 1674, 317}, 98, 0x188d1045u},
      {1, 2, 0x1, kVisitorNext, {1580, 322, 1663, 406}, 97, 0xd4ba9be8u},
      {1, 1, 0x1, kVisitorView, {456, 267, 720, 531}, -1, 0, "!frame", nullptr, {477, 281, 704, 510}},
      {1, 1, 0x1, kVisitorStatus, {745, 265, 1521, 709}, -1, 0, "!frame"},
      {2, 1, 0x1, kVisitorCash, {1170, 282, 1498, 327}},
      {2, 1, 0x1, 14117, {778, 333, 1168, 378}},
      {2, 1, 0x1, 14118, {778, 384, 1168, 429}},
      {2, 1, 0x1, 14119, {778, 435, 1168, 480}},
      {2, 1, 0x1, 14120, {778, 487, 1168, 531}},
      {2, 1, 0x1, 14121, {778, 538, 1168, 583}},
      {2, 1, 0x1, 14122, {778, 589, 1168, 634}},
      {2, 1, 0x1, 14123, {778, 640, 1168, 685}},
      {2, 1, 0x1, 14124, {778, 282, 1168, 327}},
      {2, 1, 0x1, kVisitorTime, {1170, 333, 1498, 378}},
      {2, 1, 0x1, kVisitorRides, {1170, 384, 1498, 429}},
      {2, 1, 0x1, kVisitorShops, {1170, 435, 1498, 480}},
      {2, 1, 0x1, kVisitorSideshows, {1170, 487, 1498, 531}},
      {2, 1, 0x1, kVisitorPrizes, {1170, 538, 1498, 583}},
      {2, 9, 0x1, kVisitorHappiness, {1170, 589, 1498, 634}},
      {2, 1, 0x1, kVisitorActivity, {1170, 640, 1498, 685}},
      {1, 1, 0x1, kVisitorThought, {641, 720, 1352, 856}, 95, 0x084477eau, nullptr, nullptr, {817, 760, 1314, 805}},
      {2, 6, 0x3, kVisitorThoughtIcon, {676, 739, 780, 819}, -1, 0, "ti_hungry"},
      {1, 1, 0x1, kVisitorTitle, {749, 174, 1221, 253}},
      {1, 2, 0x1, kVisitorLocate, {1568, 411, 1670, 513}, 99, 0xbba374cdu},
      {1, 2, 0x1, kVisitorList, {1568, 518, 1670, 620}, 100, 0x1552035eu},
  });
  return words;
}

// The label windows and their rows.
constexpr struct {
  int32_t id, row;
} kLabels[] = {{14124, 70}, {14117, 71}, {14118, 72}, {14119, 75}, {14120, 73}, {14121, 74}, {14122, 76}, {14123, 77}};

// A row of one of the language's tables by its member name; `name`, when given, fills its variable 1.
void TableRowNamed(const char* member, int32_t row, const char16_t* name, char16_t* out, uint32_t capacity) {
  out[0] = 0;
  if (!name) {
    UI_TableRow(member, row, out, capacity);
    return;
  }
  for (int i = 0; i < kTextTables; ++i) {
    if (std::strcmp(kTextTableSlots[i].member, member) != 0) continue;
    if (XnITable* table = gText.mTables[i]; table && row >= 0) {
      XnUniStringVTag tag(1, name);
      // The tag list ends with a null tag, and the tag itself lives on the stack until the row is
      // formatted.
      table->FormatString(out, capacity, static_cast<uint32_t>(row), static_cast<XnVTag*>(&tag),
                          static_cast<XnVTag*>(nullptr));
    }
    return;
  }
}

// Null when the status window or the child is absent, which lets SetStatusValue skip a field
// without a check at each call.
InterfaceWindow* StatusChild(const UIStatusPanel& panel, int32_t id) {
  InterfaceWindow* status = panel.StatusWindow();
  return status ? status->GetWindow(id) : nullptr;
}

void SetStatusValue(const UIStatusPanel& panel, int32_t id, int32_t value) {
  if (InterfaceWindow* w = StatusChild(panel, id)) w->SetValue(value);
}

// Leaves mTitleNumber alone; the callers record the number themselves.
void SetTitle(UIStatusPanel& panel, uint32_t number) {
  char16_t text[256];
  if (number)
    UIMain_RowText(text, 256, kNumberRow, 1, static_cast<int32_t>(number));
  else
    UIMain_RowText(text, 256, kNoNumberRow);
  UIMain_SetTitleText(panel.PanelWindow(), kVisitorTitle, text);
}

}  // namespace

CPerson* VisitorStatusPanel_Shown() {
  // A closed panel leaves the shared pointer as it was: it shows nobody.
  if (!gVisitorStatusPanel.IsOpen()) return nullptr;
  const ThingId id = UIStatusPanel_ShownThingId();
  CPerson* visitor = id ? PERSON_Of(id) : nullptr;
  // The id must still find a person, and that person must be the very thing the panel was opened
  // on. The shared pointer is compared but not followed, so a stale one does no harm here. Callers
  // get null for a closed panel, a departed visitor or an id that now finds something else.
  return visitor && static_cast<CThing*>(visitor) == gStaffRoomPanelThing ? visitor : nullptr;
}

// Builds the table on the first call and answers the same one afterwards. An entry's position is
// its slot number, so the order must not change: InitWindow sits at 2, UpdateStatusWindow at 7 and
// Show at 12. Call reaches the panel's methods through these slots, so a new method needs its
// entry here as well. B::Nothing fills slots where this panel has no work to do.
uint32_t VisitorStatusPanelTable() {
  static const uint32_t table = [] {
    using P = VisitorStatusPanel;
    using B = UIStatusPanel;
    const UIStatusOperation ops[kStatusSlots] = {
        nullptr,
        nullptr,
        Plain<P, &P::InitWindow>,
        Plain<P, &P::UpdateWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::InitStatusWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::UpdateStatusWindow>,
        Plain<P, &P::UpdateViewWindow>,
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

// The base part is constructed first and the panel's own table, kind and title number are put in
// after it.
void __sinit_ui_visitorStatus_cpp() {
  UIStatusPanel_Construct(&gVisitorStatusPanel);
  gVisitorStatusPanel.mOperations = VisitorStatusPanelTable();
  gVisitorStatusPanel.mKind = -2;
  gVisitorStatusPanel.mTitleNumber = 0;
}

void CreateVisitorStatusPanel(CThing* thing) {
  CPerson* visitor = thing ? PERSON_Of(thing->GetThingId()) : nullptr;
  // The thing's id is looked up again and must lead back to the same pointer; this turns away
  // things that are not people and ones the lookup no longer knows.
  if (!visitor || static_cast<CThing*>(visitor) != thing) return;
  // No table means the start state was never set, and Call needs the table to find Show.
  if (!gVisitorStatusPanel.mOperations) __sinit_ui_visitorStatus_cpp();
  gVisitorStatusPanel.Call(SP_SHOW, thing);
}

void VisitorStatusPanel_KidGone(uint16_t id) {
  // By id: the facade tells of the death before the thing is freed, but only the id is certain.
  if (!gVisitorStatusPanel.IsOpen() || !id || id != UIStatusPanel_ShownThingId()) return;
  gVisitorStatusPanel.KidGone(gStaffRoomPanelThing);
}

// Checks for an open panel again because it can be called directly, without the id test of
// VisitorStatusPanel_KidGone.
void VisitorStatusPanel::KidGone(CThing* thing) {
  if (IsOpen()) ObjectGone(thing);
}

void VisitorStatusPanel::Show(CThing* thing) {
  // Has to come before OpenWindow, because InitWindow reads it to fill the list the previous and
  // next buttons step through.
  gVisitorStatusThing = thing;
  const std::vector<int16_t>& script = VisitorStatusScript();
  // The size passed is the number of 16-bit words in the script, not the number of its rows. The
  // two ids name the children that serve as view and status window.
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), VisitorStatusMsg, kVisitorView, kVisitorStatus, 0);
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kSoundBank]), kOpenSound, 0, 0, 0);
  UIMain_AdvisorMessage(kAdvice);
}

void VisitorStatusPanel::Remove() { CloseWindow(); }

void VisitorStatusPanel::Locate() {
  if (CPerson* visitor = VisitorStatusPanel_Shown()) ShowStaffPanel(visitor);
}

// Prepares the parts outside the status window. The thought gets a wrapping text sprite but no
// text yet; UpdateStatusWindow fills it.
void VisitorStatusPanel::InitWindow() {
  // The previous and next buttons stay whatever the count.
  FillObjectList(gVisitorStatusThing);
  if (InterfaceWindow* thought = Child(kVisitorThought)) {
    StatusPanel_TextSprite(thought, 6, true, 0, 0, 0, nullptr);
    thought->SetFontWrap(1, 1);
  }
}

// Gives the children their draw objects and the fixed label texts. Apart from the cash field's
// starting number, the values come later from UpdateStatusWindow, which just calls SetValue or
// SetClientDrawText on what is set up here.
void VisitorStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  for (const auto& l : kLabels) {
    char16_t text[256];
    UIMain_RowText(text, 256, l.row);
    StatusPanel_TextSprite(status->GetWindow(l.id), 6, false, 0, 0, 0, text);
  }
  if (InterfaceWindow* cash = status->GetWindow(kVisitorCash)) {
    StatusPanel_NumberSprite(cash, true);
    // Stands until the first UpdateStatusWindow replaces it with mCash.
    cash->SetValue(666);
  }
  if (InterfaceWindow* time = status->GetWindow(kVisitorTime)) {
    time->SetClientDrawObject(new InterfaceVisitorTimeTextObject);
    time->SetFont(GetFontTableEntry(6));
  }
  for (int32_t id : {kVisitorRides, kVisitorShops, kVisitorSideshows, kVisitorPrizes})
    StatusPanel_NumberSprite(status->GetWindow(id), false);
  if (InterfaceWindow* bar = status->GetWindow(kVisitorHappiness)) {
    // The bar is drawn in the client area, so the indent of 10 leaves a margin around the
    // gradient.
    UIMain_IndentClient(bar, 0, 10);
    bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("happygrad.wct"));
  }
  StatusPanel_TextSprite(status->GetWindow(kVisitorActivity), 6, false, 0, 0, 0, nullptr);
}

// Puts the visitor's sprite over the view's client area. The depth is taken from the view window
// plus 2, so the preview follows the panel when its depth changes. DeInitViewWindow takes the
// preview down again.
void VisitorStatusPanel::UpdateViewWindow() {
  InterfaceWindow* view = ViewWindow();
  CPerson* visitor = VisitorStatusPanel_Shown();
  if (!view || !visitor) return;
  CoolRect client;
  view->GetClientRect(&client);
  UIMain_ShowSpritePreview(client, visitor, static_cast<float>(view->mDepth + 2), 12.0f);
}

void VisitorStatusPanel::DeInitViewWindow() { UIMain_DestroySpritePreview(); }

// Runs from the timer and from UpdateWindow, and closes the panel when the visitor has gone. A
// caller must therefore check IsOpen afterwards before it touches the panel.
void VisitorStatusPanel::UpdateStatusWindow() {
  CPerson* visitor = VisitorStatusPanel_Shown();
  if (!visitor) {
    Remove();
    return;
  }
  // A visitor may be shown before having a number. With mArrivalIndex 0 the title uses row 457;
  // once it becomes 37, the next refresh stores 37 and shows row 456 with it. After that the test
  // fails and the title is left alone.
  if (mTitleNumber == 0 && visitor->mArrivalIndex != 0) {
    mTitleNumber = static_cast<int32_t>(visitor->mArrivalIndex);
    SetTitle(*this, visitor->mArrivalIndex);
  }
  // Hours, happiness and the thought icon are worked out by AllKidsRowOf; the cash and the counts
  // are read straight from the visitor.
  const AllKidsRow row = AllKidsRowOf(visitor);
  if (StatusWindow()) {
    SetStatusValue(*this, kVisitorCash, static_cast<int32_t>(visitor->mCash));
    SetStatusValue(*this, kVisitorTime, row.hours);
    SetStatusValue(*this, kVisitorRides, static_cast<int32_t>(visitor->mNumRides));
    SetStatusValue(*this, kVisitorShops, static_cast<int32_t>(visitor->mNumShops));
    SetStatusValue(*this, kVisitorSideshows, static_cast<int32_t>(visitor->mNumSideshows));
    SetStatusValue(*this, kVisitorPrizes, static_cast<int32_t>(visitor->mNumSideshowsWon));
    SetStatusValue(*this, kVisitorHappiness, row.happiness);
    if (InterfaceWindow* activity = StatusChild(*this, kVisitorActivity)) {
      char16_t text[512];
      const int32_t state = visitor->mState;
      if (state == kHeadingFor) {
        // The attraction may be gone: its name is read only while it lives.
        char16_t name[64] = {};
        CThing* major = GetThing(visitor->mMajorDest);
        // The model test must come before the cast: a destination that is not an object has no
        // CObject part to read a name from.
        if (major && !major->IsDead() && major->GetModel() == CThing::MODEL_OBJECT)
          static_cast<CObject*>(major)->GetUIName(name, 64);
        TableRowNamed("mUIKidStates", state, name, text, 512);
      } else {
        TableRowNamed("mUIKidStates", state, nullptr, text, 512);
      }
      activity->SetClientDrawText(text);
    }
  }
  // The thought is a child of the panel, not of the status window, so it is refreshed even when
  // there is no status window.
  if (InterfaceWindow* thought = Child(kVisitorThought)) {
    if (InterfaceWindow* icon = thought->GetWindow(kVisitorThoughtIcon)) icon->SetValue(row.thought);
    char16_t text[512];
    UI_TableRow("mUIThoughts", visitor->thoughts.mLastThought, text, 512);
    thought->SetClientDrawText(text);
  }
}

// Refreshes everything for the visitor now shown.
void VisitorStatusPanel::UpdateWindow() {
  CPerson* visitor = VisitorStatusPanel_Shown();
  if (!visitor) {
    Remove();
    return;
  }
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
  // The refresh may have closed the panel.
  if (!IsOpen()) return;
  // Set whatever it held before, unlike in UpdateStatusWindow, so that a change of visitor changes
  // the title. A number of 0 stored here lets the timer refresh try again later.
  mTitleNumber = static_cast<int32_t>(visitor->mArrivalIndex);
  SetTitle(*this, visitor->mArrivalIndex);
}

// Handles the panel's own messages and passes the rest to DefaultStatusPanelMsg. Previous and next
// break out of the switch and go on to that handler, while the locator, the list and the okay
// button (-2) return 0 at once.
int32_t VisitorStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  VisitorStatusPanel& panel = gVisitorStatusPanel;
  switch (message) {
    case 5:
      panel.CloseWindow();
      return 1;
    case 16:
      // The timer refresh may close the panel when the visitor has gone; the window test after the
      // switch then ends the message.
      if (first == kAnimTimerBase) panel.UpdateStatusWindow();
      break;
    case 20:
      UIMain_CancelAdvisorMessage(kAdvice);
      break;
    case 21:
      // Message 21 arms the timer whose ticks arrive as message 16; it is started only if it could
      // be set.
      if (window->setAnimTimer(kAnimTimerBase, 4000)) window->startAnimTimer(kAnimTimerBase);
      break;
    case 30:
      // The preview copies the visitor's sprite script: only while the visitor lives.
      if (VisitorStatusPanel_Shown()) UIMain_UpdateSpritePreview();
      break;
    case 256:
      switch (first) {
        case kVisitorPrevious: panel.GetPreviousObject(); break;
        case kVisitorNext: panel.GetNextObject(); break;
        case kVisitorLocate:
          panel.Locate();
          return 0;
        case kVisitorList:
          // Passes null when the visitor has gone in the meantime.
          CreateAllKidsPanel(VisitorStatusPanel_Shown());
          return 0;
        case -2:
          panel.CloseWindow();
          return 0;
        default: break;
      }
      break;
    default: break;
  }
  // A message that closed the panel ends here: the window is going.
  if (message != 20 && panel.PanelWindow() != window) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kVisitorStatusLayoutNote{"visitor", [] {
  return std::vector<std::vector<int16_t>>{
      VisitorStatusScript()};
}};
