// The main loop over pushed SDL events, without a window.
#include "platform/gamework.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"

namespace {

using KellsUtilities::MouseButton;
using KellsUtilities::UEvent;

// Handlers and hook lambdas append here in call order, so one comparison checks both which calls
// came and their sequence. Being a global, it can be reached by the hooks, which are lambdas
// without captures.
std::vector<std::string> gCalls;

// The default button of -1 leaves out the suffix: a move gives "moved 30,40", while a press with
// button 0 gives "down 30,40 b0".
std::string At(const char* what, const UEvent& e, int button = -1) {
  std::string s = std::string(what) + " " + std::to_string(e.mPosition.h) + "," + std::to_string(e.mPosition.v);
  if (button >= 0) s += " b" + std::to_string(button);
  return s;
}

// Provides every handler the loop calls, recording each.
class RecordingGame : public KellsUtilities::UGamework {
 public:
  RecordingGame() : UGamework(0) {}
  bool Initialise() override {
    gCalls.push_back("initialise");
    return initialiseAnswer;
  }
  void Shutdown() override { gCalls.push_back("shutdown"); }
  bool Process() override {
    // The pass number is recorded with the call, so the expected list also checks the numbering
    // the game sees during a pass.
    gCalls.push_back("process " + std::to_string(kvl::CurrentPass()));
    return true;
  }
  void HandleCommand(int command, uint32_t) override { gCalls.push_back("command " + std::to_string(command)); }
  void HandleMouseMoved(const UEvent& e) override { gCalls.push_back(At("moved", e)); }
  void HandleMouseDown(const UEvent& e, MouseButton b) override { gCalls.push_back(At("down", e, b)); }
  void HandleMouseUp(const UEvent& e, MouseButton b) override { gCalls.push_back(At("up", e, b)); }
  void HandleMouseWheel(const UEvent& e, int notches) override { gCalls.push_back("wheel " + std::to_string(notches)); }
  void HandleActivateWindow(GrafPort*, bool active) override { gCalls.push_back(active ? "active" : "inactive"); }

  bool initialiseAnswer = true;
};

// Overrides Process alone, so a test can see what the base class does with a command when the game
// brings no handler for it.
class ProcessOnlyGame : public KellsUtilities::UGamework {
 public:
  ProcessOnlyGame() : UGamework(0) {}
  bool Process() override {
    gCalls.push_back("process");
    return true;
  }
};

class MainLoop : public testing::Test {
 protected:
  // Hooks and calls are cleared before each test because both are process-wide. Tests push their
  // events before Run; with the limit of one pass, Run hands those events out, calls Process once
  // and returns.
  void SetUp() override {
    ClearHooks();
    // The events subsystem alone is enough for the queue, so no display is needed.
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    gCalls.clear();
    kvl::config().frames = 1;
  }
  // The hooks are cleared again so that no lambda of this test stays installed for the next one.
  // SDL_Quit balances the SDL_Init in SetUp.
  void TearDown() override {
    ClearHooks();
    SDL_Quit();
  }
  // The start-up sets these once for the process; each test sets only its own.
  static void ClearHooks() {
    kvl::gPortPointerLeft = nullptr;
    kvl::gPortDragStart = nullptr;
    kvl::gPortDragMove = nullptr;
    kvl::gPortDragGoing = nullptr;
    kvl::gPortDragEnd = nullptr;
    kvl::gPortWheel = nullptr;
    kvl::gPortPinch = nullptr;
    kvl::gPortPadAxis = nullptr;
    kvl::gPortPadButton = nullptr;
    kvl::gPortPadGone = nullptr;
  }

  // SDL_PushEvent takes a non-const pointer but copies the event into its queue, so callers may
  // pass a local that goes out of scope right after.
  static void Push(const SDL_Event& e) { ASSERT_TRUE(SDL_PushEvent(const_cast<SDL_Event*>(&e))) << SDL_GetError(); }
  static void Button(SDL_EventType type, int button, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = static_cast<Uint8>(button);
    // Derived from the type so that the two fields cannot contradict each other.
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void Plain(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    Push(e);
  }
};

TEST_F(MainLoop, PassLimitRunsExactlyThatManyPasses) {
  kvl::config().frames = 3;
  RecordingGame game;
  testing::internal::CaptureStderr();
  game.Run();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "process 1", "process 2", "process 3", "shutdown"}));
  EXPECT_NE(log.find("stopping after 3 passes (the launcher's limit)"), std::string::npos) << log;
}

TEST_F(MainLoop, EveryRunStartsAtPassOne) {
  kvl::config().frames = 2;
  for (int run = 0; run < 2; ++run) {
    gCalls.clear();
    RecordingGame game;
    game.Run();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "process 1", "process 2", "shutdown"})) << run;
  }
  // With a limit of 2, Process saw passes 1 and 2, and the counter reads 3 once the loop has
  // ended.
  EXPECT_EQ(kvl::CurrentPass(), 3);  // the last pass's number stays readable after the run
}

// Shutdown is paired with a successful Initialise: when that answers false, Run returns without a
// pass and without Shutdown.
TEST_F(MainLoop, InitialiseFalseRunsNoPassAndNoShutdown) {
  RecordingGame game;
  game.initialiseAnswer = false;
  game.Run();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise"}));
}

TEST_F(MainLoop, QuitStopsAGameWithoutACommandHandlerAtOnce) {
  // Replaces the fixture's limit of one pass, so that the quit event is what ends this run.
  kvl::config().frames = 0;
  Plain(SDL_EVENT_QUIT);
  ProcessOnlyGame game;
  game.Run();
  // This game records its Process calls, so an empty list means that the quit took effect before
  // the first one.
  EXPECT_TRUE(gCalls.empty());
  EXPECT_FALSE(game.mRunning);
}

TEST_F(MainLoop, QuitGoesToTheGamesCommandHandler) {
  Plain(SDL_EVENT_WINDOW_CLOSE_REQUESTED);
  RecordingGame game;
  game.Run();
  // Closing the window arrives as command 3. The recording handler does nothing to stop the loop,
  // so pass 1 still runs and the pass limit ends the run.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "command 3", "process 1", "shutdown"}));
}

TEST_F(MainLoop, ButtonsMapToTheGamesButtons) {
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 10, 20);
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_MIDDLE, 11.75f, 21);
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_RIGHT, 12, 22);
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_X1, 13, 23);
  Button(SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_RIGHT, 14, 24);
  RecordingGame game;
  game.Run();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "down 10,20 b0", "down 11,21 b2", "down 12,22 b1",
                                              "up 14,24 b1", "process 1", "shutdown"}));
}

// All three conditions must hold. A distance of 6.0 and a time of 250 still pass, while 6.5 or 300
// fails, and a false first argument refuses even a drag of zero length and time.
TEST(FreeDrag, ClickOnlyWhenAllowedShortAndSoon) {
  EXPECT_TRUE(kvl::FreeDragIsClick(true, 4.0f, 200));
  EXPECT_TRUE(kvl::FreeDragIsClick(true, 6.0f, 250));
  EXPECT_FALSE(kvl::FreeDragIsClick(true, 4.0f, 300));
  EXPECT_FALSE(kvl::FreeDragIsClick(true, 6.5f, 100));
  EXPECT_FALSE(kvl::FreeDragIsClick(false, 0.0f, 0));
}

TEST_F(MainLoop, QuickFreeDragReachesTheGameAsAClickAtThePress) {
  kvl::gPortDragStart = [](int, uint16_t) { return 2; };
  kvl::gPortDragGoing = [] { return true; };
  kvl::gPortDragEnd = [] { gCalls.push_back("drag end"); };
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 30, 40);
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  // A step of (2, -2) is about 2.8 long, within the 6.0 that still counts as a click. The press
  // and release positions lie about 28 apart, so measuring between those would refuse it.
  motion.motion.xrel = 2;
  motion.motion.yrel = -2;
  Push(motion);
  Button(SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT, 50, 60);
  RecordingGame game;
  game.Run();
  // The drag is ended before the game hears of a click. Move, press and release then all carry the
  // press position 30,40, not the release position 50,60.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "drag end", "moved 30,40", "down 30,40 b0", "up 30,40 b0",
                                              "process 1", "shutdown"}));
}

TEST_F(MainLoop, FocusLossEndsAFreeDragThenTellsThePadsAndTheGame) {
  kvl::gPortDragStart = [](int, uint16_t) { return 1; };
  // Keeps answering true even after the end hook has run, so the release below has to be swallowed
  // without help from this hook.
  kvl::gPortDragGoing = [] { return true; };
  kvl::gPortDragEnd = [] { gCalls.push_back("drag end"); };
  kvl::gPortPadGone = [] { gCalls.push_back("pad gone"); };
  Button(SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_BUTTON_LEFT, 30, 40);
  Plain(SDL_EVENT_WINDOW_FOCUS_LOST);
  Button(SDL_EVENT_MOUSE_BUTTON_UP, SDL_BUTTON_LEFT, 30, 40);  // swallowed: the drag had ended
  RecordingGame game;
  game.Run();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "drag end", "pad gone", "inactive", "process 1", "shutdown"}));
}

TEST_F(MainLoop, PreciseWheelGoesToTheHookAndNoWholeNotchToTheGame) {
  // Static, because the hook lambda has no capture and could not reach an ordinary local.
  static bool precise = false;
  kvl::gPortWheel = [](float, float, bool p, uint16_t, uint64_t) {
    precise = p;
    return false;
  };
  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.x = 0.5f;
  wheel.wheel.y = 0;
  Push(wheel);
  RecordingGame game;
  game.Run();
  // A step of 0.5 is not a whole notch, which is what marks the wheel as precise. The hook answers
  // false, yet the game still gets no wheel call.
  EXPECT_TRUE(precise);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"initialise", "process 1", "shutdown"}));
}

}  // namespace
