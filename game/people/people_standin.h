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
// The visitor a guard carries: none until guards land.
ThingId CGuard_CarriedPerson(const CPeep& guard);
// The staff hiring pool, until its issue lands: nothing to hire, nothing saved.
void CStaffDB_Init();
void CStaffDB_Update();
int CStaffDB_Serialise(void* stream, int saving, int kind, uint32_t version);
// An attraction's ride-type id for the debug report (0 until attractions are walkers' neighbours).
int PEOPLE_AttractionType(ThingId attraction);

// The staff bridge-wander game change (off).
extern uint8_t gModStaffBridgeWander;

// The height field's first column and row (balance "MapInfo").
int32_t CWorld_GetHeightfieldXStart();
int32_t CWorld_GetHeightfieldYStart();

