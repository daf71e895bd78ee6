// The track, fence and bridge walks over a track layer made from the bytes: a 16 x 16 grid of blocks
// (mode, links, direction and bridge flag from one byte each) placed anywhere on the map, edges
// included. Every walk must end, and stay on the map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/track_walks.h"
#include "game/world/world.h"

namespace {

constexpr int32_t kModes[4] = {CELL_GRASS, CELL_KART_TRACK, CELL_KART_START, CELL_HOARDING};
// Bit k of a block's low four bits links it towards kSides[k]; the same order turns two-bit values
// into directions.
constexpr uint8_t kSides[4] = {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    return w;
  }();
  if (size < 4 || size > 4096) return 0;
  // The world outlives the run, so things and map are reset here, before the new grid is laid.
  world->DeleteAllThings();
  world->InitThingHeap();
  world->mMap.Init();
  const int ox = data[0] % 128, oy = data[1] % 128;
  const uint8_t ride = data[2], rotation = data[3];
  size_t at = 4;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      CTrackCell* c = world->mMap.GetTrackCell(ox + 2 * i, oy + 2 * j);
      // The grid reaches 30 cells past its corner, so blocks can fall off the map; those are
      // skipped without using up a byte.
      if (!c) continue;
      // Once the input runs out, the remaining blocks become grass without links.
      const uint8_t b = at < size ? data[at++] : 0;
      uint8_t links = 0;
      for (int k = 0; k < 4; ++k)
        if (b & (1 << k)) links |= kSides[k];
      // Bit 7 serves both the direction and the flag. For 0x95: links to minus y and plus y, mode
      // 1 (kart track), direction plus y, flag set.
      c->mType = static_cast<CELL_MODES>(kModes[(b >> 4) & 3]);
      c->mNeighbours = c->mHoardingNeighbours = links;
      c->mDirection = kSides[(b >> 6) & 3];
      c->mFlags = (b & 0x80) ? 1 : 0;
      c->mParentID = 7;
    }
  // For ride 35 the first block is at ox + 10, oy + 4. Columns 14 and 15 land beyond the grid's
  // right edge, so the walks also start from cells not laid here.
  gLLCCFirstBlockX = ox + 4 + 2 * (ride % 16);
  gLLCCFirstBlockY = oy + 2 * (ride / 16);
  gLLCCTrackStartDir = kSides[rotation & 3];
  LLCC_SetRideRotation(90 * ((rotation >> 2) & 3), false);
  LLCC_BuildTrackDB(false);
  LLCC_BuildTrackDB(true);
  CTrackCell* from = world->mMap.GetTrackCell(gLLCCFirstBlockX, gLLCCFirstBlockY);
  CTrackCell* to = world->mMap.GetTrackCell(ox + 2 * (rotation % 16), oy);
  if (from && to) {
    LLCC_TraceTrack(from, to, 0);
    LLCC_TraceTrack(from, to, 1);
  }
  // Right and bottom take the grid's corner, and left and top lie at or past it: ride 35 gives
  // left ox + 6 and top oy + 4.
  gHoardingRight = ox;
  gHoardingBottom = oy;
  gHoardingLeft = ox + 2 * (ride % 16);
  gHoardingTop = oy + 2 * (ride / 16);
  kvl::HoardingExtents e{};
  kvl::HoardingWalkExtents(gHoardingRight, gHoardingBottom, gHoardingLeft, gHoardingTop, &e);
  LLCC_BuildHoardingDB(gHoardingRight, gHoardingBottom, gHoardingLeft, gHoardingTop, kSides[ride & 3], true);
  if (CObject* object = MakeThing<CObject>(CMap::IdOf(ox, oy), ObjectId{1}, int32_t{90 * (rotation & 3)}, int32_t{0})) {
    // The reverse walk runs only when the forward one returns false.
    if (!LLCR_FixBridges(object, true, true, true)) LLCR_FixBridgesReverse(object, false, true, true);
  }
  world->DeleteAllThings();
  return 0;
}
