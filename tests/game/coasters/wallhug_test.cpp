#include "game/coasters/wallhug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A 128 x 128 test map: thin walls between cells, and "grass" cells that only navigation mode 0
// refuses to step onto. Off-map steps are blocked, as on the park map.
class WallGrid {
 public:
  WallGrid() { Clear(); }

  void Clear() {
    std::memset(mWalls, 0, sizeof mWalls);
    std::memset(mGrass, 0, sizeof mGrass);
  }

  // A wall on the edge between a cell and its neighbour in a direction, seen from both sides.
  void AddWall(int x, int y, int direction) {
    mWalls[y][x] |= uint8_t(1 << direction);
    int nx = x + gWallhugStep[direction].dx, ny = y + gWallhugStep[direction].dy;
    if (OnMap(nx, ny)) mWalls[ny][nx] |= uint8_t(1 << ((direction + 2) & 3));
  }

  // A solid cell: walls on all four sides.
  void AddBlock(int x, int y) {
    for (int d = 0; d < 4; ++d) AddWall(x, y, d);
  }

  void AddGrass(int x, int y) { mGrass[y][x] = 1; }

  bool Blocked(uint8_t x, uint8_t y, uint8_t direction, uint32_t navMode) const {
    int nx = x + gWallhugStep[direction].dx, ny = y + gWallhugStep[direction].dy;
    if (!OnMap(nx, ny)) return true;
    if (mWalls[y][x] & (1 << direction)) return true;
    return (navMode & 0xFF) == 0 && mGrass[ny][nx];
  }

 private:
  static bool OnMap(int x, int y) { return x >= 0 && x < 128 && y >= 0 && y < 128; }

  uint8_t mWalls[128][128];
  uint8_t mGrass[128][128];
};

WallGrid* gGrid = nullptr;

bool GridQuery(uint8_t x, uint8_t y, uint8_t direction, uint32_t navMode) {
  return gGrid->Blocked(x, y, direction, navMode);
}

class WallhugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gGrid = &mGrid;
    wallhug_set_wall_query(GridQuery);
  }
  void TearDown() override {
    wallhug_set_wall_query(nullptr);
    gGrid = nullptr;
  }

  static wallhug_path PathFor(int sx, int sy, int gx, int gy) {
    wallhug_path path;
    std::memset(&path, 0xCD, sizeof path);
    path.count = 0;
    path.start = MAKE_WAYPOINT(sx, sy);
    path.goal = MAKE_WAYPOINT(gx, gy);
    return path;
  }

  static std::vector<wallhug_waypoint> Points(const wallhug_path& path) {
    return std::vector<wallhug_waypoint>(path.points, path.points + path.count);
  }

  WallGrid mGrid;
};

TEST_F(WallhugTest, RecordLayoutIsTheOneCallersWrite) {
  EXPECT_EQ(offsetof(wallhug_path, start), 2u);
  EXPECT_EQ(offsetof(wallhug_path, goal), 4u);
  EXPECT_EQ(offsetof(wallhug_path, points), 6u);
}

TEST_F(WallhugTest, StartOnTheGoalGivesTheGoalAndNoSteps) {
  wallhug_path path = PathFor(40, 40, 40, 40);
  EXPECT_EQ(wallhug_tricky(&path, 0), 0);
  ASSERT_EQ(path.count, 1);
  EXPECT_EQ(path.points[0], MAKE_WAYPOINT(40, 40));
}

TEST_F(WallhugTest, OpenGroundGivesOnlyTheGoal) {
  for (auto search : {wallhug_trivial, wallhug_tricky}) {
    wallhug_path path = PathFor(10, 10, 20, 15);
    EXPECT_EQ(search(&path, 0), 15);  // one step per cell of the stepping line
    ASSERT_EQ(path.count, 1);
    EXPECT_EQ(path.points[0], MAKE_WAYPOINT(20, 15));
  }
}

TEST_F(WallhugTest, AWallWithAGapSendsAFollowerThroughIt) {
  for (int x = 0; x < 128; ++x)
    if (x != 13) mGrid.AddBlock(x, 15);
  wallhug_path path = PathFor(10, 10, 10, 20);
  int32_t result = wallhug_tricky(&path, 0);
  ASSERT_NE(result, WALLHUG_FAILED);
  ASSERT_GE(path.count, 2);
  EXPECT_EQ(path.points[path.count - 1], MAKE_WAYPOINT(10, 20));
  bool throughGap = false;
  for (wallhug_waypoint w : Points(path)) {
    throughGap |= WAYPOINT_X(w) == 13;
    // Line of sight dropped the cell where the wall was met.
    EXPECT_NE(w, MAKE_WAYPOINT(10, 14));
  }
  EXPECT_TRUE(throughGap);
  // Every leg of the route can be walked straight.
  wallhug_waypoint from = path.start;
  for (wallhug_waypoint w : Points(path)) {
    EXPECT_TRUE(line_of_sight(from, w)) << int(WAYPOINT_X(from)) << "," << int(WAYPOINT_Y(from));
    from = w;
  }
}

TEST_F(WallhugTest, AnEnclosedGoalFailsKeepingWhatWasFound) {
  for (int i = 45; i <= 55; ++i) {
    mGrid.AddBlock(i, 45);
    mGrid.AddBlock(i, 55);
    mGrid.AddBlock(45, i);
    mGrid.AddBlock(55, i);
  }
  for (auto search : {wallhug_trivial, wallhug_tricky}) {
    wallhug_path path = PathFor(10, 10, 50, 50);
    EXPECT_EQ(search(&path, 0), WALLHUG_FAILED);
    EXPECT_GE(path.count, 1);
    EXPECT_LE(path.count, WALLHUG_MAX_COUNT);
  }
}

TEST_F(WallhugTest, DiagonalNeighboursAcrossAWallCornerGetTheOrthogonalWaypoint) {
  struct Case {
    int px, py, qx, qy;
    int wallX, wallY, wallDir;  // one wall at q's corner
    int wantX, wantY;
  };
  const Case cases[] = {
      {10, 10, 11, 11, 11, 11, 3, 11, 10},  // q walled to -x: go by q + (0, -1)
      {11, 10, 10, 11, 10, 11, 1, 10, 10},  // mirrored in x
      {10, 11, 11, 10, 11, 10, 3, 11, 11},  // mirrored in y
  };
  for (const Case& c : cases) {
    mGrid.Clear();
    mGrid.AddWall(c.wallX, c.wallY, c.wallDir);
    wallhug_path path = PathFor(c.px, c.py, c.qx, c.qy);
    ASSERT_NE(wallhug_tricky(&path, 0), WALLHUG_FAILED);
    ASSERT_EQ(path.count, 2) << c.px << "," << c.py;
    EXPECT_EQ(path.points[0], MAKE_WAYPOINT(c.wantX, c.wantY)) << c.px << "," << c.py;
    EXPECT_EQ(path.points[1], MAKE_WAYPOINT(c.qx, c.qy));
  }
}

TEST_F(WallhugTest, LineOfSight) {
  struct Case {
    const char* what;
    int wx, wy, wd;  // one wall
    int fx, fy, tx, ty;
    int32_t want;
  };
  const Case cases[] = {
      {"along a wall", 10, 10, 2, 5, 10, 20, 10, 1},
      {"through it", 10, 10, 2, 10, 8, 10, 14, 0},
      {"past a corner, forward", 10, 11, 1, 10, 10, 11, 11, 0},
      {"past the same corner, back", 10, 11, 1, 11, 11, 10, 10, 0},
      {"clear diagonal", 30, 30, 1, 10, 10, 11, 11, 1},
  };
  for (const Case& c : cases) {
    mGrid.Clear();
    mGrid.AddWall(c.wx, c.wy, c.wd);
    EXPECT_EQ(line_of_sight(MAKE_WAYPOINT(c.fx, c.fy), MAKE_WAYPOINT(c.tx, c.ty)), c.want) << c.what;
  }
}

TEST_F(WallhugTest, TrivialIsTrickyBeforeItsCleanUp) {
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) mGrid.AddBlock(random() % 128, random() % 128);
  for (int i = 0; i < 20; ++i) {
    int sx = random() % 128, sy = random() % 128, gx = random() % 128, gy = random() % 128;
    wallhug_path trivial = PathFor(sx, sy, gx, gy);
    int32_t result = wallhug_trivial(&trivial, 0);
    wallhug_path tricky = PathFor(sx, sy, gx, gy);
    EXPECT_EQ(wallhug_tricky(&tricky, 0), result);
    EXPECT_EQ(wallhug_cleanup(&trivial, result), result);
    EXPECT_EQ(Points(trivial), Points(tricky));
  }
}

// Random mazes in every navigation mode: the search always ends inside its bounds.
TEST_F(WallhugTest, RandomMazesStayInsideTheBounds) {
  std::mt19937 random(1234);
  for (int maze = 0; maze < 12; ++maze) {
    mGrid.Clear();
    int walls = 8000 + int(random() % 20000);  // from open ground to mostly walled
    for (int i = 0; i < walls; ++i) mGrid.AddWall(random() % 128, random() % 128, random() % 4);
    for (int i = 0; i < 800; ++i) mGrid.AddGrass(random() % 128, random() % 128);
    for (uint32_t mode : {0u, 1u, 2u, 0x201u}) {
      for (int search = 0; search < 3; ++search) {
        int sx = random() % 128, sy = random() % 128, gx = random() % 128, gy = random() % 128;
        wallhug_path trivial = PathFor(sx, sy, gx, gy);
        int32_t result = wallhug_trivial(&trivial, mode);
        EXPECT_LE(trivial.count, WALLHUG_MAX_COUNT);
        if (result == WALLHUG_FAILED) continue;
        EXPECT_GE(result, 0);
        EXPECT_LE(result, WALLHUG_STEP_LIMIT);
        ASSERT_GE(trivial.count, 1);
        EXPECT_EQ(trivial.points[trivial.count - 1], trivial.goal);

        wallhug_path tricky = PathFor(sx, sy, gx, gy);
        EXPECT_EQ(wallhug_tricky(&tricky, mode), result);
        // The clean-up's sub-paths may lengthen it, still inside the caller's room.
        EXPECT_LT(tricky.count, 255);
        EXPECT_EQ(tricky.points[tricky.count - 1], tricky.goal);
      }
    }
  }
}

// A search remembers the walls it asked about; the next one must ask again, since the map or the
// nav mode may have changed in between.
TEST_F(WallhugTest, EachSearchSeesTheWallsAndModeOfItsOwnTime) {
  struct Step {
    const char* what;
    void (*change)(WallGrid&);
    uint32_t mode;
    bool found;
  };
  const Step steps[] = {
      {"open ground", [](WallGrid&) {}, 0, true},
      {"goal walled in", [](WallGrid& g) { g.AddBlock(40, 20); }, 0, false},
      {"walls taken down", [](WallGrid& g) { g.Clear(); }, 0, true},
      {"goal on grass, mode 1", [](WallGrid& g) { g.AddGrass(40, 20); }, 1, true},
      {"goal on grass, mode 0", [](WallGrid&) {}, 0, false},
  };
  for (const Step& step : steps) {
    step.change(mGrid);
    for (bool tricky : {false, true}) {
      wallhug_path path = PathFor(10, 20, 40, 20);
      int32_t result = tricky ? wallhug_tricky(&path, step.mode) : wallhug_trivial(&path, step.mode);
      EXPECT_EQ(result != WALLHUG_FAILED, step.found) << step.what << (tricky ? ", tricky" : ", trivial");
    }
  }
}

// The clean-up run on its own asks the map for every wall; inside a whole search it reuses the
// answers the search already had. Both must give the same route.
TEST_F(WallhugTest, RememberedWallsGiveTheRouteOfFreshOnes) {
  std::mt19937 random(4321);
  for (int maze = 0; maze < 8; ++maze) {
    mGrid.Clear();
    int walls = 2000 + int(random() % 20000);
    for (int i = 0; i < walls; ++i) mGrid.AddWall(random() % 128, random() % 128, random() % 4);
    for (int search = 0; search < 12; ++search) {
      int sx = random() % 128, sy = random() % 128, gx = random() % 128, gy = random() % 128;
      wallhug_path whole = PathFor(sx, sy, gx, gy), parts = PathFor(sx, sy, gx, gy);
      const int32_t result = wallhug_tricky(&whole, 1);
      EXPECT_EQ(wallhug_cleanup(&parts, wallhug_trivial(&parts, 1)), result);
      EXPECT_EQ(Points(whole), Points(parts)) << sx << "," << sy << " to " << gx << "," << gy;
    }
  }
}

}  // namespace
