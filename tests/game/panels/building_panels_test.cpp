// The coaster panel, the research panel and the ride buying panel over the kit's level, driven by
// their window messages; ride badges drawn into a picture.
#include "tests/game/panels/panel_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_records.h"
#include "game/economy/research_lab.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/dialogs.h"
#include "game/panels/pause_window.h"
#include "game/panels/research_panel.h"
#include "game/panels/ride_badge.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/people/staff.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/world/cell_tools.h"
#include "host/bkw_content.h"
#include "studio/draw/QdDraw.h"
#include "tests/game/panels/advisor_lines.h"
#include "tests/kit/content_rides.h"
#include "tests/kit/font.h"
#include "tests/kit/sam_text.h"
#include "tests/support/temp_dir.h"

// Drives the coaster, research and ride buying panels with window messages and checks the globals,
// mouse mode, windows and advisor notes they leave behind; a last group draws ride badges into a
// pixel buffer. BuildingPanels gives the shared attraction and window helpers, and the fixtures
// derived from it add an open research panel, buyable ride types or badge fonts. Much of the
// panels' work goes through the message queue, so tests dispatch messages before they check that a
// panel has opened or closed. Panels, switches and edit state are globals, which the tests and
// TearDown put back for the next test.
extern int32_t gGameType;

namespace kvl::test {
namespace {

class BuildingPanels : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    // Comes after the base set-up, so notes made while the level was built cannot answer the
    // advisor checks.
    gAdvisorCalls.clear();
  }
  void TearDown() override {
    // The open panel is closed and its messages delivered while the screen still exists; the base
    // tear-down therefore comes last. The replay flag and rotation switches in between would
    // otherwise carry over into the next test.
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
    gActionRecorder.mReplaying = 0;
    gModPs1PickRotation = 0;
    gPs1PickRotationRides.clear();
    PanelScreen::TearDown();
  }
  CObject* Attraction(ObjectId type, int x = 40, int y = 40) {
    return MakeThing<CObject>(CMap::IdOf(x, y), type, int32_t{0}, int32_t{0});
  }
  static InterfaceWindow* CoasterButton(int32_t id) { return gCoasterPanel->GetWindow(kCoasterButtonsId)->GetWindow(id); }
  // Searches the whole tree below w, depth first. The window w itself is not compared.
  static bool HasWindow(InterfaceWindow* w, int32_t id) {
    for (InterfaceWindow* c = w->GetChild(); c; c = c->GetNext())
      if (c->GetID() == id || HasWindow(c, id)) return true;
    return false;
  }
  static bool Enabled(InterfaceWindow* w) { return !(w->GetAttr() & UIATTR_DISABLED); }
};

// ---- The coaster panel ----

TEST_F(BuildingPanels, ATrackNotClosedStartsPylonPlacingWithoutEditing) {
  ASSERT_NE(gCoasterPanel, nullptr);
  CObject* coaster = Attraction(kPylonRide);
  CoasterEditMode(coaster);
  UI_DispatchMessages(4096);
  EXPECT_TRUE(CoasterEditPanelUp());
  EXPECT_EQ(gCoasterEditObject, coaster);
  EXPECT_EQ(gCoasterEditInstance, nullptr);  // the editor was not started on it
  ASSERT_NE(gMouseMode, nullptr);
  // Mode 3 is asserted before the cast below, since the mouse mode is a CMMPathDraw in that mode
  // and the static_cast checks nothing.
  ASSERT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(static_cast<CMMPathDraw*>(gMouseMode)->mCellMode, CELL_PYLON);
  // The panel slid out of the main panel's rails.
  EXPECT_EQ(static_cast<InterfaceWindow*>(SlideoutRails()->getExtraParam(1)), gCoasterPanel);
  EndCoasterEditMode();
  EXPECT_FALSE(CoasterEditPanelUp());
}

TEST_F(BuildingPanels, TheSpecialButtonNeedsAnUpgradeLevel) {
  CObject* coaster = Attraction(kPylonRide);
  struct Case {
    uint8_t level;
    uint32_t bits;
    bool special;
  };
  // With all ten bits, level 0 leaves button 32 disabled and level 1 enables it; level 1 with bit
  // 0x1 alone leaves it disabled. So the button needs both its own bit and an upgrade level.
  for (const Case c : {Case{0, 0x3FF, false}, Case{1, 0x3FF, true}, Case{1, 0x1, false}}) {
    coaster->mUpgradeLevel = c.level;
    // The edit state is set by hand, so the buttons are tested without starting an editor or a
    // slide. It is cleared at the end because TearDown does not do it.
    gCoasterEditMode = true;
    gCoasterEditObject = coaster;
    CoasterButtonsEnabled(c.bits);
    EXPECT_EQ(Enabled(CoasterButton(32)), c.special) << int(c.level) << " " << c.bits;
    // Button 31 belongs to bit 0x1, which is set in all three masks, so it stays enabled whatever
    // the level.
    EXPECT_TRUE(Enabled(CoasterButton(31)));
  }
  gCoasterEditMode = false;
  gCoasterEditObject = nullptr;
}

// The editor's pressed set picks one button; the swap buttons show the cursors they set when pressed.
TEST_F(BuildingPanels, PressedBitsSelectOneButtonAndItsCursor) {
  gCoasterEditMode = true;
  auto* group = static_cast<InterfaceCheckButtons*>(gCoasterPanel->GetWindow(kCoasterButtonsId));
  struct Case {
    uint32_t bits;
    int32_t button;
    int32_t cursor;  // -1: unchanged
  };
  // Where two bits are set the lower one wins: 0x4 with 0x8 picks 27, and 0x1 with 0x100 picks 31.
  // The losing bit must not set its cursor either, so both of these rows expect no change.
  const Case cases[] = {
      {0x4 | 0x8, 27, -1}, {0x8, 25, 14}, {0x10, 26, 12}, {0x20, 28, 13},
      {0x40, 33, 10},      {0x80, 30, 16}, {0x100, 29, 15}, {0x1 | 0x100, 31, -1},
  };
  for (const Case& c : cases) {
    // Cursor 3 is none of the expected cursors, so an untouched cursor can be told from one that
    // was set.
    UI_SetGameWindowCursor(3);
    CoasterButtonsDown(c.bits);
    EXPECT_EQ(group->GetCurrent(), c.button) << c.bits;
    EXPECT_EQ(gGameWindowCursor, c.cursor < 0 ? 3 : c.cursor) << c.bits;
  }
  // Pressing the swap buttons themselves sets the same cursors.
  for (const auto& [button, cursor] : {std::pair{30, 16}, std::pair{29, 15}}) {
    // The same message a press sends: the button's id, then its new state, 1 for down.
    UI_SendMessage(gCoasterPanel, 257, button, 1);
    EXPECT_EQ(gGameWindowCursor, cursor) << button;
  }
  gCoasterEditMode = false;
}

TEST_F(BuildingPanels, AnotherCoasterWaitsUntilThePanelHasSlidBackIn) {
  CObject* first = Attraction(kPylonRide, 40, 40);
  CObject* second = Attraction(kPylonRide, 50, 50);
  CoasterEditMode(first);
  UI_SendMessage(gCoasterPanel, kSlideDone, 1, 0);  // fully out
  EXPECT_TRUE(gCoasterEditBusy);
  // While the panel is out, a request for another coaster is ignored and the first stays the one
  // being edited.
  CoasterEditMode(second);
  EXPECT_EQ(gCoasterEditObject, first);
  CoasterEditMode(first);  // the same coaster again changes nothing
  EXPECT_EQ(gCoasterEditObject, first);
  UI_SendMessage(gCoasterPanel, kSlideInStarts, 0, 0);
  EXPECT_FALSE(CoasterEditPanelUp());
  EXPECT_TRUE(kvl::test::AdvisorLineWithdrawn(292));
  UI_SendMessage(gCoasterPanel, kSlideDone, 0, 0);  // back in
  EXPECT_FALSE(gCoasterEditBusy);
  CoasterEditMode(second);
  EXPECT_EQ(gCoasterEditObject, second);
  EndCoasterEditMode();
}

TEST_F(BuildingPanels, NoSlideDuringAReplay) {
  gActionRecorder.mReplaying = 1;
  CoasterEditMode(Attraction(kPylonRide));
  EXPECT_TRUE(CoasterEditPanelUp());
  // Outside a replay this parameter holds the coaster panel, as the first test checks. During a
  // replay it stays null, yet the edit panel still counts as up.
  EXPECT_EQ(SlideoutRails()->getExtraParam(1), nullptr);
  EndCoasterEditMode();
  EXPECT_FALSE(CoasterEditPanelUp());
}

// ---- The research panel ----

TEST_F(BuildingPanels, GaugeAndWorkLoadSurviveEmptyValues) {
  struct Case {
    int32_t current, maximum, gauge;
  };
  // The gauge shows the current value plus a third of what is left to the maximum, scaled to 1024.
  // For 60 of 100 that is 60 + 13 = 73, and 73 * 1024 / 100 = 747. A maximum of 0 gives 0 instead
  // of a division by zero.
  for (const Case c : {Case{60, 100, (60 + 40 / 3) * 1024 / 100}, Case{0, 0, 0}, Case{50, 0, 0}, Case{100, 100, 1024}})
    EXPECT_EQ(ResearchGaugeValue(c.current, c.maximum), c.gauge) << c.current << "/" << c.maximum;
  // The slider's share of the gauge maps to a load from 70 to 100, and an empty gauge gives 70
  // whatever the slider says.
  EXPECT_EQ(ResearchLoadForSlider(900, 0), 70);
  EXPECT_EQ(ResearchLoadForSlider(600, 600), 100);
  EXPECT_EQ(ResearchLoadForSlider(0, 600), 70);
  // The way back, with the gauge as first argument here and second above: load 85 is half of the
  // way from 70 to 100, so the slider stands at half of 600.
  EXPECT_EQ(ResearchSliderForLoad(600, 85), 300);
}

TEST_F(BuildingPanels, NoResearchersGiveAMessageAndStillCloseTheOpenPanel) {
  CreateRideListPanel(0, 0);
  ASSERT_NE(gRideListPanel, nullptr);
  // An id of 0 ends the list of researchers, so the level has none.
  world_->mFirstResearcher = 0;
  CreateResearchPanel();
  UI_DispatchMessages(4096);
  // The ride list goes although no research panel takes its place; the player gets a dialog box
  // instead.
  EXPECT_EQ(gRideListPanel, nullptr);
  EXPECT_EQ(gResearchPanel, nullptr);
  EXPECT_TRUE(HasWindow(gUIRootWindow, kDialogBoxId));
}

class ResearchPanel : public BuildingPanels {
 protected:
  void SetUp() override {
    BuildingPanels::SetUp();
    researcher_ = MakeThing<CResearcher>(CMap::IdOf(60, 60));
    // The researcher must be in the level before the panel is asked for, or a message box comes up
    // instead of the panel.
    world_->mFirstResearcher = researcher_->GetThingId();
    CreateResearchPanel();
    UI_DispatchMessages(4096);
    ASSERT_NE(gResearchPanel, nullptr);
  }
  // The tank keeps plain integers in its pointer-sized extra parameters. Index 3 is the pump's
  // state, one of the kPump values.
  static intptr_t PumpParam(int32_t category, int16_t i) {
    return reinterpret_cast<intptr_t>(ResearchTank(category)->getExtraParam(i));
  }
  static int32_t PumpFrame(int32_t category) {
    return ResearchTank(category)->GetWindow(kResearchPumpId)->GetValue();
  }
  // One on-frame message to the tank after a 31 ms step.
  void Step(int32_t category) {
    // The panel clock moves before the message, since the tank works out its frames from the time
    // gone by. Moving it by hand keeps the steps the same on each run.
    gPanelMicros += 31000;
    UI_SendMessage(ResearchTank(category), 30, 0, 0);
  }
  CResearcher* researcher_ = nullptr;
};

// Effort 0 runs the pump through its stopping frames to the idle frame 48; effort back starts it
// through 48 to 63 into the pumping loop.
TEST_F(ResearchPanel, ThePumpStopsAndStartsThroughItsRuns) {
  InterfaceWindow* tank = ResearchTank(0);
  SpeedTimerFudge(tank, 80);  // two frames a step
  EXPECT_EQ(PumpParam(0, 3), kPumpStarting);
  std::vector<int32_t> frames;
  // Sixteen frames at two a step take about eight steps. The limit of 10 lets a pump that never
  // leaves its starting run fail the test instead of hanging it.
  for (int i = 0; i < 10 && PumpParam(0, 3) == kPumpStarting; ++i) {
    Step(0);
    frames.push_back(PumpFrame(0));
  }
  // The 0 is allowed for the last step, which leaves the starting run and enters the pumping loop
  // at its first frame.
  for (int32_t f : frames) EXPECT_TRUE(f == 0 || (f > 48 && f <= 63)) << f;
  EXPECT_EQ(PumpParam(0, 3), kPumpPumping);
  EXPECT_EQ(PumpFrame(0), 0);
  // Speed 0 does not halt the pump where it is: it jumps to frame 32 and plays the stopping run
  // from there.
  SpeedTimerFudge(tank, 0);
  EXPECT_EQ(PumpParam(0, 3), kPumpStopping);
  EXPECT_EQ(PumpFrame(0), 32);
  frames.clear();
  for (int i = 0; i < 12 && PumpParam(0, 3) == kPumpStopping; ++i) {
    Step(0);
    frames.push_back(PumpFrame(0));
  }
  EXPECT_EQ(PumpParam(0, 3), kPumpIdle);
  EXPECT_EQ(frames.back(), 48);
  // The last frame is left out because it is already the idle frame 48; those between must lie
  // inside the stopping run.
  for (size_t i = 1; i + 1 < frames.size(); ++i) {
    EXPECT_GT(frames[i], 32);
    EXPECT_LE(frames[i], 47);
  }
  // An idle pump stays idle at speed 0.
  SpeedTimerFudge(tank, 0);
  EXPECT_EQ(PumpParam(0, 3), kPumpIdle);
}

TEST_F(ResearchPanel, TheWorkLoadSliderStaysUnderTheGauge) {
  CResearchLab* lab = ResearchLab();
  ASSERT_NE(lab, nullptr);
  gResearchGaugeValue = 600;
  struct Case {
    int32_t value, slider, load, picture;
  };
  // The gauge is the slider's ceiling: 900 is cut to 600, which is load 100. At 300 the load is 70
  // + 30 * 300 / 600 = 85, and at 0 it is 70. The picture goes from 0 to 4 over the same range.
  for (const Case c : {Case{900, 600, 100, 4}, Case{300, 300, 85, 2}, Case{0, 0, 70, 0}}) {
    gResearchEffortBar->SetValue(c.value);
    EXPECT_EQ(gResearchEffortBar->GetValue(), c.slider) << c.value;
    EXPECT_EQ(static_cast<int32_t>(lab->mWorkLoad), c.load) << c.value;
    EXPECT_EQ(gResearchEffortBar->GetWindow(kResearchLoadPictureId)->GetValue(), c.picture) << c.value;
  }
}

TEST_F(ResearchPanel, ACategoryWithoutAProjectKeepsItsPumpIdle) {
  CResearchLab* lab = ResearchLab();
  ASSERT_NE(lab, nullptr);
  lab->mCategories[2].currentProject = -1;
  // No Step follows, so the pump has to be idle at once, without playing its stopping run.
  ResearchSpeed(2);
  EXPECT_EQ(PumpParam(2, 3), kPumpIdle);
  EXPECT_EQ(PumpFrame(2), 48);
  // The closing takes the panel and its advisor line away.
  UI_SendMessage(gResearchPanel, 256, -1, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gResearchPanel, nullptr);
  EXPECT_TRUE(kvl::test::AdvisorLineQueued(200));
  EXPECT_TRUE(kvl::test::AdvisorLineWithdrawn(200));
}

// ---- The ride buying panel ----

class RideBuying : public BuildingPanels {
 protected:
  static InterfaceListControl2* List() { return static_cast<InterfaceListControl2*>(gRideListPanel->GetWindow(kRideListId)); }
  static std::vector<int32_t> Items() {
    std::vector<int32_t> items;
    for (int32_t i = 0; i < List()->GetCount(); ++i) {
      int32_t d = 0;
      List()->GetData(i, &d);
      items.push_back(d);
    }
    return items;
  }
  // Answers a row, or -1 when the item is not listed. As an item, though, -1 is the hoarding tool,
  // so the two must not be mixed up.
  static int32_t RowOf(int32_t item) { return List()->FindData(item); }
  // A buyable type of a category, optionally bought with golden tickets.
  ObjectId Type(uint16_t id, int category, int tickets = 0) {
    // The record is written as ride text and read in like a real one. A ticket cost of 0 leaves
    // the line out, which makes the type an ordinary one bought with money.
    kit::SamText sam;
    sam.Set("Info.WhichUIType", category);
    if (tickets) sam.Set("UsageInfo.GoldenTicketCost", tickets);
    sam.Row("Upgrades", 0, {{"CostOfUpgrade", "500"}});
    AddNamedRideRecord(id, u"bought", sam.Render().c_str());
    world_->mControls.CheckAllControlsInitialised();
    return id;
  }
};

TEST_F(RideBuying, TheLastCategoryReopensAndASecondCallRefillsInPlace) {
  const ObjectId shop = Type(4500, 1);
  CreateRideListPanel(1, 0);
  InterfaceWindow* panel = gRideListPanel;
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(RowOf(shop), -1);
  // A call while the panel is open keeps the same window and swaps its contents, so the shop from
  // category 1 is gone from the list.
  CreateRideListPanel(3, 0);
  EXPECT_EQ(gRideListPanel, panel);
  EXPECT_EQ(gRideListType, 3);
  EXPECT_EQ(RowOf(shop), -1);
  // The features list ends with the two tools.
  const std::vector<int32_t> items = Items();
  // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
  // round.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[items.size() - 2], -1);
  EXPECT_EQ(items.back(), -2);
  UIMain_CheckPanel();
  UI_DispatchMessages(4096);
  EXPECT_EQ(gRideListPanel, nullptr);
  // Category -1 asks for the last one shown, which is remembered after the panel has closed.
  CreateRideListPanel(-1, 0);
  EXPECT_EQ(gRideListType, 3);
  EXPECT_TRUE(kvl::test::AdvisorLineQueued(188));
}

TEST_F(RideBuying, AnUnboughtTicketRideListsWithItsTicketPrice) {
  const ObjectId special = Type(4501, 0, 3);
  CreateRideListPanel(0, special);
  const int32_t row = RowOf(special);
  ASSERT_NE(row, -1);
  // The second argument of CreateRideListPanel names the item to select when the list opens.
  EXPECT_EQ(List()->GetCurrent(), row);
  LCWord price{};
  List()->GetItem(row, 1, &price);
  // A price in tickets is stored as a negative number, so 3 tickets read as -3.
  EXPECT_EQ(price.number, -3);
  CFSGlobalMasterSave* save = MasterSave();
  const int32_t spent = save->mSpentTickets;
  struct Case {
    int32_t power;
    uint32_t colour;
  };
  for (const Case c : {Case{3, 0xFFE000u}, Case{2, 0xFF0000u}}) {
    // Leaves exactly c.power tickets unspent. With 3 the ride can be afforded, with 2 it is one
    // short, and the row's colour tells the two apart.
    save->mSpentTickets = save->HowManyTicketsIncludingSecrets() - c.power;
    EXPECT_EQ(RideListItemColour(special), c.colour) << c.power;
  }
  // Enough tickets: choosing it starts placing it.
  save->mSpentTickets = save->HowManyTicketsIncludingSecrets() - 3;
  UI_SendMessage(gRideListPanel, 1024, kRideListId, row);
  UI_DispatchMessages(4096);
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(static_cast<CMMPathDraw*>(gMouseMode)->mRide, special);
  EXPECT_EQ(gRideListPanel, nullptr);
  // The master save is shared with other tests, so the tickets spent go back to what they were.
  save->mSpentTickets = spent;
  EXPECT_EQ(RideListItemColour(-1), 0xE7EF4Bu);
}

TEST_F(RideBuying, TheHoardingItemClosesThePanelAndStartsTheTool) {
  CreateRideListPanel(3, 0);
  UI_SendMessage(gRideListPanel, 1024, kRideListId, RowOf(-1));
  UI_DispatchMessages(4096);
  EXPECT_EQ(gRideListPanel, nullptr);
  ASSERT_NE(gMouseMode, nullptr);
  ASSERT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(static_cast<CMMPathDraw*>(gMouseMode)->mCellMode, 57);
  // Withdrawals are skipped when looking for the last line, so one made as the panel closes would
  // not hide the tool's own line.
  EXPECT_EQ(kvl::test::LastAdvisorLineQueued(), 346);
}

// A click on a ride's row is the list's: the rows do not stand in front of it, and the press and
// release there start placing that ride.
TEST_F(RideBuying, AClickOnARidesRowStartsPlacingIt) {
  const ObjectId ride = Type(4509, 0);
  CreateRideListPanel(0, 0);
  UI_DispatchMessages(4096);
  InterfaceListControl2* list = List();
  const int32_t row = RowOf(ride);
  ASSERT_NE(row, -1);
  // A row above the first visible one would give a point above the list.
  ASSERT_GE(row, list->mTop);
  ASSERT_GT(list->mRowHeight, 0);
  const int16_t x = static_cast<int16_t>(list->mListRect.left + 12);
  // The middle of the row, counted from the first visible one: with rows 20 high, row 2 of an
  // unscrolled list is clicked 50 below the list's top.
  const int16_t y = static_cast<int16_t>(list->mListRect.top + (row - list->mTop) * list->mRowHeight + list->mRowHeight / 2);
  EXPECT_EQ(gRideListPanel->PointIn(x, y), list);
  UI_SendMessage(list, 69638, 0, UI_PackPosition(x, y));
  UI_SendMessage(list, 69639, 0, UI_PackPosition(x, y));
  UI_DispatchMessages(4096);
  ASSERT_NE(gMouseMode, nullptr);
  ASSERT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(static_cast<CMMPathDraw*>(gMouseMode)->mRide, ride);
  EXPECT_EQ(gRideListPanel, nullptr);
}

TEST_F(RideBuying, RideKeysAreNormalised) {
  struct Case {
    const char* key;
    const char* normal;
  };
  // Keys come out in lower case, with backslashes and colons turned into slashes, runs of slashes
  // merged, and those at either end dropped. The .wad ending goes even when slashes follow it, so
  // "a//b.wad//" becomes "a/b". A key of nothing but slashes ends up empty.
  const Case cases[] = {
      {"PS1\\\\Spinner.WAD/", "ps1/spinner"}, {":Rides:Wheel", "rides/wheel"}, {"a//b.wad//", "a/b"},
      {"plain", "plain"},                     {"///", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseRideKey(c.key), c.normal) << c.key;
}

// With the console rotation switch on, a ride listed as placed turned round gets a half turn, and
// switching to another ride while placing takes it back.
TEST_F(RideBuying, SwitchingWhilePlacingTakesTheHalfTurnBack) {
  const ObjectId turned = Type(4502, 0), plain = Type(4503, 0);
  std::snprintf(gRideDatabase.GetRideInfo(turned)->mFolder, kRideFolderSize, "PS1\\Turned.wad");
  std::snprintf(gRideDatabase.GetRideInfo(plain)->mFolder, kRideFolderSize, "PS1\\Plain.wad");
  gModPs1PickRotation = 1;
  // The set holds normalised keys: the folder "PS1\Turned.wad" is looked up as "ps1/turned".
  gPs1PickRotationRides = {"ps1/turned"};
  LLCC_SetRideRotation(90, true);
  PlaceRide(new CMMPathDraw(CELL_RIDE, turned), turned);
  // The player's 90 plus the half turn of 180.
  EXPECT_EQ(LLCC_GetRideRotation(), 270);
  ASSERT_EQ(LLCC_SystemGetMode(), 4);
  // The ride changes while the first is still being placed, so the 180 added for it is taken off
  // again: 270 goes back to 90, and no turn is left to undo.
  PlaceRide(new CMMPathDraw(CELL_RIDE, plain), plain);
  EXPECT_EQ(LLCC_GetRideRotation(), 90);
  EXPECT_EQ(gPs1PickTurn, 0);
}

// The badges the play start chose reach the ride a player looks at: a bonus-CD ride the game folder
// lacks wears the bonus badge, a ride of the PlayStation rides' folder the console one while its
// switch is on.
TEST_F(RideBuying, ThePlayStartsBadgesReachTheRides) {
  const ObjectId snake = Type(4506, 0), wheel = Type(4507, 0), own = Type(4508, 0);
  // The three folders are spelt with colons or backslashes and with or without .wad, so the badges
  // must be matched by normalised key and not by the text as it stands.
  std::snprintf(gRideDatabase.GetRideInfo(snake)->mFolder, kRideFolderSize, "Data:Levels:Jungle:Rides:_Snake_1.wad");
  std::snprintf(gRideDatabase.GetRideInfo(wheel)->mFolder, kRideFolderSize, "data\\levels\\space\\rides\\Wheel");
  std::snprintf(gRideDatabase.GetRideInfo(own)->mFolder, kRideFolderSize, "data:levels:jungle:rides:coaster1.wad");
  kvl::test::TempDir extras;
  kit::WriteBonusCd(extras / "cd", {{"_snake_1.wad", "data\\levels\\jungle\\rides"}, {"coaster1.wad", "data/levels/jungle/rides"}});
  std::filesystem::create_directories(game() / "data/levels/jungle/rides");
  // The file's name differs in case from the ride's folder, and it must still count as the game's
  // own copy.
  std::ofstream(game() / "data/levels/jungle/rides/Coaster1.WAD") << "own";
  kit::WriteContentRide(extras / "ps1", {.ride = "Wheel", .number = 201});
  // Both rides on the disc are counted, including the one the game folder already has; that one
  // loses out later, when badges are given.
  ASSERT_EQ(kvl::UseSaffronRides(extras / "cd", nullptr), 2u);
  ASSERT_EQ(kvl::UseContentRides({extras / "ps1"}, {}, nullptr), 1u);
  kvl::UseRideBadges(true, game(), {extras / "ps1"});
  gModPs1Badge = 1;
  EXPECT_EQ(RideBadgeOf(snake), kRideBadgeBonus);
  EXPECT_EQ(RideBadgeOf(wheel), kRideBadgeConsole);
  EXPECT_EQ(RideBadgeOf(own), kRideBadgeNone);  // the game folder has it
  // The console switch is looked at when a badge is asked for, so it works at once without
  // choosing the badges again.
  gModPs1Badge = 0;
  EXPECT_EQ(RideBadgeOf(wheel), kRideBadgeNone);
  kvl::UseRideBadges(false, game(), {extras / "ps1"});
  EXPECT_EQ(RideBadgeOf(snake), kRideBadgeNone);
  // Empty arguments clear the ride sources, which are global and point into a temporary folder
  // about to be deleted.
  kvl::UseSaffronRides({}, nullptr);
  kvl::UseContentRides({}, {}, nullptr);
}

TEST_F(RideBuying, TheFirstRideGetsItsOwnAdvice) {
  const ObjectId ride = Type(4504, 0), shop = Type(4505, 1);
  // With no objects in the level, no ride counts as built yet.
  world_->mFirstObject = 0;  // the level's own gates and lights out of the way
  PlaceRide(new CMMPathDraw(CELL_RIDE, ride), ride);
  EXPECT_EQ(kvl::test::LastAdvisorLineQueued(), 201);
  PlaceRide(new CMMPathDraw(CELL_RIDE, shop), shop);
  EXPECT_EQ(kvl::test::LastAdvisorLineQueued(), 206);
  Attraction(ride);
  PlaceRide(new CMMPathDraw(CELL_RIDE, ride), ride);
  EXPECT_EQ(kvl::test::LastAdvisorLineQueued(), 206);
}

// ---- Ride badges ----

class RideBadges : public BuildingPanels {
 protected:
  void SetUp() override {
    BuildingPanels::SetUp();
    // Fonts with the badges' letters, written over the kit's.
    std::vector<kit::Glyph> glyphs;
    // Codes run from 0 without gaps because a glyph is found by its place in the list. The 32
    // coverage values fill the 4 by 8 glyph completely.
    for (uint16_t c = 0; c < 128; ++c) {  // glyph i answers character i
      kit::Glyph g;
      g.code = c;
      g.width = 4;
      g.height = 8;
      g.advance = 5;
      g.coverage.assign(32, 15);
      glyphs.push_back(g);
    }
    for (uint32_t id = 1021; id <= 1052; ++id) data_.Language("English").Font(id, kit::Font(10, glyphs));
    data_.WriteGameFolder(game());
    // The language must be set before the text system starts, as it loads the fonts just written
    // for that language.
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
    ASSERT_EQ(gText.Init(), 1);
  }
  void TearDown() override {
    gText.UnInit();
    BuildingPanels::TearDown();
  }
  // The top-left drawn pixel of a picture the badge was drawn into, or (-1, -1).
  static std::pair<int, int> Corner(RideBadge kind, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    // The area draws straight into the vector, so the pixels can be read back afterwards.
    // DrawRideBadge is given no target and uses the current one, which is why the area is made
    // current first.
    XnRenderArea area({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, gColourFormatARGB8888,
                      reinterpret_cast<uint8_t*>(pixels.data()), 0);
    QdDraw_SetCurrent(&area);
    DrawRideBadge(kind, width, height);
    // The scan goes row by row, so it finds the topmost drawn row and the leftmost pixel in it.
    // The buffer starts as zeros, so anything else was drawn.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[static_cast<size_t>(y) * width + x] != 0) return {x, y};
    return {-1, -1};
  }
};

TEST_F(RideBadges, TheMarginFollowsThePictureHeight) {
  struct Case {
    RideBadge kind;
    int width, height;
    std::pair<int, int> corner;
  };
  // The margin is 2 at height 59, 3 at 60 and 4 at 120, so it grows in whole pixels and more
  // slowly than the picture. A 12 by 12 picture gets no badge, and neither does the "none" kind or
  // an unknown kind such as 7.
  const Case cases[] = {
      {kRideBadgeConsole, 200, 60, {3, 3}}, {kRideBadgeBonus, 200, 59, {2, 2}}, {kRideBadgeBonus, 200, 120, {4, 4}},
      {kRideBadgeConsole, 12, 12, {-1, -1}}, {kRideBadgeNone, 200, 60, {-1, -1}}, {RideBadge{7}, 200, 60, {-1, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Corner(c.kind, c.width, c.height), c.corner) << int(c.kind) << " " << c.width << "x" << c.height;
}

}  // namespace
}  // namespace kvl::test
