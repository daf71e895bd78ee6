/*
 * Answers queries about a track ride from a global table keyed by thing id; a ride without an
 * entry gives 0 sections and leaves the caller's crossings untouched.
 */
#include "game/economy/park_stats_standin.h"

#include "game/economy/object.h"

std::map<ThingId, TrackStatsStandin> gTrackStats;

namespace {
const TrackStatsStandin* StatsOf(const CObject* ride) {
  if (!ride) return nullptr;
  auto it = gTrackStats.find(ride->GetThingId());
  return it == gTrackStats.end() ? nullptr : &it->second;
}
}  // namespace

int BMP_CountTrackSections(const CObject* ride, int*, int*, int* crossings, int*) {
  const TrackStatsStandin* s = ride && ride->IsTrackRide() ? StatsOf(ride) : nullptr;
  if (!s) return 0;
  if (crossings) *crossings = s->crossings;
  return s->sections;
}

void ParkStatsStandinReset() {
  gTrackStats.clear();
}
