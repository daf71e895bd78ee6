// A park where things happen, saved with every real module that stands, loaded by a fresh process
// and saved again, is the same file; the saved park and the loaded one go on alike from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/config.h"
#include "game/interface/Intrface.h"
#include "game/save/save_load.h"
#include "game/world/world.h"
#include "host/kells_core.h"
#include "studio/QdTime.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/map_files.h"
#include "tests/kit/park_harness.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {
namespace {


constexpr uint32_t kTurnsBefore = 2000;
constexpr uint32_t kTurnsAfter = 500;
constexpr uint32_t kSeed = 1234;

class ParkRoundTrip : public RootsTest {
 protected:
  // The harness park's level: its theme (attractions and a coaster among them), the standard map's
  // fixed items, visitors arriving by bus, the bank and staff to hire.
  void WriteGame() {
    kit::GameData data = kit::Minimal();
    kit::SamText& sam = data.Sam("data:levels:jungle:Standard.sam");
    kit::StaffBalanceSam(sam);
    kit::MapBalance::Standard().Write(sam);
    kit::ArrivalValues arrival;
    arrival.pointsPerVisitor = 10;
    kit::VisitorBalanceSam(sam, kit::DefaultPeepTypes(), arrival);
    kit::BankAccountSam(sam);
    kit::AddParkTheme(data);
    data.WriteGameFolder(game());
  }
};

// One stage, in a child started by the test below; the save folder comes from the parent.
TEST_F(ParkRoundTrip, Stage) {
  const char* stage = getenv("KVL_SAVE_STAGE");
  const char* folder = getenv("KVL_SAVE_FOLDER");
  if (!getenv("KVL_FRESH_CHILD") || !stage || !folder) GTEST_SKIP() << "runs as a child of the round-trip tests below";
  WriteGame();
  config().userFolder = folder;
  const bool first = std::string(stage) == "first";
  kit::ParkRun run;
  if (first) {
    kit::ParkOptions options;
    options.seed = kSeed;
    options.hireStaff = true;
    ASSERT_NE(kit::OpenPark("data:levels:jungle", options, run), nullptr) << run.error;
    EXPECT_EQ(run.staffHired, 5);
    for (uint32_t i = 0; i < kTurnsBefore; ++i) kit::PlayParkTurn(run);
    // The save keeps the clock's reading; the loading child starts its clock there too.
    std::printf("park clock: %u\n", QdTime_GetClock());
    ASSERT_EQ(gSaveLoad.Save("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  } else {
    // The player loads the park as long after starting the game as it was saved after starting
    // it, so the clocks the save keeps read alike.
    const char* clock = getenv("KVL_SAVE_CLOCK");
    ASSERT_NE(clock, nullptr);
    const uint32_t savedAt = static_cast<uint32_t>(std::strtoul(clock, nullptr, 10));
    for (int i = 0; i < 10000000 && QdTime_GetClock() < savedAt; ++i) kvl::FixedClockYield();
    ASSERT_EQ(QdTime_GetClock(), savedAt);
    ASSERT_NE(kit::OpenLevel("data:levels:jungle", kSeed, run), nullptr) << run.error;
    ASSERT_EQ(gSaveLoad.Load("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
    ASSERT_EQ(gSaveLoad.Save("save:s2.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  }
  // The save-alike check stops at the second save; the go-on-alike check plays on from both,
  // counting laps from here on each side. The pointer is the player's, not the park's (the crowd
  // heard is the one under it): both sides go on with it off the park.
  gIntrface.mPointedCell = 0;
  kit::RestartParkCounts(run);
  const uint32_t after = getenv("KVL_SAVE_ONLY") ? 0 : kTurnsAfter;
  for (uint32_t i = 0; i < after; ++i) kit::PlayParkTurn(run);
  ASSERT_EQ(gSaveLoad.Save(first ? "save:s3.kvls" : "save:s4.kvls", nullptr, CSaveLoad::eLoadFullGame), 1)
      << gSaveLoad.mLastError;
  kit::DigestPark(run);
  ASSERT_TRUE(run.ok) << run.error;
  std::printf("park digest: %016llx visitors %d staff %d ride uses %u coaster closed %d\n",
              static_cast<unsigned long long>(run.digest), run.visitors, run.staffAtEnd, run.rideUses,
              run.coasterClosed);
  EXPECT_TRUE(run.coasterClosed);
  kit::ClosePark();
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string LineOf(const std::string& out, const std::string& head) {
  const size_t at = out.find(head);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The first byte where two saves part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i);
}

struct RoundTrip {
  ChildResult first, second;
};

// The park played and saved by one child, loaded and saved again by another started as long after
// the game as the first saved it; `saveOnly` ends both after the second save.
RoundTrip PlayRoundTrip(const std::filesystem::path& folder, bool saveOnly) {
  std::filesystem::create_directories(folder / "save");
  std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                            {"TZ", "UTC"},
                                            {"KVL_SOUND_NO_DEVICE", "1"},
                                            {"SDL_AUDIO_DRIVER", "dummy"},
                                            {"KVL_SAVE_FOLDER", folder.string()}};
  if (saveOnly) env["KVL_SAVE_ONLY"] = "1";
  RoundTrip trip;
  env["KVL_SAVE_STAGE"] = "first";
  trip.first = RunFreshChild("ParkRoundTrip.Stage", env);
  if (trip.first.exitCode != 0) return trip;
  const std::string clock = LineOf(trip.first.out, "park clock: ");
  if (clock.empty()) return trip;
  env["KVL_SAVE_CLOCK"] = clock.substr(std::string("park clock: ").size());
  env["KVL_SAVE_STAGE"] = "second";
  trip.second = RunFreshChild("ParkRoundTrip.Stage", env);
  return trip;
}

// The park laid with the player's tools and played by frames for 2,000 turns (visitors on every
// attraction, the coaster running with riders, staff at work, sprite scripts that stand outside the
// code), saved, loaded by a fresh process and saved again, is the same file.
TEST_F(ParkRoundTrip, ALoadedParkSavesAlike) {
  if (getenv("KVL_FRESH_CHILD")) GTEST_SKIP();
  const RoundTrip trip = PlayRoundTrip(user(), true);
  ASSERT_EQ(trip.first.exitCode, 0) << trip.first.out << trip.first.err;
  ASSERT_EQ(trip.second.exitCode, 0) << trip.second.out << trip.second.err;
  const std::string s1 = Contents(user() / "save" / "s1.kvls");
  ASSERT_GT(s1.size(), kSaveHeadSize + 28);
  const std::string s2 = Contents(user() / "save" / "s2.kvls");
  EXPECT_TRUE(s2 == s1) << FirstDifference(s1, s2);
}

// The park saved and the park loaded from it play 500 more turns alike: the coaster seats the same
// riders in the same seats, takes them from its station in the same order, and the world, the
// scripts and the bank end the same.
TEST_F(ParkRoundTrip, SavedAndLoadedParksGoOnAlike) {
  if (getenv("KVL_FRESH_CHILD")) GTEST_SKIP();
  const RoundTrip trip = PlayRoundTrip(user(), false);
  ASSERT_EQ(trip.first.exitCode, 0) << trip.first.out << trip.first.err;
  ASSERT_EQ(trip.second.exitCode, 0) << trip.second.out << trip.second.err;
  const std::string s1 = Contents(user() / "save" / "s1.kvls");
  const std::string s3 = Contents(user() / "save" / "s3.kvls");
  ASSERT_FALSE(s3.empty());
  EXPECT_NE(s3, s1);
  const std::string s4 = Contents(user() / "save" / "s4.kvls");
  EXPECT_TRUE(s4 == s3) << FirstDifference(s3, s4);
  const std::string digest = LineOf(trip.first.out, "park digest: ");
  ASSERT_FALSE(digest.empty()) << trip.first.out;
  EXPECT_EQ(LineOf(trip.second.out, "park digest: "), digest);
}

}  // namespace
}  // namespace kvl::test
