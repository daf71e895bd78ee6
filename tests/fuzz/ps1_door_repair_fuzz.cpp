// A saved park's cells and doors as bytes: the first twelve give the ride, its old doors and the
// doors wanted, the rest fill a 12 x 12 patch of the map at the corner the first byte picks (cell
// mode, parent, links and direction). The repair touches only cells of the map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/save/ps1_door_repair.h"
#include "game/world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  static std::unique_ptr<CMap> map = [] {
    auto m = std::make_unique<CMap>();
    m->Init();
    return m;
  }();
  for (int i = 0; i < kMapCells; ++i) {
    CMapCell& c = map->mMapCells[i];
    c.mType = CELL_GRASS;
    c.mParentID = 0;
    c.mNeighbours = c.mDirection = 0;
    c.mFlags = 0;
    map->mTrackCells[i].mType = CELL_GRASS;
  }
  auto word = [&](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
  const int corner = data[0] & 3;
  const int ox = (corner & 1) ? 116 : 0, oy = (corner & 2) ? 116 : 0;
  const uint16_t ride = static_cast<uint16_t>(1 + ox + 128 * oy + (data[1] % 144) % 12 + 128 * ((data[1] % 144) / 12));
  static const int32_t kModes[] = {CELL_GRASS, CELL_PATH, CELL_QUEUE, CELL_RIDE, CELL_RIDE_ENTRANCE, CELL_RIDE_EXIT};
  for (size_t i = 12, cell = 0; i + 2 < size && cell < 144; i += 3, ++cell) {
    CMapCell& c = *map->GetMapCell(ox + static_cast<int>(cell % 12), oy + static_cast<int>(cell / 12));
    c.mType = static_cast<CELL_MODES>(kModes[data[i] % 6]);
    c.mParentID = (data[i] & 0x80) ? ride : 0;
    c.mNeighbours = data[i + 1];
    c.mDirection = data[i + 2];
  }
  ps1repair::Ps1RepairGrid grid(*map);
  const ps1repair::Doors wanted{word(6), data[8], word(9), data[11]};
  const ps1repair::Result r = ps1repair::RepairPs1RideDoors(grid, ride, word(2), word(4), wanted);
  if (r.status > 2) std::abort();
  for (uint16_t cell : grid.Touched())
    if (cell < 1 || cell > kMapCells) std::abort();
  return 0;
}
