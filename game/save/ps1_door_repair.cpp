/*
 * Works out where a ride's doors belong from its type, origin and angle, and rewrites the map
 * cells around them when they differ. RepairPs1Rides walks the placed objects, gets the target
 * cells from WantedDoors and gives each ride to be moved a fresh grid. RepairPs1RideDoors makes
 * its checks before its first write, so a refused ride leaves the map as it was. From there the
 * order counts: links are cut, doors set, the old queue turned to path, the exit joined and the
 * new queue laid, later steps reading cells that earlier ones left.
 */
#include "game/save/ps1_door_repair.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>

#include "content/ride_badges.h"
#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/world/map.h"
#include "game/world/thing.h"

namespace ps1repair {

namespace {

constexpr int kEdge = 128;
constexpr uint16_t kLastCell = kEdge * kEdge;
constexpr uint32_t kOldQueueLimit = 1000;
// The start counts as depth 1, so a way holds six cells at most, the start included.
constexpr int kWayDepth = 6;

bool OnMap(uint16_t cell) { return cell >= 1 && cell <= kLastCell; }

bool Delta(uint8_t dir, int* dx, int* dy) {
  switch (dir) {
    case 0x01: *dx = 0, *dy = -1; return true;
    case 0x02: *dx = 1, *dy = -1; return true;
    case 0x04: *dx = 1, *dy = 0; return true;
    case 0x08: *dx = 1, *dy = 1; return true;
    case 0x10: *dx = 0, *dy = 1; return true;
    case 0x20: *dx = -1, *dy = 1; return true;
    case 0x40: *dx = -1, *dy = 0; return true;
    case 0x80: *dx = -1, *dy = -1; return true;
    default: return false;
  }
}

bool Straight(uint8_t d) { return d == 0x01 || d == 0x04 || d == 0x10 || d == 0x40; }

// Door cells as the game keeps them: an exit's direction points out of the ride, an entrance's
// into it, so the entrance's way out is the opposite.
uint8_t EntranceWayOut(const CMapCell& c) { return Opposite(c.mDirection); }

// Queue cells laid below carry the ride's id as well, but the type test leaves them out, so a
// queue before a door counts as outside the ride.
bool Belongs(const CMapCell* c, uint16_t ride) {
  return c && (c->mType == CELL_RIDE || c->mType == CELL_RIDE_ENTRANCE || c->mType == CELL_RIDE_EXIT) &&
         c->mParentID == ride;
}

bool IsPath(const CMapCell* c) { return c && c->mType == CELL_PATH; }

}  // namespace

uint16_t Ps1RepairGrid::Step(uint16_t cell, uint8_t dir) const {
  int dx = 0, dy = 0;
  if (!OnMap(cell) || !Delta(dir, &dx, &dy)) return 0;
  // Row and column are checked apart because ids run on from row to row: right of cell 128 (x 127,
  // y 0) would be 129, the first cell of the next row, and gives 0 instead.
  const int x = (cell - 1) % kEdge + dx, y = (cell - 1) / kEdge + dy;
  if (x < 0 || x >= kEdge || y < 0 || y >= kEdge) return 0;
  return static_cast<uint16_t>(1 + x + kEdge * y);
}

CMapCell* Ps1RepairGrid::Cell(uint16_t cell) const { return OnMap(cell) ? &mMap.mMapCells[cell - 1] : nullptr; }
CTrackCell* Ps1RepairGrid::Track(uint16_t cell) const {
  return OnMap(cell) ? &mMap.mTrackCells[cell - 1] : nullptr;
}

bool Ps1RepairGrid::Free(uint16_t cell) const {
  const CMapCell* c = Cell(cell);
  if (!c || c->mType != CELL_GRASS || c->mParentID != 0 || (c->mFlags & (0x20 | 0x40 | 0x100))) return false;
  const CTrackCell* t = Track(cell);
  return !t->IsTrack();
}

void Ps1RepairGrid::Touch(uint16_t cell) {
  if (!OnMap(cell) || mSeen[cell]) return;
  mSeen[cell] = true;
  mTouched.push_back(cell);
}

void Ps1RepairGrid::SetMode(uint16_t cell, int32_t mode) {
  CMapCell* c = Cell(cell);
  if (!c) return;
  // Touched before the comparison, since callers go on to change links or direction even when the
  // mode stays the same.
  Touch(cell);
  if (c->mType == mode) return;
  c->mType = static_cast<CELL_MODES>(mode);
  mMap.SetTimeStamp(CMap::MakeNewTimeStamp(), cell);
}

void Ps1RepairGrid::SetBody(uint16_t cell) {
  CMapCell* c = Cell(cell);
  if (!c) return;
  SetMode(cell, CELL_RIDE);
  c->mNeighbours = 0;
  c->mDirection = 0;
}

// dir is the way out for both kinds of door: with 0x04 an exit stores 0x04 and an entrance 0x40.
// The parent id is not written, so the cell must already be the ride's.
void Ps1RepairGrid::SetDoor(uint16_t cell, int32_t mode, uint8_t dir) {
  CMapCell* c = Cell(cell);
  if (!c) return;
  SetMode(cell, mode);
  c->mNeighbours = 0;
  c->mDirection = mode == CELL_RIDE_ENTRANCE ? Opposite(dir) : dir;
}

// A path's links as the editing tools give them: to the paths beside it, to a door that opens onto
// it, to a queue that joins it, and across a corner when the three cells there are all path.
void Ps1RepairGrid::Relink(uint16_t cell) {
  CMapCell* c = Cell(cell);
  if (!c) return;
  c->mNeighbours = 0;
  for (uint8_t d : kStraight) {
    CMapCell* n = Cell(Step(cell, d));
    if (!n) continue;
    const bool both = n->mType == CELL_PATH || (n->mType == CELL_RIDE_EXIT && n->mDirection == Opposite(d)) ||
                      (n->mType == CELL_RIDE_ENTRANCE && EntranceWayOut(*n) == Opposite(d));
    if (both) {
      c->mNeighbours |= d;
      n->mNeighbours |= Opposite(d);
    } else if (n->mType == CELL_QUEUE && (n->mNeighbours & Opposite(d))) {
      // A queue counts only if it already links to this cell, so one that merely runs alongside
      // stays apart.
      c->mNeighbours |= d;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Pairs two straight directions with the corner between them: i = 0 gives up, right and 0x02,
    // while i = 3 wraps round to left, up and 0x80.
    const uint8_t a = kStraight[i], b = kStraight[(i + 1) % 4];
    const uint8_t diagonal = kAround[2 * i + 1];
    CMapCell* d = Cell(Step(cell, diagonal));
    if (IsPath(Cell(Step(cell, a))) && IsPath(Cell(Step(cell, b))) && IsPath(d)) {
      c->mNeighbours |= diagonal;
      d->mNeighbours |= Opposite(diagonal);
    }
  }
}

void Ps1RepairGrid::MakePath(uint16_t cell) {
  CMapCell* c = Cell(cell);
  if (!c) return;
  SetMode(cell, CELL_PATH);
  c->mParentID = 0;
  Relink(cell);
  // A new path can complete a square of four path cells, and then its two straight neighbours gain
  // a diagonal link to each other as well; relinking them finds it.
  for (uint8_t d : kStraight) {
    const uint16_t n = Step(cell, d);
    if (!(c->mNeighbours & d) || !IsPath(Cell(n))) continue;
    Touch(n);
    Relink(n);
  }
}

namespace detail {

std::vector<uint16_t> WayToPath(Ps1RepairGrid& grid, uint16_t start, uint16_t avoid, uint16_t* pathCell,
                                uint8_t* dirIntoPath) {
  struct Found {
    uint16_t cell;
    int depth;
    int from;  // index of the cell it was found from, -1 for the start
  };
  // Serves as search queue and as trail: entries are not removed, so each from index stays valid
  // for walking back to the start.
  std::vector<Found> found;
  std::vector<bool> seen(kLastCell + 1, false);
  if (!OnMap(start)) return {};
  found.push_back({start, 1, -1});
  seen[start] = true;
  for (size_t i = 0; i < found.size(); ++i) {
    // A copy, since push_back below may move the vector's storage while this entry is still in
    // use.
    const Found here = found[i];
    for (uint8_t d : kStraight) {
      const uint16_t n = grid.Step(here.cell, d);
      // Entries come in order of depth, so the first path cell met gives a shortest way. The way
      // holds the start but not the path cell itself.
      if (n && n != avoid && IsPath(grid.Cell(n))) {
        std::vector<uint16_t> way;
        for (int k = static_cast<int>(i); k >= 0; k = found[k].from) way.push_back(found[k].cell);
        std::reverse(way.begin(), way.end());
        if (pathCell) *pathCell = n;
        if (dirIntoPath) *dirIntoPath = d;
        return way;
      }
    }
    if (here.depth >= kWayDepth) continue;
    for (uint8_t d : kStraight) {
      const uint16_t n = grid.Step(here.cell, d);
      if (!n || seen[n] || !grid.Free(n)) continue;
      seen[n] = true;
      found.push_back({n, here.depth + 1, static_cast<int>(i)});
    }
  }
  return {};
}

}  // namespace detail

namespace {

// The old queue from the entrance outwards: each next cell the first queue cell beside the current
// one (up, down, right, left) whose direction points back at it.
std::vector<uint16_t> OldQueue(Ps1RepairGrid& grid, uint16_t entrance) {
  std::vector<uint16_t> queue;
  const CMapCell* e = grid.Cell(entrance);
  uint16_t cur = 0;
  for (uint8_t d : {uint8_t{0x01}, uint8_t{0x10}, uint8_t{0x40}, uint8_t{0x04}})
    if (e->mNeighbours & d) {
      cur = grid.Step(entrance, d);
      break;
    }
  // Stops a queue whose directions lead round in a ring.
  std::vector<bool> met(kLastCell + 1, false);
  while (cur && !met[cur] && queue.size() < kOldQueueLimit) {
    const CMapCell* c = grid.Cell(cur);
    if (!c || c->mType != CELL_QUEUE) break;
    met[cur] = true;
    queue.push_back(cur);
    uint16_t next = 0;
    for (uint8_t d : {uint8_t{0x01}, uint8_t{0x10}, uint8_t{0x04}, uint8_t{0x40}}) {
      const uint16_t n = grid.Step(cur, d);
      const CMapCell* nc = grid.Cell(n);
      // A queue cell's direction points towards the ride, so going right (0x04) the next cell must
      // hold 0x40; a queue that only passes beside this one does not match.
      if (nc && nc->mType == CELL_QUEUE && nc->mDirection == Opposite(d)) {
        next = n;
        break;
      }
    }
    cur = next;
  }
  return queue;
}

// Whether a door beside the cell opens onto it.
bool DoorOpensOnto(Ps1RepairGrid& grid, uint16_t cell) {
  for (uint8_t d : kStraight) {
    const CMapCell* n = grid.Cell(grid.Step(cell, d));
    if (!n) continue;
    if (n->mType == CELL_RIDE_EXIT && n->mDirection == Opposite(d)) return true;
    if (n->mType == CELL_RIDE_ENTRANCE && EntranceWayOut(*n) == Opposite(d)) return true;
  }
  return false;
}

// The paths joined through the cell stay joined without it: every listed neighbour is reached from
// the first along path links without passing the cell.
bool JoinedWithout(Ps1RepairGrid& grid, uint16_t cell, const std::vector<uint16_t>& listed) {
  std::vector<bool> seen(kLastCell + 1, false);
  // listed must not be empty, as its first cell seeds the search.
  std::deque<uint16_t> open{listed.front()};
  seen[listed.front()] = true;
  seen[cell] = true;
  while (!open.empty()) {
    const uint16_t here = open.front();
    open.pop_front();
    const CMapCell* c = grid.Cell(here);
    for (uint8_t d : kAround) {
      if (!(c->mNeighbours & d)) continue;
      const uint16_t n = grid.Step(here, d);
      if (!n || seen[n] || !IsPath(grid.Cell(n))) continue;
      seen[n] = true;
      open.push_back(n);
    }
  }
  return std::all_of(listed.begin(), listed.end(), [&](uint16_t n) { return seen[n]; });
}

}  // namespace

Result RepairPs1RideDoors(Ps1RepairGrid& grid, uint16_t rideId, uint16_t oldEntrance, uint16_t oldExit,
                          const Doors& wanted) {
  Result result;
  if (oldEntrance == wanted.entrance && oldExit == wanted.exit) return result;
  // Each early return from here on reports kNotKnown, and none of them comes after a write.
  result.status = kNotKnown;
  if (oldEntrance == oldExit || wanted.entrance == wanted.exit || !wanted.entrance || !wanted.exit) return result;
  CMapCell* oe = grid.Cell(oldEntrance);
  CMapCell* ox = grid.Cell(oldExit);
  if (!oe || !ox || oe->mType != CELL_RIDE_ENTRANCE || ox->mType != CELL_RIDE_EXIT || oe->mParentID != rideId ||
      ox->mParentID != rideId)
    return result;
  if (!Belongs(grid.Cell(wanted.entrance), rideId) || !Belongs(grid.Cell(wanted.exit), rideId)) return result;
  const uint16_t entranceOut = grid.Step(wanted.entrance, wanted.entranceDir);
  const uint16_t exitOut = grid.Step(wanted.exit, wanted.exitDir);
  if (!entranceOut || !exitOut || Belongs(grid.Cell(entranceOut), rideId) || Belongs(grid.Cell(exitOut), rideId))
    return result;

  // Read now, because the steps below clear the direction and links from which the old exit side
  // and the old queue are found.
  const uint8_t oldExitDir = ox->mDirection;
  const std::vector<uint16_t> oldQueue = OldQueue(grid, oldEntrance);

  for (uint16_t door : {oldEntrance, oldExit, wanted.entrance, wanted.exit})
    for (uint8_t d : kStraight) {
      const uint16_t n = grid.Step(door, d);
      CMapCell* nc = grid.Cell(n);
      if (!nc || Belongs(nc, rideId)) continue;
      grid.Touch(n);
      nc->RemoveNeighbour(Opposite(d));
    }

  // A door may move onto the other door's old cell; that cell is left for SetDoor, which gives it
  // the new kind.
  for (uint16_t old : {oldEntrance, oldExit})
    if (old != wanted.entrance && old != wanted.exit) grid.SetBody(old);
  grid.SetDoor(wanted.entrance, CELL_RIDE_ENTRANCE, wanted.entranceDir);
  grid.SetDoor(wanted.exit, CELL_RIDE_EXIT, wanted.exitDir);

  // All the cells lose their links before the first becomes path. Otherwise Relink would join a
  // new path to a cell that is still queue by its old link; this way each pair is joined when its
  // second cell becomes path.
  for (uint16_t q : oldQueue) {
    grid.Touch(q);
    CMapCell* c = grid.Cell(q);
    c->mNeighbours = 0;
    c->mFlags = static_cast<uint16_t>(c->mFlags & ~0x20);
  }
  for (uint16_t q : oldQueue) grid.MakePath(q);
  result.queueCellsMadePath = static_cast<uint32_t>(oldQueue.size());

  // The exit.
  if (IsPath(grid.Cell(exitOut))) {
    // The cell is path already; making it so again rebuilds its links, which now include the exit
    // set above.
    grid.MakePath(exitOut);
    result.exitJoined = 1;
  } else if (grid.Free(exitOut)) {
    const std::vector<uint16_t> way = detail::WayToPath(grid, exitOut, entranceOut, nullptr, nullptr);
    for (auto it = way.rbegin(); it != way.rend(); ++it) grid.MakePath(*it);
    result.exitJoined = way.empty() ? 0 : 1;
    result.cellsLaid += static_cast<uint32_t>(way.size());
  }
  // The repair keeps flag 0x20 on the path cell before the exit and on the first queue cell, and
  // Free turns down cells that carry it.
  if (result.exitJoined) grid.Cell(exitOut)->mFlags |= 0x20;

  // The queue's cells and the path cell it ends at.
  std::vector<uint16_t> queue;
  uint16_t end = 0;
  uint8_t endDir = 0;
  CMapCell* eo = grid.Cell(entranceOut);
  if (IsPath(eo)) {
    std::vector<uint16_t> listed;
    uint8_t firstDir = 0;
    bool toExit = false;
    for (uint8_t d : kStraight) {
      if (!(eo->mNeighbours & d)) continue;
      const uint16_t n = grid.Step(entranceOut, d);
      const CMapCell* nc = grid.Cell(n);
      if (nc && nc->mType == CELL_RIDE_EXIT) toExit = true;
      if (!IsPath(nc)) continue;
      if (listed.empty()) firstDir = d;
      listed.push_back(n);
    }
    // Turning this cell into queue takes it out of the path network. It stays path when it has no
    // path to end at, serves an exit, has track, or when its neighbours would be cut off from each
    // other, as in the middle of a single line of path; queueJoined then stays 0.
    const bool skip = listed.empty() || exitOut == entranceOut || toExit || grid.Track(entranceOut)->IsTrack() ||
                      (listed.size() > 1 && !JoinedWithout(grid, entranceOut, listed));
    if (!skip) {
      queue.push_back(entranceOut);
      end = listed.front();
      endDir = firstDir;
    }
  } else if (grid.Free(entranceOut)) {
    // This way may end at a path just laid for the exit, but not at the cell right in front of the
    // exit.
    queue = detail::WayToPath(grid, entranceOut, exitOut, &end, &endDir);
    result.cellsLaid += static_cast<uint32_t>(queue.size());
  }

  if (!queue.empty()) {
    // The surrounding paths lose their links to the queue on all eight sides; only the end cell
    // gets one back below.
    for (uint16_t q : queue)
      for (uint8_t d : kAround) {
        const uint16_t n = grid.Step(q, d);
        CMapCell* nc = grid.Cell(n);
        if (!IsPath(nc)) continue;
        grid.Touch(n);
        nc->RemoveNeighbour(Opposite(d));
      }
    // Direction from each queue cell to the one before it, which for the first is the entrance. If
    // the way out is right (0x04), the first cell gets 0x40; if the next cell lies below (0x10),
    // the first also links 0x10 and the next starts with 0x01.
    uint8_t towardsBefore = Opposite(wanted.entranceDir);
    for (size_t i = 0; i < queue.size(); ++i) {
      const uint16_t q = queue[i];
      CMapCell* c = grid.Cell(q);
      grid.SetMode(q, CELL_QUEUE);
      c->mNeighbours = towardsBefore;
      c->mDirection = towardsBefore;
      c->mParentID = rideId;
      if (i + 1 < queue.size()) {
        for (uint8_t d : kStraight)
          if (grid.Step(q, d) == queue[i + 1]) {
            c->mNeighbours |= d;
            towardsBefore = Opposite(d);
          }
      } else {
        c->mNeighbours |= endDir;
        grid.Cell(end)->mNeighbours |= Opposite(endDir);
        grid.Touch(end);
      }
      if (i == 0) c->mFlags |= 0x20;
    }
    grid.Cell(wanted.entrance)->mNeighbours |= wanted.entranceDir;
    result.queueJoined = 1;
  }

  // Comes last so that DoorOpensOnto sees the new doors. The cell before the old exit gives up
  // flag 0x20 only if it is path and no door faces it; as first cell of the new queue it has to
  // keep the flag.
  if (Straight(oldExitDir)) {
    const uint16_t out = grid.Step(oldExit, oldExitDir);
    CMapCell* c = grid.Cell(out);
    if (IsPath(c) && !DoorOpensOnto(grid, out)) {
      grid.Touch(out);
      c->mFlags = static_cast<uint16_t>(c->mFlags & ~0x20);
    }
  }
  result.status = kRepaired;
  return result;
}

std::string RideKey(const char16_t* fileName) {
  std::string key;
  for (const char16_t* p = fileName; p && *p; ++p) {
    char16_t ch = *p;
    // A run of separators gives one slash and leading ones give none, so Data:\Rides\Foo.WAD ends
    // up as data/rides/foo.
    if (ch == u':' || ch == u'\\' || ch == u'/') {
      if (!key.empty() && key.back() != '/') key.push_back('/');
      continue;
    }
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
    key.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".wad") == 0) key.resize(key.size() - 4);
  return key;
}

int WantedDoors(uint16_t origin, int32_t angle, int32_t ex, int32_t ey, uint8_t entranceSide, int32_t xx,
                int32_t xy, uint8_t exitSide, Doors* out) {
  if (!Straight(entranceSide) || !Straight(exitSide)) return 1;
  // The remainder keeps the sign of the angle: 450 gives 90 and -450 gives -90, so the turned
  // cases come in pairs.
  const int r = angle % 360;
  // (a, b) turns an offset: x' = ax * dx + bx * dy, y' = ay * dx + by * dy.
  int ax, bx, ay, by;
  uint8_t (*turn)(uint8_t);
  switch (r) {
    case 0:
      ax = 1, bx = 0, ay = 0, by = 1;
      turn = [](uint8_t d) { return d; };
      break;
    case 90:
    case -270:
      // y grows downwards, so this turns to the left: the offset (2, 0) becomes (0, -2) and the
      // side right (0x04) becomes up (0x01), with up wrapping round to left (0x40).
      ax = 0, bx = 1, ay = -1, by = 0;
      turn = [](uint8_t d) { return static_cast<uint8_t>(d == 0x01 ? 0x40 : d >> 2); };
      break;
    case 180:
    case -180:
      ax = -1, bx = 0, ay = 0, by = -1;
      turn = [](uint8_t d) { return Opposite(d); };
      break;
    case 270:
    case -90:
      ax = 0, bx = -1, ay = 1, by = 0;
      turn = [](uint8_t d) { return static_cast<uint8_t>(d == 0x40 ? 0x01 : d << 2); };
      break;
    default: return 1;
  }
  if (!OnMap(origin)) return 2;
  const int64_t ox = (origin - 1) % kEdge, oy = (origin - 1) / kEdge;
  // Worked out along each axis on its own: an offset that runs past a row's end is off the map,
  // not a cell of the next row.
  auto cell = [&](int32_t dx, int32_t dy) -> int {
    // Summed in 64 bits so that large offsets cannot overflow before the range test.
    const int64_t x = ox + int64_t{ax} * dx + int64_t{bx} * dy, y = oy + int64_t{ay} * dx + int64_t{by} * dy;
    if (x < 0 || x >= kEdge || y < 0 || y >= kEdge) return 0;
    return static_cast<int>(1 + x + kEdge * y);
  };
  const int entrance = cell(ex, ey), exit = cell(xx, xy);
  if (!entrance || !exit) return 2;
  out->entrance = static_cast<uint16_t>(entrance);
  out->exit = static_cast<uint16_t>(exit);
  // The type's entrance side points into the ride, so it is reversed after the turn: side 0x01 at
  // angle 90 turns to 0x40 and gives the way out 0x04.
  out->entranceDir = Opposite(turn(entranceSide));
  out->exitDir = turn(exitSide);
  return 0;
}

namespace {

// The key under which the ride's type is listed, empty when it is not. The start-up lists a console
// ride by the folder it lies in (the ride list's badge and pick rotation look it up the same way),
// with the same key function, while the type's file name is the item's own name; a type whose file
// name is itself such a path is known by that too.
std::string ListedKey(const RideInfo& info, const std::vector<std::string>& keys) {
  const auto listed = [&keys](const std::string& key) {
    return !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  // strnlen bounds the read, so mFolder need not end in a zero byte.
  const std::string byFolder = kvl::RideKey(std::string(info.mFolder, strnlen(info.mFolder, sizeof info.mFolder)));
  if (listed(byFolder)) return byFolder;
  const std::string byName = RideKey(info.mFileName);
  return listed(byName) ? byName : std::string();
}

}  // namespace

void RepairPs1Rides(CMap& map, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    CThing* thing = e->thing;
    if (!thing || thing->GetModel() != CThing::MODEL_OBJECT) continue;
    auto* object = static_cast<CObject*>(thing);
    if (!(object->mFlags & 0x08)) continue;
    const RideInfo* info = gRideDatabase.GetRideInfo(object->mId);
    if (!info) continue;
    const std::string key = ListedKey(*info, keys);
    if (key.empty()) continue;
    Doors wanted;
    const int found = WantedDoors(object->mTopLeft, object->mAngle, info->mEntranceX, info->mEntranceY,
                                  info->mEntranceDir, info->mExitX, info->mExitY, info->mExitDir, &wanted);
    // Code 1 passes the ride over in silence, while code 2 goes on to the message that its doors
    // are kept.
    if (found == 1) continue;
    if (found == 0 && wanted.entrance == object->mEntryPos && wanted.exit == object->mExitPos) continue;
    if (!object->mEntryPos || !object->mExitPos) continue;
    // A new grid for each ride keeps the touched list to this ride's cells.
    Ps1RepairGrid grid(map);
    Result result;
    result.status = kNotKnown;
    // The id comes from the entrance cell's parent, not from the object; the exit and both new
    // door cells must then carry the same one.
    if (found == 0 && OnMap(object->mEntryPos) && OnMap(object->mExitPos))
      result = RepairPs1RideDoors(grid, grid.Cell(object->mEntryPos)->mParentID, object->mEntryPos, object->mExitPos,
                                  wanted);
    for (uint16_t cell : grid.Touched()) grid.Cell(cell)->SetHFieldTile();
    if (result.status == kRepaired) {
      object->mEntryPos = wanted.entrance;
      object->mExitPos = wanted.exit;
      object->RecalculateBackOfQueue();
      std::fprintf(stderr,
                   "port: ps1-rides: %s at rotation %d: doors moved, %d queue cells now paths, %d cells laid, queue %s, "
                   "exit %s\n",
                   key.c_str(), object->mAngle, static_cast<int>(result.queueCellsMadePath),
                   static_cast<int>(result.cellsLaid), result.queueJoined ? "joined" : "to be built",
                   result.exitJoined ? "joined" : "to be built");
    } else {
      std::fprintf(stderr, "port: ps1-rides: %s at rotation %d keeps its doors (not a ride the repair knows)\n",
                   key.c_str(), object->mAngle);
    }
  }
}

}  // namespace ps1repair
