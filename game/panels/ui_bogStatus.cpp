// The toilet status panel: customers, cleanliness and resale value, the cleaning and open toggles,
// erase, move, the features list and stepping.
#include <vector>

#include "game/economy/object.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffRoomStatus.h"

BogStatusPanel gBogStatusPanel;
CThing* gBogStatusThing = nullptr;

namespace {

// Ids shared by the layout, the update code and the message handler. The numbers left out, 89020,
// 89022 and 89023, are the captions beside the three values and appear as literals below.
enum : int32_t {
  kPanel = 89011, kCleaning = 89012, kErase = 89013, kPrevious = 89014, kNext = 89015, kView = 89016,
  kStateText = 89017, kStatus = 89018, kCleanliness = 89019, kCustomers = 89021, kResale = 89024, kName = 89025,
  kList = 89026, kMove = 89027, kOpen = 89028,
};
// Show posts one of these two, chosen by the toilet's condition; closing the panel cancels both.
constexpr int32_t kAdviceDirty = 213, kAdvice = 299;
// Below this cleanliness a toilet counts as dirty.
constexpr float kDirty = 25.0f;

using R = UIScriptWords::Rect;

// Writes one complete button row. The final End closes it at once, so a button made this way has
// no children. Only kOpen passes a `help2` of its own.
void Button(UIScriptWords& s, uint32_t attributes, int32_t id, R r, int32_t help, uint32_t look, int32_t help2 = -1) {
  s.Create(2, attributes, id, r).Help(help).Help2(help2).FrameHash(look).End();
}

// Built once by the lambda and then kept, so the reference can be handed out freely. A window
// without its own End stays open, and the windows written after it become its children until End
// is called.
const std::vector<int16_t>& BogStatusScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPanel, {328, 130, 1720, 901}).FrameHash(0xf76e42ebu);
    Button(s, 0x11, kCleaning, {1191, 694, 1345, 847}, 77, 0x8ebaf999u);
    Button(s, 0x1, kErase, {380, 694, 534, 847}, 81, 0x26450a2bu);
    s.Window(2, 0x1, -1, {1591, 712, 1674, 795}).Frame("b_okay").End();
    Button(s, 0x1, kPrevious, {1580, 322, 1663, 406}, 83, 0xd4ba9be8u);
    Button(s, 0x1, kNext, {1591, 234, 1674, 317}, 84, 0x188d1045u);
    // Left open so that the state text lies inside the view; the separate End below closes it.
    s.Window(1, 0x1, kView, {390, 280, 804, 694}).Frame("!frame");
    s.Window(1, 0x1, kStateText, {333, 393, 862, 580}).FrameHash(0x1cf2831cu).ClientRect({361, 422, 832, 553}).End();
    s.End();
    s.Window(1, 0x1, kStatus, {828, 280, 1540, 466}).Frame("!frame");
    s.Window(9, 0x1, kCleanliness, {1291, 346, 1526, 391}).End();
    s.Window(1, 0x1, 89020, {852, 346, 1248, 391}).End();
    s.Window(1, 0x1, kCustomers, {1291, 295, 1526, 340}).End();
    s.Window(1, 0x1, 89022, {852, 295, 1248, 340}).End();
    s.Window(1, 0x1, 89023, {852, 397, 1248, 442}).End();
    s.Window(1, 0x1, kResale, {1291, 397, 1526, 442}).End();
    s.End();
    s.Create(1, 0x1, kName, {749, 174, 1221, 253}).Help(76).Help2(-1).End();
    Button(s, 0x1, kList, {1568, 518, 1670, 620}, 82, 0xcdda680fu);
    Button(s, 0x1, kMove, {539, 694, 692, 847}, 80, 0x144f893eu);
    Button(s, 0x11, kOpen, {1350, 678, 1555, 847}, 79, 0x17d5d52bu, 78);
    // The view and the status box were closed above, so the panel window is the one still open
    // here.
    s.End().End();
    return s.words;
  }();
  return words;
}

// Can be null, so callers check it before use.
CObject* Toilet() { return UIStatusPanel::ShownObject(); }

}  // namespace

uint32_t BogStatusPanelTable() {
  static const uint32_t table = [] {
    using P = BogStatusPanel;
    using B = UIStatusPanel;
    // The position is the slot number, so entries may not be moved or dropped: InitWindow must
    // stay at index 2 and Show at index 12. Slots this panel has no work for hold Nothing or null.
    const UIStatusOperation ops[kStatusSlots] = {
        nullptr,
        nullptr,
        Plain<P, &P::InitWindow>,
        Plain<P, &P::UpdateWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::InitStatusWindow>,
        Plain<P, &P::InitViewWindow>,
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

void __sinit_ui_bogStatus_cpp() {
  // Constructing comes first, so the table and kind assigned afterwards are not overwritten by it.
  UIStatusPanel_Construct(&gBogStatusPanel);
  gBogStatusPanel.mOperations = BogStatusPanelTable();
  gBogStatusPanel.mKind = 1002;
}

void CreateToiletStatusPanel(CObject* object) {
  // A zero mOperations means start-up has not set the panel up yet, and Call needs the table.
  if (!gBogStatusPanel.mOperations) __sinit_ui_bogStatus_cpp();
  gBogStatusPanel.Call(SP_SHOW, object);
}

void BogStatusPanel::Show(CThing* thing) {
  // Stored before OpenWindow, because InitWindow reads it to fill the object list.
  gBogStatusThing = thing;
  const std::vector<int16_t>& script = BogStatusScript();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), BogStatusMsg, kView, kStatus, kStateText);
  // The model is checked before the cast, so null or a different thing gets the general advice.
  // The comparison is strict: a condition of 24.9 posts 213, exactly 25 posts 299.
  const auto* toilet = thing && thing->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
  UIMain_AdvisorMessage(toilet && toilet->mCondition < kDirty ? kAdviceDirty : kAdvice);
}

void BogStatusPanel::Remove() { CloseWindow(); }

void BogStatusPanel::InitWindow() {
  // With fewer than two objects in the list there is nothing to step to, so both step buttons are
  // hidden.
  if (FillObjectList(gBogStatusThing) < 2) {
    for (int32_t id : {kPrevious, kNext})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  InitEditBox(kName);
}

void BogStatusPanel::InitViewWindow() { StatusPanel_InitStateText(this); }
void BogStatusPanel::UpdateViewWindow() { StatusPanel_ShowPreview(this, 1); }
void BogStatusPanel::DeInitViewWindow() { UIMain_DestroyRidePreview(); }

// Prepares the status box once: captions get their fixed text here, while the three value windows
// only get a drawing object and are filled by UpdateStatusWindow.
void BogStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  // Pairs each caption window with its text row, for instance 89022 beside the customer count with
  // row 60.
  const struct {
    int32_t id, row;
  } labels[] = {{89022, 60}, {89020, 61}, {89023, 63}};
  for (const auto& l : labels) StatusPanel_TextSprite(status->GetWindow(l.id), 6, false, 0, 0, 0, StatusPanel_Row(l.row));
  StatusPanel_NumberSprite(status->GetWindow(kCustomers), false);
  StatusPanel_Gradient(status->GetWindow(kCleanliness), "ridestatbar.wct", 50);
  StatusPanel_NumberSprite(status->GetWindow(kResale), true);
}

void BogStatusPanel::UpdateWindow() {
  // Call returns a plain integer, so the name's address travels through it and is cast back here.
  StatusPanel_SetTitleText(PanelWindow(), kName, reinterpret_cast<const char16_t*>(Call(SP_GET_NAME)));
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
}

// Brings values and buttons in line with the toilet. It is also called directly after the open
// button is used, so the change shows at once.
void BogStatusPanel::UpdateStatusWindow() {
  CObject* toilet = Toilet();
  if (!toilet) return;
  if (InterfaceWindow* status = StatusWindow()) {
    if (InterfaceWindow* w = status->GetWindow(kCustomers))
      w->SetValue(static_cast<int32_t>(StatusPanel_HistorySum(toilet->mCustomersHistory)));
    if (InterfaceWindow* w = status->GetWindow(kCleanliness)) w->SetValue(StatusPanel_Percent(toilet->mCondition));
    if (InterfaceWindow* w = status->GetWindow(kResale)) w->SetValue(static_cast<int32_t>(toilet->GetCurrentResidualValue()));
  }
  // The cast gives null when the child is missing or is not a button, and the whole step is then
  // skipped.
  if (auto* open = dynamic_cast<InterfaceButton*>(Child(kOpen))) {
    const bool openable = toilet->IsOpenable();
    open->Enable(openable ? 1 : 0);
    // The toggle is on while the toilet is closed. One that cannot be opened has its button
    // disabled and the toggle left as it was.
    if (openable) StatusPanel_ShowToggle(open, toilet->IsClosed());
  }
  const int32_t state = UIMain_GetObjectState(toilet, 2);
  // The cleaning button shows as on for states 11 to 15 inclusive; 10 and 16 show it as off.
  StatusPanel_ShowToggle(dynamic_cast<InterfaceButton*>(Child(kCleaning)), state >= 11 && state <= 15);
  // mState holds the last state displayed, so the text is rebuilt only on a change and not on each
  // update.
  if (state != mState) {
    mState = state;
    Call(SP_DISPLAY_STATUS_TEXT);
  }
}

int32_t BogStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  BogStatusPanel& panel = gBogStatusPanel;
  int32_t result = 0;
  // The handling common to the status panels goes first; when it takes the message, its result is
  // final and nothing below runs.
  if (StatusPanel_CommonMsg(&panel, window, message, first, &result)) return result;
  if (message == 20) {
    // Which of the two messages Show posted is not recorded, so both are cancelled.
    UIMain_CancelAdvisorMessage(kAdvice);
    UIMain_CancelAdvisorMessage(kAdviceDirty);
  } else if (message == 256) {
    switch (first) {
      // The two toggles pass on opposite senses: `second` of 1 gives false to RequestMaintenance
      // here, but true to CloseObject below.
      case kCleaning: panel.RequestMaintenance(second != 1); break;
      case kErase: panel.EraseObject(); break;
      case kPrevious: panel.GetPreviousObject(); break;
      case kNext: panel.GetNextObject(); break;
      case kList: CreateAllItemsPanel(3, gStaffRoomPanelThing); break;
      case kMove: panel.Move(); break;
      case kOpen:
        panel.CloseObject(second == 1);
        panel.UpdateStatusWindow();
        break;
      default: break;
    }
  }
  // Messages from a window other than the panel's current one stop here. Message 20 is let
  // through, so a closing window still gets its default handling.
  if (message != 20 && panel.PanelWindow() != window) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

void __sinit_ui_StatusPanel_cpp() {
  // Resets state that the status panels share, not anything particular to the toilet panel.
  gStaffRoomPanelThing = nullptr;
  gStatusPanelListCount = 0;
}

void AttractionStatusPanel_RideGone(uint16_t id) {
  // By id: the thing may already have left the table.
  if (!id || id != UIStatusPanel_ShownThingId()) return;
  CThing* thing = gStaffRoomPanelThing;
  UIStatusPanel* panels[] = {&gRideStatusPanel, &gShopStatusPanel, &gShowStatusPanel,
                             &gFeatureStatusPanel, &gUpgradeStatusPanel, &gBogStatusPanel,
                             &gStaffRoomStatusPanel};
  // The first open panel that has been set up is told, and the search ends there. A panel without
  // operations is passed over.
  for (UIStatusPanel* panel : panels)
    if (panel->IsOpen() && panel->mOperations) {
      panel->ObjectGone(thing);
      return;
    }
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kBogStatusLayoutNote{"toilet", [] {
  return std::vector<std::vector<int16_t>>{
      BogStatusScript()};
}};
