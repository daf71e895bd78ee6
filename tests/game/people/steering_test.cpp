// The steering's fixed-point arithmetic, its speed limits, the behaviour table, the navigation
// rule and the neighbour query.
#include <gtest/gtest.h>

#include "game/people/vehicle.h"
#include "tests/game/people/people_fixture.h"

namespace {

using kvl::test::PeopleTest;

constexpr int32_t kOne = 65536;
constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

TEST(FixedPoint, ProductsAndQuotientsRoundAndSaturate) {
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"FixMul(-1, 1)", FixMul(-1, 1), -1},
      {"FixMul(1, 1)", FixMul(1, 1), 0},
      {"FixMul(-1, 1.0)", FixMul(-1, kOne), -2},
      {"FixMul(5, 1.0)", FixMul(5, kOne), 5},
      {"FixMul(0, 1.0)", FixMul(0, kOne), 0},
      {"FixMul(max, max)", FixMul(kMax, kMax), kMax},
      {"FixMul(max, min)", FixMul(kMax, kMin), kMin},
      {"FixMul(1.5, 2.0)", FixMul(3 * kOne / 2, 2 * kOne), 3 * kOne},
      {"FixDiv(1.0, 0)", FixDiv(kOne, 0), kMax},
      {"FixDiv(0, 0)", FixDiv(0, 0), kMax},
      {"FixDiv(-1.0, 0)", FixDiv(-kOne, 0), kMin},
      {"FixDiv(1.0, 3.0)", FixDiv(kOne, 3 * kOne), 21845},
      {"FixDiv(2.0, 3.0)", FixDiv(2 * kOne, 3 * kOne), 43691},
      {"FixDiv(-2.0, 3.0)", FixDiv(-2 * kOne, 3 * kOne), -43691},
      {"FixDiv(2.0, -3.0)", FixDiv(2 * kOne, -3 * kOne), -43691},
      {"FixDiv(max, 0.5)", FixDiv(kMax, kOne / 2), kMax},
      {"FixDiv(min, 0.5)", FixDiv(kMin, kOne / 2), kMin},
      {"FixDiv(x, 1.0)", FixDiv(-12345, kOne), -12345},
      // Dividends on both sides of 1.0 (below it the quotient is worked out in 32 bits): halves
      // round away from zero whatever the signs, and large quotients saturate on the right side.
      {"FixDiv(1, 2.0)", FixDiv(1, 2 * kOne), 1},
      {"FixDiv(-1, 2.0)", FixDiv(-1, 2 * kOne), -1},
      {"FixDiv(3, -2.0)", FixDiv(3, -2 * kOne), -2},
      {"FixDiv(1, 2.0 + 1)", FixDiv(1, 2 * kOne + 1), 0},
      {"FixDiv(32767, 1)", FixDiv(32767, 1), 2147418112},
      {"FixDiv(32768, 1)", FixDiv(32768, 1), kMax},
      {"FixDiv(-32768, 1)", FixDiv(-32768, 1), kMin},
      {"FixDiv(-32769, 1)", FixDiv(-32769, 1), kMin},
      {"FixDiv(65535, 1)", FixDiv(kOne - 1, 1), kMax},
      {"FixDiv(-65535, 1)", FixDiv(1 - kOne, 1), kMin},
      {"FixDiv(65535, 65535)", FixDiv(kOne - 1, kOne - 1), kOne},
      {"FixDiv(65535, 1.0)", FixDiv(kOne - 1, kOne), kOne - 1},
      {"FixDiv(1.0, 65535)", FixDiv(kOne, kOne - 1), kOne + 1},
      {"FixDiv(-65535, min)", FixDiv(1 - kOne, kMin), 2},
      {"FixDiv(-40000, -3)", FixDiv(-40000, -3), 873813333},
      {"isqrt(0)", static_cast<int32_t>(isqrt(0)), 0},
      {"isqrt(99)", static_cast<int32_t>(isqrt(99)), 9},
      {"isqrt(max)", static_cast<int32_t>(isqrt(0xFFFFFFFFu)), 65535},
      // Below 4096 on both axes the length is exact.
      {"Length(3, 4)", Length({3, 4}), 5},
      {"Length(-3, -4)", Length({-3, -4}), 5},
      // Up to 0x400000 the low 8 bits drop before squaring.
      {"Length(0.75, 1.0)", Length({3 * kOne / 4, kOne}), 81920},
      {"Length(4095 + 255, 0)", Length({4095 + 255, 0}), 4096},
      // Beyond it the low 18 bits drop.
      {"Length(96.0, 128.0)", Length({96 * kOne, 128 * kOne}), 160 * kOne},
      {"Length(0x400000 + 0x3FFFF, 0)", Length({0x400000 + 0x3FFFF, 0}), 0x400000},
      {"Length(min, 0)", Length({kMin, 0}), kMin},
      {"dist8(3.0, -4.0)", dist8(3 * kOne, -4 * kOne), 7 * kOne - 3 * kOne / 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FixedPoint, NormaliseAndTruncateKeepDirections) {
  struct Case {
    Vector2d in, want;
  } cases[] = {
      {{0, 0}, {0, 0}},
      {{1, 0}, {kOne, 0}},
      {{0, -3}, {0, -65535}},
      {{kOne, 0}, {kOne, 0}},
      {{-3 * kOne, 4 * kOne}, {-39322, 52428}},
      {{0x400000, 0}, {kOne, 0}},
  };
  for (const Case& c : cases) {
    const Vector2d got = normalise(c.in);
    EXPECT_EQ(got.x, c.want.x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(got.y, c.want.y) << c.in.x << "," << c.in.y;
  }
  EXPECT_TRUE((truncate({kOne / 10, 0}, kOne / 5) == Vector2d{kOne / 10, 0}));
  EXPECT_TRUE((truncate({3 * kOne, 4 * kOne}, kOne) == Vector2d{39321, 52428}));
  EXPECT_TRUE((perp({3, -7}) == Vector2d{7, 3}));
}

TEST(Pilot, SpeedFactorsBecomeLimits) {
  struct Case {
    float speed;
    int32_t force, speedLimit;
  } cases[] = {
      {2.5f, 52428, 26214}, {2.0f, 52428, 26214}, {1.0f, 26214, 13107},
      {0.0f, 655, 655},     {0.02f, 655, 655},    {-3.0f, 655, 655},
  };
  for (const Case& c : cases) {
    Pilot p;
    p.set_speed(c.speed);
    EXPECT_EQ(p.max_force, c.force) << c.speed;
    EXPECT_EQ(p.max_speed, c.speedLimit) << c.speed;
  }
  Pilot fresh;
  EXPECT_EQ(fresh.mass, kOne);
  EXPECT_EQ(fresh.radius, 13107);
  EXPECT_EQ(fresh.path_finished, 1);
}

TEST(Pilot, WalkerBehavioursAreSummedInTheirOrder) {
  Pilot::init_behaviours();
  ASSERT_EQ(gVehBehaviours.count, 3);
  EXPECT_STREQ(gVehBehaviours.entries[0].behaviour->Name(), "avoid_walls");
  EXPECT_EQ(gVehBehaviours.entries[0].weight, 58982);
  EXPECT_STREQ(gVehBehaviours.entries[1].behaviour->Name(), "follow_path");
  EXPECT_EQ(gVehBehaviours.entries[1].weight, 32768);
  EXPECT_STREQ(gVehBehaviours.entries[2].behaviour->Name(), "separation");
  EXPECT_EQ(gVehBehaviours.entries[2].weight, 6553);
  // Installing again does not grow the table.
  Pilot::init_behaviours();
  EXPECT_EQ(gVehBehaviours.count, 3);
  Vehicle::clear_behaviours();
  EXPECT_EQ(gVehBehaviours.count, 0);
}

class NavRules : public PeopleTest {
 protected:
  static int Step(int fx, int fy, int tx, int ty) { return implement_nav_rulesA2B(map_fn(fx, fy), map_fn(tx, ty), 0); }
};

TEST_F(NavRules, StepsFollowTheWallsBetweenCells) {
  // A 3 x 3 square of path with one grass corner: (11, 9) is grass.
  LayPaths(9, 9, 11, 11);
  cell(11, 9).mType = CELL_GRASS;
  EXPECT_FALSE(Step(10, 10, 12, 10));  // two cells at once, whatever the walls
  EXPECT_TRUE(Step(10, 10, 10, 10));
  EXPECT_TRUE(Step(10, 10, 11, 10));
  EXPECT_TRUE(Step(10, 10, 10, 9));
  EXPECT_FALSE(Step(11, 10, 11, 9));   // path onto grass
  EXPECT_TRUE(Step(10, 10, 9, 9));     // both L-routes open
  EXPECT_TRUE(Step(10, 10, 11, 11));
  // North-east onto grass: both routes end in the grass corner.
  EXPECT_FALSE(Step(10, 10, 11, 9));
  // One L-route open: (9, 10) to (10, 9) by way of (9, 9) with (10, 10) made grass.
  cell(10, 10).mType = CELL_GRASS;
  EXPECT_TRUE(Step(9, 10, 10, 9));
  // Both routes shut: (9, 9) grass too.
  cell(9, 9).mType = CELL_GRASS;
  EXPECT_FALSE(Step(9, 10, 10, 9));
}

TEST_F(NavRules, PositionsOffTheMapAreRefused) {
  EXPECT_EQ(map_fn(0, 0), 1);
  EXPECT_EQ(map_fn(127, 127), 16384);
  const MapCellXY left = map_global_to_local(-1, 5 * kOne);
  EXPECT_EQ(map_fn(left.x, left.y), -1);
  EXPECT_FALSE(implement_nav_rulesA2B(map_fn(0, 5), map_fn(left.x, left.y), 0));
  EXPECT_FALSE(implement_nav_rulesA2B(map_fn(127, 5), -1, 0));
}

struct Offered {
  std::vector<Vehicle*> others;
};
Offered* gOffered = nullptr;

TEST_F(NavRules, AtMostFiveNeighboursInRangeAreOffered) {
  LayPaths(20, 20, 24, 24);
  CTestWalker* centre = Walker(22, 22);
  ASSERT_NE(centre, nullptr);
  std::vector<CTestWalker*> around;
  for (int i = 0; i < 7; ++i) {
    CTestWalker* w = Walker(22, 22);
    ASSERT_NE(w, nullptr);
    // Spread along x within 0.3 cells; one stands exactly on the centre walker.
    const uint8_t fine = static_cast<uint8_t>(i == 0 ? 128 : 128 + 10 * i - 35);
    w->Teleport(MapPos{22, fine}, MapPos{22, 128});
    around.push_back(w);
  }
  Offered offered;
  gOffered = &offered;
  callback_collision_candidates(centre->pilot, 2 * centre->pilot.radius,
                                [](Vehicle&, Vehicle& other) { gOffered->others.push_back(&other); });
  gOffered = nullptr;
  EXPECT_EQ(offered.others.size(), 5u);
  for (Vehicle* v : offered.others) {
    EXPECT_NE(v, &centre->pilot);
    EXPECT_NE(v, &around[0]->pilot);  // same position: distance 0
  }
}

// A loaded walker's reach may span far more than the map: only the map's cells are searched.
TEST_F(NavRules, AReachBeyondTheMapSearchesOnlyTheMap) {
  LayPaths(0, 0, 2, 2);
  CTestWalker* corner = Walker(0, 0);
  CTestWalker* other = Walker(2, 2);
  ASSERT_TRUE(corner && other);
  Offered offered;
  gOffered = &offered;
  callback_collision_candidates(corner->pilot, 1 << 30,
                                [](Vehicle&, Vehicle& v) { gOffered->others.push_back(&v); });
  gOffered = nullptr;
  EXPECT_EQ(offered.others, (std::vector<Vehicle*>{&other->pilot}));
}

TEST_F(NavRules, WalkersOnOnePositionDoNotPush) {
  LayPaths(20, 20, 24, 20);
  CTestWalker* a = Walker(22, 20);
  CTestWalker* b = Walker(22, 20);
  ASSERT_TRUE(a && b);
  Separation separation;
  a->pilot.path_finished = 0;
  a->pilot.path_total_count = 3;
  a->pilot.subpath_buffer[0] = {40 * kOne, 20 * kOne};
  EXPECT_TRUE((separation.calculate(a->pilot) == Vector2d{0, 0}));
  // Moved a little apart, they push away from each other.
  b->Teleport(MapPos{22, 150}, MapPos{20, 128});
  const Vector2d push = separation.calculate(a->pilot);
  EXPECT_LT(push.x, 0);
  EXPECT_EQ(push.y, 0);
}

TEST_F(NavRules, ARefusedStepKeepsThePlaceAndShiftsTwoStuckBits) {
  LayPath(30, 30);
  CTestWalker* w = Walker(30, 30);
  ASSERT_NE(w, nullptr);
  Vehicle::clear_behaviours();  // no forces: only the velocity moves it
  w->pilot.vel = {kOne / 8, 0};
  w->pilot.max_speed = kOne;
  w->pilot.pos = {30 * kOne + 62000, 30 * kOne + kOne / 2};
  w->pilot.path_stuck_buffer = 0;
  w->pilot.path_last_progress = kOne;
  w->pilot.next_step();
  EXPECT_EQ(w->pilot.pos.x, 30 * kOne + 62000);  // onto grass: refused
  EXPECT_EQ(w->pilot.vel.x, kOne / 8);            // the velocity stays
  EXPECT_EQ(w->pilot.path_stuck_buffer, 3u);      // refused, and no progress
  EXPECT_EQ(w->pilot.local_xaxis.x, kOne);
  // Faster than a cell a step: refused even on open ground.
  LayPaths(31, 30, 33, 30);
  w->pilot.vel = {kOne + kOne / 2, 0};
  w->pilot.max_speed = 4 * kOne;
  w->pilot.pos = {30 * kOne + kOne / 2, 30 * kOne + kOne / 2};
  w->pilot.next_step();
  EXPECT_EQ(w->pilot.pos.x, 30 * kOne + kOne / 2);
}

}  // namespace
