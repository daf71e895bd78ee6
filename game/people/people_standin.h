// Until visitors, staff and the level start's height-field origin land: the least the walker base
// asks of them.
#pragma once

#include <cstdint>

#include "game/world/height_field.h"
#include "game/world/thing.h"

class CPeep;

// Staff patrol areas: every cell counts as inside, and no destination is found there.
bool CStaff_InsidePatrolArea(const CPeep& staff, MapId cell);
int CStaff_FindDestInPatrolArea(CPeep& staff);
// Guards carrying a visitor: none yet.
bool CGuard_IsCarrying(const CPeep& guard);
// Visitors' balloons: no visitor carries one yet.
int32_t CPerson_BalloonScript(const CPeep& person);
void CPerson_DrawBalloon(CPeep& person, float x, float y, float z, int32_t n);
void CPerson_MakeBalloonPop(CPeep& person);
// An attraction's ride-type id for the debug report (0 until attractions are walkers' neighbours).
int PEOPLE_AttractionType(ThingId attraction);

// The staff bridge-wander game change (off).
extern uint8_t gModStaffBridgeWander;

// The height field's first column and row (balance "MapInfo").
int32_t CWorld_GetHeightfieldXStart();
int32_t CWorld_GetHeightfieldYStart();

