// A terrain in the arena for the terrain tests: the height-field record, its heights and cells,
// a texture table whose records refer to test texture entries, and a camera.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/render_memory.h"
#include "engine/draw/texture_entry.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/hfield.h"
#include "host/arena.h"

// Lays out a small height field in the arena, linked by offsets as the engine reads it. The
// constructor takes zeroed blocks for the record, heights and cells, so a new terrain is flat, and
// the destructor gives them back. Textures adds a chain from table entry to record to reference to
// texture entry. PlaceCamera stands apart and sets the global matrices.
struct TerrainFixture {
  TerrainFixture(int across, int down, float cell = 1, float originX = 0, float originZ = 0) {
    record = static_cast<sHField*>(kvl::ArenaAllocZeroed(sizeof(sHField)));
    heights = static_cast<float*>(kvl::ArenaAllocZeroed(sizeof(float) * (across + 1) * (down + 1)));
    cells = static_cast<sHFieldQuad*>(kvl::ArenaAllocZeroed(sizeof(sHFieldQuad) * across * down));
    // Vertices outnumber cells by one each way: 4 by 3 cells have 20 vertices and 12 cells. Both
    // counts must fit 16 bits.
    record->vertexCount = static_cast<uint16_t>((across + 1) * (down + 1));
    record->cellCount = static_cast<uint16_t>(across * down);
    record->originX = originX;
    record->originZ = originZ;
    record->cellX = record->cellZ = cell;
    record->across = across;
    record->down = down;
    record->lowest = 0;
    record->highest = 4;
    record->heights = kvl::ArenaOffset(heights);
    record->cells = kvl::ArenaOffset(cells);
  }
  ~TerrainFixture() {
    kvl::ArenaFree(record);
    kvl::ArenaFree(heights);
    kvl::ArenaFree(cells);
    if (table) kvl::ArenaFree(table);
    for (void* r : records) kvl::ArenaFree(r);
  }
  // Texture index i of the cells refers to textures[i].
  void Textures(int count) {
    textures.clear();
    table = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(8 * count));
    for (int i = 0; i < count; ++i) {
      textures.push_back(std::make_unique<CTextureEntry>());
      textures.back()->Create(8, 0);
      references.push_back(textures.back().get());
    }
    // A second loop, because the records keep addresses of elements of references, and push_back
    // may move those elements while the vector still grows.
    for (int i = 0; i < count; ++i) {
      auto* r = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(24));
      CTextureEntry** reference = &references[i];
      std::memcpy(r + 16, &reference, sizeof reference);
      records.push_back(r);
      const uint32_t offset = kvl::ArenaOffset(r);
      // Table entries are 8 bytes with the record's arena offset in the second half, so entry 2
      // has it at byte 20.
      std::memcpy(table + 8 * i + 4, &offset, 4);
    }
    textureCount = count;
  }
  // Row by row along x: with across 4, Cell(1, 2) is cells[9]. The indices are not checked.
  sHFieldQuad& Cell(int x, int z) { return cells[z * record->across + x]; }

  sHField* record;
  float* heights;
  sHFieldQuad* cells;
  uint8_t* table = nullptr;
  uint32_t textureCount = 0;
  std::vector<std::unique_ptr<CTextureEntry>> textures;
  std::vector<CTextureEntry*> references;
  std::vector<void*> records;
};

// The camera at eye looking at target: the view matrix holds the camera's placement.
inline void PlaceCamera(_D3DVECTOR eye, _D3DVECTOR target) {
  // Set up only once per process, so later calls reuse the same globals.
  if (!gei_MathUnit) Matrix_Init();
  if (!gei_Clipping) Clipping_Init();
  gScreenMatrix.m[0] = 1.5f;  // a 4:3 game picture
  gei_ProjectionMatrix.Projection(0.1f, 1000, 90);
  CMatrix look;
  look.View(eye, target, {0, 1, 0}, 0);
  look.Inverse();
  *gei_ViewMatrix = look;
  PreprocessMatrices();
}
