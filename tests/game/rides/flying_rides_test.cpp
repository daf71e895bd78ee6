// Flying rides: bases and their numbers, the operations a ride script calls, the cars' start point
// outside the park, and drawing between flight steps.
#include <cmath>
#include <vector>

#include "tests/game/rides/flying_support.h"

namespace kvl::test {
namespace {

using FlyBases = FlyTest;

TEST_F(FlyBases, ANewBaseHasOneCarWaitingOnItAndZeroedSlots) {
  const int32_t n = FLY_CreateBase(0x00050007, 9, 1000, 2000, 3000, 256, 0);
  ASSERT_EQ(n, 1);
  const FLYBASE& b = B(n);
  EXPECT_EQ(b.carsOut, 1);
  EXPECT_EQ(b.carsWanted, 1);
  EXPECT_EQ(b.carInBase, 1);
  EXPECT_EQ(b.landingClaimed, 1);
  EXPECT_EQ(b.repairState, 1);
  EXPECT_EQ(b.runwayLength, 5000);
  EXPECT_EQ(b.heading, 768);
  EXPECT_EQ(b.objectId, 5);
  EXPECT_EQ(b.scriptId, 9);
  EXPECT_EQ(b.spare, 0);
  const FLYBOY& car = b.cars[0];
  EXPECT_EQ(car.state, FLY_ON_BASE);
  EXPECT_EQ(car.x, 1000);
  EXPECT_EQ(car.z, 2000);
  EXPECT_EQ(car.y, 3000);
  EXPECT_EQ(car.heading, 768);
  EXPECT_EQ(car.throttle, 0);
  const FLYBOY empty{};
  for (int slot = 1; slot < kFlyMaxCars; ++slot)
    EXPECT_EQ(std::memcmp(&b.cars[slot], &empty, sizeof empty), 0) << slot;

  // Closed with that single car and nobody aboard it stays; open it goes.
  FLY_SetOpenClosed(n, 0);
  EXPECT_EQ(FLY_LaunchCar(n), 0);
  EXPECT_EQ(FLY_GetCarInBase(n), 1);
  EXPECT_FALSE(FLY_RideRunning(n));
  FLY_SetOpenClosed(n, 1);
  EXPECT_EQ(FLY_LaunchCar(n), 1);
  EXPECT_EQ(FLY_GetCarInBase(n), 0);
  EXPECT_TRUE(FLY_RideRunning(n));

  EXPECT_EQ(B(Base(0, 0, 0, 0, 1)).runwayLength, 2500);
}

TEST_F(FlyBases, NumbersAreTheLowestFreeAndRunOutAfter99) {
  for (int32_t i = 1; i < kFlyMaxBases; ++i) ASSERT_EQ(Base(0, 0, 0), i);
  EXPECT_EQ(Base(0, 0, 0), -1);
  FLY_RemoveBase(5);
  EXPECT_EQ(gFlyBases[5], nullptr);
  EXPECT_EQ(Base(0, 0, 0), 5);
  // Numbers outside 1 to 99 or without a base do nothing.
  FLY_RemoveBase(7);
  for (int32_t bad : {0, -1, 7, 100}) {
    EXPECT_EQ(FLY_AddPeep(bad, 3), 0) << bad;
    EXPECT_EQ(FLY_LaunchCar(bad), 0) << bad;
    EXPECT_EQ(FLY_GetCameraMesh(bad), 0u) << bad;
    FLY_SetRunTime(bad, 1000);
  }
  FLY_Close();
  EXPECT_EQ(Base(0, 0, 0), -1);  // the module is not started
}

TEST_F(FlyBases, LandedPassengersGetOffLastAboardFirstBeforeOthersBoard) {
  const int32_t n = Base(0, 0, 0);
  for (int32_t peep : {11, 12, 13}) EXPECT_EQ(FLY_AddPeep(n, peep), 1);
  EXPECT_EQ(B(n).passengersAboard, 3);
  EXPECT_EQ(FLY_ExtractPeep(n), 0);  // not flown yet
  // Closing the base lets them off without a flight.
  FLY_SetOpenClosed(n, 0);
  EXPECT_EQ(Car(n, 0).passengerCount, -3);
  std::vector<int32_t> off;
  for (int i = 0; i < 5 && Car(n, 0).passengerCount < 0; ++i) {
    EXPECT_EQ(FLY_AddPeep(n, 20), 0);
    off.push_back(FLY_ExtractPeep(n));
  }
  EXPECT_EQ(off, (std::vector<int32_t>{13, 12, 11}));
  EXPECT_EQ(FLY_ExtractPeep(n), 0);
  EXPECT_EQ(B(n).passengersAboard, 0);
  // A car takes nine, not a tenth.
  for (int32_t peep = 1; peep <= 9; ++peep) EXPECT_EQ(FLY_AddPeep(n, peep), 1);
  EXPECT_EQ(FLY_AddPeep(n, 10), 0);
  EXPECT_EQ(Car(n, 0).passengerCount, 9);
  EXPECT_EQ(FLY_ForceExtractPeep(n), 9);
}

TEST_F(FlyBases, RunTimeIsInFlightStepsAndCutsLongerTimers) {
  const int32_t n = Base(0, 0, 0);
  Flying(n, 1, FLY_TOUR, 0, 20000, 0).flightTimer = 100;
  Car(n, 0).flightTimer = 10;
  FLY_SetRunTime(n, 1000);
  EXPECT_EQ(B(n).runTime, 15);
  EXPECT_EQ(Car(n, 1).flightTimer, 15);
  EXPECT_EQ(Car(n, 0).flightTimer, 10);
  FLY_SetRunSpeed(n, 80);
  EXPECT_EQ(B(n).speedFactor, 8);
}

TEST_F(FlyBases, RepairStatesBreakMendAndEmptyTheCars) {
  const int32_t n = Base(0, 0, 0);
  FLY_SetNumberOfCars(n, 3);
  EXPECT_EQ(B(n).carsWanted, 3);
  FLY_AddPeep(n, 1), FLY_AddPeep(n, 2);
  FLYBOY& flying = Flying(n, 1, FLY_TOUR, 50000, 20000, 50000);
  flying.passengerCount = 3;
  flying.passengers[0] = 5, flying.passengers[1] = 6, flying.passengers[2] = 7;
  B(n).passengersAboard = 5;

  // Broken: closing changes nothing.
  FLY_SetRepairState(n, 3);
  EXPECT_EQ(Car(n, 0).broken, 1);
  EXPECT_TRUE(FLY_GetBrokenStat(n));
  const FLYBASE before = B(n);
  FLY_SetOpenClosed(n, 0);
  EXPECT_EQ(std::memcmp(&before, &B(n), sizeof before), 0);

  // Emptied: everyone off every car, flying or not, one car wanted.
  FLY_SetRepairState(n, 4);
  EXPECT_EQ(Car(n, 0).passengerCount, 0);
  EXPECT_EQ(Car(n, 1).passengerCount, 0);
  EXPECT_EQ(B(n).passengersAboard, 0);
  EXPECT_EQ(B(n).carsWanted, 1);

  // Mended: the numbers wanted again, not broken.
  FLY_SetRepairState(n, 1);
  EXPECT_EQ(Car(n, 0).broken, 0);
  EXPECT_EQ(B(n).carsWanted, 3);
  EXPECT_FALSE(FLY_GetBrokenStat(n));
}

TEST_F(FlyBases, CarsStartOutsideAnEdgeOfTheZone) {
  struct Case {
    int32_t b, d;
    std::deque<int32_t> rolls;  // side, position, end
    int32_t x, y;
  } cases[] = {
      {70000, 190000, {0, 7, 0}, 70000 - 45000, 30000 + 700},
      {70000, 190000, {0, 7, 1}, 190000 + 45000, 30000 + 700},
      {70000, 190000, {1, 7, 0}, 70000 + 700, 30000 - 45000},
      {70000, 190000, {1, 7, 1}, 70000 + 700, 140000 + 45000},
      // A fence of 7 cells or fewer leaves the zone no width: the car starts at its edge.
      {90000, 90000, {1, 7, 1}, 90000, 140000 + 45000},
      {93000, 87000, {1, 7, 0}, 93000, 30000 - 45000},
  };
  for (const Case& c : cases) {
    const int32_t n = Base(0, 0, 0);
    gFlyZoneB = c.b, gFlyZoneD = c.d;
    rolls_ = c.rolls;
    rolls_.push_front(0);  // the throttle
    ASSERT_EQ(LaunchFlyingCar(n), 1);
    const FLYBOY& car = Car(n, 1);
    EXPECT_EQ(car.state, FLY_RETURNING);
    EXPECT_EQ(car.x, c.x) << c.b;
    EXPECT_EQ(car.y, c.y) << c.b;
    EXPECT_EQ(car.targetX, c.x);
    EXPECT_EQ(car.lastWaypointX, c.x - 20000);
    EXPECT_EQ(car.z, 14000);
    FLY_RemoveBase(n);
  }
}

TEST_F(FlyBases, DrawingInterpolatesSmoothsAndStopsAtTwoSteps) {
  const int32_t n = Base(0, 0, 0);
  FLYBOY& car = Flying(n, 1, FLY_TOUR, 30000, 15000, 60000);
  car.heading = 100, car.pitch = 10, car.roll = 4000;
  car.firstDraw = 1;
  FLY_Draw(0.5f);
  EXPECT_EQ(car.firstDraw, 0);
  EXPECT_FLOAT_EQ(car.drawX, 100);
  EXPECT_FLOAT_EQ(car.drawZ, 50);
  EXPECT_FLOAT_EQ(car.drawY, 200);
  EXPECT_FLOAT_EQ(car.drawHeading, 100);

  // From the last step's pose: heading across 0 the short way, roll across 4096.
  car.prevX = 30000 - 600, car.prevZ = 15000, car.prevY = 60000;
  car.prevHeading = 4000, car.prevPitch = 10, car.prevRoll = 4000;
  car.roll = 100;
  const FLYBOY start = car;
  FLY_Draw(1.0f);
  EXPECT_FLOAT_EQ(car.drawX, (3 * 100.0f + 100) / 4);
  EXPECT_FLOAT_EQ(car.drawHeading, static_cast<float>((3 * 100 + 100) / 4));
  EXPECT_FLOAT_EQ(car.drawRoll, static_cast<float>(((3 * 4000 + 4196) / 4) & 4095));

  std::vector<float> drawn[2];
  for (int i = 0; i < 2; ++i) {
    car = start;
    FLY_Draw(i == 0 ? 5.0f : 2.0f);
    drawn[i] = {car.drawX, car.drawZ, car.drawY, car.drawHeading, car.drawPitch, car.drawRoll};
  }
  EXPECT_EQ(drawn[0], drawn[1]);
  EXPECT_FLOAT_EQ(drawn[1][0], (3 * 100.0f + (29400 + 1200) / 300.0f) / 4);
}

}  // namespace
}  // namespace kvl::test
