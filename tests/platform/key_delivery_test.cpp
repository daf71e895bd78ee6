// Key delivery: one key at a time, keys held together, stray releases, Alt+Enter, Command-Q and
// the auto-repeat on the scripted clock.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "base/config.h"
#include "platform/key_repeat.h"
#include "platform/scripted_input.h"
#include "tests/platform/input_recorder.h"

namespace {

using Calls = std::vector<std::string>;

constexpr int kA = 4, kB = 5, kW = 26, kD = 7, kRight = 79, kReturn = 40, kQ = 20, kPrint = 70;

std::vector<uint8_t> gStray;
bool TogetherWasd(uint8_t mac) { return mac == 13 || mac == 2; }  // W and D
void RecordStray(uint8_t mac) { gStray.push_back(mac); }

class KeyDelivery : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    kvl::ResetKeyDelivery();
    kvl::config() = kvl::Config{};
    kvl::gPortKeyTogether = nullptr;
    kvl::gPortStrayKeyUp = nullptr;
    kvl::gPortReleaseKeyA = false;
    gStray.clear();
  }
  void TearDown() override {
    kvl::gPortKeyTogether = nullptr;
    kvl::gPortStrayKeyUp = nullptr;
    kvl::gPortReleaseKeyA = false;
    kvl::ResetKeyDelivery();
    kvl::config() = kvl::Config{};
    SDL_Quit();
  }
  void Down(int scancode, uint16_t mods = 0, bool repeat = false) { kvl::KeyDown(game, scancode, mods, repeat); }
  void Up(int scancode) { kvl::KeyUp(game, scancode); }

  kvl::test::InputRecorder game;
};

TEST_F(KeyDelivery, OneKeyAtATimeReleasesTheOldKeyInAFrameOfItsOwn) {
  kvl::gPortReleaseKeyA = true;
  Down(kA);
  Down(kB);
  Up(kB);
  EXPECT_EQ(game.calls, (Calls{"down 97 0 0000", "up 97 0 0000", "process", "down 98 11 0000", "up 98 11 0000"}));
  // The A key (Mac code 0) counts as down only with the switch on.
  kvl::gPortReleaseKeyA = false;
  game.calls.clear();
  Down(kA);
  Down(kB);
  EXPECT_EQ(game.calls, (Calls{"down 97 0 0000", "down 98 11 0000"}));
}

TEST_F(KeyDelivery, AFalseFrameEndsTheLoopBeforeTheNewKey) {
  Down(kB);
  game.processAnswer = false;
  Down(kD);
  EXPECT_EQ(game.calls, (Calls{"down 98 11 0000", "up 98 11 0000", "process"}));
  EXPECT_FALSE(game.mRunning);
}

TEST_F(KeyDelivery, StrayReleaseCallsTheHookAndReleasesTheCurrentKey) {
  kvl::gPortStrayKeyUp = RecordStray;
  Down(kB);
  Up(kD);
  EXPECT_EQ(game.calls, (Calls{"down 98 11 0000", "up 98 11 0000"}));
  EXPECT_EQ(gStray, (std::vector<uint8_t>{2}));
  // With nothing current the stray key only reaches the hook; a key without a Mac code not even that.
  Up(kB);
  Up(kPrint);
  EXPECT_EQ(gStray, (std::vector<uint8_t>{2, 11}));
}

TEST_F(KeyDelivery, KeysHeldTogetherStaySideBySide) {
  kvl::gPortKeyTogether = TogetherWasd;
  kvl::gPortStrayKeyUp = RecordStray;
  Down(kW);
  Down(kD);
  ASSERT_EQ(kvl::HeldKeys().size(), 1u);
  EXPECT_EQ(kvl::HeldKeys()[0].scancode, kW);
  EXPECT_EQ(kvl::CurrentKey().scancode, kD);
  Up(kW);
  EXPECT_EQ(game.calls, (Calls{"down 119 13 0000", "down 100 2 0000", "up 119 13 0000"}));
  EXPECT_TRUE(kvl::HeldKeys().empty());
  EXPECT_EQ(kvl::CurrentKey().scancode, kD);
  // A key that is not held together releases both the held keys and the current one.
  Down(kW);
  game.calls.clear();
  Down(kB);
  EXPECT_EQ(game.calls, (Calls{"up 100 2 0000", "up 119 13 0000", "process", "down 98 11 0000"}));
  EXPECT_TRUE(gStray.empty());
}

TEST_F(KeyDelivery, HeldKeysThatAreUpAreSweptInOrder) {
  kvl::gPortKeyTogether = TogetherWasd;
  Down(kW);
  Down(kD);
  game.calls.clear();
  kvl::HeldKeySweep(game);  // SDL reports every key up without a keyboard
  EXPECT_EQ(game.calls, (Calls{"up 119 13 0000"}));
  EXPECT_TRUE(kvl::HeldKeys().empty());
}

TEST_F(KeyDelivery, AltEnterTogglesFullScreenAndShiftAltEnterIsReturn) {
  Down(kReturn, SDL_KMOD_LALT);
  Down(88, SDL_KMOD_RALT);
  EXPECT_TRUE(game.calls.empty());
  Down(kReturn, SDL_KMOD_LALT | SDL_KMOD_LSHIFT);
  EXPECT_EQ(game.calls, (Calls{"down 13 36 0a00"}));
}

TEST_F(KeyDelivery, RepeatsModifiersAndUnknownKeysAreNotDelivered) {
  Down(kB, 0, true);
  Down(225);
  Down(57);
  EXPECT_TRUE(game.calls.empty());
  Down(kB);
  Down(kPrint);  // releases the current key, delivers nothing
  EXPECT_EQ(game.calls, (Calls{"down 98 11 0000", "up 98 11 0000", "process"}));
  EXPECT_EQ(kvl::AutoRepeatKey().scancode, 0);
}

TEST_F(KeyDelivery, CommandQGoesToTheCommandHandler) {
  Down(kQ, SDL_KMOD_LGUI);
  EXPECT_EQ(game.calls, (Calls{"command 3"}));
  // Without a handler of its own the game's loop ends.
  KellsUtilities::UGamework plain(0);
  kvl::KeyDown(plain, kQ, SDL_KMOD_RGUI, false);
  EXPECT_FALSE(plain.mRunning);
}

TEST_F(KeyDelivery, CharactersOfSpecialKeysAndLayoutKeys) {
  struct Case {
    int scancode;
    uint16_t mods;
    char character;
  } cases[] = {{40, 0, 13},  {41, 0, 27},  {42, 0, 8},  {43, 0, 9},  {73, 0, 5},   {74, 0, 1},
               {75, 0, 11},  {76, 0, 127}, {77, 0, 4},  {78, 0, 12}, {79, 0, 29},  {80, 0, 28},
               {81, 0, 31},  {82, 0, 30},  {88, 0, 3},  {58, 0, 16}, {69, 0, 16},  {4, 0, 'a'},
               {4, SDL_KMOD_LSHIFT, 'A'},  {30, 0, '1'}, {44, 0, ' '}, {227, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(kvl::KeyCharacter(c.scancode, c.mods), c.character) << c.scancode;
}

TEST_F(KeyDelivery, ScriptedHeldKeyRepeatsAfterHalfASecondThenEveryPass) {
  const int base = 1;  // the pass a run starts with
  kvl::config().keys.push_back({kRight, base + 1, base + 21});
  game.passBase = base;
  game.withPass = true;
  game.RunPasses(24);
  // Scripted time is pass x 1000 / 30 ms: the first repeat comes 500 ms after the press.
  int first = 2;
  while (kvl::ScriptedMs(base + first) < kvl::ScriptedMs(base + 1) + 500) ++first;
  Calls expected = {"down 29 124 0000 @1"};
  for (int p = first; p < 21; ++p) {
    expected.push_back("up 29 124 0000 @" + std::to_string(p));
    expected.push_back("down 29 124 0000 @" + std::to_string(p));
  }
  expected.push_back("up 29 124 0000 @21");
  Calls typing;
  for (const std::string& call : game.calls)
    if (call.rfind("process", 0) != 0) typing.push_back(call);
  EXPECT_EQ(typing, expected);
  EXPECT_GE(first, 16);
  EXPECT_LE(first, 17);
}

}  // namespace
