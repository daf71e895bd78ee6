#include "game/economy/park_stats_standin.h"

#include "game/economy/object.h"

std::map<ThingId, StaffFieldsStandin> gStaffFields;
int gStaffForHire[5] = {};
int gResearchLeft[6] = {};
std::map<ThingId, TrackStatsStandin> gTrackStats;

namespace {
const StaffFieldsStandin& FieldsOf(const CThing* staff) {
  static const StaffFieldsStandin kNone;
  if (!staff) return kNone;
  auto it = gStaffFields.find(staff->GetThingId());
  return it == gStaffFields.end() ? kNone : it->second;
}
const TrackStatsStandin* StatsOf(const CObject* ride) {
  if (!ride) return nullptr;
  auto it = gTrackStats.find(ride->GetThingId());
  return it == gTrackStats.end() ? nullptr : &it->second;
}
}  // namespace

int32_t CStaff_GetPayGrade(const CThing* staff) { return FieldsOf(staff).payGrade; }
float CStaff_GetHappiness(const CThing* staff) { return FieldsOf(staff).happiness; }
bool CStaff_TooTiredToWork(const CThing* staff) { return FieldsOf(staff).tooTired; }
bool CStaff_HasPatrolArea(const CThing* staff) { return FieldsOf(staff).patrolFrom != 0; }
void CStaff_GetPatrolArea(const CThing* staff, MapId* from, MapId* to) {
  const StaffFieldsStandin& f = FieldsOf(staff);
  if (from) *from = f.patrolFrom;
  if (to) *to = f.patrolTo;
}

int CStaffDB_GetNumStaffOfType(int staffType) {
  return staffType >= 0 && staffType < 5 ? gStaffForHire[staffType] : 0;
}

int CResearchLab_GetNumberLeftToResearch(int category) {
  return category >= 0 && category < 6 ? gResearchLeft[category] : 0;
}

int BMP_CountTrackSections(const CObject* ride, int*, int*, int* crossings, int*) {
  const TrackStatsStandin* s = ride && ride->IsTrackRide() ? StatsOf(ride) : nullptr;
  if (!s) return 0;
  if (crossings) *crossings = s->crossings;
  return s->sections;
}

void GetCoasterTrackStats(const CObject* ride, float* a, float* height, float* c, uint32_t* loops) {
  const TrackStatsStandin* s = StatsOf(ride);
  if (a) *a = 0;
  if (c) *c = 0;
  if (height) *height = s ? s->height : 0;
  if (loops) *loops = s ? s->loops : 0;
}

void ParkStatsStandinReset() {
  gStaffFields.clear();
  for (int& n : gStaffForHire) n = 0;
  for (int& n : gResearchLeft) n = 0;
  gTrackStats.clear();
}
