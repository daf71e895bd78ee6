// The door repair of console rides on grids the tests build: where the type puts the doors at each
// rotation, the old queue made path, the new queue and the exit's way laid, and the rides it leaves
// alone.
#include "game/save/ps1_door_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "game/world/map.h"

namespace {

using ps1repair::Doors;
using ps1repair::Ps1RepairGrid;
using ps1repair::RepairPs1RideDoors;
using ps1repair::Result;

constexpr uint8_t kUp = 0x01, kRight = 0x04, kDown = 0x10, kLeft = 0x40;

uint16_t Id(int x, int y) { return CMap::IdOf(x, y); }

class DoorRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = std::make_unique<CMap>();
    map_->Init();
  }
  CMapCell& At(int x, int y) { return *map_->GetMapCell(x, y); }
  // A 3 x 3 ride at (20, 20) anchored at its top-left cell, old entrance and exit on its lower row.
  void Ride() {
    for (int y = 20; y < 23; ++y)
      for (int x = 20; x < 23; ++x) {
        At(x, y).mType = CELL_RIDE;
        At(x, y).mParentID = kRide;
      }
    At(20, 22).mType = CELL_RIDE_ENTRANCE;
    At(20, 22).mDirection = kUp;  // into the ride
    At(22, 22).mType = CELL_RIDE_EXIT;
    At(22, 22).mDirection = kDown;  // out of it
  }
  // An old queue straight down from the old entrance, n cells long.
  void OldQueue(int n) {
    At(20, 22).mNeighbours |= kDown;
    for (int i = 0; i < n; ++i) {
      CMapCell& q = At(20, 23 + i);
      q.mType = CELL_QUEUE;
      q.mParentID = kRide;
      q.mDirection = kUp;
      q.mNeighbours = kUp | (i + 1 < n ? kDown : 0);
      q.mFlags = i == 0 ? 0x20 : 0;
    }
  }
  void Paths(std::initializer_list<std::pair<int, int>> cells) {
    Ps1RepairGrid scratch(*map_);
    for (auto [x, y] : cells) scratch.MakePath(Id(x, y));
  }
  // The doors moved to the upper row, both facing up.
  static Doors Upper() { return {Id(20, 20), kUp, Id(22, 20), kUp}; }
  Result Repair(const Doors& wanted) { return RepairPs1RideDoors(grid(), kRide, Id(20, 22), Id(22, 22), wanted); }
  Ps1RepairGrid& grid() {
    if (!grid_) grid_ = std::make_unique<Ps1RepairGrid>(*map_);
    return *grid_;
  }

  static constexpr uint16_t kRide = 20 + 128 * 20 + 1;
  std::unique_ptr<CMap> map_;
  std::unique_ptr<Ps1RepairGrid> grid_;
};

TEST(DoorRepairRotation, WantedDoorsTurnWithTheRide) {
  // Entrance offset (1, 2) with its side down, exit offset (3, 2) with its side right.
  const struct {
    int angle;
    int ex, ey;
    uint8_t entranceDir;
    int xx, xy;
    uint8_t exitDir;
  } rows[] = {
      {0, 65, 66, kUp, 67, 66, kRight},       {360, 65, 66, kUp, 67, 66, kRight},
      {90, 66, 63, kLeft, 66, 61, kUp},       {-270, 66, 63, kLeft, 66, 61, kUp},
      {180, 63, 62, kDown, 61, 62, kLeft},    {-180, 63, 62, kDown, 61, 62, kLeft},
      {270, 62, 65, kRight, 62, 67, kDown},   {-90, 62, 65, kRight, 62, 67, kDown},
  };
  for (const auto& r : rows) {
    Doors d;
    ASSERT_EQ(ps1repair::WantedDoors(Id(64, 64), r.angle, 1, 2, kDown, 3, 2, kRight, &d), 0) << r.angle;
    EXPECT_EQ(d.entrance, Id(r.ex, r.ey)) << r.angle;
    EXPECT_EQ(d.entranceDir, r.entranceDir) << r.angle;
    EXPECT_EQ(d.exit, Id(r.xx, r.xy)) << r.angle;
    EXPECT_EQ(d.exitDir, r.exitDir) << r.angle;
  }
  Doors d;
  // Angles between the quarter turns and diagonal sides leave the ride alone.
  EXPECT_EQ(ps1repair::WantedDoors(Id(64, 64), 45, 1, 2, kDown, 3, 2, kRight, &d), 1);
  EXPECT_EQ(ps1repair::WantedDoors(Id(64, 64), 0, 1, 2, 0x08, 3, 2, kRight, &d), 1);
  // An offset past a row's end is off the map, not a cell of the next row; so is one past the top.
  EXPECT_EQ(ps1repair::WantedDoors(Id(127, 5), 0, 1, 0, kDown, 0, 1, kRight, &d), 2);
  EXPECT_EQ(ps1repair::WantedDoors(Id(0, 5), 180, 1, 0, kDown, 0, 1, kRight, &d), 2);
  EXPECT_EQ(ps1repair::WantedDoors(Id(5, 0), 90, 1, 0, kDown, 0, 1, kRight, &d), 2);
  EXPECT_EQ(ps1repair::WantedDoors(0, 0, 1, 0, kDown, 0, 1, kRight, &d), 2);
}

TEST(DoorRepairKey, FileNamesBecomeKeys) {
  const struct {
    const char16_t* name;
    const char* key;
  } rows[] = {
      {u"Rides:PS1\\Teacups.WAD", "rides/ps1/teacups"}, {u"::rides//ps1/", "rides/ps1"},
      {u"rides/.wad", "rides/"},  {u".wad", ".wad"}, {u"x.wad/", "x"}, {u"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(ps1repair::RideKey(r.name), r.key) << r.key;
}

TEST_F(DoorRepair, DoorsAlreadyRightAreNotTouched) {
  Ride();
  const Result r = RepairPs1RideDoors(grid(), kRide, Id(20, 22), Id(22, 22), {Id(20, 22), kDown, Id(22, 22), kDown});
  EXPECT_EQ(r.status, ps1repair::kNothingToDo);
  EXPECT_TRUE(grid().Touched().empty());
}

TEST_F(DoorRepair, RidesItCannotHandleAreLeftAsSaved) {
  Ride();
  OldQueue(2);
  const struct {
    const char* why;
    void (*spoil)(CMap&);
    Doors wanted;
  } rows[] = {
      {"the old entrance is no entrance", [](CMap& m) { m.GetMapCell(20, 22)->mType = CELL_RIDE; }, Upper()},
      {"the old exit is another ride's", [](CMap& m) { m.GetMapCell(22, 22)->mParentID = 7; }, Upper()},
      {"the wanted entrance is not the ride's", [](CMap&) {}, {Id(23, 20), kUp, Id(22, 20), kUp}},
      {"both wanted doors on one cell", [](CMap&) {}, {Id(22, 20), kUp, Id(22, 20), kUp}},
      {"a wanted door looks into the ride", [](CMap&) {}, {Id(20, 20), kDown, Id(22, 20), kUp}},
      {"a wanted door looks off the map", [](CMap&) {}, {Id(20, 20), 0x03, Id(22, 20), kUp}},
      {"no wanted exit", [](CMap&) {}, {Id(20, 20), kUp, 0, kUp}},
  };
  for (const auto& r : rows) {
    SetUp();
    Ride();
    OldQueue(2);
    r.spoil(*map_);
    grid_.reset();
    const Result result = Repair(r.wanted);
    EXPECT_EQ(result.status, ps1repair::kNotKnown) << r.why;
    EXPECT_TRUE(grid().Touched().empty()) << r.why;
    EXPECT_EQ(At(20, 23).mType, CELL_QUEUE) << r.why;
  }
}

TEST_F(DoorRepair, DoorsMovedOldQueueMadePathNewQueueAndExitJoined) {
  Ride();
  OldQueue(3);
  // A path along row 16 from x 15 to x 25: the entrance's way meets it three cells up, the exit's too.
  for (int x = 15; x <= 25; ++x) Paths({{x, 16}});
  const uint32_t stampBefore = map_->GetTimeStamp(Id(20, 20));
  const Result r = Repair(Upper());
  ASSERT_EQ(r.status, ps1repair::kRepaired);
  EXPECT_EQ(r.queueCellsMadePath, 3u);
  EXPECT_EQ(r.exitJoined, 1);
  EXPECT_EQ(r.queueJoined, 1);
  EXPECT_EQ(r.cellsLaid, 6u);  // three exit cells and three queue cells

  // The doors: the old ones ride body, the new ones facing up.
  EXPECT_EQ(At(20, 22).mType, CELL_RIDE);
  EXPECT_EQ(At(22, 22).mType, CELL_RIDE);
  EXPECT_EQ(At(20, 22).mNeighbours, 0);
  EXPECT_EQ(At(20, 20).mType, CELL_RIDE_ENTRANCE);
  EXPECT_EQ(At(20, 20).mDirection, kDown);  // an entrance points into its ride
  EXPECT_EQ(At(20, 20).mNeighbours, kUp);
  EXPECT_EQ(At(22, 20).mType, CELL_RIDE_EXIT);
  EXPECT_EQ(At(22, 20).mDirection, kUp);
  EXPECT_GT(map_->GetTimeStamp(Id(20, 20)), stampBefore);
  // The old queue: path, no longer the ride's.
  for (int y = 23; y < 26; ++y) {
    EXPECT_EQ(At(20, y).mType, CELL_PATH) << y;
    EXPECT_EQ(At(20, y).mParentID, 0) << y;
    EXPECT_EQ(At(20, y).mFlags & 0x20, 0) << y;
  }
  EXPECT_EQ(At(20, 23).mNeighbours & kUp, 0);  // the ride body above is not a path
  EXPECT_TRUE(At(20, 24).mNeighbours & kUp);
  // The queue: three cells up from the entrance to the path on row 16.
  for (int y = 19; y >= 17; --y) {
    const CMapCell& q = At(20, y);
    EXPECT_EQ(q.mType, CELL_QUEUE) << y;
    EXPECT_EQ(q.mParentID, kRide) << y;
    EXPECT_EQ(q.mDirection, kDown) << y;
    EXPECT_EQ(q.mNeighbours, kUp | kDown) << y;
  }
  EXPECT_EQ(At(20, 19).mFlags & 0x20, 0x20);
  EXPECT_TRUE(At(20, 16).mNeighbours & kDown);
  // The exit's way: path from the exit up to row 16, its first cell marked.
  for (int y = 19; y >= 17; --y) EXPECT_EQ(At(22, y).mType, CELL_PATH) << y;
  EXPECT_EQ(At(22, 19).mFlags & 0x20, 0x20);
  EXPECT_TRUE(At(22, 19).mNeighbours & kDown);
  EXPECT_TRUE(At(22, 20).mNeighbours & kUp);
  // Every changed cell is listed once for retiling.
  std::vector<uint16_t> touched = grid().Touched();
  std::sort(touched.begin(), touched.end());
  EXPECT_EQ(std::adjacent_find(touched.begin(), touched.end()), touched.end());
  for (auto [x, y] : {std::pair{20, 22}, {22, 22}, {20, 20}, {22, 20}, {20, 23}, {20, 19}, {22, 17}, {20, 16}})
    EXPECT_TRUE(std::binary_search(touched.begin(), touched.end(), Id(x, y))) << x << "," << y;
}

TEST_F(DoorRepair, AnEntranceOutsideThatAloneJoinsTwoPathsKeepsItsPath) {
  Ride();
  OldQueue(1);
  // (20, 19) joins a path to its left with one to its right; they meet nowhere else.
  Paths({{18, 19}, {19, 19}, {20, 19}, {21, 19}});
  Result r = Repair({Id(20, 20), kUp, Id(22, 20), kRight});
  ASSERT_EQ(r.status, ps1repair::kRepaired);
  EXPECT_EQ(r.queueJoined, 0);
  EXPECT_EQ(At(20, 19).mType, CELL_PATH);

  // Joined around through row 18 as well, the cell may become the queue.
  SetUp();
  grid_.reset();
  Ride();
  OldQueue(1);
  Paths({{18, 19}, {19, 19}, {20, 19}, {21, 19}, {19, 18}, {20, 18}, {21, 18}});
  r = Repair({Id(20, 20), kUp, Id(22, 20), kRight});
  ASSERT_EQ(r.status, ps1repair::kRepaired);
  EXPECT_EQ(r.queueJoined, 1);
  EXPECT_EQ(At(20, 19).mType, CELL_QUEUE);
  EXPECT_EQ(At(20, 19).mParentID, kRide);
}

TEST_F(DoorRepair, TheExitsWayIsLaidOnlyWithinSixCells) {
  for (const int distance : {6, 7}) {
    SetUp();
    grid_.reset();
    Ride();
    OldQueue(1);
    // The nearest path lies `distance` steps above the exit's outside cell (22, 19), beyond the
    // edge of the park's open ground to the right of the ride.
    const int row = 19 - distance;
    Paths({{22, row}, {23, row}});
    // The queue finds no path: the entrance looks left into a walled pocket.
    At(19, 20).mFlags |= 0x20;
    const Result r = Repair({Id(20, 20), kLeft, Id(22, 20), kUp});
    ASSERT_EQ(r.status, ps1repair::kRepaired) << distance;
    EXPECT_EQ(r.queueJoined, 0) << distance;
    if (distance == 6) {
      EXPECT_EQ(r.exitJoined, 1);
      EXPECT_EQ(r.cellsLaid, 6u);
      for (int y = 19; y > row; --y) EXPECT_EQ(At(22, y).mType, CELL_PATH) << y;
    } else {
      EXPECT_EQ(r.exitJoined, 0);
      EXPECT_EQ(r.cellsLaid, 0u);
      EXPECT_EQ(At(22, 19).mType, CELL_GRASS);
    }
  }
}

TEST_F(DoorRepair, AnOldQueueIsFollowedForAThousandCells) {
  Ride();
  // 1,200 queue cells winding down and across the map from the old entrance.
  At(20, 22).mNeighbours |= kDown;
  std::vector<std::pair<int, int>> cells;
  for (int y = 23; cells.size() < 1200 && y < 128; ++y)
    for (int i = 0; i < 100 && cells.size() < 1200; ++i) cells.push_back({(y % 2) ? 20 + i : 119 - i, y});
  for (size_t i = 0; i < cells.size(); ++i) {
    auto [x, y] = cells[i];
    auto [px, py] = i ? cells[i - 1] : std::pair{20, 22};
    CMapCell& q = At(x, y);
    q.mType = CELL_QUEUE;
    q.mParentID = kRide;
    q.mDirection = px < x ? kLeft : px > x ? kRight : kUp;
  }
  const Result r = Repair(Upper());
  ASSERT_EQ(r.status, ps1repair::kRepaired);
  EXPECT_EQ(r.queueCellsMadePath, 1000u);
  EXPECT_EQ(At(cells[999].first, cells[999].second).mType, CELL_PATH);
  EXPECT_EQ(At(cells[1000].first, cells[1000].second).mType, CELL_QUEUE);
}

TEST_F(DoorRepair, TheWayToAPathSearchesBreadthFirst) {
  // Two paths four steps from (10, 10): straight up, and round to the right.
  Paths({{10, 6}, {12, 8}});
  uint16_t path = 0;
  uint8_t into = 0;
  std::vector<uint16_t> way = ps1repair::detail::WayToPath(grid(), Id(10, 10), 0, &path, &into);
  EXPECT_EQ(way, (std::vector<uint16_t>{Id(10, 10), Id(10, 9), Id(10, 8), Id(10, 7)}));
  EXPECT_EQ(path, Id(10, 6));
  EXPECT_EQ(into, kUp);
  // A flagged cell is not crossed: the way goes round to the right.
  At(10, 9).mFlags |= 0x100;
  way = ps1repair::detail::WayToPath(grid(), Id(10, 10), 0, &path, &into);
  EXPECT_EQ(way, (std::vector<uint16_t>{Id(10, 10), Id(11, 10), Id(11, 9), Id(11, 8)}));
  EXPECT_EQ(path, Id(12, 8));
  EXPECT_EQ(into, kRight);
  // The path to avoid is no end.
  way = ps1repair::detail::WayToPath(grid(), Id(12, 9), Id(12, 8), &path, &into);
  EXPECT_GT(way.size(), 1u);
  EXPECT_NE(path, Id(12, 8));
  // Nothing within reach: empty.
  EXPECT_TRUE(ps1repair::detail::WayToPath(grid(), Id(100, 100), 0, &path, &into).empty());
}

TEST_F(DoorRepair, RandomGridsAndSavedCellsStayOnTheMap) {
  std::mt19937 rng(113);
  const int32_t modes[] = {CELL_GRASS, CELL_PATH, CELL_QUEUE, CELL_RIDE, CELL_RIDE_ENTRANCE, CELL_RIDE_EXIT};
  for (int round = 0; round < 40; ++round) {
    SetUp();
    grid_.reset();
    // A small patch of the map filled at random, often at its edges.
    const int ox = (round % 3 == 0) ? 0 : (round % 3 == 1 ? 118 : 60), oy = (round % 4 == 0) ? 118 : 0;
    for (int y = oy; y < oy + 10; ++y)
      for (int x = ox; x < ox + 10; ++x) {
        CMapCell& c = At(x, y);
        c.mType = static_cast<CELL_MODES>(modes[rng() % 6]);
        c.mParentID = static_cast<uint16_t>(rng() % 3 ? kRide : 0);
        c.mNeighbours = static_cast<uint8_t>(rng());
        c.mDirection = static_cast<uint8_t>(1u << (rng() % 8));
      }
    auto cell = [&] { return static_cast<uint16_t>(rng() % 5 ? Id(ox + rng() % 10, oy + rng() % 10) : rng()); };
    const Doors wanted{cell(), static_cast<uint8_t>(1u << (rng() % 8)), cell(), static_cast<uint8_t>(rng())};
    const Result r = RepairPs1RideDoors(grid(), kRide, cell(), cell(), wanted);
    EXPECT_LE(r.status, 2);
    for (uint16_t t : grid().Touched()) {
      EXPECT_GE(t, 1);
      EXPECT_LE(t, 16384);
    }
  }
}

}  // namespace
