// Visitor arrivals and the macro driver: loads, the vehicle for a load, caps, weather, bankruptcy,
// the one visitor a turn at the stop, and the golden-ticket turns.
#include "game/people/arrival.h"

#include <gtest/gtest.h>

#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/weather.h"
#include "studio/FileSystem.h"
#include "tests/game/people/visitor_fixture.h"

namespace {

using kvl::test::VisitorTest;
namespace kit = kvl::kit;

class Arrivals : public VisitorTest {
 protected:
  void SetUp() override {
    VisitorTest::SetUp();
    kit::ArrivalValues values;
    values.minPeople = 10, values.newParkBonus = 100, values.pointsPerVisitor = 1;
    LoadBalance(values);
  }
  CArrival& arrival() { return world().mMacroAI.mArrival; }
};

TEST_F(Arrivals, LoadsFollowWeatherCapsAndBankruptcy) {
  // (0 points + a new-park bonus of 100) x 1.2 when dry, x 0.8 in rain.
  EXPECT_EQ(arrival().HowManyPeople(), 120);
  // The world's weather raining.
  CWeather* weather = MakeThing<CWeather>();
  world().mWeather = weather->GetThingId();
  weather->mCurrentDrops = 3;
  EXPECT_EQ(arrival().HowManyPeople(), 80);
  weather->mCurrentDrops = 0;
  // The minimum.
  LoadBalance(kit::ArrivalValues{50, 20, 0, 10, 0});
  EXPECT_EQ(arrival().HowManyPeople(), 50);  // 12 < 50; points per visitor 0 divides by 1
  // An online park of 490 gets at most 10 more.
  gGameType = 1;
  LayPath(60, 60);
  for (int i = 0; i < 490; ++i) MakeThing<CPerson>(CMap::IdOf(60, 60));
  world().mGameTick += 4 * 21;  // the count of visitors inside is kept for 20 blocks of four turns
  EXPECT_EQ(arrival().HowManyPeople(), 10);
  gGameType = 0;
  EXPECT_EQ(arrival().HowManyPeople(), 50);
  world().mWorldState = CWorld::WORLD_BANKRUPT;
  EXPECT_EQ(arrival().HowManyPeople(), 0);
}

TEST_F(Arrivals, TheLoadChoosesTheVehicle) {
  struct Case {
    int32_t load;
    ThingId CWorld::*member;
  };
  for (const Case c : {Case{35, &CWorld::mArrivalVehicle_Size1}, Case{36, &CWorld::mArrivalVehicle_Size2},
                       Case{60, &CWorld::mArrivalVehicle_Size2}, Case{61, &CWorld::mArrivalVehicle_Size3}}) {
    world().mCurrentArrivalVehicle = 0;
    arrival().mOffloading = 1;
    arrival().mPeopleOnBus = c.load;
    arrival().Update();
    EXPECT_NE(world().mCurrentArrivalVehicle, 0) << c.load;
    EXPECT_EQ(world().mCurrentArrivalVehicle, world().*c.member) << c.load;
  }
}

TEST_F(Arrivals, AVehicleAtTheStopLetsOneVisitorOffATurnThenGoesOn) {
  LayPaths(40, 3, 55, 9);
  world().mGameTick = 200;
  arrival().Update();  // the wait since turn 0 is over: a load of 120 is decided and a ferry sent for
  EXPECT_EQ(arrival().mOffloading, 1);
  int load = 0;
  ASSERT_TRUE(analyser_->mBusLoads.GetValue(load, 0));
  EXPECT_EQ(load, 120);
  const ThingId bus = world().mArrivalVehicle_Size3;
  ASSERT_EQ(world().mCurrentArrivalVehicle, bus);
  ASSERT_NE(bus, 0);
  RSSE_Setvar(ScriptOfAttraction(bus), 1, 2);  // at the stop
  arrival().mPeopleOnBus = 2;
  const int before = static_cast<int>(world().GetUsedThingHead());
  arrival().Update();
  CPerson* first = PERSON_Of(world().GetUsedThingHead());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<int>(first->GetThingId()), before);
  EXPECT_EQ(first->GetMapId(), world().mMap.GetBusStopPos(1) - 256);  // seagoing: two rows north
  EXPECT_EQ(arrival().mPeopleOnBus, 1);
  arrival().Update();
  EXPECT_EQ(arrival().mPeopleOnBus, 0);
  EXPECT_EQ(analyser_->mMonthlyArrivals.mTemp, 2);
  RSSE_Setvar(ScriptOfAttraction(bus), 0, 0);
  world().mGameTick = 230;
  arrival().Update();  // empty: it goes on
  EXPECT_EQ(arrival().mOffloading, 0);
  EXPECT_EQ(arrival().mTimeSig, 230u);
  EXPECT_EQ(RSSE_Getvar(ScriptOfAttraction(bus), 0), 1);
}

TEST_F(Arrivals, GoldenTicketsAreCheckedEveryHundredthTurn) {
  // The park has more admissions than the visitors ticket asks for: the check at turn 100 earns it.
  LoadBalance(kit::ArrivalValues(), "GoldenTicketLocal.Visitors\t5\n");
  MasterSave()->ChangeCurrentTheme("jungle");
  const auto visitors = static_cast<GoldenTicketTypeLocal>(0);
  for (uint32_t tick = 1; tick <= 250; ++tick) {
    if (tick == 50) analyser_->mLifetimeVisitors = 6;
    world().mGameTick = tick;
    world().mMacroAI.Update();
    EXPECT_EQ(MasterSave()->HaveTicket(visitors), tick >= 100) << tick;
  }
}

TEST_F(Arrivals, TheDriverRecordSavesStaffPoolCalendarAndArrivals) {
  arrival().mTimeSig = 1234;
  arrival().mPeopleOnBus = -3;
  arrival().mOffloading = 1;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  ASSERT_EQ(world().mMacroAI.Serialise(&file, 1, 1, 2), 0);
  arrival() = CArrival();
  file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(world().mMacroAI.Serialise(&file, 0, 1, 2), 0);
  EXPECT_EQ(arrival().mTimeSig, 1234u);
  EXPECT_EQ(arrival().mPeopleOnBus, -3);
  EXPECT_EQ(arrival().mOffloading, 1);
  EXPECT_EQ(arrival().mTargetVehicleCapacity, 5);
}

}  // namespace
