// The main panel over the kit's level: the cash display and its pace, the building cost, the
// happiness bar and counters, the rails that slide panels out, and the cash and control panels.
#include <vector>

#include "game/economy/advisor.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceTimer.h"
#include "game/panels/cash_panel.h"
#include "game/panels/control_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_tags.h"
#include "game/postcards/postcard_panel.h"
#include "game/shell/game_object.h"
#include "game/world/cell_tools.h"
#include "host/arena.h"
#include "tests/game/panels/panel_screen.h"

extern int32_t gGameType;

namespace kvl::test {
namespace {

// A client draw object that keeps the last value and font colour it was told.
class CashProbe : public InterfaceDrawObject {
 public:
  void Change(uint32_t mask, DOChange* change) override {
    if (!change) return;
    if (mask & 0x80) value = change->value;
    if ((mask & 0x40000) && change->text) {
      const uint8_t* c = change->text->colour;
      colour = {c[0], c[1], c[2]};
    }
  }
  int32_t value = -12345;
  std::vector<uint8_t> colour;
};

class MainPanel : public PanelScreen {
 protected:
  InterfaceWindow* Cash() { return MainPanelWindow(kCashId); }
  // A plain panel outside the tree, as the slide-out panels are kept.
  static InterfaceWindow* LoosePanel(int32_t id, int16_t width = 300) {
    return new InterfaceWindow(nullptr, UIATTR_SHOWN, id, 0, 0, width, 200);
  }
  // Rails timer periods, each serviced by the interface's timers.
  void Periods(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.now += 21;
      UI_ServiceAllTimers();
      UI_DispatchMessages(4096);
    }
  }
  static InterfaceWindow* Rails() { return SlideoutRails(); }
  static InterfaceWindow* AttachedPanel() { return static_cast<InterfaceWindow*>(Rails()->getExtraParam(1)); }
};

TEST_F(MainPanel, TheScriptBuildsEveryWindowWithItsLook) {
  ASSERT_NE(gMainPanel, nullptr);
  for (int32_t id = 29; id <= 55; ++id) EXPECT_NE(MainPanelWindow(id), nullptr) << id;
  EXPECT_EQ(gMainPanel->mDepth, 8);
  // The rails narrowed to the tab's width beyond the main panel, their close button disabled.
  EXPECT_EQ(Rails()->mPosition.right - Rails()->mPosition.left, 30);
  EXPECT_TRUE(MainPanelWindow(36)->GetAttr() & UIATTR_DISABLED);
  EXPECT_EQ(MainPanelWindow(43)->mHelpId2, 9);
  // The aerial starts 8 units tall, the bobble resting on it.
  EXPECT_EQ(gAerialWindow->mPosition.bottom - gAerialWindow->mPosition.top, 8);
  EXPECT_EQ(MainPanelWindow(46)->mPosition.bottom, gAerialWindow->mPosition.top);
  EXPECT_EQ(gLastPanelLists * 100 + gLastPanelPark * 10 + gLastPanelFinance, 140);
}

TEST_F(MainPanel, CashColourClassesAndPicture) {
  auto* probe = new CashProbe;
  Cash()->SetClientDrawObject(probe);
  struct Case {
    int32_t balance;
    int32_t cls;
    int32_t shown;
    int32_t frame;
  };
  // In order: each balance differs from the one shown before it.
  const Case cases[] = {{4000, 4, 4000, 0}, {4001, 5, 4001, 0}, {0, 0, 0, 0}, {-1, 0, 1, 1}, {1000, 1, 1000, 0},
                        {1001, 2, 1001, 0}, {-5000, 0, 5000, 1}};
  for (const Case& c : cases) {
    Bank()->mBalance = c.balance;
    DoCashWin(Cash());
    EXPECT_EQ(gCashColourIndex, c.cls) << c.balance;
    EXPECT_EQ(probe->value, c.shown) << c.balance;
    EXPECT_EQ(MainPanelWindow(kCashPictureId)->GetValue(), c.frame) << c.balance;
    const UIColour& expected = gCashFontColours[c.cls];
    EXPECT_EQ(probe->colour, (std::vector<uint8_t>{expected.red, expected.green, expected.blue})) << c.balance;
  }
  EXPECT_EQ(CashClass(INT32_MIN), 0);
  EXPECT_EQ(CashClass(INT32_MAX), 5);
}

TEST_F(MainPanel, TheDisplayRefreshesEveryThirdStepAndALongGapCountsOne) {
  Bank()->mBalance = 777;
  Frame(300000);  // the first frame counts one step
  Frame(31000);
  EXPECT_NE(gCashWindowWord, 777);
  Frame(31000);  // the third step refreshes
  EXPECT_EQ(gCashWindowWord, 777);
  EXPECT_EQ(gCashWindowFrames, 0);

  Bank()->mBalance = 778;
  Frame(300000);  // more than a quarter second: one step only
  EXPECT_EQ(gCashWindowFrames, 1);
  EXPECT_EQ(gCashWindowWord, 777);
  Frame(62000);  // two steps in one frame
  EXPECT_EQ(gCashWindowWord, 778);
  Frame(15500);
  Frame(15500);  // half steps add up
  EXPECT_EQ(gCashWindowFrames, 1);
}

TEST_F(MainPanel, TheBuildingCostShowsInThePathModeAndHiddenCostIsCheckedAgain) {
  InterfaceWindow* cost = MainPanelWindow(kCostId);
  CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(1)));
  LLCC_SystemSetSessionCost(-9999);
  DoCashWin(Cash());
  EXPECT_FALSE(cost->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(gCashSessionCost, -999);  // not remembered
  LLCC_SystemSetSessionCost(250);
  DoCashWin(Cash());
  EXPECT_TRUE(cost->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(gCashSessionCost, 250);
  // Another mode hides it.
  CMouse::AssignDefaultMode();
  DoCashWin(Cash());
  EXPECT_FALSE(cost->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(gCashSessionCost, -999);
  // A frame hands the tools' cost back to 0.
  LLCC_SystemSetSessionCost(40);
  Frame();
  EXPECT_EQ(LLCC_SystemGetSessionCost(), 0);
}

TEST_F(MainPanel, HappinessIsZeroInAClosedParkAndKeysStayAwayInAnEasyGame) {
  InterfaceWindow* bar = MainPanelWindow(kHappyBarId);
  bar->SetValue(700);
  world_->SetParkOpenOrClosed(0, 0);
  UI_SendMessage(bar, 16, 524419, 0);
  EXPECT_EQ(bar->GetValue(), 0);

  EXPECT_EQ(MainPanelWindow(kKeysPictureId)->GetValue(), 3);
  EXPECT_NE(MainPanelWindow(kKeysCounterId)->GetClientDrawObject(), nullptr);
  const int32_t oldType = gGameType;
  gGameType = 2;
  gUIInterface.DeInitGame();
  UI_DispatchMessages(4096);
  EXPECT_EQ(gMainPanel, nullptr);
  gUIInterface.InitGame();
  UI_DispatchMessages(4096);
  Frame();
  EXPECT_FALSE(MainPanelWindow(kKeysPictureId)->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(MainPanelWindow(kKeysCounterId)->GetClientDrawObject(), nullptr);
  EXPECT_EQ(gGoldenLastKeys, -1);
  gGameType = oldType;
}

TEST_F(MainPanel, ASecondPanelWaitsForTheFirstAndAThirdIsDropped) {
  InterfaceWindow* first = LoosePanel(801);
  InterfaceWindow* second = LoosePanel(802);
  InterfaceWindow* third = LoosePanel(803);
  LinkSlideoutPanel(first);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Rails()->mHandlerState, kRailsOut);
  EXPECT_FALSE(first->GetAttr() & UIATTR_SHOWN);  // still behind the main panel
  Periods(11);
  EXPECT_EQ(Rails()->mHandlerState, kRailsIdle);
  EXPECT_EQ(AttachedPanel(), first);
  // Ten steps of a tenth of the way (rounded down) from just left of the rails to 50 units past the
  // main panel.
  const int32_t railsLeft = Rails()->mPosition.left, mainRight = gMainPanel->mPosition.right;
  EXPECT_EQ(first->mPosition.left, railsLeft - 50 - 300 + 10 * ((300 + mainRight + 100 - railsLeft) / 10));

  LinkSlideoutPanel(second);
  EXPECT_EQ(Rails()->mHandlerState, kRailsIn);
  UI_DispatchMessages(4096);
  EXPECT_EQ(LinkSlideoutPanelResult(third), nullptr);
  Periods(11);
  EXPECT_EQ(first->GetParent(), nullptr);
  UI_DispatchMessages(4096);
  Periods(11);
  EXPECT_EQ(AttachedPanel(), second);
  EXPECT_EQ(third->GetParent(), nullptr);
  RemoveSlideoutPanel(1);
  Periods(11);
  delete first;
  delete third;
}

TEST_F(MainPanel, TheCloseButtonDuringASlideInOnlyCancelsTheWaitingPanel) {
  InterfaceWindow* first = LoosePanel(811);
  InterfaceWindow* second = LoosePanel(812);
  LinkSlideoutPanel(first);
  UI_DispatchMessages(4096);
  Periods(11);
  LinkSlideoutPanel(second);
  UI_DispatchMessages(4096);
  ASSERT_EQ(Rails()->getExtraParam(2), second);
  UI_SendMessage(Rails(), 256, kRailsCloseId, 0);
  EXPECT_EQ(Rails()->getExtraParam(2), nullptr);
  EXPECT_EQ(Rails()->mHandlerState, kRailsIn);
  Periods(11);
  UI_DispatchMessages(4096);
  Periods(11);
  EXPECT_EQ(AttachedPanel(), nullptr);
  EXPECT_EQ(second->GetParent(), nullptr);
  CoolRect original;
  Rails()->GetOriginalPosition(&original);
  EXPECT_TRUE(original.SameAs(Rails()->mPosition));
  delete first;
  delete second;
}

TEST_F(MainPanel, APanelEntersTheRingOnceAndAnUnknownWordIsAnArenaOffset) {
  for (InterfaceWindow*& slot : gSlideoutWordWindows) slot = nullptr;
  InterfaceWindow* panel = LoosePanel(821);
  LinkSlideoutPanel(panel);
  LinkSlideoutPanel(panel);
  int entries = 0;
  for (InterfaceWindow* slot : gSlideoutWordWindows) entries += slot == panel;
  EXPECT_EQ(entries, 1);
  UI_DispatchMessages(4096);
  Periods(11);
  RemoveSlideoutPanel(0);
  Periods(11);

  // A panel handed by its word without the ring is found by its arena offset.
  InterfaceWindow* loose = LoosePanel(822);
  ASSERT_TRUE(kvl::InArena(loose));
  UI_PostMessage(Rails(), 10, static_cast<int32_t>(kvl::ArenaOffset(loose)), 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(AttachedPanel(), loose);
  Periods(11);
  RemoveSlideoutPanel(0);
  Periods(11);
  delete panel;
  delete loose;
}

TEST_F(MainPanel, PartsLeftOfTheEdgeStayHidden) {
  InterfaceWindow* panel = LoosePanel(831, 400);
  InterfaceWindow* left = panel->CreateObject(1, UIATTR_SHOWN, 1, 0, 0, 100, 50);
  InterfaceWindow* right = panel->CreateObject(1, UIATTR_SHOWN, 2, 300, 0, 400, 50);
  HideIfUnder(panel, 200);
  EXPECT_TRUE(panel->GetAttr() & UIATTR_SHOWN);
  EXPECT_FALSE(left->GetAttr() & UIATTR_SHOWN);
  EXPECT_TRUE(right->GetAttr() & UIATTR_SHOWN);

  // Sliding out, the right part passes the main panel's edge before the left one.
  LinkSlideoutPanel(panel);
  UI_DispatchMessages(4096);
  bool rightFirst = false;
  for (int i = 0; i < 11; ++i) {
    Periods(1);
    const bool r = right->GetAttr() & UIATTR_SHOWN, l = left->GetAttr() & UIATTR_SHOWN;
    EXPECT_FALSE(l && !r) << i;
    rightFirst |= r && !l;
  }
  EXPECT_TRUE(rightFirst);
  EXPECT_TRUE(left->GetAttr() & UIATTR_SHOWN);
  RemoveSlideoutPanel(0);
  Periods(11);
  delete panel;
}

TEST_F(MainPanel, LoansOpensAndTheCashPanelSlidesBack) {
  ASSERT_NE(gCashPanel, nullptr);
  EXPECT_EQ(gCashPanel->GetParent(), nullptr);
  LinkSlideoutPanel(gCashPanel);
  UI_DispatchMessages(4096);
  Periods(11);
  ASSERT_EQ(AttachedPanel(), gCashPanel);
  UI_SendMessage(gCashPanel, 256, kLoansButtonId, 0);
  EXPECT_NE(gLoansPanel, nullptr);
  EXPECT_EQ(Rails()->mHandlerState, kRailsIn);
  Periods(11);
  EXPECT_EQ(gCashPanel->GetParent(), nullptr);
  EXPECT_FALSE(gCashPanel->GetAttr() & UIATTR_SHOWN);
}

TEST_F(MainPanel, EitherControlButtonWithdrawsTheAdvice) {
  for (int32_t button : {kCamcorderButtonId, kPostcardButtonId}) {
    gAdvisorCalls.clear();
    InterfaceWindow* holder = MainPanelWindow(kMainButtonsId);
    UI_SendMessage(holder, 256, kControlButtonId, 1);  // pressed: the control panel slides out
    UI_DispatchMessages(4096);
    Periods(11);
    ASSERT_EQ(AttachedPanel(), gControlPanel);
    ASSERT_FALSE(gAdvisorCalls.empty());
    EXPECT_FALSE(gAdvisorCalls.front().cancel);
    EXPECT_EQ(gAdvisorCalls.front().message, 305);
    UI_SendMessage(gControlPanel, 256, button, 0);
    EXPECT_TRUE(gAdvisorCalls.back().cancel) << button;
    EXPECT_EQ(gAdvisorCalls.back().message, 305) << button;
    auto* control = static_cast<InterfaceButton*>(holder->GetWindow(kControlButtonId));
    EXPECT_EQ(control->GetState(), 0);
    Periods(11);
    CMouse::AssignDefaultMode();
  }
  // The postcard button asked for a postcard: the game waits, paused, for the picture.
  EXPECT_TRUE(gPostcardWanted);
  EXPECT_EQ(gPostcardDelay, 3);
  EXPECT_NE(gGame.paused, 0);
  gPostcardWanted = false;
  gPostcardDelay = 0;
  gGame.Unpause();
  gUIRootWindow->Show(1);
}

TEST_F(MainPanel, TheMainButtonsReopenTheLastPanelOfTheirGroup) {
  SetLastPanel(3, 8);
  SetLastPanel(2, 6);
  SetLastPanel(7, 1);  // another group is ignored
  InterfaceWindow* holder = MainPanelWindow(kMainButtonsId);
  UI_SendMessage(holder, 256, kFinanceButtonId, 0);
  EXPECT_NE(gLoansPanel, nullptr);
  UI_SendMessage(holder, 256, kParkButtonId, 0);
  UI_SendMessage(holder, 256, kListsButtonId, 0);
  EXPECT_NE(gAllKidsMsgWindow, nullptr);
  EXPECT_NE(gRideListPanel, nullptr);
}

TEST_F(MainPanel, ATagPinnedOnTheAerialRaisesItAndTheBobbleClosesThemAll) {
  // A tag window handed by its arena offset, as the tag system hands its windows.
  auto* tag = new InterfaceWindow(nullptr, 0, 9100, 0, 0, 120, 40);
  const CoolRect before = gAerialWindow->mPosition;
  UI_SendMessage(gAerialWindow, 1048577, static_cast<int32_t>(kvl::ArenaOffset(tag)), 0);
  EXPECT_EQ(tag->GetParent(), gAerialWindow);
  EXPECT_EQ(gAerialWindow->mPosition.top, before.top - 50);
  EXPECT_EQ(tag->mPosition.top, gAerialWindow->mPosition.top + 8);
  EXPECT_EQ((tag->mPosition.left + tag->mPosition.right) / 2, (before.left + before.right) / 2);
  EXPECT_EQ(MainPanelWindow(kBobbleId)->mAnimating, 1);
  clock_.now += 501;
  UI_DispatchDeferredMessages();
  UI_DispatchMessages(4096);
  EXPECT_TRUE(tag->GetAttr() & UIATTR_SHOWN);  // shown after half a second

  // Clicking the bobble closes every tag, one by one.
  gTagFirstWindow = tag;
  UI_SendMessage(MainPanelWindow(kBobbleId), 65542, 1, 0);
  UI_DispatchMessages(4096);
  clock_.now += 101;
  UI_DispatchDeferredMessages();
  UI_DispatchMessages(4096);
  EXPECT_EQ(gAerialWindow->GetChild()->GetNext(), nullptr);  // only the bobble is left
  gTagFirstWindow = nullptr;
}

TEST_F(MainPanel, TheTrendPictureComparesLastMonthsMoneyInAndOut) {
  auto* analyser = static_cast<CParkAnalyser*>(world_->GetParkAnalyser());
  ASSERT_NE(analyser, nullptr);
  InterfaceWindow* trend = MainPanelWindow(kTrendId);
  UI_MainPanelDateChange(1, 2, 100);
  EXPECT_EQ(trend->GetValue(), 0);  // no month recorded yet
  analyser->mMonthlyIncome.SetAtEnd(100);
  analyser->mMonthlyExpenditure.SetAtEnd(250);
  UI_MainPanelDateChange(1, 3, 100);
  EXPECT_EQ(trend->GetValue(), 1);
  analyser->mMonthlyIncome.SetAtEnd(300);
  analyser->mMonthlyExpenditure.SetAtEnd(300);
  UI_MainPanelDateChange(1, 4, 100);
  EXPECT_EQ(trend->GetValue(), 0);
}

}  // namespace
}  // namespace kvl::test
