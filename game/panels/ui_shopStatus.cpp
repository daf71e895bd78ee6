// The shop status panel: quality in three steps with its lamps, the special ingredient, the price,
// apply-to-all for the shop's type, and the shop's figures.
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
#include "game/panels/dialogs.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/world/world.h"

// Shows one shop and lets the player try out quality, ingredient and price before they are written
// to it. Show opens the window from a word script, the Init operations set up its controls, and
// UpdateWindow copies the shop's settings into the controls and the panel's pending members.
// ShopStatusMsg changes those members as the controls move, and UpdateStatusWindow works the cost
// out from them. The shop itself is written in ApplyTo, reached from ApplyChanges or from the
// apply-to-all callback. CreateShopStatusPanel must set the panel up before an operation is
// called.
ShopStatusPanel gShopStatusPanel;
// The thing the panel was opened with, kept for InitWindow, which takes no argument. Later code
// asks Shop(), since previous and next can move on to another shop.
CThing* gShopStatusObject = nullptr;

namespace {

// Window ids, shared by the script, the Child and GetWindow lookups and the message switch. A
// number changed here must not collide with the captions written bare below: 49265 to 49269, 49274
// and 49275.
enum : int32_t {
  kPanel = 49254, kList = 49255, kErase = 49256, kPrevious = 49257, kNext = 49258, kQuality = 49259, kView = 49260,
  kStateText = 49261, kName = 49262, kStatus = 49263, kCustomers = 49264, kCost = 49270, kTakings = 49271,
  kProfit = 49272, kSatisfaction = 49273, kResale = 49277, kHappiness = 49276, kQualityTitle = 49278, kLamps = 49279,
  kMove = 49280, kApplyAll = 49281, kOpen = 49282, kPriceTitle = 49283, kIngredientTitle = 49284, kPrice = 49285,
  kIngredient = 49286,
};
constexpr int32_t kAdvice = 209;

using R = UIScriptWords::Rect;

void Label(UIScriptWords& s, int32_t id, R r, int32_t help = -1) { s.Create(1, 0x1, id, r).Help(help).Help2(-1).End(); }
void Button(UIScriptWords& s, uint32_t attributes, int32_t id, R r, int32_t help, uint32_t look, int32_t help2 = -1) {
  s.Create(2, attributes, id, r).Help(help).Help2(help2).FrameHash(look).End();
}

// Builds the layout once and keeps it in a static, so the pointer that Show hands to OpenWindow
// stays valid while the window is up. Rectangles are left, top, right, bottom in one space shared
// by the panel, not relative to the parent: kStatus starts at 853, 172 and its first caption at
// 876, 189.
const std::vector<int16_t>& ShopStatusDescription() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPanel, {248, 30, 1800, 1007}).FrameHash(0xf76e431au);
    Button(s, 0x1, kList, {1648, 575, 1750, 677}, 34, 0xcdda680fu);
    Button(s, 0x1, kErase, {300, 800, 454, 953}, 33, 0x26450a2bu);
    Button(s, 0x1, kPrevious, {1660, 222, 1743, 306}, 35, 0xd4ba9be8u);
    s.Create(2, 0x1, -1, {1671, 820, 1754, 903}).Help(1).Help2(-1).Frame("b_okay").End();
    Button(s, 0x1, kNext, {1671, 134, 1754, 217}, 36, 0x188d1045u);
    // The first argument picks the control's class, and InitWindow casts accordingly: 3 for
    // InterfaceScrollBar, 12 for InterfaceVaryBox. With another number the casts give null and the
    // range setup is skipped without a word.
    s.Create(3, 0x61, kQuality, {318, 609, 743, 785}).Help(24).Help2(-1).FrameHash(0x39641719u);
    s.Thumb({497, 657, 564, 725}).FrameHash(0xbf5070b0u).End();
    s.End();
    s.Window(1, 0x1, kView, {348, 172, 762, 586}).Frame("!frame");
    s.Window(1, 0x1, kStateText, {290, 286, 819, 472}).FrameHash(0x1cf2831cu).ClientRect({319, 314, 789, 446}).End();
    s.End();
    Label(s, kName, {749, 74, 1221, 153}, 22);
    s.Window(1, 0x1, kStatus, {853, 172, 1565, 562}).Frame("!frame");
    Label(s, 49269, {876, 189, 1273, 234});
    Label(s, kCustomers, {1315, 189, 1550, 234});
    Label(s, 49265, {876, 240, 1273, 285});
    Label(s, kCost, {1315, 240, 1550, 285});
    Label(s, 49266, {876, 291, 1273, 336});
    Label(s, kTakings, {1315, 291, 1550, 336});
    Label(s, 49267, {876, 342, 1273, 387});
    Label(s, kProfit, {1315, 342, 1550, 387});
    Label(s, 49268, {876, 394, 1273, 438});
    s.Window(9, 0x1, kSatisfaction, {1315, 394, 1550, 438}).End();
    Label(s, 49274, {876, 445, 1273, 490});
    Label(s, kResale, {1315, 445, 1550, 490});
    Label(s, 49275, {876, 496, 1273, 541}, 23);
    s.Create(9, 0x1, kHappiness, {1315, 496, 1550, 541}).Help(23).Help2(-1).End();
    s.End();
    s.Window(1, 0x3, kQualityTitle, {345, 723, 724, 768}).End();
    s.Window(13, 0x3, kLamps, {355, 619, 390, 654});
    s.Light(0, {355, 619, 390, 654}).FrameHash(0xafbed621u).End();
    s.Light(1, {517, 619, 552, 654}).FrameHash(0xafc1aa39u).End();
    s.Light(2, {677, 619, 712, 654}).FrameHash(0x46057859u).End();
    s.End();
    Button(s, 0x1, kMove, {459, 800, 612, 953}, 32, 0x144f893eu);
    Button(s, 0x1, kApplyAll, {1271, 800, 1425, 953}, 536, 0x319eccf4u);
    Button(s, 0x11, kOpen, {1430, 784, 1635, 953}, 31, 0x17d5d52bu, 30);
    s.Window(1, 0x3, kPriceTitle, {1210, 706, 1590, 751}).End();
    s.Window(1, 0x3, kIngredientTitle, {778, 712, 1158, 757}).End();
    s.Create(12, 0x1, kPrice, {1188, 608, 1613, 770}).Help(29).Help2(-1).FrameHash(0x257b71f9u).ClientRect({1279, 636, 1528, 681});
    s.MinusButton({1205, 631, 1265, 691}).FrameHash(0xbc10d389u).End();
    s.PlusButton({1543, 631, 1603, 691}).FrameHash(0x1d49f387u).End();
    s.End();
    s.Create(3, 0x61, kIngredient, {753, 608, 1178, 770}).Help(541).Help2(-1).FrameHash(0x39641458u);
    s.Thumb({932, 643, 999, 710}).FrameHash(0xbf5070b0u).End();
    s.End();
    s.End().End();
    return s.words;
  }();
  return words;
}

CObject* Shop() { return UIStatusPanel::ShownObject(); }

// The shop's special ingredient: 1 to 4 name one, anything else none.
int32_t IngredientOf(const CObject* shop) {
  const int32_t kind = StatusPanel_RideInt(shop, "UsageInfo", "SpecialIngredient");
  return kind >= 1 && kind <= 4 ? kind : 0;
}
// Gives an empty string when there is no ingredient, otherwise the table row one below the number:
// ingredient 1 reads row 0. The buffer is static, so the text lasts until the next call.
const char16_t* IngredientName(const CObject* shop) {
  static char16_t name[128];
  name[0] = 0;
  if (const int32_t kind = IngredientOf(shop)) UI_TableRow("mIngredients", kind - 1, name, 128);
  return name;
}

const CParkAnalyser* Analyser() { return gWorld ? static_cast<const CParkAnalyser*>(gWorld->GetParkAnalyser()) : nullptr; }

}  // namespace

uint32_t ShopStatusPanelTable() {
  static const uint32_t table = [] {
    using P = ShopStatusPanel;
    using B = UIStatusPanel;
    // The place in this array decides which SP_ operation an entry answers, so entries cannot be
    // reordered, and a slot with no work still needs its Nothing or null to keep the later ones in
    // line.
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

void __sinit_ui_shopStatus_cpp() {
  UIStatusPanel_Construct(&gShopStatusPanel);
  gShopStatusPanel.mOperations = ShopStatusPanelTable();
  gShopStatusPanel.mKind = 1;
}

void CreateShopStatusPanel(CObject* object) {
  // A zero mOperations means the panel was never set up. Call needs the table, so the setup must
  // come first.
  if (!gShopStatusPanel.mOperations) __sinit_ui_shopStatus_cpp();
  gShopStatusPanel.Call(SP_SHOW, object);
}

void ShopStatusPanel::Show(CThing* thing) {
  gShopStatusObject = thing;
  const std::vector<int16_t>& script = ShopStatusDescription();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), ShopStatusMsg, kView, kStatus, kStateText);
  UIMain_AdvisorMessage(kAdvice);
}

void ShopStatusPanel::Remove() { CloseWindow(); }

// Writes the pending settings into the shop it is given, shown or not. The quality step is scaled
// back to the shop's range: steps 0, 1 and 2 give 0, 50 and 100.
void ShopStatusPanel::ApplyTo(CObject* shop) {
  shop->SetAmountOfSpecialIngredient(mIngredient);
  shop->SetProductQuality(static_cast<uint8_t>(mQualityStep * 50));
  shop->SetPricePerUse(mPrice);
}

void ShopStatusPanel::ApplyChanges() {
  if (CObject* shop = Shop()) ApplyTo(shop);
}

// The model test has to come before the cast to CObject. The match is on mId, which shops of one
// type share, so a shop of another type is left alone. Returns 1 whether or not the thing matched.
int32_t ShopStatusPanel::applytoallcallback(CThing* thing) {
  CObject* shown = Shop();
  if (shown && thing && thing->GetModel() == CThing::MODEL_OBJECT && static_cast<CObject*>(thing)->mId == shown->mId)
    ApplyTo(static_cast<CObject*>(thing));
  return 1;
}

int32_t _applytoall_shop(CThing* thing) { return gShopStatusPanel.applytoallcallback(thing); }

void ShopStatusPanel::InitWindow() {
  if (FillObjectList(gShopStatusObject) < 2) {
    for (int32_t id : {kPrevious, kNext})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  // Three quality steps, 0 to 2, which also keeps 1 << mQualityStep within the three lamps and
  // step * 50 within a uint8_t.
  if (auto* quality = dynamic_cast<InterfaceScrollBar*>(Child(kQuality))) quality->SetMinMax(0, 2);
  if (auto* ingredient = dynamic_cast<InterfaceScrollBar*>(Child(kIngredient))) ingredient->SetMinMax(0, 100);
  if (auto* price = dynamic_cast<InterfaceVaryBox*>(Child(kPrice))) {
    price->SetClientDrawObject(new InterfaceCashTextObject);
    const int32_t lo = 0, hi = 500, step = 1;
    price->SetMinMaxValues(&lo, &hi);
    price->SetInc(&step);
    price->SetFont(GetFontTableEntry(6));
    price->SetFontJust(1, 1);
    price->SetFontColour(0, 0, 0, 255);
  }
  StatusPanel_TextSprite(Child(kQualityTitle), 6, true, 0, 0, 0, StatusPanel_Row(39));
  CObject* shop = gShopStatusObject && gShopStatusObject->GetModel() == CThing::MODEL_OBJECT
                      ? static_cast<CObject*>(gShopStatusObject)
                      : nullptr;
  StatusPanel_TextSprite(Child(kIngredientTitle), 6, true, 0, 0, 0, IngredientName(shop));
  StatusPanel_TextSprite(Child(kPriceTitle), 6, true, 0, 0, 0, StatusPanel_Row(40));
  InitEditBox(kName);
  mIngredient = 0;
}

void ShopStatusPanel::InitViewWindow() { StatusPanel_InitStateText(this); }
void ShopStatusPanel::UpdateViewWindow() { StatusPanel_ShowPreview(this, 10); }
void ShopStatusPanel::DeInitViewWindow() { UIMain_DestroyRidePreview(); }

void ShopStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  const struct {
    int32_t id, row;
  } labels[] = {{49269, 32}, {49265, 33}, {49266, 34}, {49267, 35}, {49268, 36}, {49274, 37}, {49275, 38}};
  for (const auto& l : labels) StatusPanel_TextSprite(status->GetWindow(l.id), 6, false, 0, 0, 0, StatusPanel_Row(l.row));
  StatusPanel_TextSprite(status->GetWindow(kCustomers), 6, false, 0, 0, 0, nullptr);
  for (int32_t id : {kCost, kTakings, kProfit, kResale}) StatusPanel_NumberSprite(status->GetWindow(id), true);
  StatusPanel_Gradient(status->GetWindow(kSatisfaction), "ridestatbar.wct", 50);
  StatusPanel_Gradient(status->GetWindow(kHappiness), "happygrad.wct", 100);
}

void ShopStatusPanel::UpdateWindow() {
  CObject* shop = Shop();
  StatusPanel_SetTitleText(PanelWindow(), kName, reinterpret_cast<const char16_t*>(Call(SP_GET_NAME)));
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
  if (!shop) return;
  if (auto* open = dynamic_cast<InterfaceButton*>(Child(kOpen))) open->SetState(shop->IsClosed() ? 1 : 0, 1);
  if (auto* quality = dynamic_cast<InterfaceScrollBar*>(Child(kQuality))) {
    // Maps the stored quality onto a step: 49 gives 0, 50 and 75 give 1, 100 gives 2. The member
    // is read back from the bar, so it holds what the bar shows.
    quality->SetValue(shop->GetProductQuality() / 50);
    mQualityStep = quality->GetValue();
  }
  // Exactly one bit is set, one per lamp: step 0 gives 1, step 1 gives 2, step 2 gives 4.
  if (InterfaceWindow* lamps = Child(kLamps)) lamps->SetValue(1 << mQualityStep);
  if (auto* ingredient = dynamic_cast<InterfaceScrollBar*>(Child(kIngredient))) {
    ingredient->SetValue(shop->GetAmountOfSpecialIngredient());
    mIngredient = ingredient->GetValue();
  }
  // Both windows are set to shown or hidden each time, because stepping can go from a shop without
  // an ingredient to one that has it.
  const bool hasIngredient = IngredientOf(shop) != 0;
  for (int32_t id : {kIngredient, kIngredientTitle})
    if (InterfaceWindow* w = Child(id)) w->Show(hasIngredient ? 1 : 0);
  if (hasIngredient)
    if (InterfaceWindow* title = Child(kIngredientTitle)) title->SetText(IngredientName(shop));
  if (auto* price = dynamic_cast<InterfaceVaryBox*>(Child(kPrice))) {
    price->SetValue(shop->GetPricePerUse());
    mPrice = price->GetValue();
  }
}

// Fills in the figures from the shop, except the cost, which is worked out from the panel's
// pending quality and ingredient so the player sees the effect of a change before applying it.
void ShopStatusPanel::UpdateStatusWindow() {
  CObject* shop = Shop();
  if (!shop) return;
  if (InterfaceWindow* status = StatusWindow()) {
    auto set = [status](int32_t id, int32_t value) {
      if (InterfaceWindow* w = status->GetWindow(id)) w->SetValue(value);
    };
    const auto customers = static_cast<int32_t>(StatusPanel_HistorySum(shop->mCustomersHistory));
    const auto walked = static_cast<int32_t>(StatusPanel_HistorySum(shop->mWalkAwaysHistory));
    // The second number is everyone who came, not those who left: 7 customers and 3 walk-aways
    // pass 7 and 10.
    if (InterfaceWindow* w = status->GetWindow(kCustomers)) w->SetText(StatusPanel_Row2(460, 25, customers, 26, walked + customers));
    set(kCost, shop->GetProspectiveCostOfGoods(static_cast<float>(mQualityStep * 50), static_cast<float>(mIngredient)));
    set(kTakings, static_cast<int32_t>(StatusPanel_HistorySum(shop->mTakingsHistory)));
    set(kSatisfaction, StatusPanel_Percent(shop->GetCustomerSatisfaction()));
    set(kProfit, shop->GetProfitability());
    set(kResale, static_cast<int32_t>(shop->GetCurrentResidualValue()));
    const CParkAnalyser* analyser = Analyser();
    set(kHappiness, StatusPanel_Percent(analyser ? analyser->GetAverageHappinessAroundPoint(shop->GetMapId(), 1) : 0));
  }
  // The state text is rewritten only when the state differs from the one last shown, as this runs
  // on every figure refresh.
  const int32_t state = UIMain_GetObjectState(shop, 2);
  if (state != mState) {
    mState = state;
    Call(SP_DISPLAY_STATUS_TEXT);
  }
}

int32_t ShopStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  ShopStatusPanel& panel = gShopStatusPanel;
  int32_t result = 0;
  if (StatusPanel_CommonMsg(&panel, window, message, first, &result)) return result;
  if (message == 20) {
    UIMain_CancelAdvisorMessage(kAdvice);
  } else if (message == 256) {
    switch (first) {
      case kList: CreateAllItemsPanel(1, gStaffRoomPanelThing); break;
      case kErase: panel.EraseObject(); break;
      case kPrevious: panel.GetPreviousObject(); break;
      case kNext: panel.GetNextObject(); break;
      case kMove: panel.Move(); break;
      case kApplyAll:
        UI_IterateThingList(UI_ITER_SHOPS, _applytoall_shop);
        panel.Call(SP_UPDATE_STATUS_WINDOW);
        break;
      case kOpen:
        // A second value of 1 means closed, the same state UpdateWindow gives the button. The
        // refresh lets the state text follow at once.
        panel.CloseObject(second == 1);
        panel.UpdateStatusWindow();
        break;
      default: break;
    }
  } else if (message == 2048) {
    // Moving a control changes the pending member and redraws the figures; the shop keeps its old
    // setting until ApplyChanges or apply-to-all.
    if (first == kQuality) {
      panel.mQualityStep = second;
      if (InterfaceWindow* lamps = panel.Child(kLamps)) lamps->SetValue(1 << second);
      panel.Call(SP_UPDATE_STATUS_WINDOW);
    } else if (first == kPrice) {
      panel.mPrice = second;
      panel.Call(SP_UPDATE_STATUS_WINDOW);
    } else if (first == kIngredient) {
      panel.mIngredient = second;
      panel.Call(SP_UPDATE_STATUS_WINDOW);
    }
  }
  // Messages from a window other than the panel's stop here. Message 20 is let through to the
  // default handler whichever window sent it.
  if (message != 20 && panel.PanelWindow() != window) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kShopStatusLayoutNote{"shop", [] {
  // Going through the function means the script is built on demand, whatever order the globals are
  // set up in.
  return std::vector<std::vector<int16_t>>{
      ShopStatusDescription()};
}};
