// The sideshow status panel: chance of winning, prize value and price (only the price for a
// sideshow that cannot be won), apply-to-all for the sideshow's type, and its figures.
#include <vector>

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/world/world.h"

// Shows one sideshow and holds the chance, prize and price the player is trying out. UpdateWindow
// loads the three from the sideshow, ShowStatusMsg changes them as the controls move, and
// UpdateStatusWindow uses them to foretell the excitement, while the other figures come from the
// sideshow itself. ApplyTo writes them back, for the shown sideshow through ApplyChanges or for
// those of its type through the iterator callback. A sideshow flagged as not winnable has its
// chance and prize controls hidden and left unwritten, so the flag is tested both when drawing and
// when applying.
ShowStatusPanel gShowStatusPanel;
// Set by Show ahead of OpenWindow, because InitWindow takes no argument and builds the stepping
// list from it.
CThing* gShowStatusThing = nullptr;

namespace {

// The eight captions have no name here and appear as bare numbers, once in the script and once in
// InitStatusWindow: 41109, 41111, 41112, 41114, 41115, 41116, 41119 and 41121. Both places must
// agree, or a caption gets no text.
enum : int32_t {
  kPanel = 41096, kList = 41097, kOpen = 41098, kErase = 41099, kPrevious = 41100, kNext = 41101, kChance = 41102,
  kPrice = 41103, kPrize = 41104, kStatus = 41105, kProfit = 41106, kTakings = 41107, kSatisfaction = 41108,
  kWinners = 41110, kExcitement = 41113, kCustomers = 41117, kHappiness = 41118, kResale = 41120, kView = 41122,
  kStateText = 41123, kName = 41124, kPriceTitle = 41125, kPrizeTitle = 41126, kChanceTitle = 41127, kMove = 41128,
  kApplyAll = 41129,
};
constexpr int32_t kAdvice = 208;

using R = UIScriptWords::Rect;

void Label(UIScriptWords& s, int32_t id, R r, int32_t help = -1) { s.Create(1, 0x1, id, r).Help(help).Help2(-1).End(); }
void Button(UIScriptWords& s, uint32_t attributes, int32_t id, R r, int32_t help, uint32_t look, int32_t help2 = -1) {
  s.Create(2, attributes, id, r).Help(help).Help2(help2).FrameHash(look).End();
}
// Lays out a vary box with its two buttons. The value rectangle must fit between them: for the
// price it runs from 1281 to 1527, between a minus button ending at 1265 and a plus button
// starting at 1543.
void Box(UIScriptWords& s, int32_t id, R r, R value, int32_t help, R minus, R plus) {
  s.Create(12, 0x1, id, r).Help(help).Help2(-1).FrameHash(0x257b71f9u).ClientRect(value);
  s.MinusButton(minus).FrameHash(0xbc10d389u).End();
  s.PlusButton(plus).FrameHash(0x1d49f387u).End();
  s.End();
}

const std::vector<int16_t>& ShowStatusScript() {
  // The words are built once and live until the program ends, so the pointer given to OpenWindow
  // outlasts the window. Each element opened without its own End is closed further down; the last
  // line closes kPanel and then the script.
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPanel, {248, 30, 1800, 1007}).FrameHash(0xf76e431au);
    Button(s, 0x1, kList, {1648, 575, 1750, 677}, 46, 0xcdda680fu);
    Button(s, 0x11, kOpen, {1430, 784, 1635, 953}, 43, 0x17d5d52bu, 42);
    Button(s, 0x1, kErase, {300, 800, 454, 953}, 45, 0x26450a2bu);
    Button(s, 0x1, kPrevious, {1660, 222, 1743, 306}, 47, 0xd4ba9be8u);
    s.Create(2, 0x1, -1, {1671, 820, 1754, 903}).Help(1).Help2(-1).Frame("b_okay").End();
    Button(s, 0x1, kNext, {1671, 134, 1754, 217}, 48, 0x188d1045u);
    s.Create(3, 0x61, kChance, {318, 616, 743, 778}).Help(39).Help2(-1).FrameHash(0x39641458u);
    s.Thumb({497, 650, 564, 717}).FrameHash(0xbf5070b0u).End();
    s.End();
    Box(s, kPrice, {1188, 616, 1613, 778}, {1281, 645, 1527, 687}, 41, {1205, 639, 1265, 699}, {1543, 639, 1603, 699});
    Box(s, kPrize, {753, 616, 1178, 778}, {845, 645, 1091, 687}, 40, {770, 639, 830, 699}, {1108, 639, 1168, 699});
    s.Window(1, 0x1, kStatus, {853, 165, 1565, 611}).Frame("!frame");
    Label(s, 41116, {876, 183, 1273, 228});
    Label(s, kCustomers, {1315, 183, 1550, 228});
    Label(s, 41109, {876, 235, 1273, 279});
    s.Window(9, 0x1, kWinners, {1315, 235, 1550, 279}).End();
    Label(s, 41114, {876, 286, 1273, 331});
    Label(s, kTakings, {1315, 286, 1550, 331});
    Label(s, 41112, {876, 337, 1273, 382});
    Label(s, kProfit, {1315, 337, 1550, 382});
    Label(s, 41115, {876, 388, 1273, 433});
    s.Window(9, 0x1, kExcitement, {1315, 388, 1550, 433}).End();
    Label(s, 41111, {876, 439, 1273, 484});
    s.Window(9, 0x1, kSatisfaction, {1315, 439, 1550, 484}).End();
    Label(s, 41121, {876, 491, 1273, 535});
    Label(s, kResale, {1315, 491, 1550, 535});
    Label(s, 41119, {876, 542, 1273, 587});
    s.Window(9, 0x1, kHappiness, {1315, 542, 1550, 587}).End();
    s.End();
    s.Window(1, 0x1, kView, {348, 165, 762, 579}).Frame("!frame");
    s.Window(1, 0x1, kStateText, {300, 278, 828, 465}).FrameHash(0x1cf2831cu).ClientRect({328, 307, 799, 438}).End();
    s.End();
    Label(s, kName, {749, 74, 1221, 153}, 37);
    s.Window(1, 0x3, kPriceTitle, {1211, 717, 1591, 758}).End();
    s.Window(1, 0x3, kPrizeTitle, {780, 717, 1160, 758}).End();
    s.Window(1, 0x3, kChanceTitle, {346, 720, 725, 761}).End();
    Button(s, 0x1, kMove, {459, 800, 612, 953}, 44, 0x144f893eu);
    Button(s, 0x1, kApplyAll, {1271, 800, 1425, 953}, 537, 0x319eccf4u);
    s.End().End();
    return s.words;
  }();
  return words;
}

CObject* Sideshow() { return UIStatusPanel::ShownObject(); }
bool NonWinnable(const CObject* sideshow) { return StatusPanel_RideInt(sideshow, "UsageInfo", "NonWinnableSideshow") != 0; }

// Sets up a cash box running from 0 to maximum in steps of 1. Does nothing if the window is absent
// or not a vary box. The limits go in by address, so lo and step need variables of their own.
void InitBox(InterfaceWindow* window, int32_t maximum) {
  auto* box = dynamic_cast<InterfaceVaryBox*>(window);
  if (!box) return;
  box->SetClientDrawObject(new InterfaceCashTextObject);
  const int32_t lo = 0, step = 1;
  box->SetMinMaxValues(&lo, &maximum);
  box->SetInc(&step);
  box->SetFont(GetFontTableEntry(6));
  box->SetFontJust(1, 1);
  box->SetFontColour(0, 0, 0, 255);
}

}  // namespace

uint32_t ShowStatusPanelTable() {
  static const uint32_t table = [] {
    using P = ShowStatusPanel;
    using B = UIStatusPanel;
    // Entries are matched to the SP_ operations by position; the nulls and Nothings hold the
    // places of operations with no work here.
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

void __sinit_ui_showStatus_cpp() {
  UIStatusPanel_Construct(&gShowStatusPanel);
  gShowStatusPanel.mOperations = ShowStatusPanelTable();
  gShowStatusPanel.mKind = 2;
}

void CreateShowStatusPanel(CObject* object) {
  // The table doubles as the mark that the panel has been set up, so the setup runs on the first
  // opening and SP_SHOW has a table to go through.
  if (!gShowStatusPanel.mOperations) __sinit_ui_showStatus_cpp();
  gShowStatusPanel.Call(SP_SHOW, object);
}

void ShowStatusPanel::Show(CThing* thing) {
  gShowStatusThing = thing;
  const std::vector<int16_t>& script = ShowStatusScript();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), ShowStatusMsg, kView, kStatus, kStateText);
  UIMain_AdvisorMessage(kAdvice);
}

void ShowStatusPanel::Remove() { CloseWindow(); }

// The price applies to both sorts and is written first; a sideshow that cannot be won then keeps
// its own chance and prize. The test looks at the sideshow being written, so it also holds for the
// ones reached by apply-to-all.
void ShowStatusPanel::ApplyTo(CObject* sideshow) {
  sideshow->SetPricePerUse(mPrice);
  if (NonWinnable(sideshow)) return;
  sideshow->SetChanceOfWinning(static_cast<uint8_t>(mChance));
  sideshow->SetPrizeValue(mPrize);
}

void ShowStatusPanel::ApplyChanges() {
  if (CObject* sideshow = Sideshow()) ApplyTo(sideshow);
}

// A thing takes the settings if it is an object with the shown sideshow's mId, which the shown one
// itself also passes. The model test guards the cast, so it must stay in front of it.
int32_t ShowStatusPanel::applytoallcallback(CThing* thing) {
  CObject* shown = Sideshow();
  if (shown && thing && thing->GetModel() == CThing::MODEL_OBJECT && static_cast<CObject*>(thing)->mId == shown->mId)
    ApplyTo(static_cast<CObject*>(thing));
  return 1;
}

int32_t _applytoall(CThing* thing) { return gShowStatusPanel.applytoallcallback(thing); }

void ShowStatusPanel::InitWindow() {
  // FillObjectList returns the number of objects to step through; one or none leaves previous and
  // next without a use.
  if (FillObjectList(gShowStatusThing) < 2) {
    for (int32_t id : {kPrevious, kNext})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  // The chance is a whole number from 0 to 100, so the cast to uint8_t in ApplyTo loses nothing.
  if (auto* chance = dynamic_cast<InterfaceScrollBar*>(Child(kChance))) chance->SetMinMax(0, 100);
  InitBox(Child(kPrize), 10000);
  InitBox(Child(kPrice), 500);
  StatusPanel_TextSprite(Child(kChanceTitle), 6, true, 0, 0, 0, StatusPanel_Row(49));
  StatusPanel_TextSprite(Child(kPrizeTitle), 6, true, 0, 0, 0, StatusPanel_Row(50));
  StatusPanel_TextSprite(Child(kPriceTitle), 6, true, 0, 0, 0, StatusPanel_Row(51));
  InitEditBox(kName);
}

void ShowStatusPanel::InitViewWindow() { StatusPanel_InitStateText(this); }
void ShowStatusPanel::UpdateViewWindow() { StatusPanel_ShowPreview(this, 10); }
void ShowStatusPanel::DeInitViewWindow() { UIMain_DestroyRidePreview(); }

void ShowStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  const struct {
    int32_t id, row;
  } labels[] = {{41116, 41}, {41109, 42}, {41114, 43}, {41112, 44}, {41115, 45}, {41111, 46}, {41121, 47}, {41119, 48}};
  for (const auto& l : labels) StatusPanel_TextSprite(status->GetWindow(l.id), 6, false, 0, 0, 0, StatusPanel_Row(l.row));
  StatusPanel_TextSprite(status->GetWindow(kCustomers), 6, false, 0, 0, 0, nullptr);
  for (int32_t id : {kTakings, kProfit, kResale}) StatusPanel_NumberSprite(status->GetWindow(id), true);
  StatusPanel_Gradient(status->GetWindow(kWinners), "ridestatbar.wct", 50);
  StatusPanel_Gradient(status->GetWindow(kExcitement), "ridestatbar.wct", 100);
  StatusPanel_Gradient(status->GetWindow(kSatisfaction), "ridestatbar.wct", 50);
  StatusPanel_Gradient(status->GetWindow(kHappiness), "happygrad.wct", 100);
}

void ShowStatusPanel::UpdateWindow() {
  StatusPanel_SetTitleText(PanelWindow(), kName, reinterpret_cast<const char16_t*>(Call(SP_GET_NAME)));
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
  CObject* sideshow = Sideshow();
  if (!sideshow) return;
  if (auto* open = dynamic_cast<InterfaceButton*>(Child(kOpen))) open->SetState(sideshow->IsClosed() ? 1 : 0, 1);
  if (auto* chance = dynamic_cast<InterfaceScrollBar*>(Child(kChance))) {
    chance->SetValue(sideshow->GetChanceOfWinning());
    // Reads the value back from the bar, so the pending chance is the one on screen; price and
    // prize below do likewise.
    mChance = chance->GetValue();
  }
  if (auto* price = dynamic_cast<InterfaceVaryBox*>(Child(kPrice))) {
    price->SetValue(sideshow->GetPricePerUse());
    mPrice = price->GetValue();
  }
  if (auto* prize = dynamic_cast<InterfaceVaryBox*>(Child(kPrize))) {
    prize->SetValue(sideshow->GetPrizeValue());
    mPrize = prize->GetValue();
  }
  // Both outcomes are set each time, since the same window steps between sideshows that can and
  // cannot be won. With the prize and chance hidden, the price title changes too, from row 51 to
  // row 52.
  const bool fixed = NonWinnable(sideshow);
  for (int32_t id : {kPrize, kChance, kPrizeTitle, kChanceTitle})
    if (InterfaceWindow* w = Child(id)) w->Show(fixed ? 0 : 1);
  if (InterfaceWindow* title = Child(kPriceTitle)) title->SetText(StatusPanel_Row(fixed ? 52 : 51));
}

void ShowStatusPanel::UpdateStatusWindow() {
  CObject* sideshow = Sideshow();
  if (!sideshow) return;
  if (InterfaceWindow* status = StatusWindow()) {
    auto set = [status](int32_t id, int32_t value) {
      if (InterfaceWindow* w = status->GetWindow(id)) w->SetValue(value);
    };
    // Narrows a 64-bit sum to int32_t and turns a negative one into 0: -5 becomes 0, 120 stays
    // 120.
    auto positive = [](int64_t sum) { return static_cast<int32_t>(sum < 0 ? 0 : sum); };
    const int32_t customers = positive(StatusPanel_HistorySum(sideshow->mCustomersHistory));
    const int32_t walked = positive(StatusPanel_HistorySum(sideshow->mWalkAwaysHistory));
    // Passes those who played and then the full number who came: 12 customers with 4 walk-aways
    // give 12 and 16.
    if (InterfaceWindow* w = status->GetWindow(kCustomers))
      w->SetText(StatusPanel_Row2(460, 25, customers, 26, walked + customers));
    set(kWinners, StatusPanel_Percent(static_cast<int32_t>(sideshow->GetPercentageOfWinners())));
    set(kTakings, positive(StatusPanel_HistorySum(sideshow->mTakingsHistory)));
    set(kProfit, sideshow->GetProfitability());
    set(kExcitement, StatusPanel_Percent(sideshow->GetProspectiveExcitementLevel(mPrize, mPrice, mChance)));
    set(kSatisfaction, StatusPanel_Percent(sideshow->GetCustomerSatisfaction()));
    set(kResale, static_cast<int32_t>(sideshow->GetCurrentResidualValue()));
    // With no world or no analyser the happiness bar is set from 0.
    const auto* analyser = gWorld ? static_cast<const CParkAnalyser*>(gWorld->GetParkAnalyser()) : nullptr;
    set(kHappiness,
        StatusPanel_Percent(analyser ? analyser->GetAverageHappinessAroundPoint(sideshow->GetMapId(), 1) : 0));
  }
  const int32_t state = UIMain_GetObjectState(sideshow, 2);
  if (state != mState) {
    mState = state;
    Call(SP_DISPLAY_STATUS_TEXT);
  }
}

// A message goes to the shared handler first, then to the panel's cases, then to the default
// handler. When the shared handler claims it, its result is returned and nothing below runs.
int32_t ShowStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  ShowStatusPanel& panel = gShowStatusPanel;
  int32_t result = 0;
  if (StatusPanel_CommonMsg(&panel, window, message, first, &result)) return result;
  if (message == 20) {
    UIMain_CancelAdvisorMessage(kAdvice);
  } else if (message == 256) {
    switch (first) {
      case kList: CreateAllItemsPanel(2, gStaffRoomPanelThing); break;
      case kOpen:
        panel.CloseObject(second == 1);
        panel.UpdateStatusWindow();
        break;
      case kErase: panel.EraseObject(); break;
      case kPrevious: panel.GetPreviousObject(); break;
      case kNext: panel.GetNextObject(); break;
      case kMove: panel.Move(); break;
      case kApplyAll:
        UI_IterateThingList(UI_ITER_SIDESHOWS, _applytoall);
        panel.Call(SP_UPDATE_STATUS_WINDOW);
        break;
      default: break;
    }
  } else if (message == 2048) {
    // The conditional picks the member itself, so the assignment writes to it. The outer test
    // matters: the last arm stands for the prize and would otherwise catch any other control.
    if (first == kChance || first == kPrice || first == kPrize) {
      (first == kChance ? panel.mChance : first == kPrice ? panel.mPrice : panel.mPrize) = second;
      panel.Call(SP_UPDATE_STATUS_WINDOW);
    }
  }
  if (message != 20 && panel.PanelWindow() != window) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kShowStatusLayoutNote{"sideshow", [] {
  // The outer list has room for several scripts; this panel gives one, copied from the static
  // words.
  return std::vector<std::vector<int16_t>>{
      ShowStatusScript()};
}};
