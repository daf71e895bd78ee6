// Track walks: a ride's track numbered into the track-ride engine, traced and cut between two
// pieces, and its pieces' animation switched.
#include "game/world/track_walks.h"

#include <bit>

#include "game/economy/object.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/view/data_nodes.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_walk_steps.h"

namespace track_walk {

CTrackCell* At(int x, int y) {
  CMap* map = MAP_World();
  return map ? map->GetTrackCell(x, y) : nullptr;
}

bool Step(uint8_t d, int* x, int* y) {
  MapDelta delta;
  if (!MAP_DeltaOfDirection(d, &delta)) return false;
  *x += 2 * delta.dx;
  *y += 2 * delta.dy;
  return true;
}

CTrackCell* Ahead(int x, int y, uint8_t d) { return Step(d, &x, &y) ? At(x, y) : nullptr; }

// XORing with the link back toward the previous cell leaves the other link: travelling +X into a
// corner linked to -X and +Y removes -X and gives +Y. If there is no link back, d itself is
// flipped out instead. A piece whose only link is the one it was entered by gives 0, which callers
// take as nowhere to go.
uint8_t Turn(uint8_t d, uint8_t links) {
  links &= DIR_HV;
  return static_cast<uint8_t>(links & OPPOSITE(d) ? links ^ OPPOSITE(d) : links ^ d);
}

bool StartBlockPointingBack(const CTrackCell* piece, int x, int y, uint8_t d) {
  const CTrackCell* ahead = Ahead(x, y, d);
  return ahead && ahead->IsTrackStartBlock() && ahead->mParentID == piece->mParentID &&
         (ahead->GetNeighbours() & OPPOSITE(d));
}

CObject* RideOn(int x, int y) {
  uint16_t id = 0;
  LLCR_OverRide(&id, x, y);
  // The id may belong to a thing of another model, so the model is tested before the downcast.
  CThing* thing = GetThing(id);
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

tag_sRideAnimSet* InstanceSet(uint32_t instance) {
  // Instance 0 stands for no instance, and the upper bound keeps the index inside gRideAnimSets.
  return instance && instance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[instance] : nullptr;
}

void SetPieceAnim(uint32_t instance, bool on) {
  if (tag_sRideAnimSet* set = InstanceSet(instance)) SetCurRideAnim(set, on ? 5 : ANIM_NONE, 0, 7, 1.0f, 0);
}

}  // namespace track_walk

using namespace track_walk;

namespace {

// Section kinds of the track-ride engine.
int32_t SectionKind(const CTrackCell& c, uint8_t d) {
  // The links decide the axis; the travel direction d stands in only for a piece with no side
  // links at all.
  const uint8_t n = c.GetNeighbours() & DIR_HV;
  const bool alongX = n ? (n & (DIR_PLUS_X | DIR_MINUS_X)) != 0 : (d & (DIR_PLUS_X | DIR_MINUS_X)) != 0;
  // Tested before crossing and corner, so a piece under the ride gets 12 or 13 whatever its links
  // look like.
  if (c.IsFlag(TRACKFLAG_UNDER_RIDE)) return alongX ? 12 : 13;
  if (c.IsCrossRoad()) return 11;
  if (c.IsCorner()) {
    if (n == (DIR_MINUS_Y | DIR_PLUS_X)) return 5;
    if (n == (DIR_MINUS_Y | DIR_MINUS_X)) return 6;
    if (n == (DIR_PLUS_Y | DIR_MINUS_X)) return 7;
    return 8;
  }
  return alongX ? 9 : 10;
}

// What counts as track joined to a station end: a plain piece that has its own mesh, or a kart or
// water start cell.
bool CapConnected(const CTrackCell* n) {
  if (!n) return false;
  if (n->IsJustTrack() && n->mMeshInstance) return true;
  return n->mType == CELL_KART_START || n->mType == CELL_WATER_START;
}

// A station cap: the ride model's data node of the disable code, hidden (bits 31 and 4) or shown.
void SetCapHidden(const tag_sRideAnimSet* set, uint32_t code, bool hidden) {
  const tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model) return;
  const uint32_t record = FindDataNodeIndexByDisableCode(model, 1, code);
  tag_sMiniNode* node = record == 0xFFFFFFFFu ? nullptr : DataNodeOfRecord(model, record);
  if (!node) return;
  if (hidden)
    node->ul_Flags |= 0x80000010u;
  else
    node->ul_Flags &= ~0x10u;
}

void SetCaps(int x, int y, int mask) {
  CObject* ride = RideOn(x, y);
  const tag_sRideAnimSet* set = InstanceSet(ride ? ride->MeshInstanceID : 0);
  // The mask holds 16 for one end and 1 for the other, so 17 hides both caps and 0 shows both. A
  // cap is hidden where track joins the station.
  SetCapHidden(set, 16, mask == 16 || mask == 17);
  SetCapHidden(set, 1, mask == 1 || mask == 17);
}

}  // namespace

// Walks the circuit one piece at a time from the start, numbering pieces from 0 and, unless
// renumberOnly is set, replacing the engine's sections with the same sequence. A false return does
// not undo anything: pieces passed before the walk stopped keep their new numbers, directions and
// sections.
bool LLCC_BuildTrackDB(bool renumberOnly) {
  int x = gLLCCFirstBlockX, y = gLLCCFirstBlockY;
  // The walk begins four cells, or two pieces, from the first block, on the side given by the
  // ride's rotation.
  switch (LLCC_GetRideRotation()) {
    case 0: x -= 4; break;
    case 90: y += 4; break;
    case 180: x += 4; break;
    case 270: y -= 4; break;
    default: break;
  }
  uint8_t d = gLLCCTrackStartDir;
  CTrackCell* start = At(x, y);
  // A cell that is only part of a piece is swapped for the piece's origin, since the walk goes
  // from origin to origin and the closing test compares exact coordinates.
  if (start && start->IsTrackX()) start = const_cast<CTrackCell*>(start->Origin());
  if (!start || !start->IsTrack()) return false;
  x = start->X();
  y = start->Y();
  const int sx = x, sy = y;
  // The piece names its ride by parent cell. At has already returned a cell, so the world exists
  // here.
  CMapCell* parent = MAP_World()->GetMapCell(start->mParentID);
  CThing* thing = parent ? GetThing(parent->GetObjectThingId()) : nullptr;
  CObject* ride = thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
  const int32_t handle = ride ? ride->mTrackRideHandle : 0;
  if (!renumberOnly) BMP_FreeTrack(handle);

  int16_t segment = 0;
  int startRun = 0, capMask = 0;
  int32_t lastType = 0;
  for (int steps = 0; steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c || !c->IsTrack()) return false;
    const bool startPiece = c->IsFlag(TRACKFLAG_UNDER_RIDE);
    if (!renumberOnly) {
      int32_t kind = SectionKind(*c, d);
      int32_t a = 0, type = 0;
      uint32_t instance = 0;
      // The first two sections are marked by adding 65536 when they are straight or under the
      // ride, so kind 9 is sent as 65545.
      if ((kind == 9 || kind == 10 || kind == 12 || kind == 13) && segment < 2) kind += 65536;
      if (startPiece) {
        CObject* on = RideOn(x, y);
        a = 1;
        instance = on ? on->MeshInstanceID : 0;
        type = on ? on->mId : 0;
        lastType = type;
      } else if (!c->IsCorner() && !c->IsCrossRoad()) {
        // Plain straights repeat the id of the last ride object passed; corners and crossings send
        // 0.
        type = lastType;
      }
      BMP_TrackSectionPlaceSection(handle, x * 3072, y * 3072, kind, a, instance, type);
    }
    if (startPiece) {
      // The links of both station pieces are gathered in one mask, and the caps are set on the
      // second piece, once both have been looked at. A plain straight afterwards clears the run
      // for the next station.
      const uint8_t along = c->GetDirection() & DIR_HV;
      if (CapConnected(Ahead(x, y, along))) capMask |= 16;
      if (CapConnected(Ahead(x, y, OPPOSITE(along)))) capMask |= 1;
      if (++startRun == 2) SetCaps(x, y, capMask);
    } else if (c->IsJustTrack() && c->IsStraight()) {
      startRun = 0;
      capMask = 0;
    }
    if (c->IsJustTrack() && c->mMeshInstance == 0) c->SetHFieldTile();
    if (c->IsCorner()) {
      d = Turn(d, c->GetNeighbours());
      // The new direction is stored and the tile redrawn only when it differs, so a renumbering of
      // unchanged track leaves corners alone.
      if (c->GetDirection() != d) {
        c->ModifyDirection(d);
        c->SetHFieldTile();
      }
    }
    const int links = c->NumberOfHVNeighbours();
    // A corner with no way out or a piece with a single link is the open end of the track. The
    // first piece is exempt from the link count, as an unfinished track may have just one link
    // there. The end piece is still numbered.
    if (d == 0 || (steps > 0 && links <= 1)) {
      c->SetSegmentNumber(segment);
      return false;
    }
    if (links == 3) {
      // A piece with three links is passed only when there is something to continue onto straight
      // ahead; the map edge or grass ends the walk.
      const CTrackCell* ahead = Ahead(x, y, d);
      if (!ahead || ahead->mType == CELL_GRASS || (d == DIR_MINUS_Y && ahead->IsTrack() && ahead->GetNeighbours() == 0)) {
        c->SetSegmentNumber(segment);
        return false;
      }
    }
    c->SetSegmentNumber(segment++);
    if (!Step(d, &x, &y)) return false;
    // Tested after the step, so the start is not numbered twice: a ring of 12 pieces gets 0 to 11.
    if (x == sx && y == sy) return true;
  }
  return false;
}

namespace {

void PreviewRun(int x0, int y0, int x1, int y1) {
  // The line call takes its end point by pointer, so it gets copies and the walk's own position
  // cannot change.
  int ex = x1, ey = y1;
  LLCC_DrawTrackLine(15 | OP_PREVIEW, x0, y0, &ex, &ey);
}

const CTrackCell* Piece(const CTrackCell* c) { return c && c->IsTrackX() ? c->Origin() : c; }

// Walks from `from` to `to` along the direction bits; the count, or -1 at a cell that is not track
// (or at the walk's bound).
int WalkBetween(CTrackCell* from, CTrackCell* to, bool setDirections) {
  int x = from->X(), y = from->Y();
  int runX = x, runY = y;
  uint8_t d = from->GetDirection() & DIR_HV;
  auto mark = [&](CTrackCell* c) {
    if (!setDirections) return;
    // A crossing is shared by two runs, so the new direction is added to its bits; other pieces
    // have theirs replaced. DeleteStretch depends on this difference.
    c->ModifyDirection(c->IsCrossRoad() ? static_cast<uint8_t>(c->GetDirection() | d) : d);
  };
  mark(from);
  if (from == to) {
    PreviewRun(runX, runY, x, y);
    return 1;
  }
  int count = 1;
  for (int steps = 0; steps < kTrackWalkLimit; ++steps) {
    if (!Step(d, &x, &y)) return -1;
    CTrackCell* c = At(x, y);
    if (!c || !c->IsTrack()) return -1;
    ++count;
    const bool corner = c->IsCorner();
    // Turned before marking, so a corner stores the direction in which it is left.
    if (corner) d = Turn(d, c->GetNeighbours());
    mark(c);
    // Each straight leg is previewed separately, ending at a corner or at the last piece.
    if (corner || c == to) {
      PreviewRun(runX, runY, x, y);
      runX = x;
      runY = y;
    }
    if (c == to) return count;
  }
  return -1;
}

void DeleteStretch(CTrackCell* from, CTrackCell* to) {
  int x = from->X(), y = from->Y();
  uint8_t d = from->GetDirection() & DIR_HV;
  for (int steps = 0; steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c || !c->IsTrack()) return;
    const uint8_t bits = c->GetDirection() & DIR_HV;
    // A single bit is the way onward. With several, as on a crossing, the walk keeps its heading
    // and takes only that bit away, leaving the other run's direction. The bits must be read
    // before Delete.
    if (std::popcount(bits) == 1) d = bits;
    else c->RemoveDirection(d);
    const bool last = c == to;
    if (c->IsCrossRoad()) c->Delete(-1, -1, true);
    else c->Delete(0, 0, true);
    if (last || !Step(d, &x, &y)) return;
  }
}

}  // namespace

int LLCC_TraceTrack(CTrackCell* fromCell, CTrackCell* toCell, int cut) {
  CTrackCell* from = const_cast<CTrackCell*>(Piece(fromCell));
  CTrackCell* to = const_cast<CTrackCell*>(Piece(toCell));
  if (!from || !to) return -1;
  // Without a cut this only counts and previews; no directions or pieces change.
  if (!cut) return WalkBetween(from, to, false);
  const int16_t sFrom = from->GetSegmentNumber(), sTo = to->GetSegmentNumber();
  int count = 0;
  // Segment numbers must run forward from the first piece to the last. Otherwise nothing is walked
  // and the count stays 0. A failed walk returns before any piece is deleted.
  if (sTo >= sFrom) {
    count = WalkBetween(from, to, true);
    if (count < 0) return -1;
    if (to != from) DeleteStretch(from, to);
  }
  // The engine's sections describe the track as it was before the cut, so they are released.
  if (CObject* ride = LLCM_GetCurrentObject()) BMP_FreeTrack(ride->mTrackRideHandle);
  if ((from->IsStraight() || from->IsCorner()) && sTo - sFrom < 2) {
    LLCC_BreakTrack(from->X(), from->Y(), 0);
    if (to == from) from->Delete(0, 0, true);
  }
  return count;
}

namespace {

void AnimWalk(CObject* ride, bool on, bool reverse) {
  if (!ride) return;
  int x = ride->CellX(), y = ride->CellY();
  // The offset call moves x and y from the ride's cell to the chosen end of its track and returns
  // the direction to walk; 0 means there is no walk.
  uint8_t d = reverse ? LLCR_OffsetEndOfTrack(&x, &y, ride->mAngle) : LLCR_OffsetStartOfTrack(&x, &y, ride->mAngle);
  for (int steps = 0; d && steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c || !c->IsTrack()) return;
    if (c->mMeshInstance) SetPieceAnim(c->mMeshInstance, on);
    if (c->IsCorner()) d = Turn(d, c->GetNeighbours());
    // A straight without a link ahead is the end of the track. Corners skip this test, as Turn has
    // already taken their direction from the links.
    if (!c->IsCorner() && !(c->GetNeighbours() & d)) return;
    // On a closed ring this stops the walk in front of the ride's own start block, after the last
    // piece has been switched.
    if (StartBlockPointingBack(c, x, y, d)) return;
    if (!Step(d, &x, &y)) return;
  }
}

}  // namespace

void LLCC_SetTrackAnim(CObject* ride, bool on) { AnimWalk(ride, on, false); }
void LLCC_SetTrackAnimReverse(CObject* ride, bool on) { AnimWalk(ride, on, true); }
