// The money panels over the kit's park: finance graphs and their groups, loans in two views, the
// training budgets, the entry fee, gates and sign, and the year end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/economy/staff_hq.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/year_end_panel.h"
#include "game/shell/game_type.h"
#include "tests/game/panels/argb_texels.h"
#include "tests/game/panels/panel_screen.h"

namespace kvl::test {
namespace {

// The rows the panels formatted with a number, most recent last.
std::vector<std::pair<uint32_t, int32_t>> gMoneyRows;
int32_t MoneyRowFormatter(char16_t* out, uint32_t capacity, uint32_t row, int32_t, int32_t value) {
  gMoneyRows.emplace_back(row, value);
  if (capacity) out[0] = 0;
  return 0;
}

class MoneyPanels : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    savedTexels_ = gei_TextureSettings;
    gGameType = kGameTypeNormal;
    gFinanceGraphFlags = 0;
    gFinanceGraphMode = 0;
    gLenderListMode = 0;
    oldFormatter_ = gUIRowFormatter;
    gUIRowFormatter = &MoneyRowFormatter;
    gMoneyRows.clear();
  }
  void TearDown() override {
    gUIRowFormatter = oldFormatter_;
    gGameType = kGameTypeNormal;
    gei_TextureSettings = savedTexels_;
    PanelScreen::TearDown();
  }
  CTextureSettings savedTexels_{};
  static void Pump() { UI_DispatchMessages(4096); }
  static CParkAnalyser& Stats() { return *ParkAnalyser(); }
  static InterfaceButton* ButtonIn(InterfaceWindow* panel, int32_t id) {
    InterfaceWindow* w = PanelFind(panel, id);
    return w && w->WhatAmI() == 2 ? static_cast<InterfaceButton*>(w) : nullptr;
  }
  // A toggle button pressed or let go as a click would, its report delivered.
  static void Toggle(InterfaceWindow* panel, int32_t id, uint8_t state) {
    InterfaceButton* b = ButtonIn(panel, id);
    ASSERT_NE(b, nullptr) << id;
    b->SetState(state, 1);
    UI_SendMessage(b->GetParent(), 256, id, state);
    Pump();
  }
  static bool Pressed(InterfaceWindow* panel, int32_t id) {
    InterfaceButton* b = ButtonIn(panel, id);
    return b && (b->GetState() & 1);
  }
  static InterfaceListControl2* Lenders() {
    return static_cast<InterfaceListControl2*>(PanelFind(gLoansPanel, kLenderListId));
  }
  // Every lender offers 1000 over 10 months at 100 a month, apart from the ones given.
  void SetLoans() {
    for (int i = 0; i < CBankAccount::kLoans; ++i) Bank()->mLoans[i] = LoanRecord{0, 1000, 5, 10, 100, 0, 0, i};
  }
  // The amounts the cash objects showed, in the order they were set (rows 449 and 450 of the
  // interface texts carry the magnitude).
  static std::vector<int32_t> CashShown() {
    std::vector<int32_t> out;
    for (auto [row, value] : gMoneyRows)
      if (row == 449 || row == 450) out.push_back(row == 450 ? -value : value);
    return out;
  }
  static std::vector<int32_t> LastCash(size_t n) {
    std::vector<int32_t> all = CashShown();
    return all.size() < n ? all : std::vector<int32_t>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
  }
  int32_t (*oldFormatter_)(char16_t*, uint32_t, uint32_t, int32_t, int32_t) = nullptr;
};

TEST_F(MoneyPanels, TheAmountsAndTheFlowsNeverShowTogether) {
  CreateFinancePanel();
  Pump();
  ASSERT_NE(gFinanceGraphPanel, nullptr);
  Toggle(gFinanceGraphPanel, kFinanceAdmissionButtonId, 1);
  Toggle(gFinanceGraphPanel, kFinanceWagesButtonId, 1);
  EXPECT_EQ(gFinanceGraphFlags, 0x88u);
  Toggle(gFinanceGraphPanel, kFinanceValueButtonId, 1);
  EXPECT_EQ(gFinanceGraphFlags, 0x02u);
  EXPECT_FALSE(Pressed(gFinanceGraphPanel, kFinanceAdmissionButtonId));
  EXPECT_FALSE(Pressed(gFinanceGraphPanel, kFinanceWagesButtonId));
  EXPECT_TRUE(Pressed(gFinanceGraphPanel, kFinanceValueButtonId));
  Toggle(gFinanceGraphPanel, kFinanceBalanceButtonId, 1);
  EXPECT_EQ(gFinanceGraphFlags, 0x03u);
  Toggle(gFinanceGraphPanel, kFinanceShopButtonId, 1);
  EXPECT_EQ(gFinanceGraphFlags, 0x10u);
  EXPECT_FALSE(Pressed(gFinanceGraphPanel, kFinanceBalanceButtonId));
  Toggle(gFinanceGraphPanel, kFinanceShopButtonId, 0);
  EXPECT_EQ(gFinanceGraphFlags, 0u);
}

TEST_F(MoneyPanels, TheFinanceRangeTakesInZeroAndGoesBelowItOnlyForLosses) {
  struct Case {
    std::vector<int32_t> balances;
    int32_t low, high;
  };
  const Case cases[] = {
      {{-300, -900, -100}, -900, 0},
      {{300, 900, 100}, 0, 900},
      {{-300, 900}, -300, 900},
      {{}, 0, 0},
  };
  gFinanceGraphFlags = 0x01;
  for (const Case& c : cases) {
    Stats().mMonthlyBalance = CHistory<int, 144>{};
    for (int32_t b : c.balances) Stats().mMonthlyBalance.SetAtEnd(b);
    int32_t low = 1, high = -1;
    FinanceGraphRange(&low, &high);
    EXPECT_EQ(low, c.low) << c.balances.size();
    EXPECT_EQ(high, c.high) << c.balances.size();
  }
  // Only losses: the axis lies at the top of the drawn data.
  Stats().mMonthlyBalance = CHistory<int, 144>{};
  for (int32_t b : {-300, -900}) Stats().mMonthlyBalance.SetAtEnd(b);
  CreateFinancePanel();
  Pump();
  EXPECT_EQ(gFinanceGrapher.mYMin, -900);
  EXPECT_EQ(gFinanceGrapher.AxisY(), gFinanceGrapher.mTop);
}

TEST_F(MoneyPanels, ReopeningKeepsTheSpanAndTheSeries) {
  CreateFinancePanel();
  Pump();
  Toggle(gFinanceGraphPanel, kFinanceIncomeButtonId, 1);
  auto* group = static_cast<InterfaceCheckButtons*>(PanelFind(gFinanceGraphPanel, kFinanceSpanGroupId));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCurrent(), kFinanceSpan12Id);
  ButtonIn(gFinanceGraphPanel, kFinanceSpan36Id)->SetState(1, 1);
  UI_SendMessage(group, 256, kFinanceSpan36Id, 1);
  Pump();
  EXPECT_EQ(gFinanceGraphMode, 1);
  RemoveFinancePanelPanel();
  Pump();
  EXPECT_EQ(gFinanceGraphPanel, nullptr);
  CreateFinancePanel();
  Pump();
  group = static_cast<InterfaceCheckButtons*>(PanelFind(gFinanceGraphPanel, kFinanceSpanGroupId));
  EXPECT_EQ(group->GetCurrent(), kFinanceSpan36Id);
  EXPECT_TRUE(Pressed(gFinanceGraphPanel, kFinanceSpan36Id));
  EXPECT_TRUE(Pressed(gFinanceGraphPanel, kFinanceIncomeButtonId));
  EXPECT_EQ(gFinanceGrapher.mXSteps, 36);
  EXPECT_EQ(gFinanceGrapher.mXMax, 35);
}

TEST_F(MoneyPanels, AnEasyGameHasNoLoans) {
  gGameType = kGameTypeEasy;
  struct Case {
    void (*open)();
    InterfaceWindow** panel;
    int32_t loansButton;
  };
  const Case cases[] = {{CreateFinancePanel, &gFinanceGraphPanel, kFinanceLoansButtonId},
                        {CreateStaffCostsPanel, &gStaffCostsPanel, kStaffCostsLoansButtonId},
                        {CreateEntryPricePanel, &gParkScreenWindow, kEntryLoansButtonId}};
  for (const Case& c : cases) {
    c.open();
    Pump();
    ASSERT_NE(*c.panel, nullptr) << c.loansButton;
    EXPECT_TRUE(PanelFind(*c.panel, c.loansButton)->GetAttr() & UIATTR_DISABLED) << c.loansButton;
  }
  CreateLoansPanel();
  EXPECT_EQ(gLoansPanel, nullptr);
  EXPECT_NE(gParkScreenWindow, nullptr);
}

// The main panel's finance button opens the entry price panel first; its finance button opens the
// graph, drawn into the window's own pixels and redrawn when the month changes.
TEST_F(MoneyPanels, TheGraphReachesTheWindowsPixelsAndFollowsTheMonths) {
  kvl::test::UseArgbTexels();  // the graph's pixels read back as whole colour words
  Stats().mMonthlyBalance = CHistory<int, 144>{};
  for (int32_t b : {1000, 2000, 3000, 4000}) Stats().mMonthlyBalance.SetAtEnd(b);
  gFinanceGraphFlags = 0x01;
  UI_SendMessage(MainPanelWindow(kMainButtonsId), 256, kFinanceButtonId, 0);
  Pump();
  ASSERT_NE(gParkScreenWindow, nullptr);
  UI_SendMessage(gParkScreenWindow, 256, kEntryFinanceButtonId, 0);
  Pump();
  EXPECT_EQ(gParkScreenWindow, nullptr);
  ASSERT_NE(gFinanceGraphPanel, nullptr);
  InterfaceWindow* graph = gFinanceGraphPanel->GetWindow(kFinanceGraphId);
  int32_t w = 0, h = 0;
  auto* pixels = static_cast<uint32_t*>(graph->GetClientObjectSurface(&w, &h));
  ASSERT_NE(pixels, nullptr);
  // 897 x 537 units at 1024 x 768: a draw area from (4, 4) to (428, 248); five points (the month
  // before the first record counts 0) 424 / 12 pixels apart, the newest at the top.
  ASSERT_EQ(w, 448);
  ASSERT_EQ(h, 268);
  EXPECT_EQ(gFinanceGrapher.mRight, 428);
  EXPECT_EQ(gFinanceGrapher.mBottom, 248);
  // Stored most significant byte first: alpha, red, green, blue.
  auto rgb = [&](int x, int y) {
    const auto* b = reinterpret_cast<const uint8_t*>(&pixels[size_t(y) * w + x]);
    return uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  };
  const int lastX = 4 + static_cast<int>(4 * (424.0f / 12.0f));
  const int nextX = 4 + static_cast<int>(5 * (424.0f / 12.0f));
  EXPECT_EQ(rgb(lastX, 4), 0xFFFF00u);
  EXPECT_EQ(rgb(4, 248), 0xFFFF00u);                 // the month before the records, at 0
  EXPECT_EQ(rgb(4 + 424 / 12 * 3 / 2, 100), 0u);    // black between the grid lines
  EXPECT_NE(rgb(nextX, 4), 0xFFFF00u);  // only the grid line there yet
  EXPECT_EQ(rgb(3, 100), 0x00C800u);                  // the vertical axis
  Stats().mMonthlyBalance.SetAtEnd(5000);
  UI_FinancePanelPanelDateChange(2);
  EXPECT_EQ(rgb(nextX, 4), 0xFFFF00u);
  EXPECT_EQ(gFinanceGrapher.mYMax, 5000);
}

TEST_F(MoneyPanels, LendersBeyondTheParksCreditAreNotOffered) {
  SetLoans();
  Bank()->mLoans[2].amount_available = 2000000000;
  CreateLoansPanel();
  Pump();
  ASSERT_NE(gLoansPanel, nullptr);
  InterfaceListControl2* list = Lenders();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 7);
  EXPECT_EQ(list->FindData(3), -1);
  EXPECT_GE(list->FindData(1), 0);
  LCWord total{};
  list->GetItem(list->FindData(1), 5, &total);
  EXPECT_EQ(total.number, 1000);  // ten months at 100
}

// The texel format widened under the built screen, as the graph tests do: opening the loans panel,
// switching its views and closing it redraws texts made in 16-bit texels, which once ran past their
// textures into neighbouring windows, and the dispatch after crashed on them.
TEST_F(MoneyPanels, TheLoansPanelOpensAndClosesAfterTheTexelFormatWidens) {
  kvl::test::UseArgbTexels();
  SetLoans();
  for (int round = 0; round < 2; ++round) {
    CreateLoansPanel();
    Pump();
    ASSERT_NE(gLoansPanel, nullptr);
    for (int32_t view : {kLenderView1ButtonId, kLenderView0ButtonId}) UI_SendMessage(Lenders(), 257, view, 1);
    Pump();
    RemoveLoansPanel();
    Pump();
    EXPECT_EQ(gLoansPanel, nullptr);
  }
  gLenderListMode = 0;
}

TEST_F(MoneyPanels, PayingBackNeedsMoreThanIsOwed) {
  SetLoans();
  Bank()->mLoans[0].loan_bought = 1;
  Bank()->mLoans[0].months_repaid = 4;  // 600 outstanding
  for (auto [balance, row] : {std::pair{600, 182u}, std::pair{601, 181u}}) {
    Bank()->mBalance = balance;
    gMoneyRows.clear();
    Payback(0);
    ASSERT_EQ(gMoneyRows.size(), 1u);
    EXPECT_EQ(gMoneyRows[0].first, row) << balance;
    EXPECT_EQ(gMoneyRows[0].second, 600);
  }
}

TEST_F(MoneyPanels, ATakenLoanMovesToTheSecondViewAndCountsDown) {
  SetLoans();
  CreateLoansPanel();
  Pump();
  InterfaceListControl2* list = Lenders();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->FindData(2), 0);
  // Choosing the row asks first (row 183 with the amount); the answer takes the loan.
  UI_SendMessage(gLoansPanel, 1024, kLenderListId, list->FindData(2));
  ASSERT_FALSE(gMoneyRows.empty());
  EXPECT_EQ(gMoneyRows.back(), (std::pair<uint32_t, int32_t>{183, 1000}));
  const int32_t before = Bank()->GetBalance();
  TakeLoanOK(1);
  EXPECT_EQ(Bank()->GetBalance(), before + 1000);
  EXPECT_EQ(list->FindData(2), -1);
  UI_SendMessage(list, 257, kLenderView1ButtonId, 1);
  EXPECT_EQ(gLenderListMode, 1);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->FindData(-2), 0);
  auto* row = static_cast<InterfaceDrawObjectSprite*>(list->mRowWindows[0]->GetClientDrawObject());
  EXPECT_EQ((std::vector<int>{row->mColour[0], row->mColour[1], row->mColour[2]}), (std::vector<int>{140, 0, 60}));
  for (int32_t left : {10, 9, 8}) {
    LCWord months{}, owed{};
    list->GetItem(0, 2, &months);
    list->GetItem(0, 5, &owed);
    EXPECT_EQ(months.number, left);
    EXPECT_EQ(owed.number, left * 100);
    Bank()->MonthlyUpdate();
    UI_LoansPanelDateChange(1);
  }
  // View 0 comes back when the panel is reopened in it.
  gLenderListMode = 0;
}

// A click on a lender's row is the list's: the rows do not stand in front of it, and the click
// there asks to take that lender's loan.
TEST_F(MoneyPanels, AClickOnALendersRowAsksForItsLoan) {
  SetLoans();
  CreateLoansPanel();
  Pump();
  InterfaceListControl2* list = Lenders();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->GetCount(), 0);
  const int16_t x = static_cast<int16_t>(list->mListRect.left + 12);
  const int16_t y = static_cast<int16_t>(list->mListRect.top + list->mRowHeight / 2);
  EXPECT_EQ(gLoansPanel->PointIn(x, y), list);
  gMoneyRows.clear();
  UI_SendMessage(list, 69638, 0, UI_PackPosition(x, y));
  Pump();
  ASSERT_FALSE(gMoneyRows.empty());
  EXPECT_EQ(gMoneyRows.back(), (std::pair<uint32_t, int32_t>{183, 1000}));
}

TEST_F(MoneyPanels, BudgetsStepBy25Between0And10000) {
  CTrainingCentre& training = StaffHQ()->mTrainingCentre;
  training = CTrainingCentre{};
  CreateStaffCostsPanel();
  Pump();
  ASSERT_NE(gStaffCostsPanel, nullptr);
  auto* box = static_cast<InterfaceVaryBox*>(gStaffCostsPanel->GetWindow(748));
  ASSERT_NE(box, nullptr);
  struct Step {
    int32_t from;
    int kind;  // 0 minus, 1 plus
    int32_t to;
  };
  for (const Step s : {Step{0, 0, 0}, Step{0, 1, 25}, Step{9990, 1, 10000}, Step{10000, 1, 10000}, Step{25, 0, 0}}) {
    box->SetValue(s.from);
    box->DoVaryBoxButton(s.kind);
    Pump();
    EXPECT_EQ(box->GetValue(), s.to) << s.from;
    EXPECT_EQ(training.mBudget[1], s.to) << s.from;
  }
  EXPECT_EQ(training.mHaveEverTrained, 1);
  UpdateStaffCost(749, -40);
  EXPECT_EQ(training.mBudget[4], 0);
  UpdateStaffCost(4242, 500);  // not a budget box
  for (int32_t b : training.mBudget) EXPECT_EQ(b, 0);
  EXPECT_EQ(training.mHaveEverTrained, 1) << "the flag stays once set";
}

// Last month: 5000 in, 3000 out of which 1000 wages. Once the boxes report, the wages line shows the
// budgets alone (none, then 100, then 150), and the balance is the income less the other spending
// and the budgets.
TEST_F(MoneyPanels, TheWagesLineShowsTheTrainingBudgets) {
  CTrainingCentre& training = StaffHQ()->mTrainingCentre;
  training = CTrainingCentre{};
  Stats().mMonthlyIncome.SetAtEnd(5000);
  Stats().mMonthlyExpenditure.SetAtEnd(3000);
  Stats().mMonthlyWages.SetAtEnd(1000);
  CreateStaffCostsPanel();
  Pump();
  ASSERT_NE(gStaffCostsPanel, nullptr);
  EXPECT_EQ(gStaffCostsDeposits, 5000);
  EXPECT_EQ(gStaffCostsWord10, 1000);
  EXPECT_EQ(gStaffCostsWithdrawals, 3000);
  EXPECT_EQ(gStaffCostsWord14, 2000);
  // Opening: income, wages, other spending and balance, then the boxes' first values redraw the
  // wages and the balance with no budget yet.
  EXPECT_EQ(LastCash(2), (std::vector<int32_t>{0, 3000}));
  gStaffCostsPanel->GetWindow(743)->SetValue(100);
  Pump();
  EXPECT_EQ(LastCash(3), (std::vector<int32_t>{100, 100, 2900}));
  gStaffCostsPanel->GetWindow(747)->SetValue(50);
  Pump();
  EXPECT_EQ(training.mBudget[0], 100);
  EXPECT_EQ(training.mBudget[3], 50);
  EXPECT_EQ(LastCash(3), (std::vector<int32_t>{50, 150, 5000 - 2000 - 150}));
  // Opening it again while it is open changes nothing.
  InterfaceWindow* open = gStaffCostsPanel;
  CreateStaffCostsPanel();
  EXPECT_EQ(gStaffCostsPanel, open);
}

TEST_F(MoneyPanels, TheFeeTakesEffectWhenThePanelGoes) {
  Bank()->SetAdmissionFee(10);
  CreateEntryPricePanel();
  Pump();
  ASSERT_NE(gParkScreenWindow, nullptr);
  gParkScreenWindow->GetWindow(kEntryFeeBoxId)->SetValue(77);
  Pump();
  EXPECT_EQ(gEntryPriceFee, 77);
  EXPECT_EQ(Bank()->mAdmissionFee, 10u);
  UI_SendMessage(gParkScreenWindow, 256, kEntryLoansButtonId, 0);
  Pump();
  EXPECT_EQ(gParkScreenWindow, nullptr);
  EXPECT_NE(gLoansPanel, nullptr);
  EXPECT_EQ(Bank()->mAdmissionFee, 77u);
}

TEST_F(MoneyPanels, TheGatesButtonClosesAndOpensTheParkAtOnce) {
  world_->SetParkOpenOrClosed(1, 0);
  CreateEntryPricePanel();
  Pump();
  EXPECT_FALSE(Pressed(gParkScreenWindow, kEntryGatesButtonId));
  Toggle(gParkScreenWindow, kEntryGatesButtonId, 1);
  EXPECT_EQ(world_->IsParkClosed(), 1);
  Toggle(gParkScreenWindow, kEntryGatesButtonId, 0);
  EXPECT_EQ(world_->IsParkClosed(), 0);
  RemoveEntryPricePanel();
  Pump();
  world_->SetParkOpenOrClosed(0, 0);
  CreateEntryPricePanel();
  Pump();
  EXPECT_TRUE(Pressed(gParkScreenWindow, kEntryGatesButtonId));
  EXPECT_TRUE(gEntryPriceClosed);
}

TEST_F(MoneyPanels, TheSignEditorMovesOnConfirmsAndCancels) {
  auto* gates = static_cast<CObject*>(GetThing(world_->mParkGates));
  ASSERT_NE(gates, nullptr);
  gates->SetSignNameA(u"OLD");
  gates->SetSignNameB(u"SIGN");
  gCheat.SetCheatStatus(false);
  CreateEntryPricePanel();
  Pump();
  auto sign = [&] {
    char16_t a[32] = {}, b[32] = {};
    gates->GetSignNameA(a, 32);
    gates->GetSignNameB(b, 32);
    return std::u16string(a) + u"/" + b;
  };
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool confirm;
    const char16_t* after;
    bool cheat;
  };
  const Case cases[] = {
      {u"NEW", u"NAME", false, u"OLD/SIGN", false},
      {u"NEW", u"NAME", true, u"NEW/NAME", false},
      {u"open sesame", u"gold rush", true, u"open sesame/gold rush", true},
  };
  for (const Case& c : cases) {
    ShowEditParkNamePanel();
    Pump();
    ASSERT_NE(gEditParkNamePanel, nullptr);
    auto* first = static_cast<InterfaceEditBox*>(gEditParkNamePanel->GetWindow(kParkNameFirstLineId));
    auto* second = static_cast<InterfaceEditBox*>(gEditParkNamePanel->GetWindow(kParkNameSecondLineId));
    EXPECT_EQ(gUIKeyboardWindow, first);
    first->SetText(c.a);
    second->SetText(c.b);
    Pump();
    if (c.confirm) {
      UI_SendMessage(gEditParkNamePanel, 2050, kParkNameFirstLineId, 0);
      EXPECT_EQ(gUIKeyboardWindow, second);
      UI_SendMessage(gEditParkNamePanel, 2050, kParkNameSecondLineId, 0);
    } else {
      UI_SendMessage(gEditParkNamePanel, 2052, kParkNameFirstLineId, 0);
    }
    Pump();
    EXPECT_EQ(gEditParkNamePanel, nullptr);
    EXPECT_EQ(sign(), c.after);
    EXPECT_EQ(gCheat.IsCheating(), c.cheat);
  }
  gCheat.SetCheatStatus(false);
}

TEST_F(MoneyPanels, AYoungParkShowsNothingForAYearEarlier) {
  for (int m = 1; m <= 12; ++m) {
    Stats().mMonthlyParkValue.SetAtEnd(1000 * m);
    Stats().mMonthlyIncome.SetAtEnd(10 * m);
    Stats().mMonthlyExpenditure.SetAtEnd(5 * m);
    Stats().mMonthlyBalance.SetAtEnd(-m);
  }
  gMoneyRows.clear();
  CreateYearEndPanel();
  Pump();
  ASSERT_NE(gYearEndPanel, nullptr);
  // Value, money in, money out and balance: this month, then the same month a year earlier.
  EXPECT_EQ(CashShown(), (std::vector<int32_t>{12000, 0, 120, 0, 60, 0, -12, 0}));
  RemoveYearEndPanel();
  Pump();
  Stats().mMonthlyParkValue.SetAtEnd(13000);  // thirteen months: a year earlier is the first
  gMoneyRows.clear();
  CreateYearEndPanel();
  Pump();
  ASSERT_GE(CashShown().size(), 2u);
  EXPECT_EQ(CashShown()[0], 13000);
  EXPECT_EQ(CashShown()[1], 1000);
}

}  // namespace
}  // namespace kvl::test
