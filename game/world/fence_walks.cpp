// The park fence walked from its start to its end: junctions pruned, block parts made and the extents
// kept for the flying rides; and the same walk read-only after a park is loaded.
#include <bit>

#include "base/log.h"
#include "game/rides/flying_rides.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/park_fence.h"
#include "game/world/track_walk_steps.h"
#include "game/world/track_walks.h"

using namespace track_walk;

int32_t gLLCCHoardMinX = 1024, gLLCCHoardMinY = 1024, gLLCCHoardMaxX = 0, gLLCCHoardMaxY = 0;

namespace {

// From a minimum of 1024 and a maximum of 0 the first cell sets all four sides: (40, 50) gives
// 40,50..40,50.
void Widen(kvl::HoardingExtents& e, int x, int y) {
  if (x < e.minX) e.minX = x;
  if (y < e.minY) e.minY = y;
  if (x > e.maxX) e.maxX = x;
  if (y > e.maxY) e.maxY = y;
}

// A quarter turn counter-clockwise, then clockwise one quarter at a time: the first of `links` met.
uint8_t JunctionExit(uint8_t d, uint8_t links, int tries) {
  // The order tried is the quarter before d, d itself, the quarter after it, then straight back.
  uint8_t e = ADD_DIRECTION(d, DIR_MINUS_X);
  for (int i = 0; i < tries; ++i) {
    if (links & e) return e;
    e = ADD_DIRECTION(e, DIR_PLUS_X);
  }
  return 0;
}

}  // namespace

// Follows the links and changes the map on the way, until the end cell, a cell that is no fence, a
// failed step or the step limit. The extents are stored and 1 is returned whichever of these stops
// it.
int LLCC_BuildHoardingDB(int x, int y, int endX, int endY, uint8_t direction, bool setDirections) {
  kvl::HoardingExtents e{1024, 1024, 0, 0};
  uint8_t d = direction;
  for (int steps = 0; steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c) break;
    const bool fence = c->mType == CELL_HOARDING || (gLLCC4818 && c->IsTrack() && c->GetNeighbours() != 0);
    if (!fence) d = 0;
    if (fence) {
      if (c->IsCorner()) d = Turn(d, c->GetNeighbours());
      if (c->IsCrossRoad()) {
        const uint8_t exit = JunctionExit(d, c->GetNeighbours() & DIR_HV, 4);
        if (exit == d) {
          // Going straight on keeps just the links ahead and behind.
          c->RemoveNeighbour(static_cast<uint8_t>(~(d | OPPOSITE(d))));
        } else if (exit) {
          c->ModifyDirection(exit);
          // A turn drops the link ahead and the one opposite the exit, leaving the way in and the
          // way out: heading +x and leaving by +y keeps -x and +y.
          c->RemoveNeighbour(static_cast<uint8_t>(d | OPPOSITE(exit)));
        }
        if (exit) d = exit;
        c->Modify(OP_TILE, 0, 0);
        c->SetHFieldTile();
      }
      if (setDirections && d && c->GetDirection() != d) {
        c->ModifyDirection(d);
        c->Modify(OP_TILE, 0, 0);
      }
      // The fence cell owns the other three cells of its 2 by 2 block: (10, 20) claims (11, 20),
      // (10, 21) and (11, 21).
      for (CTrackCell* part : {At(x + 1, y), At(x, y + 1), At(x + 1, y + 1)})
        if (part) {
          part->ModifyParentID(c->GetId());
          part->ModifyType(CELL_KART_BLOCK);
        }
    }
    // Worked out before the step but acted on after it, so the walk goes one cell past the end.
    // The start is not widened on its own; where the end lies next to it, this last step brings it
    // in.
    const bool end = x == endX && y == endY;
    if (!d || !Step(d, &x, &y)) break;
    Widen(e, x, y);
    if (end) break;
  }
  gLLCCHoardMinX = e.minX;
  gLLCCHoardMinY = e.minY;
  gLLCCHoardMaxX = e.maxX;
  gLLCCHoardMaxY = e.maxY;
  LLCC_CreateCurrentHoardingImage();
  return 1;
}

void LLCR_GetHoardingExtents(int* minX, int* minY, int* maxX, int* maxY) {
  *minX = gLLCCHoardMinX;
  *minY = gLLCCHoardMinY;
  *maxX = gLLCCHoardMaxX;
  *maxY = gLLCCHoardMaxY;
}

namespace kvl {

// Follows the same junction rule without writing to the map. The result is written to out only on
// success, so a failed walk leaves the caller's values alone.
bool HoardingWalkExtents(int x, int y, int endX, int endY, HoardingExtents* out) {
  auto off = [](int v) { return v < 0 || v >= 128; };
  if (off(x) || off(y) || off(endX) || off(endY)) return false;
  CMap* map = MAP_World();
  if (!map) return false;
  HoardingExtents e{1024, 1024, 0, 0};
  // Pruned links of junctions already passed. They stand in for the changes the building walk
  // makes to the cells, so a junction met again shows only the two links kept.
  struct Memo {
    int cell;
    uint8_t bits;
  } memo[64];
  int memoCount = 0;
  uint8_t d = DIR_PLUS_X;
  for (int budget = kTrackWalkLimit; budget > 0; --budget) {
    const CTrackCell* c = map->GetTrackCell(x, y);
    const int index = x + 128 * y;
    int slot = -1;
    for (int i = 0; i < memoCount; ++i)
      if (memo[i].cell == index) slot = i;
    const uint8_t bits = slot >= 0 ? memo[slot].bits : static_cast<uint8_t>(c->mHoardingNeighbours & DIR_HV);
    const bool end = x == endX && y == endY;
    if (bits == 0 && c->mType != CELL_HOARDING) {
      if (!end) return false;
      Widen(e, x, y);
      *out = e;
      return true;
    }
    const int n = std::popcount(bits);
    if (n == 2) {
      const bool corner = (bits & (DIR_MINUS_Y | DIR_PLUS_Y)) && (bits & (DIR_PLUS_X | DIR_MINUS_X));
      if (corner) d = Turn(d, bits);
    } else if (n > 2) {
      const uint8_t exit = JunctionExit(d, bits, 8);
      if (!exit) return false;
      const uint8_t kept = exit == d ? static_cast<uint8_t>(bits & (exit | OPPOSITE(d)))
                                     : static_cast<uint8_t>(bits & ~d & ~OPPOSITE(exit));
      if (slot < 0) {
        // A 65th junction fails the walk, as there is no room to remember it.
        if (memoCount == 64) return false;
        slot = memoCount++;
      }
      memo[slot] = {index, kept};
      d = exit;
    } else if (d == 0) {
      if (!end) return false;
      Widen(e, x, y);
      *out = e;
      return true;
    }
    // Unlike the building walk, a failed step or leaving the map means the fence does not close.
    if (!Step(d, &x, &y) || off(x) || off(y)) return false;
    Widen(e, x, y);
    if (end) {
      *out = e;
      return true;
    }
  }
  return false;
}

namespace {

void StoreExtents(const HoardingExtents& e, const char* from) {
  gLLCCHoardMinX = e.minX;
  gLLCCHoardMinY = e.minY;
  gLLCCHoardMaxX = e.maxX;
  gLLCCHoardMaxY = e.maxY;
  FLY_SetFlyZone();
  KellsUtilities::UDebug("port: flyzoneload: hoarding extents %d,%d..%d,%d from %s", e.minX, e.minY, e.maxX, e.maxY,
                         from);
}

// A zone side made from a whole cell: v = cell * 3000 + 10500 (minimum) or cell * 3000 - 10500 (maximum).
bool MinFromZone(int32_t v, int32_t* cell) {
  // Cell 12 is stored as 46500: 46500 / 300 = 155, less 35 is 120, and a tenth of that is 12.
  // Multiplying back refuses values that no whole cell gives, 0 among them.
  const int32_t c = (v / 300 - 35) / 10;
  if (c * 3000 + 10500 != v || c < -1024 || c > 1024) return false;
  *cell = c;
  return true;
}
bool MaxFromZone(int32_t v, int32_t* cell) {
  // Cell 100 is stored as 289500: 965 plus 35 is 1000, which gives 100.
  const int32_t c = (v / 300 + 35) / 10;
  if (c * 3000 != v + 10500 || c < -1024 || c > 1024) return false;
  *cell = c;
  return true;
}

}  // namespace

// Tries the fence first, then the saved zone, and otherwise keeps the extents as they are. The
// zone's sides are stored only when all four convert.
void RecalculateHoardingExtents() {
  HoardingExtents e{};
  if (HoardingWalkExtents(gHoardingRight, gHoardingBottom, gHoardingLeft, gHoardingTop, &e)) {
    StoreExtents(e, "the loaded fence");
    return;
  }
  if (gFlyInitialised && MinFromZone(gFlyZoneB, &e.minX) && MinFromZone(gFlyZoneC, &e.minY) &&
      MaxFromZone(gFlyZoneD, &e.maxX) && MaxFromZone(gFlyZoneA, &e.maxY)) {
    StoreExtents(e, "the saved fly zone (the fence does not close)");
    return;
  }
  KellsUtilities::UDebug(
      "port: flyzoneload: the fence from %d,%d does not close and the park saved no fly zone: extents %d,%d..%d,%d kept",
      gHoardingRight, gHoardingBottom, gLLCCHoardMinX, gLLCCHoardMinY, gLLCCHoardMaxX, gLLCCHoardMaxY);
}

}  // namespace kvl
