/*
 * Opens a panel where the player sets a training budget for each staff kind beside last month's
 * accounts. CreateStaffCostsPanel builds the windows from a row table, fills the budget boxes from
 * the training centre and the account lines from the park analyser, and keeps the sums it read in
 * globals. Edits come back through StaffCostsPanelMsg, which stores the budget first and then
 * works out the wages and balance lines again from those sums. gStaffCostsPanel is set on creation
 * and cleared on message 20, so no second panel opens while it is set.
 */
#include "game/panels/staff_costs_panel.h"

#include <iterator>
#include <vector>

#include "game/economy/park_analyser.h"
#include "game/economy/staff_hq.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_Units.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_type.h"

InterfaceWindow* gStaffCostsPanel = nullptr;
// Word10 holds the wages and Word14 the rest of the withdrawals once the wages are taken off.
// Deposits and Word14 are needed again after opening, when a budget change works out a new
// balance.
int32_t gStaffCostsDeposits = 0, gStaffCostsWord10 = 0, gStaffCostsWithdrawals = 0, gStaffCostsWord14 = 0;

namespace {

// A budget row: its vary box, the kind's budget index, the thing model for the average training.
struct BudgetRow {
  int32_t box;
  // Index into the training centre's mBudget and the kind SetBudget takes. It does not follow the
  // box ids: 748 is kind 1 and 746 is kind 2.
  int32_t kind;
  uint8_t model;
};
// In the order the panel dresses them.
const BudgetRow kBudgetRows[] = {{743, 0, 5}, {748, 1, 4}, {746, 2, 6}, {747, 3, 7}, {749, 4, 8}};

constexpr uint32_t kVaryLook = 0xb62bb0f3, kMinusLook = 0xbc10d389, kPlusLook = 0x1d49f387;

// The five budget boxes repeat the inner ids 744, 745, 1 and 2, so a bar must be looked up through
// its own box; a lookup from the panel could not tell the five apart.
const PanelRow kStaffCostsRows[] = {
    {0, 729, 1, 0x1, {208, 30, 1840, 1007}, -1, -1, 0xf76e4349},
    {1, 730, 1, 0x1, {805, 74, 1277, 153}},
    {1, -1, 2, 0x1, {1711, 820, 1794, 903}, 1, -1, 0, "b_okay"},
    {1, 731, 2, 0x1, {1688, 575, 1790, 677}, 176, -1, 0, "b_entry"},
    {1, 732, 2, 0x1, {1688, 467, 1790, 570}, 175, -1, 0x3ac6e793},
    {1, 733, 2, 0x1, {1688, 360, 1790, 462}, 174, -1, 0xee3a66fe},
    {1, 734, 1, 0x1, {267, 183, 765, 411}, 177, -1, 0, "!frame"},
    {2, 735, 1, 0x3, {591, 246, 755, 291}},
    {2, 736, 1, 0x3, {591, 297, 755, 342}},
    {2, 737, 1, 0x3, {284, 297, 561, 342}},
    {2, 738, 1, 0x3, {591, 195, 755, 240}},
    {2, 739, 1, 0x3, {284, 195, 561, 240}},
    {2, 740, 1, 0x3, {591, 349, 755, 393}},
    {2, 741, 1, 0x3, {284, 349, 561, 393}},
    {2, 742, 1, 0x3, {284, 246, 561, 291}},
    {1, 743, 12, 0x1, {770, 183, 1670, 332}, 164, -1, kVaryLook, nullptr, {996, 233, 1273, 278}},
    {2, 744, 9, 0x1, {1376, 235, 1592, 274}, 169},
    {2, 2, 0, 0, {925, 224, 985, 285}, -1, -1, kMinusLook, nullptr, {}, 15},
    {2, 1, 0, 0, {1286, 224, 1346, 285}, -1, -1, kPlusLook, nullptr, {}, 14},
    {2, 745, 1, 0x3, {800, 203, 902, 306}, -1, -1, 0x2f678b77},
    {1, 746, 12, 0x1, {770, 491, 1670, 640}, 166, -1, kVaryLook, nullptr, {996, 542, 1273, 586}},
    {2, 744, 9, 0x1, {1376, 544, 1592, 582}, 171},
    {2, 2, 0, 0, {925, 533, 985, 593}, -1, -1, kMinusLook, nullptr, {}, 15},
    {2, 1, 0, 0, {1286, 533, 1346, 593}, -1, -1, kPlusLook, nullptr, {}, 14},
    {2, 745, 1, 0x3, {800, 512, 902, 614}, -1, -1, 0xc89fba79},
    {1, 747, 12, 0x1, {770, 645, 1670, 794}, 167, -1, kVaryLook, nullptr, {996, 696, 1273, 740}},
    {2, 744, 9, 0x1, {1376, 698, 1592, 736}, 172},
    {2, 2, 0, 0, {925, 687, 985, 747}, -1, -1, kMinusLook, nullptr, {}, 15},
    {2, 1, 0, 0, {1286, 687, 1346, 747}, -1, -1, kPlusLook, nullptr, {}, 14},
    {2, 745, 1, 0x3, {800, 666, 902, 768}, -1, -1, 0xf1f2a04e},
    {1, 748, 12, 0x1, {770, 337, 1670, 486}, 165, -1, kVaryLook, nullptr, {996, 387, 1273, 432}},
    {2, 744, 9, 0x1, {1376, 389, 1592, 428}, 170},
    {2, 2, 0, 0, {925, 379, 985, 439}, -1, -1, kMinusLook, nullptr, {}, 15},
    {2, 1, 0, 0, {1286, 379, 1346, 439}, -1, -1, kPlusLook, nullptr, {}, 14},
    {2, 745, 1, 0x3, {800, 357, 902, 460}, -1, -1, 0x9fd312fc},
    {1, 749, 12, 0x1, {770, 799, 1670, 948}, 168, -1, kVaryLook, nullptr, {996, 850, 1273, 895}},
    {2, 744, 9, 0x1, {1376, 852, 1592, 890}, 173},
    {2, 2, 0, 0, {925, 841, 985, 901}, -1, -1, kMinusLook, nullptr, {}, 15},
    {2, 1, 0, 0, {1286, 841, 1346, 901}, -1, -1, kPlusLook, nullptr, {}, 14},
    {2, 745, 1, 0x3, {800, 820, 902, 922}, -1, -1, 0x270df14d},
};

// The words are built on the first call and kept for the rest of the run, so the reference stays
// valid for both the panel and the layout note below.
const std::vector<int16_t>& StaffCostsScript() {
  static const std::vector<int16_t> words = PanelRowsScript(kStaffCostsRows, std::size(kStaffCostsRows));
  return words;
}

// Null for an id that is not a budget box, which is how UpdateStaffCost tells a budget change from
// other windows' values.
const BudgetRow* BudgetOf(int32_t box) {
  for (const BudgetRow& r : kBudgetRows)
    if (r.box == box) return &r;
  return nullptr;
}

// Points into the headquarters object, so callers fetch it afresh each time instead of keeping it.
// Null while there is no headquarters.
CTrainingCentre* Training() {
  CStaffHQ* hq = StaffHQ();
  return hq ? &hq->mTrainingCentre : nullptr;
}

// 0 means not worked out yet; ResearchListLCFormat fills it on its first use.
int32_t gResearchRowHeight = 0;

}  // namespace

void UpdateStaffCost(int32_t box, int32_t value) {
  const BudgetRow* row = BudgetOf(box);
  CTrainingCentre* training = Training();
  if (row && training) training->SetBudget(row->kind, value);
}

void CreateStaffCostsPanel() {
  if (gStaffCostsPanel || !gGameWindow) return;
  UIMain_CheckPanel();
  SetLastPanel(3, 9);
  const std::vector<int16_t>& script = StaffCostsScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), StaffCostsPanelMsg);
  if (!panel) return;
  gStaffCostsPanel = panel;
  UIMain_SetPanel(panel);

  CTrainingCentre* training = Training();
  CParkAnalyser* analyser = ParkAnalyser();
  for (const BudgetRow& r : kBudgetRows) {
    InterfaceWindow* w = panel->GetWindow(r.box);
    // Type 12 is what the row table gives the budget boxes; the check must come before the cast
    // below, which is valid for that type alone.
    if (!w || w->WhatAmI() != 12) continue;
    auto* box = static_cast<InterfaceVaryBox*>(w);
    box->SetClientDrawObject(new InterfaceCashTextObject);
    // A box runs from 0 to 10000 in steps of 25, so 400 steps lead from one end to the other.
    const int32_t low = 0, high = 10000, step = 25;
    box->SetMinMaxValues(&low, &high);
    box->SetInc(&step);
    box->SetFont(GetFontTableEntry(6));
    box->SetFontJust(1, 1);
    box->SetFontColour(0, 0, 0, 255);
    box->SetValue(training ? training->mBudget[r.kind] : 0);
    if (InterfaceWindow* bar = box->GetWindow(kStaffCostsBarId)) {
      bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("ridestatbar.wct"));
      const int32_t average = analyser ? analyser->AverageQualityOfStaffType(r.model) : 0;
      // Scales a percentage to a bar whose full length is 1024: an average of 75 gives 768, and 33
      // gives 337 because the division drops the fraction.
      bar->SetValue(average * 1024 / 100);
    }
  }

  if (InterfaceWindow* accounts = panel->GetWindow(kStaffCostsAccountsId)) {
    PanelDressText(accounts->GetWindow(739), new InterfaceTextObjectSprite, 6, 0, 1, 0, 0, 0, 357);
    PanelDressText(accounts->GetWindow(742), new InterfaceTextObjectSprite, 6, 0, 1, 255, 0, 0, 358);
    PanelDressText(accounts->GetWindow(737), new InterfaceTextObjectSprite, 6, 0, 1, 255, 0, 0, 359);
    PanelDressText(accounts->GetWindow(741), new InterfaceTextObjectSprite, 6, 0, 1, 0, 0, 0, 361);
    // Cleared first, so that without an analyser the lines show 0 and not the sums of an earlier
    // opening.
    gStaffCostsDeposits = gStaffCostsWord10 = gStaffCostsWithdrawals = 0;
    if (analyser) {
      analyser->mMonthlyIncome.GetValue(gStaffCostsDeposits, 0);
      analyser->mMonthlyWages.GetValue(gStaffCostsWord10, 0);
      analyser->mMonthlyExpenditure.GetValue(gStaffCostsWithdrawals, 0);
    }
    // Expenditure includes the wages, so they are taken off to keep the two lines from counting
    // them twice: 900 spent with 300 in wages leaves 600 as other spending.
    gStaffCostsWord14 = gStaffCostsWithdrawals - gStaffCostsWord10;
    PanelDressValue(accounts->GetWindow(kStaffCostsIncomeId), new InterfaceCashTextObject, 6, 2, gStaffCostsDeposits);
    PanelDressValue(accounts->GetWindow(kStaffCostsWagesId), new InterfaceCashTextObject, 6, 2, gStaffCostsWord10,
                    255, 0, 0);
    PanelDressValue(accounts->GetWindow(kStaffCostsOtherId), new InterfaceCashTextObject, 6, 2, gStaffCostsWord14,
                    255, 0, 0);
    // Subtracts the whole expenditure, wages included: 1000 in and 900 out shows 100.
    PanelDressValue(accounts->GetWindow(kStaffCostsBalanceId), new InterfaceCashTextObject, 6, 2,
                    gStaffCostsDeposits - gStaffCostsWithdrawals);
  }
  UIMain_SetTitleText(panel, kStaffCostsTitleId, PanelText(147));
  if (gGameType == kGameTypeEasy)
    if (InterfaceWindow* loans = panel->GetWindow(kStaffCostsLoansButtonId)) loans->Enable(0);
}

// Only sends message 4; the pointer is not cleared here but when message 20 reaches
// StaffCostsPanelMsg.
void RemoveStaffCostsPanel() {
  if (gStaffCostsPanel) UI_SendMessage(gStaffCostsPanel, 4, 0, 0);
}

// Messages handled completely return at once; those that break out of the switch also go on to the
// common panel handler.
int32_t StaffCostsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // Compared first, so that a late message from another window cannot clear the pointer to the
      // current panel.
      if (gStaffCostsPanel == window) gStaffCostsPanel = nullptr;
      break;
    case 256:
      switch (first) {
        case kStaffCostsEntryButtonId: CreateEntryPricePanel(); return 0;
        case kStaffCostsFinanceButtonId: CreateFinancePanel(); return 0;
        case kStaffCostsLoansButtonId: CreateLoansPanel(); return 0;
        // -1 is the id the row table gives the okay button.
        case -1: UI_SendMessage(window, 4, 0, 0); return 0;
        default: break;
      }
      break;
    case 2048:
      // first is the box id and second its new value. Storing comes before the sum below, which
      // reads the budgets back from the training centre and would otherwise miss this change.
      UpdateStaffCost(first, second);
      if (InterfaceWindow* accounts = window->GetWindow(kStaffCostsAccountsId)) {
        int64_t budgets = 0;
        if (CTrainingCentre* training = Training())
          for (int32_t budget : training->mBudget) budgets += budget;
        // From the first budget set on, the line shows what the budgets spend on training a month, and
        // the balance what last month would have left with that spending in place of its wages.
        if (InterfaceWindow* wages = accounts->GetWindow(kStaffCostsWagesId)) wages->SetValue(static_cast<int32_t>(budgets));
        // With 1000 deposited, 600 of other spending and budgets adding up to 250, the balance
        // becomes 150.
        if (InterfaceWindow* balance = accounts->GetWindow(kStaffCostsBalanceId))
          balance->SetValue(static_cast<int32_t>(int64_t{gStaffCostsDeposits} - gStaffCostsWord14 - budgets));
      }
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Makes one list row of two cells, 0 to 100 and 100 to 200 across; the second cell is created
// inside the first, and the first is returned. Null without a list.
InterfaceWindow* ResearchListLCFormat(InterfaceListControl2* list) {
  if (!list) return nullptr;
  if (gResearchRowHeight == 0) {
    InterfaceFontWrapper* font = GetFontTableEntry(7);
    const int32_t pixels = font ? font->GetHeight() : 0;
    // Converts the font's pixel height to units of 1536 per screen height and adds 6: 20 pixels on
    // a 768 pixel screen give 46. The 6 also keeps the result above 0 without a font, so the work
    // is done once.
    gResearchRowHeight = (gUIRealScreenHeight > 0 ? pixels * 1536 / gUIRealScreenHeight : pixels) + 6;
  }
  const int16_t h = static_cast<int16_t>(gResearchRowHeight);
  InterfaceWindow* row = list->CreateObject(1, UIATTR_SHOWN, 0, 0, 0, 100, h);
  if (row) row->CreateObject(1, UIATTR_SHOWN, 1, 100, 0, 200, h);
  return row;
}

void __sinit_ui_StaffCostsPanel_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kStaffCostsLayoutNote{"staff costs", [] {
  // Copies the very words the panel is built from, so the help rows and the windows cannot drift
  // apart.
  return std::vector<std::vector<int16_t>>{
      StaffCostsScript()};
}};
