// Landscape tile synthesis: the ground tile of one terrain cell blended from three layers of tiling
// pictures under a small control map, read from a level's "base.lnd".
#pragma once

#include <cstdint>

#include "engine/draw/bitmap.h"

// A cell handed to the synthesiser: its stored texture laid over the tile (the texture entry, then
// its pixels just before the tile is made; null for none), the texture's size and texel bytes, and
// the cell's flags.
struct sTileOverlay {
  void* texture;
  uint32_t width;
  uint32_t height;
  uint32_t bpp;
  uint32_t flags;
};

class Tileset {
 public:
  static constexpr int kSlots = 13;
  Tileset() = default;
  ~Tileset() { clear(); }
  Tileset(const Tileset&) = delete;
  Tileset& operator=(const Tileset&) = delete;
  void clear();

  int32_t tilesize = 0;
  uint8_t index = 0;
  Bitmap slots[kSlots];
};

// The n-th picture of a tileset record goes to slot kFileOrder[n].
inline constexpr int kFileOrder[Tileset::kSlots] = {0, 1, 3, 4, 8, 9, 2, 5, 10, 6, 7, 11, 12};
// Bytes a pixel of each slot: colour pictures 4, masks 1.
inline constexpr uint32_t kSlotBytes[Tileset::kSlots] = {4, 4, 1, 4, 4, 1, 1, 1, 4, 4, 1, 1, 1};

class Landscape {
 public:
  Landscape();
  ~Landscape();
  Landscape(const Landscape&) = delete;
  Landscape& operator=(const Landscape&) = delete;

  void clear();
  void set_tilesize(int32_t size);
  void precalc_tables();
  // False when the file cannot be opened, is not version 3, is short, or holds a picture of the
  // wrong texel size or (selected tileset) not larger than the tile.
  bool load_landscape(const char* path);
  // destination: tile size x tile size texels of 4 bytes.
  void generate_tile(void* destination, int32_t column, int32_t row, const sTileOverlay* overlay);

  uint8_t tilesize = 64;
  uint8_t selected = 0;
  uint8_t ramps[10] = {};
  int32_t cellsAcross = 0;
  int32_t cellsDown = 0;
  Bitmap control;
  Tileset tilesets[3];
};

// The shared tile picture, control pictures and ramps: one landscape is painted at a time.
extern uint8_t* gTileBuffer;
extern uint8_t gRampA[256], gRampB[256], gRampC[256], gRampCover1[256], gRampCover2[256];

// One control channel of a cell, interpolated over a size x size target (4 x 4 blocks).
void resample_control(const Bitmap& control, int32_t column, int32_t controlRow, int32_t channel, uint8_t* target,
                      int32_t size);
