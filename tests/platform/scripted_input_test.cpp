// Scripted input played by the main loop: clicks, drags, typing, held modifier keys, wheel turns and
// the virtual gamepad's axis values.
#include "platform/scripted_input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "base/config.h"
#include "platform/key_repeat.h"
#include "tests/host/fresh_process.h"
#include "tests/platform/input_recorder.h"

namespace {

using Calls = std::vector<std::string>;

// Runs a script from the configuration through the main loop and compares the calls that the
// recorder noted.
class Scripted : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    kvl::config() = kvl::Config{};
    // Held keys and the scripted pointer live outside the fixture, so they are cleared both before
    // and after each test.
    kvl::ResetKeyDelivery();
    kvl::StopScriptedPointer();
    base = 1;  // the pass a run starts with
    // The recorder counts passes from here, so an entry scripted for base + 2 shows up as @2 in
    // the calls.
    game.passBase = base;
    game.withPass = true;
  }
  void TearDown() override {
    kvl::config() = kvl::Config{};
    kvl::StopScriptedPointer();
    kvl::ResetKeyDelivery();
    SDL_Quit();
  }
  // Leaves out the calls that begin with the prefix; rfind from position 0 matches only at the
  // very start. The tests use it to drop the line that each pass adds.
  Calls Without(const char* prefix) const {
    Calls out;
    for (const std::string& call : game.calls)
      if (call.rfind(prefix, 0) != 0) out.push_back(call);
    return out;
  }

  int base = 0;
  kvl::test::InputRecorder game;
};

TEST_F(Scripted, ClickPressesAndReleasesOnTheNextPass) {
  // The move and the press share the click's own pass, and the release follows one pass later.
  kvl::config().clicks.push_back({base + 2, 100, 50});
  game.RunPasses(4);
  EXPECT_EQ(Without("process"), (Calls{"moved 100,50 0000 @2", "press 100,50 0000 @2 b0", "release 100,50 0000 @3 b0"}));
  float x = 0, y = 0;
  // Starts as true so that the false below must have been written. After the click the pointer
  // stays at its place with the button up.
  bool left = true;
  ASSERT_TRUE(kvl::ScriptedPointer(x, y, left));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_FALSE(left);
}

TEST_F(Scripted, DragTimeline) {
  // 80 pixels in four steps is 20 a pass. The pointer is placed at pass 0 and pressed at pass 2,
  // moves through passes 3 to 6, rests at the end point for two more and lets go at pass 8.
  kvl::config().drags.push_back({base, 10, 10, 90, 10, 4});
  game.RunPasses(11);
  EXPECT_EQ(Without("process"), (Calls{
                                     "moved 10,10 0000 @0",
                                     "moved 10,10 0000 @2",
                                     "press 10,10 0000 @2 b0",
                                     "moved 30,10 0000 @3",
                                     "moved 50,10 0000 @4",
                                     "moved 70,10 0000 @5",
                                     "moved 90,10 0000 @6",
                                     "moved 90,10 0000 @7",
                                     "moved 90,10 0000 @8",
                                     "release 90,10 0000 @8 b0",
                                 }));
}

TEST_F(Scripted, TypingWithShiftForCapitals) {
  // Each character takes two passes, one down and one up: H at 2 and 3, i at 4 and 5. The capital
  // carries the Shift bit 0200 although no Shift key is scripted.
  kvl::config().typing.push_back({base + 2, "Hi", 0});
  kvl::config().typing.push_back({base + 7, "1\r", 1});
  game.RunPasses(12);
  EXPECT_EQ(Without("process"), (Calls{
                                     "down 72 4 0200 @2",
                                     "up 72 4 0200 @3",
                                     "down 105 34 0000 @4",
                                     "up 105 34 0000 @5",
                                     "down 49 18 0000 @7",
                                     "up 49 18 0000 @8",
                                     "down 13 36 0000 @9",
                                     "up 13 36 0000 @10",
                                 }));
}

// What is typed may be a password: the log has its length and first pass, never a character of it.
TEST_F(Scripted, TypedTextIsNotLogged) {
  kvl::config().typing.push_back({base + 2, "Pw9", 0});
  testing::internal::CaptureStderr();
  game.RunPasses(8);
  const std::string err = testing::internal::GetCapturedStderr();
  // The log gives the absolute pass, 3 here, not the number relative to the base that the recorder
  // uses.
  const std::string line = "scripted typing: 3 characters, one every two passes from pass " + std::to_string(base + 2);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  // Single characters are looked for in quotes, because a bare letter could turn up in any word of
  // the log.
  for (const char* typed : {"'P'", "'w'", "'9'", "Pw9"}) EXPECT_EQ(err.find(typed), std::string::npos) << err;
}

TEST_F(Scripted, HeldShiftReachesAClick) {
  // Shift is down from pass 2 to pass 6, so the click at 3 carries 0200 on its release too, while
  // the one at 7 has none. The Shift key makes no call of its own.
  kvl::config().keys.push_back({kvl::ScancodeFromKeyName("shift"), base + 2, base + 6});
  kvl::config().clicks.push_back({base + 3, 5, 6});
  kvl::config().clicks.push_back({base + 7, 5, 6});
  game.RunPasses(9);
  EXPECT_EQ(Without("process"), (Calls{"moved 5,6 0200 @3", "press 5,6 0200 @3 b0", "release 5,6 0200 @4 b0",
                                       "moved 5,6 0000 @7", "press 5,6 0000 @7 b0", "release 5,6 0000 @8 b0"}));
}

TEST_F(Scripted, ScriptedKeysGoThroughDelivery) {
  // Escape then Tab: the second press releases the first without a frame between them.
  kvl::config().keys.push_back({kvl::ScancodeFromKeyName("esc"), base + 1, base + 2});
  // Tab is scripted until pass 6, but Return's press at 4 already released it. When its own
  // release comes nothing is current, so no second "up 9" appears.
  kvl::config().keys.push_back({kvl::ScancodeFromKeyName("tab"), base + 3, base + 6});
  kvl::config().keys.push_back({kvl::ScancodeFromKeyName("return"), base + 4, base + 5});
  game.RunPasses(7);
  EXPECT_EQ(Without("process"), (Calls{"down 27 53 0000 @1", "up 27 53 0000 @2", "down 9 48 0000 @3",
                                       "up 9 48 0000 @4", "down 13 36 0000 @4", "up 13 36 0000 @5"}));
}

TEST_F(Scripted, WheelWithoutAHookTurnsWholeNotches) {
  // Fractions are dropped, not saved up: 1.5 turns one notch, and the 0.5 after it turns none,
  // where a carried half would have made a second notch.
  kvl::config().wheels.push_back({base + 1, 0, 1.5f});
  kvl::config().wheels.push_back({base + 2, 0, 0.5f});
  kvl::config().wheels.push_back({base + 3, 0, -2});
  game.RunPasses(4);
  EXPECT_EQ(Without("process"), (Calls{"wheel 1 @1", "wheel -2 @3"}));
}

TEST(ScriptedValues, KeyNamesAndGamepadAxes) {
  struct Name {
    const char* name;
    int scancode;
  } names[] = {{"esc", 41}, {"escape", 41}, {"tab", 43},   {"return", 40},   {"space", 44},     {"cmd", 227},
               {"command", 227}, {"alt", 226}, {"option", 226}, {"ctrl", 224}, {"control", 224}, {"shift", 225},
               {"F5", 62},  {"no such key", 0}};
  for (const Name& n : names) EXPECT_EQ(kvl::ScancodeFromKeyName(n.name), n.scancode) << n.name;

  // Axes 4 and 5 are stretched from 0..32767 to the full signed range by value x 2 - 32768: 32767
  // gives 32766 and 16384 gives 0. The others are cut to 16 bits, so 40000 becomes 40000 - 65536 =
  // -25536.
  struct Axis {
    int index;
    int32_t value;
    int16_t set;
  } axes[] = {{4, 32767, 32766}, {5, 0, -32768}, {4, 16384, 0}, {0, 40000, -25536}, {1, -5, -5}, {3, 32767, 32767}};
  for (const Axis& a : axes) EXPECT_EQ(kvl::ScriptedAxisValue(a.index, a.value), a.set) << a.index << " " << a.value;

  EXPECT_EQ(kvl::ScriptedMs(30), 1000u);
  // 1 x 1000 / 30 is 33.3, cut to 33.
  EXPECT_EQ(kvl::ScriptedMs(1), 33u);
}

TEST_F(Scripted, VirtualGamepadAttachesAndDetaches) {
  // The second number picks the action: 0 attaches, 1 detaches and 2 sets an axis. An action with
  // no pad attached is logged and the script goes on, both before the attach and after the detach.
  kvl::config().pads.push_back({base + 1, 2, 0, 100});  // nothing attached yet
  kvl::config().pads.push_back({base + 2, 0, 0, 0});
  kvl::config().pads.push_back({base + 3, 2, 4, 32767});
  kvl::config().pads.push_back({base + 4, 1, 0, 0});
  kvl::config().pads.push_back({base + 5, 3, 1, 1});
  testing::internal::CaptureStderr();
  game.RunPasses(6);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("scripted gamepad: none attached (pass " + std::to_string(base + 1) + ")"), std::string::npos);
  EXPECT_NE(log.find("scripted gamepad: attached (pass " + std::to_string(base + 2) + ")"), std::string::npos) << log;
  EXPECT_NE(log.find("scripted gamepad: axis 4 to 32767 (pass " + std::to_string(base + 3) + ")"), std::string::npos);
  EXPECT_NE(log.find("scripted gamepad: detached (pass " + std::to_string(base + 4) + ")"), std::string::npos);
  EXPECT_NE(log.find("scripted gamepad: none attached (pass " + std::to_string(base + 5) + ")"), std::string::npos);
}

// A scripted run on the fixed clock gives the same calls at the same times every time.
TEST(ScriptedRun, RepeatsExactlyOnTheFixedClock) {
  // Both children get the same environment and start as new processes, so no state from this
  // process or from the other run can reach them.
  const std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "33333"}};
  const auto first = kvl::test::RunFreshChild("ScriptedRun.Child", env);
  const auto second = kvl::test::RunFreshChild("ScriptedRun.Child", env);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  // Only the text between the markers is compared, since the test runner's own output around it
  // includes timings.
  const size_t begin = first.out.find("record:");
  ASSERT_NE(begin, std::string::npos) << first.out;
  // The key goes down once at pass 2 and is held to 24, so a press at 20 can only be a repeat.
  EXPECT_NE(first.out.find("down 29 124 0000 @20"), std::string::npos) << "the auto-repeat ran\n" << first.out;
  EXPECT_EQ(first.out.substr(begin, first.out.find("end of record") - begin),
            second.out.substr(begin, second.out.find("end of record") - begin));
}

// Notes the timer's reading for each pass, so that two runs with the same calls but different
// times do not compare equal.
class TimedRecorder : public kvl::test::InputRecorder {
 public:
  bool Process() override {
    calls.push_back("process at " + std::to_string(KellsUtilities::UTimer::GetAbsolute()));
    // True keeps the loop running to the last pass.
    return true;
  }
};

// Run by the test above in a child.
TEST(ScriptedRun, Child) {
  // In an ordinary run nobody reads this record, so the test skips itself unless the parent has
  // set the variable.
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "run in a child";
  ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
  kvl::Config& c = kvl::config();
  // The key, drag and click overlap on purpose of the comparison, and the typing starts after the
  // key is up. Its two characters end at pass 29, inside the 32 passes run below.
  c.keys.push_back({79, 2, 24});
  c.typing.push_back({26, "Ok", 0});
  c.drags.push_back({3, 10, 10, 50, 30, 4});
  c.clicks.push_back({12, 7, 7});
  TimedRecorder game;
  game.withPass = true;
  game.RunPasses(32);
  // The parent cuts the record out by these two marker lines, so their wording has to match what
  // it looks for.
  printf("record:\n");
  for (const std::string& call : game.calls) printf("%s\n", call.c_str());
  printf("end of record\n");
  SDL_Quit();
}

}  // namespace
