// Landscape files from outside: read at each tile size, then every cell's tile painted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/file_callbacks.h"
#include "engine/terrain/landscape.h"
#include "tests/fuzz/fuzz_support.h"

// Serves the bytes after the first as the landscape file and, when it loads, paints its cells into
// one reused tile buffer, at most 40 counted each way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const kvl::fuzz::MemoryInputFiles files(data + 1, size - 1);
  Landscape land;
  // The remainder 0, 1 or 2 gives tiles of 16, 32 or 64.
  land.set_tilesize(16 << (data[0] % 3));
  if (land.load_landscape("base.lnd")) {
    std::vector<uint32_t> tile(size_t{land.tilesize} * land.tilesize);
    std::vector<uint32_t> overlay(64 * 64, 0x80808080);
    sTileOverlay cover = {overlay.data(), 64, 64, 4, data[0] & 0x78u};
    const int32_t across = land.cellsAcross < 40 ? land.cellsAcross : 40;
    const int32_t down = land.cellsDown < 40 ? land.cellsDown : 40;
    // Starting at -1 asks for cells outside the map.
    for (int32_t y = -1; y <= down; ++y)
      for (int32_t x = -1; x <= across; ++x) land.generate_tile(tile.data(), x, y, (x + y) & 1 ? &cover : nullptr);
  }
  return 0;
}
