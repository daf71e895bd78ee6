// Editing map cells: the placement test, mode changes with their cost, links between path and queue
// cells, deletion with its refund, the reset from the level's attribute byte, and lines of cells.
#include <cstdlib>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools.h"
#include "game/world/cell_tools_internal.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/map_directions.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_cell.h"
#include "game/world/track_walks.h"
#include "host/content_overlays.h"

int32_t gCalcNeighboursJoinEntry = 0;
int32_t gValidTypeChangeLock = 0;
int32_t gModifyLastMode = 0;
int32_t gModifyTypeRefused = 0;
int32_t gCalcNeighboursPrevA = 128;
int32_t gCalcNeighboursPrevB = 128;

namespace {

constexpr int kNoStep = 128;
// Listed in order around the cell, so the entries before and after one, modulo 4, are its two
// perpendicular directions. CalculateNeighbours relies on this.
constexpr uint8_t kOrthogonal[4] = {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X};

bool IsRideCell(int32_t m) { return m == MODE_RIDE || m == MODE_ENTRANCE || m == MODE_EXIT; }

// Turns a step into its direction bit, rows by dy and columns by dx: (1, -1) reads kDirs[0][2],
// plus X minus Y. No step, or one longer than a cell, gives 0.
uint8_t DirectionOf(int dx, int dy) {
  static const uint8_t kDirs[3][3] = {{DIR_MINUS_X_MINUS_Y, DIR_MINUS_Y, DIR_PLUS_X_MINUS_Y},
                                      {DIR_MINUS_X, 0, DIR_PLUS_X},
                                      {DIR_MINUS_X_PLUS_Y, DIR_PLUS_Y, DIR_PLUS_X_PLUS_Y}};
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return 0;
  return kDirs[dy + 1][dx + 1];
}

MapDelta DeltaOf(uint8_t direction) {
  MapDelta d{0, 0, 0};
  MAP_DeltaOfDirection(direction, &d);
  return d;
}

// The two diagonal bits beside an orthogonal one.
uint8_t DiagonalsBeside(uint8_t orthogonal) {
  switch (orthogonal) {
    case DIR_MINUS_Y: return DIR_PLUS_X_MINUS_Y | DIR_MINUS_X_MINUS_Y;
    case DIR_PLUS_X: return DIR_PLUS_X_MINUS_Y | DIR_PLUS_X_PLUS_Y;
    case DIR_PLUS_Y: return DIR_PLUS_X_PLUS_Y | DIR_MINUS_X_PLUS_Y;
    case DIR_MINUS_X: return DIR_MINUS_X_MINUS_Y | DIR_MINUS_X_PLUS_Y;
    default: return 0;
  }
}

bool ConvertedWorld() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

CObject* ObjectOnCell(MapId id) {
  CMapCell* cell = CCellBase::MapCellOf(id);
  if (!cell) return nullptr;
  CThing* thing = GetThing(cell->GetObjectThingId());
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

// A cell without an object, or an object without database info, counts as priority 0.
int32_t OverwritePriorityOf(const CObject* object) {
  const RideInfo* info = object ? object->GetDBInfo() : nullptr;
  return info ? info->mBalance.Int("Info", "OverwritePriority") : 0;
}

// Stamps are compared by size, so each change takes a fresh one, larger than those before it.
void Stamp(MapId id) {
  if (CMap* map = MAP_World()) map->SetTimeStamp(CMap::MakeNewTimeStamp(), id);
}

// A link is two bits, one in each cell facing the other; both are set here so that neither side
// points at a cell that does not point back.
void Link(CMapCell& a, CMapCell& b, uint8_t fromA) {
  a.ModifyNeighbours(fromA);
  b.ModifyNeighbours(OPPOSITE(fromA));
}

}  // namespace

CTrackCell* CMapCell::TrackPiece() const {
  CTrackCell* twin = GetTrackCellEquiv();
  if (!twin) return nullptr;
  return const_cast<CTrackCell*>(twin->Origin());
}

bool CMapCell::Modify(int32_t op, int dx, int dy) {
  // Only answer 1 refuses. The joining answer 8 and the own-cell answer 11 count as allowed. The
  // test bit is looked at before the preview bit, so it wins when both are set.
  if (op & OP_TEST) return ConnectionType(op & 0xFF, 0) != 1;
  if (op & OP_PREVIEW) return Preview(op & 0xFF, dx, dy);
  CTrackCell* piece = TrackPiece();
  const bool trackPiece = piece && piece->IsTrack();
  switch (op) {
    case OP_DELETE: {
      Delete(dx, dy);
      // Delete has run by now, so a cell that really went is grass and not counted. The bridge
      // stays while any of the four cells of its 2 x 2 piece is still path or queue.
      if (trackPiece && piece->IsBridge()) {
        int paths = 0;
        const CMapCell* origin = piece->GetMapCellEquiv();
        const MapDelta under[4] = {{0, 0, 0}, gMapDeltaPlusX, gMapDeltaPlusY, gMapDeltaPlusXPlusY};
        for (const MapDelta& d : under) {
          const CMapCell* c = origin ? origin->GetNeighbouringCell(d, 1) : nullptr;
          if (c && (c->mType == CELL_PATH || c->mType == CELL_QUEUE)) ++paths;
        }
        if (paths == 0) piece->RemoveBridge();
      }
      return true;
    }
    case OP_LINK:
      CalculateNeighbours(gModifyLastMode, dx, dy, true);
      return true;
    case OP_TILE:
      SetHFieldTile();
      gModifyLastMode = 0;
      // The mode pass resets the mark at each cell, so what is left here belongs to its last cell.
      // False tells the caller that the line ended on a path or queue already there.
      if (gValidTypeChangeLock && gModifyTypeRefused) {
        gModifyTypeRefused = 0;
        return false;
      }
      return true;
    case OP_DIRECTION:
      // Fills an empty direction only, with the way back to where the line came from: a step of
      // plus X gives minus X. CalculateDirections does the same but overwrites.
      if (mDirection == 0) {
        if (dx == -1) mDirection = DIR_PLUS_X;
        if (dx == 1) mDirection = DIR_MINUS_X;
        if (dy == -1) mDirection = DIR_PLUS_Y;
        if (dy == 1) mDirection = DIR_MINUS_Y;
      }
      return true;
    case OP_PARENT:
      mParentID = gLLCCDB68;
      return true;
    case OP_PYLON:
      mPylonIndex = static_cast<int16_t>(gModifyPylonIndex++);
      return true;
    case OP_BRIDGE:
      // Pieces that cannot take a bridge, or have one, are passed over and still answer true,
      // since a false would stop LLCC_DrawLine at this cell.
      if (trackPiece && !piece->IsHoarding() && !piece->IsCorner() && !piece->IsCrossRoad() && !piece->IsBridge())
        piece->SetFlag(1);
      return true;
    case OP_FIX_BRIDGES:
      if (trackPiece && !piece->IsHoarding() && piece->mParentID != 0) {
        if (CObject* object = ObjectOnCell(piece->mParentID)) {
          // Bridge pieces run with the rest of the track only once it is a closed circuit.
          const bool complete = object->mIsTrackRideValid != 0;
          // The reverse pass is a fallback, tried when the forward one returns false.
          if (!LLCR_FixBridges(object, true, true, complete)) LLCR_FixBridgesReverse(object, false, true, complete);
        }
      }
      return true;
    case OP_CLEAR:
      // gLLCCDE0B4 is the priority ConnectionType last found on a ride cell, so a test has to come
      // before this pass. Something of equal or higher priority is left standing.
      if (gLLCCDE0B4 < gLLCCDE0B8) {
        // The start point and the tool mode are kept aside and put back, so that a deletion in the
        // middle of an edit cannot change the edit in progress.
        const int32_t startX = gLLCC4800, startY = gLLCC4804;
        const int32_t toolMode = LLCC_SystemGetMode();
        // A path cell goes alone when the tool lays something other than path or queue; in the
        // other cases the removal goes through LLCR_DeleteRide.
        if (mType != CELL_PATH || toolMode == CELL_PATH || toolMode == CELL_QUEUE)
          LLCR_DeleteRide(X(), Y(), 0);
        else
          Delete(0, 0);
        gLLCC4800 = startX;
        gLLCC4804 = startY;
        LLCC_SystemSetModeNR(toolMode, false);
      }
      return true;
    default:
      break;
  }
  const int32_t m = op & 0xFF;
  gModifyTypeRefused = 0;
  // Judged before ModifyTypeBody, which overwrites mType. The mark does not stop the change; it is
  // kept for the tile pass to report.
  if (gValidTypeChangeLock && m != CELL_PYLON && (mType == CELL_PATH || mType == CELL_QUEUE)) gModifyTypeRefused = 1;
  if (m == CELL_PYLON && ((mFlags & MAPFLAG_PYLON_TEST) || IsRideCell(mType))) gModifyTypeRefused = 1;
  if (!ModifyTypeBody(m)) return false;
  // Kept for the link pass, which carries no mode of its own; a refused change leaves the earlier
  // mode in place.
  gModifyLastMode = m;
  return true;
}

// Runs along the longer axis and ignores the end's other coordinate; a tie goes to y. From (2, 3)
// to (5, 4) it edits (2, 3), (3, 3) and (4, 3) in the loop, then (5, 3) as the last cell. Cells
// before a refusal keep their change, as nothing is rolled back.
bool LLCC_DrawLine(int32_t op, int x0, int y0, int* x1, int* y1) {
  CMap* map = MAP_World();
  gCalcNeighboursJoinEntry = 1;
  gValidTypeChangeLock = 0;
  int stepX = 0, stepY = 0, endX = x0, endY = y0;
  const auto edit = [&](int x, int y) -> int {  // -1 off the map, else the answer
    CMapCell* cell = map ? map->GetMapCell(x, y) : nullptr;
    if (!cell) return -1;
    return cell->Modify(op, stepX, stepY) ? 1 : 0;
  };
  if (std::abs(*y1 - y0) < std::abs(*x1 - x0)) {
    stepX = *x1 > x0 ? 1 : -1;
    endX = *x1;
    for (int x = x0; x != *x1; x += stepX) {
      const int answer = edit(x, y0);
      if (answer == 0) {
        gCalcNeighboursJoinEntry = 0;
        return false;
      }
      // Cells off the map are skipped without ending the line, and the first-cell mark waits for
      // the first cell that is on it.
      if (answer == 1) gCalcNeighboursJoinEntry = 0;
    }
  } else {
    stepY = *y1 > y0 ? 1 : *y1 < y0 ? -1 : 0;
    endY = *y1;
    for (int y = y0; stepY != 0 && y != *y1; y += stepY) {
      const int answer = edit(x0, y);
      if (answer == 0) {
        gCalcNeighboursJoinEntry = 0;
        return false;
      }
      if (answer == 1) gCalcNeighboursJoinEntry = 0;
    }
    // A line of one cell still gets a step, (0, 1), so Delete treats it as part of a line and the
    // direction pass has a way to face.
    if (stepY == 0) stepY = 1;
  }
  // The last cell is edited apart from the loop because the rules for joining depend on this mark.
  // In a line of one cell the first-cell mark is still set too. An end off the map makes the whole
  // line answer false.
  gValidTypeChangeLock = 1;
  const int answer = edit(endX, endY);
  gValidTypeChangeLock = 0;
  gCalcNeighboursJoinEntry = 0;
  return answer == 1;
}

// Gives the type rules of ModifyTypeBody without changing anything or looking at money; the two
// must be altered together, since ConnectionType adds up costs by this answer.
bool CMapCell::ValidTypeChange(int32_t m) const {
  const int32_t t = mType;
  if (m == 0) return true;
  // Has to stand before the test for equal types, which would let a ride over a ride through.
  if (t == CELL_RIDE && m == CELL_RIDE) return false;
  if ((m == CELL_PYLON && t == CELL_PYLON) || (m == CELL_PATH && t == CELL_QUEUE) || m == t || t == 0) return true;
  if (m == CELL_RIDE && t == CELL_PATH) return true;
  if (m == CELL_QUEUE && t == CELL_PATH) return gValidTypeChangeLock == 0;
  return false;
}

// Settles the type rules and the money first, then writes the type, so a false answer leaves the
// cell as it was. Laying a type over itself costs nothing and only raises the overlap count.
bool CMapCell::ModifyTypeBody(int32_t m) {
  const int32_t t = mType;
  int32_t cost = 0;
  bool remeasure = false, removePath = false;
  if (m != 0) {
    if (m == CELL_RIDE && t == CELL_RIDE) return false;
    if (m == CELL_PYLON && t == CELL_PYLON) {
      ++mOverlapCounter;
      return true;
    }
    if (m == CELL_PATH && t == CELL_QUEUE) {
      cost = gTrackCostFree ? 0 : LLCC_SystemGetPathCost();
      // The queue loses a cell here, so its owner has to find the queue's back again once the type
      // has changed.
      remeasure = true;
    } else if (m != t && t != 0) {
      if (m == CELL_RIDE && t == CELL_PATH) {
        // A footprint over a path keeps its links and costs nothing.
      } else if (m == CELL_QUEUE && t == CELL_PATH) {
        // On the last cell of a line a path is something the queue joins, not something it
        // replaces.
        if (gValidTypeChangeLock) return false;
        cost = gTrackCostFree ? 0 : LLCC_SystemGetQueueCost();
        removePath = true;
      } else {
        return false;
      }
    } else if (m == t) {
      // Counts the extra layer so that a line deletion takes one off at a time: a path laid twice
      // holds 1, the first pass lowers it to 0 and leaves the path, the second removes it.
      ++mOverlapCounter;
      return true;
    } else if (m == CELL_PATH) {
      cost = gTrackCostFree ? 0 : LLCC_SystemGetPathCost();
    } else if (m == CELL_QUEUE) {
      cost = gTrackCostFree ? 0 : LLCC_SystemGetQueueCost();
    }
  }
  // A cost equal to the balance is still accepted: 50 out of 50 leaves 0. The subtraction is done
  // in 64 bits, so it cannot overflow.
  const bool paid = m == CELL_PATH || m == CELL_QUEUE;
  // The money is checked before a path under a new queue is taken away, so a refusal leaves the path.
  if (paid && !gActionRecorder.IsReplaying() && static_cast<int64_t>(BANK_GetBalance()) - cost < 0) return false;
  if (removePath) {
    const int32_t forced = gLLCC47E4;
    // Forced, because Delete would otherwise leave a protected path that still has links. The old
    // value is put back so that later deletions respect the protection again.
    gLLCC47E4 = 1;
    Delete(0, 0);
    gLLCC47E4 = forced;
  }
  mType = static_cast<CELL_MODES>(m);
  Stamp(mId);
  if (remeasure && mParentID != 0) {
    const CMapCell* parent = MapCellOf(mParentID);
    if (parent && IsRideCell(parent->mType))
      if (CObject* object = ObjectOnCell(mParentID)) object->RecalculateBackOfQueue();
  }
  if (paid && !gTrackCostFree && cost != 0) BANK_MakeWithdrawal(cost);
  return true;
}

// Walks the rules from the general to the particular, so their order decides the answer. It also
// leaves marks for the cells after this one: gLLCCC214 refuses every later call with final 0 that
// gets as far as its test, and gLLCCC210 turns into gLLCCC214 at the next such call. Nothing here
// clears either, so they must be cleared before a new placement is tested.
int CMapCell::ConnectionType(int32_t m, int final) {
  if (m == 31) return 2;
  if (m == 58) return 13;
  const int32_t t = mType;
  const uint16_t f = mFlags;
  // A protected cell refuses ride parts. The ride-front preview is judged as a path would be,
  // except that on a protected path it is legal at once.
  if (f & MAPFLAG_NO_MODIFY) {
    if (IsRideCell(m)) return 1;
    if (m == CELL_RIDE_FRONT_PREVIEW) {
      if (t == CELL_PATH) return 0;
      m = CELL_PATH;
    }
  } else if (m == CELL_RIDE_FRONT_PREVIEW) {
    m = CELL_PATH;
  }
  if (m == 54) return gLLCCC214 ? 1 : 0;
  if (IsRideCell(t)) gLLCCDE0B4 = OverwritePriorityOf(ObjectOnCell(mParentID));
  // Comes before the outside test, so a pylon of the current ride is recognised even on a cell
  // flagged as outside.
  if (m == CELL_PYLON && t == CELL_PYLON && (f & MAPFLAG_PYLON_TEST) && mParentID == gLLCCDB68 && !gLLCCC214) {
    gLLCCC200 = 1;
    return 11;
  }
  if (f & MAPFLAG_OUTSIDE) return 1;

  const bool converted = ConvertedWorld();
  // The newcomer needs a strictly higher priority: 3 replaces 2, but 2 against 2 is refused. -1
  // means go on.
  const auto priorityTest = [&]() -> int {
    if (gLLCCDE0B8 <= gLLCCDE0B4) {
      gLLCCC214 = 1;
      return 1;
    }
    return -1;
  };
  const auto lastLine = [&]() -> int {
    if (gLLCCC214 || gLLCCC210) {
      gLLCCC214 = 1;
      return 1;
    }
    return 0;
  };
  // In converted worlds these status bits refuse the listed modes outright. Modes from 27 up over
  // a ride are settled by priority alone, and the rest go on to the ordinary rules.
  if (converted && (mStatusFlags & 0x01) && !(mStatusFlags & 0x80)) {
    static const int32_t kRefused[] = {1, 3, 4, 9, 10, 11, 14, 16, 19, 21, 22, 26};
    for (int32_t r : kRefused)
      if (m == r) return 1;
    if (m >= 27 && IsRideCell(t)) {
      if (priorityTest() == 1) return 1;
      return lastLine();
    }
  }
  int32_t cost = 0;
  if (IsRideCell(t)) {
    if (priorityTest() == 1) return 1;
    // Pylons and mode 22 are refused over a ride even when the priority would allow it.
    if (m == CELL_PYLON || m == 22) {
      gLLCCC214 = 1;
      return 1;
    }
    return lastLine();
  }
  if (m == CELL_PATH) cost = LLCC_SystemGetPathCost();
  if (m == CELL_QUEUE) cost = LLCC_SystemGetQueueCost();

  CTrackCell* piece = TrackPiece();
  const bool pieceIsTrack = piece && piece->IsTrack();
  const bool pieceIsFence = piece && piece->IsHoarding();
  const bool pieceCornerOrCross = piece && (piece->IsCorner() || piece->IsCrossRoad());
  bool inGap = false;
  // Marks the opening in a hoarding, where the fence and corner refusals below are waived. With
  // left 10, right 20 and bottom 30 it covers rows 30 and 31 for x 8 to 23, and rows 26 to 29 for
  // x 8 to 10 and 21 to 23.
  if (converted && (m == 1 || m == 3 || m == 4 || m == 9 || m == 10) && pieceIsFence && !(mStatusFlags & 0x01)) {
    const int x = X(), y = Y();
    if ((y == gHoardingBottom || y == gHoardingBottom + 1) && x >= gHoardingLeft - 2 && x <= gHoardingRight + 3)
      inGap = true;
    if (y >= gHoardingBottom - 4 && y < gHoardingBottom &&
        ((x >= gHoardingLeft - 2 && x <= gHoardingLeft) || (x >= gHoardingRight + 1 && x <= gHoardingRight + 3)))
      inGap = true;
  }
  // Track over track is refused unless gLLCCE0DC is set, in which case the later test demands the
  // opposite, a plain piece of the current ride's own track.
  if ((m == CELL_KART_TRACK || m == CELL_WATER_TRACK) && pieceIsTrack && !gLLCCE0DC) {
    gLLCCC214 = 1;
    return 1;
  }
  if (gLLCCC210) {
    gLLCCC214 = 1;
    // A non-zero final lets the remaining rules be asked although a refusal has been noted.
    if (!final) return 1;
  }
  if (final == 0 && gLLCCC214) return 1;
  if (pieceIsFence && !inGap) {
    gLLCCC214 = 1;
    return 1;
  }
  // The sum grows with every call, so testing a line cell by cell adds up the price of the whole
  // line. Cells that already have the type add nothing.
  if (ValidTypeChange(m) && m != t && !gTrackCostFree && !(m == CELL_QUEUE && t == CELL_PATH))
    LLCC_SystemAddToSessionCost(cost);
  // Compares the whole session with the balance, not this cell alone. A session cost of 0 passes
  // even when the balance is below 0.
  if (!gActionRecorder.IsReplaying() && LLCC_SystemGetSessionCost() != 0 && LLCC_SystemGetSessionCost() > BANK_GetBalance()) {
    gLLCCC214 = 1;
    LLCM_SetIllegalPlacement(1);
    gLLCCC204 = 1;
    return 1;
  }
  if (gLLCCE0DC && (m == CELL_KART_TRACK || m == CELL_WATER_TRACK)) {
    if ((f & MAPFLAG_NO_TRACK) || !pieceIsTrack || pieceCornerOrCross) return 1;
    return piece->mParentID == gLLCCDB68 && t != CELL_QUEUE ? 0 : 1;
  }
  const bool firstOrLast = gValidTypeChangeLock || (gCalcNeighboursJoinEntry && gLLCCDB60);
  // The tail of the pylon rules, also taken by a pylon placed over a pylon.
  const auto pylonTail = [&]() -> int {
    if (t == CELL_PATH && !(f & MAPFLAG_NO_MODIFY)) return 0;
    if (t == CELL_PYLON) {
      if (mParentID == gLLCCDB68) return 0;
      gLLCCC210 = 1;
      return 1;
    }
    if (!inGap && pieceCornerOrCross) {
      gLLCCC210 = 1;
      return 1;
    }
    return t == CELL_GRASS ? 0 : 1;
  };
  if (m == CELL_PYLON || m == 22) {
    CTrackCell* twin = GetTrackCellEquiv();
    const CTrackCell* under = twin;
    // An extension cell is judged by its piece's origin, so all the cells of a track piece refuse
    // a pylon alike.
    if (twin && twin->IsTrackX() && twin->mParentID != 0) under = twin->Origin();
    if (under && under->IsTrack()) return 1;
    if (m != t) return pylonTail();
  } else if (m == 20) {
    return t == CELL_QUEUE && mParentID == gLLCCDB68 ? 0 : 1;
  } else if (m == CELL_QUEUE) {
    if (t == CELL_QUEUE) {
      const bool otherRide = mParentID != 0 && mParentID != gLLCCDB68;
      // Two links mean the queue already runs through this cell, and a third would make it branch;
      // gLLCCDB40 lifts that limit. A queue belonging to another ride is refused in either case.
      if ((NumberOfNeighbours() == 2 && !gLLCCDB40) || otherRide) {
        gLLCCC214 = 1;
        return 1;
      }
      if (gValidTypeChangeLock) {
        gLLCCC200 = 1;
        return 11;
      }
      return 0;
    }
    if (t == CELL_PYLON) {
      gLLCCC210 = 1;
      return 1;
    }
    if (!inGap && pieceCornerOrCross) {
      gLLCCC210 = 1;
      return 1;
    }
    if (t == CELL_GRASS) return 0;
    if (t == CELL_PATH) {
      // The line ends on a path, so the queue joins it. gLLCCC210 then closes the placement to
      // further cells.
      if (gValidTypeChangeLock && !gLLCCC214) {
        gLLCCC208 = 1;
        gLLCCC210 = 1;
        return 8;
      }
      if (f & MAPFLAG_NO_MODIFY) {
        gLLCCC210 = 1;
        return 1;
      }
      return 0;
    }
    if (t == CELL_RIDE) gLLCCC210 = 1;
    return 1;
  }
  if (m == t) {
    if (firstOrLast) {
      gLLCCC200 = 1;
      return 11;
    }
    if (m == CELL_PYLON || m == 22) return pylonTail();
  }
  if (t == CELL_PYLON) {
    gLLCCC210 = 1;
    return 1;
  }
  if (m == CELL_RIDE && !inGap && pieceIsTrack) return gLLCCE0DC ? 0 : 1;
  if (!inGap && pieceCornerOrCross) {
    gLLCCC210 = 1;
    return 1;
  }
  if (m == CELL_PATH) {
    if (t == CELL_GRASS || t == CELL_PATH) return 0;
    if (t == CELL_RIDE_ENTRANCE || t == CELL_RIDE) {
      gLLCCC210 = 1;
      return 1;
    }
    if (t == CELL_QUEUE) {
      // A path may meet a queue only at its loose end. mNeighbours itself serves as the direction,
      // which works because a single bit is set; other values give null and fall to the refusal.
      if (NumberOfNeighbours() == 1) {
        const CMapCell* next = GetNeighbouringCell(mNeighbours);
        if (next && next->mType == CELL_QUEUE) {
          gLLCCC208 = 1;
          return 8;
        }
      }
      gLLCCC214 = 1;
      return 1;
    }
    return 1;
  }
  if (m == CELL_RIDE) {
    if (t == CELL_GRASS) return 0;
    if (t == CELL_PATH) return inGap ? 1 : 0;
    return 1;
  }
  if (m == t) return (gLLCCDB4C && *gLLCCDB4C == mParentID) || m == 0 ? 0 : 1;
  if (t == CELL_GRASS) return 0;
  if ((m == CELL_KART_TRACK || m == CELL_WATER_TRACK) && t == CELL_PATH) return 0;
  return 1;
}

// A path links to everything suitable around it, while a queue links only back along the line,
// which keeps it a single chain. Each call leaves its step behind for the first cell of the next
// line.
void CMapCell::CalculateNeighbours(int32_t m, int dx, int dy, bool retile) {
  const int givenDx = dx, givenDy = dy;
  if (m == CELL_PATH) {
    if (mType == CELL_QUEUE) {
      mType = CELL_PATH;
      Stamp(mId);
    }
    for (int i = 0; i < 4; ++i) {
      const uint8_t o = kOrthogonal[i];
      const uint8_t next = kOrthogonal[(i + 1) % 4];
      const MapDelta od = DeltaOf(o);
      if (CMapCell* n = GetNeighbouringCell(o)) {
        if (n->mType == CELL_PATH) {
          Link(*this, *n, o);
          // The cells beside this one across the link: when they are paths too, N links diagonally to them.
          for (uint8_t p : {kOrthogonal[(i + 1) % 4], kOrthogonal[(i + 3) % 4]}) {
            const MapDelta pd = DeltaOf(p);
            const CMapCell* c = GetNeighbouringCell(pd, 1);
            if (!c || c->mType != CELL_PATH) continue;
            // This cell, its neighbour n, c and the fourth cell form a 2 x 2 square. For n at
            // minus Y and c at plus X, c lies at (1, 1) from n and the fourth cell at (1, -1) from
            // here.
            const CMapCell* fourth = GetNeighbouringCell(MapDelta{od.dx + pd.dx, od.dy + pd.dy, 0}, 1);
            if (fourth && (fourth->mType == CELL_QUEUE || fourth->mType == CELL_RIDE_ENTRANCE)) continue;
            n->ModifyNeighbours(DirectionOf(pd.dx - od.dx, pd.dy - od.dy));
          }
          if (retile) n->SetHFieldTile();
        } else if ((n->mType == CELL_RIDE_EXIT && n->mDirection == OPPOSITE(o)) ||
                   (n->mType == CELL_RIDE_ENTRANCE && n->mDirection == o)) {
          // An exit must point at this cell and an entrance away from it: on the plus X side that
          // is an exit facing minus X or an entrance facing plus X.
          Link(*this, *n, o);
          n->SetHFieldTile();
        } else if (n->mType == CELL_QUEUE && (n->mNeighbours & OPPOSITE(o)) && retile) {
          n->SetHFieldTile();
          // The path meets a queue that leads onto it: the join is heard where the path is.
          if (!gActionRecorder.IsReplaying()) TOOL_SoundEvent(139, X() * 10, Y() * 10);
        }
      }
      const uint8_t diagonal = DirectionOf(od.dx + DeltaOf(next).dx, od.dy + DeltaOf(next).dy);
      CMapCell* d = GetNeighbouringCell(diagonal);
      const CMapCell* a = GetNeighbouringCell(o);
      const CMapCell* b = GetNeighbouringCell(next);
      // Diagonals are linked when both cells between are paths too, so paths that merely touch at
      // a corner stay apart.
      if (d && a && b && d->mType == CELL_PATH && a->mType == CELL_PATH && b->mType == CELL_PATH) {
        Link(*this, *d, diagonal);
        if (retile) d->SetHFieldTile();
      }
    }
    // Runs after all linking, because a later turn of the loop above could set again a diagonal
    // removed too early.
    for (uint8_t o : kOrthogonal) {
      if (!(mNeighbours & o)) continue;
      const CMapCell* n = GetNeighbouringCell(o);
      if (n && (n->mType == CELL_QUEUE || n->mType == CELL_RIDE_ENTRANCE)) RemoveNeighbour(DiagonalsBeside(o));
    }
  } else if (m == CELL_GRASS || m == CELL_QUEUE) {
    bool link = true;
    if (gCalcNeighboursJoinEntry) {
      const uint16_t entrance = LLCM_CurrentObjectQueueEntrance();
      for (uint8_t o : kOrthogonal) {
        CMapCell* n = GetNeighbouringCell(o);
        if (n && entrance != 0 && n->mId == entrance && n->mDirection == OPPOSITE(o)) Link(*this, *n, o);
      }
      // The first cell has no earlier cell in this line, so the step kept from the previous call
      // shows where the chain came from; 128 means there is none and no link back is made.
      dx = gCalcNeighboursPrevA;
      dy = gCalcNeighboursPrevB;
      link = dx != kNoStep;
    }
    if (link) {
      uint8_t back = 0;
      if (dy == 1) back = DIR_MINUS_Y;
      if (dx == -1) back = DIR_PLUS_X;
      if (dy == -1) back = DIR_PLUS_Y;
      if (dx == 1) back = DIR_MINUS_X;
      CMapCell* from = back ? GetNeighbouringCell(back) : nullptr;
      // Fewer than two links and the current ride or no owner: this keeps a queue from branching
      // or joining another ride's.
      if (from && from->mType == m && from->NumberOfNeighbours() < 2 &&
          (from->mParentID == gLLCCDB68 || from->mParentID == 0)) {
        Link(*this, *from, back);
        if (mType == CELL_PATH) RemoveNeighbour(DiagonalsBeside(back));
      }
    }
  }
  // The step as given is kept, not the one borrowed above, so the next line sees this call's own
  // movement.
  gCalcNeighboursPrevA = givenDx;
  gCalcNeighboursPrevB = givenDy;
}

void CMapCell::CalculateDirections(int dx, int dy) {
  if (dx == -1) mDirection = DIR_PLUS_X;
  if (dx == 1) mDirection = DIR_MINUS_X;
  if (dy == -1) mDirection = DIR_PLUS_Y;
  if (dy == 1) mDirection = DIR_MINUS_Y;
}

// A step of (0, 0) removes the cell outright; any other is one pass of a line and first takes off
// an overlap layer. gLLCC47E4 overrides both the layers and the protection.
void CMapCell::Delete(int dx, int dy) {
  const bool forced = gLLCC47E4 != 0;
  const bool step = dx != 0 || dy != 0;
  if (mFlags & MAPFLAG_NO_MODIFY) {
    if (mType == CELL_PATH) {
      // A protected path goes once its last link is gone; until then it has to be forced.
      if (mNeighbours != 0 && !forced) return;
      if (mNeighbours == 0) mFlags = static_cast<uint16_t>(mFlags & ~MAPFLAG_NO_MODIFY);
    } else if (!forced) {
      return;
    }
  }
  const int32_t t = mType;
  if (t == CELL_PATH || t == CELL_RIDE_EXIT) {
    if (step) {
      --mOverlapCounter;
      if (mOverlapCounter >= 0 && !forced) return;
    }
    mOverlapCounter = 0;
    // Paths carry diagonal links as well, so all eight bits are taken off on both sides, and the
    // neighbours are retiled to match.
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t d = static_cast<uint8_t>(1u << bit);
      if (!(mNeighbours & d)) continue;
      RemoveNeighbour(d);
      CMapCell* n = GetNeighbouringCell(d);
      if (!n) continue;
      n->RemoveNeighbour(OPPOSITE(d));
      n->SetHFieldTile();
      if (t == CELL_PATH && (d & DIR_HV) && n->mType == CELL_RIDE_ENTRANCE)
        if (CObject* object = ObjectOnCell(n->mParentID)) object->RecalculateBackOfQueue();
    }
  } else if (t == CELL_QUEUE || t == CELL_RIDE_ENTRANCE) {
    // A corner is removed at the first pass, whatever its overlap count.
    if (!IsCorner() && step) {
      --mOverlapCounter;
      if (mOverlapCounter >= 0 && !forced) return;
    }
    mOverlapCounter = 0;
    // While a ride's queue is taken away as a whole the ride is charged once; its cells pay nothing back.
    if (t == CELL_QUEUE && mParentID != 0 && !gLLCCQueueDeletion) {
      const CMapCell* parent = MapCellOf(mParentID);
      CObject* object = parent && parent->mType != CELL_GRASS ? ObjectOnCell(mParentID) : nullptr;
      if (object) {
        const uint32_t percent = gResidualValuePercentage ? gResidualValuePercentage(object) : 0;
        // Multiplied before dividing, in 64 bits, with the fraction dropped: 75 percent of a cost
        // of 30 pays back 22.
        const int64_t refund = static_cast<int64_t>(percent) * LLCC_SystemGetQueueCost() / 100;
        if (refund > 0) BANK_MakeDeposit(static_cast<int32_t>(refund));
      }
    }
    // When forced, the neighbours keep their bits towards this cell; only its own links are
    // cleared below.
    if (!forced) {
      for (uint8_t o : kOrthogonal) {
        if (!(mNeighbours & o)) continue;
        RemoveNeighbour(o);
        if (CMapCell* n = GetNeighbouringCell(o)) {
          n->RemoveNeighbour(OPPOSITE(o));
          n->SetHFieldTile();
        }
      }
    }
  } else if (t == CELL_PYLON) {
    if (CTrackCell* twin = GetTrackCellEquiv()) twin->mMeshInstance = 0;
  } else if (t != CELL_RIDE) {
    // Grass, water and the other types not named above are left untouched.
    return;
  }
  mNeighbours = 0;
  mDirection = 0;
  mFlags = 0;
  mParentID = 0;
  mType = CELL_GRASS;
  Stamp(mId);
  // Comes last, so that the tile is chosen from the cleared type and links.
  SetHFieldTile();
}

// Rebuilds the cell from its status byte, which itself is not changed. On usable ground 0x0C gives
// a path with flags 0x0420: protected, and walkable in first person.
void CMapCell::Reset(bool retile) {
  const uint8_t s = mStatusFlags;
  mNeighbours = 0;
  mDirection = 0;
  mFlags = 0;
  mParentID = 0;
  mTileData = {};
  bool tiled = true;
  if (HFieldCellStatus(X(), Y()) == 0) {
    // Bit 0x02 wins over 0x80 when both are set.
    mType = (s & 0x02) ? CELL_WATER : (s & 0x80) ? CELL_FREEFORM2 : CELL_FREEFORM;
    mFlags |= MAPFLAG_OUTSIDE;
  } else if (s & 0x08) {
    mType = CELL_PATH;
    // Links form with neighbours that are paths by now; one that becomes a path later sets both
    // halves of the link from its own side.
    CalculateNeighbours(CELL_PATH, 0, 0, retile);
    mFlags = MAPFLAG_NO_MODIFY;
    tiled = false;
  } else {
    mType = CELL_GRASS;
    mFlags = MAPFLAG_OUTSIDE;
  }
  if (retile && tiled) SetHFieldTile();
  // Added after the branches above, two of which assign the flags whole and would wipe these bits.
  if (s & 0x10) mFlags |= MAPFLAG_STATUS_10;
  if (s & 0x04) mFlags |= MAPFLAG_FIRST_PERSON;
  mMeshInstance = 0;
  mOverlapCounter = 0;
}
