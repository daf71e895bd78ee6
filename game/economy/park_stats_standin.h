// Until the track-ride issue lands: the few figures of theirs that the park analyser, the
// challenges and the golden tickets read. Tests put the answers here.
#pragma once

#include <cstdint>
#include <map>

#include "game/world/thing.h"

class CObject;

// Track rides by the attraction's thing id.
struct TrackStatsStandin {
  int sections = 0;   // track sections
  int crossings = 0;  // crossings of a kart track
};
extern std::map<ThingId, TrackStatsStandin> gTrackStats;
// The track's sections (0 when the attraction is not a track ride); out 3 gets its crossings.
int BMP_CountTrackSections(const CObject* ride, int* nonCrossing, int* longestRun, int* crossings, int* links);

// Clears every answer (between tests).
void ParkStatsStandinReset();
