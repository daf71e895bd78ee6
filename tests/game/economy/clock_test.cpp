// The game clock: both of its clocks pause together and come back from a save at the saved readings.
#include "game/economy/clock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/economy/stream_fixture.h"
#include "tests/game/game_clock.h"

namespace kvl::test {
namespace {

using GameClock = StreamTest;

TEST_F(GameClock, PausesBothClocksTogether) {
  CClock clock;
  clock.SetTimeRate(2.0);
  const uint32_t variable = clock.Read(), fixed = clock.ReadFixed();
  clock.Pause();
  EXPECT_NE(clock.GetPauseFlag(), 0);
  AdvanceMs(100);
  EXPECT_EQ(clock.Read(), variable);
  EXPECT_EQ(clock.ReadFixed(), fixed);
  clock.TogglePause();
  EXPECT_EQ(clock.GetPauseFlag(), 0);
  AdvanceMs(10);
  EXPECT_EQ(clock.Read() - variable, 20u);  // the variable clock runs at its rate, the fixed one does not
  EXPECT_EQ(clock.ReadFixed() - fixed, 10u);
}

TEST_F(GameClock, GoesOnFromTheSavedReadings) {
  CClock clock;
  clock.SetTimeRate(2.0);
  AdvanceMs(300);
  clock.PreSave();
  const uint32_t variable = clock.Read(), fixed = clock.ReadFixed();
  ASSERT_TRUE(clock.Save(Open("wb")));
  const std::string bytes = Close();
  ASSERT_EQ(bytes.size(), 8u);
  uint32_t words[2];
  std::memcpy(words, bytes.data(), 8);
  EXPECT_EQ(words[0], variable);
  EXPECT_EQ(words[1], fixed);

  AdvanceMs(5000);
  CClock loaded;
  ASSERT_TRUE(loaded.Load(Open("rb")));
  Close();
  loaded.PostLoad();
  EXPECT_EQ(loaded.Read(), variable);
  EXPECT_EQ(loaded.ReadFixed(), fixed);
  AdvanceMs(7);
  EXPECT_EQ(loaded.Read() - variable, 7u);
  EXPECT_EQ(loaded.ReadFixed() - fixed, 7u);

  // A stream cut after the first clock fails the load.
  Write(bytes.substr(0, 6));
  EXPECT_FALSE(loaded.Load(Open("rb")));
  Close();
}

}  // namespace
}  // namespace kvl::test
