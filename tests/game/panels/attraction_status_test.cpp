// The shop, sideshow, feature and toilet panels over the kit park: working values and what reaches
// the attraction, apply-to-all, the boxes' limits, the toilet's advice and cleaning toggle.
#include <gtest/gtest.h>

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/panels/ui_all_items.h"
#include "tests/game/panels/status_panel_fixture.h"

namespace kvl::test {
namespace {

// Opens the status panels of shops, sideshows, toilets and features on freshly placed attractions
// and works their controls by window id. Shop and sideshow panels hold working values: a control
// changes the panel, apply-to-all copies its values to others of the type, and the tests read the
// opened attraction's own settings after Close(). Toilet toggles are checked on the toilet while
// the panel is still open. The panels are shared globals, so a test closes one before it opens the
// next.
TEST_F(StatusPanels, ShopQualityStepsLampsAndApplyToAll) {
  CObject* shop = Place(kShopType);
  CObject* same = Place(kShopType);
  CObject* other = Place(kPlainShopType);
  // 75 is chosen because it does not survive: the panel holds it as step 1, and step 1 is written
  // back as 50 to both shops of this type.
  shop->SetProductQuality(75);
  shop->SetPricePerUse(9);
  other->SetPricePerUse(4);
  UIMain_GotoStatusPanelForThing(shop);
  ASSERT_TRUE(gShopStatusPanel.IsOpen());
  EXPECT_EQ(gShopStatusPanel.mQualityStep, 1);
  EXPECT_EQ(Win(49279)->GetValue(), 2);  // lamp 1 lit
  EXPECT_TRUE(Shown(49286));             // salt: the ingredient slider
  Control(49285, 12);
  Press(49281);
  EXPECT_EQ(same->GetPricePerUse(), 12);
  EXPECT_EQ(same->GetProductQuality(), 50);
  // Apply-to-all goes by type, so a shop of another type keeps its 4 although it uses the same
  // panel.
  EXPECT_EQ(other->GetPricePerUse(), 4);
  Close();
  EXPECT_EQ(shop->GetProductQuality(), 50);
  EXPECT_EQ(shop->GetPricePerUse(), 12);

  UIMain_GotoStatusPanelForThing(other);
  EXPECT_FALSE(Shown(49286));
  EXPECT_FALSE(Shown(49284));
  Close();
}

TEST_F(StatusPanels, VaryBoxesStopAtTheirLimits) {
  CObject* shop = Place(kShopType);
  UIMain_GotoStatusPanelForThing(shop);
  auto* price = dynamic_cast<InterfaceVaryBox*>(Win(49285));
  ASSERT_NE(price, nullptr);
  // A price below 0 becomes 0, one above 500 becomes 500, and 250 passes unchanged.
  for (auto [asked, kept] : {std::pair{-5, 0}, std::pair{501, 500}, std::pair{250, 250}}) {
    price->SetValue(asked);
    // The box reports its new value by message, so mPrice is read after the queue has been
    // delivered.
    UI_DispatchMessages(4096);
    EXPECT_EQ(gShopStatusPanel.mPrice, kept) << asked;
  }
  Close();
  CObject* sideshow = Place(kPrizeType);
  UIMain_GotoStatusPanelForThing(sideshow);
  auto* prize = dynamic_cast<InterfaceVaryBox*>(Win(41104));
  ASSERT_NE(prize, nullptr);
  prize->SetValue(10001);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gShowStatusPanel.mPrize, 10000);
  prize->SetValue(-1);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gShowStatusPanel.mPrize, 0);
  Close();
}

TEST_F(StatusPanels, SideshowsWriteTheirSettingsAndANonWinnableOneOnlyItsPrice) {
  struct Case {
    const char* what;
    ObjectId type;
    bool winnable;
  } cases[] = {{"winnable", kPrizeType, true}, {"not winnable", kNoPrizeType, false}};
  for (const Case& c : cases) {
    CObject* sideshow = Place(c.type);
    CObject* same = Place(c.type);
    // Starting values that differ from those sent below, so a setting that must not be written can
    // be told from one that was.
    sideshow->SetChanceOfWinning(40);
    sideshow->SetPrizeValue(20);
    same->SetPrizeValue(20);
    UIMain_GotoStatusPanelForThing(sideshow);
    ASSERT_TRUE(gShowStatusPanel.IsOpen()) << c.what;
    EXPECT_EQ(Shown(41102), c.winnable) << c.what;
    EXPECT_EQ(Shown(41104), c.winnable) << c.what;
    // Stepping there and back loads the panel again: the price title's row says which kind it is.
    Record(41125);
    // There are two sideshows of this type, so one step forward reaches the second and one step
    // back returns to the first.
    Press(41101);
    EXPECT_EQ(gStaffRoomPanelThing, same) << c.what;
    EXPECT_EQ(gStatusTold[41125].text, Row(c.winnable ? 51 : 52)) << c.what;
    Press(41100);
    EXPECT_EQ(gStaffRoomPanelThing, sideshow) << c.what;
    // These are sent even when the boxes are hidden. A winnable sideshow ends with chance 70,
    // prize 300 and price 6; the other keeps 40 and 20 and takes just the price.
    Control(41102, 70);
    Control(41104, 300);
    Control(41103, 6);
    Press(41129);
    EXPECT_EQ(same->GetPricePerUse(), 6) << c.what;
    EXPECT_EQ(same->GetPrizeValue(), c.winnable ? 300 : 20) << c.what;
    Close();
    EXPECT_EQ(sideshow->GetPricePerUse(), 6) << c.what;
    EXPECT_EQ(sideshow->GetChanceOfWinning(), c.winnable ? 70 : 40) << c.what;
    EXPECT_EQ(sideshow->GetPrizeValue(), c.winnable ? 300 : 20) << c.what;
  }
}

TEST_F(StatusPanels, ToiletAdviceByCleanlinessAndTheCleaningToggleReleasesItself) {
  for (auto [cleanliness, advice] : {std::pair{24.0f, 213}, std::pair{25.0f, 299}}) {
    CObject* toilet = Place(kToiletType);
    toilet->mCondition = cleanliness;
    // The notes pile up across openings, so they are emptied for the count of 1 to belong to this
    // one.
    gAdvisorCalls.clear();
    UIMain_GotoStatusPanelForThing(toilet);
    ASSERT_TRUE(gBogStatusPanel.IsOpen());
    EXPECT_EQ(AdviceCount(advice), 1) << cleanliness;
    EXPECT_EQ(AdviceCount(advice == 213 ? 299 : 213), 0) << cleanliness;
    Close();
  }
  CObject* toilet = Place(kToiletType);
  UIMain_GotoStatusPanelForThing(toilet);
  auto* cleaning = dynamic_cast<InterfaceButton*>(Win(89012));
  ASSERT_NE(cleaning, nullptr);
  Press(89012, 1);  // pressed: cleaning asked for
  EXPECT_TRUE(toilet->IsFlaggedForMaintenance());
  EXPECT_EQ(cleaning->GetState(), 1);
  // Nothing tells the button about this; the next refresh has to notice it and let the toggle up.
  toilet->mRequestedService = 0;  // the work is done
  Refresh();
  EXPECT_EQ(cleaning->GetState(), 0);
  Close();
}

// The panel's refresh may land while the player holds a toggle down; the release still toggles it.
TEST_F(StatusPanels, AToiletToggleHeldAcrossARefreshTogglesOnRelease) {
  struct Case {
    int32_t id;
    bool (*asked)(const CObject*);
  } cases[] = {{89012, [](const CObject* t) { return t->IsFlaggedForMaintenance(); }},
               {89028, [](const CObject* t) { return t->IsClosed(); }}};
  for (const Case& c : cases) {
    CObject* toilet = Place(kToiletType);
    UIMain_GotoStatusPanelForThing(toilet);
    auto* button = dynamic_cast<InterfaceButton*>(Win(c.id));
    ASSERT_NE(button, nullptr) << c.id;
    UI_SendMessage(button, 65541, 0, 0);  // left button down
    // A refresh sets the toggle from the toilet, which has nothing asked of it yet. It must leave
    // a held button alone, or the release would have no press to complete.
    Refresh();
    EXPECT_EQ(button->GetState(), 2) << c.id;  // still held, still up
    UI_SendMessage(button, 65540, 0, 0);  // and up
    UI_DispatchMessages(4096);
    EXPECT_TRUE(c.asked(toilet)) << c.id;
    EXPECT_EQ(button->GetState(), 1) << c.id;
    Close();
  }
}

TEST_F(StatusPanels, FeaturesCountTheirTypeAndOfferFirstPersonByFlag) {
  CObject* feature = Place(kFeatureType);
  Place(kFeatureType);
  UIMain_GotoStatusPanelForThing(feature);
  ASSERT_TRUE(gFeatureStatusPanel.IsOpen());
  EXPECT_FALSE(Shown(5505));
  Record(5510);
  Refresh();
  // The second feature was placed for this count, which includes the opened one.
  EXPECT_EQ(gStatusTold[5510].value, 2);
  Press(5504);
  UI_DispatchMessages(4096);
  EXPECT_NE(gAllItemsPanel, nullptr);  // the lists, at features
  EXPECT_EQ(gAllItemsListType, 3);
}

}  // namespace
}  // namespace kvl::test
