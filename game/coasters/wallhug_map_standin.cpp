/*
 * Answers true for each step asked about, ignoring its arguments.
 */
#include "game/coasters/wallhug_map_standin.h"

bool MAP_wall_in_way(uint8_t, uint8_t, uint8_t, uint32_t) { return true; }
