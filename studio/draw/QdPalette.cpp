/*
 * Converts palettes to and from three bytes per colour, finds the nearest palette entry to a
 * colour, and builds the table that blends pairs of palette indices. The table builder mixes each
 * pair of entries and passes the result to the colour search, and keeps the finished table in a
 * file because 65536 searches are slow.
 */
#include "studio/draw/QdPalette.h"

#include <cstdlib>

#include "studio/QdApp.h"
#include "studio/QdFile.h"

// The fourth byte of each entry is set to 0; QdPalette_ToCompact drops it on the way back.
void QdPalette_FromCompact(XnPalette* palette, const uint8_t* compact, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) palette[i] = {compact[3 * i], compact[3 * i + 1], compact[3 * i + 2], 0};
}

void QdPalette_ToCompact(uint8_t* compact, const XnPalette* palette, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    compact[3 * i] = palette[i].red;
    compact[3 * i + 1] = palette[i].green;
    compact[3 * i + 2] = palette[i].blue;
  }
}

uint8_t QdPalette_FindColour(const XnPalette* palette, uint8_t red, uint8_t green, uint8_t blue) {
  int32_t squared[256];
  int32_t best = 0x7FFFFFFF;
  for (int i = 0; i < 256; ++i) {
    const int32_t dr = palette[i].red - red, dg = palette[i].green - green, db = palette[i].blue - blue;
    squared[i] = dr * dr + dg * dg + db * db;
    // An exact match ends the search, so among duplicate entries the lowest index wins.
    if (squared[i] == 0) return static_cast<uint8_t>(i);
    if (squared[i] < best) best = squared[i];
  }
  // Ties on the squared distance go to the smallest sum of differences, then to the darkest.
  int32_t candidates[256];
  int32_t count = 0;
  for (int i = 0; i < 256; ++i)
    if (squared[i] == best) candidates[count++] = i;
  if (count == 1) return static_cast<uint8_t>(candidates[0]);

  int32_t sums[256];
  int32_t bestSum = 0x7FFFFFFF;
  for (int k = 0; k < count; ++k) {
    const XnPalette& e = palette[candidates[k]];
    // Differences of (5, 0, 0) and (3, 4, 0) both square to 25, but their sums are 5 and 7, so the
    // first is kept.
    sums[k] = std::abs(e.red - red) + std::abs(e.green - green) + std::abs(e.blue - blue);
    if (sums[k] < bestSum) bestSum = sums[k];
  }
  int32_t kept = 0;
  for (int k = 0; k < count; ++k)
    if (sums[k] == bestSum) candidates[kept++] = candidates[k];
  if (kept == 1) return static_cast<uint8_t>(candidates[0]);

  int32_t darkest = candidates[0];
  int32_t darkestWeight = 0x7FFFFFFF;
  for (int k = 0; k < kept; ++k) {
    const XnPalette& e = palette[candidates[k]];
    const int32_t weight = 2 * e.red * e.red + 2 * e.green * e.green + e.blue * e.blue;
    // The strict comparison leaves a complete tie with the lowest index, as candidates stay in
    // palette order.
    if (weight < darkestWeight) {
      darkestWeight = weight;
      darkest = candidates[k];
    }
  }
  return static_cast<uint8_t>(darkest);
}

// A null *table makes the function allocate the buffer, which the caller owns on success; on
// failure it is freed and *table stays null. A loaded table is not compared with the palette or
// percentage, so each combination needs its own file.
int32_t QdPalette_GenerateGhostTable(uint8_t** table, const XnPalette* palette, uint32_t percent, const char* file) {
  uint8_t* buffer = *table;
  const bool allocated = buffer == nullptr;
  if (allocated) {
    buffer = static_cast<uint8_t*>(QdMem_Alloc(kQdGhostTableSize));
    if (!buffer) return -1;
  }
  // Only a file of exactly one table counts as the cache; anything else is computed again.
  int32_t length = 0;
  int32_t result = QdFile_Load(file, buffer, kQdGhostTableSize, &length);
  if (result >= 0 && length != static_cast<int32_t>(kQdGhostTableSize)) result = -1;
  if (result < 0) {
    // Signed, because y - x may be negative: going from 200 to 100 at 25 percent gives 200 - 25 =
    // 175.
    const int32_t p = static_cast<int32_t>(percent);
    for (int a = 0; a < 256; ++a) {
      const XnPalette& from = palette[a];
      for (int b = 0; b < 256; ++b) {
        const XnPalette& to = palette[b];
        const auto mix = [p](int32_t x, int32_t y) { return static_cast<uint8_t>(x + p * (y - x) / 100); };
        // The row is the starting colour and the column the one it moves towards, so swapping the
        // indices gives a different mix unless the percentage is 50.
        buffer[a * 256 + b] =
            QdPalette_FindColour(palette, mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue));
      }
    }
    // Saved under a temporary name and renamed, so a crash never leaves a short table behind.
    result = QdFile_Save(file, buffer, kQdGhostTableSize);
    // A failed save fails the whole call, even though the table has been computed.
    if (result < 0) {
      if (allocated) QdMem_Free(buffer);
      return result;
    }
  }
  if (allocated) *table = buffer;
  return result;
}
