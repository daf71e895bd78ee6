// Editing map cells: lines, the passes of a path or queue line, the placement test, overlap counts,
// money, deletion and the reset from the attribute byte.
#include <gtest/gtest.h>

#include "tests/game/world/map_edit_fixture.h"

namespace {

using kvl::test::kPathCost;
using kvl::test::kQueueCost;
using kvl::test::MapEditFixture;

class MapCellEdit : public MapEditFixture {};

TEST_F(MapCellEdit, ALineIsStraightAlongItsLongerAxisAndEndsAtTheEndCell) {
  // Test-only words change nothing, so count the cells a real mode touches.
  int ex = 9, ey = 7;
  ASSERT_TRUE(LLCC_DrawLine(CELL_PATH, 3, 5, &ex, &ey));
  for (int x = 0; x < 12; ++x)
    for (int y = 4; y < 9; ++y)
      EXPECT_EQ(cell(x, y).mType == CELL_PATH, y == 5 && x >= 3 && x <= 9) << x << "," << y;
  EXPECT_EQ(gValidTypeChangeLock, 0);
  EXPECT_EQ(gCalcNeighboursJoinEntry, 0);

  // A backwards line along y, and a line of one cell.
  ex = 20, ey = 10;
  ASSERT_TRUE(LLCC_DrawLine(CELL_PATH, 20, 14, &ex, &ey));
  for (int y = 10; y <= 14; ++y) EXPECT_EQ(cell(20, y).mType, CELL_PATH) << y;
  ex = 30, ey = 30;
  ASSERT_TRUE(LLCC_DrawLine(CELL_PATH, 30, 30, &ex, &ey));
  EXPECT_EQ(cell(30, 30).mType, CELL_PATH);

  // An end off the map answers false; cells off the map are skipped.
  ex = 130, ey = 40;
  EXPECT_FALSE(LLCC_DrawLine(CELL_PATH, 125, 40, &ex, &ey));
  EXPECT_EQ(cell(127, 40).mType, CELL_PATH);
}

TEST_F(MapCellEdit, APathLineIsLinkedTiledAndCharged) {
  const int32_t before = BANK_GetBalance();
  ASSERT_TRUE(LayLine(CELL_PATH, 10, 10, 14, 10));
  EXPECT_EQ(BANK_GetBalance(), before - 5 * kPathCost);
  EXPECT_EQ(cell(10, 10).mNeighbours, DIR_PLUS_X);
  EXPECT_EQ(cell(12, 10).mNeighbours, DIR_PLUS_X | DIR_MINUS_X);
  EXPECT_EQ(cell(14, 10).mNeighbours, DIR_MINUS_X);
  // The direction pass points back along the line.
  EXPECT_EQ(cell(12, 10).mDirection, DIR_MINUS_X);
  const TileData tile = TILE_Get(cell(12, 10).mTileData);
  EXPECT_EQ(tile.set, 1u);
  EXPECT_EQ(tile.number, 2u);  // straight
  EXPECT_EQ(tile.rotation, 90);
  EXPECT_EQ(TILE_Get(cell(10, 10).mTileData).number, 1u);  // an end

  // A crossing line joins the first one and the block of four gets its diagonals.
  ASSERT_TRUE(LayLine(CELL_PATH, 12, 8, 12, 11));
  EXPECT_EQ(cell(12, 10).mNeighbours & kSideDirections, kSideDirections);
  EXPECT_TRUE(cell(12, 11).mNeighbours & DIR_MINUS_Y);
}

TEST_F(MapCellEdit, ALineStopsAtTheFirstRefusal) {
  cell(13, 20).mType = CELL_WATER;
  int32_t stopped = 0;
  EXPECT_FALSE(LayLine(CELL_PATH, 10, 20, 16, 20, &stopped));
  EXPECT_EQ(stopped, CELL_PATH);
  for (int x = 10; x <= 16; ++x) EXPECT_EQ(cell(x, 20).mType, x < 13 ? CELL_PATH : (x == 13 ? CELL_WATER : CELL_GRASS)) << x;

  // Laying over a path at the end cell makes the tile pass answer false there.
  cell(30, 20).mType = CELL_PATH;
  EXPECT_FALSE(LayLine(CELL_PATH, 27, 20, 30, 20, &stopped));
  EXPECT_EQ(stopped, 129);
}

TEST_F(MapCellEdit, ConnectionTypeTable) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t cellMode;
    uint16_t flags;
    int endCell;
    int expected;
  };
  const Case cases[] = {
      {"mode 31", 31, CELL_GRASS, 0, 0, 2},
      {"mode 58", 58, CELL_PATH, 0, 0, 13},
      {"path on grass", CELL_PATH, CELL_GRASS, 0, 0, 0},
      {"path outside the park", CELL_PATH, CELL_GRASS, MAPFLAG_OUTSIDE, 0, 1},
      {"queue outside the park", CELL_QUEUE, CELL_GRASS, MAPFLAG_OUTSIDE, 0, 1},
      {"footprint outside", CELL_RIDE, CELL_GRASS, MAPFLAG_OUTSIDE, 0, 1},
      {"path on water", CELL_PATH, CELL_WATER, 0, 0, 1},
      {"footprint on grass", CELL_RIDE, CELL_GRASS, 0, 0, 0},
      {"footprint on a path", CELL_RIDE, CELL_PATH, 0, 0, 0},
      {"footprint on water", CELL_RIDE, CELL_WATER, 0, 0, 1},
      {"footprint on no-modify path", CELL_RIDE, CELL_PATH, MAPFLAG_NO_MODIFY, 0, 1},
      {"entrance on no-modify", CELL_RIDE_ENTRANCE, CELL_GRASS, MAPFLAG_NO_MODIFY, 0, 1},
      {"mode 24 over a no-modify path", 24, CELL_PATH, MAPFLAG_NO_MODIFY, 0, 0},
      {"queue on grass", CELL_QUEUE, CELL_GRASS, 0, 0, 0},
      {"queue over a path mid-line", CELL_QUEUE, CELL_PATH, 0, 0, 0},
      {"queue over a path at the end joins", CELL_QUEUE, CELL_PATH, 0, 1, 8},
      {"queue over a no-modify path", CELL_QUEUE, CELL_PATH, MAPFLAG_NO_MODIFY, 0, 1},
      {"path over a path at the end is own", CELL_PATH, CELL_PATH, 0, 1, 11},
      {"path over a path mid-line", CELL_PATH, CELL_PATH, 0, 0, 0},
      {"staff area", 54, CELL_WATER, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MapToolsReset();
    gLLCCDE0B8 = 2;
    CMapCell& m = cell(40, 40);
    m.mType = static_cast<CELL_MODES>(c.cellMode);
    m.mFlags = c.flags;
    m.mNeighbours = 0;
    gValidTypeChangeLock = c.endCell;
    EXPECT_EQ(m.ConnectionType(c.mode, 0), c.expected) << c.name;
    gValidTypeChangeLock = 0;
  }
  // A queue end whose single link leads to another queue takes a path as a join.
  MapToolsReset();
  cell(50, 50).mType = CELL_QUEUE;
  cell(50, 50).mNeighbours = DIR_PLUS_X;
  cell(51, 50).mType = CELL_QUEUE;
  EXPECT_EQ(cell(50, 50).ConnectionType(CELL_PATH, 0), 8);
  EXPECT_EQ(gLLCCC208, 1);
  // A pylon of the current ride over a pylon with the test flag is its own cell.
  MapToolsReset();
  gLLCCDB68 = 77;
  CMapCell& p = cell(60, 60);
  p.mType = CELL_PYLON;
  p.mFlags = MAPFLAG_PYLON_TEST;
  p.mParentID = 77;
  EXPECT_EQ(p.ConnectionType(CELL_PYLON, 0), 11);
  EXPECT_EQ(gLLCCC200, 1);
  // Too little money: blocked with the money flag.
  MapToolsReset();
  bank().mBalance = 5;
  EXPECT_EQ(cell(61, 61).ConnectionType(CELL_PATH, 0), 1);
  EXPECT_EQ(gLLCCC204, 1);
  EXPECT_EQ(LLCM_GetIllegalPlacement(), 1);
}

TEST_F(MapCellEdit, OverlappingDragsAndDeletion) {
  ASSERT_TRUE(LayLine(CELL_PATH, 10, 30, 14, 30));
  // A second drag over part of it; ending on a path, its last tile pass answers false.
  EXPECT_FALSE(LayLine(CELL_PATH, 12, 30, 14, 30));
  EXPECT_EQ(cell(13, 30).GetOverlapCounter(), 1);
  EXPECT_EQ(cell(11, 30).GetOverlapCounter(), 0);
  ASSERT_TRUE(DeleteLine(10, 30, 14, 30));  // one deleting drag lowers the doubled cells only
  EXPECT_EQ(cell(11, 30).mType, CELL_GRASS);
  EXPECT_EQ(cell(13, 30).mType, CELL_PATH);
  EXPECT_EQ(cell(13, 30).GetOverlapCounter(), 0);
  EXPECT_EQ(cell(12, 30).mNeighbours & DIR_MINUS_X, 0);  // links to the deleted cell are undone
  ASSERT_TRUE(DeleteLine(12, 30, 14, 30));
  EXPECT_EQ(cell(13, 30).mType, CELL_GRASS);

  // A single click deletes whatever the counter says.
  ASSERT_TRUE(LayLine(CELL_PATH, 20, 30, 20, 30));
  EXPECT_FALSE(LayLine(CELL_PATH, 20, 30, 20, 30));
  EXPECT_EQ(cell(20, 30).GetOverlapCounter(), 1);
  cell(20, 30).Delete(0, 0);
  EXPECT_EQ(cell(20, 30).mType, CELL_GRASS);

  // A corner queue goes on the first deleting drag.
  CMapCell& corner = cell(40, 30);
  corner.mType = CELL_QUEUE;
  corner.mNeighbours = DIR_PLUS_X | DIR_PLUS_Y;
  corner.SetOverlapCounter(3);
  corner.Delete(1, 0);
  EXPECT_EQ(corner.mType, CELL_GRASS);

  // A no-modify path stays while it has links, and goes once it has none.
  CMapCell& fixedPath = cell(50, 30);
  fixedPath.mType = CELL_PATH;
  fixedPath.mFlags = MAPFLAG_NO_MODIFY;
  fixedPath.mNeighbours = DIR_PLUS_X;
  fixedPath.Delete(0, 0);
  EXPECT_EQ(fixedPath.mType, CELL_PATH);
  fixedPath.mNeighbours = 0;
  fixedPath.Delete(0, 0);
  EXPECT_EQ(fixedPath.mType, CELL_GRASS);
}

TEST_F(MapCellEdit, AQueueOverAPathIsPaidForFirst) {
  ASSERT_TRUE(LayLine(CELL_PATH, 10, 40, 12, 40));
  // With too little money the path under the queue stays, links and all.
  bank().mBalance = kQueueCost - 1;
  gValidTypeChangeLock = 0;
  EXPECT_FALSE(cell(11, 40).ModifyTypeBody(CELL_QUEUE));
  EXPECT_EQ(cell(11, 40).mType, CELL_PATH);
  EXPECT_EQ(cell(11, 40).mNeighbours, DIR_PLUS_X | DIR_MINUS_X);
  // With the money the path is removed and the queue charged.
  bank().mBalance = 1000;
  EXPECT_TRUE(cell(11, 40).ModifyTypeBody(CELL_QUEUE));
  EXPECT_EQ(cell(11, 40).mType, CELL_QUEUE);
  EXPECT_EQ(BANK_GetBalance(), 1000 - kQueueCost);
  EXPECT_EQ(cell(10, 40).mNeighbours & DIR_PLUS_X, 0);
  // A path laid over a queue converts it for the path's cost.
  EXPECT_TRUE(cell(11, 40).ModifyTypeBody(CELL_PATH));
  EXPECT_EQ(cell(11, 40).mType, CELL_PATH);
  EXPECT_EQ(BANK_GetBalance(), 1000 - kQueueCost - kPathCost);
  // At a line's end a queue may not replace a path.
  gValidTypeChangeLock = 1;
  EXPECT_FALSE(cell(10, 40).ModifyTypeBody(CELL_QUEUE));
  gValidTypeChangeLock = 0;
}

TEST_F(MapCellEdit, QueueLinesLinkBackAlongTheLine) {
  gLLCCDB68 = 5;
  gLLCCDB40 = 1;
  ASSERT_TRUE(LayLine(CELL_QUEUE, 10, 50, 13, 50));
  EXPECT_EQ(cell(10, 50).mNeighbours, DIR_PLUS_X);
  EXPECT_EQ(cell(11, 50).mNeighbours, DIR_PLUS_X | DIR_MINUS_X);
  EXPECT_EQ(cell(11, 50).mParentID, 5);
  EXPECT_NE(cell(11, 50).mMeshInstance, 0u);  // a queue shows as a mesh
  // A path beside a queue takes no diagonal link on the queue's side.
  ASSERT_TRUE(LayLine(CELL_PATH, 11, 51, 12, 51));
  EXPECT_EQ(cell(11, 51).mNeighbours & (DIR_PLUS_X_MINUS_Y | DIR_MINUS_X_MINUS_Y), 0);
}

TEST_F(MapCellEdit, ResetFromTheAttributeByte) {
  const struct {
    uint8_t status;
    int32_t mode;
    uint16_t flags;
  } cases[] = {
      {0x00, CELL_GRASS, MAPFLAG_OUTSIDE},
      {0x08, CELL_PATH, MAPFLAG_NO_MODIFY},
      {0x18, CELL_PATH, MAPFLAG_NO_MODIFY | MAPFLAG_STATUS_10},
      {0x04, CELL_GRASS, MAPFLAG_OUTSIDE | MAPFLAG_FIRST_PERSON},
  };
  for (const auto& c : cases) {
    CMapCell& m = cell(70, 70);
    m.mStatusFlags = c.status;
    m.mType = CELL_QUEUE;
    m.SetOverlapCounter(4);
    m.Reset(true);
    EXPECT_EQ(m.mType, c.mode) << int(c.status);
    EXPECT_EQ(m.mFlags, c.flags) << int(c.status);
    EXPECT_EQ(m.GetOverlapCounter(), 0);
  }
}

}  // namespace
