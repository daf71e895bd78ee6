// Planning, following and replanning over small paths laid in memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/coasters/wallhug.h"
#include "game/world/map_directions.h"
#include "tests/game/people/people_fixture.h"

namespace {

using kvl::test::PeopleTest;

constexpr int32_t kPathOne = 65536;

class PathTest : public PeopleTest {
 protected:
  // Close enough to the exact target to count as arrived.
  static bool Arrived(const CPeep& w, const Vector2d& target) {
    return dist8(target - w.pilot.pos) < FixMul(104857, w.pilot.radius);
  }
  static Vector2d Centre(int x, int y) { return {x * kPathOne + kPathOne / 2, y * kPathOne + kPathOne / 2}; }
};

TEST_F(PathTest, AWalkerReachesItsTargetAlongACorridorAndRoundACorner) {
  LayPaths(10, 20, 30, 20);  // corridor
  LayPaths(10, 30, 20, 30);  // L: along, then down
  LayPaths(20, 31, 20, 40);
  struct Case {
    int sx, sy;
    MapPos tx, ty;
  } cases[] = {
      {10, 20, {28, 64}, {20, 200}},
      {30, 20, {10, 128}, {20, 128}},
      {10, 30, {20, 128}, {40, 100}},
      {20, 40, {11, 30}, {30, 128}},
  };
  for (const Case& c : cases) {
    CTestWalker* w = Walker(c.sx, c.sy);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->SetDest(c.tx, c.ty), 1);
    int steps = 0;
    EXPECT_EQ(Walk(w, 3000, &steps), 0) << c.sx << "," << c.sy;
    EXPECT_TRUE(Arrived(*w, Target(c.tx.Word(), c.ty.Word()))) << c.sx << "," << c.sy << " after " << steps;
    EXPECT_EQ(w->CellX(), c.tx.cell);
    EXPECT_EQ(w->CellY(), c.ty.cell);
    EXPECT_EQ(w->pilot.mCantReachDest, 0);
    w->KillMe();
  }
}

// A loaded walker's path count may be anything: the smallest one is not taken for the last leg,
// and the walker steers for its waypoint.
TEST_F(PathTest, ALoadedPathCountAtTheBottomOfTheRangeSteersForTheWaypoint) {
  LayPaths(10, 20, 14, 20);
  CTestWalker* w = Walker(10, 20);
  ASSERT_NE(w, nullptr);
  w->pilot.path_finished = 0;
  w->pilot.path_count = 0;
  w->pilot.path_buffer_count = 1;
  w->pilot.path_total_count = INT32_MIN;
  w->pilot.subpath_buffer[0] = Centre(14, 20);
  w->pilot.path_target_pos = Centre(10, 20);
  w->pilot.vel = {0, 0};
  w->pilot.path_timestamp = UINT32_MAX;  // planned after every change to the paths: no replan
  w->pilot.path_stuck_buffer = 0;
  Follow_Path follow;
  const Vector2d force = follow.calculate(w->pilot);
  EXPECT_GT(force.x, 0);
  EXPECT_EQ(force.y, 0);
}

TEST_F(PathTest, ATargetInTheOwnCellIsOneWaypoint) {
  LayPath(50, 50);
  CTestWalker* w = Walker(50, 50);
  ASSERT_EQ(w->SetDest(MapPos{50, 40}, MapPos{50, 200}), 1);
  EXPECT_EQ(w->pilot.path_total_count, 1);
  EXPECT_TRUE((w->pilot.subpath_buffer[0] == Centre(50, 50)));
  // Measured to the cell's centre the walk is done at once; the steering still goes on to the
  // exact target.
  EXPECT_EQ(w->PeepWalks(), 0);
  for (int i = 0; i < 500 && !w->pilot.path_finished; ++i) {
    w->UpdateTurn();
    w->PeepWalks();
  }
  EXPECT_TRUE(Arrived(*w, Target(50 << 8 | 40, 50 << 8 | 200)));
}

TEST_F(PathTest, AnUnreachableTargetFailsThePlanAndTheWalk) {
  LayPaths(10, 10, 14, 10);
  LayPath(20, 10);
  CTestWalker* w = Walker(10, 10);
  EXPECT_EQ(w->SetDest(CMap::IdOf(20, 10)), 0);
  EXPECT_EQ(w->pilot.mCantReachDest, 1);
  EXPECT_EQ(w->pilot.path_finished, 1);
  EXPECT_EQ(w->PeepWalks(), 2);
}

TEST_F(PathTest, ALongWindingPathRefillsItsBufferOnce) {
  // A serpentine: right, down, left, down, right, down, left: a waypoint at every corner.
  LayPaths(10, 10, 20, 10);
  LayPaths(20, 11, 20, 14);
  LayPaths(10, 14, 19, 14);
  LayPaths(10, 15, 10, 18);
  LayPaths(11, 18, 20, 18);
  LayPaths(20, 19, 20, 22);
  LayPaths(10, 22, 19, 22);
  CTestWalker* w = Walker(10, 10);
  ASSERT_EQ(w->SetDest(CMap::IdOf(10, 22)), 1);
  const int total = w->pilot.path_total_count;
  ASSERT_EQ(total, 7);
  EXPECT_EQ(w->pilot.path_buffer_count, 5);
  int refills = 0, result = 1;
  for (int step = 0; step < 4000 && result == 1; ++step) {
    const uint32_t stamp = w->pilot.path_timestamp;
    const int before = w->pilot.path_count;
    w->UpdateTurn();
    result = w->PeepWalks();
    if (w->pilot.path_timestamp != stamp) {
      ++refills;
      EXPECT_EQ(before, 4) << "replanned before the fifth waypoint was passed";
      EXPECT_EQ(w->pilot.path_total_count, total - 5);
    }
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(w->CellX(), 10);
  EXPECT_EQ(w->CellY(), 22);
}

TEST_F(PathTest, AChangeInTheWalkersOwnBlockMakesItReplan) {
  LayPaths(36, 20, 60, 20);
  CTestWalker* w = Walker(40, 20);
  ASSERT_EQ(w->SetDest(CMap::IdOf(58, 20)), 1);
  for (int i = 0; i < 5; ++i) Walk(w, 1);
  ASSERT_EQ(w->CellX() >> 4, 2);
  const uint32_t planned = w->pilot.path_timestamp;
  // The next block (cells 48 to 63) changes: nothing happens.
  map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(50, 25));
  Walk(w, 1);
  EXPECT_EQ(w->pilot.path_timestamp, planned);
  // Its own block changes: it replans from its own cell, whose centre becomes waypoint 0.
  map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(33, 30));
  const int x = w->CellX();
  w->UpdateTurn();
  w->PeepWalks();
  EXPECT_GT(w->pilot.path_timestamp, planned);
  EXPECT_TRUE((w->pilot.subpath_buffer[0] == Centre(x, 20)));
  EXPECT_EQ(Walk(w, 3000), 0);
}

TEST_F(PathTest, AWalkerHeldInPlaceReplansAtSixStuckStepsOfFifteen) {
  LayPaths(70, 70, 80, 70);
  CTestWalker* w = Walker(70, 70);
  ASSERT_EQ(w->SetDest(CMap::IdOf(80, 70)), 1);
  const Vector2d held = w->pilot.pos;
  const uint32_t planned = w->pilot.path_timestamp;
  int replannedAt = -1, bitsBefore = -1;
  for (int step = 0; step < 15 && replannedAt < 0; ++step) {
    const int bits = __builtin_popcount(w->pilot.path_stuck_buffer & 0x7FFF);
    w->PeepWalks();
    w->pilot.pos = held;
    w->pilot.vel = {0, 0};
    if (w->pilot.path_timestamp != planned) {
      replannedAt = step;
      bitsBefore = bits;
    }
  }
  ASSERT_GE(replannedAt, 0);
  EXPECT_EQ(bitsBefore, 6);
  EXPECT_EQ(w->pilot.path_stuck_buffer, 0u);  // a new plan starts afresh
  EXPECT_EQ(w->pilot.path_total_count, 2);    // the own cell first, then the target
  EXPECT_EQ(FixDiv(6 << 16, 15 << 16), 26214);
  EXPECT_EQ(FixDiv(5 << 16, 15 << 16), 21845);
}

}  // namespace

namespace {

using kvl::test::PeopleTest;

TEST_F(PeopleTest, WallsAheadPushTheWalkerBackIntoItsCell) {
  LayPaths(40, 40, 41, 40);
  CTestWalker* w = Walker(40, 40);
  Avoid_Walls walls;
  const int32_t one = 65536;
  // Heading north toward grass: pushed south by twice the overshoot of the point one step ahead
  // (FixMul lowers the negative step by one unit).
  w->pilot.pos = {40 * one + one / 2, 40 * one + one / 4};
  w->pilot.vel = {0, -one / 8};
  const Vector2d north = walls.calculate(w->pilot);
  EXPECT_EQ(north.x, 0);
  EXPECT_EQ(north.y, 2 * (w->pilot.radius - (one / 4 - one / 8 - 1)));
  // Heading east toward the open path cell: nothing.
  w->pilot.pos = {40 * one + 3 * one / 4, 40 * one + one / 2};
  w->pilot.vel = {one / 8, 0};
  EXPECT_TRUE((walls.calculate(w->pilot) == Vector2d{0, 0}));
  // Standing still in the middle: nothing either.
  w->pilot.pos = {40 * one + one / 2, 40 * one + one / 2};
  w->pilot.vel = {0, 0};
  EXPECT_TRUE((walls.calculate(w->pilot) == Vector2d{0, 0}));
}

TEST_F(PeopleTest, TheLevelInstallsTheBehavioursAndItsExitClearsThem) {
  ASSERT_EQ(gVehBehaviours.count, 3);
  world().ExitLevel();
  EXPECT_EQ(gVehBehaviours.count, 0);
}

// Routes kept between searches must be the routes a fresh search finds, on a maze of paths that
// changes between turns without a stamp (as a careless editor would) and within a turn with one.
class KeptRouteTest : public PeopleTest {
 protected:
  void TearDown() override {
    wallhug_routes_close();
    PeopleTest::TearDown();
  }

  void Unlay(int x, int y) {
    static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
    static const uint8_t kBit[4] = {0x01, 0x04, 0x10, 0x40};
    cell(x, y).mType = CELL_GRASS;
    for (int s = 0; s < 4; ++s) {
      cell(x, y).RemoveNeighbour(kBit[s]);
      if (CMapCell* n = map().GetMapCell(x + kDx[s], y + kDy[s])) n->RemoveNeighbour(kBit[(s + 2) % 4]);
    }
  }
  // Corridors every fourth row and column with gaps; the rest grass.
  void LayMaze(std::mt19937& random) {
    for (int y = 10; y <= 70; ++y)
      for (int x = 10; x <= 70; ++x)
        if ((x % 4 == 2 || y % 4 == 2) && random() % 100 >= 12) LayPath(x, y);
  }
  std::vector<wallhug_waypoint> PathCells() {
    std::vector<wallhug_waypoint> cells;
    for (int y = 10; y <= 70; ++y)
      for (int x = 10; x <= 70; ++x)
        if (cell(x, y).IsPath()) cells.push_back(MAKE_WAYPOINT(x, y));
    return cells;
  }

  struct Route {
    int32_t result;
    std::vector<wallhug_waypoint> points;
    bool operator==(const Route&) const = default;
  };
  static Route Search(wallhug_waypoint from, wallhug_waypoint to, uint32_t mode) {
    wallhug_path path{};
    path.start = from;
    path.goal = to;
    const int32_t result = wallhug_tricky(&path, mode);
    return {result, std::vector<wallhug_waypoint>(path.points, path.points + path.count)};
  }
  // The same walls asked through a query of the caller's own, which the search never keeps.
  static Route Fresh(wallhug_waypoint from, wallhug_waypoint to, uint32_t mode) {
    wallhug_set_wall_query(MAP_wall_in_way);
    Route r = Search(from, to, mode);
    wallhug_set_wall_query(nullptr);
    return r;
  }
};

TEST_F(KeptRouteTest, KeptRoutesAreTheRoutesAFreshSearchFinds) {
  std::mt19937 random(7001);
  LayMaze(random);
  struct Trip {
    wallhug_waypoint from, to;
    uint32_t mode;
  };
  std::vector<Trip> trips;
  std::vector<wallhug_waypoint> cells = PathCells();
  for (int i = 0; i < 40; ++i)
    trips.push_back({cells[random() % cells.size()], cells[random() % cells.size()], uint32_t(random() % 2)});
  int found = 0, failed = 0;
  for (int turn = 0; turn < 8; ++turn) {
    wallhug_routes_open();
    for (int pass = 0; pass < 2; ++pass)
      for (const Trip& t : trips) {
        const Route fresh = Fresh(t.from, t.to, t.mode);
        ASSERT_EQ(Search(t.from, t.to, t.mode), fresh) << "turn " << turn << " trip " << int(t.from) << " to " << int(t.to);
        (fresh.result == WALLHUG_FAILED ? failed : found) += 1;
      }
    // Within the turn an edit that stamps its cell, a corner of the longest route: the next
    // searches see it.
    Route longest{};
    for (const Trip& t : trips) {
      Route r = Fresh(t.from, t.to, t.mode);
      if (r.result != WALLHUG_FAILED && r.points.size() > longest.points.size()) longest = r;
    }
    ASSERT_GE(longest.points.size(), 3u);
    const wallhug_waypoint stamped = longest.points[longest.points.size() / 2];
    Unlay(WAYPOINT_X(stamped), WAYPOINT_Y(stamped));
    map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(WAYPOINT_X(stamped), WAYPOINT_Y(stamped)));
    for (const Trip& t : trips) ASSERT_EQ(Search(t.from, t.to, t.mode), Fresh(t.from, t.to, t.mode)) << "turn " << turn;
    wallhug_routes_close();
    // Between turns, edits with no stamp at all: paths taken up and laid, and a cell made a queue.
    for (int i = 0; i < 6; ++i) {
      const wallhug_waypoint c = cells[random() % cells.size()];
      Unlay(WAYPOINT_X(c), WAYPOINT_Y(c));
    }
    for (int i = 0; i < 6; ++i) {
      const int x = 10 + int(random() % 61), y = 10 + int(random() % 61);
      cell(x, y).mType = CELL_PATH;
      cell(x, y).ModifyNeighbours(0x55);
    }
    const wallhug_waypoint q = cells[random() % cells.size()];
    cell(WAYPOINT_X(q), WAYPOINT_Y(q)).mType = CELL_QUEUE;
  }
  // The maze gave both kinds of answer.
  EXPECT_GT(found, 100);
  EXPECT_GT(failed, 10);
}

}  // namespace
