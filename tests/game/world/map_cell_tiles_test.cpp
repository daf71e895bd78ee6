// Map cell tiles and the ghost preview: the tile chosen for links and modes, queue corners, queues
// joined to paths, and the preview's walls toward lower neighbours.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <utility>

#include "engine/models/hfield_record.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/height_field.h"
#include "game/world/map_tile_tables.h"
#include "game/world/ride_height_maps.h"
#include "host/content_overlays.h"
#include "tests/game/world/map_edit_fixture.h"

namespace {

using kvl::test::MapEditFixture;

class MapCellTiles : public MapEditFixture {
 protected:
  static int Number(int32_t code) { return code & 0xFFFF; }
  static int Set(int32_t code) { return static_cast<uint32_t>(code) >> 16; }
};

TEST_F(MapCellTiles, PathTilesByLinks) {
  const struct {
    uint8_t links;
    int coin;
    int number;
    int rotation;
  } cases[] = {
      {0x11, 0, 2, 0},   {0x11, 1, 19, 0}, {0x44, 0, 2, 90}, {0xFF, 0, 13, 0}, {0x00, 0, 0, 0},
      {0x15, 0, 4, 0},   {0x18, 0, 1, 0},  {0x1F, 1, 20, 0}, {0x10, 0, 1, 0},  {0x05, 0, 3, 270},
  };
  CMapCell& c = cell(20, 20);
  c.mType = CELL_PATH;
  for (const auto& t : cases) {
    c.mNeighbours = t.links;
    gTileRandomFlag = t.coin;
    int32_t rotation = -1;
    const int32_t code = c.GetTile(&rotation);
    EXPECT_EQ(Set(code), 1) << int(t.links);
    EXPECT_EQ(Number(code), t.number) << int(t.links);
    EXPECT_EQ(rotation, t.rotation) << int(t.links);
  }
  // Ground kinds show ground tile 8 and grass shows 55.
  for (int32_t mode : {2, 4, 7, 9, 10, 21, 30}) {
    c.mType = static_cast<CELL_MODES>(mode);
    int32_t rotation = 0;
    EXPECT_EQ(c.GetTile(&rotation), TileCode(0, 8)) << mode;
  }
  c.mType = CELL_GRASS;
  c.SetHFieldTile();
  const TileData grass = TILE_Get(c.mTileData);
  EXPECT_EQ(grass.set, 0u);
  EXPECT_EQ(grass.number, 55u);
}

// In a converted world a path joins the open walkable ground beside it: not ground marked 0x0080,
// and not across the open tunnel top's edge. The game's own worlds join only the path's links.
TEST_F(MapCellTiles, AConvertedWorldsPathJoinsTheWalkableGroundBesideIt) {
  const bool savedWorlds = gModBkwWorlds, savedTheme = kvl::gBkwThemeIsMod;
  const bool savedOpen = kvl::gBkwTunnelTopOpen;
  const sHField* savedField = kvl::gBkwTunnelTopField;
  const kvl::BkwTunnelTop savedTop = kvl::gBkwTunnelTop;
  CMapCell& p = cell(20, 20);
  p.mType = CELL_PATH;
  p.mNeighbours = DIR_MINUS_Y;  // a path end joined toward y - 1
  cell(20, 21).mType = static_cast<CELL_MODES>(MODE_WALKABLE);                                     // +y: open ground
  cell(21, 20).mType = static_cast<CELL_MODES>(MODE_WALKABLE);                                     // +x: marked ground
  cell(21, 20).SetFlag(static_cast<uint16_t>(cell(21, 20).GetFlag() | MAPFLAG_STATUS_10));
  cell(19, 20).mType = static_cast<CELL_MODES>(MODE_WALKABLE);                                     // -x: open ground, in the top
  const auto tile = [&] {
    gTileRandomFlag = 0;
    int32_t rotation = -1;
    const int32_t code = p.GetTile(&rotation);
    return std::pair{Number(code), rotation};
  };
  const sHField field{};
  const struct {
    bool converted, topOpen;
    std::pair<int, int> tile;
  } cases[] = {
      {false, false, {1, 180}},  // links 0x01 alone: the end piece facing y - 1
      {true, false, {4, 180}},   // 0x01, 0x10 and 0x40: the piece with three sides, not 0x04
      {true, true, {2, 0}},      // the top's open area holds (19,20): 0x01 and 0x10, a straight
  };
  for (const auto& c : cases) {
    gModBkwWorlds = kvl::gBkwThemeIsMod = c.converted;
    kvl::gBkwTunnelTopOpen = c.topOpen;
    kvl::gBkwTunnelTopField = c.topOpen ? &field : nullptr;
    kvl::gBkwTunnelTop = {};
    kvl::gBkwTunnelTop.holeX = 19, kvl::gBkwTunnelTop.holeZ = 20;
    kvl::gBkwTunnelTop.holeWidth = kvl::gBkwTunnelTop.holeHeight = 1;
    kvl::gBkwTunnelTop.holeMask = 1;
    EXPECT_EQ(tile(), c.tile) << c.converted << c.topOpen;
  }
  // A queue takes nothing from the ground beside it.
  gModBkwWorlds = kvl::gBkwThemeIsMod = true;
  p.mType = CELL_QUEUE;
  int32_t rotation = 0;
  EXPECT_EQ(Number(p.GetTile(&rotation)), 1);
  gModBkwWorlds = savedWorlds;
  kvl::gBkwThemeIsMod = savedTheme;
  kvl::gBkwTunnelTopOpen = savedOpen;
  kvl::gBkwTunnelTopField = savedField;
  kvl::gBkwTunnelTop = savedTop;
}

TEST_F(MapCellTiles, QueueTiles) {
  CMapCell& q = cell(30, 30);
  q.mType = CELL_QUEUE;
  int32_t rotation = 0;
  // A straight queue facing 1 or 4 turns by 180; one facing 16 or 64 does not.
  q.mNeighbours = 0x11;
  for (const auto& [direction, turn] : {std::pair{1, 180}, {4, 180}, {16, 0}, {64, 0}}) {
    q.mDirection = static_cast<uint8_t>(direction);
    EXPECT_EQ(Number(q.GetTile(&rotation)), 2);
    EXPECT_EQ(rotation, turn) << direction;
  }
  // Corners whose direction follows the turn take the next tile.
  q.mNeighbours = 0x50;
  q.mDirection = 64;
  EXPECT_EQ(Number(q.GetTile(&rotation)), 4);
  q.mDirection = 4;
  EXPECT_EQ(Number(q.GetTile(&rotation)), 3);

  // Joined to two paths that link back: +6, unless a bridge stands over it.
  q.mNeighbours = 0x44;
  q.mDirection = 16;
  cell(29, 30).mType = CELL_PATH;
  cell(29, 30).mNeighbours = DIR_PLUS_X;
  cell(31, 30).mType = CELL_PATH;
  cell(31, 30).mNeighbours = DIR_MINUS_X;
  int32_t code = q.GetTile(&rotation);
  EXPECT_EQ(Set(code), 2);
  EXPECT_EQ(Number(code), 2 + 6);
  track(30, 30).mType = CELL_KART_TRACK;
  track(30, 30).mFlags = 1;
  EXPECT_EQ(Number(q.GetTile(&rotation)), 2);
  // A queue shows a mesh over ground tile 8.
  track(30, 30).mFlags = 0;
  q.SetHFieldTile();
  EXPECT_NE(q.mMeshInstance, 0u);
  EXPECT_EQ(TILE_Get(gLLCC4824).number, 8u);
  q.RemoveInstanceMesh();
  EXPECT_EQ(q.mMeshInstance, 0u);
}

TEST_F(MapCellTiles, PreviewWallsStepDownToLowerNeighbours) {
  static float squareHeight[3] = {30, 10, 0};
  // The cell at (40, 40) stands on a ride 30 high; its eastern neighbour 10 high.
  sRideHeightMap* map = NewRideHeightMap(1, 1);
  static RidePlacement placements[2];
  HeightMapMaxima(map)[0] = 255;
  placements[0] = {map, 400, squareHeight[0] - 100, 400, 0};
  placements[1] = {map, 410, squareHeight[1] - 100, 400, 0};
  gRidePlacementOf = [](uint32_t instance, RidePlacement* out) {
    if (instance < 1 || instance > 2) return false;
    *out = placements[instance - 1];
    return true;
  };
  track(40, 40).mType = CELL_KART_TRACK;
  track(40, 40).mMeshInstance = 1;
  track(41, 40).mType = CELL_KART_TRACK;
  track(41, 40).mMeshInstance = 2;
  ASSERT_EQ(cell(40, 40).PreviewHeight(), 30);
  ASSERT_EQ(cell(41, 40).PreviewHeight(), 10);
  DC_ResetSquareFaceListPtr();
  ASSERT_TRUE(cell(40, 40).Modify(OP_PREVIEW | CELL_PATH, 0, 1));
  // The top square, then two faces toward the neighbour 20 lower and three toward each open side.
  EXPECT_EQ(gDynamicFaces[0].square.shape, 0);
  EXPECT_FLOAT_EQ(gDynamicFaces[0].square.y, 31.5f);
  int east = 0;
  for (int i = 1; i < gDynamicCellFBDBC; ++i)
    if (gDynamicFaces[i].square.shape == DIR_PLUS_X) ++east;
  EXPECT_EQ(east, 2);
  EXPECT_EQ(gDynamicCellFBDBC, 1 + 2 + 3 * 3);
  EXPECT_EQ(cell(40, 40).mType, CELL_GRASS);  // a preview changes nothing

  // A neighbour with no usable height stops its wall at the frame's face limit.
  placements[1].rootY = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(cell(41, 40).PreviewHeight(), INT_MIN);
  DC_ResetSquareFaceListPtr();
  ASSERT_TRUE(cell(40, 40).Modify(OP_PREVIEW | CELL_PATH, 0, 1));
  EXPECT_EQ(gDynamicCellFBDBC, kDynamicFaceCapacity);
  DC_ResetSquareFaceListPtr();
  gRidePlacementOf = nullptr;
  FreeRideHeightMap(map);
}

TEST_F(MapCellTiles, AnIllegalPreviewIsDrawnAsIllegal) {
  cell(50, 50).mType = CELL_WATER;
  DC_ResetSquareFaceListPtr();
  gDynamicCellFlag = 1;  // red faces blink: shown while the switch is on
  ASSERT_TRUE(cell(50, 50).Modify(OP_PREVIEW | CELL_PATH, 0, 1));
  EXPECT_EQ(LLCM_GetIllegalPlacement(), 1);
  ASSERT_GE(gDynamicCellFBDBC, 1);
  EXPECT_EQ(gDynamicFaces[0].kind, 1);
  EXPECT_EQ(gDynamicFaces[0].square.direction, 1);
  DC_ResetSquareFaceListPtr();
  EXPECT_EQ(cell(50, 50).mType, CELL_WATER);
}

}  // namespace
