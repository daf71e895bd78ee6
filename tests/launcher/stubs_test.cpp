// Placeholders: zero answers, counts, the first-call line, the report, and calls from several threads.
// No routine of the program is a placeholder any more, so the calls go through kvl_stub_called, the
// entry every generated body reaches.
#include "launcher/stubs_generated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"

namespace {

constexpr const char* kRoutine = "PlaceholderProbe(int)";
constexpr const char* kPlatformRoutine = "PlatformProbe(void*)";

struct Cursor {
  uint32_t vector;
  int32_t index;
};

TEST(Placeholders, AnswerZeroCountAndLogTheFirstCallOnly) {
  const uint64_t before = gStubCalls.load();
  testing::internal::CaptureStderr();
  kvl_stub_called(kPlatformRoutine, 1, true);
  kvl_stub_called(kPlatformRoutine, 1, false);
  kvl_stub_called(kPlatformRoutine, 1, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("unimplemented platform call: ") + kPlatformRoutine + "\n");
  EXPECT_EQ(gStubCalls.load(), before + 3);
  EXPECT_STREQ(gLastStub.load(), kPlatformRoutine);

  // Every result type is answered with its zero; a row outside the table is answered, not counted.
  EXPECT_EQ(kvl_stub_common<void*>(-1), nullptr);
  const Cursor cursor = kvl_stub_common<Cursor>(kStubRows);
  EXPECT_EQ(cursor.vector, 0u);
  EXPECT_EQ(cursor.index, 0);
  EXPECT_EQ(kvl_stub_common<double>(-1), 0.0);
  EXPECT_EQ(gStubCalls.load(), before + 3);

  gTraceStubs = true;
  testing::internal::CaptureStderr();
  kvl_stub_called(kRoutine, 0, false);
  kvl_stub_called(kRoutine, 0, false);
  gTraceStubs = false;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "not wired up yet (does nothing): PlaceholderProbe(int)\n"
            "not wired up yet (does nothing): PlaceholderProbe(int)\n");
}

// A run that reached no stand-in, in a program that has none, gets no report: "0 of 0" says nothing.
TEST(Placeholders, NoReportWithoutStandInsOrCalls) {
  const uint64_t before = gStubCalls.exchange(0);
  testing::internal::CaptureStderr();
  kvl::launcher::LogStubReport();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  gStubCalls.store(before);
}

TEST(Placeholders, TheReportHeadCountsEveryCall) {
  testing::internal::CaptureStderr();
  kvl_stub_called(kRoutine, 0, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(kvl_stub_count(), kStubRows);
  const char* one[1] = {nullptr};
  EXPECT_EQ(kvl_stub_hits(one, 1), 0);
  EXPECT_EQ(one[0], nullptr);
  EXPECT_EQ(kvl_stub_calls_of(kRoutine), 0u);  // no row of the table bears its name
  EXPECT_EQ(kvl_stub_calls_of(nullptr), 0u);

  testing::internal::CaptureStderr();
  kvl::launcher::LogStubReport();
  char head[128];
  snprintf(head, sizeof head, "launcher: 0 of %d stand-ins were reached (%ld calls in all)\n", kStubRows,
           static_cast<long>(gStubCalls.load()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), head);
}

// Run under scripts/sanitize.sh thread: the counters are shared without a lock.
TEST(Placeholders, CallsFromSeveralThreadsAreAllCounted) {
  const uint64_t before = gStubCalls.load();
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) kvl_stub_called(kRoutine, 0, false);
    });
  for (std::thread& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gStubCalls.load(), before + 4000);
  EXPECT_STREQ(gLastStub.load(), kRoutine);
}

}  // namespace
