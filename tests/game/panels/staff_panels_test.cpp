// The staff status panel and the staff room status panel over the kit's park with real staff of
// every kind and staff rooms: stepping, state text, bars, the patrol toggle, firing, renaming, the
// resting list by kind, the turning preview and the list following arrivals, departures and deaths.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/MessageCentre.h"
#include "game/panels/dialogs.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_staffRoomStatus.h"
#include "game/panels/ui_staffStatus.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/sprite_script.h"
#include "game/world/cell_tools.h"
#include "tests/game/panels/status_panel_fixture.h"
#include "tests/kit/staff_sam.h"

namespace kvl::test {
namespace {

// Puts real staff into the kit's park, opens the staff and staff room panels, and checks rows,
// bars, texts and the people themselves after buttons, events and deaths. Member makes a person on
// a map cell and Resting puts them in a room by writing their fields, which tells no panel. A
// panel therefore shows such a change when it opens, at a Refresh, or when Event posts a message.
// The balance values and the script system have to be ready before any staff are made. The chosen
// kind of staff outlives a panel, so SetUp resets it.
int32_t gStaffPanelsCount = 0;
// The iterator hands over nothing but the thing, so the count is kept in a global, which
// StaffCount zeroes before each walk.
int32_t StaffPanelsCounter(CThing*) {
  ++gStaffPanelsCount;
  return 1;
}

class StaffPanels : public StatusPanels {
 protected:
  void SetUp() override {
    // The base has to come first, since the cells gathered below are read from its map.
    StatusPanels::SetUp();
    kit::SamText staff;
    kit::StaffBalanceSam(staff, kit::StaffPoolValues());
    std::string body = staff.Render();
    // Laid over the balance already loaded. A failed parse stops the set-up here, before any
    // member is made.
    ASSERT_EQ(gMainBalance.Parse("staff panels balance", body.data(), LOAD_OVERLAY), 1);
    // Remembers whether the script system was closed beforehand, so that TearDown closes it only
    // if this fixture opened it.
    scriptsOpened_ = !gScriptInitialised;
    SCR_InitScriptSystem();
    // The first list shown is then the handymen's, whichever kind an earlier test chose last.
    gStaffRoomStaffType = 0;
    gStaffRoomMsg406 = 1;
    // Both loops test the size, so the search ends at 60 cells and not merely at the end of a row.
    // Cells flagged as outside are passed over.
    for (int y = 60; y < 110 && cells_.size() < 60; ++y)
      for (int x = 60; x < 110 && cells_.size() < 60; ++x)
        if (!(Cell(x, y)->GetFlag() & MAPFLAG_OUTSIDE)) cells_.push_back(CMap::IdOf(x, y));
    // Member takes a remainder by this size, so an empty list would divide by zero.
    ASSERT_FALSE(cells_.empty());
  }
  void TearDown() override {
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
    // The patrol test leaves a drawing mode and cell mode 54 behind; this line and the next clear
    // both.
    CMouse::AssignDefaultMode();
    LLCC_SystemSetMode(0, true);
    if (scriptsOpened_) SCR_CloseScriptSystem();
    StatusPanels::TearDown();
  }

  // Deals the cells out in turn and starts over at the end: with 60 cells, the 61st member stands
  // on the first again. The null check is an EXPECT because gtest's ASSERT macros cannot be used
  // in a function that returns a value, so a failed creation comes back as null.
  CStaff* Member(uint8_t model, const char16_t* name) {
    CStaff* s = STAFF_MakeGeneric(model, cells_[next_++ % cells_.size()]);
    EXPECT_NE(s, nullptr);
    if (s) s->SetName(name);
    return s;
  }
  // Writes the two fields directly and posts nothing, so an open panel has to be told through
  // Event. Returning the person lets calls be nested.
  static CStaff* Resting(CStaff* s, const CObject* room) {
    s->mState = CStaff::Resting;
    s->mRestArea = room->GetThingId();
    return s;
  }
  static int32_t StaffCount() {
    gStaffPanelsCount = 0;
    UI_IterateThingList(UI_ITER_STAFF, StaffPanelsCounter);
    return gStaffPanelsCount;
  }
  static InterfaceListControl2* RoomList() { return gStaffRoomStatusPanel.List(); }
  // The names in the staff room's list, sorted.
  static std::vector<std::u16string> RoomNames() {
    std::vector<std::u16string> names;
    InterfaceListControl2* list = RoomList();
    for (int32_t row = 0; list && row < list->GetCount(); ++row) {
      LCWord w{};
      list->GetItem(row, 0, &w);
      names.emplace_back(w.text ? w.text : u"");
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Finds the row by the person's own row word and not by name, so two people with the same name
  // are told apart.
  static int32_t RowOfPerson(const CStaff* s) { return RoomList() ? RoomList()->FindData(UI_RowWordOf(s)) : -1; }
  // Reads column 1, where energy is scaled so that 100 percent is 1024.
  static int32_t Energy(int32_t row) {
    LCWord w{};
    RoomList()->GetItem(row, 1, &w);
    return w.number;
  }
  static void KindButton(int32_t id) { UI_SendMessage(RoomList(), 257, id, 1); }
  // 1025 only moves the preview to the row, whereas 1024 for the same list opens the person's own
  // panel.
  static void Pick(int32_t row) { UI_SendMessage(gUIPanelWindow, 1025, kStaffRoomListId, row); }
  // Flag 1 reports an arrival and 0 a departure. The person's state and room have to be written
  // first.
  static void Event(const CStaff* s, int32_t flag) {
    CMsgStaffRoomEvent event(s->GetThingId(), flag);
    CMessageCentre::Get()->PostMessage(&event);
  }
  static InterfaceWindow* Dialog() { return Find(gUIRootWindow, kDialogBoxId); }
  // Covers three outcomes: the slot is empty, its thing is dead, or it now holds something that is
  // not staff. The null test comes first because the other two follow the pointer.
  static bool Gone(ThingId id) {
    CThing* thing = GetThing(id);
    return !thing || thing->IsDead() || !CThing::IsStaff(thing->GetModel());
  }

  std::vector<MapId> cells_;
  size_t next_ = 0;
  bool scriptsOpened_ = false;
};

TEST_F(StaffPanels, OneMemberHidesSteppingAndMoreCycleThroughEveryKind) {
  ASSERT_EQ(StaffCount(), 0);
  CStaff* first = Member(CThing::MODEL_HANDYMAN, u"Hal");
  CreateStaffStatusPanel(first);
  ASSERT_TRUE(gStaffStatusPanel.IsOpen());
  EXPECT_FALSE(Shown(kStaffPreviousButton));
  EXPECT_FALSE(Shown(kStaffNextButton));
  Close();

  Member(CThing::MODEL_MECHANIC, u"Mo");
  Member(CThing::MODEL_ENTERTAINER, u"Eve");
  Member(CThing::MODEL_GUARD, u"Gus");
  Member(CThing::MODEL_RESEARCHER, u"Rex");
  CreateStaffStatusPanel(first);
  EXPECT_TRUE(Shown(kStaffPreviousButton));
  EXPECT_TRUE(Shown(kStaffNextButton));
  Record(kStaffNameId);
  std::set<uint8_t> models;
  std::set<std::u16string> names;
  // Five steps among five people have to return to the start. Five different kinds and names in
  // the sets prove that nobody was skipped or shown twice.
  for (int step = 0; step < 5; ++step) {
    Press(kStaffNextButton);
    models.insert(gStaffRoomPanelThing->GetModel());
    names.insert(gStatusTold[kStaffNameId].text);
  }
  EXPECT_EQ(models.size(), 5u);
  EXPECT_EQ(names, (std::set<std::u16string>{u"Hal", u"Mo", u"Eve", u"Gus", u"Rex"}));
  EXPECT_EQ(gStaffRoomPanelThing, first);  // wrapped round
  // One step back from the first member wraps to the other end, and the step forward has to undo
  // it.
  Press(kStaffPreviousButton);
  Press(kStaffNextButton);
  EXPECT_EQ(gStaffRoomPanelThing, first);

  // The locator key with the panel open follows the member shown.
  gUIInterface.Screen_StaffLoc();
  EXPECT_EQ(gStaffPanelThing, first->GetThingId());
}

TEST_F(StaffPanels, FiguresStateTextAndBars) {
  CStaff* person = Member(CThing::MODEL_HANDYMAN, u"Hal");
  CreateStaffStatusPanel(person);
  for (int32_t id : {kStaffStateText, kStaffEmployedText, kStaffSalary}) ASSERT_NE(Record(id), nullptr) << id;
  struct Case {
    int32_t state;
    bool patrol;
    float happiness, energy;
    // The figure times 1024 / 100, so 50 gives 512. Happiness and energy share one value per case,
    // so both bars are held to the same number.
    int32_t bar;
  };
  // State 1 counts only with a patrol area; without one it reads as state 0.
  const Case cases[] = {{CStaff::Idle, false, 100.0f, 100.0f, 1024},
                        {CStaff::Patrolling, true, 50.0f, 50.0f, 512},
                        {CStaff::Patrolling, false, 0.0f, 0.0f, 0}};
  std::u16string texts[3];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    person->mState = c.state;
    // Set or cancelled in every round, because the same person is used throughout and the area of
    // the second case would otherwise last into the third.
    if (c.patrol)
      person->SetPatrolArea(CMap::IdOf(10, 10), CMap::IdOf(20, 20));
    else
      person->CancelPatrolArea();
    person->mHappiness = c.happiness;
    person->mEnergy = c.energy;
    // The fields were written behind the panel's back, so it has to read them again before the
    // checks.
    Refresh();
    texts[i] = gStatusTold[kStaffStateText].text;
    EXPECT_EQ(Win(kStaffHappinessBar)->GetValue(), c.bar) << i;
    EXPECT_EQ(Win(kStaffEnergyBar)->GetValue(), c.bar) << i;
  }
  EXPECT_FALSE(texts[0].empty());
  EXPECT_NE(texts[1], texts[0]);
  // The third case has the same state value as the second but no patrol area, so it reads like the
  // idle one.
  EXPECT_EQ(texts[2], texts[0]);
  EXPECT_EQ(gStatusTold[kStaffEmployedText].text, Row(443, static_cast<int32_t>(person->GetEmploymentDuration())));
  EXPECT_EQ(gStatusTold[kStaffSalary].value, person->GetSalary());
  // The skill is cut to a whole number before scaling: 33.9 becomes 33, then 33792 / 100 gives
  // 337.
  EXPECT_EQ(Win(kStaffSkillBar)->GetValue(), static_cast<int32_t>(person->GetSkill()) * 1024 / 100);
}

TEST_F(StaffPanels, PatrolToggleReleasedCancelsPressedStartsTheTool) {
  CStaff* person = Member(CThing::MODEL_GUARD, u"Gus");
  // Given before the panel opens, so that the toggle comes up pressed.
  person->SetPatrolArea(CMap::IdOf(10, 10), CMap::IdOf(20, 20));
  CreateStaffStatusPanel(person);
  auto* toggle = dynamic_cast<InterfaceButton*>(Win(kStaffPatrolButton));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->GetState() & 1, 1);
  // The last argument is the toggle's new state. 0 drops the area and leaves the panel open; 1
  // closes it and starts drawing a new area for this person.
  Press(kStaffPatrolButton, 0);
  EXPECT_FALSE(person->HasPatrolArea());
  EXPECT_TRUE(gStaffStatusPanel.IsOpen());

  Press(kStaffPatrolButton, 1);
  EXPECT_FALSE(gStaffStatusPanel.IsOpen());
  // An ASSERT, because the cast on the next line is valid only in the path drawing mode.
  ASSERT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(static_cast<CMMPathDraw*>(gMouseMode)->mCellMode, 54);
  EXPECT_EQ(LLCC_SystemGetMode(), 54);
  EXPECT_EQ(UI_GetSelectedPeep(), person);
}

TEST_F(StaffPanels, FiringAsksOnlyWhenTheSettingSaysSo) {
  struct Case {
    bool confirm;
    int32_t button;  // the question's button chosen: 0 exit, 1 okay
    bool sacked;
  };
  // The -1 stands for no button: without the setting no question appears, so it is never sent.
  const Case cases[] = {{false, -1, true}, {true, 0, false}, {true, 1, true}};
  for (const Case& c : cases) {
    gPlayerSettings.mCurrent.ConfirmDeleteOn = c.confirm ? 1 : 0;
    // Every round needs a new person, as the one before may have been sacked.
    CStaff* person = Member(CThing::MODEL_MECHANIC, u"Mo");
    const ThingId id = person->GetThingId();
    CreateStaffStatusPanel(person);
    Press(kStaffFireButton);
    // The panel closes as soon as the button is pressed, even if the question is then answered
    // with exit.
    EXPECT_FALSE(gStaffStatusPanel.IsOpen()) << c.confirm;
    InterfaceWindow* box = Dialog();
    // The box has to be there exactly when the setting asks for it; a missing question and an
    // unwanted one both stop the test.
    ASSERT_EQ(box != nullptr, c.confirm);
    if (box) {
      EXPECT_FALSE(Gone(id));  // asked, not yet sacked
      UI_SendMessage(box, 256, kDialogButtonId + c.button, 0);
      UI_DispatchMessages(4096);
    }
    EXPECT_EQ(Gone(id), c.sacked) << c.confirm << c.button;
    world_->DeletePendingThings();
  }
}

// The question keeps the person's id: a person gone before the okay is not looked up, and a new
// thing in that slot of the table is no member of staff to sack.
TEST_F(StaffPanels, FiringOkayAfterThePersonWentSacksNobody) {
  gPlayerSettings.mCurrent.ConfirmDeleteOn = 1;
  // A bystander: an okay that fell on some other member would show as this one's death.
  CStaff* keep = Member(CThing::MODEL_HANDYMAN, u"Hal");
  CStaff* person = Member(CThing::MODEL_MECHANIC, u"Mo");
  CreateStaffStatusPanel(person);
  Press(kStaffFireButton);
  InterfaceWindow* box = Dialog();
  ASSERT_NE(box, nullptr);
  // Happens while the question is still open, and the deletion frees the table slot before the
  // visitor is made.
  person->KillMe();
  world_->DeletePendingThings();
  CPerson* visitor = MakeThing<CPerson>(cells_[0]);
  ASSERT_NE(visitor, nullptr);
  UI_SendMessage(box, 256, kDialogButtonId + 1, 0);
  UI_DispatchMessages(4096);
  EXPECT_FALSE(keep->IsDead());
  EXPECT_FALSE(visitor->IsDead());
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(StaffPanels, RenameAcceptEnterAndCancel) {
  enum How { kAccept, kEnter, kCancel };
  for (How how : {kAccept, kEnter, kCancel}) {
    CStaff* person = Member(CThing::MODEL_ENTERTAINER, u"Eve");
    CreateStaffStatusPanel(person);
    Record(kStaffNameId);
    UI_SendMessage(gStaffStatusPanel.NameWindow(), 65542, 0, 0);
    InterfaceWindow* editor = gStaffStatusPanel.NameEditor();
    ASSERT_NE(editor, nullptr);
    auto* box = dynamic_cast<InterfaceEditBox*>(editor->GetWindow(kStaffEditNameBox));
    ASSERT_NE(box, nullptr);
    // The editor starts from the current name. SetText then changes only the box, and the person
    // keeps the old name until the edit is accepted.
    EXPECT_EQ(std::u16string(box->GetText()), u"Eve");
    box->SetText(u"Evelyn");
    // Enter goes to the edit box, whereas accept (-1) and cancel (-2) are commands to the window
    // around it. The first two have to end the same way.
    if (how == kEnter)
      UI_SendMessage(box, 65547, 13, 0);
    else
      UI_SendMessage(editor, 256, how == kAccept ? -1 : -2, 0);
    UI_DispatchMessages(4096);
    EXPECT_EQ(gStaffStatusPanel.NameEditor(), nullptr) << how;
    const std::u16string expected = how == kCancel ? u"Eve" : u"Evelyn";
    EXPECT_EQ(std::u16string(person->GetName()), expected) << how;
    // Checked only after an accepted edit; on cancel the name window need not be told anything
    // again.
    if (how != kCancel) {
      EXPECT_EQ(gStatusTold[kStaffNameId].text, expected) << how;
    }
    Close();
  }
}

TEST_F(StaffPanels, TheRoomListsExactlyTheChosenKindRestingInIt) {
  CObject* room = Place(kStaffRoomType);
  CObject* other = Place(kStaffRoomType);
  Resting(Member(CThing::MODEL_HANDYMAN, u"Hal"), room);
  // Hugo rests in the other room and Hank does not rest at all, so a list that ignored either the
  // room or the state would show an extra handyman.
  Resting(Member(CThing::MODEL_HANDYMAN, u"Hugo"), other);
  Member(CThing::MODEL_HANDYMAN, u"Hank");
  CStaff* mechanic = Resting(Member(CThing::MODEL_MECHANIC, u"Mo"), room);
  Resting(Member(CThing::MODEL_GUARD, u"Gus"), room);
  Resting(Member(CThing::MODEL_GUARD, u"Gil"), room);

  UIMain_GotoStatusPanelForThing(room);
  ASSERT_TRUE(gStaffRoomStatusPanel.IsOpen());
  EXPECT_TRUE(Shown(kStaffRoomPrevious));
  EXPECT_EQ(RoomNames(), std::vector<std::u16string>{u"Hal"});
  // Guards come last on purpose: reopening has to show them, which differs from the handymen the
  // list starts with. The empty kinds between full ones show that old rows are cleared.
  const struct {
    int32_t button;
    std::vector<std::u16string> names;
  } kinds[] = {{kStaffRoomMechanics, {u"Mo"}},
               {kStaffRoomGuards, {u"Gil", u"Gus"}},
               {kStaffRoomResearchers, {}},
               {kStaffRoomEntertainers, {}},
               {kStaffRoomHandymen, {u"Hal"}},
               {kStaffRoomGuards, {u"Gil", u"Gus"}}};
  for (const auto& k : kinds) {
    KindButton(k.button);
    EXPECT_EQ(RoomNames(), k.names) << k.button;
  }
  // The kind stays chosen for the next opening.
  Close();
  UIMain_GotoStatusPanelForThing(room);
  EXPECT_EQ(RoomNames(), (std::vector<std::u16string>{u"Gil", u"Gus"}));

  // Arrivals of the listed kind are added, others not; a departure removes its row.
  KindButton(kStaffRoomMechanics);
  CStaff* newcomer = Resting(Member(CThing::MODEL_MECHANIC, u"Max"), room);
  Event(newcomer, 1);
  // Hob is in the right room but of the wrong kind, and Mel is of the right kind but in the wrong
  // room. Neither may appear.
  Event(Resting(Member(CThing::MODEL_HANDYMAN, u"Hob"), room), 1);
  Event(Resting(Member(CThing::MODEL_MECHANIC, u"Mel"), other), 1);
  EXPECT_EQ(RoomNames(), (std::vector<std::u16string>{u"Max", u"Mo"}));
  // The state changes before the departure is posted, so the person no longer counts as resting
  // when the panel hears of it.
  newcomer->mState = CStaff::Idle;
  Event(newcomer, 0);
  EXPECT_EQ(RoomNames(), std::vector<std::u16string>{u"Mo"});

  // Choosing a row opens that person's own panel.
  UI_SendMessage(gUIPanelWindow, 1024, kStaffRoomListId, RowOfPerson(mechanic));
  EXPECT_TRUE(gStaffStatusPanel.IsOpen());
  EXPECT_EQ(gStaffRoomPanelThing, mechanic);
}

TEST_F(StaffPanels, ThePreviewKeepsItsLookAndARefillRemovesIt) {
  CObject* room = Place(kStaffRoomType);
  CStaff* ann = Resting(Member(CThing::MODEL_HANDYMAN, u"Ann"), room);
  CStaff* bob = Resting(Member(CThing::MODEL_HANDYMAN, u"Bob"), room);
  // Bob has to look different from Ann, or picking him would give the preview no reason to change.
  bob->mSpriteID = ann->mSpriteID + 1;
  UIMain_GotoStatusPanelForThing(room);
  ASSERT_EQ(RoomList()->GetCount(), 2);
  StaffRoomStatusPanel& panel = gStaffRoomStatusPanel;

  Pick(RowOfPerson(ann));
  const int32_t first = panel.mScript;
  ASSERT_NE(first, 0);
  ASSERT_NE(SCR_GetScript(first), nullptr);
  EXPECT_EQ(ScriptFloatVar(*SCR_GetScript(first), 8), 8.0f);
  // A mark on the running script tells whether it was started again.
  SCR_SetFloatVariable(first, 9, 42.0f);
  Pick(RowOfPerson(ann));
  // The same id alone could be a new script in an old slot; the mark of 42 on the next line shows
  // that it is the same run.
  ASSERT_EQ(panel.mScript, first);
  EXPECT_EQ(ScriptFloatVar(*SCR_GetScript(first), 9), 42.0f);

  Pick(RowOfPerson(bob));
  ASSERT_NE(panel.mScript, 0);
  // Compares the mark and not the id, since a restarted script may be given the old id again.
  EXPECT_NE(ScriptFloatVar(*SCR_GetScript(panel.mScript), 9), 42.0f);
  EXPECT_EQ(panel.mSpriteVariant, static_cast<int32_t>(bob->mSpriteID));

  // Copied before the refill, because the panel zeroes its own field and the id is still needed to
  // show that the script has ended.
  const int32_t shown = panel.mScript;
  // Handymen are already the chosen kind, so pressing the button again changes no filter but still
  // refills the list and drops the preview.
  KindButton(kStaffRoomHandymen);
  EXPECT_EQ(panel.mScript, 0);
  EXPECT_EQ(SCR_GetScript(shown), nullptr);
  EXPECT_EQ(panel.mSpriteKind, -1);
}

TEST_F(StaffPanels, EnergyRefreshesOnTheTimerAndGoneStaffLeaveTheList) {
  CObject* room = Place(kStaffRoomType);
  CStaff* ann = Resting(Member(CThing::MODEL_HANDYMAN, u"Ann"), room);
  CStaff* bob = Resting(Member(CThing::MODEL_HANDYMAN, u"Bob"), room);
  CStaff* cid = Resting(Member(CThing::MODEL_HANDYMAN, u"Cid"), room);
  ann->mEnergy = 20.0f;
  UIMain_GotoStatusPanelForThing(room);
  ASSERT_EQ(RoomList()->GetCount(), 3);
  // 20480 / 100, truncated to 204.
  EXPECT_EQ(Energy(RowOfPerson(ann)), 20 * 1024 / 100);
  ann->mEnergy = 100.0f;
  EXPECT_EQ(Energy(RowOfPerson(ann)), 20 * 1024 / 100);  // not before the tick
  Refresh();
  EXPECT_EQ(Energy(RowOfPerson(ann)), 1024);

  // A death the panels hear of removes the row at once; one freed unheard goes at the refresh.
  bob->KillMe();
  EXPECT_EQ(RoomNames(), (std::vector<std::u16string>{u"Ann", u"Cid"}));
  world_->DeletePendingThings();
  // Sets the flag without KillMe, so the panel is told nothing. The row has to go at the refresh,
  // by which time the person has been deleted.
  cid->mDead = 1;
  world_->AddToPendingDeleteList(cid->GetThingId());
  world_->DeletePendingThings();
  Refresh();
  EXPECT_EQ(RoomNames(), std::vector<std::u16string>{u"Ann"});

  // The room removed under its panel closes it.
  room->KillMe();
  EXPECT_FALSE(gStaffRoomStatusPanel.IsOpen());
  world_->DeletePendingThings();
}

}  // namespace
}  // namespace kvl::test
