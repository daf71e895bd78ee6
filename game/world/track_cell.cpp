/*
 * Holds the state of one track square and turns it into a tile and a mesh. ModifyTypeBody sets the
 * type and takes the money, CalculateNeighbours links pieces two squares apart,
 * CalculateDirections sets the heading, and SetHFieldTile then derives the picture through
 * GetTile. A piece covers 2 x 2 squares, and its extension squares reach the piece's data through
 * Origin. Globals carry state between calls: gLLCC4818 locks track squares against changes, and
 * gLLCCE288 and gLLCCE28C remember the last step.
 */
#include "game/world/track_cell.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/economy/bank_account.h"
#include "game/save/action_recorder.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/map_tile_tables.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

int32_t gTrackTileRand = 0;
int32_t gTrackTileLast = 0;

namespace {

constexpr int32_t kGroundTile = 8;
constexpr int32_t kGrassTile = 55;
constexpr uint32_t kSetGround = 0, kSetKart = 3, kSetWater = 4, kSetFence = 5;
constexpr int kNoStep = 128;

int HvCount(uint8_t links) {
  int n = 0;
  for (uint8_t bit : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) n += (links & bit) ? 1 : 0;
  return n;
}

// A corner has two links, one on each axis: 0x14 is a corner, while 0x44 lies on one axis and is a
// straight.
bool IsCornerLinks(uint8_t links) {
  const uint8_t hv = links & DIR_HV;
  return HvCount(hv) == 2 && (hv & (DIR_MINUS_Y | DIR_PLUS_Y)) && (hv & (DIR_PLUS_X | DIR_MINUS_X));
}

bool IsStraightLinks(uint8_t links) {
  const uint8_t hv = links & DIR_HV;
  return hv == (DIR_MINUS_Y | DIR_PLUS_Y) || hv == (DIR_PLUS_X | DIR_MINUS_X);
}

bool IsJoiningTrack(int32_t mode) {
  return mode == MODE_KART_TRACK || mode == MODE_KART_START || mode == MODE_WATER_TRACK || mode == MODE_WATER_START;
}

int32_t MainBalanceInt(const char* group, const char* field) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, 0, 0)) return 0;
  return gMainBalance.Refs()[entry].value->i;
}

struct CornerRule {
  uint8_t direction;
  uint8_t links;
};

bool MatchesRule(const CornerRule* rules, int count, uint8_t direction, uint8_t links) {
  for (int i = 0; i < count; ++i)
    if (rules[i].direction == direction && rules[i].links == links) return true;
  return false;
}

}  // namespace

CTrackCell::CTrackCell() : mSegmentNumber(0) { mLayer = LAYER_TRACK; }

bool CTrackCell::IsTrack() const {
  const int32_t m = Mode();
  return IsJoiningTrack(m) || m == MODE_HOARDING;
}
bool CTrackCell::IsJustTrack() const { return Mode() == MODE_KART_TRACK || Mode() == MODE_WATER_TRACK; }
bool CTrackCell::IsTrackX() const { return Mode() == MODE_TRACK_EXTENSION || Mode() == MODE_WATER_EXTENSION; }
bool CTrackCell::IsHoarding() const { return Mode() == MODE_HOARDING; }

bool CTrackCell::IsTrackStartBlock() const {
  const CTrackCell* origin = Origin();
  if (!origin) return false;
  return origin->Mode() == MODE_KART_START || origin->Mode() == MODE_WATER_START;
}

bool CTrackCell::IsCorner() const { return IsCornerLinks(GetNeighbours()); }
bool CTrackCell::IsStraight() const { return IsStraightLinks(GetNeighbours()); }
bool CTrackCell::IsCrossRoad() const { return HvCount(GetNeighbours()) >= 3; }

// While gLLCC4818 is set, the track squares listed here and squares with a coaster pylon keep
// their tile and direction, because SetHFieldTile and CalculateDirections return early on this
// test.
bool CTrackCell::ModifyLocked() const {
  if (!gLLCC4818) return false;
  const int32_t m = Mode();
  if (m == MODE_KART_TRACK || m == MODE_TRACK_EXTENSION || m == MODE_WATER_TRACK || m == MODE_WATER_EXTENSION)
    return true;
  const CMapCell* twin = GetMapCellEquiv();
  return twin && twin->IsCoasterPylon();
}

// Relies on the track cells lying in one array in id order: an extension with id 500 and parent
// 499 finds its origin one element back. A parent of 0 or above kMapCells gives null, so callers
// must test the result.
const CTrackCell* CTrackCell::Origin() const {
  if (!IsTrackX()) return this;
  if (mParentID == 0 || mParentID > kMapCells) return nullptr;
  return this + (static_cast<int>(mParentID) - static_cast<int>(mId));
}

int16_t CTrackCell::GetSegmentNumber() const {
  const CTrackCell* origin = Origin();
  return origin ? origin->mSegmentNumber : mSegmentNumber;
}

// Steps through the cell array, kMapEdge cells to a row. The range test comes first, since a step
// past the end of a row would otherwise land in the next one. Use n = 1 for the other squares of a
// piece and n = 2 for the next piece.
CTrackCell* CTrackCell::GetNeighbouringCell(const MapDelta& delta, int n) const {
  const int x = X() + n * delta.dx;
  const int y = Y() + n * delta.dy;
  if (!CMap::IsXYValid(x, y)) return nullptr;
  return const_cast<CTrackCell*>(this) + (x - X()) + kMapEdge * (y - Y());
}

CTrackCell* CTrackCell::GetNeighbouringCell(uint8_t direction, int n) const {
  MapDelta delta;
  if (!MAP_DeltaOfDirection(direction, &delta)) return nullptr;
  return GetNeighbouringCell(delta, n);
}

// Looks up the link pattern in the table for the type, then shifts the tile number for bridges,
// corners and fence variants. It is not a pure query: a straight fence piece without a bridge
// changes gTrackTileRand and gTrackTileLast and calls the world's GetRand, so an extra call alters
// later tiles.
int32_t CTrackCell::GetTile(int32_t* rotation) const {
  int32_t extra = 0;
  uint8_t pattern = GetNeighbours();
  const int32_t m = std::abs(Mode());
  *rotation = 0;
  if (m == 4 || m == 5 || m == 7 || m == 9 || m == 10 || m == 12 || m == 17) return TileCode(kSetGround, kGroundTile);
  const bool kart = m == MODE_KART_TRACK;
  const bool water = m == MODE_WATER_TRACK;
  const bool fence = m == MODE_HOARDING;
  const TileTableRow* table = gTileTableB;
  int rows = gTileCountB;
  if (kart) {
    table = gTrackTileTableA;
    rows = 16;
  } else if (water || fence) {
    table = gTrackTileTableB;
    rows = 16;
  }
  if ((kart || water || fence) && IsStraightLinks(pattern))
    extra = (mDirection == DIR_MINUS_X || mDirection == DIR_PLUS_Y) ? 180 : 0;
  if (fence && ((X() == gHoardingRight && Y() == gHoardingBottom) || (X() == gHoardingLeft && Y() == gHoardingTop)))
    pattern = static_cast<uint8_t>(pattern + OPPOSITE(pattern));

  const TileTableRow* row = TILE_Lookup(table, rows, pattern);
  if (!row) return -1;
  uint32_t set = static_cast<uint32_t>(row->code) >> 16;
  int32_t number = row->code & 0xFFFF;
  int32_t turn = extra + row->rotation;

  const bool corner = IsCornerLinks(pattern);
  if (!corner && (HvCount(pattern) < 3 || pattern == 0)) {
    // Bridge bits shift the number by 9, 12 or 15 for bits 1, 2 and 8. Bit 4 is tested last
    // because it replaces the number with 18 instead of adding to it.
    if (mFlags & 1) number += 9;
    if (mFlags & 2) number += 12;
    if (mFlags & 8) number += 15;
    if (mFlags & 4) number = 18;
  }

  if (kart || water) {
    static const CornerRule kCorners[4] = {{64, 0x50}, {16, 0x14}, {1, 0x41}, {4, 0x05}};
    if (corner && MatchesRule(kCorners, 4, mDirection, pattern)) number += 16;
    // Water crossings depend on the combined headings that CalculateDirections builds up; 0x50,
    // for instance, takes rotation 270 in place of the table's and a number 16 higher.
    if (water && HvCount(pattern) >= 3) {
      if (mDirection == 0x14) {
        turn = 90;
      } else if (mDirection == 0x41) {
        number += 16;
      } else if (mDirection == 0x50) {
        turn = 270;
        number += 16;
      }
    }
  } else if (fence) {
    static const CornerRule kCorners[8] = {{1, 0x41},  {16, 0x14}, {4, 0x05}, {64, 0x14},
                                           {64, 0x50}, {1, 0x50},  {4, 0x41}, {16, 0x05}};
    if (corner) {
      if (MatchesRule(kCorners, 8, mDirection, pattern)) {
        number += 16;
        if (IsBridge()) number = 27;
      } else if (IsBridge()) {
        number = 26;
      }
    } else if (IsStraightLinks(pattern) && !IsBridge()) {
      // Values 0 to 17 give the plain tile, 18 to 23 variant 20 and the rest variant 23. A variant
      // equal to the last one adds nothing, so the same variant does not appear twice running. The
      // number drawn here serves the next straight piece.
      const int32_t variant = gTrackTileRand < 18 ? 0 : gTrackTileRand < 24 ? 20 : 23;
      if (variant != gTrackTileLast) number += variant;
      gTrackTileLast = variant;
      gTrackTileRand = (gWorld ? gWorld->GetRand() : 0) % 30;
    }
    set = kSetFence;
  }
  *rotation = turn;
  return TileCode(set, static_cast<uint32_t>(number) & 0xFFFF);
}

void CTrackCell::SetHFieldTile() {
  if (ModifyLocked()) return;
  const int32_t m = Mode();
  int32_t rotation = 0;
  int32_t code = (m <= 0 || m == MODE_BLOCKED) ? TileCode(kSetGround, kGrassTile) : GetTile(&rotation);
  // GetTile's -1 splits into set 0xFFFF, which fits none of the branches below, so the mesh handle
  // stays as it was.
  const TileData tile{static_cast<uint32_t>(code) >> 16, static_cast<uint32_t>(code) & 0xFFFF, rotation};
  TILE_Set(mTileData, tile);
  gLLCC4840 = mTileData;
  const uint32_t set = tile.set;
  if (set == kSetKart || set == kSetWater) {
    // The old mesh goes first even when no new one follows: a piece under a ride or with tile
    // number 0 is left without a mesh.
    RemoveInstanceMesh();
    if (!IsFlag(TRACKFLAG_UNDER_RIDE) && tile.number != 0)
      mMeshInstance = set == kSetKart ? LLCCM_CreateKTrackMesh(X(), Y(), &mTileData, rotation, 0)
                                      : LLCCM_CreateWTrackMesh(X(), Y(), &mTileData, rotation, 0);
  } else if (set == kSetFence) {
    const CMapCell* twin = GetMapCellEquiv();
    if (!(twin && twin->IsCoasterPylon())) RemoveInstanceMesh();
    mMeshInstance = LLCCM_CreateHoardingMesh(X(), Y(), &mTileData, rotation, 0);
  } else if (set == kSetGround && tile.number == static_cast<uint32_t>(kGrassTile)) {
    RemoveInstanceMesh();
  }
}

// Rebuilds the mesh from the stored tile without calling GetTile, so the fence variants stay as
// they were.
void CTrackCell::RefreshHFieldTile() {
  const CMapCell* twin = GetMapCellEquiv();
  if (!(twin && twin->IsCoasterPylon())) mMeshInstance = 0;
  const TileData tile = TILE_Get(mTileData);
  if ((tile.set == kSetKart || tile.set == kSetWater) && !IsFlag(TRACKFLAG_UNDER_RIDE))
    mMeshInstance = tile.set == kSetKart ? LLCCM_CreateKTrackMesh(X(), Y(), &mTileData, tile.rotation, 1)
                                         : LLCCM_CreateWTrackMesh(X(), Y(), &mTileData, tile.rotation, 1);
  else if (tile.set == kSetFence)
    mMeshInstance = LLCCM_CreateHoardingMesh(X(), Y(), &mTileData, tile.rotation, 1);
}

void CTrackCell::RemoveInstanceMesh() {
  if (mMeshInstance != 0) LLCCM_DestroyKTrackMesh(mMeshInstance);
  mMeshInstance = 0;
}

bool CTrackCell::ValidTypeChange(int32_t mode) const {
  const int32_t m = Mode();
  if (m == MODE_FREEFORM || m == MODE_HOARDING) return true;
  return m == 0 || mode == m || mode == 0 || IsFlag(TRACKFLAG_ALWAYS_CHANGE);
}

// Puts a type on the square and charges for it. If the type is already there, the overlap counter
// goes up and nothing is charged; Delete counts it down again. A fence laid over a type that may
// not be replaced answers true but leaves that type in place, so a fence line can run across
// track.
bool CTrackCell::ModifyTypeBody(int32_t mode) {
  int32_t cost = 0;
  if (!gTrackCostFree) {
    if (mode == MODE_KART_TRACK) cost = MainBalanceInt("Costs", "KartTrackCell");
    if (mode == MODE_WATER_TRACK) cost = MainBalanceInt("Costs", "WaterTrackCell");
  }
  const int32_t m = Mode();
  if (m == MODE_FREEFORM || m == MODE_HOARDING || IsFlag(TRACKFLAG_ALWAYS_CHANGE) || mode == 0) {
    if (mode == m) {
      ++mOverlapCounter;
      return true;
    }
  } else if (m != 0) {
    if (mode == m) {
      ++mOverlapCounter;
      return true;
    }
    return mode == MODE_HOARDING;
  }
  // A balance of 100 pays for a piece costing 100 but not 101. The test comes before the first
  // change, so a refusal leaves the square as it was; replays skip it.
  if (!gActionRecorder.IsReplaying() && BANK_GetBalance() - cost < 0 && mode != 0 && mode != MODE_FREEFORM &&
      mode != MODE_HOARDING)
    return false;
  mType = static_cast<CELL_MODES>(mode);
  if (CMap* map = MAP_World()) map->SetTimeStamp(CMap::MakeNewTimeStamp(), mId);
  // On the last piece of a line the four map cells beneath are cleared, provided all four exist
  // and are grass or path. They are all tested before the first is deleted, so a piece is not
  // cleared halfway.
  if ((mode == MODE_KART_TRACK || mode == MODE_WATER_TRACK) && gLLCC4858) {
    CMapCell* under[4] = {};
    CMapCell* here = GetMapCellEquiv();
    bool clear = here != nullptr;
    if (clear) {
      under[0] = here;
      under[1] = here->GetNeighbouringCell(gMapDeltaPlusY, 1);
      under[2] = here->GetNeighbouringCell(gMapDeltaPlusX, 1);
      under[3] = here->GetNeighbouringCell(gMapDeltaPlusXPlusY, 1);
      for (CMapCell* cell : under) clear = clear && cell && (cell->IsGrass() || cell->IsPath());
    }
    if (clear)
      for (CMapCell* cell : under) cell->Delete(0, 0);
  }
  if (mode != 0 && mode != MODE_FREEFORM && cost != 0) BANK_MakeWithdrawal(cost);
  return true;
}

// A piece with three or more links gathers headings: 4 followed by a step of dy = 2 gives 0x14,
// which GetTile tests for. With fewer links the new heading replaces the old. Steps other than 2
// and -2 change nothing.
void CTrackCell::CalculateDirections(int dx, int dy) {
  if (ModifyLocked()) return;
  if (HvCount(GetNeighbours()) > 2) {
    uint8_t add = 0;
    if (dx == -2) add |= DIR_MINUS_X;
    if (dx == 2) add |= DIR_PLUS_X;
    if (dy == -2) add |= DIR_MINUS_Y;
    if (dy == 2) add |= DIR_PLUS_Y;
    mDirection = static_cast<uint8_t>(mDirection | add);
    return;
  }
  uint8_t direction = mDirection;
  if (dx == -2) direction = DIR_MINUS_X;
  if (dx == 2) direction = DIR_PLUS_X;
  if (dy == -2) direction = DIR_MINUS_Y;
  if (dy == 2) direction = DIR_PLUS_Y;
  mDirection = direction;
}

// Links the piece to the one behind it, two squares back along the step: with dx = 2 the piece at
// x = 10 joins the one at x = 8, and both get their link.
void CTrackCell::CalculateNeighbours(int32_t mode, int dx, int dy) {
  const int givenDx = dx, givenDy = dy;
  // The first piece of a line uses the step of the previous call, so it links back to where the
  // last line came from and not along the new one.
  if (gTrackNbrOn485C) {
    dx = gLLCCE288 == kNoStep ? 0 : gLLCCE288;
    dy = gLLCCE28C == kNoStep ? 0 : gLLCCE28C;
  }
  if (IsJoiningTrack(mode) || mode == MODE_HOARDING) {
    struct Join {
      bool when;
      MapDelta toward;
      uint8_t mine;
      uint8_t theirs;
    };
    const Join joins[4] = {{dy == 2, gMapDeltaMinusY, DIR_MINUS_Y, DIR_PLUS_Y},
                           {dx == -2, gMapDeltaPlusX, DIR_PLUS_X, DIR_MINUS_X},
                           {dy == -2, gMapDeltaPlusY, DIR_PLUS_Y, DIR_MINUS_Y},
                           {dx == 2, gMapDeltaMinusX, DIR_MINUS_X, DIR_PLUS_X}};
    for (const Join& join : joins) {
      if (!join.when) continue;
      CTrackCell* other = GetNeighbouringCell(join.toward, 2);
      if (!other) continue;
      const int32_t theirMode = other->Mode();
      const bool joins = mode == MODE_HOARDING ? theirMode == MODE_HOARDING : IsJoiningTrack(theirMode);
      if (!joins || NumberOfNeighbours() > 3 || other->NumberOfNeighbours() > 3) continue;
      if (other->mParentID != gLLCCDB68 && other->mParentID != 0) continue;
      ModifyNeighbours(join.mine);
      other->ModifyNeighbours(join.theirs);
    }
  }
  gLLCCE288 = givenDx;
  gLLCCE28C = givenDy;
}

// Clears the four squares without touching tile or mesh; unlike Delete it pays no refund and
// leaves the links of neighbouring pieces alone.
void CTrackCell::QuickDelete() {
  CTrackCell* square[4] = {this, GetNeighbouringCell(gMapDeltaPlusY, 1), GetNeighbouringCell(gMapDeltaPlusX, 1),
                           GetNeighbouringCell(gMapDeltaPlusXPlusY, 1)};
  for (CTrackCell* cell : square) {
    if (!cell) continue;
    cell->RemoveNeighbour(0xFF);
    cell->mDirection = 0;
    cell->mFlags = 0;
    cell->ModifyTypeBody(0);
    cell->mParentID = 0;
  }
}

void CTrackCell::Reset() {
  ModifyTypeBody(HFieldCellStatus(X(), Y()) == 0 ? MODE_FREEFORM : 0);
  RemoveNeighbour(0xFF);
  gLLCC4818 = 1;
  RemoveNeighbour(0xFF);
  gLLCC4818 = 0;
  mDirection = 0;
  mFlags = 0;
  mParentID = 0;
  mMeshInstance = 0;
  // Must follow ModifyTypeBody, which raises the counter when the square already had the wanted
  // type.
  mOverlapCounter = 0;
  mTileData = {};
  mSegmentNumber = -1;
}

// Bridge bits give a piece's place in the bridge along its heading: 1 stands alone, 2 begins it, 4
// lies between and 8 ends it. When a piece leaves, the neighbour ahead turns from 8 to 1 or from 4
// to 2, and the one behind from 2 to 1 or from 4 to 8.
void CTrackCell::RemoveBridge() {
  uint16_t e = 0, f = 0;
  MapDelta first{0, 0, 0}, second{0, 0, 0};
  bool along = true;
  switch (mDirection) {
    case DIR_PLUS_Y:
    case DIR_MINUS_X:
      e = 8;
      f = 2;
      break;
    case DIR_MINUS_Y:
    case DIR_PLUS_X:
      e = 2;
      f = 8;
      break;
    default:
      along = false;
      break;
  }
  if (mDirection == DIR_MINUS_Y || mDirection == DIR_PLUS_Y) {
    first = gMapDeltaPlusY;
    second = gMapDeltaMinusY;
  } else {
    first = gMapDeltaMinusX;
    second = gMapDeltaPlusX;
  }
  UnSetFlag(TRACKFLAG_BRIDGE);
  if (along) {
    struct Pass {
      CTrackCell* cell;
      uint16_t keep;
      uint16_t turned;
    };
    const Pass passes[2] = {{GetNeighbouringCell(first, 2), e, f}, {GetNeighbouringCell(second, 2), f, e}};
    for (const Pass& pass : passes) {
      if (!pass.cell || !pass.cell->IsBridge()) continue;
      if (pass.cell->IsFlag(pass.keep))
        pass.cell->SetFlag(1);
      else if (pass.cell->IsFlag(4))
        pass.cell->SetFlag(pass.turned);
      else
        continue;
      pass.cell->SetHFieldTile();
    }
  }
  SetHFieldTile();
}

int CTrackCell::Serialise(void* stream, int save, int detail, uint32_t version) {
  if (detail >= 2) return 0;
  // A base record that failed ends the record too: what follows it would be read out of place.
  if (CCellBase::Serialise(stream, save, detail, static_cast<int>(version)) != 0) return 1;
  return MOVEVAR(stream, mSegmentNumber, "mSegmentNumber", save);
}

uint32_t LLCC_GetTrackMeshAt(int x, int y) {
  CMap* map = MAP_World();
  CTrackCell* cell = map ? map->GetTrackCell(x, y) : nullptr;
  if (!cell) return 0;
  const CTrackCell* origin = cell->Origin();
  return origin ? origin->mMeshInstance : 0;
}
