// The few things the map asks of the world core, in one place: the thing of an id, the turn counter,
// the random generator and the world's map.
#pragma once

#include <cstdint>

#include "game/world/world_core_standin.h"

class CMap;

inline CThing* MapThing(uint16_t id) { return WorldStandinThing(id); }
inline uint32_t MapGameTick() { return WorldStandinGameTick(); }
inline int32_t MapGetRand() { return WorldStandinGetRand(); }
inline void MapSeedRand(uint32_t seed) { WorldStandinSeedRand(seed); }
