// Direction arithmetic of the park map: offsets between cells, the eight direction bits and their
// opposites and turns, and the two questions walkers ask: is a step blocked, how far is a walk.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

// The direction bits (DIR_MINUS_Y ... DIR_MINUS_X_MINUS_Y) are the cell base's.
inline constexpr uint8_t DIR_HV = kSideDirections;

struct MapDelta {
  int32_t dx;
  int32_t dy;
  uint8_t mUnused;  // 0 in every constant and every computed offset

  MapDelta Rotate(int angle) const;
  MapDelta operator*(int n) const { return {dx * n, dy * n, 0}; }
};

extern const MapDelta gMapDeltaMinusY;
extern const MapDelta gMapDeltaPlusXMinusY;
extern const MapDelta gMapDeltaPlusX;
extern const MapDelta gMapDeltaPlusXPlusY;
extern const MapDelta gMapDeltaPlusY;
extern const MapDelta gMapDeltaMinusXPlusY;
extern const MapDelta gMapDeltaMinusX;
extern const MapDelta gMapDeltaMinusXMinusY;

// The offset of one direction bit; false for 0 or several bits.
bool MAP_DeltaOfDirection(uint8_t direction, MapDelta* out);

uint8_t OPPOSITE(uint8_t direction);
uint8_t ADD_DIRECTION(uint8_t a, uint8_t b);

// The low byte picks the rules (0, 1 or 2); bit 9 marks a walker under a converted world's tunnel top.
using NavMode = uint32_t;
constexpr NavMode kNavUnderTunnelTop = 0x200;

// Whether the cell lies in the open area of a converted world's tunnel top: only while the top is
// open and its descriptor in force.
bool MAP_TunnelTopOpenAt(int x, int y);

// Side codes of the wall test: 0 toward y - 1, 1 toward x + 1, 2 toward y + 1, 3 toward x - 1.
bool MAP_wall_in_way(uint8_t x, uint8_t y, uint8_t code, NavMode mode);
// Whether MAP_wall_in_way's answers for a mode come from the map's cells alone: not so for the
// first-person rules, which ask the rides, nor in a converted world, whose tunnel top has its say.
bool MAP_wall_answers_from_cells(NavMode mode);
// Everything MAP_wall_in_way reads of one cell (as either side of a step) when its answers come
// from the cells alone; equal words give equal answers. Kept beside the test so the two change together.
uint64_t MAP_wall_inputs(uint8_t x, uint8_t y);
// Walking distance in cells between two map cell ids, -1 when there is no way.
int MAP_count_walking_distance(uint16_t from, uint16_t to, NavMode mode);
