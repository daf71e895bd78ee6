/*
 * Implements the neighbour bits, grid lookups and saving shared by ground and track cells.
 * Neighbour calls go through NeighbourByte, where one global switch picks the byte for track
 * cells. Lookups turn a cell id into an address in one of two registered grids, so registration
 * has to come first.
 */
#include "game/world/cell_base.h"

#include <bit>

#include "game/save/save_vars.h"

uint8_t gLLCC4818 = 0;

namespace {
struct Grid {
  uint8_t* first = nullptr;
  uint32_t cellSize = 0;
};
Grid gMapGrid;
Grid gTrackGrid;

// Ids count from 1, so 0 and anything above 16384 (128 by 128) give null. The registered cell size
// is the stride in bytes: id 130 lies 129 cells in, at x 1, y 1.
void* CellOf(const Grid& grid, MapId id) {
  if (!grid.first || id == 0 || id > 16384) return nullptr;
  return grid.first + static_cast<size_t>(id - 1) * grid.cellSize;
}
}  // namespace

uint8_t& CCellBase::NeighbourByte() {
  // Ground cells ignore the switch.
  return mLayer == LAYER_TRACK && gLLCC4818 ? mHoardingNeighbours : mNeighbours;
}
uint8_t CCellBase::NeighbourByte() const {
  return mLayer == LAYER_TRACK && gLLCC4818 ? mHoardingNeighbours : mNeighbours;
}

void CCellBase::ModifyNeighbours(uint8_t bits) { NeighbourByte() |= bits; }
void CCellBase::RemoveNeighbour(uint8_t bits) { NeighbourByte() &= static_cast<uint8_t>(~bits); }
uint8_t CCellBase::GetNeighbours() const { return NeighbourByte(); }
int CCellBase::NumberOfNeighbours() const { return std::popcount(NeighbourByte()); }
// Diagonals are masked off: bits 1, 2 and 4 count as three neighbours but two here.
int CCellBase::NumberOfHVNeighbours() const {
  return std::popcount(static_cast<uint8_t>(NeighbourByte() & kSideDirections));
}
int CCellBase::NumberOfDirections() const {
  return std::popcount(static_cast<uint8_t>(mDirection & kSideDirections));
}

void CCellBase::RegisterMapGrid(void* first, uint32_t cellSize) {
  gMapGrid = Grid{static_cast<uint8_t*>(first), cellSize};
}
void CCellBase::RegisterTrackGrid(void* first, uint32_t cellSize) {
  gTrackGrid = Grid{static_cast<uint8_t*>(first), cellSize};
}
CMapCell* CCellBase::MapCellOf(MapId id) { return static_cast<CMapCell*>(CellOf(gMapGrid, id)); }
CTrackCell* CCellBase::TrackCellOf(MapId id) { return static_cast<CTrackCell*>(CellOf(gTrackGrid, id)); }
CMapCell* CCellBase::GetMapCellEquiv() const { return MapCellOf(mId); }
CTrackCell* CCellBase::GetTrackCellEquiv() const { return TrackCellOf(mId); }

int CCellBase::Serialise(void* stream, int saving, int recordVersion, int) {
  if (recordVersion > 1) return 0;
  // The mode moves as a 32-bit integer and reaches mType only after the whole chain succeeds. A
  // failed load therefore keeps the old mode, though earlier fields may already have changed.
  int32_t type = mType;
  // The order of these calls is the order in the stream, and the first failure stops the rest.
  if (MOVEVAR(stream, mDirection, "mDirection", saving) || MOVEVAR(stream, mFlags, "mFlags", saving) ||
      MOVEVAR(stream, mMeshInstance, "mMeshInstance", saving) ||
      MOVEVAR(stream, mNeighbours, "mNeighbours", saving) ||
      MOVEVAR(stream, mOverlapCounter, "mOverlapCounter", saving) ||
      MOVEVAR(stream, mParentID, "mParentID", saving) || MOVEVAR(stream, mTileData, "mTileData", saving) ||
      MOVEVAR(stream, type, "mType", saving))
    return 1;
  mType = static_cast<CELL_MODES>(type);
  return MOVEVAR(stream, mHoardingNeighbours, "mHoardingNeighbours", saving);
}
