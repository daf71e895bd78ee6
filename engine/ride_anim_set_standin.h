// Stand-in for what the frame render reads of a ride animation set that a coaster pylon mesh
// carries, until the rides hand it over: the hook answers whether the set is in use (owner present,
// pylon not linked in its cells) and its cell rectangle (first row, first column, last row, last
// column). Null: no mesh carries one.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;
using RideAnimSetPylonCells = bool (*)(const tag_sRideAnimSet* set, uint16_t rect[4]);
extern RideAnimSetPylonCells gRideAnimSetPylonCells;
