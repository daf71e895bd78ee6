/*
 * Blends three layers of tiling pictures into the ground tile of one terrain cell, then lays an
 * optional texture over it. Calls go in order: set_tilesize picks a tileset and allocates
 * gTileBuffer, load_landscape reads the ramps, the control map and that tileset, and generate_tile
 * then paints cells one by one. Each tile is composed in gTileBuffer, then copied, or turned and
 * blended, into the destination. The buffer, ramp tables and resampled control pictures are
 * globals that successive calls overwrite.
 */
#include "engine/terrain/landscape.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/file_callbacks.h"

uint8_t* gTileBuffer = nullptr;
uint8_t gRampA[256], gRampB[256], gRampC[256], gRampCover1[256], gRampCover2[256];

namespace {

Bitmap gControl1, gControl2, gControl3;
constexpr uint32_t kOutside = 0xFFFFFF00;

// The table is 0 below a band around centre, 255 above it, and climbs linearly inside. Centre 128
// with parameter 15 gives width 16 and start 120, so entry 120 is 0, entry 128 is 127 and entry
// 136 is 255. The added 1 keeps the divisor nonzero for parameter 0.
void BuildRamp(uint8_t* ramp, int32_t centre, int32_t parameter) {
  const int32_t width = parameter + 1;
  const int32_t start = centre - (width >> 1);
  for (int32_t i = 0; i < 256; ++i) {
    if (i < start)
      ramp[i] = 0;
    else if (i > centre + (width >> 1))
      ramp[i] = 255;
    else
      ramp[i] = static_cast<uint8_t>(255 * (i - start) / width);
  }
}

// Reads from a file while counting what is left of it, so no record can claim more than the file holds.
struct Reader {
  void* file;
  uint64_t left;

  bool Read(void* out, uint64_t bytes) {
    if (bytes > left) return false;
    left -= bytes;
    return bytes == 0 || gFileRead(out, 1, bytes, file) == bytes;
  }
  bool Skip(uint64_t bytes) {
    if (bytes > left) return false;
    left -= bytes;
    return bytes == 0 || gFileSeek(file, static_cast<long>(bytes), 1) == 0;
  }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
    return true;
  }
};

// A bitmap record: width, height, bytes per pixel, then the pixels. The texel size must be the
// expected one and every picture must lie inside the file; pictures are read or skipped.
bool ReadBitmap(Reader& in, uint32_t bytesPerPixel, uint32_t larger, Bitmap* out) {
  uint32_t w, h, b;
  if (!in.U32(w) || !in.U32(h) || !in.U32(b)) return false;
  if (b != bytesPerPixel) return false;
  const uint64_t bytes = uint64_t{w} * h * b;
  if (bytes > in.left) return false;
  if (!out) return in.Skip(bytes);
  // Strictly larger, because generate_tile takes a remainder by picture size minus tile size.
  if (w <= larger || h <= larger) return false;
  if (!out->realloc(w, h, b)) return false;
  return in.Read(out->pixels, bytes);
}

bool ReadTileset(Reader& in, Tileset* set, uint32_t tileSize) {
  uint32_t size;
  uint8_t index;
  if (!in.U32(size) || !in.Read(&index, 1)) return false;
  if (set) {
    set->tilesize = static_cast<int32_t>(size);
    set->index = index;
  }
  for (int n = 0; n < Tileset::kSlots; ++n) {
    const int slot = kFileOrder[n];
    // The texel size is looked up by slot, not by file position: the third picture goes to slot 3
    // with 4 bytes a pixel, the seventh to slot 2 with 1.
    if (!ReadBitmap(in, kSlotBytes[slot], tileSize, set ? &set->slots[slot] : nullptr)) return false;
  }
  return true;
}

// Moves p towards q by k/256: 100 and 200 with k 128 give 150. At k 255 a rising blend stops
// short, 0 towards 255 giving 254.
inline uint8_t Mix(int32_t p, int32_t q, int32_t k) { return static_cast<uint8_t>(p + (((q - p) * k) >> 8)); }

}  // namespace

void Tileset::clear() {
  tilesize = 0;
  index = 0;
  for (Bitmap& slot : slots) slot.clear();
}

Landscape::Landscape() {
  for (int i = 0; i < 3; ++i) {
    tilesets[i].index = static_cast<uint8_t>(i);
    tilesets[i].tilesize = 64 >> i;
  }
}

Landscape::~Landscape() {
  clear();
  delete[] gTileBuffer;
  gTileBuffer = nullptr;
}

// Leaves tilesize and selected alone, so load_landscape can start with it and keep the choice made
// by set_tilesize.
void Landscape::clear() {
  std::memset(ramps, 0, sizeof ramps);
  cellsAcross = cellsDown = 0;
  control.clear();
  for (int i = 0; i < 3; ++i) {
    tilesets[i].clear();
    tilesets[i].index = static_cast<uint8_t>(i);
    tilesets[i].tilesize = 64 >> i;
  }
}

// Must come before load_landscape, which stores pictures only for the selected tileset. Sizes
// other than 64, 32 and 16 become 32. If the allocation fails, generate_tile writes nothing.
void Landscape::set_tilesize(int32_t size) {
  if (size == 64 || size == 32 || size == 16) {
    tilesize = static_cast<uint8_t>(size);
    selected = size == 64 ? 0 : size == 32 ? 1 : 2;
  } else {
    tilesize = 32;
    selected = 1;
  }
  delete[] gTileBuffer;
  gTileBuffer = new (std::nothrow) uint8_t[size_t{tilesize} * tilesize * 4];
}

// The ten bytes are five pairs of centre and parameter. Run this again after changing ramps, since
// generate_tile reads only the tables.
void Landscape::precalc_tables() {
  BuildRamp(gRampC, ramps[0], ramps[1]);
  BuildRamp(gRampB, ramps[2], ramps[3]);
  BuildRamp(gRampCover2, ramps[4], ramps[5]);
  BuildRamp(gRampA, ramps[6], ramps[7]);
  BuildRamp(gRampCover1, ramps[8], ramps[9]);
}

bool Landscape::load_landscape(const char* path) {
  clear();
  void* file = path ? gFileOpen(path, "rb") : nullptr;
  if (!file) return false;
  const long size = gFileTell(file);
  Reader in{file, size > 0 ? static_cast<uint64_t>(size) : 0};
  bool ok = false;
  uint8_t version = 0;
  if (in.Read(&version, 1) && version == 3 && in.Read(ramps, sizeof ramps)) {
    precalc_tables();
    ok = ReadBitmap(in, 4, 0, &control);
    if (ok) {
      // Neighbouring cells share border samples, so n cells need 4n + 1 texels: width 257 gives 64
      // cells. ReadBitmap has refused a size of 0, so the subtraction cannot wrap.
      cellsAcross = static_cast<int32_t>(control.width - 1) >> 2;
      cellsDown = static_cast<int32_t>(control.height - 1) >> 2;
    }
    for (int i = 0; ok && i < 3; ++i) ok = ReadTileset(in, i == selected ? &tilesets[i] : nullptr, tilesize);
  }
  gFileClose(file);
  if (!ok) clear();
  return ok;
}

// Interpolates each block of d x d pixels between its four corner samples in 16.16 fixed point.
// For size 64, d is 16, e is 4 and f is 12; corners 0 and 160 along a row give u = 655360, and at
// k = 8 the result is 5242880 >> 16 = 80.
void resample_control(const Bitmap& map, int32_t column, int32_t controlRow, int32_t channel, uint8_t* target,
                      int32_t size) {
  const int32_t d = size / 4;
  int32_t f = 16, e = 0;
  for (int32_t bits = 1; bits <= 8; ++bits) {
    if (d == (1 << bits)) {
      f = 16 - bits;
      e = bits;
    }
  }
  auto sample = [&](int32_t x, int32_t y) -> int32_t {
    return map.pixels[(size_t{static_cast<uint32_t>(y)} * map.width + static_cast<uint32_t>(x)) * 4 + channel];
  };
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t x = 4 * column + j, y = 4 * controlRow + i;
      const int32_t h00 = sample(x, y), h10 = sample(x + 1, y), h01 = sample(x, y + 1), h11 = sample(x + 1, y + 1);
      const int32_t u = (h10 - h00) * (1 << f);
      const int32_t w = (h01 - h00) * (1 << f);
      const int32_t v = ((h11 - h01) * (1 << f) - u) >> e;
      for (int32_t r = 0; r < d; ++r) {
        uint8_t* line = target + (i * d + r) * size + j * d;
        for (int32_t k = 0; k < d; ++k) line[k] = static_cast<uint8_t>((h00 * 65536 + r * w + k * (u + r * v)) >> 16);
      }
    }
  }
}

void Landscape::generate_tile(void* destination, int32_t x, int32_t y, const sTileOverlay* overlay) {
  if (!gTileBuffer || !destination) return;
  const int32_t h = tilesize;
  auto* out = static_cast<uint32_t*>(destination);
  const int32_t cy = cellsDown - 1 - y;
  const Tileset& set = tilesets[selected];
  // These range tests must come before the control reads below, which are skipped by short-circuit
  // once inside is false.
  bool inside = x >= 0 && y >= 0 && x < cellsAcross && cy >= 0 && cy < cellsDown && control.pixels;
  for (const Bitmap& slot : set.slots) inside = inside && slot.pixels && slot.width > uint32_t(h) && slot.height > uint32_t(h);
  if (inside) {
    for (int32_t dy = 1; dy <= 2; ++dy)
      for (int32_t dx = 1; dx <= 2; ++dx)
        inside = inside && control.pixels[(size_t(4 * cy + dy) * control.width + size_t(4 * x + dx)) * 4] == 255;
  }
  if (!inside) {
    for (int32_t i = 0; i < h * h; ++i) out[i] = kOutside;
    return;
  }
  Bitmap* controls[3] = {&gControl1, &gControl2, &gControl3};
  for (int c = 0; c < 3; ++c) {
    if (controls[c]->width != uint32_t(h) || controls[c]->height != uint32_t(h)) {
      if (!controls[c]->realloc(h, h, 1)) return;
    }
    resample_control(control, x, cy, c + 1, controls[c]->pixels, h);
  }
  const uint8_t* window[Tileset::kSlots];
  for (int s = 0; s < Tileset::kSlots; ++s) {
    const Bitmap& b = set.slots[s];
    // The window slides with the cell position and wraps so that it stays in the picture: at width
    // 256 and tile size 64, columns 0, 1 and 2 start at 0, 64 and 128, and column 3 at 0 again.
    const uint32_t wx = uint32_t(x) * uint32_t(h) % (b.width - h);
    const uint32_t wy = uint32_t(cy) * uint32_t(h) % (b.height - h);
    window[s] = b.pixels + (size_t{wy} * b.width + wx) * b.bpp;
  }
  const uint8_t* c1 = gControl1.pixels;
  const uint8_t* c2 = gControl2.pixels;
  const uint8_t* c3 = gControl3.pixels;
  for (int32_t r = 0; r < h; ++r) {
    // Rows are stored bottom up: the first control row lands in the buffer's last row.
    uint8_t* line = gTileBuffer + size_t(h - 1 - r) * h * 4;
    auto at = [&](int s, int32_t k) { return window[s] + (size_t(r) * set.slots[s].width + k) * set.slots[s].bpp; };
    for (int32_t span = 0; span < h; span += 16) {
      uint8_t cover1[16], cover2[16];
      bool all1Full = true, all1None = true, all2Full = true, all2None = true;
      const int32_t n = std::min<int32_t>(16, h - span);
      for (int32_t t = 0; t < n; ++t) {
        const int32_t k = span + t, ci = r * h + k;
        // The stronger of two masks decides. Two bytes multiplied and shifted by 8 give at most
        // 254, so the index stays inside the table.
        cover1[t] = std::max(gRampCover1[(*at(11, k) * c3[ci]) >> 8], gRampCover1[(*at(12, k) * c3[ci]) >> 8]);
        cover2[t] = std::max(gRampCover2[(*at(6, k) * c2[ci]) >> 8], gRampCover2[(*at(7, k) * c2[ci]) >> 8]);
        all1Full = all1Full && cover1[t] == 255;
        all1None = all1None && cover1[t] == 0;
        all2Full = all2Full && cover2[t] == 255;
        all2None = all2None && cover2[t] == 0;
      }
      for (int32_t t = 0; t < n; ++t) {
        const int32_t k = span + t, ci = r * h + k;
        uint8_t* o = line + size_t(k) * 4;
        o[0] = 0;
        const int32_t rA = gRampA[(*at(10, k) * c1[ci]) >> 8];
        const int32_t rB = gRampB[(*at(5, k) * c1[ci]) >> 8];
        const int32_t rC = gRampC[(*at(2, k) * c1[ci]) >> 8];
        for (int ch = 1; ch <= 3; ++ch) {
          const uint8_t top = all1Full || !all1None ? Mix(at(9, k)[ch], at(8, k)[ch], rA) : 0;
          uint8_t value;
          if (all1Full) {
            value = top;
          } else {
            // Cover2 lays middle over bottom, and cover1 lays top over that. A layer set to 0
            // because its span is fully hidden or absent is not read by the branches that follow.
            const uint8_t middle = all2None ? 0 : Mix(at(4, k)[ch], at(3, k)[ch], rB);
            const uint8_t bottom = all2Full ? 0 : Mix(at(1, k)[ch], at(0, k)[ch], rC);
            uint8_t under;
            if (all2Full)
              under = middle;
            else if (all2None)
              under = bottom;
            else
              under = Mix(bottom, middle, cover2[t]);
            value = all1None ? under : Mix(under, top, cover1[t]);
          }
          o[ch] = value;
        }
      }
    }
  }
  const uint32_t* tile = reinterpret_cast<const uint32_t*>(gTileBuffer);
  const bool laid = overlay && overlay->texture && overlay->width && overlay->height &&
                    (overlay->bpp == 2 || overlay->bpp == 4);
  if (!overlay || !overlay->texture) {
    std::memcpy(out, tile, size_t(h) * h * 4);
    return;
  }
  if (!laid) return;  // a texel size an overlay cannot have: nothing is written
  const int32_t n = h - 1;
  const uint32_t flags = overlay->flags;
  const bool mirrored = flags & 0x40;
  // Whole steps without filtering: a 256 wide texture on a 64 pixel tile uses every fourth texel,
  // and one narrower than the tile has step 0.
  const uint32_t stepX = overlay->width / h, stepY = overlay->height / h;
  for (int32_t i = 0; i < h; ++i) {
    for (int32_t j = 0; j < h; ++j) {
      int32_t row, col;
      // The first set flag of 0x08, 0x10 and 0x20 decides the turn, and 0x40 selects its mirrored
      // form. Only the ground is turned; overlay texels follow i and j. With 0x08 alone and n =
      // 63, output row 0, column 0 takes tile row 63, column 0.
      if (flags & 0x08) {
        row = mirrored ? n - i : n - j;
        col = mirrored ? j : i;
      } else if (flags & 0x10) {
        row = mirrored ? n - j : n - i;
        col = mirrored ? n - i : n - j;
      } else if (flags & 0x20) {
        row = mirrored ? i : j;
        col = mirrored ? n - j : n - i;
      } else {
        row = mirrored ? j : i;
        col = mirrored ? i : j;
      }
      const uint8_t* src = reinterpret_cast<const uint8_t*>(tile + row * h + col);
      uint8_t* dst = reinterpret_cast<uint8_t*>(out + i * h + j);
      const size_t texel = size_t(i) * stepY * overlay->width + size_t(j) * stepX;
      int32_t value[4], opacity;
      if (overlay->bpp == 2) {
        const uint16_t v = static_cast<const uint16_t*>(overlay->texture)[texel];
        // Each four-bit field moves to the top of its byte: 0xF80F gives 240, 128, 0 and opacity
        // 240. That is the largest opacity, so some ground still shows through.
        value[1] = (v >> 8) & 0xF0;
        value[2] = (v >> 4) & 0xF0;
        value[3] = v & 0xF0;
        opacity = (v & 0x0F) << 4;
      } else {
        const uint8_t* v = static_cast<const uint8_t*>(overlay->texture) + texel * 4;
        value[1] = v[3];
        value[2] = v[2];
        value[3] = v[1];
        opacity = v[0];
      }
      dst[0] = 0;
      for (int k = 1; k <= 3; ++k) dst[k] = static_cast<uint8_t>(src[k] + (((value[k] - src[k]) * opacity) >> 8));
    }
  }
}
