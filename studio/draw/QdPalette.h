// Palettes of 256 entries, their three-byte compact form, the nearest-colour search, ghost
// (translucency) tables cached in a file, and the run-length sprite record.
#pragma once

#include <cstdint>

// Red, green, blue and a fourth byte the colour functions ignore.
struct XnPalette {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};
static_assert(sizeof(XnPalette) == 4);

// Rows of runs: 0 ends a row, 1 to 127 opaque pixels whose indices follow, 128 to 255 skip
// 256 - byte pixels.
struct XnSprite {
  const uint8_t* data;
  uint16_t width;
  uint16_t height;
};

inline constexpr uint32_t kQdGhostTableSize = 65536;

void QdPalette_FromCompact(XnPalette* palette, const uint8_t* compact, uint32_t count);
void QdPalette_ToCompact(uint8_t* compact, const XnPalette* palette, uint32_t count);
uint8_t QdPalette_FindColour(const XnPalette* palette, uint8_t red, uint8_t green, uint8_t blue);
// Entry [a * 256 + b] is the palette index nearest to colour a moved percent of the way to b. The
// table is loaded from the file when it holds exactly one table, else computed and saved there. A
// null *table receives a new block of QdMem_Alloc. Negative on failure (a new block is then freed).
int32_t QdPalette_GenerateGhostTable(uint8_t** table, const XnPalette* palette, uint32_t percent, const char* file);
