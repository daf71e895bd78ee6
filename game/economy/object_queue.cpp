// The queue of an attraction: the chain of waiting visitors, the queue cells behind the entrance,
// where each place lies and whether the queue is connected, full or too long.
#include <cmath>

#include "base/log.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/world.h"

namespace {

// Keeps the waiting visitors as a doubly linked chain of ids, from mFirstInQ through each
// visitor's mQNext, and turns a place in that chain into a spot on the map. The cells behind the
// entrance are walked once and remembered in mBackOfQueue and mQueueSizeInCells;
// RecalculateBackOfQueue drops that memory, tells the waiting visitors and may reopen the
// attraction. With FLAG_QUEUE the line runs over real queue cells, without it over the single cell
// next to the entrance. A cell holds four places in both cases.
RideKey kInitSpeed{"Upgrades", "InitSpeed"};
RideKey kQueueWaitTimeConstant{"Upgrades", "QueueWaitTimeConstant"};
RideKey kWhichTrackType{"Bumper", "WhichTrackType"};
RideKey kEntryCellStandPosX{"UsageInfo", "EntryCellStandPosX"};
RideKey kEntryCellStandPosY{"UsageInfo", "EntryCellStandPosY"};
RideKey kExitCellAppearPosX{"UsageInfo", "ExitCellAppearPosX"};
RideKey kExitCellAppearPosY{"UsageInfo", "ExitCellAppearPosY"};

int32_t TrackType(const RideInfo* info) { return info ? info->Int(kWhichTrackType) : 0; }

CMapCell* Cell(MapId id) { return id ? CCellBase::MapCellOf(id) : nullptr; }

MapId Neighbour(MapId id, uint8_t direction) {
  CMapCell* cell = Cell(id);
  CMapCell* next = cell ? cell->GetNeighbouringCell(direction) : nullptr;
  return next ? next->GetId() : 0;
}

// Thing ids in a chain must name live visitors.
bool IsVisitor(ThingId id) { return PERSON_Of(id) != nullptr; }
CPerson& Visitor(ThingId id) { return *PERSON_Of(id); }

}  // namespace

void CObject::AddPersonToQueue(ThingId person) {
  if (!IsVisitor(person)) return;
  ThingId last = 0;
  int steps = 0;
  // The cap ends the walk should the chain loop. A link to someone no longer live ends it too, and
  // the newcomer then takes over that link.
  for (ThingId at = mFirstInQ; at && IsVisitor(at) && steps < kMaxQueueLinks; at = Visitor(at).mQNext, ++steps)
    last = at;
  if (last)
    Visitor(last).mQNext = person;
  else
    mFirstInQ = person;
  Visitor(person).mQPrev = last;
  // Overwrites the old link, so a visitor already in the chain must be removed first, or those
  // behind would be cut off.
  Visitor(person).mQNext = 0;
}

int CObject::RemovePersonFromQueue(ThingId person) {
  if (!IsVisitor(person)) return 0;
  CPerson& links = Visitor(person);
  if (links.mQPrev && IsVisitor(links.mQPrev))
    Visitor(links.mQPrev).mQNext = links.mQNext;
  else if (mFirstInQ == person)
    mFirstInQ = links.mQNext;
  if (links.mQNext && IsVisitor(links.mQNext)) Visitor(links.mQNext).mQPrev = links.mQPrev;
  links.mQNext = links.mQPrev = 0;
  // Withdraws a pending handover as well, so the script is not left holding someone who has gone.
  if (RSSE_Getvar(Script(), 0) == person) RSSE_Setvar(Script(), 0, 0);
  return 0;
}

// Visitors weigh every attraction's queue at each decision: each one in a queue is looked up once.
int CObject::GetNumPeopleInQueue() const {
  int count = 0;
  for (ThingId at = mFirstInQ; at && count < kMaxQueueLinks;) {
    const CPerson* p = PERSON_Of(at);
    if (!p) break;
    // Counted before the state test, so the first visitor who is not queueing is included and
    // those behind are not: queueing, joining, queueing makes 2.
    ++count;
    if (!p->InQueueingState()) break;
    at = p->mQNext;
  }
  return count;
}

// Places count from 0, and id 0 asks for the length instead. The answer is -1 for someone not in
// the chain or standing behind a visitor who is not queueing.
int CObject::GetPositionInQueue(ThingId person) const {
  if (person == 0) return GetNumPeopleInQueue();
  int position = 0;
  for (ThingId at = mFirstInQ; at && position < kMaxQueueLinks;) {
    const CPerson* p = PERSON_Of(at);
    if (!p) break;
    // Only visitors before the wanted one must be queueing: one joining is not yet.
    if (at == person) return position;
    if (!p->InQueueingState()) return -1;
    ++position;
    at = p->mQNext;
  }
  return -1;
}

bool CObject::HasFreeQueueSpace() const {
  // GetBackOfQueue must have run first, as it fills mQueueSizeInCells. Three cells hold 12: with
  // 11 waiting there is space, with 12 there is none.
  return static_cast<uint64_t>(GetNumPeopleInQueue()) < 4ull * mQueueSizeInCells;
}

uint32_t CObject::GetIdealQueueLength() const {
  if (!(mFlags & FLAG_QUEUE)) return 100;
  // No duration means no wait to measure: the longest queue by rule.
  if (mOperatingDuration == 0) return 4294967295u;
  const RideInfo* info = GetDBInfo();
  float initSpeed = info ? static_cast<float>(info->Int(kInitSpeed, mUpgradeLevel)) : 0.0f;
  float constant = info ? info->Float(kQueueWaitTimeConstant, mUpgradeLevel) : 0.0f;
  float ratio = mOperatingSpeed != 0 && initSpeed != 0.0f ? static_cast<float>(mOperatingSpeed) / initSpeed : 1.0f;
  // Capacity 20 at the initial speed, with constant 30 and duration 60, gives 20 * 30 / 60 = 10. A
  // higher speed allows a longer queue, a longer duration a shorter one.
  float length = static_cast<float>(mOperatingCapacity) * ratio;
  length = length * constant;
  length = length / static_cast<float>(mOperatingDuration);
  // The negated test also sends a NaN to the minimum of 4. The next line catches values beyond
  // uint32_t, whose conversion from float would be undefined.
  if (!(length > 4.0f)) return 4;
  if (length >= 4294967296.0f) return 4294967295u;
  return static_cast<uint32_t>(length);
}

bool CObject::QueueTooLong() const { return static_cast<uint32_t>(GetNumPeopleInQueue()) >= GetIdealQueueLength(); }

MapId CObject::GetFrontOfPhysicalQueue() const {
  CMapCell* entry = Cell(mEntryPos);
  if (!entry) return 0;
  uint8_t links = entry->GetNeighbours();
  // With several links the first in this order wins, and the neighbour is not tested for being a
  // queue cell.
  for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_Y, DIR_MINUS_X, DIR_PLUS_X})
    if (links & d) return Neighbour(mEntryPos, d);
  return 0;
}

MapId CObject::GetQCellBehind(MapId cell) {
  struct Look {
    uint8_t towards;
    uint8_t back;
  };
  static const Look kLooks[] = {{DIR_MINUS_Y, DIR_PLUS_Y}, {DIR_PLUS_Y, DIR_MINUS_Y}, {DIR_PLUS_X, DIR_MINUS_X},
                                {DIR_MINUS_X, DIR_PLUS_X}};
  for (const Look& l : kLooks) {
    MapId id = Neighbour(cell, l.towards);
    CMapCell* c = Cell(id);
    // A cell lies behind only if it points back at this one, so a queue that merely passes
    // alongside is not followed.
    if (c && c->IsQueue() && !c->IsEntrance() && c->GetDirection() == l.back) return id;
  }
  return 0;
}

MapId CObject::GetBackOfPhysicalQueue() {
  if (mBackOfQueue) return mBackOfQueue;
  MapId cell = GetFrontOfPhysicalQueue();
  mQueueSizeInCells = 0;
  mBackOfQueue = 0;
  if (!cell) return 0;
  // The limit ends a walk over cells that lead round in a ring.
  for (int i = 0; i < 1000; ++i) {
    mBackOfQueue = cell;
    ++mQueueSizeInCells;
    MapId behind = GetQCellBehind(cell);
    if (!behind) return mBackOfQueue;
    cell = behind;
  }
  return 0;
}

MapId CObject::GetBackOfVirtualQueue() {
  if (mBackOfQueue) return mBackOfQueue;
  MapId cell = GetFrontOfPhysicalQueue();
  mQueueSizeInCells = cell ? 1 : 0;
  mBackOfQueue = cell;
  return cell;
}

MapId CObject::GetBackOfQueue() {
  return (mFlags & FLAG_QUEUE) ? GetBackOfPhysicalQueue() : GetBackOfVirtualQueue();
}

void CObject::RecalculateBackOfQueue() {
  // Without this GetBackOfQueue would return the remembered cell and not walk the edited queue.
  mBackOfQueue = 0;
  MapId back = GetBackOfQueue();
  if (back && gWorldMap) gWorldMap->SetTimeStamp(CMap::MakeNewTimeStamp(), back);
  // A visitor told of the edit may leave the chain, so the next link is read first.
  for (ThingId at = mFirstInQ, steps = 0; at && IsVisitor(at) && steps < kMaxQueueLinks; ++steps) {
    CPerson& p = Visitor(at);
    at = p.mQNext;
    if (p.GetThingId() != mPersonBeingLoaded) p.EvaluateQueueEdit();
  }
  // A closed attraction reopens here once its queue is connected, unless its state, a requested
  // service or an unusable coaster keeps it shut. Track types 1 to 3 also need a valid track.
  if (mCanLoad == 0 && mState != BROKEN_DOWN && mState != CONDEMNED && mState != AWAITING_UPGRADE &&
      !mRequestedService && IsBOQConnected() && !(IsCoaster() && !IsCoasterUseable(this))) {
    const int32_t track = TrackType(GetDBInfo());
    if (!(track >= 1 && track <= 3 && !mIsTrackRideValid)) Reopen();
  }
  mAssignedStaffMember = 0;
}

bool CObject::IsBOQConnected() {
  if (mFlags & FLAG_QUEUE) {
    MapId back = GetBackOfPhysicalQueue();
    CMapCell* cell = Cell(back);
    if (!cell) return false;
    // When the only link is the one in the cell's own direction, towards the front, nothing joins
    // the queue from behind.
    return cell->GetNeighbours() != cell->GetDirection();
  }
  uint8_t facing = 0;
  switch (mAngle) {
    case 0: facing = DIR_PLUS_Y; break;
    case 90: facing = DIR_PLUS_X; break;
    case 180: facing = DIR_MINUS_Y; break;
    case 270: facing = DIR_MINUS_X; break;
    default: return false;
  }
  uint8_t away = OPPOSITE(facing);
  CMapCell* entry = Cell(mEntryPos);
  CMapCell* path = Cell(Neighbour(mEntryPos, away));
  // At angle 0 facing is DIR_PLUS_Y, so the path cell lies on the DIR_MINUS_Y side, and each of
  // the two cells must link to the other.
  return entry && path && path->IsPath() && (path->GetNeighbours() & facing) && (entry->GetNeighbours() & away);
}

bool CObject::IsExitCellConnected() const {
  CMapCell* exit = Cell(mExitPos);
  if (!exit) return false;
  uint8_t d = exit->GetDirection();
  // A cell that is both entrance and exit is left against its direction.
  if (mExitPos == mEntryPos) d = OPPOSITE(d);
  MapId nextId = Neighbour(mExitPos, d);
  CMapCell* next = Cell(nextId);
  if (!next) return false;
  uint8_t back = OPPOSITE(d);
  static const struct {
    uint8_t bit;
    uint8_t code;
  } kSides[] = {{DIR_MINUS_Y, 0}, {DIR_PLUS_X, 1}, {DIR_PLUS_Y, 2}, {DIR_MINUS_X, 3}};
  for (const auto& side : kSides) {
    // The side the visitor comes from is no way onward; one other side without a wall is enough.
    if (side.bit == back) continue;
    if (!MAP_wall_in_way(static_cast<uint8_t>(next->CellX()), static_cast<uint8_t>(next->CellY()), side.code, 0))
      return true;
  }
  return false;
}

bool CObject::IsAvailableToChoose() {
  if (!(mFlags & FLAG_CHOOSABLE) || mState == BROKEN_DOWN || mState == CONDEMNED || mCanLoad == 0) return false;
  // Also fills mQueueSizeInCells, which HasFreeQueueSpace reads next.
  if (!GetBackOfQueue()) return false;
  if (!HasFreeQueueSpace()) return false;
  // A coaster whose track is open, broken or being edited has no ride to offer.
  if (IsCoaster() && !IsCoasterUseable(this)) return false;
  const int32_t track = TrackType(GetDBInfo());
  if ((track == 1 || track == 2) && !mIsTrackRideValid) return false;
  return true;
}

bool CObject::CellPlace(uint8_t direction, int a, int s, uint8_t* fineX, uint8_t* fineY) const {
  int x = 0, y = 0;
  switch (direction) {
    // The value a runs backwards from the edge the cell points to, and s runs across: for
    // DIR_PLUS_Y, a = 0 gives y = 255 and a = 63 gives 192.
    case DIR_PLUS_Y: x = s, y = 255 - a; break;
    case DIR_PLUS_X: x = 255 - a, y = s; break;
    case DIR_MINUS_Y: x = s, y = a; break;
    case DIR_MINUS_X: x = a, y = s; break;
    default:
      KellsUtilities::UDebug("Dodgy cell direction");
      return false;
  }
  if (fineX) *fineX = static_cast<uint8_t>(x);
  if (fineY) *fineY = static_cast<uint8_t>(y);
  return true;
}

bool CObject::ConvertQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY) {
  return (mFlags & FLAG_QUEUE) ? ConvertPhysicalQPositionToMapPos(position, cell, fineX, fineY)
                               : ConvertVirtualQPositionToMapPos(position, cell, fineX, fineY);
}

namespace {
// The four places of a cell lie at 0, 63, 127 and 191.
int Along(int position) { return static_cast<int>(static_cast<float>(position % 4) * 0.25f * 255.0f); }
// Drawn anew at each call, so the same place asked for twice may differ sideways.
int Across() { return 114 + (gWorld ? gWorld->GetRand() % 28 : 0); }
}  // namespace

bool CObject::ConvertPhysicalQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY) {
  if (position < 0) return false;
  MapId at = GetFrontOfPhysicalQueue();
  // Place 6 steps back one cell and leaves 2, which Along turns into 127.
  while (position > 3 && at) {
    at = GetQCellBehind(at);
    position -= 4;
  }
  if (cell) *cell = at;
  if (!at) return false;
  int a = Along(position);
  int s = Across();
  CMapCell* c = Cell(at);
  uint8_t d = c->GetDirection();
  // Only the fourth place, at 191, passes 128. It takes the direction of the cell behind, so the
  // line already turns ahead of a bend.
  if (a > 128) {
    if (MapId behind = GetQCellBehind(at)) {
      d = Cell(behind)->GetDirection();
    } else {
      static const struct {
        uint8_t look;
        uint8_t d;
      } kBack[] = {{DIR_MINUS_Y, DIR_PLUS_Y}, {DIR_PLUS_X, DIR_MINUS_X}, {DIR_PLUS_Y, DIR_MINUS_Y},
                   {DIR_MINUS_X, DIR_PLUS_X}};
      // At the last cell a linked path decides the bend instead; without one the cell's own
      // direction stays.
      for (const auto& k : kBack) {
        CMapCell* path = (c->GetNeighbours() & k.look) ? Cell(Neighbour(at, k.look)) : nullptr;
        if (path && path->IsPath()) {
          d = k.d;
          break;
        }
      }
    }
  }
  return CellPlace(d, a, s, fineX, fineY);
}

bool CObject::ConvertVirtualQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY) {
  if (position < 0 || position >= 4) {
    KellsUtilities::UDebug("virtual queue position %d out of range", position);
    if (cell) *cell = 0;
    return false;
  }
  MapId back = GetBackOfQueue();
  if (cell) *cell = back;
  CMapCell* entry = Cell(mEntryPos);
  if (!back || !entry) return false;
  return CellPlace(entry->GetDirection(), Along(position), Across(), fineX, fineY);
}

void CObject::GetStandPoint(bool exit, MapPos* x, MapPos* y) const {
  const RideInfo* info = GetDBInfo();
  MapId cell = exit ? mExitPos : mEntryPos;
  float fx = info ? info->Float(exit ? kExitCellAppearPosX : kEntryCellStandPosX) : 0.0f;
  float fy = info ? info->Float(exit ? kExitCellAppearPosY : kEntryCellStandPosY) : 0.0f;
  float px = 0, py = 0;
  bool known = true;
  // Turns the database fractions with the attraction: (0.25, 0.5) becomes (0.5, 0.75) at 90
  // degrees, which gives fine values 127 and 191. An angle off the quarter turns leaves both at 0.
  switch (mAngle) {
    case 0: px = fx, py = fy; break;
    case 90: px = fy, py = 1 - fx; break;
    case 180: px = 1 - fx, py = 1 - fy; break;
    case 270: px = 1 - fy, py = fx; break;
    default: known = false; break;
  }
  // Cell ids start at 1 and run along rows of 128, so 130 is column 1 of row 1. Id 0 yields column
  // 0 and row 0, the same as id 1.
  int cx = cell ? (cell - 1) % 128 : 0, cy = cell ? (cell - 1) / 128 : 0;
  uint8_t finex = known ? static_cast<uint8_t>(static_cast<int>(px * 255.0f)) : 0;
  uint8_t finey = known ? static_cast<uint8_t>(static_cast<int>(py * 255.0f)) : 0;
  if (x) *x = MapPos{static_cast<uint8_t>(cx), finex};
  if (y) *y = MapPos{static_cast<uint8_t>(cy), finey};
}

void __sinit_PersonQueue_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
