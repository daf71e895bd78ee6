// A park saved with every real module that stands, loaded by a fresh process and saved again, is the
// same file; both go on alike from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "game/economy/bank_account.h"
#include "game/save/save_load.h"
#include "game/sprite_script.h"
#include "tests/game/rides/ride_db_support.h"
#include "game/interface/MessageCentre.h"
#include "game/world/world.h"
#include "host/msl.h"
#include "launcher/config.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"

namespace kvl::test {
namespace {

constexpr uint32_t kTurnsBefore = 2000;
constexpr uint32_t kTurnsAfter = 300;

class ParkRoundTrip : public RootsTest {};

// One stage, in a child started by the test below; the save folder comes from the parent.
TEST_F(ParkRoundTrip, Stage) {
  const char* stage = getenv("KVL_SAVE_STAGE");
  const char* folder = getenv("KVL_SAVE_FOLDER");
  if (!getenv("KVL_FRESH_CHILD") || !stage || !folder) GTEST_SKIP() << "runs as a child of SavedAndLoadedParksGoOnAlike";
  kit::Minimal().WriteGameFolder(game());
  config().userFolder = folder;
  ResetRideRecords();
  SCR_InitScriptSystem();  // the game starts it before any level
  CMessageCentre::Destroy();
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  ASSERT_EQ(world->SetupNewLevel("data:levels:jungle"), 1);
  // The object controls save their search cache; the post-load check leaves it on the last ride
  // type, level set-up leaves it empty. Run the check here too so the two saves can be compared.
  world->mControls.CheckAllControlsInitialised();
  world->SeedRand(1234);
  msl_srand(1234);
  if (std::string(stage) == "first") {
    for (uint32_t i = 0; i < kTurnsBefore; ++i) world->DoGameTurn();
    // The turns looked up the arrival vehicle's control; the loaded world's check leaves the cache
    // on the last type again.
    world->mControls.CheckAllControlsInitialised();
    ASSERT_EQ(gSaveLoad.Save("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  } else {
    ASSERT_EQ(gSaveLoad.Load("save:s1.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
    ASSERT_EQ(gSaveLoad.Save("save:s2.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  }
  for (uint32_t i = 0; i < kTurnsAfter; ++i) world->DoGameTurn();
  const char* last = std::string(stage) == "first" ? "save:s3.kvls" : "save:s4.kvls";
  ASSERT_EQ(gSaveLoad.Save(last, nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;
  world->ExitLevel();
  gWorld = nullptr;
  gWorldMap = nullptr;
  CMessageCentre::Destroy();
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  EXPECT_EQ(Contents(user() / "save" / "s2.kvls"), s1);
  const std::string s3 = Contents(user() / "save" / "s3.kvls");
  ASSERT_FALSE(s3.empty());
  EXPECT_NE(s3, s1);
  EXPECT_EQ(Contents(user() / "save" / "s4.kvls"), s3);
}

}  // namespace
}  // namespace kvl::test
