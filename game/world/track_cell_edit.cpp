// Editing track cells: the placement test of track, start blocks and fence, the operation words on one
// piece, deleting along a track line, and the two line tools.
#include <cstdlib>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/map_directions.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_cell.h"
#include "game/world/track_walks.h"
#include "host/content_overlays.h"

namespace {

constexpr uint8_t kSides[4] = {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X};

// 11 and 13 are kart track and its start block, 16 and 18 the same for water, and 25 is the fence.
bool IsPieceMode(int32_t m) { return m == 11 || m == 13 || m == 16 || m == 18 || m == 25; }
bool IsTrackMode(int32_t m) { return m == 11 || m == 13 || m == 16 || m == 18; }
bool IsStartMode(int32_t m) { return m == 13 || m == 18; }

CObject* ObjectOnCell(MapId id) {
  CMapCell* cell = CCellBase::MapCellOf(id);
  if (!cell) return nullptr;
  CThing* thing = GetThing(cell->GetObjectThingId());
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

CTrackCell* TrackAt(int x, int y) {
  CMap* map = MAP_World();
  return map ? map->GetTrackCell(x, y) : nullptr;
}

// The four map cells under a piece: own, (+1, 0), (+1, +1), (0, +1).
void Under(const CTrackCell& piece, CMapCell* out[4]) {
  CMapCell* own = piece.GetMapCellEquiv();
  out[0] = own;
  out[1] = own ? own->GetNeighbouringCell(gMapDeltaPlusX, 1) : nullptr;
  out[2] = own ? own->GetNeighbouringCell(gMapDeltaPlusXPlusY, 1) : nullptr;
  out[3] = own ? own->GetNeighbouringCell(gMapDeltaPlusY, 1) : nullptr;
}

bool ExtensionOfStartWithParent(const CTrackCell* cell, MapId parent) {
  if (!cell || !cell->IsTrackX()) return false;
  const CTrackCell* origin = cell->Origin();
  return origin && IsStartMode(origin->mType) && cell->mParentID == parent;
}

}  // namespace

// Runs a chain of tests in which the first answer wins, so their order is part of the rules. Final
// 0 is the asking pass: once gLLCCC210 or gLLCCC214 is set, later pieces that get as far as that
// test are refused too, so one bad piece spoils the rest of the line. With final 1 those two no
// longer end the chain early.
int CTrackCell::ConnectionType(int32_t m, int final, uint8_t dir) {
  if (m == 57) return gLLCCC214 ? 1 : 0;
  const int32_t u = Mode();
  const uint8_t d = mDirection;
  // LLCC_DrawTrackLine sets these for the first and the last piece of a line; on a line of one
  // piece both hold.
  const bool first = gTrackNbrOn485C != 0, last = gLLCC4858 != 0;
  const bool currentRide = mParentID == gLLCCDB68;
  CMapCell* b[4];
  Under(*this, b);
  bool obstacle = false;
  for (CMapCell* c : b) {
    if (!c) continue;
    const int32_t t = c->mType;
    if (t == 4 || t == 7 || t == 30 || t == 9 || t == 10 || t == 21) obstacle = true;
  }
  for (CMapCell* c : b)
    if (c && c->IsFlag(MAPFLAG_OUTSIDE)) return 1;
  if (gModBkwWorlds && kvl::gBkwThemeIsMod && m < 27) {
    static const int32_t kRefused[] = {1, 3, 4, 9, 10, 11, 14, 16, 19, 21, 22, 24, 26};
    bool listed = false;
    for (int32_t r : kRefused) listed = listed || m == r;
    for (CMapCell* c : b)
      if (listed && c && (c->mStatusFlags & 0x01) && !(c->mStatusFlags & 0x80)) return 1;
  }
  // A ride of lower overwrite priority counts as free ground: priority 1 against a gLLCCDE0B8 of 2
  // answers 0 and skips the cost and link tests. gLLCCDE0B4 keeps the last priority read, and
  // OP_CLEAR makes the same comparison before it deletes the ride.
  for (CMapCell* c : b) {
    if (!c || !(c->mType == 4 || c->mType == 9 || c->mType == 10)) continue;
    CObject* object = ObjectOnCell(c->mParentID);
    if (object) {
      const RideInfo* info = object->GetDBInfo();
      gLLCCDE0B4 = info ? info->mBalance.Int("Info", "OverwritePriority") : 0;
    }
    if (gLLCCDE0B4 < gLLCCDE0B8) return 0;
  }
  int32_t cost = 0;
  if (m == 11 || m == 16) {
    cost = m == 11 ? LLCC_SystemGetKartTrackCost() : LLCC_SystemGetWaterTrackCost();
    const MapDelta others[3] = {gMapDeltaPlusX, gMapDeltaPlusXPlusY, gMapDeltaPlusY};
    for (const MapDelta& delta : others) {
      const CTrackCell* other = GetNeighbouringCell(delta, 1);
      if (other) other = other->Origin();
      if (other && IsPieceMode(other->mType) && other->mParentID != gLLCCDB68) {
        gLLCCC214 = 1;
        obstacle = true;
      }
    }
  }
  if (gLLCCC210) {
    gLLCCC214 = 1;
    if (!final) return 1;
  }
  if (final == 0 && gLLCCC214) return 1;
  if (m == 25) {
    if (u == 25) {
      const bool corner = (X() == gHoardingRight && Y() == gHoardingBottom) || (X() == gHoardingLeft && Y() == gHoardingTop);
      return corner ? 1 : 0;
    }
    if (u == 0 || u == 7) return 0;
    gLLCCC214 = 1;
    return 1;
  }
  if (m == u) {
    if (currentRide) gLLCCC20C = 1;
    if (!first && !last && !(IsStraight() || NumberOfNeighbours() == 1)) {
      gLLCCC210 = 1;
      return 1;
    }
  }
  // Adds up the cost over the pieces asked about: at 40 a piece and a balance of 100, the third
  // brings the sum to 120 and is refused. Existing track of the same type adds nothing.
  if ((u == 25 || u == 7 || IsFlag(TRACKFLAG_ALWAYS_CHANGE) || m == 0 || u == 0) && m != u && !gTrackCostFree) {
    LLCC_SystemAddToSessionCost(cost);
    if (!gActionRecorder.IsReplaying() && m != 14 && m != 19 && LLCC_SystemGetSessionCost() > BANK_GetBalance()) {
      if (!final) {
        gLLCCC214 = 1;
        LLCM_SetIllegalPlacement(1);
      }
      gLLCCC204 = 1;
      return 1;
    }
  }
  if (last && (m == 11 || m == 16) && u != 11 && u != 16) {
    for (CMapCell* c : b) {
      if (c && (c->mType == CELL_QUEUE || (c->mType == CELL_PATH && c->IsFlag(MAPFLAG_NO_MODIFY)))) {
        gLLCCC210 = 1;
        return 1;
      }
    }
  }
  if (u == 0 && m != 14 && m != 19 && !obstacle) {
    if (!final) gLLCCC20C = 0;
    return 0;
  }
  const bool hidden = IsFlag(TRACKFLAG_UNDER_RIDE);
  const bool own = m == u || (m == 11 && u == 13) || (m == 16 && u == 18);
  if (own) {
    // A line that starts or ends on its own type joins it, answer 11, unless the joint cannot
    // work: a corner, a piece with two links met from another heading, or a start block or bridge
    // met at another heading.
    if ((first && gLLCCDB60) || last) {
      bool bad = false;
      if ((u == 11 || u == 16) && ((dir != d && NumberOfNeighbours() == 2) || IsCorner())) bad = true;
      if (IsStartMode(u) && dir != d) bad = true;
      if (IsBridge() && dir != 0 && dir != d) bad = true;
      if (hidden && currentRide && dir != d && dir != OPPOSITE(d)) bad = true;
      if (bad) {
        gLLCCC210 = 1;
        return 1;
      }
      gLLCCC200 = 1;
      return 11;
    }
    if (first && IsBridge() && dir != 0 && dir != d) {
      gLLCCC210 = 1;
      return 1;
    }
  }
  // The current ride's own track may be run over again unless the step goes straight back against
  // its heading. Under a ride or on a bridge the heading must be the same.
  if (((m == 11 && u == 11) || (m == 16 && u == 16)) && currentRide && dir != OPPOSITE(d)) {
    if (!hidden && !IsBridge()) return 0;
    if (dir != d) {
      gLLCCC210 = 1;
      return 1;
    }
    return 0;
  }
  if (((u == 13 && m == 11) || (u == 18 && m == 16)) && dir == d) {
    // The start block itself is legal, but gLLCCC210 then refuses the pieces after it, so a line
    // cannot run on past the start.
    if (!final) gLLCCC210 = 1;
    return 0;
  }
  if (obstacle && !hidden) {
    gLLCCC210 = 1;
    return 1;
  }
  if (m == 15) return (((u == 11 || u == 16) && currentRide) || u == 25) ? 13 : 1;
  if ((m == 14 || m == 19) && (u == 11 || u == 16) && currentRide && !IsCrossRoad()) return 9;
  if ((IsCorner() && !gLLCCDB40) || (IsBridge() && !(first && (dir == d || dir == OPPOSITE(d))))) {
    if (!final) gLLCCC214 = 1;
    return 1;
  }
  if (NumberOfNeighbours() == 2 && dir != d && dir != OPPOSITE(d)) gLLCCC20C = 0;
  if (m == u && currentRide) return NumberOfNeighbours() == 3 ? 0 : 1;
  return 1;
}

// Each square beneath that holds one of the listed types overwrites the height, so the last one
// wins and not the highest.
int32_t CTrackCell::TrackHeight() const {
  int32_t h = 0;
  const int32_t u = Mode();
  if (u == 4 || u == 7 || u == 9 || u == 10 || u == 11 || u == 16 || u == 25) h = MAP_RoundedGroundHeight(X(), Y());
  const CMapCell* own = GetMapCellEquiv();
  if (!own) return h;
  const CMapCell* cells[4] = {own, own->GetNeighbouringCell(gMapDeltaPlusY, 1), own->GetNeighbouringCell(gMapDeltaPlusX, 1),
                              own->GetNeighbouringCell(gMapDeltaPlusXPlusY, 1)};
  for (const CMapCell* c : cells) {
    if (!c) continue;
    const int32_t t = c->mType;
    if (t == 4 || t == 7 || t == 9 || t == 10) h = MAP_RoundedGroundHeight(c->X(), c->Y());
  }
  return h;
}

// Asks ConnectionType for the verdict and draws the piece as a top face and walls. It answers true
// even for an illegal piece, so LLCC_DrawTrackLine goes on and shows the whole line.
bool CTrackCell::Preview(int32_t mode, int dx, int dy) {
  int kind = 0, value = 1;
  if (mode == CELL_RIDE || ((mode == 11 || mode == 16) && dx == 5)) {
    kind = dx;
    value = dy;
  }
  int code = 0;
  bool illegal = false;
  if (mode == 57) {
    illegal = gLLCCC214 != 0;
    code = illegal ? 1 : 0;
  } else {
    const uint8_t entry = dy == -2 ? DIR_MINUS_Y : dy == 2 ? DIR_PLUS_Y : dx == -2 ? DIR_MINUS_X : dx == 2 ? DIR_PLUS_X : 0;
    code = ConnectionType(mode, 0, entry);
    if (code == 1) {
      illegal = true;
      // The second pass is made for its side effects and its answer is dropped: with final 1 the
      // early exits are skipped, so a later test such as the one for funds can leave its reason in
      // gLLCCC204.
      ConnectionType(mode, 1, entry);
      LLCM_SetIllegalPlacement(1);
    }
  }
  if (illegal) {
    kind = 1;
    value = 1;
  } else if (code != 0) {
    kind = code;
  }
  const int32_t h = TrackHeight();
  const float x = 10.0f * static_cast<float>(X()), z = 10.0f * static_cast<float>(Y());
  DC_AddSquareFaceToList(x, static_cast<float>(h) + 1.5f, z, 0, kind, value, 1.0f, 0, 0, 0, DYN_BLUEPRINT);
  const int mark = code == 13 ? 1 : 0;
  // Walls fill the drop to a lower neighbour in steps of 10: with this piece at 30 and the
  // neighbour at 10, faces start from 10 and 20. A neighbour of the same height or higher, or none
  // at all, gets no wall.
  for (uint8_t side : kSides) {
    const CTrackCell* n = GetNeighbouringCell(side, 2);
    if (!n) continue;
    const int32_t hn = n->TrackHeight();
    if (hn >= h) continue;
    // An unusable neighbour height would need faces over the whole 32-bit range: stop at the frame's limit.
    int faces = 0;
    for (int64_t y = hn; static_cast<double>(y) + 1.5 < static_cast<double>(h) + 1.5 && faces < kDynamicFaceCapacity;
         y += 10, ++faces)
      DC_AddSquareFaceToList(x, static_cast<float>(y) + 1.5f, z, side, illegal ? 1 : 0, mark, 1.0f, 0, 0, 0,
                             DYN_BLUEPRINT);
  }
  return true;
}

// Marks the map squares under a fence piece as inside or outside the park. ConnectionType refuses
// pieces on squares marked outside, so these flags set the limit of building. If no row of the
// table fits, all four squares are outside.
void CTrackCell::FenceTilePass() {
  CMapCell* own = GetMapCellEquiv();
  if (!own) return;
  // This order differs from that of Under: the last two squares are swapped, and the columns of
  // kRows depend on it.
  CMapCell* cells[4] = {own, own->GetNeighbouringCell(gMapDeltaPlusX, 1), own->GetNeighbouringCell(gMapDeltaPlusY, 1),
                        own->GetNeighbouringCell(gMapDeltaPlusXPlusY, 1)};
  const uint8_t d = mDirection;
  const uint8_t links = GetNeighbours() & DIR_HV;
  const bool straight = IsStraight();
  const bool fenceCorner =
      ((X() == gHoardingRight && Y() == gHoardingBottom) || (X() == gHoardingLeft && Y() == gHoardingTop)) && !straight;
  static const struct {
    uint8_t d, links;
  } kMatching[8] = {{1, 0x41}, {16, 0x14}, {4, 0x05}, {64, 0x14}, {64, 0x50}, {1, 0x50}, {4, 0x41}, {16, 0x05}};
  bool matching = false;
  if (IsCorner())
    for (const auto& r : kMatching) matching = matching || (r.d == d && r.links == links);
  // Which of own, (+1, 0), (0, +1), (+1, +1) lie inside the park, rows taken in order.
  struct Row {
    int kind;  // 0 straight or fence corner cell, 1 matching corner, 2 other corner
    uint8_t d;
    bool in[4];
  };
  static const Row kRows[] = {
      {0, 16, {true, false, true, false}}, {0, 1, {false, true, false, true}},  {0, 4, {false, false, true, true}},
      {0, 64, {true, true, false, false}}, {1, 0, {true, true, true, true}},    {2, 16, {false, false, true, false}},
      {2, 1, {false, true, false, false}}, {2, 4, {false, false, false, true}}, {2, 64, {true, false, false, false}},
  };
  static const bool kAllOut[4] = {false, false, false, false};
  const bool* in = kAllOut;
  const bool orthogonal = d == 1 || d == 4 || d == 16 || d == 64;
  // The first row that fits decides. A straight piece with heading 16 has its own square and (0,
  // +1) inside and the other two outside; a corner in kMatching meets its row before those for
  // other corners and has all four inside.
  for (const Row& row : kRows) {
    const bool fits = row.kind == 0   ? (straight || fenceCorner) && d == row.d
                      : row.kind == 1 ? orthogonal && matching
                                      : IsCorner() && d == row.d;
    if (fits) {
      in = row.in;
      break;
    }
  }
  // Outside squares take over the own square's flags as they were before the loop, in place of
  // their former ones; inside squares lose just MAPFLAG_OUTSIDE.
  const uint16_t ownFlags = own->mFlags;
  for (int i = 0; i < 4; ++i) {
    CMapCell* c = cells[i];
    if (!c) continue;
    if (in[i])
      c->UnSetFlag(MAPFLAG_OUTSIDE);
    else
      c->mFlags = static_cast<uint16_t>(ownFlags | MAPFLAG_OUTSIDE);
    c->SetHFieldTile();
  }
}

// OP_TEST and OP_PREVIEW are bits with the mode in the low byte, the cases below are whole words,
// and anything else places the low byte as a mode. A piece is built over several calls: placement
// stores the mode in gModifyLastMode, OP_LINK reads it and OP_TILE clears it, so linking after
// tiling would join nothing. A false answer stops LLCC_DrawTrackLine.
bool CTrackCell::Modify(int32_t op, int dx, int dy) {
  if (op & OP_TEST) return ConnectionType(op & 0xFF, 0, 0) != 1;
  if (op & OP_PREVIEW) return Preview(op & 0xFF, dx, dy);
  const int32_t u = Mode();
  const CMapCell* twin = GetMapCellEquiv();
  // With gLLCC4818 set, the tile and parent steps pass over track and pylon squares but still
  // answer true, so the line goes on.
  const bool lockedForFence = gLLCC4818 && (u == 11 || u == 16 || IsTrackX() || (twin && twin->IsCoasterPylon()));
  switch (op) {
    case OP_DELETE:
      Delete(dx, dy, true);
      return true;
    case OP_LINK:
      CalculateNeighbours(gModifyLastMode, dx, dy);
      return true;
    case OP_TILE:
      if (lockedForFence) return true;
      if (u == 25) {
        FenceTilePass();
      } else if (IsTrackMode(u) && (IsCorner() || (IsCrossRoad() && GetNeighbours() != 0))) {
        UnSetFlag(TRACKFLAG_BRIDGE);
      }
      gModifyLastMode = 0;
      if (!IsTrackStartBlock()) SetHFieldTile();
      // Placement sets gLLCC4854 when the piece lands on fence, or when a line ends on track; the
      // false here passes that on to the caller.
      if (gLLCC4858 && gLLCC4854) {
        gLLCC4854 = 0;
        return false;
      }
      return true;
    case OP_DIRECTION:
      CalculateDirections(dx, dy);
      return true;
    case OP_PARENT:
      if (lockedForFence) return true;
      // The own square gets the id in gLLCCDB68 and the other three the id of this cell, which
      // Origin needs. They are written directly, without the charge and the checks of
      // ModifyTypeBody.
      if (gLLCCDB48) {
        mParentID = gLLCCDB68;
        const MapDelta others[3] = {gMapDeltaPlusX, gMapDeltaPlusY, gMapDeltaPlusXPlusY};
        for (const MapDelta& delta : others) {
          if (CTrackCell* other = GetNeighbouringCell(delta, 1)) {
            other->mType = static_cast<CELL_MODES>(MODE_TRACK_EXTENSION);
            other->mParentID = mId;
          }
        }
      }
      return true;
    case OP_BRIDGE: {
      if (IsCorner() || IsCrossRoad()) return true;
      CMapCell* b[4];
      Under(*this, b);
      if (u == 25) {
        for (CMapCell* c : b)
          if (c && (c->mType == CELL_WATER || c->mType == CELL_FREEFORM)) SetFlag(1);
      } else if (IsTrackMode(u)) {
        bool path = false, grass = true;
        for (CMapCell* c : b) {
          path = path || (c && (c->mType == CELL_PATH || c->mType == CELL_QUEUE));
          grass = grass && c && c->mType == CELL_GRASS;
        }
        // One path or queue square makes a bridge, four grass squares take it away, and any other
        // mix leaves the flags as they were.
        if (path)
          SetFlag(1);
        else if (grass)
          UnSetFlag(TRACKFLAG_BRIDGE);
      }
      return true;
    }
    case OP_FIX_BRIDGES:
      if (IsTrackMode(u) && !gLLCC4818 && mParentID != 0) {
        if (CObject* object = ObjectOnCell(mParentID)) {
          if (!LLCR_FixBridges(object, true, false, false))
            LLCR_FixBridgesReverse(object, false, false, false);
        }
      }
      return true;
    case OP_CLEAR:
      if (gLLCCDE0B4 < gLLCCDE0B8 && !IsPieceMode(u)) {
        // Saved here and put back below, so deleting rides does not disturb these values or the
        // tool in use.
        const int32_t startX = gLLCC4800, startY = gLLCC4804;
        const int32_t toolMode = LLCC_SystemGetMode();
        CMapCell* b[4];
        Under(*this, b);
        for (CMapCell* c : b)
          if (c) LLCR_DeleteRide(c->X(), c->Y(), 0);
        if (gLLCC4858)
          for (CMapCell* c : b)
            if (c) c->Delete(0, 0);
        gLLCC4800 = startX;
        gLLCC4804 = startY;
        LLCC_SystemSetModeNR(toolMode, false);
      }
      return true;
    default:
      break;
  }
  const int32_t m = op & 0xFF;
  gLLCC4854 = 0;
  if (u == 25 || (gLLCC4858 && IsTrackMode(u))) gLLCC4854 = 1;
  if (!ModifyTypeBody(m)) return m == 25;
  gModifyLastMode = m;
  return true;
}

// Takes one layer off a piece. A step lowers the overlap counter and cuts links along the line,
// and (-1, -1) cuts the links across the heading instead. With no step the counter goes straight
// to -1, except on the first piece, where it drops by one.
void CTrackCell::Delete(int dx, int dy, bool retile) {
  if (IsTrackX()) {
    if (CTrackCell* origin = const_cast<CTrackCell*>(Origin()); origin && origin != this) origin->Delete(dx, dy, true);
    if (mType != 0 && mMeshInstance == 0) SetHFieldTile();
    return;
  }
  const int32_t u = Mode();
  if (!IsPieceMode(u)) {
    if (u != 0 && mMeshInstance == 0) SetHFieldTile();
    return;
  }
  const CTrackCell* firstCell = TrackAt(gLLCCFirstBlockX, gLLCCFirstBlockY);
  const CTrackCell* endCell = TrackAt(gLLCCE034, gLLCCE038);
  const bool isF = this == firstCell, isE = this == endCell;
  if (dx != 0 || dy != 0) {
    --mOverlapCounter;
    if (dx == -1 && dy == -1) {
      RemoveNeighbour((mDirection == 1 || mDirection == 16) ? (4 | 64) : (mDirection == 4 || mDirection == 64) ? (1 | 16) : 0);
      SetHFieldTile();
    } else {
      const uint8_t back = dx == -2 ? 4 : dx == 2 ? 64 : dy == -2 ? 16 : dy == 2 ? 1 : 0;
      const uint8_t axis = dx != 0 ? (4 | 64) : (1 | 16);
      if (NumberOfDirections() >= 2) {
        RemoveDirection(back);
        RemoveNeighbour(axis);
        SetHFieldTile();
      } else if (!isF && !isE) {
        const bool wasCorner = IsCorner();
        RemoveNeighbour(back);
        // A former corner left with one link faces away from it: links 0x50 without 64 leave 16,
        // so the heading becomes 1.
        if (wasCorner && NumberOfHVNeighbours() == 1) mDirection = OPPOSITE(GetNeighbours() & DIR_HV);
        SetHFieldTile();
      }
    }
  } else if (!isF) {
    mOverlapCounter = -1;
  } else {
    --mOverlapCounter;
    if (NumberOfDirections() >= 2) SetHFieldTile();
  }
  // A counter of 0 drops to -1 and the piece goes; a piece laid over once, at 1, drops to 0 and
  // stays. First and end pieces stay unless gLLCC47E0 is set, and gLLCC47E4 removes in any case.
  const bool remove = gLLCC47E4 || (mOverlapCounter < 0 && ((!isF && !isE) || gLLCC47E0));
  if (remove) {
    mOverlapCounter = 0;
    if (u != 25 && !gActionRecorder.IsReplaying()) {
      const int32_t cost = u == 11 ? LLCC_SystemGetKartTrackCost() : u == 16 ? LLCC_SystemGetWaterTrackCost() : 0;
      CObject* object = mParentID != 0 ? ObjectOnCell(mParentID) : nullptr;
      if (object && cost > 0) {
        const uint32_t percent = gResidualValuePercentage ? gResidualValuePercentage(object) : 0;
        // A cost of 50 at 75 percent gives 37, as the fraction is cut off; the product is taken in
        // 64 bits so that it cannot overflow. Start blocks have cost 0 here and refund nothing.
        const int64_t refund = static_cast<int64_t>(cost) * percent / 100;
        if (refund > 0) BANK_MakeDeposit(static_cast<int32_t>(refund));
      }
    }
    // Links are cut from both sides, so the neighbours do not point at an empty square. One left
    // with a single link gets a heading on that axis: with link 16 and heading 4 it becomes 1.
    for (uint8_t g : kSides) {
      if (!(GetNeighbours() & g)) continue;
      RemoveNeighbour(g);
      CTrackCell* other = GetNeighbouringCell(g, 2);
      if (!other) continue;
      other->RemoveNeighbour(OPPOSITE(g));
      other->SetHFieldTile();
      if (other->NumberOfNeighbours() == 1) {
        const uint8_t link = other->GetNeighbours();
        if (other->mDirection != link && other->mDirection != OPPOSITE(link)) other->mDirection = OPPOSITE(link);
      }
    }
    // Must come before mFlags is cleared, which would lose the bit.
    if (IsFlag(TRACKFLAG_UNDER_RIDE)) LLCR_DeleteRide(X(), Y(), 1);
    mDirection = 0;
    mFlags = 0;
    ModifyTypeBody(0);
    mParentID = 0;
    mSegmentNumber = -1;
    SetHFieldTile();
    const MapDelta others[3] = {gMapDeltaPlusY, gMapDeltaPlusX, gMapDeltaPlusXPlusY};
    for (const MapDelta& delta : others) {
      CTrackCell* other = GetNeighbouringCell(delta, 1);
      if (!other || other->mParentID != mId) continue;
      other->RemoveNeighbour(0xFF);
      other->mDirection = 0;
      other->mFlags = 0;
      other->mType = CELL_GRASS;
      other->mOverlapCounter = 0;
      other->mParentID = 0;
      if (retile) other->SetHFieldTile();
    }
  } else if (!isF && mType != 0 && mMeshInstance == 0) {
    SetHFieldTile();
  }
  // A first piece that is still standing is tied to its ride's start block again and faces away
  // from it: with the block on side 4 the heading becomes 64.
  if (isF && IsPieceMode(Mode()) && !gLLCC47E0) {
    for (uint8_t g : kSides) {
      if (GetNeighbours() & g) continue;
      const CTrackCell* other = GetNeighbouringCell(g, 2);
      if (!other) continue;
      if (IsStartMode(other->mType) && other->mParentID == mParentID) {
        ModifyNeighbours(g);
        mDirection = OPPOSITE(g);
        SetHFieldTile();
      } else if (ExtensionOfStartWithParent(other, mParentID)) {
        mDirection = OPPOSITE(g);
        SetHFieldTile();
      } else if (other->IsTrackX() || !IsPieceMode(other->mType)) {
        SetHFieldTile();
      }
    }
    if (NumberOfNeighbours() == 1) {
      mDirection = 0;
      for (uint8_t g : kSides) {
        if (!(GetNeighbours() & g)) continue;
        const CTrackCell* other = GetNeighbouringCell(g, 2);
        if (other && ((IsStartMode(other->mType) && other->mParentID == mParentID) ||
                      ExtensionOfStartWithParent(other, mParentID)))
          mDirection = OPPOSITE(g);
      }
    }
    if (!remove && mType != 0 && mMeshInstance == 0) SetHFieldTile();
  }
}

// The step runs along the longer axis, y on a tie. The loop leaves out the end piece, which is
// handled last with gLLCC4858 set. If a piece answers false the line stops there, and the pieces
// before it keep their changes.
bool LLCC_DrawTrackLine(int32_t op, int x0, int y0, int* x1, int* y1) {
  gTrackNbrOn485C = 1;
  gLLCC4858 = 0;
  const bool alongX = std::abs(y0 - *y1) < std::abs(x0 - *x1);
  int* end = alongX ? x1 : y1;
  const int start = alongX ? x0 : y0;
  // From a start of 10, an end of 15 becomes 14 and an end of 5 becomes 4.
  if ((*end - start) % 2 != 0) *end -= 1;
  const int step = *end > start ? 2 : *end < start ? -2 : 0;
  const int stepX = alongX ? step : 0, stepY = alongX ? 0 : step;
  for (int p = start; step != 0 && p != *end; p += step) {
    CTrackCell* cell = alongX ? TrackAt(p, y0) : TrackAt(x0, p);
    if (!cell) continue;
    if (!cell->Modify(op, stepX, stepY)) {
      gTrackNbrOn485C = 0;
      return false;
    }
    // Cleared after the first cell that exists, so on a line of one piece it is still set for the
    // end.
    gTrackNbrOn485C = 0;
  }
  gLLCC4858 = 1;
  CTrackCell* last = alongX ? TrackAt(*end, y0) : TrackAt(x0, *end);
  const bool answer = last ? last->Modify(op, stepX, stepY) : true;
  gLLCC4858 = 0;
  gTrackNbrOn485C = 0;
  return answer;
}

namespace {
void Cut(CTrackCell& cell, uint8_t links) {
  cell.RemoveNeighbour(links);
  cell.SetHFieldTile();
  if (cell.GetOverlapCounter() != 0) cell.DecOverlapCounter();
  for (uint8_t g : kSides) {
    if (!(links & g)) continue;
    if (CTrackCell* other = cell.GetNeighbouringCell(g, 2)) {
      other->RemoveNeighbour(OPPOSITE(g));
      other->SetHFieldTile();
    }
  }
}
}  // namespace

// On the end piece of the line the direction argument is not used: the links other than its
// heading are cut, so links 0x50 with heading 64 lose 16.
void LLCC_BreakTrack(int x, int y, uint8_t direction) {
  CTrackCell* cell = TrackAt(x, y);
  if (!cell) return;
  if (x == gLLCCE034 && y == gLLCCE038) {
    const uint8_t links = static_cast<uint8_t>(cell->GetNeighbours() & ~cell->GetDirection());
    if (links) Cut(*cell, links);
    return;
  }
  const uint8_t links = direction ? direction : cell->GetDirection();
  if (links) Cut(*cell, links);
  // A cut two squares from the first block may have taken its link, so that block is linked again
  // to a start block beside it.
  const bool beside = (std::abs(x - gLLCCFirstBlockX) == 2 && y == gLLCCFirstBlockY) ||
                      (std::abs(y - gLLCCFirstBlockY) == 2 && x == gLLCCFirstBlockX);
  CTrackCell* first = beside ? TrackAt(gLLCCFirstBlockX, gLLCCFirstBlockY) : nullptr;
  if (!first) return;
  static const int32_t kTypes[2] = {13, 18};
  for (int32_t type : kTypes) {
    for (uint8_t g : kSides) {
      const CTrackCell* other = first->GetNeighbouringCell(g, 2);
      if (other && other->mType == type) {
        first->ModifyNeighbours(g);
        first->SetHFieldTile();
      }
    }
  }
}
