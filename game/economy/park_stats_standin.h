// Until the staff, coaster, track-ride and research issues land: the few figures of theirs that the
// park analyser, the challenges and the golden tickets read. Tests put the answers here.
#pragma once

#include <cstdint>
#include <map>

#include "game/world/thing.h"

class CObject;

// A staff member's fields, by thing id; a member without an entry has grade 0, happiness 0, is not
// too tired and has no patrol area.
struct StaffFieldsStandin {
  int32_t payGrade = 0;  // 0 to 4
  float happiness = 0;
  bool tooTired = false;
  MapId patrolFrom = 0, patrolTo = 0;  // bottom-left and top-right cells; 0 none
};
extern std::map<ThingId, StaffFieldsStandin> gStaffFields;
int32_t CStaff_GetPayGrade(const CThing* staff);
float CStaff_GetHappiness(const CThing* staff);
bool CStaff_TooTiredToWork(const CThing* staff);
bool CStaff_HasPatrolArea(const CThing* staff);
void CStaff_GetPatrolArea(const CThing* staff, MapId* from, MapId* to);

// Candidates in the hiring pool by staff type.
extern int gStaffForHire[5];
int CStaffDB_GetNumStaffOfType(int staffType);

// The research lab's projects left by category 0 to 5 (5: anything at all).
extern int gResearchLeft[6];
int CResearchLab_GetNumberLeftToResearch(int category);

// Track rides and coasters by the attraction's thing id.
struct TrackStatsStandin {
  int sections = 0;   // track sections
  int crossings = 0;  // crossings of a kart track
  float height = 0;   // a coaster's height
  uint32_t loops = 0; // a coaster's loops
};
extern std::map<ThingId, TrackStatsStandin> gTrackStats;
// The track's sections (0 when the attraction is not a track ride); out 3 gets its crossings.
int BMP_CountTrackSections(const CObject* ride, int* nonCrossing, int* longestRun, int* crossings, int* links);
void GetCoasterTrackStats(const CObject* ride, float* a, float* height, float* c, uint32_t* loops);

// Clears every answer (between tests).
void ParkStatsStandinReset();
