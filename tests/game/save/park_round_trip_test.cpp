// A park where things happen, saved with every real module that stands, loaded by a fresh process
// and saved again, is the same file; the saved park and the loaded one go on alike from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "game/save/save_load.h"
#include "game/sprite_script.h"
#include "game/world/world.h"
#include "launcher/config.h"
#include "tests/game/rides/ride_db_support.h"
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
  // The harness park's level: the standard map's fixed items, visitors arriving by bus, the bank,
  // staff to hire, the attractions' ride script and a coaster.
  void WriteGame() {
    kit::GameData data = kit::Minimal();
    kit::SamText& sam = data.Sam("data:levels:jungle:Standard.sam");
    kit::StaffBalanceSam(sam);
    kit::MapBalance::Standard().Write(sam);
    kit::ArrivalValues arrival;
    arrival.pointsPerVisitor = 10;
    kit::VisitorBalanceSam(sam, kit::DefaultPeepTypes(), arrival);
    kit::BankAccountSam(sam);
    kit::AddParkRideScript(data);
    kit::AddParkCoaster(data);
    data.WriteGameFolder(game());
    ResetRideRecords();
  }
};

// One stage, in a child started by the test below; the save folder comes from the parent.
TEST_F(ParkRoundTrip, Stage) {
  const char* stage = getenv("KVL_SAVE_STAGE");
  const char* folder = getenv("KVL_SAVE_FOLDER");
  if (!getenv("KVL_FRESH_CHILD") || !stage || !folder) GTEST_SKIP() << "runs as a child of SavedAndLoadedParksGoOnAlike";
  WriteGame();
  config().userFolder = folder;
  SCR_InitScriptSystem();  // the game starts it before any level
  const bool first = std::string(stage) == "first";
  std::unique_ptr<CWorld> world;
  if (first) {
    int hired = 0;
    world = kit::OpenPark("data:levels:jungle", kSeed, true, &hired);
    ASSERT_TRUE(world);
    EXPECT_EQ(hired, 5);
    for (uint32_t i = 0; i < kTurnsBefore; ++i) kit::PlayParkTurn(*world);
    ASSERT_EQ(gSaveLoad.Save("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  } else {
    world = kit::OpenLevel("data:levels:jungle");
    ASSERT_TRUE(world);
    ASSERT_EQ(gSaveLoad.Load("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
    ASSERT_EQ(gSaveLoad.Save("save:s2.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  }
  for (uint32_t i = 0; i < kTurnsAfter; ++i) kit::PlayParkTurn(*world);
  ASSERT_EQ(gSaveLoad.Save(first ? "save:s3.kvls" : "save:s4.kvls", nullptr, CSaveLoad::eLoadFullGame), 1)
      << gSaveLoad.mLastError;
  kit::ParkRun run;
  kit::DigestPark(*world, run);
  ASSERT_TRUE(run.ok);
  std::printf("park digest: %016llx visitors %d staff %d ride uses %u\n", static_cast<unsigned long long>(run.digest),
              run.visitors, run.staffAtEnd, run.rideUses);
  kit::ClosePark(std::move(world));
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

TEST_F(ParkRoundTrip, SavedAndLoadedParksGoOnAlike) {
  if (getenv("KVL_FRESH_CHILD")) GTEST_SKIP();
  std::filesystem::create_directories(user() / "save");
  std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                            {"TZ", "UTC"},
                                            {"KVL_SOUND_NO_DEVICE", "1"},
                                            {"SDL_AUDIO_DRIVER", "dummy"},
                                            {"KVL_SAVE_FOLDER", user().string()}};
  env["KVL_SAVE_STAGE"] = "first";
  const ChildResult first = RunFreshChild("ParkRoundTrip.Stage", env);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  env["KVL_SAVE_STAGE"] = "second";
  const ChildResult second = RunFreshChild("ParkRoundTrip.Stage", env);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const std::string s1 = Contents(user() / "save" / "s1.kvls");
  ASSERT_GT(s1.size(), kSaveHeadSize + 28);
  const std::string s2 = Contents(user() / "save" / "s2.kvls");
  EXPECT_TRUE(s2 == s1) << FirstDifference(s1, s2);
  const std::string s3 = Contents(user() / "save" / "s3.kvls");
  ASSERT_FALSE(s3.empty());
  EXPECT_NE(s3, s1);
  const std::string s4 = Contents(user() / "save" / "s4.kvls");
  EXPECT_TRUE(s4 == s3) << FirstDifference(s3, s4);
  const std::string digest = LineOf(first.out, "park digest: ");
  ASSERT_FALSE(digest.empty()) << first.out;
  EXPECT_EQ(LineOf(second.out, "park digest: "), digest);
}

}  // namespace
}  // namespace kvl::test
