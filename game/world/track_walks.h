// The walks over the track layer: a kart or water ride's track numbered and handed to the track-ride
// engine, stretches of it traced and cut, its pieces' animation switched, the park fence walked and
// its extents kept, and the bridge pieces of a ride's track given their ramps and spans.
#pragma once

#include <cstdint>

class CObject;
class CTrackCell;

// Every walk stops after this many steps, so a ring that never meets its end cannot hang the game.
inline constexpr int kTrackWalkLimit = 4100;

// True when the walk from the ride's start block comes back to it (a closed circuit).
bool LLCC_BuildTrackDB(bool renumberOnly);
// The pieces walked from `from` to `to`, both included; -1 when the walk meets a cell that is not track.
int LLCC_TraceTrack(CTrackCell* from, CTrackCell* to, int cut);
void LLCC_SetTrackAnim(CObject* ride, bool on);
void LLCC_SetTrackAnimReverse(CObject* ride, bool on);

// The fence walk: prunes junctions, makes the block parts, keeps the extents; always 1.
int LLCC_BuildHoardingDB(int x, int y, int endX, int endY, uint8_t direction, bool setDirections);
void LLCR_GetHoardingExtents(int* minX, int* minY, int* maxX, int* maxY);
extern int32_t gLLCCHoardMinX, gLLCCHoardMinY, gLLCCHoardMaxX, gLLCCHoardMaxY;

namespace kvl {
struct HoardingExtents {
  int32_t minX, minY, maxX, maxY;
};
// The fence walk without changing the map; false when the fence does not lead to the end cell.
bool HoardingWalkExtents(int x, int y, int endX, int endY, HoardingExtents* out);
// After a saved park is loaded: the extents from the fence, else from the saved fly zone.
void RecalculateHoardingExtents();
}  // namespace kvl

// The bridge pieces of a ride's track, from its start and from its end.
bool LLCR_FixBridges(CObject* ride, bool flash, bool setAnimation, bool animationOn);
bool LLCR_FixBridgesReverse(CObject* ride, bool flash, bool setAnimation, bool animationOn);
