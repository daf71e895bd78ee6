// The park's three lists over the kit's level with real people and attractions: the all-items
// table with its kinds, upgrades beneath their rides, refresh and state colours; the visitors
// table with arrivals, departures and numeric sorting; the staff table by kind; the selection.
#include "tests/game/panels/lists_fixture.h"

#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/Intrface.h"
#include "game/interface/MessageCentre.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_visitorStatus.h"

namespace kvl::test {
namespace {

constexpr int32_t kListsRefresh = 524419;

InterfaceListControl2* ItemsList() { return gAllItemsList; }
InterfaceWindow* ItemsFrame() { return gAllItemsPanel ? gAllItemsPanel->GetWindow(kAllItemsFrameId) : nullptr; }
InterfaceListControl2* KidsList() { return gAllKidsMsgWindow ? UI_FindList(gAllKidsMsgWindow, kAllKidsListId) : nullptr; }
InterfaceListControl2* StaffList() { return gStaffPanel ? UI_FindList(gStaffPanel, kAllStaffListId) : nullptr; }

// A window anywhere under the given one.
InterfaceWindow* Under(InterfaceWindow* in, int32_t id) {
  for (InterfaceWindow* c = in ? in->GetChild() : nullptr; c; c = c->GetNext()) {
    if (c->GetID() == id) return c;
    if (InterfaceWindow* deeper = Under(c, id)) return deeper;
  }
  return nullptr;
}

int32_t CurrentItemsKindButton() {
  InterfaceWindow* group = ItemsFrame() ? ItemsFrame()->GetWindow(kAllItemsKindsId) : nullptr;
  return group ? static_cast<InterfaceCheckButtons*>(group)->GetCurrent() : 0;
}

TEST_F(ListsScreen, ItemsKindMinusOneReopensTheLastKindWithItsSort) {
  CreateAllItemsPanel(-1, nullptr);
  Dispatch();
  EXPECT_EQ(gAllItemsListType, 0);  // the first opening shows rides
  EXPECT_EQ(CurrentItemsKindButton(), kAllItemsRidesButton);
  EXPECT_EQ(gUIPanelWindow, gAllItemsPanel);

  // A kind button swaps the table; a heading click is remembered for that kind.
  UI_SendMessage(ItemsFrame(), 257, kAllItemsShopsButton, 1);
  ASSERT_NE(ItemsList(), nullptr);
  EXPECT_EQ(gAllItemsListType, 1);
  EXPECT_EQ(ItemsList()->mColumnCount, 5);
  UI_SendMessage(ItemsList(), 256, 17, 0);
  EXPECT_EQ(gAllShopsSort, 2);
  EXPECT_EQ(gAllRidesSort, 1);

  UI_SendMessage(gAllItemsPanel, 256, -2, 0);
  Dispatch();
  EXPECT_EQ(gAllItemsPanel, nullptr);
  CreateAllItemsPanel(-1, nullptr);
  Dispatch();
  EXPECT_EQ(gAllItemsListType, 1);
  EXPECT_EQ(CurrentItemsKindButton(), kAllItemsShopsButton);
  EXPECT_EQ(ItemsList()->mSortColumn, 1);

  // Sideshows have six columns, features two; another kind shows no table.
  UI_SendMessage(ItemsFrame(), 257, kAllItemsShowsButton, 1);
  EXPECT_EQ(ItemsList()->mColumnCount, 6);
  UI_SendMessage(ItemsFrame(), 257, kAllItemsFeaturesButton, 1);
  EXPECT_EQ(ItemsList()->mColumnCount, 2);
  EXPECT_EQ(gAllItemsListType, 3);
}

TEST_F(ListsScreen, AnUpgradeSitsUnderItsListedRideWithTheRidesFigures) {
  CObject* ride = Attraction(3001, 0);
  CObject* shop = Attraction(3003, 1);
  CObject* upgrade = Attraction(3002, 0, 3001);
  upgrade->SetUpgradeParent(ride->GetThingId());
  CObject* orphan = Attraction(3002, 0, 3001);
  orphan->SetUpgradeParent(shop->GetThingId());  // its parent is no listed ride
  ride->mCustomersHistory.SetAtEnd(7);
  ride->mCondition = 50.0f;
  upgrade->mCondition = 100.0f;

  CreateAllItemsPanel(0, upgrade);
  InterfaceListControl2* list = ItemsList();
  ASSERT_NE(list, nullptr);
  // The level's own attractions are listed too; the upgrade's row follows its ride's.
  const int32_t at = list->FindData(UI_RowWordOf(ride));
  ASSERT_GE(at, 0);
  EXPECT_EQ(list->FindData(UI_RowWordOf(upgrade)), at + 1);
  EXPECT_EQ(list->FindData(UI_RowWordOf(orphan)), -1);
  EXPECT_EQ(list->FindData(UI_RowWordOf(shop)), -1);
  EXPECT_EQ(list->GetCurrent(), at + 1);  // the thing asked for is selected
  for (int32_t row : {at, at + 1}) {
    EXPECT_EQ(Number(list, row, 1), 7) << row;
    EXPECT_EQ(Number(list, row, 3), 512) << row;  // condition 50
  }

  // The refresh reads the ride again for both rows.
  ride->mCondition = 25.0f;
  UI_SendMessage(list, 16, kListsRefresh, 0);
  EXPECT_EQ(Number(list, at, 3), 256);
  EXPECT_EQ(Number(list, at + 1, 3), 256);

  // Removing the ride takes its upgrade's row with it.
  const int32_t rows = list->GetCount();
  CMsgRideDeleted deleted(ride->GetThingId());
  CMessageCentre::Get()->PostMessage(&deleted);
  EXPECT_EQ(list->GetCount(), rows - 2);
  EXPECT_EQ(list->FindData(UI_RowWordOf(upgrade)), -1);
}

// Each day's customers take one place of the ride's ring, so the ride's panel and the attractions
// list show the customers who rode: after two days, and after thirty days in a row. On the 31st day
// the first day leaves the 30-day figure.
TEST_F(ListsScreen, TheRidePanelAndTheListCountEachDaysRidersOnce) {
  CObject* ride = Attraction(3001, 0);
  auto panelCustomers = [&] {
    UIMain_GotoStatusPanelForThing(ride);
    Dispatch();
    InterfaceWindow* customers = Under(gUIPanelWindow, 15905);
    EXPECT_NE(customers, nullptr);
    if (!customers) return -1;
    auto* probe = new ListsProbe;
    customers->SetClientDrawObject(probe);
    UI_SendMessage(gUIPanelWindow, 16, kAnimTimerBase, 0);  // the panel's refresh
    const int32_t shown = probe->value;
    UIMain_CheckPanel();
    Dispatch();
    return shown;
  };
  auto listCustomers = [&] {
    CreateAllItemsPanel(0, ride);
    InterfaceListControl2* list = ItemsList();
    EXPECT_NE(list, nullptr);
    const int32_t at = list ? list->FindData(UI_RowWordOf(ride)) : -1;
    EXPECT_GE(at, 0);
    const int32_t shown = at >= 0 ? Number(list, at, 1) : -1;
    UI_SendMessage(gAllItemsPanel, 256, -2, 0);
    Dispatch();
    return shown;
  };
  int32_t rode = 0, firstDay = 0;
  for (int day = 1; day <= 31; ++day) {
    const int32_t today = day % 5 + 1;
    for (int32_t i = 0; i < today; ++i) ride->HadCustomer();
    rode += today;
    if (day == 1) firstDay = today;
    // The calendar's end of day, as every attraction hears it.
    CMsgEndOfDay end;
    CMessageCentre::Get()->PostMessage(&end);
    EXPECT_EQ(ride->mCustomersHistory.mTemp, 0u) << day;
    if (day != 2 && day != 30 && day != 31) continue;
    const int32_t expected = day == 31 ? rode - firstDay : rode;
    EXPECT_EQ(panelCustomers(), expected) << day;
    EXPECT_EQ(listCustomers(), expected) << day;
  }
}

TEST_F(ListsScreen, ARefreshUpdatesEveryKindButFeatures) {
  struct Case {
    int32_t kind;
    bool refreshed;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    Attraction(static_cast<ObjectId>(3100 + c.kind), c.kind);
    CreateAllItemsPanel(c.kind, nullptr);
    Dispatch();
    InterfaceListControl2* list = ItemsList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 1) << c.kind;
    std::vector<std::vector<ListsProbe*>> probes = Probe(list, 1);
    UI_SendMessage(list, 16, kListsRefresh, 0);
    EXPECT_EQ(probes[0][1]->value != -12345, c.refreshed) << c.kind;
  }
}

TEST_F(ListsScreen, ARowIsDrawnInItsAttractionsStateColour) {
  CObject* ride = Attraction(3001, 0);
  CreateAllItemsPanel(0, nullptr);
  InterfaceListControl2* list = ItemsList();
  // The level's own attractions come first; the new ride's row is on the first page.
  const int32_t at = list->FindData(UI_RowWordOf(ride));
  ASSERT_GE(at, 0);
  ASSERT_LT(at, list->mVisibleRows);
  std::vector<std::vector<ListsProbe*>> probes = Probe(list, at + 1);
  std::vector<std::vector<uint8_t>> seen;
  for (CObject::ObjectState state : {CObject::FUNCTIONING, CObject::BROKEN_DOWN, CObject::CONDEMNED}) {
    ride->mState = state;
    list->UpdateDisplay();
    const uint32_t colour = UIMain_GetObjectStateTextColour(UIMain_GetObjectState(ride, 2));
    const std::vector<uint8_t> expected{static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                                        static_cast<uint8_t>(colour >> 8)};
    EXPECT_EQ(probes[at][0]->colour, expected) << state;
    seen.push_back(probes[at][0]->colour);
  }
  EXPECT_NE(seen[0], seen[1]);  // a broken ride does not look like a working one
}

TEST_F(ListsScreen, VisitorsSortAsNumbersAndShowThoughtsHappinessAndTime) {
  const uint32_t numbers[3] = {2, 10, 1};
  CPerson* visitors[3];
  for (int i = 0; i < 3; ++i) {
    visitors[i] = Visitor();
    visitors[i]->mArrivalIndex = numbers[i];
  }
  visitors[0]->thoughts.mLastThought = 0;
  visitors[1]->thoughts.mLastThought = 5;
  visitors[2]->thoughts.mLastThought = 1;
  visitors[0]->mHappiness = 100.0f;
  visitors[1]->mHappiness = 50.0f;
  visitors[2]->mHappiness = 50.9f;
  world_->mGameTick += 4000;
  visitors[1]->mArrivalDate = world_->mGameTick - 1000;

  CreateAllKidsPanel(nullptr);
  Dispatch();
  InterfaceListControl2* list = KidsList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3);
  // By value, not as text (1, 10, 2).
  EXPECT_EQ(Number(list, 0, 0), 1);
  EXPECT_EQ(Number(list, 1, 0), 2);
  EXPECT_EQ(Number(list, 2, 0), 10);
  struct Case {
    int32_t row, thought, happiness;
  };
  for (const Case& c : {Case{0, 0, 512}, Case{1, 999, 1024}, Case{2, 4, 512}}) {
    EXPECT_EQ(Number(list, c.row, 4), c.thought) << c.row;
    EXPECT_EQ(Number(list, c.row, 5), c.happiness) << c.row;
  }
  // Whole game hours of four times the reported turns in the park.
  const int64_t time = world_->mMacroAI.mParkTime.GetFunnyTimeForGameTurns(visitors[1]->GetTimeInPark() * 4);
  EXPECT_EQ(Number(list, 2, 2), static_cast<int32_t>(time / 36000000000LL));
  EXPECT_GT(Number(list, 2, 2), 0);

  // The thought column sorts by its frame number, the none frame last.
  UI_SendMessage(list, 256, 20, 0);
  EXPECT_EQ(gAllKidsSelectedIndex, 5);
  EXPECT_EQ(Number(list, 2, 4), 999);
}

TEST_F(ListsScreen, AnArrivingVisitorIsAddedWithTheValuesTheRefreshShows) {
  Visitor();
  CreateAllKidsPanel(nullptr);
  Dispatch();
  InterfaceListControl2* list = KidsList();
  ASSERT_EQ(list->GetCount(), 1);
  world_->mGameTick += 800;
  CPerson* arrived = Visitor();  // its arrival reaches the list through the event bus
  ASSERT_EQ(list->GetCount(), 2);
  const int32_t row = list->FindData(UI_RowWordOf(arrived));
  ASSERT_GE(row, 0);
  std::vector<int32_t> added;
  for (int32_t c = 0; c < 6; ++c) added.push_back(Number(list, row, c));
  UI_SendMessage(gAllKidsMsgWindow, 16, kListsRefresh, 0);
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(Number(list, list->FindData(UI_RowWordOf(arrived)), c), added[c]) << c;
}

TEST_F(ListsScreen, AVisitorWhoLeavesLosesItsRowAndAFreedOneIsNeverRead) {
  CPerson* leaving = Visitor();
  CPerson* freed = Visitor();
  CPerson* staying = Visitor();
  staying->mCash = 40;
  CreateAllKidsPanel(staying);
  InterfaceListControl2* list = KidsList();
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetCurrent(), list->FindData(UI_RowWordOf(staying)));
  leaving->KillMe();
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->FindData(UI_RowWordOf(leaving)), -1);

  // A visitor gone without an event keeps its row, which the refresh passes over; a thing made
  // in its place is not read as the visitor.
  const int32_t freedWord = UI_RowWordOf(freed);
  const int32_t freedCash = Number(list, list->FindData(freedWord), 1);
  FreeSilently(freed);
  Attraction(3001, 0);
  staying->mCash = 75;
  UI_SendMessage(gAllKidsMsgWindow, 16, kListsRefresh, 0);
  EXPECT_EQ(Number(list, list->FindData(freedWord), 1), freedCash);
  EXPECT_EQ(Number(list, list->FindData(UI_RowWordOf(staying)), 1), 75);
  // Choosing the stale row opens nothing; choosing a live one opens its status panel.
  UI_SendMessage(gAllKidsMsgWindow, 1024, kAllKidsListId, list->FindData(freedWord));
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  UI_SendMessage(gAllKidsMsgWindow, 1024, kAllKidsListId, list->FindData(UI_RowWordOf(staying)));
  EXPECT_TRUE(gVisitorStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, staying);
}

TEST_F(ListsScreen, StaffKindsListTheirOwnAndMinusOneReopensTheLastKind) {
  CStaff* handymen[2] = {Staff(CThing::MODEL_HANDYMAN, u"Carl"), Staff(CThing::MODEL_HANDYMAN, u"alice")};
  Staff(CThing::MODEL_HANDYMAN, u"Bob");
  Staff(CThing::MODEL_MECHANIC, u"Mia");
  CStaff* guard = Staff(CThing::MODEL_GUARD, u"Gus");
  Staff(CThing::MODEL_ENTERTAINER, u"Eve");
  Staff(CThing::MODEL_RESEARCHER, u"Rex");
  handymen[0]->mCurrentPayGrade = 4;
  handymen[1]->mHappiness = 50.0f;

  CreateAllStaffPanel(-1, nullptr);
  Dispatch();
  InterfaceListControl2* list = StaffList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3);
  // Names sort as text, code unit by code unit.
  EXPECT_EQ(Text(list, 0, 0), u"Bob");
  EXPECT_EQ(Text(list, 1, 0), u"Carl");
  EXPECT_EQ(Text(list, 2, 0), u"alice");
  EXPECT_EQ(Number(list, 1, 3), 80 * 1024 / 100);  // skill of grade 4
  EXPECT_EQ(Number(list, 2, 4), 512);
  EXPECT_EQ(Number(list, 1, 2), handymen[0]->GetSalary());

  // The guards' button lists the one guard.
  UI_SendMessage(list, 257, 807, 1);
  EXPECT_EQ(gStaffType, 3);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(Word(list, 0), UI_RowWordOf(guard));
  UI_SendMessage(gStaffPanel, 256, -2, 0);
  Dispatch();
  CreateAllStaffPanel(-1, guard);
  EXPECT_EQ(StaffList()->GetCount(), 1);
  EXPECT_EQ(StaffList()->GetCurrent(), 0);

  // A sacked guard's row goes.
  guard->SackMe();
  EXPECT_EQ(StaffList()->GetCount(), 0);
}

TEST_F(ListsScreen, StateOneWithoutAPatrolAreaReadsAsStateZero) {
  CStaff* staff = Staff(CThing::MODEL_HANDYMAN, u"Pat");
  struct Case {
    int32_t state;
    bool patrol;
    int32_t row;
  };
  const Case cases[] = {{CStaff::Patrolling, false, 0}, {CStaff::Patrolling, true, 1}, {CStaff::Resting, false, 3},
                        {CStaff::Idle, true, 0}};
  for (const Case& c : cases) {
    staff->mState = c.state;
    if (c.patrol)
      staff->SetPatrolArea(CMap::IdOf(10, 10), CMap::IdOf(12, 12));
    else
      staff->CancelPatrolArea();
    EXPECT_EQ(AllStaffStateRow(staff), c.row) << c.state << c.patrol;
  }
}

TEST_F(ListsScreen, TheSelectionIsClearedAndCopiedWhole) {
  CPerson* visitor = Visitor();
  CObject* ride = Attraction(3001, 0);
  UI_SetSelectedPeep(visitor);
  UI_SetSelectedObject(ride);
  EXPECT_EQ(UI_GetSelectedPeep(), visitor);
  EXPECT_EQ(UI_GetSelectedObject(), ride);
  UI_ClearSelected();
  EXPECT_EQ(UI_GetSelectedPeep(), nullptr);
  EXPECT_EQ(UI_GetSelectedObject(), nullptr);
  EXPECT_EQ(UI_GetSelectedThing(), nullptr);

  gIntrface.mCurrentThing = ride;
  gIntrface.mPointedWalker = visitor;
  gIntrface.mPointedObject = ride;
  UI_CheckSelected();
  EXPECT_EQ(UI_GetSelectedThing(), ride);
  EXPECT_EQ(UI_GetSelectedPeep(), visitor);
  EXPECT_EQ(UI_GetSelectedObject(), ride);
  gIntrface.mCurrentThing = gIntrface.mPointedWalker = gIntrface.mPointedObject = nullptr;
  UI_CheckSelected();  // null ones are copied too
  EXPECT_EQ(UI_GetSelectedThing(), nullptr);
  EXPECT_EQ(UI_GetSelectedPeep(), nullptr);
  EXPECT_EQ(UI_GetSelectedObject(), nullptr);

  // A selected visitor who leaves is no longer answered.
  UI_SetSelectedPeep(visitor);
  visitor->KillMe();
  EXPECT_EQ(UI_GetSelectedPeep(), nullptr);
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// The lists over a busy park: staff of every kind and 200 visitors, rows found by each thing's
// arena offset, arrivals and departures followed, and the visible cells read from their objects.
TEST_F(ListsScreen, ABusyParkFillsTheListsAndFollowsArrivalsAndDepartures) {
  const uint8_t models[5] = {CThing::MODEL_HANDYMAN, CThing::MODEL_MECHANIC, CThing::MODEL_ENTERTAINER,
                             CThing::MODEL_GUARD, CThing::MODEL_RESEARCHER};
  std::vector<CStaff*> staff;
  for (int k = 0; k < 5; ++k)
    for (int n = 0; n <= k; ++n) staff.push_back(Staff(models[k], ListsWide("S" + std::to_string(k * 10 + n)).c_str()));
  std::vector<CPerson*> visitors;
  for (int i = 0; i < 200; ++i) {
    visitors.push_back(Visitor());
    ASSERT_NE(visitors.back(), nullptr);
    visitors.back()->mCash = static_cast<uint32_t>(i);
  }

  // Staff: each kind's button lists exactly its members (one handyman, two mechanics...).
  CreateAllStaffPanel(0, nullptr);
  Dispatch();
  const int32_t buttons[5] = {803, 806, 805, 807, 804};
  for (int k = 0; k < 5; ++k) {
    UI_SendMessage(StaffList(), 257, buttons[k], 1);
    EXPECT_EQ(StaffList()->GetCount(), k + 1) << k;
  }
  for (CStaff* s : staff) {
    if (s->GetModel() == CThing::MODEL_RESEARCHER) {
      EXPECT_GE(StaffList()->FindData(UI_RowWordOf(s)), 0);
    }
  }

  CreateAllKidsPanel(visitors[150]);
  Dispatch();
  InterfaceListControl2* list = KidsList();
  ASSERT_EQ(list->GetCount(), 200);
  for (CPerson* v : visitors) ASSERT_GE(list->FindData(UI_RowWordOf(v)), 0);
  EXPECT_EQ(list->GetCurrent(), list->FindData(UI_RowWordOf(visitors[150])));

  for (int i = 0; i < 10; ++i) visitors[i * 7]->KillMe();
  for (int i = 0; i < 5; ++i) visitors.push_back(Visitor());
  world_->DeletePendingThings();
  EXPECT_EQ(list->GetCount(), 195);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list->FindData(UI_RowWordOf(visitors[i * 7])), -1);
  for (int i = 200; i < 205; ++i) EXPECT_GE(list->FindData(UI_RowWordOf(visitors[i])), 0);

  // Sorted by cash: the first rows' cells tell their objects the sorted cash values.
  UI_SendMessage(list, 256, 17, 0);
  list->SetCurrent(0);
  std::vector<std::vector<ListsProbe*>> probes = Probe(list, 3);
  UI_SendMessage(gAllKidsMsgWindow, 16, kListsRefresh, 0);
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(probes[r][1]->value, Number(list, r, 1)) << r;
    EXPECT_EQ(probes[r][0]->value, Number(list, r, 0)) << r;
  }
  EXPECT_LE(Number(list, 0, 1), Number(list, 1, 1));
  EXPECT_LE(Number(list, 1, 1), Number(list, 2, 1));
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// The other button on a row moves the camera to its thing and closes the list; the panels' side
// buttons open one another.
TEST_F(ListsScreen, TheOtherButtonClosesEachListAndSideButtonsSwapLists) {
  Attraction(3001, 0);
  Visitor();
  Staff(CThing::MODEL_HANDYMAN, u"Hal");
  struct Case {
    const char* what;
    void (*open)();
    InterfaceWindow** panel;
    InterfaceWindow* (*chooser)();
    int32_t listId;
  };
  const Case cases[] = {
      {"items", [] { CreateAllItemsPanel(0, nullptr); }, &gAllItemsPanel, [] { return ItemsFrame(); }, kAllItemsListId},
      {"visitors", [] { CreateAllKidsPanel(nullptr); }, &gAllKidsMsgWindow, [] { return gAllKidsMsgWindow; },
       kAllKidsListId},
      {"staff", [] { CreateAllStaffPanel(0, nullptr); }, &gStaffPanel, [] { return gStaffPanel; }, kAllStaffListId},
  };
  for (const Case& c : cases) {
    c.open();
    Dispatch();
    ASSERT_NE(*c.panel, nullptr) << c.what;
    UI_SendMessage(c.chooser(), 1026, c.listId, 0);
    Dispatch();
    EXPECT_EQ(*c.panel, nullptr) << c.what;
    EXPECT_EQ(gUIPanelWindow, nullptr) << c.what;
  }

  // Items to staff to visitors to items, each replacing the last.
  CreateAllItemsPanel(-1, nullptr);
  UI_SendMessage(gAllItemsPanel, 256, kAllItemsStaffButton, 0);
  Dispatch();
  EXPECT_EQ(gAllItemsPanel, nullptr);
  ASSERT_EQ(gUIPanelWindow, gStaffPanel);
  UI_SendMessage(gStaffPanel, 256, kAllStaffVisitorsButton, 0);
  Dispatch();
  ASSERT_EQ(gUIPanelWindow, gAllKidsMsgWindow);
  UI_SendMessage(gAllKidsMsgWindow, 256, kAllKidsItemsButton, 0);
  Dispatch();
  EXPECT_EQ(gStaffPanel, nullptr);
  EXPECT_EQ(gAllKidsMsgWindow, nullptr);
  EXPECT_EQ(gUIPanelWindow, gAllItemsPanel);
}

}  // namespace
}  // namespace kvl::test
