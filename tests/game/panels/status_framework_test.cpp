// The status panel framework and the thing iterators over a kit park with one attraction of each
// kind: counting, stepping and wrapping, opening, closing, erasing, moving, the sign editor.
#include <gtest/gtest.h>

#include "game/interface/InterfaceEditBox.h"
#include "game/panels/dialogs.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "tests/game/panels/status_panel_fixture.h"

namespace kvl::test {
namespace {

int32_t CountCalls(CThing*) { return 1; }

TEST_F(StatusPanels, IteratorsCountStepAndWrapByKind) {
  // None of a kind in the park: null and 0 (the level's own fixed items stand in other kinds).
  for (uint32_t type : {1u, 2u, 64u, 4096u, 16384u}) {
    EXPECT_EQ(UI_IterateThingList(type, CountCalls), 0) << type;
    EXPECT_EQ(UI_WrapIterateThingNext(type, nullptr), nullptr) << type;
    EXPECT_EQ(UI_WrapIterateThingPrevious(type, nullptr), nullptr) << type;
  }
  const int32_t rides = UI_IterateThingList(128, CountCalls), features = UI_IterateThingList(1024, CountCalls),
                plain = UI_IterateThingList(2048, CountCalls);
  CObject* toilet = Place(kToiletType);
  EXPECT_EQ(UI_WrapIterateThingNext(4096, toilet), toilet);
  EXPECT_EQ(UI_WrapIterateThingPrevious(4096, toilet), toilet);
  CObject* toilet2 = Place(kToiletType);
  Place(kTimedType);
  CObject* room = Place(kStaffRoomType);
  CObject* feature = Place(kFeatureType);
  CObject* upgrade = Place(kUpgradeType);
  CStaff* first = STAFF_MakeGeneric(CThing::MODEL_HANDYMAN, CMap::IdOf(60, 60));
  CStaff* second = STAFF_MakeGeneric(CThing::MODEL_HANDYMAN, CMap::IdOf(61, 60));

  // Forward without a thing: the oldest; backward: the newest; the staff list's forward: its newest.
  EXPECT_EQ(UI_IterateThingNext(4096, nullptr), toilet);
  EXPECT_EQ(UI_IterateThingPrevious(4096, nullptr), toilet2);
  EXPECT_EQ(UI_IterateThingNext(4096, toilet), toilet2);
  EXPECT_EQ(UI_IterateThingNext(4096, toilet2), nullptr);
  EXPECT_EQ(UI_WrapIterateThingNext(4096, toilet2), toilet);
  EXPECT_EQ(UI_WrapIterateThingPrevious(4096, toilet), toilet2);
  EXPECT_EQ(UI_IterateThingNext(2, nullptr), second);
  EXPECT_EQ(UI_IterateThingNext(2, second), first);
  EXPECT_EQ(UI_IterateThingNext(1, nullptr), first);

  struct Case {
    uint32_t types;
    int32_t count;
  } cases[] = {
      {1 | 2, 4},                          // every handyman twice
      {128, rides + 1},                    // the ride, not its placed upgrade
      {1024, features + 4},                // two toilets, the staff room, the plain feature
      {2048, plain + 1},                   // a toilet or a staff room is no plain feature
      {4096, 2},        {32768, 1},  {8192, 1}, {16384, 1},
      {128 | 256 | 512 | 1024, rides + features + 5},
  };
  for (const Case& c : cases) EXPECT_EQ(UI_IterateThingList(c.types, CountCalls), c.count) << c.types;
  EXPECT_EQ(NextBog(toilet), toilet2);
  EXPECT_EQ(NextStaffRoom(nullptr), room);
  EXPECT_EQ(PreviousFeatureNotBogOrStaffRoom(nullptr), feature);
  EXPECT_EQ(NextNonTrackUpgrade(nullptr), upgrade);
  EXPECT_EQ(PreviousObjectOfType(3, nullptr), feature);
}

TEST_F(StatusPanels, OneThingHidesSteppingTwoWrapBothWaysAndTheKeysStep) {
  CObject* shop = Place(kShopType);
  UIMain_GotoStatusPanelForThing(shop);
  ASSERT_TRUE(gShopStatusPanel.IsOpen());
  EXPECT_FALSE(Shown(49257));
  EXPECT_FALSE(Shown(49258));
  Close();
  EXPECT_FALSE(gShopStatusPanel.IsOpen());

  CObject* other = Place(kPlainShopType);
  UIMain_GotoStatusPanelForThing(shop);
  EXPECT_TRUE(Shown(49257));
  EXPECT_TRUE(Shown(49258));
  // Opening the open panel with another thing changes nothing.
  InterfaceWindow* panel = Panel();
  UIMain_GotoStatusPanelForThing(other);
  EXPECT_EQ(Panel(), panel);
  EXPECT_EQ(gStaffRoomPanelThing, shop);
  Press(49258);
  EXPECT_EQ(gStaffRoomPanelThing, other);
  Press(49258);
  EXPECT_EQ(gStaffRoomPanelThing, shop);
  Press(49257);
  EXPECT_EQ(gStaffRoomPanelThing, other);
  // Down arrow: next; up arrow: previous.
  UI_SendMessage(panel, 65546, 10240, 0);
  EXPECT_EQ(gStaffRoomPanelThing, shop);
  UI_SendMessage(panel, 65546, 9728, 0);
  EXPECT_EQ(gStaffRoomPanelThing, other);
}

TEST_F(StatusPanels, ClosingAppliesTheSettingsEraseAndMoveNever) {
  // Erasing takes the shop off the map; moving lifts it off to be placed again as a new one.
  struct Case {
    const char* what;
    int32_t button;
    bool applied;
  } cases[] = {
      {"close", -1, true},
      {"erase", 49256, false},
      {"move", 49280, false},
  };
  for (const Case& c : cases) {
    CObject* shop = Place(kShopType);
    const ThingId id = shop->GetThingId();
    shop->SetPricePerUse(7);
    UIMain_GotoStatusPanelForThing(shop);
    ASSERT_TRUE(gShopStatusPanel.IsOpen()) << c.what;
    Control(49285, 123);
    Press(c.button);
    UI_DispatchMessages(4096);
    EXPECT_FALSE(gShopStatusPanel.IsOpen()) << c.what;
    EXPECT_EQ(shop->GetPricePerUse(), c.applied ? 123 : 7) << c.what;
    EXPECT_EQ(gStaffRoomPanelThing == nullptr, !c.applied) << c.what;
    EXPECT_EQ(shop->IsDead(), !c.applied) << c.what;
    if (c.button == 49280) {
      EXPECT_EQ(CurrentMode(), 3);
      EXPECT_EQ(LLCC_SystemGetMode(), 59);
    }
    world_->DeletePendingThings();
    EXPECT_EQ(GetThing(id) == nullptr, !c.applied) << c.what;
    CMouse::AssignDefaultMode();
    LLCC_SystemSetMode(0, true);
  }
}

TEST_F(StatusPanels, ErasingWithConfirmationClosesAtOnceAndRemovesOnlyOnOkay) {
  gPlayerSettings.mCurrent.ConfirmDeleteOn = 1;
  for (bool okay : {false, true}) {
    CObject* ride = Place(kTimedType);
    const ThingId id = ride->GetThingId();
    UIMain_GotoStatusPanelForThing(ride);
    Press(15915);
    EXPECT_FALSE(gRideStatusPanel.IsOpen());
    InterfaceWindow* box = Find(gUIRootWindow, kDialogBoxId);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetThing(id), ride);  // asked, not yet erased
    UI_SendMessage(box, 256, kDialogButtonId + (okay ? 1 : 0), 0);
    UI_DispatchMessages(4096);
    world_->DeletePendingThings();
    CThing* now = GetThing(id);
    EXPECT_EQ(now == nullptr || now->IsDead(), okay) << okay;
    LLCC_SystemSetMode(0, true);
  }
}

TEST_F(StatusPanels, AnAttractionRemovedUnderItsPanelOrItsEraseQuestion) {
  // The panel: the deletion closes it, and no refresh reads the attraction.
  CObject* ride = Place(kTimedType);
  ride->SetOperatingSpeed(30);
  UIMain_GotoStatusPanelForThing(ride);
  Control(15920, 90);
  ASSERT_TRUE(gRideStatusPanel.IsOpen());
  ride->KillMe();
  EXPECT_FALSE(gRideStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, nullptr);
  world_->DeletePendingThings();

  // The erase question: okay after the attraction went erases nothing else.
  gPlayerSettings.mCurrent.ConfirmDeleteOn = 1;
  CObject* shop = Place(kShopType);
  CObject* keep = Place(kPlainShopType);
  UIMain_GotoStatusPanelForThing(shop);
  Press(49256);
  InterfaceWindow* box = Find(gUIRootWindow, kDialogBoxId);
  ASSERT_NE(box, nullptr);
  shop->KillMe();
  world_->DeletePendingThings();
  UI_SendMessage(box, 256, kDialogButtonId + 1, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(GetThing(keep->GetThingId()), keep);
  EXPECT_FALSE(keep->IsDead());
}

TEST_F(StatusPanels, TheSignEditorOpensForAttractionsAndReturnMovesThenAccepts) {
  CObject* ride = Place(kTimedType);
  UIMain_GotoStatusPanelForThing(ride);
  InterfaceWindow* name = gRideStatusPanel.NameWindow();
  ASSERT_NE(name, nullptr);
  UI_SendMessage(name, 65542, 0, 0);
  InterfaceWindow* editor = gRideStatusPanel.NameEditor();
  ASSERT_NE(editor, nullptr);
  auto* a = dynamic_cast<InterfaceEditBox*>(editor->GetWindow(234556));
  auto* b = dynamic_cast<InterfaceEditBox*>(editor->GetWindow(234557));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(gUIKeyboardWindow, a);
  a->SetText(u"Big");
  b->SetText(u"Wheel");
  UI_SendMessage(editor, 2050, 234556, 0);
  EXPECT_EQ(gUIKeyboardWindow, b);
  UI_SendMessage(editor, 2050, 234557, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gRideStatusPanel.NameEditor(), nullptr);
  char16_t line[40] = {};
  ride->GetSignNameA(line, 40);
  EXPECT_EQ(std::u16string(line), u"Big");
  ride->GetSignNameB(line, 40);
  EXPECT_EQ(std::u16string(line), u"Wheel");

  // Not an attraction: nothing opens.
  gStaffRoomPanelThing = MakeThing<CPerson>(CMap::IdOf(70, 70));
  gRideStatusPanel.ShowEditNamePanel();
  EXPECT_EQ(gRideStatusPanel.NameEditor(), nullptr);
  gStaffRoomPanelThing = ride;
}

}  // namespace
}  // namespace kvl::test
