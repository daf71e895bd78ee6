// Tile tables of the map layers: a row's tile code (set in the upper 16 bits, number in the lower),
// its rotation in degrees and the link mask it stands for (only the low byte is compared).
#pragma once

#include <cstdint>

struct TileTableRow {
  int32_t code;
  int32_t rotation;
  int32_t mask;
};

extern const TileTableRow gTileTableB[49];  // paths, set 1
extern const int32_t gTileCountB;
extern const TileTableRow gTileTableA[11];  // queues, set 2
extern const int32_t gTileCountA;
extern const TileTableRow gTrackTileTableA[16];  // kart track, set 3
extern const TileTableRow gTrackTileTableB[16];  // water track and park fence, set 4

// The first row whose mask equals the pattern, else the first whose mask has no bit outside it;
// null when none fits.
const TileTableRow* TILE_Lookup(const TileTableRow* table, int rows, uint8_t pattern);

constexpr int32_t TileCode(uint32_t set, uint32_t number) { return static_cast<int32_t>(set << 16 | number); }
