#include "tests/kit/park_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game/rides/ride_db_support.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/advisor_files.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/map_files.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {
namespace {

class ParkHarness : public RootsTest {
 protected:
  // The kit's level with the fixed items of the standard map and the visitor balance; arrivals of
  // (attraction points + 100) x 1.2 / 10 people come by bus.
  void WriteGame(bool staff = false, bool advisor = false) {
    kit::GameData data = kit::Minimal();
    if (advisor) kit::AdvisorSam(data.Sam("data:advisor:advisor.sam"));
    kit::SamText& sam = data.Sam("data:levels:jungle:Standard.sam");
    if (staff) kit::StaffBalanceSam(sam);
    kit::MapBalance::Standard().Write(sam);
    kit::ArrivalValues arrival;
    arrival.pointsPerVisitor = 10;
    kit::VisitorBalanceSam(sam, kit::DefaultPeepTypes(), arrival);
    kit::BankAccountSam(sam);
    kit::AddParkRideScript(data);
    data.WriteGameFolder(game());
    ResetRideRecords();
  }
};

void Print(const kit::ParkRun& run) {
  std::printf("park digest: %016llx %s %d\n", static_cast<unsigned long long>(run.digest), run.date.c_str(),
              run.balance);
  std::printf("park visitors: in %d, through the gates %u, arrived %d, gone home %d, admissions %lld, takings %u, "
              "ride uses %u, shop uses %u, sideshow uses %u\n",
              run.visitors, run.lifetimeVisitors, run.arrivals, run.departed, static_cast<long long>(run.admissions),
              run.takings, run.rideUses, run.shopUses, run.sideshowUses);
  std::printf("park months: %d rating %d\n", run.months, run.lastRating);
}

// One run, in a child started by the tests below: prints its digest and visitor figures.
TEST_F(ParkHarness, Probe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TwoRunsOfOneSeedGiveOneDigest";
  WriteGame();
  const kit::ParkRun run = kit::RunPark("data:levels:jungle", 1234, 10000);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.gameTick, 10000u);
  Print(run);
}

// A park year with one member of each staff kind hired from the pool.
TEST_F(ParkHarness, StaffProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of StaffWorkAParkYearAlikeOnEveryRun";
  WriteGame(true);
  const kit::ParkRun run = kit::RunPark("data:levels:jungle", 4321, 8500, 0, true);
  ASSERT_TRUE(run.ok);
  std::printf("staff: hired %d, at the end %d\n", run.staffHired, run.staffAtEnd);
  Print(run);
}

// A park year on a clock that moves a turn's worth of frames each turn, for the advisor.
TEST_F(ParkHarness, AdvisorProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of TheAdvisorSaysTheSameAParkYearOnEveryRun";
  WriteGame(false, true);
  const kit::ParkRun run = kit::RunPark("data:levels:jungle", 2024, 8500, 0, false, 248);
  ASSERT_TRUE(run.ok);
  std::printf("advisor said: %s\nadvisor queued: %s\n", run.advisorSaid.c_str(), run.advisorQueued.c_str());
  Print(run);
}

// A run saved and reloaded into a fresh world part way.
TEST_F(ParkHarness, ReloadProbe) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "runs as a child of ASavedParkLoadsIntoAFreshWorldAlike";
  WriteGame();
  const kit::ParkRun run = kit::RunPark("data:levels:jungle", 99, 2000, 1500);
  ASSERT_TRUE(run.ok);
  std::printf("reloaded visitors: %d same: %d\n", run.reloadedVisitors, run.reloadedSame ? 1 : 0);
  Print(run);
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

  // Visitors came by bus, paid at the gates, rode, bought and went home; the money reached the bank.
  int in = 0, arrived = 0, gone = 0, rides = 0, shops = 0;
  unsigned through = 0, takings = 0, shows = 0;
  long long admissions = 0;
  const size_t at = first.out.find("park visitors: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  ASSERT_EQ(std::sscanf(first.out.c_str() + at,
                        "park visitors: in %d, through the gates %u, arrived %d, gone home %d, admissions %lld, "
                        "takings %u, ride uses %d, shop uses %d, sideshow uses %u",
                        &in, &through, &arrived, &gone, &admissions, &takings, &rides, &shops, &shows),
            9)
      << first.out;
  EXPECT_GT(arrived, 0);
  EXPECT_GT(through, 0u);
  EXPECT_GT(gone, 0);
  EXPECT_GE(admissions, 20LL * through);  // every visitor through the gates paid the fee of 20
  EXPECT_GT(takings, 0u);
  EXPECT_GT(rides, 0);
  EXPECT_GT(shops, 0);

  // Fourteen months ended, each pushing the analyser's series; the park rates above nothing.
  int months = 0, rating = 0;
  const size_t series = first.out.find("park months: ");
  ASSERT_NE(series, std::string::npos) << first.out;
  ASSERT_EQ(std::sscanf(first.out.c_str() + series, "park months: %d rating %d", &months, &rating), 2);
  EXPECT_EQ(months, 14);
  EXPECT_GT(rating, 0);
}

TEST(ParkHarnessRuns, StaffWorkAParkYearAlikeOnEveryRun) {
  const std::map<std::string, std::string> env = {
      {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};
  const ChildResult first = RunFreshChild("ParkHarness.StaffProbe", env);
  const ChildResult second = RunFreshChild("ParkHarness.StaffProbe", env);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string line = DigestLine(first.out);
  ASSERT_FALSE(line.empty()) << first.out;
  EXPECT_EQ(DigestLine(second.out), line);
  int hired = 0, kept = 0;
  const size_t at = first.out.find("staff: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  ASSERT_EQ(std::sscanf(first.out.c_str() + at, "staff: hired %d, at the end %d", &hired, &kept), 2);
  EXPECT_EQ(hired, 5);
  EXPECT_EQ(kept, 5);
}

std::string LineOf(const std::string& out, const std::string& head) {
  const size_t at = out.find(head);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

TEST(ParkHarnessRuns, TheAdvisorSaysTheSameAParkYearOnEveryRun) {
  const std::map<std::string, std::string> env = {
      {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};
  const ChildResult first = RunFreshChild("ParkHarness.AdvisorProbe", env);
  const ChildResult second = RunFreshChild("ParkHarness.AdvisorProbe", env);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string said = LineOf(first.out, "advisor said: ");
  ASSERT_FALSE(said.empty()) << first.out;
  EXPECT_EQ(LineOf(second.out, "advisor said: "), said);
  EXPECT_EQ(LineOf(second.out, "advisor queued: "), LineOf(first.out, "advisor queued: "));
  EXPECT_EQ(DigestLine(second.out), DigestLine(first.out));
  // The welcome of the new level is the first line.
  const std::string opening = said.substr(14, said.find(' ', 14) - 14);
  EXPECT_EQ(opening.substr(opening.find(':')), ":0") << said;
  EXPECT_GT(std::count(said.begin(), said.end(), ':'), 3) << said;
}

TEST(ParkHarnessRuns, ASavedParkLoadsIntoAFreshWorldAlike) {
  const std::map<std::string, std::string> env = {
      {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};
  const ChildResult child = RunFreshChild("ParkHarness.ReloadProbe", env);
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  int visitors = 0, same = 0;
  const size_t at = child.out.find("reloaded visitors: ");
  ASSERT_NE(at, std::string::npos) << child.out;
  ASSERT_EQ(std::sscanf(child.out.c_str() + at, "reloaded visitors: %d same: %d", &visitors, &same), 2);
  EXPECT_GT(visitors, 0);
  EXPECT_EQ(same, 1);
}

}  // namespace
}  // namespace kvl::test
