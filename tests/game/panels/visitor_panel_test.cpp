// The visitor status panel over the kit's level with real visitors: the figures, the activity and
// thought texts read back from the language's tables, the title number, time in whole game hours,
// stepping, the locator and list buttons, and closing only for the shown visitor's death.
#include <string>
#include <vector>

#include "game/game_text.h"
#include "game/interface/UIInterface.h"
#include "game/panels/ui_visitorStatus.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "tests/game/panels/advisor_lines.h"
#include "tests/game/panels/lists_fixture.h"
#include "tests/kit/text_resources.h"

namespace kvl::test {
namespace {

// Byte b is character b, as the kit's tables are written.
class VisitorPanelLatin1 : public XnIMBToUnicode {
 public:
  VisitorPanelLatin1() {
    m_singleByteCount = 255;
    m_tableLength = 256;
    m_table.resize(256);
    for (int i = 0; i < 256; ++i) m_table[i] = static_cast<char16_t>(i + 1);
    AddRef();
  }
};

// A kit string table read back through the program's table reader.
XnITable* VisitorPanelTable(uint32_t id, const std::vector<std::string>& rows, XnIMBToUnicode* converter) {
  const std::string bytes = kit::StringTable(id, rows);
  wml::FileSystem::CMemFile file;
  if (file.Open(static_cast<int32_t>(bytes.size()) + 64) != 0) return nullptr;
  file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.Seek(0, 0);
  TableFactory factory;
  XnResource* made = nullptr;
  if (factory.CreateInterface(file, &made, id, nullptr) != 0) return nullptr;
  auto* table = static_cast<XnITable*>(made);
  table->m_mbToUnicode = converter;
  return table;
}

int VisitorPanelSlot(const char* member) {
  for (int i = 0; i < kTextTables; ++i)
    if (std::string(kTextTableSlots[i].member) == member) return i;
  return -1;
}

class VisitorPanel : public ListsScreen {
 protected:
  void SetUp() override {
    ListsScreen::SetUp();
    std::vector<std::string> states, thoughts;
    for (int r = 0; r < CPerson::kStateCount; ++r) states.push_back("state " + std::to_string(r));
    states[CPerson::OnRide] = "heading for %{1}!";
    for (int r = 0; r < 23; ++r) thoughts.push_back("thought " + std::to_string(r));
    states_ = VisitorPanelTable(1004, states, &latin1_);
    thoughts_ = VisitorPanelTable(1003, thoughts, &latin1_);
    ASSERT_NE(states_, nullptr);
    ASSERT_NE(thoughts_, nullptr);
    stateSlot_ = VisitorPanelSlot("mUIKidStates");
    thoughtSlot_ = VisitorPanelSlot("mUIThoughts");
    ASSERT_GE(stateSlot_, 0);
    ASSERT_GE(thoughtSlot_, 0);
    savedStates_ = gText.mTables[stateSlot_];
    savedThoughts_ = gText.mTables[thoughtSlot_];
    gText.mTables[stateSlot_] = states_;
    gText.mTables[thoughtSlot_] = thoughts_;
    gAdvisorCalls.clear();
  }
  void TearDown() override {
    ListsScreen::TearDown();
    gText.mTables[stateSlot_] = savedStates_;
    gText.mTables[thoughtSlot_] = savedThoughts_;
    for (XnITable* table : {states_, thoughts_}) {
      table->m_mbToUnicode = nullptr;
      table->Release();
    }
  }

  static InterfaceWindow* FindIn(InterfaceWindow* in, int32_t id) {
    for (InterfaceWindow* c = in ? in->GetChild() : nullptr; c; c = c->GetNext()) {
      if (c->GetID() == id) return c;
      if (InterfaceWindow* deeper = FindIn(c, id)) return deeper;
    }
    return nullptr;
  }
  static InterfaceWindow* Win(int32_t id) { return FindIn(gVisitorStatusPanel.PanelWindow(), id); }
  // A probe in place of the window's client draw object (the title's text goes to its frame).
  static ListsProbe* ProbeOf(int32_t id) {
    InterfaceWindow* w = Win(id);
    if (!w) return nullptr;
    auto* probe = new ListsProbe;
    if (id == kVisitorTitle)
      w->SetDrawObject(probe);
    else
      w->SetClientDrawObject(probe);
    return probe;
  }
  static void Open(CThing* visitor) {
    UIMain_GotoStatusPanelForThing(visitor);
    Dispatch();
  }
  static void Refresh() { UI_SendMessage(gVisitorStatusPanel.PanelWindow(), 16, kAnimTimerBase, 0); }
  static void PressOn(int32_t id) {
    UI_SendMessage(gVisitorStatusPanel.PanelWindow(), 256, id, 1);
    Dispatch();
  }
  static bool IsShowing(const CThing* visitor) {
    return gVisitorStatusPanel.IsOpen() && gStaffRoomPanelThing == visitor;
  }

  VisitorPanelLatin1 latin1_;
  XnITable* states_ = nullptr;
  XnITable* thoughts_ = nullptr;
  XnITable* savedStates_ = nullptr;
  XnITable* savedThoughts_ = nullptr;
  int stateSlot_ = -1, thoughtSlot_ = -1;
};

TEST_F(VisitorPanel, TheRefreshShowsTheVisitorsFigures) {
  CPerson* visitor = Visitor();
  Open(visitor);
  ASSERT_TRUE(IsShowing(visitor));
  EXPECT_TRUE(AdvisorLineQueued(302));
  const int32_t ids[] = {kVisitorCash, kVisitorRides, kVisitorShops, kVisitorSideshows, kVisitorPrizes};
  std::vector<ListsProbe*> probes;
  for (int32_t id : ids) probes.push_back(ProbeOf(id));
  visitor->mCash = 1234;
  visitor->mNumRides = 5;
  visitor->mNumShops = 3;
  visitor->mNumSideshows = 2;
  visitor->mNumSideshowsWon = 1;
  visitor->mHappiness = 50.9f;
  Refresh();
  const int32_t expected[] = {1234, 5, 3, 2, 1};
  for (size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(probes[i]->value, expected[i]) << ids[i];
  EXPECT_EQ(Win(kVisitorHappiness)->GetValue(), 512);
  // Every visitor can be stepped to: the buttons stay even with one visitor.
  EXPECT_TRUE(Win(kVisitorPrevious)->GetAttr() & UIATTR_SHOWN);
  EXPECT_TRUE(Win(kVisitorNext)->GetAttr() & UIATTR_SHOWN);

  PressOn(-2);
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  EXPECT_TRUE(AdvisorLineWithdrawn(302));
}

TEST_F(VisitorPanel, ActivityAndThoughtComeFromTheirTables) {
  CPerson* visitor = Visitor();
  CObject* ride = Attraction(3001, 0);
  ride->SetSignNameA(u"Big");
  ride->SetSignNameB(u"Wheel");
  Open(visitor);
  ListsProbe* activity = ProbeOf(kVisitorActivity);
  ListsProbe* thought = ProbeOf(kVisitorThought);
  struct Case {
    CPerson::PersonState state;
    ThingId major;
    int32_t thought;
    std::u16string activity;
    int32_t frame;
    std::u16string thoughtText;
  };
  const Case cases[] = {
      {CPerson::Wandering, 0, 0, u"state 7", 999, u"thought 0"},
      {CPerson::StandingInQueue, 0, 5, u"state 11", 4, u"thought 5"},
      {CPerson::OnRide, ride->GetThingId(), 1, u"heading for Big Wheel!", 0, u"thought 1"},
      // The attraction is gone: its name is not read.
      {CPerson::OnRide, 0, 22, u"heading for !", 21, u"thought 22"},
  };
  for (const Case& c : cases) {
    visitor->mState = c.state;
    visitor->mMajorDest = c.major;
    visitor->thoughts.mLastThought = c.thought;
    Refresh();
    EXPECT_EQ(activity->text, c.activity) << c.state;
    EXPECT_EQ(Win(kVisitorThoughtIcon)->GetValue(), c.frame) << c.thought;
    EXPECT_EQ(thought->text, c.thoughtText) << c.thought;
  }
}

TEST_F(VisitorPanel, TimeInTheParkIsWholeGameHoursOfFourTimesTheReportedTurns) {
  CPerson* visitor = Visitor();
  Open(visitor);
  ListsProbe* time = ProbeOf(kVisitorTime);
  CParkTime& clock = world_->mMacroAI.mParkTime;
  const uint32_t oldRate = clock.mFunnySecsPerRealSec;
  struct Case {
    uint32_t secondsPerTurn;  // game seconds for four turns
    uint32_t turns;           // since arrival
    int32_t hours;
  };
  const Case cases[] = {
      {14400, 7, 4},    // 7 turns report 1, shown as 4 turns: 4 hours, not 7
      {3600, 20, 5},    // 5 reported, 20 turns: 5 hours
      {900, 28, 1},     // 1.75 hours shown as 1
      {15000, 3, 0},    // under four turns: nothing reported
  };
  world_->mGameTick = 1000;
  for (const Case& c : cases) {
    clock.mFunnySecsPerRealSec = c.secondsPerTurn;
    visitor->mArrivalDate = world_->mGameTick - c.turns;
    Refresh();
    EXPECT_EQ(time->value, c.hours) << c.secondsPerTurn << " " << c.turns;
  }
  clock.mFunnySecsPerRealSec = oldRate;
}

TEST_F(VisitorPanel, TheTitleNamesTheNumberOrRow457AndSteppingWraps) {
  CPerson* numbered = Visitor();
  CPerson* plain = Visitor();
  numbered->mArrivalIndex = 42;
  plain->mArrivalIndex = 0;
  Open(numbered);
  ListsProbe* title = ProbeOf(kVisitorTitle);
  ASSERT_NE(title, nullptr);
  PressOn(kVisitorNext);
  EXPECT_TRUE(IsShowing(plain));
  EXPECT_EQ(title->text, u"row 457");
  PressOn(kVisitorNext);
  EXPECT_TRUE(IsShowing(numbered));
  EXPECT_EQ(title->text, u"row 456 42");
  PressOn(kVisitorPrevious);
  EXPECT_TRUE(IsShowing(plain));
  // The arrow keys step too.
  UI_SendMessage(gVisitorStatusPanel.PanelWindow(), 65546, 9728, 0);
  EXPECT_TRUE(IsShowing(numbered));
}

TEST_F(VisitorPanel, OnlyTheShownVisitorsDeathClosesIt) {
  CPerson* shown = Visitor();
  CPerson* other = Visitor();
  CStaff* guard = Staff(CThing::MODEL_GUARD, u"Gus");
  Open(shown);
  other->KillMe();
  guard->SackMe();
  EXPECT_TRUE(IsShowing(shown));
  shown->KillMe();
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, nullptr);
  world_->DeletePendingThings();

  // A visitor freed without an event: the next refresh closes the panel without reading it.
  CPerson* quiet = Visitor();
  Open(quiet);
  ASSERT_TRUE(IsShowing(quiet));
  FreeSilently(quiet);
  Refresh();
  Dispatch();
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());

  // A visitor's death with another panel open touches nothing.
  CPerson* listed = Visitor();
  CreateAllKidsPanel(nullptr);
  Dispatch();
  listed->KillMe();
  EXPECT_NE(gAllKidsMsgWindow, nullptr);
}

TEST_F(VisitorPanel, OnlyLiveVisitorsOpenIt) {
  CPerson* dead = Visitor();
  dead->KillMe();
  CStaff* handyman = Staff(CThing::MODEL_HANDYMAN, u"Hal");
  CObject* ride = Attraction(3001, 0);
  for (CThing* thing : {static_cast<CThing*>(dead), static_cast<CThing*>(handyman), static_cast<CThing*>(ride)}) {
    CreateVisitorStatusPanel(thing);
    EXPECT_FALSE(gVisitorStatusPanel.IsOpen()) << int{thing->GetModel()};
  }
  CreateVisitorStatusPanel(nullptr);
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
}

TEST_F(VisitorPanel, TheButtonsOpenTheLocatorAndTheListAndAVisitorCannotBeRenamed) {
  CPerson* visitor = Visitor();
  CPerson* other = Visitor();
  Open(visitor);
  // Visitors have no sign: the name editor refuses them.
  gVisitorStatusPanel.Call(SP_SHOW_EDIT_NAME_PANEL);
  EXPECT_EQ(gVisitorStatusPanel.mNameEditor, 0u);

  // The locator follows the shown visitor; the panel gives way.
  PressOn(kVisitorLocate);
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  EXPECT_EQ(StaffPanelUp(), 2);
  EXPECT_EQ(gStaffPanelThing, visitor->GetThingId());
  RemoveStaffPanel();
  Dispatch();

  // The list opens with the visitor chosen.
  Open(other);
  PressOn(kVisitorList);
  EXPECT_FALSE(gVisitorStatusPanel.IsOpen());
  ASSERT_NE(gAllKidsMsgWindow, nullptr);
  InterfaceListControl2* list = UI_FindList(gAllKidsMsgWindow, kAllKidsListId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCurrent(), list->FindData(UI_RowWordOf(other)));
  // Choosing a row there opens this panel on that visitor.
  UI_SendMessage(gAllKidsMsgWindow, 1024, kAllKidsListId, list->FindData(UI_RowWordOf(visitor)));
  Dispatch();
  EXPECT_TRUE(IsShowing(visitor));

  // The visitor-locator key follows the shown visitor while the panel is open, else opens the tab.
  gUIInterface.Screen_PeepLoc();
  Dispatch();
  EXPECT_EQ(gStaffPanelThing, visitor->GetThingId());
  RemoveStaffPanel();
  Dispatch();
  gUIInterface.Screen_PeepLoc();
  EXPECT_EQ(StaffPanelUp(), 2);
  EXPECT_EQ(gStaffPanelThing, 0);
}

}  // namespace
}  // namespace kvl::test
