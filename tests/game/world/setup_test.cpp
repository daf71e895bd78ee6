/*
 * Builds a world from the kit's game folder and checks what level setup leaves behind: the result,
 * the ids of the services and features, the world's state and a posted message. Ride records and
 * the message centre are shared between tests, so the fixture resets both before each one.
 * SetUpLevel leaves the previous level before it replaces the world, which lets one test set up
 * the same level twice.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/input/object_controls.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_db.h"
#include "game/shell/exit_error.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/world.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"

namespace kvl::test {
namespace {

class LevelSetup : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gExitError = {};
    ResetRideRecords();
    CMessageCentre::Destroy();
  }
  void TearDown() override {
    // The level is left while its world still exists, and the global pointer is cleared after the
    // world is gone.
    if (world_) world_->ExitLevel();
    world_.reset();
    gWorld = nullptr;
    CMessageCentre::Destroy();
    RootsTest::TearDown();
  }
  // A new world for a level, as the game object makes one.
  int SetUpLevel(const char* folder) {
    if (world_) world_->ExitLevel();
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    return world_->SetupNewLevel(folder);
  }
  std::unique_ptr<CWorld> world_;
};

TEST_F(LevelSetup, TheKitsLevelGivesTheSameIdsInEveryNewWorld) {
  kvl::kit::Minimal().WriteGameFolder(game());
  ASSERT_EQ(SetUpLevel("data:levels:jungle"), 1);
  const CWorld& w = *world_;
  const ThingId services[] = {w.mStaffHQ, w.mMechanicHQ, w.mAdvisor, w.mTagSystem, w.mParkAnalyser,
                              w.mResearchLab, w.mWeather, w.mBankAccount, w.mUIMsgReceiver, w.mChallengeHQ};
  // Ids follow the order of the array: mStaffHQ is 1 and mChallengeHQ 10, so the gates come next
  // with 11.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(services[i], i + 1);
  EXPECT_EQ(w.mParkGates, 11);
  EXPECT_EQ(w.mTrafficLights, 12);
  EXPECT_EQ(GetThing(w.mParkGates)->mModel, CThing::MODEL_OBJECT);
  EXPECT_EQ(w.mWorldState, CWorld::WORLD_RUNNING);
  EXPECT_EQ(w.mGameTick, 0u);
  EXPECT_EQ(w.mCurrentArrivalVehicle, 0);
  EXPECT_EQ(w.mParkClosed, 1);
  EXPECT_EQ(w.mControls.GetNumObjectControls(), gRideDatabase.Count());
  bool newLevel = false;
  for (const auto& p : CMessageCentre::Get()->posted) newLevel |= p.type == 19 && p.value == 0;
  EXPECT_TRUE(newLevel);

  // A second world in the same process starts counting at 1 again.
  ASSERT_EQ(SetUpLevel("data:levels:jungle"), 1);
  EXPECT_EQ(world_->mAdvisor, 3);
  EXPECT_EQ(world_->mChallengeHQ, 10);
  EXPECT_EQ(world_->mParkGates, 11);
}

TEST_F(LevelSetup, WithoutTheLevelsOwnFileTheResultIsZeroButEveryServiceExists) {
  kvl::kit::Minimal().WriteGameFolder(game());
  // A result of 0 does not cut the numbering short: the traffic lights still get 12.
  EXPECT_EQ(SetUpLevel("data:levels:nowhere"), 0);
  EXPECT_NE(world_->GetChallengeHQ(), nullptr);
  EXPECT_NE(world_->GetStaffHQ(), nullptr);
  EXPECT_EQ(world_->mTrafficLights, 12);
}

TEST_F(LevelSetup, WithoutTheFeaturesTheirIdsStayZero) {
  kvl::kit::Minimal().WriteGameFolder(game());
  // Must come before SetUpLevel, since the gates and lights get their ids only when the ride
  // records hold them.
  ClearRideRecords();
  EXPECT_EQ(SetUpLevel("data:levels:jungle"), 1);
  EXPECT_EQ(world_->mParkGates, 0);
  EXPECT_EQ(world_->mTrafficLights, 0);
  EXPECT_EQ(world_->ParkGates_GetStatus(), -1);
}

}  // namespace
}  // namespace kvl::test
