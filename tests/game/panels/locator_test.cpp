// The locator over the kit's level with real staff and visitors: stepping through a kind with its
// button, switching kinds, an empty kind, the patrol outline, the name strip and letting go of a
// person who leaves the park.
#include "tests/game/panels/lists_fixture.h"

#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/view/camera.h"

namespace kvl::test {
namespace {

struct LocatorLine {
  int32_t mode, x0, y0, x1, y1;
  bool operator==(const LocatorLine&) const = default;
};
std::vector<LocatorLine> gLocatorLines;
bool RecordLocatorLine(int32_t mode, int x0, int y0, int* x1, int* y1) {
  gLocatorLines.push_back({mode, x0, y0, *x1, *y1});
  return true;
}

class Locator : public ListsScreen {
 protected:
  void SetUp() override {
    ListsScreen::SetUp();
    gLocatorLines.clear();
    oldLine_ = gLocatorDrawLine;
    gLocatorDrawLine = &RecordLocatorLine;
    gFirstPersonFlags = 0;
  }
  void TearDown() override {
    gLocatorDrawLine = oldLine_;
    gFirstPersonFlags = 0;
    ListsScreen::TearDown();
  }
  // A kind button pressed on the tab, as its group reports it.
  static void Press(InterfaceWindow* tab, int32_t button) {
    UI_SendMessage(tab->GetWindow(kLocatorGroup), 256, button, 1);
    Dispatch();
  }
  static bool StripShown() {
    return gStaffPanelC && gStaffPanelC->GetParent() == gMainPanel && (gStaffPanelC->GetAttr() & UIATTR_SHOWN);
  }
  static bool Following() { return (gFirstPersonFlags & FP_FOLLOWING_STAFF) != 0; }
  bool (*oldLine_)(int32_t, int, int, int*, int*) = nullptr;
};

TEST_F(Locator, TheHandymanButtonVisitsEveryHandymanThenWrapsAndGuardsStartAtTheFirst) {
  CStaff* h1 = Staff(CThing::MODEL_HANDYMAN, u"One");
  CStaff* h2 = Staff(CThing::MODEL_HANDYMAN, u"Two");
  CStaff* h3 = Staff(CThing::MODEL_HANDYMAN, u"Three");
  CStaff* g1 = Staff(CThing::MODEL_GUARD, u"G1");
  Staff(CThing::MODEL_GUARD, u"G2");
  ShowStaffPanel(nullptr);
  Dispatch();
  EXPECT_EQ(StaffPanelUp(), 1);
  EXPECT_FALSE(StripShown());

  // The world's lists run newest first.
  std::vector<ThingId> visited;
  for (int i = 0; i < 4; ++i) {
    Press(gStaffPanelA, 2398);
    visited.push_back(gStaffPanelThing);
    EXPECT_TRUE(StripShown());
    EXPECT_TRUE(Following());
  }
  EXPECT_EQ(visited, (std::vector<ThingId>{h3->GetThingId(), h2->GetThingId(), h1->GetThingId(), h3->GetThingId()}));

  // Another kind starts again at its first, not after the last handyman.
  Press(gStaffPanelA, 2401);  // entertainers: none in the park
  EXPECT_EQ(gStaffPanelThing, 0);
  EXPECT_FALSE(StripShown());
  EXPECT_FALSE(Following());
  Press(gStaffPanelA, 2402);
  ASSERT_NE(g1, nullptr);
  EXPECT_NE(gStaffPanelThing, 0);
  EXPECT_EQ(GetThing(gStaffPanelThing)->GetModel(), CThing::MODEL_GUARD);
  EXPECT_EQ(gStaffPanelThing, world_->mFirstGuard);
  EXPECT_TRUE(StripShown());
}

TEST_F(Locator, APatrolAreaIsOutlinedAndAOneColumnAreaOutlinesTheColumn) {
  CStaff* guard = Staff(CThing::MODEL_GUARD, u"Gus");
  struct Case {
    int xa, ya, xb, yb;
    std::vector<LocatorLine> lines;
  };
  const Case cases[] = {
      {10, 20, 15, 25, {{310, 11, 20, 14, 20}, {310, 15, 20, 15, 25}, {310, 11, 25, 14, 25}, {310, 10, 25, 10, 20}}},
      {10, 20, 10, 25, {{310, 10, 20, 10, 20}, {310, 10, 20, 10, 25}, {310, 10, 25, 10, 25}, {310, 10, 25, 10, 20}}},
  };
  ShowStaffPanel(guard);
  Dispatch();
  for (const Case& c : cases) {
    guard->SetPatrolArea(CMap::IdOf(c.xa, c.ya), CMap::IdOf(c.xb, c.yb));
    gLocatorLines.clear();
    UI_SendMessage(gStaffPanelA, 30, 0, 0);
    EXPECT_EQ(gLocatorLines, c.lines) << c.xa << "," << c.xb;
  }
  // The whole park is no area: nothing is outlined.
  guard->CancelPatrolArea();
  gLocatorLines.clear();
  UI_SendMessage(gStaffPanelA, 30, 0, 0);
  EXPECT_TRUE(gLocatorLines.empty());
}

TEST_F(Locator, AFollowedStaffMemberWhoIsFiredIsLetGo) {
  CStaff* mechanic = Staff(CThing::MODEL_MECHANIC, u"Max");
  mechanic->SetPatrolArea(CMap::IdOf(10, 10), CMap::IdOf(12, 12));
  ShowStaffPanel(mechanic);
  Dispatch();
  ASSERT_EQ(gStaffPanelThing, mechanic->GetThingId());
  EXPECT_EQ(gStaffPanelLocation, 2);
  EXPECT_TRUE(Following());
  mechanic->SackMe();
  EXPECT_EQ(gStaffPanelThing, 0);
  EXPECT_FALSE(Following());
  // The tab slides back, and the frames after the thing is freed read nothing of it.
  world_->DeletePendingThings();
  gLocatorLines.clear();
  UI_SendMessage(gStaffPanelA, 30, 0, 0);
  EXPECT_TRUE(gLocatorLines.empty());
  Frame(31000);
  EXPECT_EQ(StaffPanelUp(), 0);
  EXPECT_FALSE(StripShown());
}

TEST_F(Locator, AVisitorWithoutNumberOrThoughtAndTheVisitorTab) {
  CPerson* numbered = Visitor();
  CPerson* plain = Visitor();
  numbered->mArrivalIndex = 42;
  numbered->thoughts.mLastThought = 3;
  plain->mArrivalIndex = 0;
  plain->thoughts.mLastThought = 0;
  auto* name = new ListsProbe;
  gStaffPanelC->GetWindow(kLocatorName)->SetClientDrawObject(name);
  struct Case {
    CPerson* visitor;
    const char16_t* text;
    int32_t icon;
  };
  for (const Case& c : {Case{numbered, u"row 456 42", 2}, Case{plain, u"row 457", 666}}) {
    ShowStaffPanel(c.visitor);
    EXPECT_EQ(StaffPanelUp(), 2);
    EXPECT_EQ(gStaffPanelLocation, 6);
    EXPECT_EQ(name->text, c.text);
    EXPECT_EQ(gStaffPanelC->GetWindow(kLocatorThoughtIcon)->GetValue(), c.icon);
    EXPECT_TRUE(gStaffPanelC->GetWindow(kLocatorThoughtIcon)->GetAttr() & UIATTR_SHOWN);
    EXPECT_FALSE(gStaffPanelC->GetWindow(kLocatorStaffIcon)->GetAttr() & UIATTR_SHOWN);
  }

  // A click on the strip opens the followed visitor's panel.
  UI_SendMessage(gStaffPanelC, 65542, 0, 0);
  EXPECT_TRUE(gVisitorStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, plain);

  // Opened while choosing a first-person target, the visitor tab drops back to the default mode.
  CMouse::Get()->AssignMouseMode(new CMMFirstPersonTarget);
  ASSERT_EQ(gMouseMode->GetMode(), 9);
  ShowKidLocatorPanel();
  EXPECT_EQ(gMouseMode->GetMode(), 1);
  EXPECT_EQ(gStaffPanelThing, 0);
  Dispatch();
  Press(gStaffPanelB, kLocatorVisitorButton);
  EXPECT_EQ(GetThing(gStaffPanelThing)->GetModel(), CThing::MODEL_PERSON);
  EXPECT_TRUE(Following());

  // The followed visitor leaving lets go.
  PERSON_Of(gStaffPanelThing)->KillMe();
  EXPECT_EQ(gStaffPanelThing, 0);
}

}  // namespace
}  // namespace kvl::test
