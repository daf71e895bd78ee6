// The chain of game clocks over the fixed clock: rates, pausing, fixed frames and the saved offset.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/shell/clocks.h"
#include "tests/game/game_clock.h"
#include "tests/host/roots_fixture.h"
#include "studio/QdFile.h"

namespace {

using kvl::test::AdvanceMs;

TEST(GameClocks, RateStepsAndLimits) {
  CVariableTime up;
  const double rates[] = {1.25, 1.5625, 1.953125, 2.0, 2.0};
  for (double rate : rates) {
    up.IncreaseTimeRate();
    EXPECT_DOUBLE_EQ(up.GetTimeRate(), rate);
  }
  CVariableTime down;
  for (int i = 0; i < 5; ++i) down.DecreaseTimeRate();
  EXPECT_DOUBLE_EQ(down.GetTimeRate(), 0.32768);  // 1 / 1.25^5: the floor is not reached yet
  down.DecreaseTimeRate();
  EXPECT_GT(down.GetTimeRate(), 0.25);
  down.DecreaseTimeRate();
  EXPECT_DOUBLE_EQ(down.GetTimeRate(), 0.25);

  CVariableTime fast;
  fast.SetTimeRate(2.0);
  const uint32_t first = fast.ReadVariableTime();
  AdvanceMs(100);
  EXPECT_EQ(fast.ReadVariableTime() - first, 200u);
}

TEST(GameClocks, PausedTimeIsLeftOut) {
  CPausableTime paused, twin;
  paused.ReadPausableTime();
  twin.ReadPausableTime();
  paused.Pause();
  const uint32_t held = paused.ReadPausableTime();
  AdvanceMs(10000);
  EXPECT_EQ(paused.ReadPausableTime(), held);
  paused.UnPause();
  EXPECT_EQ(twin.ReadPausableTime() - paused.ReadPausableTime(), 10000u);
  paused.TogglePause();
  EXPECT_EQ(paused.GetPauseFlag(), 1);

  CPausableFixedTime real;
  real.ReadPausableFixedTime();
  real.Pause();
  AdvanceMs(50);
  real.UnPause();
  const uint32_t before = real.ReadPausableFixedTime();
  AdvanceMs(7);
  EXPECT_EQ(real.ReadPausableFixedTime() - before, 7u);
}

TEST(GameClocks, FixedFramesAndContinuity) {
  CFixableTime clock;
  const uint32_t start = clock.ReadFixableTime();
  clock.UseFixedTime(32);
  EXPECT_EQ(clock.mFixedStep, 31u);
  clock.UseFixedTime(10);  // already fixed: the step stays
  EXPECT_EQ(clock.mFixedStep, 31u);
  for (int i = 0; i < 3; ++i) clock.NextFrame();
  AdvanceMs(5000);
  EXPECT_EQ(clock.ReadFixableTime(), start + 93);
  clock.CancelFixedTime();
  EXPECT_EQ(clock.ReadFixableTime(), start + 93);
  AdvanceMs(10);
  EXPECT_EQ(clock.ReadFixableTime(), start + 103);

  clock.Pause();
  clock.UseFixedTime(0);
  EXPECT_EQ(clock.mFixedStep, 1000u);
  clock.NextFrame();  // a paused clock does not move per frame
  EXPECT_EQ(clock.ReadFixableTime(), start + 103);
}

TEST(GameClocks, ReadingsAsThirtyTwoBits) {
  EXPECT_EQ(ClockToU32(-1.0), 0u);
  EXPECT_EQ(ClockToU32(4294967296.0), 0xFFFFFFFFu);
  EXPECT_EQ(ClockToU32(3000000000.7), 3000000000u);
  EXPECT_EQ(ClockToU32(12.9), 12u);
}

using VanillaTime = kvl::test::RootsTest;

TEST_F(VanillaTime, KeepsTheSavedReadingAsAnOffset) {
  const uint32_t saved = QdTime_GetClock() - 2000;
  Put(game(), "data/v.bin", std::string(reinterpret_cast<const char*>(&saved), 4));
  void* file = nullptr;
  ASSERT_GE(QdFile_Open(file, "data:v.bin", 0x80000000), 0);
  CVanillaTime vanilla;
  EXPECT_EQ(vanilla.Load(file), 1);
  EXPECT_EQ(vanilla.mOffset, -2000);
  EXPECT_EQ(vanilla.Load(file), 0);  // nothing left to read
  QdFile_Close(file);
}

}  // namespace
