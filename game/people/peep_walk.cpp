// Stranded walkers and the random nearby destination.
#include "game/economy/object.h"
#include "game/people/bkw_visitors.h"
#include "game/people/bkw_walkers.h"
#include "game/people/peep.h"
#include "game/people/staff.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

// Picks somewhere nearby for a walker to wander to and remembers when it has nowhere to go.
// SetRandomDestination walks a few cells over the map in thought, without moving the walker, and
// plans a path to the last one; where the walker's own cell leads nowhere, FallbackSearch tries
// cells around it. A visitor with no way on gets a time stamp in mStrandedTime, and further
// searches are refused until the map near it changes.
uint32_t gBridgeStepsWalked = 0;

namespace {

constexpr int kStrandedThought = 17;
// The 3 x 3 block round a cell, y + 1 first.
constexpr int kNeighbourSteps[9][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Random-walk slots: 0 south, 1 east, 2 north, 3 west.
constexpr int kSlotIdStep[4] = {128, 1, -128, -1};
// Matched both against a cell's neighbour links and against a queue cell's direction.
constexpr uint8_t kSlotBit[4] = {0x10, 0x04, 0x01, 0x40};
constexpr int kSlotDx[4] = {0, 1, 0, -1};
constexpr int kSlotDy[4] = {1, 0, -1, 0};

int32_t Rand() { return gWorld ? gWorld->GetRand() : 0; }

// Ids start at 1, so the 0 of an empty slot gives null, as does an id beyond the map.
CMapCell* CellById(int32_t id) {
  CMap* map = MAP_World();
  return map && id >= 1 && id <= kMapCells ? map->GetMapCell(static_cast<uint16_t>(id)) : nullptr;
}

bool Open(const CMapCell* c) { return c && c->IsWalkable() && !(c->GetFlag() & 0x80); }

// Extra steps between paths and walkable ground: bit 0 south, 1 east, 2 north, 3 west. On a world
// with an open tunnel top the walk has a level (its roof flag): a covered cell seen from the
// ground is open ground, and a step keeps to the walk's level except out from under the top.
int ModBridgeSteps(MapId id, const CMapCell& cell, uint8_t presentBits, bool tunnel, uint8_t roof) {
  CMap* map = MAP_World();
  const int x = CMap::XOf(id), y = CMap::YOf(id);
  auto open = [&](const CMapCell* c, int cx, int cy, bool ground) {
    return (tunnel && ground && kvl::BkwCoveredCell(cx, cy)) || Open(c);
  };
  const bool upper = tunnel && kvl::BkwUpperLevel(x, y, roof);
  const bool fromOpen = open(&cell, x, y, !upper), fromPath = cell.IsPath();
  if (!fromOpen && !fromPath) return 0;
  const bool underTop = tunnel && !upper && kvl::BkwCoveredCell(x, y);
  int steps = 0;
  for (int s = 0; s < 4; ++s) {
    if (presentBits & kSlotBit[s]) continue;
    const int nx = x + kSlotDx[s], ny = y + kSlotDy[s];
    const CMapCell* n = map ? map->GetMapCell(nx, ny) : nullptr;
    if (!n) continue;
    if (!tunnel) {
      // Open ground leads to open ground or a path, but a path only to open ground: two paths
      // without a link between them stay apart.
      if (fromOpen ? (Open(n) || n->IsPath()) : Open(n)) steps |= 1 << s;
      continue;
    }
    const bool nUpper = kvl::BkwUpperLevel(nx, ny, kvl::BkwRoofAfterStep(x, y, roof, nx, ny));
    const bool nOpen = open(n, nx, ny, !nUpper);
    if (underTop) {
      if (!nUpper && (n->IsPath() || nOpen)) steps |= 1 << s;
    } else if (nUpper == upper && (fromOpen ? (nOpen || n->IsPath()) : nOpen)) {
      steps |= 1 << s;
    }
  }
  return steps;
}

int Bits(int v) { return __builtin_popcount(static_cast<unsigned>(v)); }

}  // namespace

bool CPeep::IsLocalAreaUnchangedSinceBecomingStranded() const {
  CMap* map = MAP_World();
  if (!map) return true;
  MapId cell = GetMapId();
  const CMapCell* c = map->GetMapCell(cell);
  // In a queue the last cell counts, not the walker's own, so the block checked lies round the
  // queue's end. The guard ends the walk should the queue's cells form a ring.
  if (c && c->IsQueue()) {
    for (int guard = 0; guard < kMapCells; ++guard) {
      const MapId behind = CObject::GetQCellBehind(cell);
      if (!behind) break;
      cell = behind;
    }
  }
  uint32_t highest = 0;
  for (const auto& step : kNeighbourSteps) {
    const uint32_t stamp = map->GetTimeStamp(static_cast<uint16_t>(cell + step[0] + 128 * step[1]));
    if (stamp > highest) highest = stamp;
    if (highest > mStrandedTime) break;
  }
  // A change stamped the same as the mark counts as a change: marked at 50, a highest stamp of 49
  // is unchanged and 50 is not.
  return highest < mStrandedTime;
}

bool CPeep::IsStillStranded() {
  return mStrandedTime != 0 && CMap::MakeNewTimeStamp() >= mStrandedTime && IsLocalAreaUnchangedSinceBecomingStranded();
}

// Unlike IsStillStranded this ignores changes on the map, and it clears a mark later than the
// clock.
bool CPeep::IsStranded() {
  if (CMap::MakeNewTimeStamp() < mStrandedTime) {
    mStrandedTime = 0;
    return false;
  }
  return mStrandedTime != 0;
}

// Zero means not stranded, so the stamp serves as both flag and time.
void CPeep::SetStranded(int on) { mStrandedTime = on ? CMap::MakeNewTimeStamp() : 0; }

int CPeep::SetRandomDestination() {
  if (IsStillStranded()) {
    thoughts.ShowThoughtBubble(kStrandedThought, 0);
    return 0;
  }
  mStrandedTime = 0;
  const int32_t r = Rand();
  const bool staff = IsStaff(mModel);
  bool patrolLimit = false;
  if (staff) {
    // Staff outside their area first try to get back into it; if that fails they wander without
    // the limit. Those inside are held to it at each step.
    if (!CStaff_InsidePatrolArea(*this, GetMapId())) {
      if (CStaff_FindDestInPatrolArea(*this)) return 1;
    } else {
      patrolLimit = true;
    }
  }
  // Converted worlds let every walker step between paths and walkable ground.
  const bool bridges = kvl::BkwConvertedWorld() || (staff && gModStaffBridgeWander);
  const bool tunnel = kvl::BkwTunnelTopActive();
  // A copy that follows the imagined walk; belowTop captures it by reference and so judges each
  // cell at the level reached there.
  uint8_t roof = pilot.on_roof;
  auto belowTop = [&](MapId id) {
    const int x = CMap::XOf(id), y = CMap::YOf(id);
    return tunnel && kvl::BkwCoveredCell(x, y) && !kvl::BkwUpperLevel(x, y, roof);
  };
  CMapCell* own = CellById(GetMapId());
  if (!own) return FallbackSearch();
  if (belowTop(GetMapId())) {
    if (!ModBridgeSteps(GetMapId(), *own, 0, tunnel, roof)) return FallbackSearch();
  } else if (own->NumberOfHVNeighbours() == 0 &&
             !(bridges && ModBridgeSteps(GetMapId(), *own, own->GetNeighbours(), tunnel, roof))) {
    return FallbackSearch();
  }

  int cameFrom = -1;
  // Counts the cells passed through before the destination: r = 13 gives 3, so the fourth cell
  // chosen is the goal.
  int steps = r % 5;
  MapId d = GetMapId();
  for (;;) {
    CMapCell* cell = CellById(d);
    if (!cell) return 0;
    // Below the top only bridge steps lead on: the path links belong to the roof.
    const bool below = belowTop(d);
    const uint8_t bits = below ? 0 : cell->GetNeighbours();
    int32_t slot[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; ++s)
      if (bits & kSlotBit[s]) slot[s] = d + kSlotIdStep[s];
    // n counts the ways on and must come down with each slot cleared below, since it decides
    // whether turning back is allowed.
    int n = below ? 0 : cell->NumberOfHVNeighbours();
    int extra = 0;
    if (bridges) {
      extra = ModBridgeSteps(d, *cell, bits, tunnel, roof);
      for (int s = 0; s < 4; ++s)
        if (extra & (1 << s)) slot[s] = d + kSlotIdStep[s];
      n += Bits(extra);
    }
    if (patrolLimit) {
      for (int s = 0; s < 4; ++s) {
        if (!slot[s] || CStaff_InsidePatrolArea(*this, static_cast<MapId>(slot[s]))) continue;
        slot[s] = 0;
        // The last way on leads out of the area, so the patrol search takes over.
        if (n == 1) return CStaff_FindDestInPatrolArea(*this) ? 1 : 0;
        --n;
      }
    }
    // Wandering from a path never leads into a queue.
    if (cell->IsPath()) {
      for (int s = 0; s < 4; ++s) {
        const CMapCell* c = slot[s] ? CellById(slot[s]) : nullptr;
        if (c && c->IsQueue()) {
          slot[s] = 0;
          --n;
        }
      }
    }
    // A walker in a queue is kept from going on the way the queue points.
    if (cell->IsQueue() && !cell->IsEntrance()) {
      for (int s = 0; s < 4; ++s) {
        if (cell->GetDirection() != kSlotBit[s]) continue;
        slot[s] = 0;
        --n;
      }
    }
    for (int s = 0; s < 4; ++s) {
      const CMapCell* c = slot[s] ? CellById(slot[s]) : nullptr;
      if (c && c->IsExit()) {
        slot[s] = 0;
        --n;
      }
    }
    int taken = -1;
    if (n > 1) {
      // Tries the slots in turn from a random one, skipping the way back: k = 3 tries 3, 0, 1, 2.
      // With a single way left, the other branch may turn back, which gets a walker out of a dead
      // end.
      const int k = Rand() % 4;
      for (int i = 0; i < 4 && taken < 0; ++i) {
        const int s = (k + i) % 4;
        if (slot[s] && s != cameFrom) taken = s;
      }
      if (taken < 0) taken = k;
    } else {
      for (int s = 0; s < 4 && taken < 0; ++s)
        if (slot[s]) taken = s;
    }
    if (taken < 0 || !slot[taken]) {
      // Staff are never marked stranded here; a visitor is, which stops the search at the top of
      // the next call.
      if (staff) return CStaff_FindDestInPatrolArea(*this) ? 1 : 0;
      thoughts.ShowThoughtBubble(kStrandedThought, 0);
      mStrandedTime = CMap::MakeNewTimeStamp();
      return 0;
    }
    // Opposite slots lie two apart: after a step south (0) the way back is north (2).
    cameFrom = (taken + 2) % 4;
    const MapId chosen = static_cast<MapId>(slot[taken]);
    if ((extra & (1 << taken)) && !(bits & kSlotBit[taken])) ++gBridgeStepsWalked;
    // Must come before d moves on, as it needs the cell being left.
    if (tunnel) roof = kvl::BkwRoofAfterStep(CMap::XOf(d), CMap::YOf(d), roof, CMap::XOf(chosen), CMap::YOf(chosen));
    // A walk that would end on the walker's own cell takes another step instead.
    if (chosen == GetMapId() && steps == 0) {
      d = chosen;
      continue;
    }
    if (steps > 0) {
      --steps;
      d = chosen;
      continue;
    }
    const int32_t r1 = Rand(), r2 = Rand();
    // The place within the cell, in 256ths, held to 5 to 123: 130 leaves 2, which becomes 5. With
    // cell x 12 and 77 the word is 12 * 256 + 77 = 3149.
    auto fine = [](int32_t v) { const int32_t f = v % 128; return f < 5 ? 5 : f > 123 ? 123 : f; };
    const uint16_t x = static_cast<uint16_t>(CMap::XOf(chosen) << 8 | fine(r1));
    const uint16_t y = static_cast<uint16_t>(CMap::YOf(chosen) << 8 | fine(r2));
    const int result = PlanTo(x, y);
    if (result) mSetDestSuccessfully = 1;
    return result;
  }
}

// Looks along eight lines, up to three cells out and starting with the walker's own, and takes the
// first path cell that can be planned to. Failing that it tries five random cells of any kind.
// Returning 0 leaves no stranded mark, so the next call searches again.
int CPeep::FallbackSearch() {
  static const int kLineSteps[8] = {128, 129, 1, -127, -128, -129, -1, 127};
  const int32_t c = GetMapId();
  for (int step : kLineSteps) {
    for (int dist = 0; dist < 4; ++dist) {
      const int32_t id = c + step * dist;
      const CMapCell* cell = CellById(id);
      if (cell && cell->IsPath() && SetDest(static_cast<MapId>(id))) {
        mSetDestSuccessfully = 1;
        return 1;
      }
    }
  }
  for (int i = 0; i < 5; ++i) {
    // Up to five cells either way: from cell 20 a draw of 14 gives 20 - 5 + 3 = 18. Near the edge
    // this can fall off the map, hence the check.
    const int x = CellX() - 5 + Rand() % 11;
    const int y = CellY() - 5 + Rand() % 11;
    if (CMap::IsXYValid(x, y) && SetDest(CMap::IdOf(x, y))) {
      mSetDestSuccessfully = 1;
      return 1;
    }
  }
  return 0;
}
