#include "tests/kit/park_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/world/rides_standin.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"

namespace kvl::test {
namespace {

class ParkHarness : public RootsTest {};

// One run, in a child started by the test below: prints its digest.
TEST_F(ParkHarness, Probe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TwoRunsOfOneSeedGiveOneDigest";
  kit::Minimal().WriteGameFolder(game());
  gRideDatabase.Reset();
  const kit::ParkRun run = kit::RunPark("data:levels:jungle", 1234, 10000);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.gameTick, 10000u);
  std::printf("park digest: %016llx %s %d\n", static_cast<unsigned long long>(run.digest), run.date.c_str(),
              run.balance);
}

std::string DigestLine(const std::string& out) {
  size_t at = out.find("park digest: ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

TEST(ParkHarnessRuns, TwoRunsOfOneSeedGiveOneDigest) {
  const std::map<std::string, std::string> env = {
      {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};
  const ChildResult first = RunFreshChild("ParkHarness.Probe", env);
  const ChildResult second = RunFreshChild("ParkHarness.Probe", env);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string line = DigestLine(first.out);
  ASSERT_FALSE(line.empty()) << first.out;
  EXPECT_EQ(DigestLine(second.out), line);
  // 10,000 turns of 3750 calendar seconds from 1 January 2000: 434 days on.
  EXPECT_NE(line.find(" 2001-03-"), std::string::npos) << line;
}

}  // namespace
}  // namespace kvl::test
