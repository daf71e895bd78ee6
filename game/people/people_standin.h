// Until the converted worlds' walkers and the level start's height-field origin land: the least
// the walker base asks of them.
#pragma once

#include <cstdint>

#include "game/world/height_field.h"
#include "game/world/thing.h"

class CPeep;

// An attraction's ride-type id for the debug report (0 until attractions are walkers' neighbours).
int PEOPLE_AttractionType(ThingId attraction);

// The staff bridge-wander game change (off).
extern uint8_t gModStaffBridgeWander;

// The height field's first column and row (balance "MapInfo").
int32_t CWorld_GetHeightfieldXStart();
int32_t CWorld_GetHeightfieldYStart();

