// Before a full load on a converted world: the level's shut cells and its tunnel top are put back as
// the level has them, so that the park is loaded over the level unchanged. They are described by
// the names of nodes of the height field's model: "bkwtop " (the tunnel top) and "bkwshut " (shut
// cells).
#pragma once

#include <cstdint>

namespace kvl {

// "bkwtop x y width height originX originY topWidth topHeight float shutMask coveredMask": the
// rectangle, the tunnel top inside it and two masks of its cells, row by row.
struct BkwTopDescriptor {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t originX = 0, originY = 0, topWidth = 0, topHeight = 0;
  float level = 0;
  uint64_t shutMask = 0, coveredMask = 0;
};

// "bkwshut x y width height digits": up to 252 cells, four to a lower-case hexadecimal digit,
// least significant bit first, row by row.
struct BkwShutDescriptor {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t cells[252] = {};  // 1 shut
};

// The text after the descriptor's word; false when it does not parse or does not fit the map.
bool ParseBkwTop(const char* text, BkwTopDescriptor* out);
bool ParseBkwShut(const char* text, BkwShutDescriptor* out);

}  // namespace kvl

// With converted worlds on and one loaded: the tunnel top's heights back under its covered cells
// and the shut bits of the height field's copy set from the descriptors.
void CloseBkwShutCells();
