// The start-up hand-off: the progress fraction and stamps, counted reads, and the preload thread
// started once, cut at its time limit and joined.
#include "platform/handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/host/fresh_process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(StartupFraction, Rules) {
  EXPECT_NEAR(kvl::StartupFraction(5000000, 12000000, false), 0.4167f, 0.0001f);
  EXPECT_EQ(kvl::StartupFraction(5, 0, false), -1.0f);
  EXPECT_EQ(kvl::StartupFraction(5, 0, true), 1.0f);
  EXPECT_EQ(kvl::StartupFraction(20, 10, false), 0.99f);
  EXPECT_EQ(kvl::StartupFraction(0, 10, false), 0.0f);
}

std::vector<float> gPumped;
uint64_t gShownBytes = 0;
int gShownCalls = 0;

// One process-wide start-up: begun, counted, shown; everything after showing only pumps.
TEST(Startup, CountsReadsUntilTheWindowShowsThenReportsOnce) {
  if (kvl::test::RanInFreshProcess()) return;  // the start-up is begun and shown once a process
  testing::internal::CaptureStderr();
  kvl::StartupStamp("before");
  kvl::SetStartupPump([](float f) { gPumped.push_back(f); });
  kvl::SetGameWindowShownHook([](uint64_t bytes) {
    gShownBytes = bytes;
    ++gShownCalls;
  });
  kvl::CountStartupRead(100);  // not begun: not counted
  EXPECT_FALSE(kvl::StartupBegun());
  kvl::StartupBegin(0);
  EXPECT_TRUE(kvl::StartupBegun());
  kvl::CountStartupRead(1000);
  // Reads on other threads are counted but never draw.
  const size_t drawn = gPumped.size();
  std::thread other([] { kvl::CountStartupRead(500); });
  other.join();
  EXPECT_EQ(gPumped.size(), drawn);
  EXPECT_EQ(kvl::StartupGameBytes(), 1500u);
  ASSERT_FALSE(gPumped.empty());
  EXPECT_EQ(gPumped.front(), -1.0f);  // no expected total
  kvl::StartupStamp("midway");
  kvl::OnGameWindowShown();
  kvl::OnGameWindowShown();
  kvl::CountStartupRead(700);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kvl::StartupGameBytes(), 1500u);
  EXPECT_EQ(gShownCalls, 1);
  EXPECT_EQ(gShownBytes, 1500u);
  EXPECT_EQ(kvl::StartupProgress(), 1.0f);
  EXPECT_NE(log.find("startup: before +0ms (game read 0 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("startup: midway +"), std::string::npos);
  // The preload's figures are the process's: an earlier preload test may have read some.
  EXPECT_NE(log.find("(game read 1500 bytes, preload "), std::string::npos) << log;
  EXPECT_NE(log.find(", bar no total)"), std::string::npos) << log;
  EXPECT_NE(log.find("startup: ShowWindow +"), std::string::npos);
  EXPECT_NE(log.find("bar 100.0%)"), std::string::npos) << log;
  EXPECT_NE(log.find("startup: the launcher's window was drawn "), std::string::npos) << log;
}

// A slow first file (a pipe written a little at a time) keeps the thread busy past the time limit.
TEST(Preload, StartedOnceCutAtTheLimitAndJoined) {
  if (kvl::test::RanInFreshProcess()) return;  // the thread starts once a process
  kvl::test::TempDir dir;
  const std::filesystem::path pipe = dir.path() / "slow";
  const std::filesystem::path big = dir.path() / "big";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  { std::ofstream(big, std::ios::binary) << std::string(3 << 20, 'x'); }
  const kvl::PreloadPlan plan{{pipe, dir.path() / "missing", big}};
  EXPECT_EQ(kvl::PreloadPlanBytes(plan), 3u << 20);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    const int fd = open(pipe.c_str(), O_WRONLY);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    while (fd >= 0 && writing && std::chrono::steady_clock::now() < end) {
      if (write(fd, "0123456789", 10) != 10) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd >= 0) close(fd);
  });

  testing::internal::CaptureStderr();
  kvl::StartPreload(plan);
  kvl::StartPreload(kvl::PreloadPlan{{big}});
  EXPECT_EQ(kvl::PreloadBytesTotal(), 3u << 20);
  kvl::FinishPreload();
  const std::string log = testing::internal::GetCapturedStderr();
  writing = false;
  writer.join();

  EXPECT_NE(log.find("preload: 3 files, 3145728 bytes, on a thread of its own"), std::string::npos) << log;
  EXPECT_EQ(log.find("preload: 1 files"), std::string::npos) << "a second start does nothing";
  EXPECT_NE(log.find("startup: still waiting for the preload after"), std::string::npos) << log;
  EXPECT_NE(log.find("startup: preload slow ("), std::string::npos) << log;
  EXPECT_NE(log.find("preload: cancelled; 1 files"), std::string::npos) << log;
  // The total comes down to what was read, and the big file was left to the game.
  EXPECT_GT(kvl::PreloadBytesDone(), 0u);
  EXPECT_LT(kvl::PreloadBytesDone(), 3u << 20);
  EXPECT_EQ(kvl::PreloadBytesTotal(), kvl::PreloadBytesDone());
  EXPECT_TRUE(kvl::CancelPreload());  // asked to stop already
  kvl::FinishPreload();                // nothing left to join
  kvl::WaitPreload();
}

}  // namespace
