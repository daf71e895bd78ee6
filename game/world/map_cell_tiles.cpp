// Map cell tiles: the ground or path tile a cell shows, the queue mesh, and the ghost preview drawn
// while a building tool is dragged over the park.
#include <cmath>
#include <cstdlib>

#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/map_directions.h"
#include "game/world/map_tile_tables.h"
#include "game/world/ride_height_maps.h"
#include "game/world/track_cell.h"
#include "host/content_overlays.h"
#include "host/msl.h"

// Turns a cell's type, neighbour links and direction into a tile, keeps it in mTileData and puts
// it on the height field. SetHFieldTile asks GetTile for a fresh choice, while RefreshHFieldTile
// replays the stored one. Queue cells also hold a mesh in mMeshInstance, where 0 means none, with
// a plain ground tile beneath. Preview works apart from the stored tile: it queues one face at the
// cell's height and wall faces down to lower neighbours.
int32_t gTileRandomFlag = 0;

namespace {

constexpr uint32_t kSetGround = 0, kSetPath = 1, kSetQueue = 2;
constexpr uint32_t kGroundTile = 8, kGrassTile = 55;
constexpr int32_t kUnusableHeight = INT32_MIN;
constexpr uint8_t kSides[4] = {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X};

// Leaves the cell's mTileData alone, so a queue cell can show tile 8 on the ground while its
// stored tile stays a queue tile.
void GroundTexture(const CMapCell& cell, const TileData& tile) {
  CCellBase::CELL_IndexType data{};
  TILE_Set(data, tile);
  SingleHFieldTextureChange(cell.X(), cell.Y(), data);
  gLLCC4824 = data;
}

}  // namespace

namespace {

// A converted world's path joins the open walkable ground beside it, on its side of the tunnel top.
uint8_t ConvertedWorldPathJoins(const CMapCell& cell) {
  if (!gModBkwWorlds || !kvl::gBkwThemeIsMod) return 0;
  const bool inside = MAP_TunnelTopOpenAt(cell.X(), cell.Y());
  uint8_t joins = 0;
  for (uint8_t side : kSides) {
    const CMapCell* n = cell.GetNeighbouringCell(side);
    if (n && n->IsWalkable() && !n->IsFlag(MAPFLAG_STATUS_10) && MAP_TunnelTopOpenAt(n->X(), n->Y()) == inside) joins |= side;
  }
  return joins;
}

}  // namespace

int32_t CMapCell::GetTile(int32_t* rotation) {
  *rotation = 0;
  uint8_t pattern = mNeighbours;
  // The extra joins widen only this local pattern; mNeighbours keeps the cell's own links.
  if (mType == CELL_PATH) pattern |= ConvertedWorldPathJoins(*this);
  const int32_t m = std::abs(static_cast<int32_t>(mType));
  const TileTableRow* table = gTileTableB;
  int rows = gTileCountB;
  int32_t extra = 0;
  if (m == CELL_PATH || m > 30) {
    // Paths (and the modes above the ground kinds) take the path table.
  } else if (m == 2 || m == 4 || m == 7 || m == 9 || m == 10 || m == 21 || m == 30) {
    return TileCode(kSetGround, kGroundTile);
  } else if (m == CELL_QUEUE) {
    table = gTileTableA;
    rows = gTileCountA;
    const uint8_t hv = pattern & DIR_HV;
    const bool straight = hv == (DIR_MINUS_Y | DIR_PLUS_Y) || hv == (DIR_PLUS_X | DIR_MINUS_X);
    // A straight queue has the same links both ways, so mDirection settles the turn: links 0x11
    // with DIR_PLUS_Y add nothing, with DIR_MINUS_Y they add 180.
    if (straight && mDirection != DIR_MINUS_X && mDirection != DIR_PLUS_Y) extra = 180;
  }
  const TileTableRow* row = TILE_Lookup(table, rows, pattern);
  uint32_t set = static_cast<uint32_t>(row->code) >> 16;
  int32_t number = row->code & 0xFFFF;
  *rotation = extra + row->rotation;
  if (m == CELL_QUEUE && IsCorner()) {
    const uint8_t hv = pattern & DIR_HV;
    // A corner's two arms give two possible directions, and one of them takes the next tile
    // number. With links 0x50, DIR_MINUS_X moves on by one and DIR_PLUS_Y keeps the row's number.
    if ((mDirection == DIR_MINUS_X && hv == 0x50) || (mDirection == DIR_PLUS_Y && hv == 0x14) ||
        (mDirection == DIR_MINUS_Y && hv == 0x41) || (mDirection == DIR_PLUS_X && hv == 0x05))
      ++number;
  }
  if (set == kSetPath) {
    // The flag was drawn by the previous path tile, and this call draws the next one. Asking twice
    // for the same cell can therefore give 2 once and 19 the other time.
    if (gTileRandomFlag) {
      if (number == 2) number = 19;
      if (number == 10) number = 20;
    }
    gTileRandomFlag = msl_rand() % 2;
    return TileCode(set, static_cast<uint32_t>(number));
  }
  if (set == kSetQueue) {
    const CTrackCell* twin = GetTrackCellEquiv();
    const CTrackCell* piece = twin ? twin->Origin() : nullptr;
    if (!(piece && piece->IsBridge())) {
      for (uint8_t side : kSides) {
        if (!(pattern & side)) continue;
        const CMapCell* n = GetNeighbouringCell(side);
        // Only a path that links back counts, not one merely lying alongside. Paths at both ends
        // add 6.
        if (n && n->mType == CELL_PATH && (n->mNeighbours & OPPOSITE(side))) number += 3;
      }
    }
  }
  return TileCode(set, static_cast<uint32_t>(number));
}

void CMapCell::SetHFieldTile() {
  const int32_t m = mType;
  if (m <= 0 || m == MODE_BLOCKED) {
    TILE_Set(mTileData, {kSetGround, kGrassTile, 0});
    RemoveInstanceMesh();
    GroundTexture(*this, TILE_Get(mTileData));
    return;
  }
  int32_t rotation = 0;
  const int32_t code = GetTile(&rotation);
  const TileData tile{static_cast<uint32_t>(code) >> 16, static_cast<uint32_t>(code) & 0xFFFF, rotation};
  TILE_Set(mTileData, tile);
  // The old mesh must go before its handle is overwritten below, and also when the cell is no
  // longer a queue.
  RemoveInstanceMesh();
  if (tile.set == kSetQueue) {
    mMeshInstance = LLCCM_CreateQMesh(X(), Y(), &mTileData, rotation, 0);
    GroundTexture(*this, {kSetGround, kGroundTile, 0});
  } else {
    GroundTexture(*this, tile);
  }
}

void CMapCell::RefreshHFieldTile() {
  // The engine dropped its meshes: forget the handle without destroying anything.
  mMeshInstance = 0;
  // Choosing again through GetTile could swap a path's variant and use up a random value.
  const TileData tile = TILE_Get(mTileData);
  if (tile.set != kSetQueue) {
    GroundTexture(*this, tile);
    return;
  }
  mMeshInstance = LLCCM_CreateQMesh(X(), Y(), &mTileData, tile.rotation, 1);
  GroundTexture(*this, {kSetGround, kGroundTile, 0});
}

void CMapCell::RemoveInstanceMesh() {
  if (mMeshInstance != 0) LLCCM_DestroyQMesh(mMeshInstance);
  mMeshInstance = 0;
}

int32_t CMapCell::PreviewHeight() const {
  const int32_t m = mType;
  bool raised = m == 4 || m == 7 || m == 9 || m == 10 || m == 30;
  if (const CTrackCell* twin = GetTrackCellEquiv()) {
    const int32_t t = twin->mType;
    raised = raised || t == 11 || t == 12 || t == 16 || t == 17 || t == 25;
  }
  // A cell that is not raised reports 0, not its ground height.
  return raised ? MAP_RoundedGroundHeight(X(), Y()) : 0;
}

int32_t MAP_RoundedGroundHeight(int x, int y) {
  const float h = GetWorldGSquareHeight(x, y, nullptr);
  // Converting NaN, infinity or a value outside int32 is undefined, so those leave first. Accepted
  // heights give at least -2147483630, so a real result cannot be mistaken for kUnusableHeight.
  if (!std::isfinite(h) || h >= 2147483648.0f || h < -2147483648.0f) return kUnusableHeight;
  // Drops the fraction, then goes up to a multiple of ten: 41 gives 50, but 40.7 gives 40. The
  // 64-bit sum keeps the added 9 from overflowing.
  const int64_t whole = static_cast<int64_t>(h) + 9;
  return static_cast<int32_t>(whole / 10 * 10);
}

bool CMapCell::Preview(int32_t mode, int dx, int dy) {
  int kind = 0, value = 1;
  if (mode == CELL_RIDE || mode == CELL_RIDE_FRONT_PREVIEW || ((mode == 11 || mode == 16) && dx == 5)) {
    kind = dx;
    value = dy;
  }
  const int32_t h = PreviewHeight();
  const int code = ConnectionType(mode, 0);
  const bool illegal = gLLCC47C8 || code == 1;
  int wallKind = 1, last = 0;
  bool clearFlags = false;
  if (illegal) {
    ConnectionType(mode, 1);
    LLCM_SetIllegalPlacement(1);
    kind = 1;
    value = 1;
  } else {
    if (code != 0) kind = code;
    // Reads kind after a nonzero connection code has replaced the one taken from dx.
    wallKind = kind == 2 ? 2 : 0;
    clearFlags = true;
    last = LLCC_SystemGetMode() != CELL_RIDE ? 1 : 0;
  }
  const float x = 10.0f * static_cast<float>(X()), z = 10.0f * static_cast<float>(Y());
  DC_AddSquareFaceToList(x, static_cast<float>(h) + 1.5f, z, 0, kind, value, 1.0f, 0, 0, 0, static_cast<DYN_Type>(last));
  for (uint8_t side : kSides) {
    const CMapCell* n = GetNeighbouringCell(side);
    if (!n) continue;
    const int32_t hn = n->PreviewHeight();
    // If this cell's own height is unusable, no neighbour is lower and no walls are drawn.
    if (hn >= h) continue;
    // A neighbour with no usable height would need faces over the whole 32-bit range: the frame's
    // face list holds no more than its limit, so the wall stops there.
    int faces = 0;
    // With h at 30 and the neighbour at 10, faces go in at 11.5 and 21.5. The 64-bit y cannot
    // overflow when stepping near the int32 limit.
    for (int64_t y = hn; y < h && faces < kDynamicFaceCapacity; y += 10, ++faces) {
      if (clearFlags) gLLCCC210 = gLLCCC214 = 0;
      DC_AddSquareFaceToList(x, static_cast<float>(y) + 1.5f, z, side, wallKind, value, 1.0f, 0, 0, 0,
                             static_cast<DYN_Type>(last));
    }
  }
  return true;
}
