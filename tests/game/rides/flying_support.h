// Flying rides for tests: the module started over a fresh world and ride-script engine, the world's
// random numbers and the ground heights given by the test, and bases and cars by number.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "game/rides/flying_rides.h"
#include "tests/game/rides/rsse_support.h"

namespace kvl::test {

class FlyTest : public RsseTest {
 protected:
  void SetUp() override {
    RsseTest::SetUp();
    FLY_Init();
    saved_random_ = gFlyRandom;
    saved_ground_ = gFlyGroundHeight;
    rolls_.clear();
    ground_ = 0;
    gFlyRandom = [] {
      if (rolls_.empty()) return 0;
      const int32_t r = rolls_.front();
      rolls_.pop_front();
      return r;
    };
    gFlyGroundHeight = [](int32_t, int32_t) { return ground_; };
    gFlyZoneB = 70000, gFlyZoneC = 30000, gFlyZoneD = 190000, gFlyZoneA = 140000;
  }
  void TearDown() override {
    FLY_Close();
    gFlyRandom = saved_random_;
    gFlyGroundHeight = saved_ground_;
    RsseTest::TearDown();
  }

  static FLYBASE& B(int32_t number) { return *gFlyBases[number]; }
  static FLYBOY& Car(int32_t number, int slot) { return gFlyBases[number]->cars[slot]; }
  // A base with its landing point at (x, z, y) and no ride object (so no car meshes).
  static int32_t Base(int32_t x, int32_t z, int32_t y, int32_t heading = 0, int32_t shortRunway = 0) {
    return FLY_CreateBase(0, 0, x, z, y, heading, shortRunway);
  }
  // A car put in a state at a point, its target elsewhere unless given.
  static FLYBOY& Flying(int32_t number, int slot, int32_t state, int32_t x, int32_t z, int32_t y) {
    FLYBOY& car = Car(number, slot);
    if (car.state == FLY_FREE) {
      car.base = number;
      ++B(number).carsOut;
    }
    car.state = state;
    car.x = x, car.z = z, car.y = y;
    car.targetX = x + 100000, car.targetZ = z, car.targetY = y;
    if (state != FLY_ON_BASE && slot == 0) B(number).carInBase = 0;
    return car;
  }

  static inline std::deque<int32_t> rolls_;
  static inline int32_t ground_ = 0;
  int32_t (*saved_random_)() = nullptr;
  int32_t (*saved_ground_)(int32_t, int32_t) = nullptr;
};

}  // namespace kvl::test
