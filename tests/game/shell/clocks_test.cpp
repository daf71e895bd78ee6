// The chain of game clocks over the fixed clock: rates, pausing, fixed frames and the saved offset.
#include "game/shell/clocks.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/game/game_clock.h"
#include "tests/host/roots_fixture.h"
#include "tests/sound/device/log_capture.h"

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

// Both saveable links: a captured reading that moves whole says nothing; one that does not fails
// with the line that tells which module stopped the save or the load.
TEST_F(VanillaTime, SaveableClocksSayWhenTheirReadingDoesNotMoveWhole) {
  Put(game(), "data/short.bin", std::string("\x01\x02", 2));
  const auto check = [&](auto& clock, const char* which) {
    SCOPED_TRACE(which);
    {
      kvl::test::LogCapture log;
      wml::FileSystem::CMemFile file;
      ASSERT_EQ(file.Open(64), 0);
      clock.mCapturedTime = 123456;
      EXPECT_EQ(clock.Save(&file), 1);
      clock.mCapturedTime = 0;
      file.Seek(0, wml::FileSystem::kSeekStart);
      EXPECT_EQ(clock.Load(&file), 1);
      EXPECT_EQ(clock.mCapturedTime, 123456);
      EXPECT_EQ(log.Text(), "");
    }
    kvl::test::LogCapture log;
    void* file = nullptr;
    ASSERT_GE(QdFile_Open(file, "data:short.bin", 0x80000000), 0);
    EXPECT_EQ(clock.Save(file), 0);  // opened for reading: nothing goes
    EXPECT_TRUE(log.Has("debug: write failed")) << log.Text();
    EXPECT_FALSE(log.Has("read failed")) << log.Text();
    EXPECT_EQ(clock.Load(file), 0);  // two bytes where four are wanted
    EXPECT_EQ(clock.mCapturedTime, 123456);
    EXPECT_TRUE(log.Has("debug: read failed")) << log.Text();
    QdFile_Close(file);
  };
  CSaveableTime variable;
  check(variable, "the variable-rate link");
  CSaveableFixedTime fixed;
  check(fixed, "the fixed-rate link");
}

// The reading a save writes: the real clock while the park runs, held while it is paused, and the
// loaded one going on from where it was saved.
TEST(GameClocks, VanillaTimeGoesOnFromTheSavedReadingAndHoldsWhilePaused) {
  using wml::FileSystem::CMemFile;
  const auto saved = [](CVanillaTime& clock) {
    CMemFile file;
    EXPECT_EQ(file.Open(64), 0);
    EXPECT_TRUE(clock.Save(&file));
    uint32_t word = 0;
    file.Seek(0, wml::FileSystem::kSeekStart);
    EXPECT_EQ(file.Read(&word, 4), 4);
    return word;
  };
  const auto load = [](CVanillaTime& clock, uint32_t word) {
    CMemFile file;
    ASSERT_EQ(file.Open(64), 0);
    ASSERT_EQ(file.Write(&word, 4), 4);
    file.Seek(0, wml::FileSystem::kSeekStart);
    EXPECT_EQ(clock.Load(&file), 1);
  };
  CVanillaTime clock;
  EXPECT_EQ(saved(clock), QdTime_GetClock());  // a park never loaded saves the real clock

  // Paused: the reading stands still however long the pause, and goes on from there.
  clock.Pause();
  const uint32_t held = saved(clock);
  AdvanceMs(300);
  EXPECT_EQ(saved(clock), held);
  clock.Pause();  // a second pause does not move it
  clock.UnPause();
  AdvanceMs(7);
  EXPECT_EQ(saved(clock), held + 7);

  // Loaded while paused (a park loaded from the load panel) and saved again while the pause lasts:
  // the saved reading, word for word; once it runs, it goes on from that reading.
  const uint32_t earlier = QdTime_GetClock() + 123456;
  clock.Pause();
  load(clock, earlier);
  EXPECT_EQ(clock.mOffset, static_cast<int32_t>(earlier - QdTime_GetClock()));
  AdvanceMs(250);
  EXPECT_EQ(saved(clock), earlier);
  clock.UnPause();
  AdvanceMs(9);
  EXPECT_EQ(saved(clock), earlier + 9);

  // Loaded while running: it goes on from the saved reading at once.
  load(clock, 5000);
  AdvanceMs(11);
  EXPECT_EQ(saved(clock), 5011u);
}

}  // namespace
