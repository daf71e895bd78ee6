// The height-field record inside a level model (48 bytes; arena offsets for its two arrays).
#pragma once

#include <cstdint>

struct sHField {
  uint32_t word0;  // carried unchanged
  uint16_t vertexCount;
  uint16_t cellCount;
  float originX, originZ;
  float cellX, cellZ;
  uint32_t across, down;
  float lowest, highest;
  uint32_t heights;  // one float a vertex, row-major, rows of across + 1
  uint32_t cells;    // 4 bytes a cell: flags, texture index
};
static_assert(sizeof(sHField) == 48);
