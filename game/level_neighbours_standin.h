// Until the cell-editing and
// converted-world issues land: what the engine glue and the level set-up call of them. Each call is
// noted by name so the order can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Calls noted, in order.
extern std::vector<std::string> gLevelNeighbourCalls;

// The ride instance table lives with the ride instances.
#include "game/rides/ride_instances.h"

// What the ride heads need of the people: a person's head sprite (none) and the start of the
// ride-head sprite program (custom animation 0).
int32_t PersonHeadSpriteStandin(int32_t thingId);
extern uint32_t gRideHeadSpawnStandin;

// The world's height field: first cell and extent (the world's map info is not read yet: 0, 0, 128,
// 128).
void WorldHeightfieldExtent(int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Cell editing: the hovered cell of the editing system and its mode.
extern int32_t gLLCCHoverX, gLLCCHoverY, gLLCCEditMode;
