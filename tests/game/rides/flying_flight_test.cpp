// Flying rides in flight, with the world's random numbers and ground given: take-off, the tour's
// waypoints around the ground and other bases, holding, the approach with and without a runway,
// the glide and landing, keeping apart and leaving the park.
#include <cmath>

#include "tests/game/rides/flying_support.h"

namespace kvl::test {
namespace {

using FlyFlight = FlyTest;

double Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return std::hypot(x1 - x0, y1 - y0); }

TEST_F(FlyFlight, AnOpenBaseLaunchesItsCarWhichTakesOffAhead) {
  const int32_t n = Base(100000, 3000, 80000, 1024);  // heading 0: along +x
  ground_ = 900;
  FLY_LaunchCar(n);
  rolls_ = {50};
  FLY_Tick();
  const FLYBOY& car = Car(n, 0);
  EXPECT_EQ(car.state, FLY_TAKE_OFF);
  EXPECT_EQ(car.throttle, 50 + 300);
  EXPECT_EQ(car.flightTimer, 300 - 1);
  EXPECT_EQ(car.targetX, 100000 + 20000);
  EXPECT_EQ(car.targetY, 80000);
  EXPECT_EQ(car.targetZ, 14000);  // base height + 5000 and the ground + 5000 are lower
  // Climbing until it is as high as its target; then the landing is free and the tour begins.
  for (int i = 0; i < 200 && car.state == FLY_TAKE_OFF; ++i) FLY_Tick();
  EXPECT_EQ(car.state, FLY_TOUR);
  EXPECT_EQ(B(n).landingClaimed, 0);
  EXPECT_EQ(car.lastWaypointX, 120000 - 20000);
  EXPECT_EQ(car.lastWaypointY, 80000);
}

TEST_F(FlyFlight, HeightsForWaypointsAroundTheZoneAndOtherBases) {
  Base(100000, 3000, 80000);
  ground_ = 900;
  struct Case {
    int32_t x, y, height;
  } cases[] = {
      {105000, 80000, 30000},  // within 10000 of a base
      {115000, 80000, 900},    // the ground inside the zone
      {60000, 80000, 0},       // the border around the zone
      {209999, 80000, 0},
      {210000, 80000, 100000},  // beyond the border
      {49999, 80000, 100000},
      {100000, 10000, 0},
      {100000, 160000, 100000},
  };
  for (const Case& c : cases) EXPECT_EQ(HeightAtPos_NAV(c.x, c.y), c.height) << c.x << "," << c.y;
}

TEST_F(FlyFlight, LowCarsTurnAwayFromAnotherBaseAndHighOnesFlyOn) {
  const int32_t n = Base(80000, 0, 50000);
  Base(130000, 0, 90000);
  ground_ = 900;
  struct Case {
    int32_t z;
    int32_t x, y;  // the waypoint taken
  } cases[] = {{20000, 110000, 110000}, {30000, 130000, 90000}};
  for (const Case& c : cases) {
    FLYBOY& car = Flying(n, 1, FLY_TOUR, 110000, c.z, 90000);
    car.lastWaypointX = 90000, car.lastWaypointY = 90000;
    car.targetX = 110000, car.targetY = 90000, car.targetZ = c.z;
    rolls_ = {1};  // straight on first
    GetNextWaypoint(&car);
    EXPECT_EQ(car.targetX, c.x) << c.z;
    EXPECT_EQ(car.targetY, c.y) << c.z;
    EXPECT_EQ(car.lastWaypointX, 110000);
    EXPECT_EQ(car.targetZ, 12000);  // the ground + 5000 is below the lowest tour height
  }
}

TEST_F(FlyFlight, AClosedRideEndsTheTourAfterOneMoreWaypoint) {
  const int32_t n = Base(100000, 3000, 80000);
  FLYBOY& car = Flying(n, 0, FLY_TOUR, 110000, 20000, 90000);
  car.lastWaypointX = 90000, car.lastWaypointY = 90000;
  car.targetX = 130000, car.targetY = 90000;
  car.flightTimer = 200;
  FLY_SetOpenClosed(n, 0);
  rolls_ = {1};
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_RETURNING);
  EXPECT_EQ(car.lastWaypointX, 130000);
  EXPECT_EQ(car.targetX, 150000);
  EXPECT_EQ(car.targetZ, 14000);
  car.x = car.targetX, car.y = car.targetY;
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_HOLDING);
  EXPECT_EQ(car.targetX, 100000 + 25000);
  EXPECT_EQ(car.targetY, 80000 - 25000);
}

// Holding with the landing free: the car claims it and flies for the point before the landing
// point on the line from itself, one runway length out.
TEST_F(FlyFlight, WithoutARunwayTheApproachComesFromTheCar) {
  for (int32_t shortRunway : {0, 1}) {
    const int32_t n = Base(100000, 3000, 80000, 0, shortRunway);
    FLYBOY& car = Flying(n, 0, FLY_HOLDING, 130000, 20000, 120000);
    B(n).landingClaimed = 0;
    FLY_Tick();
    EXPECT_EQ(car.state, FLY_FINAL_APPROACH);
    EXPECT_EQ(B(n).landingClaimed, 1);
    const double out = shortRunway ? 2500 : 5000;
    EXPECT_NEAR(Distance(100000, 80000, car.targetX, car.targetY), out, 15);
    EXPECT_NEAR(car.targetX, 100000 + out * 0.6, 15);
    EXPECT_NEAR(car.targetY, 80000 + out * 0.8, 15);
    EXPECT_EQ(car.targetZ, 14000);
    FLY_RemoveBase(n);
  }
}

TEST_F(FlyFlight, WithARunwayTheApproachStartsSixLengthsOut) {
  const int32_t n = Base(100000, 3000, 80000, 1024);  // heading 0
  FLY_SetRunway(n, 1);
  FLYBOY& car = Flying(n, 0, FLY_HOLDING, 130000, 20000, 120000);
  B(n).landingClaimed = 0;
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_RUNWAY_APPROACH);
  EXPECT_EQ(car.targetX, 100000 - 30000);
  EXPECT_EQ(car.targetY, 80000);
  car.x = car.targetX, car.y = car.targetY;
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_FINAL_APPROACH);
  EXPECT_EQ(car.targetX, 100000 - 5000);
  EXPECT_EQ(car.targetZ, 3000 + 5000);
}

TEST_F(FlyFlight, AGlideAtBaseHeightLandsNextStepAndLetsPassengersOff) {
  const int32_t n = Base(100000, 3000, 80000);
  FLYBOY& car = Flying(n, 0, FLY_TOUCHDOWN, 100000, 3100, 80000);
  car.targetX = 100000, car.targetZ = 3000, car.targetY = 80000;
  car.passengerCount = 3;
  car.passengers[0] = 21, car.passengers[1] = 22, car.passengers[2] = 23;
  car.throttle = 300;
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_TOUCHDOWN);
  EXPECT_LE(car.z, 3000);
  FLY_Tick();
  EXPECT_EQ(car.state, FLY_ON_BASE);
  EXPECT_EQ(car.z, 3000);
  EXPECT_EQ(car.passengerCount, -3);
  EXPECT_EQ(B(n).carInBase, 1);
  EXPECT_EQ(car.throttle, 0);
  EXPECT_EQ(car.roll, 0);
  EXPECT_EQ(FLY_ExtractPeep(n), 23);
}

TEST_F(FlyFlight, AShortRunwayGlidesTwiceAsSteep) {
  int32_t drop[2];
  for (int32_t shortRunway : {0, 1}) {
    const int32_t n = Base(100000, 3000, 80000, 0, shortRunway);
    FLYBOY& car = Flying(n, 0, FLY_TOUCHDOWN, 100000 - 3200, 9000, 80000);
    car.targetX = 100000, car.targetZ = 3000, car.targetY = 80000;
    car.heading = 0;
    FLY_Tick();
    // 8 z' = 7 z + base z - 3000 + (distance left) x 32, or x 64.
    drop[shortRunway] = 8 * car.z - 7 * 9000 - 3000 + 3000;
    FLY_RemoveBase(n);
  }
  EXPECT_GT(drop[0], 0);
  EXPECT_NEAR(drop[1], 2 * drop[0], 16);
}

TEST_F(FlyFlight, OfTwoCloseCarsAtOneHeightTheHigherSlotClimbs) {
  const int32_t n = Base(100000, 3000, 80000);
  FLY_SetNumberOfCars(n, 3);
  FLYBOY& a = Flying(n, 1, FLY_TOUR, 60000, 20000, 60000);
  FLYBOY& b = Flying(n, 2, FLY_TOUR, 65000, 20000, 60000);
  a.heading = b.heading = 0;
  a.targetX = b.targetX = 400000, a.targetY = b.targetY = 60000;
  a.flightTimer = b.flightTimer = 100;
  FLY_Tick();
  EXPECT_EQ(a.z, 20000);
  EXPECT_GT(b.z, 20000);
  EXPECT_GT(b.climbRate, 0);
}

TEST_F(FlyFlight, SurplusCarsLeaveAndDisappearOutsideThePark) {
  const int32_t n = Base(100000, 3000, 80000);
  FLYBOY& extra = Flying(n, 1, FLY_HOLDING, 150000, 14000, 50000);
  EXPECT_EQ(B(n).carsOut, 2);
  rolls_ = {0, 0, 0};  // the way out: an even side and an even end
  FLY_Tick();
  EXPECT_EQ(extra.leaving, 1);
  EXPECT_EQ(extra.state, FLY_RETURNING);
  extra.x = extra.targetX, extra.y = extra.targetY;
  FLY_Tick();
  EXPECT_EQ(extra.state, FLY_LEAVING);
  EXPECT_EQ(extra.targetX, 70000 - 45000);
  EXPECT_EQ(extra.throttle, 600);
  extra.x = extra.targetX, extra.y = extra.targetY;
  FLY_Tick();
  EXPECT_EQ(extra.state, FLY_FREE);
  EXPECT_EQ(B(n).carsOut, 1);
}

}  // namespace
}  // namespace kvl::test
