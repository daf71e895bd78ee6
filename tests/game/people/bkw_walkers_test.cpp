// Walkers on a converted world with an open tunnel top: the roof flag across steps, the nav mode
// of each level, planning on the shorter level, the saved roof and the plain answers elsewhere.
#include "game/people/bkw_walkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/people/vehicle.h"
#include "game/save/save_vars.h"
#include "game/world/map_directions.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "tests/game/people/people_fixture.h"

namespace {

constexpr uint32_t kGround = kNavUnderTunnelTop;

// The tunnel's hole: columns 10 to 13, rows 10 to 12; every cell of the roof walkable, the middle
// row covered (the route runs under the roof there).
class TunnelWalkers : public kvl::test::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    gModBkwWorlds = true;
    kvl::gBkwThemeIsMod = true;
    kvl::gBkwTunnelTopOpen = true;
    kvl::gBkwTunnelTopField = &field_;
    kvl::gBkwTunnelTop = {};
    kvl::gBkwTunnelTop.holeX = 10, kvl::gBkwTunnelTop.holeZ = 10;
    kvl::gBkwTunnelTop.holeWidth = 4, kvl::gBkwTunnelTop.holeHeight = 3;
    kvl::gBkwTunnelTop.holeMask = 0xFFF;
    kvl::gBkwTunnelCovered = 0xF0;
  }
  void TearDown() override {
    wallhug_set_wall_query(nullptr);
    gModBkwWorlds = false;
    kvl::gBkwThemeIsMod = false;
    kvl::gBkwTunnelTopOpen = false;
    kvl::gBkwTunnelTopField = nullptr;
    kvl::gBkwTunnelTop = {};
    PeopleTest::TearDown();
  }
  static Pilot At(int x, int y, uint8_t roof, uint32_t mode = 0) {
    Pilot p;
    p.pos = {x * 65536 + 32768, y * 65536 + 32768};
    p.on_roof = roof;
    p.nav_mode = mode;
    return p;
  }
  static Vector2d Centre(int x, int y) { return {x * 65536 + 32768, y * 65536 + 32768}; }
  static std::vector<wallhug_waypoint> Points(const wallhug_path& path) {
    return {path.points, path.points + path.count};
  }
  sHField field_{};
};

TEST_F(TunnelWalkers, StepsKeepOrSetTheRoofFlag) {
  struct Case {
    int x0, y0;
    uint8_t roof;
    int x1, y1;
    uint8_t after;
  } cases[] = {
      {11, 11, 1, 12, 11, 1},  // along the covered row on the roof
      {11, 11, 0, 12, 11, 0},  // and below it
      {9, 11, 1, 10, 11, 0},   // into a covered cell from outside: below
      {11, 10, 0, 11, 11, 1},  // from an open roof cell: on the roof
      {11, 11, 0, 11, 10, 1},  // out onto an uncovered roof cell: on the roof
      {13, 12, 1, 14, 12, 0},  // off the rectangle
      {11, 11, 0, 11, 11, 0},  // same cell: unchanged
  };
  for (const Case& c : cases) {
    Pilot p = At(c.x0, c.y0, c.roof);
    kvl::BkwStepWalker(p, Centre(c.x1, c.y1));
    EXPECT_EQ(p.on_roof, c.after) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST_F(TunnelWalkers, WalkModeMarksTheGroundLevel) {
  kvl::gBkwTunnelTop.holeMask = 0xFFF & ~0x1u;  // (10, 10) is not walkable on the roof
  struct Case {
    int x, y;
    uint8_t roof;
    uint32_t mode;
  } cases[] = {
      {11, 11, 1, 1}, {11, 11, 0, 1 | kGround}, {11, 10, 0, 1}, {10, 10, 1, 1 | kGround}, {30, 30, 1, 1 | kGround},
  };
  for (const Case& c : cases) EXPECT_EQ(kvl::BkwWalkMode(At(c.x, c.y, c.roof, 1)), c.mode) << c.x << "," << c.y;
  EXPECT_EQ(kvl::BkwTunnelCovered(CMap::IdOf(11, 11)), 1);
  EXPECT_EQ(kvl::BkwTunnelCovered(CMap::IdOf(11, 10)), 0);
  EXPECT_EQ(kvl::BkwTunnelCovered(0), 0);
}

// Walls of a test grid: a wall between rows 13 and 14 over columns lo to hi, one for each level.
struct Span {
  int lo, hi;
};
Span gRoofWall{0, -1}, gGroundWall{0, -1};
bool LevelWalls(uint8_t x, uint8_t y, uint8_t dir, uint32_t mode) {
  const Span& w = (mode & kGround) ? gGroundWall : gRoofWall;
  if (x < w.lo || x > w.hi) return false;
  return (dir == 2 && y == 13) || (dir == 0 && y == 14);
}
int32_t Length(const std::vector<wallhug_waypoint>& points, wallhug_waypoint from) {
  int32_t length = 0;
  for (wallhug_waypoint to : points) {
    const int dx = std::abs(WAYPOINT_X(to) - WAYPOINT_X(from)), dy = std::abs(WAYPOINT_Y(to) - WAYPOINT_Y(from));
    length += 2 * std::max(dx, dy) + std::min(dx, dy);
    from = to;
  }
  return length;
}

TEST_F(TunnelWalkers, APlanThatIsShorterBelowTakesTheLowerRouteAndATieKeepsTheRoof) {
  wallhug_set_wall_query(LevelWalls);
  const wallhug_waypoint start = MAKE_WAYPOINT(11, 10), goal = MAKE_WAYPOINT(11, 16);
  const auto direct = [&](uint32_t mode) {
    wallhug_path path{};
    path.start = start, path.goal = goal;
    EXPECT_NE(wallhug_tricky(&path, mode), WALLHUG_FAILED);
    return Points(path);
  };
  const auto plan = [&] {
    Pilot p = At(11, 10, 0);  // an open roof cell: the roof level
    gVehPath = {};
    gVehPath.start = start, gVehPath.goal = goal;
    EXPECT_NE(kvl::BkwPlanWalk(p, &gVehPath), WALLHUG_FAILED);
    return Points(gVehPath);
  };
  // A wide wall on the roof, none below.
  gRoofWall = {8, 14}, gGroundWall = {0, -1};
  const auto roof = direct(0), ground = direct(kGround);
  ASSERT_LT(Length(ground, start), Length(roof, start));
  EXPECT_EQ(plan(), ground);
  // Mirrored walls: round the right end on the roof, round the left below, as long.
  gRoofWall = {9, 11}, gGroundWall = {11, 13};
  const auto right = direct(0), left = direct(kGround);
  ASSERT_NE(right, left);
  ASSERT_EQ(Length(right, start), Length(left, start));
  EXPECT_EQ(plan(), right);
}

TEST_F(TunnelWalkers, AFailedFirstPlanTakesTheOtherLevel) {
  // The roof level is walled off entirely.
  wallhug_set_wall_query([](uint8_t, uint8_t, uint8_t, uint32_t mode) { return (mode & kGround) == 0; });
  Pilot p = At(11, 10, 0);
  gVehPath = {};
  gVehPath.start = MAKE_WAYPOINT(11, 10);
  gVehPath.goal = MAKE_WAYPOINT(40, 40);
  EXPECT_NE(kvl::BkwPlanWalk(p, &gVehPath), WALLHUG_FAILED);
  // From a covered cell the first plan stands, failed or not.
  Pilot q = At(11, 11, 1);
  gVehPath.start = MAKE_WAYPOINT(11, 11);
  EXPECT_EQ(kvl::BkwPlanWalk(q, &gVehPath), WALLHUG_FAILED);
}

// Random walks keep to the walker's level: below the top the covered path cell's links belong to
// the roof, and only the walkable ground off the top leads on; on the roof the paths do.
TEST_F(TunnelWalkers, RandomWalksKeepToTheirLevel) {
  kvl::gBkwTunnelTop.holeX = 10, kvl::gBkwTunnelTop.holeZ = 10;
  kvl::gBkwTunnelTop.holeWidth = 3, kvl::gBkwTunnelTop.holeHeight = 1;
  kvl::gBkwTunnelTop.holeMask = 0x7;
  kvl::gBkwTunnelCovered = 0x2;  // (11, 10)
  LayPaths(10, 10, 12, 10);
  cell(11, 11).mType = CELL_FREEFORM2;  // walkable ground south of the covered cell
  cell(11, 11).SetFlag(0);
  cell(11, 9).mType = cell(10, 11).mType = cell(12, 11).mType = cell(11, 12).mType = CELL_GRASS;
  for (uint8_t roof = 0; roof < 2; ++roof) {
    bool pathReached = false, groundReached = false;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      CTestWalker* w = Walker(11, 10);
      w->pilot.on_roof = roof;
      world().SeedRand(seed);
      w->SetRandomDestination();
      const int x = w->mAccurateDestX >> 8, y = w->mAccurateDestY >> 8;
      pathReached |= y == 10 && x != 11;
      groundReached |= x == 11 && y == 11;
      EXPECT_TRUE((x == 11 && (y == 10 || y == 11)) || (y == 10 && (x == 10 || x == 12))) << x << "," << y;
      world().DeleteAllThings();
    }
    EXPECT_EQ(pathReached, roof == 1) << int(roof);
    EXPECT_EQ(groundReached, roof == 0) << int(roof);
  }
}

std::vector<uint8_t> SavedVehicle(Vehicle& v) {
  wml::FileSystem::CMemFile file;
  EXPECT_EQ(file.Open(1024), 0);
  EXPECT_EQ(v.Serialise(&file, 1, 1, 2), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.Seek(0, wml::FileSystem::kSeekStart);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}
Pilot LoadedVehicle(const std::vector<uint8_t>& bytes) {
  wml::FileSystem::CMemFile file;
  EXPECT_EQ(file.Open(1024), 0);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, wml::FileSystem::kSeekStart);
  Pilot p;
  EXPECT_EQ(p.Serialise(&file, 0, 1, 2), 0);
  return p;
}

TEST_F(TunnelWalkers, TheRoofIsSavedOnlyOverACoveredCell) {
  Pilot onRoof = At(12, 11, 1, 1);
  EXPECT_EQ(kvl::BkwSaveRoofMode(onRoof), 0x101u);
  Pilot loaded = LoadedVehicle(SavedVehicle(onRoof));
  EXPECT_EQ(loaded.on_roof, 1);
  EXPECT_EQ(loaded.nav_mode, 1u);
  Pilot offCovered = At(12, 10, 1, 1);
  loaded = LoadedVehicle(SavedVehicle(offCovered));
  EXPECT_EQ(loaded.on_roof, 0);
  EXPECT_EQ(loaded.nav_mode, 1u);
}

TEST_F(TunnelWalkers, WithTheSwitchesOffEveryHookIsPlain) {
  for (int off = 0; off < 2; ++off) {
    if (off == 0)
      gModBkwWorlds = false;
    else
      gModBkwWorlds = true, kvl::gBkwThemeIsMod = false;
    world().SeedRand(77);
    Pilot p = At(11, 11, 0, 1);
    EXPECT_EQ(kvl::BkwWalkMode(p), 1u);
    EXPECT_EQ(kvl::BkwSaveRoofMode(p), 1u);
    EXPECT_EQ(kvl::BkwTunnelCovered(CMap::IdOf(11, 11)), 0);
    kvl::BkwStepWalker(p, Centre(9, 11));
    EXPECT_EQ(p.on_roof, 0);
    gVehPath = {};
    gVehPath.start = MAKE_WAYPOINT(11, 11);
    gVehPath.goal = MAKE_WAYPOINT(14, 11);
    wallhug_path alone = gVehPath;
    EXPECT_EQ(kvl::BkwPlanWalk(p, &gVehPath), wallhug_tricky(&alone, 1));
    EXPECT_EQ(Points(gVehPath), Points(alone));
    world().SeedRand(77);
    const int32_t first = world().GetRand();
    world().SeedRand(77);
    kvl::BkwWalkMode(p);
    kvl::BkwSaveRoofMode(p);
    EXPECT_EQ(world().GetRand(), first);
  }
  // A loaded word keeps bit 8 as it is when converted worlds are off.
  gModBkwWorlds = false;
  Pilot q = At(12, 11, 1, 0x101);
  EXPECT_EQ(LoadedVehicle(SavedVehicle(q)).nav_mode, 0x101u);
}

}  // namespace
