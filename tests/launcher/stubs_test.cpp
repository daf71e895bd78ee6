// Placeholders: zero answers, counts, the first-call line, the report, and calls from several threads.
#include "launcher/stubs_generated.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "launcher/stub_callers_standin.h"

namespace KellsUtilities {
int SendToChannel(CSprocketsChannel*, UCommand&);
void* USoundBuffer_Construct(void*, void*, unsigned int, unsigned char, double, unsigned int, int);
}  // namespace KellsUtilities
namespace v51126_callee {
MslArgumentCursor CursorAdd(MslArgumentCursor*, int);
}
void USoundChannel_Destruct(CSprocketsChannelMac*, short);

namespace {

// A row found by its routine's name, so that rows removed as routines are built move nothing here.
const char* Row(const char* routine) {
  for (const StubRow& row : kStubs)
    if (std::string(row.name) == routine) return row.name;
  ADD_FAILURE() << "no placeholder row " << routine;
  return kStubs[0].name;
}

// The placeholder never looks at its command.
KellsUtilities::UCommand& Command() {
  alignas(16) static char storage[16];
  return *reinterpret_cast<KellsUtilities::UCommand*>(storage);
}

TEST(Placeholders, AnswerZeroCountAndLogTheFirstCallOnly) {
  const uint64_t before = gStubCalls.load();
  const char* name = Row("KellsUtilities::SendToChannel(CSprocketsChannel*, KellsUtilities::UCommand&)");
  const uint64_t rowBefore = kvl_stub_calls_of(name);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(KellsUtilities::SendToChannel(nullptr, Command()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  if (rowBefore == 0)
    EXPECT_EQ(err, std::string("unimplemented platform call: ") + name + "\n");
  else
    EXPECT_EQ(err, "");
  EXPECT_EQ(kvl_stub_calls_of(name), rowBefore + 3);
  EXPECT_EQ(gStubCalls.load(), before + 3);
  EXPECT_STREQ(gLastStub.load(), name);

  EXPECT_EQ(KellsUtilities::USoundBuffer_Construct(nullptr, nullptr, 0, 0, 0.0, 0, 0), nullptr);
  const MslArgumentCursor cursor = v51126_callee::CursorAdd(nullptr, 5);
  EXPECT_EQ(cursor.vector, 0u);
  EXPECT_EQ(cursor.index, 0);
  EXPECT_EQ(kvl_stub_common<double>(-1), 0.0);  // out of range: answered, not counted
  EXPECT_EQ(gStubCalls.load(), before + 5);

  gTraceStubs = true;
  testing::internal::CaptureStderr();
  USoundChannel_Destruct(nullptr, 0);
  USoundChannel_Destruct(nullptr, 0);
  gTraceStubs = false;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "not wired up yet (does nothing): USoundChannel_Destruct(CSprocketsChannelMac*, short)\n"
            "not wired up yet (does nothing): USoundChannel_Destruct(CSprocketsChannelMac*, short)\n");
}

TEST(Placeholders, HitsFillAShortListAndTheReportSortsByCalls) {
  KellsUtilities::SendToChannel(nullptr, Command());
  USoundChannel_Destruct(nullptr, 0);
  const int reached = kvl_stub_hits(nullptr, 0);
  ASSERT_GE(reached, 2);
  const char* one[1] = {nullptr};
  EXPECT_EQ(kvl_stub_hits(one, 1), reached);
  EXPECT_NE(one[0], nullptr);
  EXPECT_EQ(kvl_stub_count(), kStubRows);

  for (int i = 0; i < 50; ++i) USoundChannel_Destruct(nullptr, 0);
  testing::internal::CaptureStderr();
  kvl::launcher::LogStubReport();
  const std::string err = testing::internal::GetCapturedStderr();
  char head[128];
  snprintf(head, sizeof head, "launcher: %d of %d stand-ins were reached (%ld calls in all)\n", reached,
           kStubRows, static_cast<long>(gStubCalls.load()));
  EXPECT_EQ(err.rfind(head, 0), 0u) << err;
  char top[160];
  snprintf(top, sizeof top, "launcher: %10ld calls  USoundChannel_Destruct(CSprocketsChannelMac*, short)\n",
           static_cast<long>(kvl_stub_calls_of(Row("USoundChannel_Destruct(CSprocketsChannelMac*, short)"))));
  EXPECT_EQ(err.find(top), strlen(head)) << err;  // the most called row comes first
}

// Run under scripts/sanitize.sh thread: the counters are shared without a lock.
TEST(Placeholders, CallsFromSeveralThreadsAreAllCounted) {
  const uint64_t before = gStubCalls.load();
  const uint64_t rowBefore = kvl_stub_calls_of(Row("USoundChannel_Destruct(CSprocketsChannelMac*, short)"));
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) USoundChannel_Destruct(nullptr, 0);
    });
  for (std::thread& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gStubCalls.load(), before + 4000);
  EXPECT_EQ(kvl_stub_calls_of(Row("USoundChannel_Destruct(CSprocketsChannelMac*, short)")), rowBefore + 4000);
}

}  // namespace
