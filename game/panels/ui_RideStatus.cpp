// The ride status panel: figures, state text, the speed, capacity and duration dials with their
// red-line gauges, the action buttons and the upgrade sub-panel.
#include <vector>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/input/object_controls.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_type.h"
#include "game/world/cell_tools.h"
#include "game/world/ride_footprints.h"
#include "game/world/world.h"

// Runs the ride status panel and its upgrade sub-panel. Show opens the window from a cached
// script, the Init methods prepare the controls and the Update methods fill them from the ride.
// The dial values live in mSpeed, mCapacity and mDuration; moving a dial changes only these and
// the forecasts drawn from them, and ApplyChanges writes them to the ride. UpdateStatusWindow also
// compares the ride's state with mState and refreshes the text, buttons and dials when it differs.
// The sub-panel has its own handler, and the number stored with each list row tells Upgrade what
// was chosen.
RideStatusPanel gRideStatusPanel;
// Set by Show before the window opens and read by InitWindow to fill the list used for stepping.
CThing* gRideStatusShowThing = nullptr;

namespace {

// The row labels 15898, 15900 to 15904 and 15906 have no names here. RideStatusScript and
// InitStatusWindow both spell them out, so a change to one needs the same change in the other.
enum : int32_t {
  kPanel = 15892, kStatus = 15893, kCustomers = 15905, kAge = 15899, kExcitement = 15894, kReliability = 15896,
  kCondition = 15897, kLife = 15895, kResale = 15907, kView = 15908, kStateText = 15909, kPrevious = 15910,
  kNext = 15911, kName = 15912, kList = 15913, kTrack = 15914, kErase = 15915, kMove = 15916, kCapacityDial = 15917,
  kGauge = 15918, kDurationDial = 15919, kSpeedDial = 15920, kCapacityTitle = 15921, kDurationTitle = 15922,
  kSpeedTitle = 15923, kQueue = 15924, kUpgrade = 15925, kMaintenance = 15926, kFirstPerson = 15927, kOpen = 15928,
  kUpgradePanelId = 8012, kUpgradeList = 8013, kUpgradeTitle = 8014,
};
// Show posts one of the two, depending on the ride's condition. The close message cancels both,
// since the choice is not remembered.
constexpr int32_t kAdviceLow = 297, kAdvice = 207;
// Row data in the upgrade list that is not a purchase: the withdrawal row and the lines of a
// message. Placeable upgrades use their type number and the next level uses -1 or -2, so these two
// must stay clear of both ranges.
constexpr int32_t kWithdrawData = -12999, kNothingData = -7890;

using R = UIScriptWords::Rect;

void Label(UIScriptWords& s, int32_t id, R r) { s.Window(1, 0x1, id, r).End(); }
void Button(UIScriptWords& s, uint32_t attributes, int32_t id, R r, int32_t help, uint32_t look, int32_t help2 = -1) {
  s.Create(2, attributes, id, r).Help(help).Help2(help2).FrameHash(look).End();
}
// The thumb and the gauge are written before the last End, which makes them children of the dial.
// Both gauges share the id kGauge, so a gauge has to be looked up through its own dial and not
// through the panel. A null gauge leaves it out, and gaugeAttributes is then unused.
void Dial(UIScriptWords& s, int32_t id, R r, R track, int32_t help, uint32_t look, R thumb, const R* gauge,
          uint32_t gaugeAttributes) {
  s.Create(3, 0x61, id, r).Help(help).Help2(-1).FrameHash(look).ClientRect(track);
  s.Thumb(thumb).FrameHash(0xbf5070b0u).End();
  if (gauge) s.Window(9, gaugeAttributes, kGauge, *gauge).End();
  s.End();
}

const std::vector<int16_t>& RideStatusScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPanel, {248, 30, 1800, 1007}).FrameHash(0xf76e431au);
    s.Window(1, 0x1, kStatus, {853, 162, 1565, 549}).Frame("!frame");
    Label(s, 15904, {876, 177, 1273, 222});
    Label(s, kCustomers, {1315, 177, 1550, 222});
    Label(s, 15898, {876, 228, 1273, 273});
    Label(s, kAge, {1315, 228, 1550, 273});
    Label(s, 15900, {876, 279, 1273, 324});
    s.Window(9, 0x1, kExcitement, {1315, 279, 1550, 324}).End();
    Label(s, 15902, {876, 331, 1273, 375});
    s.Window(9, 0x1, kReliability, {1315, 331, 1550, 375}).End();
    Label(s, 15903, {876, 382, 1273, 427});
    s.Window(9, 0x1, kCondition, {1315, 382, 1550, 427}).End();
    Label(s, 15901, {876, 433, 1273, 478});
    s.Window(9, 0x1, kLife, {1315, 433, 1550, 478}).End();
    Label(s, 15906, {876, 484, 1273, 529});
    Label(s, kResale, {1315, 484, 1550, 529});
    s.End();
    // Left open until the state text has been written, which makes the text a child of the picture
    // window.
    s.Window(1, 0x1, kView, {348, 162, 762, 576}).Frame("!frame");
    s.Window(1, 0x1, kStateText, {300, 275, 828, 462}).FrameHash(0x1cf2831cu).ClientRect({328, 304, 799, 435}).End();
    s.End();
    Button(s, 0x1, kPrevious, {1662, 126, 1745, 210}, 21, 0x188d1045u);
    Button(s, 0x1, kNext, {1662, 216, 1745, 299}, 20, 0xd4ba9be8u);
    s.Create(1, 0x1, kName, {746, 74, 1219, 153}).Help(3).Help2(-1).End();
    s.Create(2, 0x1, -1, {1671, 818, 1754, 901}).Help(1).Help2(-1).Frame("b_okay").End();
    Button(s, 0x1, kList, {1648, 583, 1750, 686}, 17, 0xcdda680fu);
    Button(s, 0x1, kTrack, {625, 800, 779, 953}, 10, 0x46d70182u);
    Button(s, 0x1, kErase, {300, 800, 454, 953}, 15, 0x26450a2bu);
    Button(s, 0x1, kMove, {459, 800, 612, 953}, 14, 0x144f893eu);
    const R capacityGauge{813, 619, 1127, 635}, speedGauge{378, 619, 692, 635};
    Dial(s, kCapacityDial, {753, 607, 1178, 769}, {784, 643, 1154, 701}, 6, 0x396415ffu, {932, 641, 999, 709},
         &capacityGauge, 0x3);
    Dial(s, kDurationDial, {1188, 607, 1613, 769}, {1218, 643, 1588, 701}, 7, 0x39641458u, {1367, 641, 1434, 709},
         nullptr, 0);
    Dial(s, kSpeedDial, {318, 607, 743, 769}, {348, 643, 718, 701}, 5, 0x396415ffu, {497, 641, 564, 709}, &speedGauge,
         0x1);
    s.Window(1, 0x3, kCapacityTitle, {782, 711, 1161, 753}).End();
    s.Window(1, 0x3, kDurationTitle, {1216, 711, 1595, 753}).End();
    s.Window(1, 0x3, kSpeedTitle, {346, 711, 725, 753}).End();
    Button(s, 0x1, kQueue, {784, 800, 938, 953}, 9, 0x67755426u);
    Button(s, 0x1, kUpgrade, {1271, 800, 1425, 953}, 19, 0x6fadad31u);
    // This button and the open button are the two with attributes 0x11. They are also the two that
    // show a toggle state and whose click has its second value read in RideStatusMsg.
    Button(s, 0x11, kMaintenance, {1114, 800, 1268, 953}, 8, 0xf8a3c14au);
    Button(s, 0x1, kFirstPerson, {956, 800, 1109, 953}, 16, 0xaaee5929u);
    Button(s, 0x11, kOpen, {1430, 784, 1635, 953}, 13, 0x17d5d52bu, 12);
    s.End().End();
    return s.words;
  }();
  return words;
}

const std::vector<int16_t>& UpgradePanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    // The hit rectangle repeats the main panel's outer rectangle, so moving or resizing that panel
    // means changing it here too.
    s.Window(1, 0x1, kUpgradePanelId, {500, 233, 1516, 830}).FrameHash(0xcd93131eu).HitRect({248, 30, 1800, 1007});
    // The exit button uses -2, which UpgradePanelMsg catches itself; the main panel's okay button
    // uses -1.
    s.Window(2, 0x1, -2, {1387, 613, 1470, 696}).Frame("b_exit").End();
    s.Window(7, 0x81, kUpgradeList, {603, 406, 1334, 731}).Frame("upgrades").ListRect({633, 429, 1238, 700});
    s.Columns({{633, 1095}, {1097, 1238}});
    s.ListScrollBar({1258, 475, 1317, 649}).Client("!slider");
    s.ScrollDown({1258, 654, 1318, 714}).FrameHash(0x17d4fb0fu).End();
    s.Thumb({1250, 528, 1317, 596}).FrameHash(0x86cb3e31u).End();
    s.ScrollUp({1258, 410, 1318, 470}).FrameHash(0x1bf11a8au).End();
    s.End();
    s.End();
    s.Window(1, 0x1, kUpgradeTitle, {743, 298, 1215, 378}).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// A row of the upgrade choices: the name, then the price.
InterfaceWindow* UpgradeRow(InterfaceListControl2* list) {
  // Not one of the list's children, so a click on the row falls through to the list.
  InterfaceWindow* row = new InterfaceWindow(list, 0x1, 0, 0, 0, 462, 40);
  if (!row) return nullptr;
  StatusPanel_TextSprite(row, 6, false, 0, 0, 0, nullptr);
  // The widths follow the list's columns in the script: the name column is 1095 - 633 = 462 wide,
  // and the price ends at 1238 - 633 = 605. Changing the columns means changing these numbers too.
  InterfaceWindow* price = row->CreateObject(1, 0x1, 1, 462, 0, 605, 40);
  // Rows without a price (the withdrawal, the lines of a message) show no "$0".
  if (price) {
    price->SetClientDrawObject(new InterfaceNullCashTextObject);
    price->SetFont(GetFontTableEntry(6));
    price->SetValue(0);
  }
  return row;
}

CObject* Ride() { return UIStatusPanel::ShownObject(); }
// Reads a number from the shown ride's settings. The row matters for the Upgrades group, where it
// is the upgrade level; the other groups are read at row 0.
int32_t Key(const char* group, const char* field, int row = 0) { return StatusPanel_RideInt(Ride(), group, field, row); }

// Gives null when the child is missing or is another kind of window, so callers test the result
// before using it.
InterfaceScrollBar* DialOf(int32_t id) { return dynamic_cast<InterfaceScrollBar*>(gRideStatusPanel.Child(id)); }
InterfaceButton* ButtonOf(int32_t id) { return dynamic_cast<InterfaceButton*>(gRideStatusPanel.Child(id)); }

void ShowChild(int32_t id, bool shown) {
  if (InterfaceWindow* w = gRideStatusPanel.Child(id)) w->Show(shown ? 1 : 0);
}

// The gauge's share of the dial's range; a dial without a range shows none.
int32_t GaugeOf(int32_t redLine, int32_t minimum, int32_t maximum) {
  const int32_t range = maximum - minimum;
  // Multiplies before dividing, because whole-number division would lose the share. A red line of
  // 90 on a range of 0 to 120 gives 90 * 1024 / 120 = 768, three quarters of 1024; dividing first
  // would give 0.
  return range == 0 ? 0 : redLine * 1024 / range;
}

// Without a world or a bank the balance counts as 0.
int32_t Balance() {
  const auto* bank = gWorld ? static_cast<const CBankAccount*>(gWorld->GetBankAccount()) : nullptr;
  return bank ? bank->GetBalance() : 0;
}

// In this game type FillUpgradeBox offers no purchases and shows a message instead.
bool EasyGame() { return gGameType == 2; }

}  // namespace

uint32_t RideStatusPanelTable() {
  static const uint32_t table = [] {
    using P = RideStatusPanel;
    using B = UIStatusPanel;
    // Entries count by position, as in the feature panel's table. This panel fills two places that
    // one leaves at Nothing, InitViewWindow and ApplyChanges, and keeps the last one empty.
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
        Plain<P, &P::ApplyChanges>,
        nullptr,
    };
    return UI_BuildStatusTable(ops);
  }();
  return table;
}

void __sinit_ui_RideStatus_cpp() {
  UIStatusPanel_Construct(&gRideStatusPanel);
  gRideStatusPanel.mOperations = RideStatusPanelTable();
  gRideStatusPanel.mKind = 0;
}

// Runs the setup first when the table is still zero, since Call depends on it.
void CreateRideStatusPanel(CObject* object) {
  if (!gRideStatusPanel.mOperations) __sinit_ui_RideStatus_cpp();
  gRideStatusPanel.Call(SP_SHOW, object);
}

void RideStatusPanel::Show(CThing* thing) {
  gRideStatusShowThing = thing;
  const std::vector<int16_t>& script = RideStatusScript();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), RideStatusMsg, kView, kStatus, kStateText);
  // A newly opened window has no sub-panel yet. A leftover value here would make ShowUpgradePanel
  // refuse to open one.
  mUpgradePanel = 0;
  // The cast is made only after the model check, because a thing of another model is not a
  // CObject.
  const auto* ride = thing && thing->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
  // Conditions 1 to 20 bring the low advice. 21 and above bring the ordinary one, and so does 0,
  // which is also the value used when there is no ride.
  const int32_t condition = ride ? static_cast<uint8_t>(static_cast<int32_t>(ride->mCondition)) : 0;
  UIMain_AdvisorMessage(condition >= 1 && condition <= 20 ? kAdviceLow : kAdvice);
}

void RideStatusPanel::Remove() { CloseWindow(); }

// The one place here where the dial values reach the ride. Until it runs they exist only in the
// panel, however often the dials are moved.
void RideStatusPanel::ApplyChanges() {
  CObject* ride = Ride();
  if (!ride) return;
  ride->SetOperatingSpeed(static_cast<uint32_t>(mSpeed));
  // Capacity and duration are passed as single bytes, so the dial limits have to stay within 255:
  // a value of 300 would arrive as 44.
  ride->SetOperatingCapacity(static_cast<uint8_t>(mCapacity));
  // A ride without a duration unit has no duration dial, so its stored duration is left alone.
  if (Key("Info", "DurationUnit")) ride->SetOperatingDuration(static_cast<uint8_t>(mDuration));
}

// The ride takes its new state only once everyone has heard of the breakdown, so the figures are
// refreshed now and the state once more from the message queue, in the next interface frame.
void RideStatusPanel::BreakDown(uint16_t id) {
  // Ignores a ride other than the one shown. The tests run from left to right, so the id is read
  // only once a ride is known to exist.
  if (!IsOpen() || !gStaffRoomPanelThing || !Ride() || Ride()->GetThingId() != id) return;
  Call(SP_UPDATE_STATUS_WINDOW);
  if (InterfaceWindow* panel = PanelWindow()) UI_PostMessage(panel, 16, kAnimTimerBase, 0);
}
void RideStatusPanel::Condemned(uint16_t id) { BreakDown(id); }

// Callers outside the panel can report any ride at any time; BreakDown drops the report when the
// panel is closed or shows another ride.
void RideStatusPanel_BreakDown(uint16_t id) { gRideStatusPanel.BreakDown(id); }
void RideStatusPanel_Condemned(uint16_t id) { gRideStatusPanel.Condemned(id); }

void RideStatusPanel::InitWindow() {
  // Fewer than two rides in the list means there is nothing to step to.
  if (FillObjectList(gRideStatusShowThing) < 2) {
    ShowChild(kPrevious, false);
    ShowChild(kNext, false);
  }
  InitKnobsWindow();
  if (InterfaceWindow* panel = PanelWindow()) panel->Show(1);
  InitEditBox(kName);
}

// The ranges set here are only starting values; UpdateKnobsWindow replaces them with the ride's
// own limits. The gauge drawing is set up only here, so later updates need only pass a number.
void RideStatusPanel::InitKnobsWindow() {
  for (int32_t id : {kCapacityDial, kSpeedDial}) {
    if (InterfaceScrollBar* dial = DialOf(id)) {
      dial->SetMinMax(0, 120);
      if (InterfaceWindow* gauge = dial->GetWindow(kGauge)) {
        gauge->SetClientDrawObject(new InterfaceDrawEngineHGradient("smallguage.wct"));
        gauge->SetValue(0);
      }
    }
  }
  if (InterfaceScrollBar* dial = DialOf(kDurationDial)) dial->SetMinMax(0, 10);
  for (int32_t id : {kCapacityTitle, kSpeedTitle, kDurationTitle})
    StatusPanel_TextSprite(Child(id), 6, true, 0, 0, 0, nullptr);
}

void RideStatusPanel::InitViewWindow() { StatusPanel_InitStateText(this); }
void RideStatusPanel::UpdateViewWindow() { StatusPanel_ShowPreview(this, 10); }
void RideStatusPanel::DeInitViewWindow() { UIMain_DestroyRidePreview(); }

void RideStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  // Pairs each label with its text row. Rows 17 to 23 follow the order on screen from top to
  // bottom, not the order of the ids.
  const struct {
    int32_t id, row;
  } labels[] = {{15904, 17}, {15898, 18}, {15900, 19}, {15902, 20}, {15903, 21}, {15901, 22}, {15906, 23}};
  for (const auto& l : labels) StatusPanel_TextSprite(status->GetWindow(l.id), 6, false, 0, 0, 0, StatusPanel_Row(l.row));
  StatusPanel_NumberSprite(status->GetWindow(kCustomers), false);
  // The age is a whole phrase built from a text row, so it gets a text sprite where the customer
  // count gets a number sprite.
  StatusPanel_TextSprite(status->GetWindow(kAge), 6, false, 0, 0, 0, nullptr);
  for (int32_t id : {kExcitement, kReliability, kCondition, kLife})
    StatusPanel_Gradient(status->GetWindow(id), "ridestatbar.wct", 0);
  StatusPanel_NumberSprite(status->GetWindow(kResale), true);
}

void RideStatusPanel::UpdateWindow() {
  StatusPanel_SetTitleText(PanelWindow(), kName, UIMain_GetObjectName(Ride()));
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
  // Called outright because UpdateStatusWindow refreshes the dials and buttons only when the
  // ride's state has changed.
  UpdateKnobsWindow();
  UpdateWhichButtons();
}

void RideStatusPanel::UpdateStatusWindow() {
  CObject* ride = Ride();
  if (!ride) return;
  if (InterfaceWindow* status = StatusWindow()) {
    // Tolerates a missing child, so one absent figure does not stop the rest. Excitement and
    // reliability are forecasts for the dial positions, while the other figures come from the ride
    // as it stands. The two forecasts take their arguments in different orders: speed, duration,
    // capacity for excitement, but speed, capacity, duration for reliability.
    auto set = [status](int32_t id, int32_t value) {
      if (InterfaceWindow* w = status->GetWindow(id)) w->SetValue(value);
    };
    set(kCustomers, static_cast<int32_t>(StatusPanel_HistorySum(ride->mCustomersHistory)));
    if (InterfaceWindow* age = status->GetWindow(kAge))
      age->SetText(StatusPanel_Row(433, 8, static_cast<int32_t>(ride->GetObjectAge())));
    set(kExcitement, StatusPanel_Percent(ride->GetProspectiveExcitementLevel(mSpeed, mDuration, mCapacity)));
    set(kReliability, StatusPanel_Percent(static_cast<float>(ride->GetProspectiveReliability(
                          static_cast<float>(mSpeed), static_cast<float>(mCapacity), static_cast<float>(mDuration)))));
    set(kCondition, StatusPanel_Percent(ride->mCondition));
    set(kLife, StatusPanel_Percent(static_cast<int32_t>(ride->GetRemainingLife())));
    set(kResale, static_cast<int32_t>(ride->GetCurrentResidualValue()));
  }
  const int32_t state = UIMain_GetObjectState(ride, 2);
  if (state != mState) {
    // Stored before the calls below because UpdateWhichButtons reads mState. UpdateKnobsWindow
    // then sets the dials back to the ride's stored settings, which replaces dial values not yet
    // applied.
    mState = state;
    Call(SP_DISPLAY_STATUS_TEXT);
    UpdateWhichButtons();
    UpdateKnobsWindow();
  }
  // An open sub-panel is emptied and filled again on each refresh, so its offers follow the ride's
  // level and any pending request.
  if (InterfaceWindow* sub = UpgradePanel())
    FillUpgradeBox(ride->mId, dynamic_cast<InterfaceListControl2*>(sub->GetWindow(kUpgradeList)), true, ride);
}

// Works from mState as UpdateStatusWindow last stored it, not from a fresh look at the ride. Each
// button hidden in state 3 is shown again further down, or has its visibility worked out anew, so
// the panel recovers when the ride leaves that state.
void RideStatusPanel::UpdateWhichButtons() {
  CObject* ride = Ride();
  if (!ride) return;
  const int32_t state = mState;
  if (state == 3) {
    for (int32_t id : {kOpen, kQueue, kTrack, kMaintenance, kMove, kFirstPerson, kUpgrade}) ShowChild(id, false);
    return;
  }
  ShowChild(kOpen, true);
  if (InterfaceButton* open = ButtonOf(kOpen)) {
    const bool closed = ride->IsClosed();
    // The open button is disabled in states 25 and 26, and whenever the one change it offers is
    // refused: a closed ride that cannot open, or an open one that cannot close. Its toggle
    // picture is then left as it was.
    const bool stuck = state == 25 || state == 26 || (closed && !ride->IsOpenable()) || (!closed && !ride->IsCloseable());
    open->Enable(stuck ? 0 : 1);
    if (!stuck) StatusPanel_ShowToggle(open, closed);
  }
  ShowChild(kQueue, true);
  // A track type of 0 means there is no track to edit, so the button is hidden.
  ShowChild(kTrack, Key("Bumper", "WhichTrackType") != 0);
  ShowChild(kMaintenance, true);
  // The toggle is on for states 17 to 21, both ends included.
  StatusPanel_ShowToggle(ButtonOf(kMaintenance), state >= 17 && state <= 21);
  ShowChild(kUpgrade, true);
  ShowChild(kMove, true);
  if (InterfaceWindow* move = Child(kMove)) move->Enable(LLCC_IsRideMovable(ride) ? 1 : 0);
  ShowChild(kFirstPerson, true);
}

// Takes limits, red lines and settings from the ride. Each dial gets its range before its value,
// and the panel's copy is then read back from the dial, so the forecasts use what the dial really
// holds. The red lines belong to the ride's current upgrade level.
void RideStatusPanel::UpdateKnobsWindow() {
  CObject* ride = Ride();
  if (!PanelWindow() || !ride) return;
  const int32_t level = ride->mUpgradeLevel;
  if (InterfaceScrollBar* dial = DialOf(kSpeedDial)) {
    const int32_t lo = Key("UsageInfo", "MinSpeed"), hi = Key("UsageInfo", "MaxSpeed");
    dial->SetMinMax(lo, hi);
    if (InterfaceWindow* gauge = dial->GetWindow(kGauge)) gauge->SetValue(GaugeOf(Key("Upgrades", "RedLineSpeed", level), lo, hi));
    dial->SetValue(static_cast<int32_t>(ride->mOperatingSpeed));
    mSpeed = dial->GetValue();
  }
  const bool timed = Key("Info", "DurationUnit") != 0;
  if (InterfaceScrollBar* dial = DialOf(kDurationDial)) {
    dial->Show(timed ? 1 : 0);
    dial->SetMinMax(Key("UsageInfo", "MinDuration"), Key("UsageInfo", "MaxDuration"));
    dial->SetValue(ride->mOperatingDuration);
    // The dial of an untimed ride is hidden, so the ride's own duration is used for the forecasts.
    mDuration = timed ? dial->GetValue() : ride->mOperatingDuration;
  }
  if (InterfaceScrollBar* dial = DialOf(kCapacityDial)) {
    const int32_t lo = Key("UsageInfo", "MinCapacity"), hi = Key("UsageInfo", "MaxCapacity");
    // Equal limits leave nothing to choose, so the dial and its title are hidden and the gauge is
    // skipped. The range and value are still set, because mCapacity feeds the forecasts.
    const bool fixed = lo == hi;
    dial->Show(fixed ? 0 : 1);
    ShowChild(kCapacityTitle, !fixed);
    if (!fixed)
      if (InterfaceWindow* gauge = dial->GetWindow(kGauge))
        gauge->SetValue(GaugeOf(Key("Upgrades", "RedLineCapacity", level), lo, hi));
    dial->SetMinMax(lo, hi);
    dial->SetValue(ride->mOperatingCapacity);
    mCapacity = dial->GetValue();
  }
  // 7 is 1 + 2 + 4: speed, capacity and duration titles together.
  UpdateKnobsTitles(7);
}

// The mask has one bit per title: 1 for speed, 2 for capacity, 4 for duration. A moved dial
// refreshes only its own title.
void RideStatusPanel::UpdateKnobsTitles(uint32_t mask) {
  if (mask & 1)
    if (InterfaceWindow* title = Child(kSpeedTitle)) title->SetText(StatusPanel_Row(426, 5, mSpeed));
  if (mask & 2) {
    const int32_t track = Key("Bumper", "WhichTrackType");
    if (InterfaceWindow* title = Child(kCapacityTitle))
      title->SetText(StatusPanel_Row(track == 3 ? 463 : track == 2 ? 461 : 427, 6, mCapacity));
  }
  if (mask & 4) {
    InterfaceWindow* title = Child(kDurationTitle);
    // Leaving here is harmless only because the duration comes last; a title added after it would
    // be skipped.
    if (!title) return;
    const int32_t unit = Key("Info", "DurationUnit");
    // A unit outside 1 to 4 has no text row. That includes 0, the value of an untimed ride, whose
    // title is hidden along with its dial.
    if (unit < 1 || unit > 4) {
      title->Show(0);
      return;
    }
    // Unit 1 has two rows, 428 for exactly one and 429 for any other number. The other units add
    // to 428, so unit 2 uses row 430 and unit 4 uses row 432.
    const int32_t row = unit == 1 ? (mDuration == 1 ? 428 : 429) : 428 + unit;
    title->Show(1);
    title->SetText(StatusPanel_Row(row, 7, mDuration));
  }
}

// Takes the id and new value of a moved dial and stores the value in the panel only. The figures
// are refreshed from it at once, which lets the player see the effect before the ride is changed.
// An id that is not a dial does nothing.
void RideStatusPanel::DoDial(int32_t id, int32_t value) {
  uint32_t mask = 0;
  if (id == kCapacityDial) {
    mCapacity = value;
    mask = 2;
  } else if (id == kDurationDial) {
    mDuration = value;
    mask = 4;
  } else if (id == kSpeedDial) {
    mSpeed = value;
    mask = 1;
  } else {
    return;
  }
  Call(SP_UPDATE_STATUS_WINDOW);
  UpdateKnobsTitles(mask);
}

// Serves two buttons: with track false it starts mode 20 for the queue, with track true a mode
// chosen by the ride's track type. The ride becomes the selected object before either starts, and
// the panel is removed at the end in both cases.
void RideStatusPanel::Edit(bool track) {
  CObject* ride = Ride();
  if (!ride) return;
  UI_SetSelectedObject(ride);
  LLCM_SetCurrentObject(true);
  int32_t mode = 20;
  bool makeMode = true;
  if (track) {
    const int32_t kind = Key("Bumper", "WhichTrackType");
    // Type 3 has its own editor, started by CoasterEditMode, so the path drawing mode further down
    // must not be assigned as well.
    if (kind == 3) {
      CoasterEditMode(ride);
      makeMode = false;
    } else {
      // Type 2 gives mode 19, type 1 gives mode 14 and any other type gives 0.
      mode = kind == 2 ? 19 : kind == 1 ? 14 : 0;
      LLCC_SystemSetRideTrack(kind);
    }
  }
  if (makeMode) {
    CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(mode)));
    LLCM_LeftMouseButtonUp(0, 0, 0, false);
  }
  Call(SP_REMOVE);
}

// Opens the sub-panel inside the main window. It refuses while one is already open or the name is
// being edited, and it turns off clicks on the name, so the two cannot be open together.
// UpgradePanelByeBye turns them on again.
void RideStatusPanel::ShowUpgradePanel() {
  InterfaceWindow* panel = PanelWindow();
  if (mUpgradePanel || mNameEditor || !panel) return;
  const std::vector<int16_t>& script = UpgradePanelScript();
  InterfaceWindow* sub = panel->Build(script.data(), static_cast<int32_t>(script.size()), UpgradePanelMsg);
  if (!sub) return;
  // Kept as an offset, not a pointer; 0 means that no sub-panel is open.
  mUpgradePanel = OffsetOf(sub);
  EnableNameClick(0);
  // Placed relative to the main panel's depth, so the sub-panel keeps its distance wherever that
  // panel lies.
  sub->setZ(static_cast<int16_t>(panel->mDepth + 17));
  sub->setExtraParam(0, this);
  if (InterfaceWindow* title = sub->GetWindow(kUpgradeTitle)) {
    title->SetClientDrawObject(new InterfaceTitleTextObject);
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
    title->SetText(StatusPanel_Row(31));
  }
  if (auto* list = dynamic_cast<InterfaceListControl2*>(sub->GetWindow(kUpgradeList))) {
    // The column types must agree with the cells FillUpgradeBox writes: text first, then a number.
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_NUMBER);
    list->SetColumnFormatsAll(UpgradeRow, nullptr);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    // The list is new and empty, so there is nothing to clear.
    if (CObject* ride = Ride()) FillUpgradeBox(ride->mId, list, false, ride);
  }
}

// Outside the easy game it lists the available placeable upgrades, followed by either the
// withdrawal of a pending request or the offer of the next level. When that leaves the list empty,
// or in the easy game, it writes a message line by line. The data given to each row is what
// UpgradePanelMsg later acts on: a type number, a negative level, or one of the two special
// values.
void FillUpgradeBox(int32_t rideType, InterfaceListControl2* list, bool clear, CObject* object) {
  if (!list || !object) return;
  if (clear) list->RemoveAllItems();
  const int32_t level = object->mUpgradeLevel;
  const bool easy = EasyGame();
  int32_t added = 0;
  // Counts the rows as it adds them; the count decides below whether a message is needed.
  auto add = [&](const char16_t* text, int32_t price, int32_t data) {
    LCWord cells[2];
    cells[0].text = text;
    cells[1].number = price;
    list->AddItem(cells, data, -1, 0);
    ++added;
  };
  if (!easy) {
    for (uint16_t type : StatusPanel_UpgradesOf(rideType)) {
      // A type with no control record, or one not marked available, is skipped without a row.
      const ObjectControl* control = gWorld ? gWorld->mControls.GetObjectControl(type, 1) : nullptr;
      if (!control || !control->mAvailable) continue;
      char16_t name[64] = {};
      StatusPanel_TypeName(type, name, 64);
      add(name, control->mCost, type);
    }
    // While a request is pending the row offers its withdrawal and the function returns, so the
    // same level cannot be offered a second time.
    if (object->RequiresUpgrade()) {
      add(StatusPanel_Row(30, 0, level + 2), 0, kWithdrawData);
      list->UpdateDisplay();
      return;
    }
    const ObjectControl* own = gWorld ? gWorld->mControls.GetObjectControl(object->mId, 1) : nullptr;
    // Level 2 is the top, and the ride type's own control must have reached the next level. At
    // level 0 the row names 0 + 2 = 2, takes its price from row 1 and carries -1 as data; at level
    // 1 these are 3, row 2 and -2.
    if (level < 2 && own && own->mUpgradeLevel >= level + 1)
      add(StatusPanel_Row(29, 0, level + 2), StatusPanel_RideInt(object, "Upgrades", "CostOfUpgrade", level + 1),
          -(level + 1));
    if (added) {
      list->UpdateDisplay();
      return;
    }
  }
  // Row 27 is for the easy game, 28 for a ride already at level 2 and 26 for any other ride with
  // nothing to offer.
  const char16_t* text = StatusPanel_Row(easy ? 27 : level == 2 ? 28 : 26);
  std::u16string line;
  // The closing zero is treated like a line break before the loop stops, so the last line gets its
  // row as well: a text of two lines gives two rows. Each row carries kNothingData, which makes a
  // click on it do nothing.
  for (const char16_t* c = text;; ++c) {
    if (*c == u'\n' || *c == 0) {
      add(line.c_str(), 0, kNothingData);
      line.clear();
      if (*c == 0) break;
    } else {
      line.push_back(*c);
    }
  }
  list->UpdateDisplay();
}

// A choice of 0 or more is the type of an upgrade to place, and a negative one is a level to
// request. True after a placement tells the caller that the mouse now carries the upgrade and the
// panel should close; a level request returns false, so only the sub-panel closes. With cancel
// set, the choice is ignored.
bool RideStatusPanel::Upgrade(int32_t choice, bool cancel) {
  CObject* ride = Ride();
  if (!ride) return false;
  if (cancel) {
    ride->RequestUpgrade(false);
    return true;
  }
  if (choice >= 0) {
    const ObjectControl* control =
        gWorld ? gWorld->mControls.GetObjectControl(static_cast<ObjectId>(choice), 1) : nullptr;
    // A price equal to the balance is accepted. Nothing is charged here; the mouse mode receives
    // the type and the ride is made the selected object.
    if ((control ? control->mCost : 0) <= Balance()) {
      CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(4), static_cast<uint16_t>(choice)));
      UI_SetSelectedObject(ride);
      LLCM_SetCurrentObject(true);
      return true;
    }
    UIMain_NotEnoughDough();
    return false;
  }
  // Turns the row's data back into a level: -2 becomes level 2, whose row holds the cost.
  const int32_t level = -choice;
  if (Balance() > StatusPanel_RideInt(ride, "Upgrades", "CostOfUpgrade", level)) ride->RequestUpgrade(true);
  return false;
}

// Undoes what ShowUpgradePanel set: forgets the window and lets the name be clicked again.
void RideStatusPanel::UpgradePanelByeBye() {
  mUpgradePanel = 0;
  EnableNameClick(1);
}

// Handles the sub-panel's closing, its exit button and clicks on its list. The closing message
// clears the panel's record only if it still refers to this window. The branches that ask the
// window to close return at once and do not pass it to the default handler.
int32_t UpgradePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  RideStatusPanel& panel = gRideStatusPanel;
  if (message == 20) {
    if (panel.UpgradePanel() == window) panel.UpgradePanelByeBye();
  } else if (message == 256 && first == -2) {
    UI_SendMessage(window, 4, 0, 0);
    return 0;
  } else if (message == 1024 && second != -1) {
    auto* list = dynamic_cast<InterfaceListControl2*>(window->GetWindow(first));
    // Starts at the value for no action, so a missing list ends the same way as a click on a
    // message line.
    int32_t data = kNothingData;
    if (list) list->GetData(second, &data);
    if (data == kNothingData) return 0;
    const bool done = data == kWithdrawData ? panel.Upgrade(0, true) : panel.Upgrade(data, false);
    // Only a placement that went through closes the whole panel, which clears the view for
    // choosing a spot. The withdrawal also returns true from Upgrade, so it has to be ruled out by
    // its data.
    if (data != kWithdrawData && done && data > 0) {
      panel.CloseWindow();
      return 0;
    }
    // Withdrawals, level requests and refused placements close just the sub-panel, and the main
    // figures are then refreshed.
    UI_SendMessage(window, 4, 0, 0);
    panel.Call(SP_UPDATE_STATUS_WINDOW);
    return 0;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// The common handler has first call on each message. After that, 20 cancels the advice, 256 is a
// button with its id in first, and 2048 is a moved dial with its id and new value.
int32_t RideStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  RideStatusPanel& panel = gRideStatusPanel;
  int32_t result = 0;
  if (StatusPanel_CommonMsg(&panel, window, message, first, &result)) return result;
  if (message == 20) {
    UIMain_CancelAdvisorMessage(kAdviceLow);
    UIMain_CancelAdvisorMessage(kAdvice);
  } else if (message == 256) {
    switch (first) {
      case kPrevious: panel.GetPreviousObject(); break;
      case kNext: panel.GetNextObject(); break;
      case kList: CreateAllItemsPanel(0, gStaffRoomPanelThing); break;
      case kTrack: panel.Edit(true); break;
      case kErase: panel.EraseObject(); break;
      case kMove: panel.Move(); break;
      case kQueue: panel.Edit(false); break;
      case kUpgrade: panel.ShowUpgradePanel(); break;
      // The two toggles read second in opposite ways: maintenance is requested when it is not 1,
      // while the open button closes the ride when it is 1.
      case kMaintenance: panel.RequestMaintenance(second != 1); break;
      case kFirstPerson:
        if (CObject* ride = UIStatusPanel::ShownObject()) ride->GoFirstPerson(0);
        panel.Call(SP_REMOVE);
        break;
      case kOpen:
        panel.CloseObject(second == 1);
        // Refreshed straight away, so the state text and the buttons follow the change without
        // waiting for the next update.
        panel.UpdateStatusWindow();
        break;
      default: break;
    }
  } else if (message == 2048) {
    panel.DoDial(first, second);
  }
  // Closing, erasing, moving and editing delete the window on the way.
  if (message != 20 && panel.PanelWindow() != window) return 0;
  // Reached only while this window is still the panel's own, or for message 20. The test before it
  // compares addresses and reads nothing from the window, so it also holds once the window has
  // been deleted.
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kRideStatusLayoutNote{"ride", [] {
  // Both scripts are copied into the result, so the cached words the panels open with stay as they
  // are.
  return std::vector<std::vector<int16_t>>{
      RideStatusScript(),
      UpgradePanelScript()};
}};
