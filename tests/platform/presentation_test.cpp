// The frame-limit schedule, frame-dump selection and the context's texture budget.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx.h"

namespace {

// Presents of frames that take `work` ns each under a limit; answers when each present happened.
std::vector<uint64_t> Presents(const std::vector<uint64_t>& work, int limit) {
  // The schedule is carried in next, which FrameLimitDelay updates; 0 means that none has begun.
  uint64_t now = 1000000000, next = 0;
  std::vector<uint64_t> at;
  for (uint64_t w : work) {
    now += w;
    // The wait is only added to the made-up clock; nothing sleeps.
    now += kvl::gfx::FrameLimitDelay(next, now, limit);
    at.push_back(now);
  }
  return at;
}

TEST(FrameLimit, SpacesPresentsByWholePeriods) {
  // At 30 frames a second the period is 1000000000 / 30 = 33333333 ns, so 10 ms of work leaves a
  // wait of 23333333 ns.
  const std::vector<uint64_t> at = Presents({10000000, 10000000, 10000000, 10000000}, 30);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 33333333u) << i;
}

TEST(FrameLimit, AFrameLateByMoreThanAPeriodRestartsTheSchedule) {
  // 70 ms is more than two periods, so the third frame is already overdue and the fourth is timed
  // from it.
  const std::vector<uint64_t> at = Presents({10000000, 10000000, 70000000, 10000000}, 30);
  EXPECT_EQ(at[2] - at[1], 70000000u);  // shown at once, not two frames back to back
  EXPECT_EQ(at[3] - at[2], 33333333u);
}

TEST(FrameLimit, NoLimitNeverWaitsAndForgetsTheSchedule) {
  uint64_t next = 12345;
  EXPECT_EQ(kvl::gfx::FrameLimitDelay(next, 5000, 0), 0u);
  EXPECT_EQ(next, 0u);
}

TEST(FrameDumps, IdenticalFramesCountForNothingAndEveryNthDifferingFrameIsWritten) {
  const std::vector<std::vector<uint8_t>> frames = {{1}, {1}, {2}, {2}, {3}, {4}, {4}, {5}, {6}, {7}};
  struct Case {
    int every;
    std::vector<uint8_t> written;
  } cases[] = {
      {3, {1, 4, 7}},
      {1, {1, 2, 3, 4, 5, 6, 7}},
      {0, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    // The choice depends on the frames seen before, so each case starts afresh. With every = 3 the
    // differing frames 1 to 7 give the first, fourth and seventh; 0 acts like 1.
    kvl::gfx::DumpState state;
    std::vector<uint8_t> written;
    for (const auto& frame : frames)
      if (kvl::gfx::DumpWanted(state, frame, c.every)) written.push_back(frame[0]);
    EXPECT_EQ(written, c.written) << "every " << c.every;
  }
}

TEST(OpenGLContext, TextureCountFromTheBudget) {
  KellsUtilities::UOpenGL context{};
  // 67108864 / (256 x 256 x 4) = 256 textures. Format 0x1907 is counted at two bytes a texel and
  // gives 512, and size 0 answers 0.
  context.mTextureBudget = 67108864;
  EXPECT_EQ(context.GetMaxTextures(0, 256, 0x1908), 256u);
  EXPECT_EQ(context.GetMaxTextures(0, 256, 0x1907), 512u);
  EXPECT_EQ(context.GetMaxTextures(0, 0, 0x1908), 0u);
  EXPECT_EQ(KellsUtilities::UOpenGL::GetCurrentInstance(), nullptr);
  EXPECT_EQ(IdxMakeOpenGLImplementation(DeviceKind{}, nullptr, nullptr), nullptr);
}

}  // namespace
