// Buttons and check-button groups driven by device messages.
#include "game/interface/InterfaceButton.h"
#include "tests/game/interface/widget_support.h"

using namespace uitest;

namespace {

// Sends press, release, enter and leave messages straight to buttons and checks what their parent
// panel is told: 256 for a click, 65545 and 65544 while an auto-repeat button is held, 257 for a
// change in a group. Settle comes after the windows are made and before the first input, so the
// trace read through To holds the messages of the test itself. Time stands still unless a test
// moves clock.now, which decides both the repeat and whether two presses count as a double click.
// The group tests reuse these helpers on buttons placed inside a check-button group.
class Buttons : public Harness {
 protected:
  InterfaceButton* MakeButton(InterfaceWindow* parent, int32_t id, uint32_t extra) {
    // The cast relies on kind 2 being a button. The rectangle is the same for all of them and
    // contains the point 150,120 that Press and Release use; overlapping does no harm because
    // Deliver names its window.
    auto* b = static_cast<InterfaceButton*>(parent->CreateObject(2, UIATTR_SHOWN | extra, id, 100, 100, 200, 150));
    return b;
  }
  void Press(InterfaceWindow* b) { Deliver(b, 65541, 0, At(150, 120)); }
  void Release(InterfaceWindow* b) { Deliver(b, 65540, 0, At(150, 120)); }
  void Frame(InterfaceWindow* b) {
    UI_SendMessage(b, 30, 0, 0);
    // Pumping hands over what the frame step posted, so the panel's trace is up to date when the
    // test reads it.
    Pump();
  }
};

// The first report needs at least 500 ms: nothing at 499, 65545 at 500. Repeats need more than 125
// ms since the last report: nothing at 125, 65544 at 126, and a second one 126 ms later. Once the
// hold has reported, the release sends no 256, so a panel must act on the repeat messages and not
// wait for a click.
TEST_F(Buttons, HeldAutoRepeatStartsAfterTheDelayRepeatsAndReportsNoClick) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, UIATTR_AUTOREPEAT);
  Settle();
  Press(b);
  clock.now += 499;
  Frame(b);
  EXPECT_TRUE(To(panel, {65545, 65544}).empty());
  clock.now += 1;
  Frame(b);
  EXPECT_EQ(To(panel, {65545, 65544}), (std::vector<TracedMessage>{{panel, 65545, 5, 0}}));
  clock.now += 125;
  Frame(b);
  EXPECT_EQ(To(panel, {65544}).size(), 0u);  // not strictly more than the interval
  clock.now += 1;
  Frame(b);
  clock.now += 126;
  Frame(b);
  EXPECT_EQ(To(panel, {65544}).size(), 2u);
  Release(b);
  EXPECT_TRUE(To(panel, {256}).empty());
}

TEST_F(Buttons, WithoutAutoRepeatTheFrameStepPostsNothing) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, 0);
  Settle();
  Press(b);
  // Well past the 500 ms delay, so it is the missing attribute and not the time that keeps the
  // button quiet.
  clock.now += 2000;
  Frame(b);
  Release(b);
  EXPECT_TRUE(To(panel, {65545, 65544}).empty());
  EXPECT_EQ(To(panel, {256}), (std::vector<TracedMessage>{{panel, 256, 5, 0}}));
}

TEST_F(Buttons, LeavingCancelsTheClickAndComingBackRestoresIt) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, 0);
  Settle();
  Press(b);
  EXPECT_EQ(b->GetState(), 2);
  // Leaving drops the pressed look (state 2) at once but the hold is remembered: the enter message
  // in the second half brings state 2 back without a new press, and the release then counts as one
  // click.
  Deliver(b, 65538, 0, 0);
  EXPECT_EQ(b->GetState(), 0);
  Release(b);
  EXPECT_TRUE(To(panel, {256}).empty());

  Press(b);
  Deliver(b, 65538, 0, 0);
  Deliver(b, 65537, At(150, 120), 0);
  EXPECT_EQ(b->GetState(), 2);
  Release(b);
  EXPECT_EQ(To(panel, {256}).size(), 1u);
}

TEST_F(Buttons, ASecondDeviceButtonIsHandledAsByAPlainWindow) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, 0);
  Settle();
  Deliver(b, 65541, 1, At(150, 120));
  EXPECT_EQ(b->GetState(), 0);
  // Held buttons are kept as bits, so device button 1 gives 1 << 1 = 2. The plain window handling
  // records it while the button's own state stays 0.
  EXPECT_EQ(b->mHeldButtons, 2u);
  Deliver(b, 65540, 1, At(150, 120));
  EXPECT_TRUE(To(panel, {256}).empty());
}

// Counts how often the interface asks the help handler to show the pointed window's help again.
class UpdateCountingHelp : public InterfaceHelpText {
 public:
  void Update() override { ++updates; }
  int updates = 0;
};

TEST_F(Buttons, AToggleReportsItsNewStateAndHasItsHelpShownAgain) {
  UpdateCountingHelp help;
  UI_SetHelpTextHandler(&help);
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, UIATTR_TOGGLE);
  InterfaceButton* plain = MakeButton(panel, 6, 0);
  Settle();
  Press(b);
  Release(b);
  EXPECT_EQ(help.updates, 1);
  // Without this gap the second press would fall at the same moment as the first and could be
  // taken for a double click.
  clock.now += 1000;  // no double click
  Press(b);
  Release(b);
  EXPECT_EQ(help.updates, 2);
  EXPECT_EQ(To(panel, {256}), (std::vector<TracedMessage>{{panel, 256, 5, 1}, {panel, 256, 5, 0}}));
  clock.now += 1000;
  Press(plain);
  Release(plain);
  EXPECT_EQ(help.updates, 2);  // a plain button's help does not change with a click
  UI_SetHelpTextHandler(nullptr);
}

TEST_F(Buttons, FramesHelpAndDisabledLook) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, 0);
  auto* frame = new RecordingDrawObject();
  b->SetDrawObject(frame);
  b->mHelpId = 10;
  b->mHelpId2 = 11;
  EXPECT_EQ(b->GetHelpText(), 10);
  b->SetState(1, 1);
  EXPECT_EQ(b->GetHelpText(), 11);
  EXPECT_EQ(b->CalcFrame(), 5);
  // The highlight turns frame 5 into 3 for the same state, and disabling overrides both with frame
  // 1. The state itself survives, which is why setting 1 again at the end reports no change.
  b->HiLight(1, 1);
  EXPECT_EQ(b->CalcFrame(), 3);
  b->Enable(0);
  EXPECT_EQ(b->CalcFrame(), 1);
  ASSERT_FALSE(frame->seen.empty());
  EXPECT_EQ(frame->seen.back().mask, 0x1u);
  EXPECT_EQ(frame->seen.back().change.frame, 1);
  EXPECT_EQ(b->SetState(1, 1), 0);  // unchanged
}

TEST_F(Buttons, TextColourFollowsTheState) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceButton* b = MakeButton(panel, 5, 0);
  auto* client = new RecordingDrawObject();
  b->SetClientDrawObject(client);
  b->SetState(1, 0);
  // This reference points into the recorder's list, and the next SetState may add an entry and
  // move the list's storage. Later checks therefore ask for back() again.
  const auto& seen = client->seen.back();
  EXPECT_EQ(seen.mask, 0x4C000u);
  EXPECT_EQ(seen.text.colour[3], 0xFF);
  EXPECT_EQ(seen.text.colour[0], 0);  // the down colour is opaque black
  EXPECT_EQ(seen.text.offsetX, 1);
  b->SetState(2, 0);
  EXPECT_EQ(client->seen.back().text.offsetX, 2);
  EXPECT_EQ(client->seen.back().text.colour[0], 0xFF);
}

class Groups : public Buttons {
 protected:
  InterfaceCheckButtons* MakeGroup(InterfaceWindow* panel, uint32_t extra) {
    auto* g = static_cast<InterfaceCheckButtons*>(panel->CreateObject(8, UIATTR_SHOWN | extra, 7, 0, 0, 400, 400));
    // Both children are toggles, since the group's selection rests on their on and off states.
    // Their order matters: a radio group starts with the first one made.
    MakeButton(g, 1, UIATTR_TOGGLE);
    MakeButton(g, 2, UIATTR_TOGGLE);
    return g;
  }
  void Click(InterfaceWindow* b) {
    clock.now += 1000;
    Press(b);
    Release(b);
  }
};

TEST_F(Groups, ARadioGroupKeepsItsSelection) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceCheckButtons* g = MakeGroup(panel, UIATTR_RADIO);
  Settle();
  EXPECT_EQ(g->GetCurrent(), 1);  // the first button is chosen when the group is made
  auto* second = static_cast<InterfaceButton*>(g->GetWindow(2));
  Click(second);
  // The old choice is reported off before the new one is reported on, so a panel handling these in
  // turn passes through a moment with nothing chosen.
  EXPECT_EQ(To(panel, {257}), (std::vector<TracedMessage>{{panel, 257, 1, 0}, {panel, 257, 2, 1}}));
  Trace().clear();
  Click(second);
  EXPECT_TRUE(To(panel, {257}).empty());
  EXPECT_EQ(g->GetCurrent(), 2);
  // A toggle clicked by itself would have gone back to 0; in a radio group the chosen button stays
  // on, and the panel hears nothing.
  EXPECT_EQ(second->GetState(), 1);
}

TEST_F(Groups, APlainGroupClearsItsSelection) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceCheckButtons* g = MakeGroup(panel, 0);
  Settle();
  EXPECT_EQ(g->GetCurrent(), -1);
  auto* first = static_cast<InterfaceButton*>(g->GetWindow(1));
  Click(first);
  Click(first);
  EXPECT_EQ(To(panel, {257}), (std::vector<TracedMessage>{{panel, 257, 1, 1}, {panel, 257, 1, 0}}));
  EXPECT_EQ(g->GetCurrent(), -1);
}

// SetCurrent returns the previous selection, or -1 when it refuses. The first call also returns
// -1, because nothing was selected before it, so -1 alone does not mean failure; GetCurrent tells
// the two apart. Moving from 2 to 1 returns 2 and switches button 2 off.
TEST_F(Groups, SetCurrentRefusesTheCurrentAndStrangers) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 800, 600);
  InterfaceCheckButtons* g = MakeGroup(panel, 0);
  Settle();
  EXPECT_EQ(g->SetCurrent(2), -1);
  EXPECT_EQ(g->GetCurrent(), 2);
  EXPECT_EQ(g->SetCurrent(2), -1);
  EXPECT_EQ(g->SetCurrent(9), -1);
  EXPECT_EQ(g->GetCurrent(), 2);
  EXPECT_EQ(g->SetCurrent(1), 2);
  EXPECT_EQ(static_cast<InterfaceButton*>(g->GetWindow(2))->GetState(), 0);
}

}  // namespace
