// The layout-script builder on the kit's scripts, and window animations with their pacing.
#include <gtest/gtest.h>

#include <vector>

#include "game/interface/InterfaceCursor.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "host/kells_core.h"
#include "tests/game/interface/ui_harness.h"
#include "tests/kit/layout_scripts.h"

namespace {

using uitest::RecordingDrawObject;

// Builds windows from lists of 16-bit script words and checks both the window tree that results
// and how far the script was read, then steps window animations on clocks the tests move by hand.
// The builder tests go through the root window's Build, which leaves its reading position in the
// global gUIScriptPosition, and compare handlers by address; this one forwards to the default
// handler, so installing it changes no behaviour. The animation tests send on-frame messages or
// call doAnimFrame directly, and the clocks have to move before each of those calls.
int32_t PanelHandler(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return w->CallDefaultWindowHandler(m, a, b); }

class Builder : public uitest::Harness {
 protected:
  InterfaceWindow* Build(const std::vector<int16_t>& words, UIWindowCallback handler = nullptr) {
    // The builder takes a pointer and a count of words, not bytes, so the vector's size is passed
    // as it is.
    return root()->Build(words.data(), static_cast<int32_t>(words.size()), handler);
  }
};

TEST_F(Builder, KitScriptsParseToTheirExactLength) {
  for (const auto& script : {kvl::kit::BankruptScript(), kvl::kit::TwoPanelScript(), kvl::kit::EveryOpcodeScript()}) {
    // Parsing and building must agree: the dry parse returns the number of words it consumed and
    // the real build leaves the same number in gUIScriptPosition, so an opcode whose operands are
    // counted differently in the two shows up here.
    EXPECT_EQ(UI_ParseScript(script.data(), static_cast<int32_t>(script.size())), static_cast<int32_t>(script.size()));
    Build(script);
    EXPECT_EQ(gUIScriptPosition, static_cast<int32_t>(script.size()));
  }
}

TEST_F(Builder, BankruptBoxTakesItsFrameFromTheLibrary) {
  auto* frame = new RecordingDrawObject;
  // The frame is registered before the build because the box finds it by name while it is being
  // made; the check below expects this very object, not an equal one.
  DrawObjectLibrary::AddDrawObject(frame, "!frame");
  InterfaceWindow* box = Build(kvl::kit::BankruptScript(), PanelHandler);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetID(), 90);
  EXPECT_EQ(box->GetAttr(), 3u);
  EXPECT_TRUE(box->mPosition.SameAs(CoolRect(174, 500, 1874, 1000)));
  EXPECT_EQ(box->GetDrawObject(), frame);
  EXPECT_EQ(box->mHelpId, -1);
  EXPECT_EQ(box->mHandler, &PanelHandler);
}

TEST_F(Builder, TwoTopLevelWindowsReturnTheSecondWithTheHandler) {
  InterfaceWindow* last = Build(kvl::kit::TwoPanelScript(), PanelHandler);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetID(), 2);
  EXPECT_EQ(last->mHandler, &PanelHandler);
  InterfaceWindow* first = root()->GetWindow(1);
  ASSERT_NE(first, nullptr);
  // With several windows at the top level, only the one returned gets the caller's handler; the
  // first has to be given its own by whoever needs it.
  EXPECT_NE(first->mHandler, &PanelHandler);
}

// A level that ends with a part made by a kind's own opcode answers that part, not the plain window
// made before it, and only that part gets the handler.
TEST_F(Builder, LastCreationOfAKindsOwnOpcodeIsTheAnswer) {
  // Each row gives the kind of the owner window, the opcode run inside it, and the id and kind
  // expected of the part. In the last row, opcode 16 in a window of kind 13 with the word 5 makes
  // light 0x11100005, which is 0x11100000 + 5, of kind 6.
  const struct {
    int16_t ownerKind;
    int16_t op;
    int32_t id;
    int32_t kind;
  } cases[] = {{3, 6, 1, 2},  {3, 7, 2, 2},  {3, 8, 3, 2},  {4, 9, 1, 3},
               {7, 9, 1, 3},  {7, 12, 17, 2}, {12, 14, 1, 2}, {12, 15, 2, 2},
               {13, 16, 0x11100005, 6}};
  int16_t ownerId = 300;
  for (const auto& c : cases) {
    UIScriptWords owner;
    // The owner comes from a script of its own, so the second script starts directly at the
    // owner's level, where its kind's opcodes apply. Ids run upwards from 301 to keep the owners
    // under the shared root distinct.
    owner.Window(c.ownerKind, 1, ++ownerId, {100, 100, 900, 900}).End().End();
    InterfaceWindow* w = Build(owner.words);
    ASSERT_NE(w, nullptr) << c.op;
    UIScriptWords s;
    // Window 77 goes first as a decoy: a builder that remembered only windows made by the general
    // opcode would return it, and give it the handler, instead of the part that follows.
    s.Window(1, 1, 77, {100, 100, 200, 200}).End();
    // Opcodes 12 and 16 take one word ahead of the four rectangle words. Without it the rectangle
    // would be read one word out of step.
    if (c.op == 12 || c.op == 16) {
      s.Word(c.op).Word(c.op == 12 ? 1 : 5).Word(300).Word(300).Word(400).Word(400);
    } else {
      s.Word(c.op).Word(300).Word(300).Word(400).Word(400);
    }
    s.End().End();
    InterfaceWindow* last = w->Build(s.words.data(), static_cast<int32_t>(s.words.size()), PanelHandler);
    ASSERT_NE(last, nullptr) << c.op;
    EXPECT_EQ(last->GetID(), c.id) << c.op;
    EXPECT_EQ(last->WhatAmI(), c.kind) << c.op;
    EXPECT_EQ(last->mHandler, &PanelHandler) << c.op;
    ASSERT_NE(w->GetWindow(77), nullptr) << c.op;
    EXPECT_NE(w->GetWindow(77)->mHandler, &PanelHandler) << c.op;
  }
}

TEST_F(Builder, EveryOpcodeBuildsItsPart) {
  InterfaceWindow* panel = Build(kvl::kit::EveryOpcodeScript());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->mClientRect.SameAs(CoolRect(120, 140, 1080, 880)));
  EXPECT_EQ(panel->mHitRegion, &panel->mPosition);  // shape 0 keeps the window's own rectangle
  InterfaceWindow* scroll = panel->GetWindow(10);
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->WhatAmI(), 3);
  for (int id : {1, 2, 3}) {
    ASSERT_NE(scroll->GetWindow(id), nullptr);
    EXPECT_EQ(scroll->GetWindow(id)->WhatAmI(), 2);
  }
  EXPECT_EQ(scroll->GetWindow(1)->GetAttr(), 0x21u);
  EXPECT_EQ(scroll->GetWindow(3)->GetAttr(), 0x1u);
  // Part 3 arrives with its own callback although Build was given no handler, so the thumb track
  // works without the caller doing anything.
  EXPECT_EQ(scroll->GetWindow(3)->mHandler, &UI_DefaultThumbtrackCallback);
  auto* list = dynamic_cast<InterfaceListControl2*>(panel->GetWindow(11));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetWindow(1)->WhatAmI(), 3);
  EXPECT_EQ(list->GetWindow(1)->GetAttr(), 0x10u);
  EXPECT_TRUE(list->mListRect.SameAs(CoolRect(150, 240, 880, 600)));
  ASSERT_EQ(list->mColumnCount, 2);
  EXPECT_EQ(list->mColumns[1].left, 400);
  EXPECT_EQ(list->mColumns[1].right, 880);
  EXPECT_NE(list->GetWindow(16), nullptr);
  auto* knob = dynamic_cast<InterfaceKnob*>(panel->GetWindow(12));
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->mMinAngle, -1024);
  EXPECT_TRUE(knob->mHitRegion->PointIn(200, 700));
  EXPECT_FALSE(knob->mHitRegion->PointIn(151, 651));
  InterfaceWindow* vary = panel->GetWindow(13);
  EXPECT_NE(vary->GetWindow(1), nullptr);
  EXPECT_NE(vary->GetWindow(2), nullptr);
  InterfaceWindow* lights = panel->GetWindow(14);
  EXPECT_NE(lights->GetWindow(0x11100000), nullptr);
  // The light's number is added to 0x11100000, so the two ids checked are lights 0 and 31 (0x1F),
  // the ends of the range; the death test below shows that 32 is refused.
  EXPECT_NE(lights->GetWindow(0x1110001F), nullptr);
  EXPECT_EQ(lights->GetWindow(0x1110001F)->WhatAmI(), 6);
}

TEST_F(Builder, ScriptsCutShortStopWithoutReadingPastTheirEnd) {
  const std::vector<int16_t> whole = kvl::kit::EveryOpcodeScript();
  // Every proper prefix is tried, so a cut falls inside operands as well as between commands. The
  // position is checked as at most the cut, not equal to it, because a command missing some of its
  // words may leave the rest unread.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    // A copy of exactly the cut length, so a read past it is caught by the sanitizers too.
    std::vector<int16_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    EXPECT_LE(UI_ParseScript(part.data(), static_cast<int32_t>(cut)), static_cast<int32_t>(cut));
    InterfaceWindow* made = root()->Build(part.data(), static_cast<int32_t>(cut), nullptr);
    EXPECT_LE(gUIScriptPosition, static_cast<int32_t>(cut));
    // A short cut may make no window at all, hence the test for null. What was made is removed
    // before the next, longer cut is built into the same root.
    if (made) delete made;
  }
}

TEST_F(Builder, ListOpcodesOnAPlainWindowAreSkipped) {
  UIScriptWords s;
  s.Window(1, 1, 5, {0, 0, 100, 100});
  // Long(77) puts down two words, the low one first, so 77 and 0 together are the operand of 17.
  // Skipping 9 costs just its own word, which is what brings 17 into the command position.
  s.Word(9).Word(17).Long(77).Word(5).Word(5);  // 9's rectangle words are read as commands instead
  s.End();
  // The words 9, 17, 77, 0, 5 leave help id 77 and end the level; the last 5 ends the script.
  InterfaceWindow* w = Build(s.words);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mHelpId, 77);
  EXPECT_EQ(w->GetChild(), nullptr);
}

using BuilderDeathTest = Builder;

// The alias gives these tests a suite name ending in DeathTest, which GoogleTest runs ahead of
// other suites, while keeping the Builder fixture. The threadsafe style runs the test binary again
// for the dying statement, so the fixture is set up afresh in that child. The empty pattern
// accepts whatever the program prints as it stops.
TEST_F(BuilderDeathTest, KindFourteenAndLightThirtyTwoStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UIScriptWords badKind;
  badKind.Window(14, 1, 5, {0, 0, 100, 100}).End().End();
  EXPECT_DEATH(Build(badKind.words), "");
  UIScriptWords badLight;
  badLight.Window(13, 1, 5, {0, 0, 100, 100}).Light(32, {0, 0, 10, 10}).End().End().End();
  EXPECT_DEATH(Build(badLight.words), "");
}

// ---- Animations ----

const UI_RectDelta kAerialSlide[] = {
    {-2, 2, 2, 0}, {-2, 2, 2, 0}, {-2, 2, 2, 0}, {-2, 2, 2, 0}, {-2, 2, 2, 0}, {-2, 2, 2, 0}, {4, -4, -4, 0},
    {4, -4, -4, 0}, {-2, 2, 2, 0}, {-2, 2, 2, 0}, {2, -2, -2, 0}, {2, -2, -2, 0}, {2, -2, -2, 0}, {2, -2, -2, 0},
    {kAnimEnd, 0, 0, 0}};

// The interface's clock hook is a plain function pointer and cannot carry state, so the fake time
// has to live in a global that SetUp resets for each test.
uint64_t gBuildMicros = 0;
uint64_t BuildTestMicros() { return gBuildMicros; }

class Animation : public uitest::Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    gUIAbsoluteClock = &BuildTestMicros;
    gBuildMicros = 5000000;
  }
  void TearDown() override {
    // The real timer goes back before the base class tears down, so that no later test in this
    // program is left on the frozen clock.
    gUIAbsoluteClock = &KellsUtilities::UTimer::GetAbsolute;
    Harness::TearDown();
  }
  // One on-frame message, the clocks moved by the frame's length first.
  void Frame(InterfaceWindow* w, uint32_t ms) {
    // Both clocks move by the same amount, in their own units: a 40 ms frame adds 40000 here and
    // 40 to the harness clock. Moving one alone would make the two disagree about the frame's
    // length.
    gBuildMicros += ms * 1000ull;
    clock.now += ms;
    UI_SendMessage(w, 30, 0, 0);
  }
};

// The deltas in kAerialSlide add up to nothing: for the left edge, -12 + 8 - 4 + 8 = 0. Editing
// one row without balancing it leaves the window displaced. The loop is bounded so that an
// animation that fails to end fails the test instead of hanging it.
TEST_F(Animation, AerialWobbleEndsWhereItBegan) {
  InterfaceWindow* w = Make(nullptr, 1, 100, 100, 300, 200);
  ASSERT_EQ(w->startAnim(kAerialSlide, 0), 1);
  bool moved = false;
  for (int i = 0; i < 40 && w->mAnimating; ++i) {
    Frame(w, 40);
    // A window that never moved would pass the final position check too, so movement along the way
    // is recorded separately.
    moved = moved || !w->mPosition.SameAs(CoolRect(100, 100, 300, 200));
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(w->mAnimating, 0);
  EXPECT_TRUE(w->mPosition.SameAs(CoolRect(100, 100, 300, 200)));
  EXPECT_EQ(w->mAnimDx1, 0);
}

TEST_F(Animation, PacingStepsOncePerLongGapAndEverySecondShortFrame) {
  InterfaceWindow* w = Make(nullptr, 1, 100, 100, 300, 200);
  static const UI_RectDelta kForever[] = {{1, 0, 1, 0}, {kAnimJump, 0, 0, 0}};
  w->startAnim(kForever, -1);
  Frame(w, 1);  // first frame: steps
  const int16_t start = w->mPosition.left;
  Frame(w, 300);  // a 300 ms gap: one step only
  // Lost time is not made up: 300 ms would cover many short frames, yet the window moves by a
  // single delta.
  EXPECT_EQ(w->mPosition.left, start + 1);
  int16_t before = w->mPosition.left;
  for (int i = 0; i < 20; ++i) Frame(w, 16);
  const int steps = w->mPosition.left - before;
  // Twenty short frames at one step in two give about 10. The margin of one either way allows for
  // where in the cycle the earlier frames left the pacing.
  EXPECT_GE(steps, 9);
  EXPECT_LE(steps, 11);
  EXPECT_EQ(w->stopAnim(), 1);
  EXPECT_EQ(w->mAnimating, 0);
}

// The help text's on-frame call comes first, so it sees the window where the pointer found it,
// and only then does the animation step move the window.
class FrameWatchingHelp : public InterfaceHelpText {
 public:
  // The position is noted at the time of the call, and -1 stands for no current window.
  void OnFrame() override { seen.push_back(mCurrentWindow ? mCurrentWindow->mPosition.left : -1); }
  std::vector<int16_t> seen;
};

TEST_F(Animation, TheHelpTextSeesTheFrameBeforeTheAnimationSteps) {
  InterfaceWindow* w = Make(nullptr, 1, 100, 100, 300, 200);
  InterfaceWindow* other = Make(nullptr, 2, 0, 0, 50, 50);
  static const UI_RectDelta kForever[] = {{1, 0, 1, 0}, {kAnimJump, 0, 0, 0}};
  w->startAnim(kForever, -1);
  FrameWatchingHelp help;
  help.mCurrentWindow = w;
  UI_SetHelpTextHandler(&help);
  Frame(w, 1);
  Frame(other, 1);  // another window's frame does not reach the help text
  Frame(w, 300);
  UI_SetHelpTextHandler(nullptr);
  // The first frame notes 100 and then steps to 101; the second notes 101 and steps to 102.
  // Stepping first would give 101 and 102, and a call for the other window would add a third
  // entry.
  EXPECT_EQ(help.seen, (std::vector<int16_t>{100, 101}));
  EXPECT_EQ(w->mPosition.left, 102);
}

// Calling doAnimFrame directly shows its answer: 1 when a delta was applied, 0 when the row was a
// jump. The left edge goes 100, 101, stays at 101 on the jump, then 102, so a looping script
// spends one qualifying tick on each jump.
TEST_F(Animation, JumpTakesItsTargetAtTheNextQualifyingFrame) {
  InterfaceWindow* w = Make(nullptr, 1, 100, 100, 300, 200);
  static const UI_RectDelta kPulse[] = {{1, 0, 0, 0}, {kAnimJump, 0, 0, 0}};
  w->startAnim(kPulse, 0);
  clock.now += 1;
  EXPECT_EQ(w->doAnimFrame(), 1);
  clock.now += 1;
  EXPECT_EQ(w->doAnimFrame(), 0);  // the jump: the target waits for the next tick
  EXPECT_EQ(w->mPosition.left, 101);
  clock.now += 1;
  EXPECT_EQ(w->doAnimFrame(), 1);
  EXPECT_EQ(w->mPosition.left, 102);
}

TEST_F(Animation, TimersAreMadeOnceAndStarted) {
  InterfaceWindow* w = Make(nullptr, 1, 100, 100, 300, 200);
  EXPECT_EQ(w->startAnimTimer(0), 0);
  // Starting a timer that was not set answers 0. A timer may be named by its bare index or with
  // kAnimTimerBase added: both calls reach slot 3, and the second replaces the slice of 50 with
  // 80.
  EXPECT_EQ(w->setAnimTimer(kAnimTimerBase + 3, 50), 1);
  EXPECT_EQ(w->setAnimTimer(3, 80), 1);
  EXPECT_EQ(w->mAnimTimers[3]->mSlice, 80);
  EXPECT_EQ(w->startAnimTimer(3), 1);
  EXPECT_EQ(w->mAnimTimers[3]->mRunning, 1);
  EXPECT_EQ(w->stopAnimTimer(kAnimTimerBase + 3), 1);
}

}  // namespace
