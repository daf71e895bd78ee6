// The ride status panel over the kit park: dials and their titles, gauges, the upgrade list, the
// prospective bars, and which events refresh it.
#include <gtest/gtest.h>

#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/panels/coaster_panel.h"
#include "tests/game/panels/status_panel_fixture.h"

// Places rides in the fixture's world, opens their panel with UIMain_GotoStatusPanelForThing,
// sends it dial and button messages, and compares its windows with the ride's own fields. What a
// window is told lands in gStatusTold, so each test calls Record once the panel is open and before
// the message whose effect it wants to see. Some values reach the ride only when the panel closes,
// which is why several checks come after Close. gGameType outlives a test, so the upgrade list
// test puts it back.
extern int32_t gGameType;

namespace kvl::test {
namespace {

// Gives null when the id is missing or belongs to a window of another class. It reads
// gUIPanelWindow, so a panel has to be open.
InterfaceScrollBar* Dial(int32_t id) { return dynamic_cast<InterfaceScrollBar*>(gUIPanelWindow->GetWindow(id)); }

TEST_F(StatusPanels, DialsTitlesAndGaugesFollowTheRideType) {
  struct Case {
    const char* what;
    ObjectId type;
    bool capacityDial, durationDial;
    // Integer division onto a scale of 1024: 10 of 20 gives 512. A negative value skips the check
    // for the type whose capacity dial is hidden.
    int32_t capacityGauge;  // of RedLineCapacity at level 0 over the range
    // 60 of 100 is 61440 / 100, truncated to 614.
    int32_t speedGauge;     // of RedLineSpeed 60; 0 for a speed without a range
  } cases[] = {
      {"timed", kTimedType, true, true, 10 * 1024 / 20, 60 * 1024 / 100},
      {"one capacity and speed, no unit", kOneCapacityType, false, false, -1, 0},
  };
  for (const Case& c : cases) {
    CObject* ride = Place(c.type);
    // Differs from the 9 sent below, so the last check can tell a write from no write.
    ride->mOperatingDuration = 5;
    UIMain_GotoStatusPanelForThing(ride);
    ASSERT_TRUE(gRideStatusPanel.IsOpen()) << c.what;
    EXPECT_EQ(Shown(15917), c.capacityDial) << c.what;
    EXPECT_EQ(Shown(15921), c.capacityDial) << c.what;
    EXPECT_EQ(Shown(15919), c.durationDial) << c.what;
    EXPECT_EQ(Shown(15922), c.durationDial) << c.what;
    // The gauge id 15918 occurs under both the speed and the capacity dial, so it is looked up
    // inside its dial and not from the panel.
    EXPECT_EQ(Dial(15920)->GetWindow(15918)->GetValue(), c.speedGauge) << c.what;
    if (c.capacityGauge >= 0) {
      EXPECT_EQ(Dial(15917)->GetWindow(15918)->GetValue(), c.capacityGauge) << c.what;
    }
    Control(15919, 9);  // a duration change reaches a ride without a unit nowhere
    Close();
    // Read after Close, so the check covers a duration written on closing as well as one written
    // while the dial turns.
    EXPECT_EQ(ride->mOperatingDuration, c.durationDial ? 9 : 5) << c.what;
  }
}

TEST_F(StatusPanels, TheDurationTitleUsesRow428ForOneAnd429Otherwise) {
  CObject* ride = Place(kTimedType);
  UIMain_GotoStatusPanelForThing(ride);
  Record(15922);
  Record(15923);
  // 1 is the one value that takes row 428; 2 is its nearest neighbour on the other side and 30
  // lies far from it.
  for (auto [duration, row] : {std::pair{1, 428}, std::pair{2, 429}, std::pair{30, 429}}) {
    Control(15919, duration);
    EXPECT_EQ(gStatusTold[15922].text, Row(row, duration)) << duration;
  }
  Control(15920, 70);
  EXPECT_EQ(gStatusTold[15923].text, Row(426, 70));
}

TEST_F(StatusPanels, ADialMovesTheProspectiveBarsAtOnceTheRideKeepsItsSpeedUntilClose) {
  CObject* ride = Place(kTimedType);
  // Neither 110 nor 10 equals this 20, so a speed written before the panel closes would show in
  // the checks after each turn.
  ride->SetOperatingSpeed(20);
  UIMain_GotoStatusPanelForThing(ride);
  Record(15896);
  Record(15894);
  Control(15920, 110);
  // Copied now because the next turn of the dial overwrites the recorded value.
  const int32_t fast = gStatusTold[15896].value;
  EXPECT_EQ(ride->mOperatingSpeed, 20u);
  Control(15920, 10);
  EXPECT_GT(gStatusTold[15896].value, fast);  // slower: more reliable
  // The ride still runs at 20 here. The expected bar is worked out with the dial's 10 and the
  // ride's own capacity and duration, so it matches only if the panel uses the dial's speed.
  EXPECT_EQ(gStatusTold[15896].value,
            StatusPanel_Percent(static_cast<float>(ride->GetProspectiveReliability(10, static_cast<float>(ride->mOperatingCapacity),
                                                                                  static_cast<float>(ride->mOperatingDuration)))));
  EXPECT_EQ(ride->mOperatingSpeed, 20u);
  Close();
  EXPECT_EQ(ride->mOperatingSpeed, 10u);
  EXPECT_GE(gStatusTold[15894].values, 2);  // the excitement bar was told at each turn of the dial
}

TEST_F(StatusPanels, TheFiguresRefreshEveryFourSecondsAndOnTheShownRidesBreakdownOnly) {
  CObject* ride = Place(kTimedType);
  CObject* other = Place(kTimedType);
  UIMain_GotoStatusPanelForThing(ride);
  UI_DispatchMessages(4096);  // the panel window's creation starts its timer
  Record(15905);
  // 3000 milliseconds fall short of the period. The further 1000 bring the total to exactly 4000,
  // where the refresh is already due.
  clock_.now += 3000;
  gUIInterface.Process();
  EXPECT_EQ(gStatusTold[15905].values, 0);
  clock_.now += 1000;
  gUIInterface.Process();
  EXPECT_EQ(gStatusTold[15905].values, 1);
  // Only the counts are dropped; the window goes on recording. The 1 at the end therefore belongs
  // to the shown ride's breakdown alone.
  gStatusTold.clear();
  RideStatusPanel_BreakDown(other->GetThingId());
  RideStatusPanel_Condemned(other->GetThingId());
  EXPECT_EQ(gStatusTold[15905].values, 0);
  RideStatusPanel_BreakDown(ride->GetThingId());
  EXPECT_EQ(gStatusTold[15905].values, 1);
}

TEST_F(StatusPanels, TheUpgradeListByLevelGameAndPendingUpgrade) {
  struct Case {
    const char* what;
    uint8_t level;
    int32_t gameType;
    bool pending, upgradeOnSale;
    std::u16string row;
    int32_t count;
  } cases[] = {
      {"level 2", 2, 0, false, false, u"r28", 2},  // the row's two lines
      {"level 2, an upgrade on sale", 2, 0, false, true, u"upgrade", 1},
      {"easy game", 0, 2, false, true, u"r27", 2},
      {"pending", 1, 0, true, false, Row(30, 3), 1},
  };
  const int32_t oldType = gGameType;
  for (const Case& c : cases) {
    gGameType = c.gameType;
    // Set both ways in every round, so that no case inherits the availability of the one before.
    world_->mControls.GetObjectControl(kUpgradeType, 1)->mAvailable = c.upgradeOnSale ? 1 : 0;
    CObject* ride = Place(kTimedType);
    ride->mUpgradeLevel = c.level;
    // The state has to be in place before the panel opens and its list is filled.
    if (c.pending) ride->SetState(CObject::AWAITING_UPGRADE);
    UIMain_GotoStatusPanelForThing(ride);
    Press(15925);
    InterfaceWindow* sub = gRideStatusPanel.UpgradePanel();
    ASSERT_NE(sub, nullptr) << c.what;
    auto* list = dynamic_cast<InterfaceListControl2*>(sub->GetWindow(8013));
    ASSERT_NE(list, nullptr) << c.what;
    const int32_t at = list->FindString(c.row.c_str(), 0);
    EXPECT_GE(at, 0) << c.what;
    EXPECT_EQ(list->GetCount(), c.count) << c.what;
    if (c.pending) {
      // The row found above doubles as the row number in the choice. Choosing the pending row
      // takes the request back and closes the upgrade panel.
      UI_SendMessage(sub, 1024, 8013, at);
      EXPECT_FALSE(ride->RequiresUpgrade()) << c.what;
      EXPECT_EQ(gRideStatusPanel.UpgradePanel(), nullptr) << c.what;
    }
    Close();
  }
  gGameType = oldType;
}

// A click on an upgrade row is the list's: the rows do not stand in front of it, and a click on
// the pending upgrade's row withdraws it.
TEST_F(StatusPanels, AClickOnAnUpgradeRowIsTheLists) {
  world_->mControls.GetObjectControl(kUpgradeType, 1)->mAvailable = 0;  // the withdrawal's row alone
  CObject* ride = Place(kTimedType);
  ride->mUpgradeLevel = 1;
  ride->SetState(CObject::AWAITING_UPGRADE);
  ASSERT_TRUE(ride->RequiresUpgrade());
  UIMain_GotoStatusPanelForThing(ride);
  Press(15925);
  UI_DispatchMessages(4096);
  InterfaceWindow* sub = gRideStatusPanel.UpgradePanel();
  ASSERT_NE(sub, nullptr);
  auto* list = dynamic_cast<InterfaceListControl2*>(sub->GetWindow(8013));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  ASSERT_GT(list->mRowHeight, 0);
  // The withdrawal costs nothing, and its price cell says nothing rather than "$0".
  ASSERT_NE(list->mRowWindows, nullptr);
  InterfaceWindow* price = list->mRowWindows[0] ? list->mRowWindows[0]->GetWindow(1) : nullptr;
  ASSERT_NE(price, nullptr);
  EXPECT_NE(dynamic_cast<InterfaceNullCashTextObject*>(price->mClientObject), nullptr);
  // A point 12 in from the list's left edge and half a row down, inside the first row: with a top
  // of 100 and rows 20 high, y is 110.
  const int16_t x = static_cast<int16_t>(list->mListRect.left + 12);
  const int16_t y = static_cast<int16_t>(list->mListRect.top + list->mRowHeight / 2);
  // Hit testing has to end at the list itself; a row window found here would take the click
  // instead.
  EXPECT_EQ(sub->PointIn(x, y), list);
  UI_SendMessage(list, 69638, 0, UI_PackPosition(x, y));
  UI_SendMessage(list, 69639, 0, UI_PackPosition(x, y));
  UI_DispatchMessages(4096);
  EXPECT_FALSE(ride->RequiresUpgrade());
  EXPECT_EQ(gRideStatusPanel.UpgradePanel(), nullptr);
  Close();
}

TEST_F(StatusPanels, TheRidePanelOpensForItsUpgradeAndTheUpgradePanelForAPlacedOne) {
  CObject* ride = Place(kTimedType);
  CObject* upgrade = Place(kUpgradeType);
  // Linked to its ride before the panel is asked for. The upgrade itself, not the ride, then
  // becomes the thing shown.
  upgrade->SetUpgradeParent(ride->GetThingId());
  UIMain_GotoStatusPanelForThing(upgrade);
  EXPECT_TRUE(gUpgradeStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, upgrade);
  Close();
  CObject* coaster = Place(kCoasterType);
  UIMain_GotoStatusPanelForThing(coaster);
  ASSERT_TRUE(gRideStatusPanel.IsOpen());
  EXPECT_TRUE(Shown(15914));  // a track to edit
  Press(15914);
  EXPECT_EQ(gCoasterEditObject, coaster);  // the coaster panel took it for editing
  EXPECT_FALSE(gRideStatusPanel.IsOpen());
  // Pressing the track button started editing, which would otherwise last beyond this test.
  EndCoasterEditMode();
}

}  // namespace
}  // namespace kvl::test
