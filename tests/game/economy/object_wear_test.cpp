/*
 * Checks how a ride's condition and remaining life run down, and how repair, upgrade and
 * maintenance orders act on it. The fixture parses a balance text, registers a bank account with
 * the world and fills a table of ride types, from which the tests build their objects. A test then
 * steers a ride through its script variables and drives it with UpdateTurn or ModelState. Wear
 * takes points from mCondition and, far more slowly, from mRemainingLife, while a breakdown at
 * zero condition takes a larger piece of life. Edits to the type table are followed by
 * PutRideTypes before the next ride call.
 */
#include <string>

#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/rides/rsse.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/kit/economy_sam.h"

extern int32_t gGameType;

namespace kvl::test {
namespace {

constexpr ObjectId kWearRide = 910, kWearToilet = 911;

class Wear : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    kit::SamText sam;
    kit::BankAccountSam(sam);
    // The rendered text is kept in a named string so that the buffer behind data() stays alive
    // throughout the parse.
    std::string text = sam.Render();
    // A failed ASSERT here leaves SetUp at once and GoogleTest skips the test body, so no test
    // runs with bank_ still null. TearDown runs all the same.
    ASSERT_EQ(gMainBalance.Parse("bank.sam", text.data(), LOAD_REPLACE), 1);
    bank_ = MakeThing<CBankAccount>();
    world().mBankAccount = bank_->GetThingId();
    RideTypeValues& ride = gTestRideTypes[kWearRide];
    // Describes levels 0 to 2, with costs of 700 and 900 for the two that can be ordered. A
    // WearRate of 10 keeps the expected damage easy to read: a factor of 0.55 means 5.5 points.
    ride.ints = {{"Info.IsChoosable", 1},         {"UsageInfo.MaxSpeed", 100},   {"UsageInfo.MaxCapacity", 20},
                 {"UsageInfo.MinCapacity", 1},    {"UsageInfo.MinDuration", 1},  {"UsageInfo.MaxDuration", 60},
                 {"Upgrades[0].WearRate", 10},    {"Upgrades[0].RedLineSpeed", 90},
                 {"Upgrades[0].RedLineCapacity", 2}, {"Upgrades[1].WearRate", 10},
                 {"Upgrades[1].CostOfUpgrade", 700}, {"Upgrades[1].InitSpeed", 80},
                 {"Upgrades[1].InitCapacity", 12}, {"Upgrades[2].CostOfUpgrade", 900}};
    gTestRideTypes[kWearToilet].ints = {{"UsageInfo.ProvidesRelief", 1}, {"Info.IsChoosable", 1},
                                         {"Upgrades[0].WearRate", 10}};
    PutRideTypes();
    // The recorder is global, so calls left by an earlier test would upset the size checks.
    gAdvisorCalls.clear();
  }
  void TearDown() override {
    // The online case sets this global to 1, which would stop wear in whatever test runs next.
    gGameType = 0;
    EconomyTest::TearDown();
  }
  // The maintenance test lays its path beside cell 300, so the two have to move together.
  CObject* Ride(ObjectId type = kWearRide) { return MakeThing<CObject>(MapId{300}, type, int32_t{0}, int32_t{0}); }
  static void Var(CObject* o, int n, int32_t v) { RSSE_Setvar(o->Script(), n, v); }
  static int32_t Var(CObject* o, int n) { return RSSE_Getvar(o->Script(), n); }
  // One pass of the turn's wear and breakdown step at a turn that is a multiple of 64.
  void WearTurn(CObject* o) {
    // Moves strictly forward to the next multiple, even from a tick that already is one: 200 / 64
    // is 3, so the tick becomes 4 x 64 = 256, and from 256 it becomes 320.
    world().mGameTick = (world().mGameTick / 64 + 1) * 64;
    o->UpdateTurn();
  }
  CBankAccount* bank_ = nullptr;
};

TEST_F(Wear, DamageFollowsSpeedAndLoadAgainstTheRedLines) {
  struct Case {
    const char* what;
    float speed;
    int32_t riders, redSpeed, redCapacity;
    float factor;  // of WearRate
  };
  // The factors fit a floor of 0.1 plus 0.9 for speed and load together: half of both gives 0.1 +
  // 0.9 x 0.5 = 0.55. The first two rows differ only in their red lines and both expect 1.0, so at
  // full speed and load the red lines make no difference.
  const Case cases[] = {
      {"full, top speed, at both red lines", 100, 20, 90, 2, 1.0f},
      {"full, top speed, below both red lines", 100, 20, 101, 3, 1.0f},
      {"half speed and half load below the red lines", 50, 10, 90, 2, 0.55f},
      {"empty and stopped", 0, 0, 90, 1, 0.1f},
  };
  CObject* o = Ride();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Script variable 5 holds the number of riders. The speed is passed to the call below instead,
    // so no cycle has to run.
    Var(o, 5, c.riders);
    gTestRideTypes[kWearRide].ints["Upgrades[0].RedLineSpeed"] = c.redSpeed;
    gTestRideTypes[kWearRide].ints["Upgrades[0].RedLineCapacity"] = c.redCapacity;
    PutRideTypes();
    EXPECT_NEAR(o->GetProspectiveDamagePerTurn(c.speed, 0, 0, false), 10.0f * c.factor, 1e-4f);
  }
  // A type without a top speed or capacity takes no factor from it rather than dividing by zero.
  gTestRideTypes[kWearRide].ints["UsageInfo.MaxSpeed"] = 0;
  gTestRideTypes[kWearRide].ints["UsageInfo.MaxCapacity"] = 0;
  gTestRideTypes[kWearRide].ints["Upgrades[0].RedLineSpeed"] = 200;
  gTestRideTypes[kWearRide].ints["Upgrades[0].RedLineCapacity"] = 5;
  PutRideTypes();
  // Only the floor is left, 10 x 0.1 = 1 point, although the speed passed is 50.
  EXPECT_NEAR(o->GetProspectiveDamagePerTurn(50, 0, 0, false), 10.0f * 0.1f, 1e-4f);
  EXPECT_EQ(o->GetProspectiveReliability(50, 0, 0), 91);
}

TEST_F(Wear, WearComesOnMultiplesOf64WithRidersAndWarnsOnceBelowTen) {
  CObject* o = Ride();
  Var(o, 9, 1);  // a cycle runs
  Var(o, 2, 10);
  // Speed 50 of 100, with the 10 riders set further down against a capacity of 20, gives the 0.55
  // factor and so 5.5 points a wear turn.
  RSSE_SetRideSpeed(o->Script(), 50);
  // No riders: no wear.
  WearTurn(o);
  EXPECT_FLOAT_EQ(o->mCondition, 100.0f);
  // Riders, but not a multiple of 64.
  Var(o, 5, 10);
  // Tick 200 divides by 8 but not by 64, so riders alone must not cause wear.
  world().mGameTick = 64 * 3 + 8;
  o->UpdateTurn();
  EXPECT_FLOAT_EQ(o->mCondition, 100.0f);
  WearTurn(o);
  EXPECT_FLOAT_EQ(o->mCondition, 100.0f - 5.5f);
  EXPECT_NEAR(o->mRemainingLife, 100.0f - 0.02f * 5.5f, 1e-4f);
  // Down to the worn look, then past 10 once.
  o->mCondition = 20.0f;
  // The three wear turns take the condition from 20 to 14.5, 9 and 3.5. The first sets variable 8
  // but warns nobody, the second passes below 10 and warns, and the third must not warn again.
  WearTurn(o);
  EXPECT_EQ(Var(o, 8), 1);
  EXPECT_TRUE(gAdvisorCalls.empty());
  WearTurn(o);
  WearTurn(o);
  ASSERT_EQ(gAdvisorCalls.size(), 1u);
  EXPECT_EQ(gAdvisorCalls[0].message, 66);
  EXPECT_EQ(gAdvisorCalls[0].thing, o->GetThingId());
  EXPECT_EQ(gAdvisorCalls[0].secondary, kWearRide);
  // An online game wears nothing.
  gGameType = 1;
  const float before = o->mCondition;
  // Riders and speed are unchanged, so the game type alone accounts for the condition staying at
  // 3.5.
  WearTurn(o);
  EXPECT_FLOAT_EQ(o->mCondition, before);
}

TEST_F(Wear, BreakdownsSpendLifeAndTheLastOneCondemns) {
  CObject* o = Ride();
  o->mCondition = 0.0f;
  o->mRemainingLife = 3.0f;
  // No riders are set, so the breakdown comes from the condition already being 0. It costs 5
  // points of life, but the 3 that are left stop at 0 instead of going negative.
  WearTurn(o);
  EXPECT_EQ(Var(o, 4), 1);
  EXPECT_FLOAT_EQ(o->mRemainingLife, 0.0f);
  // The script reports the breakdown; with no life left the ride is condemned.
  Var(o, 7, 1);
  o->ModelState();
  EXPECT_TRUE(o->IsCondemned());

  CObject* fresh = Ride();
  fresh->mCondition = 0.0f;
  WearTurn(fresh);
  EXPECT_FLOAT_EQ(fresh->mRemainingLife, 95.0f);
  Var(fresh, 7, 1);
  fresh->ModelState();
  EXPECT_TRUE(fresh->IsBrokenDown());
  // A repair restores the condition, not the life, and reopens the ride.
  Var(fresh, 7, 0);
  fresh->RepairFully(0);
  EXPECT_FLOAT_EQ(fresh->mCondition, 100.0f);
  EXPECT_FLOAT_EQ(fresh->mRemainingLife, 95.0f);
  EXPECT_EQ(fresh->mState, CObject::FUNCTIONING);
  EXPECT_EQ(Var(fresh, 4), 0);

  // Toilets never break down: their condition is their cleanliness.
  CObject* toilet = Ride(kWearToilet);
  toilet->mCondition = 0.0f;
  WearTurn(toilet);
  EXPECT_EQ(Var(toilet, 4), 0);
}

TEST_F(Wear, UpgradesChargeTheNextLevelAndStopAtTwo) {
  CObject* o = Ride();
  const int32_t balance = bank_->GetBalance();
  // The order only marks the ride. RepairFully carries it out, raising the level and taking speed
  // and capacity from the new level's Init values.
  ASSERT_EQ(o->RequestUpgrade(true), 1);
  EXPECT_TRUE(o->RequiresUpgrade());
  o->mCondition = 40.0f;
  o->RepairFully(0);
  EXPECT_EQ(o->mUpgradeLevel, 1);
  EXPECT_EQ(bank_->GetBalance(), balance - 700);
  EXPECT_EQ(o->mOperatingSpeed, 80u);
  EXPECT_EQ(o->mOperatingCapacity, 12);
  EXPECT_FLOAT_EQ(o->mCondition, 100.0f);
  EXPECT_EQ(o->mState, CObject::FUNCTIONING);
  ASSERT_EQ(o->RequestUpgrade(true), 1);
  o->RepairFully(0);
  EXPECT_EQ(o->mUpgradeLevel, 2);
  // Both levels are paid for by now: 700 + 900 = 1600.
  EXPECT_EQ(bank_->GetBalance(), balance - 1600);
  // There is no third level to order.
  EXPECT_EQ(o->RequestUpgrade(true), 0);
  EXPECT_EQ(o->mState, CObject::FUNCTIONING);
  // Cancelling an order reopens the ride.
  CObject* other = Ride();
  ASSERT_EQ(other->RequestUpgrade(true), 1);
  ASSERT_EQ(other->RequestUpgrade(false), 1);
  EXPECT_EQ(other->mState, CObject::FUNCTIONING);
  EXPECT_EQ(other->mCanLoad, 1);
}

TEST_F(Wear, MaintenanceHoldsTheRideClosedUntilReleased) {
  // The ride's entrance (cell 300) joined to a path to its north.
  CMapCell* entry = world().mMap.GetMapCell(MapId{300});
  // A map row is 128 ids long, so 300 - 128 = 172 is the same column one row up. The link is then
  // set from both cells, each pointing at the other.
  CMapCell* path = world().mMap.GetMapCell(MapId{300 - 128});
  path->mType = CELL_PATH;
  path->ModifyNeighbours(DIR_PLUS_Y);
  entry->ModifyNeighbours(DIR_MINUS_Y);
  CObject* o = Ride();
  ASSERT_EQ(o->RequestMaintenance(true), 1);
  EXPECT_TRUE(o->IsFlaggedForMaintenance());
  EXPECT_TRUE(o->IsClosed());
  ASSERT_EQ(o->RequestMaintenance(false), 1);
  EXPECT_FALSE(o->IsFlaggedForMaintenance());
  EXPECT_FALSE(o->IsClosed());
  // A queued ride whose queue is not connected stays closed.
  gTestRideTypes[kWearRide].ints["Info.HasQueue"] = 1;
  PutRideTypes();
  // Cell 900 has no path laid beside it, so the release clears the order without opening the ride.
  CObject* queued = MakeThing<CObject>(MapId{900}, kWearRide, int32_t{0}, int32_t{0});
  queued->RequestMaintenance(true);
  queued->RequestMaintenance(false);
  EXPECT_TRUE(queued->IsClosed());
}

}  // namespace
}  // namespace kvl::test
