// The map's wall test until the park map lands: every step is blocked.
#pragma once

#include <cstdint>

bool MAP_wall_in_way(uint8_t x, uint8_t y, uint8_t direction, uint32_t navMode);
