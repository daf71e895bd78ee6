/*
 * Turns a byte of neighbour links into a tile code and rotation through four fixed tables.
 * TILE_Lookup reads rows in order, first for an equal mask and then for one contained in the
 * pattern, so row order is part of the data. Each table ends with mask 0, which fits every
 * pattern.
 */
#include "game/world/map_tile_tables.h"

namespace {
constexpr TileTableRow B(int32_t number, int32_t rotation, int32_t mask) { return {TileCode(1, number), rotation, mask}; }
constexpr TileTableRow A(int32_t number, int32_t rotation, int32_t mask) { return {TileCode(2, number), rotation, mask}; }
constexpr TileTableRow K(int32_t number, int32_t rotation, int32_t mask) { return {TileCode(3, number), rotation, mask}; }
constexpr TileTableRow W(int32_t number, int32_t rotation, int32_t mask) { return {TileCode(4, number), rotation, mask}; }
}  // namespace

// Each 90 degrees turns the mask left by two bits within the byte: 0x1f becomes 0x7c, then 0xf1,
// then 0xc7.
const TileTableRow gTileTableB[49] = {
    B(10, 0, 0x1f),  B(10, 90, 0x7c), B(10, 180, 0xf1), B(10, 270, 0xc7), B(7, 0, 0x1d),   B(7, 90, 0x74),
    B(7, 180, 0xd1), B(7, 270, 0x47), B(15, 0, 0x71),   B(15, 90, 0xc5),  B(15, 180, 0x17), B(15, 270, 0x5c),
    B(4, 0, 0x15),   B(4, 90, 0x54),  B(4, 180, 0x51),  B(4, 270, 0x45),  B(2, 0, 0x11),    B(2, 90, 0x44),
    B(13, 0, 0xff),  B(11, 0, 0x7f),  B(11, 90, 0xfd),  B(11, 180, 0xf7), B(11, 270, 0xdf), B(6, 0, 0x7d),
    B(6, 90, 0xf5),  B(6, 180, 0xd7), B(6, 270, 0x5f),  B(12, 0, 0x77),   B(12, 90, 0xdd),  B(12, 180, 0x77),
    B(12, 270, 0xdd), B(8, 0, 0xd5),  B(8, 90, 0x57),   B(8, 180, 0x5d),  B(8, 270, 0x75),  B(5, 0, 0x55),
    B(9, 0, 0x1c),   B(9, 90, 0x70),  B(9, 180, 0xc1),  B(9, 270, 0x07),  B(3, 0, 0x14),    B(3, 90, 0x50),
    B(3, 180, 0x41), B(3, 270, 0x05), B(1, 0, 0x10),    B(1, 90, 0x40),   B(1, 180, 0x01),  B(1, 270, 0x04),
    B(0, 0, 0x00),
};
const int32_t gTileCountB = 49;

const TileTableRow gTileTableA[11] = {
    A(2, 0, 0x11), A(2, 90, 0x44), A(1, 0, 0x10),   A(1, 90, 0x40),   A(1, 180, 0x01), A(1, 270, 0x04),
    A(3, 0, 0x14), A(3, 90, 0x50), A(3, 180, 0x41), A(3, 270, 0x05), A(0, 0, 0x00),
};
const int32_t gTileCountA = 11;

// The sixteen rows cover every combination of the four even bits, so a pattern made only of those
// is matched exactly.
const TileTableRow gTrackTileTableA[16] = {
    K(2, 0, 0x11), K(2, 90, 0x44),  K(1, 0, 0x10),  K(1, 90, 0x40),  K(1, 180, 0x01), K(1, 270, 0x04),
    K(3, 0, 0x14), K(3, 90, 0x50),  K(3, 180, 0x41), K(3, 270, 0x05), K(5, 0, 0x15),   K(6, 0, 0x45),
    K(7, 0, 0x51), K(8, 0, 0x54),   K(4, 0, 0x55),  K(0, 0, 0x00),
};

const TileTableRow gTrackTileTableB[16] = {
    W(2, 0, 0x11), W(2, 90, 0x44),  W(1, 0, 0x10),  W(1, 90, 0x40),  W(1, 180, 0x01), W(1, 270, 0x04),
    W(3, 0, 0x14), W(3, 90, 0x50),  W(3, 180, 0x41), W(3, 270, 0x05), W(5, 0, 0x15),   W(6, 0, 0x45),
    W(7, 0, 0x51), W(8, 0, 0x54),   W(4, 0, 0x55),  W(0, 0, 0x00),
};

const TileTableRow* TILE_Lookup(const TileTableRow* table, int rows, uint8_t pattern) {
  for (int i = 0; i < rows; ++i)
    if (static_cast<uint8_t>(table[i].mask) == pattern) return &table[i];
  // The first fitting row wins, not the fullest: pattern 0x55 in gTileTableA has no equal mask and
  // takes the first row, 0x11.
  for (int i = 0; i < rows; ++i)
    if ((static_cast<uint8_t>(table[i].mask) & ~pattern) == 0) return &table[i];
  return nullptr;
}
