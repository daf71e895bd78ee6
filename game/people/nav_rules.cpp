#include <algorithm>
#include <cstdlib>

#include "game/people/peep.h"
#include "game/people/vehicle.h"
#include "game/people/walker_registry.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/world.h"

NavRules gVehNavRules = implement_nav_rulesA2B;

namespace {

bool W(int32_t x, int32_t y, uint8_t side, uint32_t mode) {
  return MAP_wall_in_way(static_cast<uint8_t>(x), static_cast<uint8_t>(y), side, mode);
}

}  // namespace

int32_t map_fn(uint32_t cx, uint32_t cy) {
  if (cx >= 128 || cy >= 128) return -1;
  return static_cast<int32_t>(1 + cx + 128 * cy);
}

int implement_nav_rulesA2B(int32_t from, int32_t to, uint32_t mode) {
  const int32_t fx = (from - 1) & 127, fy = (from - 1) >> 7;
  const int32_t tx = (to - 1) & 127, ty = (to - 1) >> 7;
  if (std::abs(fx - tx) > 1 || std::abs(fy - ty) > 1) return 0;
  if (to == -1) return 0;
  const int dx = tx - fx, dy = ty - fy;
  if (dx == 0 && dy == 0) return 1;
  if (dx == 0) return dy < 0 ? !W(fx, fy, 0, mode) : !W(fx, fy, 2, mode);
  if (dy == 0) return dx > 0 ? !W(fx, fy, 1, mode) : !W(fx, fy, 3, mode);
  if (dx > 0 && dy < 0) {  // north-east
    if (!W(fx, fy, 0, mode) && !W(fx, fy - 1, 1, mode)) return 1;
    if (W(fx, fy, 1, mode)) return 0;
    return !W(fx + 1, fy, 0, mode);
  }
  if (dx > 0) {  // south-east
    if (!W(fx, fy, 1, mode) && !W(fx + 1, fy, 2, mode)) return 1;
    if (W(fx, fy, 2, mode)) return 0;
    return !W(fx, fy + 1, 1, mode);
  }
  if (dy > 0) {  // south-west
    if (!W(fx, fy, 2, mode) && !W(fx, fy + 1, 3, mode)) return 1;
    if (W(fx, fy, 3, mode)) return 0;
    return !W(fx - 1, fy, 2, mode);
  }
  // north-west
  if (!W(fx, fy, 0, mode) && !W(fx, fy - 1, 3, mode)) return 1;
  if (W(fx, fy, 3, mode)) return 0;
  return !W(fx - 1, fy, 0, mode);
}

void callback_collision_candidates(Vehicle& v, int32_t range, NeighbourFn fn) {
  CMap* map = MAP_World();
  if (!map) return;
  const int32_t n = WrapAdd(range, 0xFFFF) >> 16;
  const int32_t cx = v.pos.x >> 16, cy = v.pos.y >> 16;
  const int64_t reach = range >> 8;
  int calls = 0;
  // Only cells of the map can hold walkers: a loaded walker's reach may span far more.
  const int32_t x0 = std::max(cx - n, 0), x1 = std::min(cx + n, kMapEdge - 1);
  const int32_t y0 = std::max(cy - n, 0), y1 = std::min(cy + n, kMapEdge - 1);
  // A walker stands in the cell of its position (CThing::Move keeps them together), so a row or
  // column of cells lying wholly out of reach holds no one near enough and is passed over.
  const int64_t px = v.pos.x >> 8, py = v.pos.y >> 8;
  const auto within = [reach](int32_t cell, int64_t at) {
    const int64_t low = int64_t{cell} * 256, high = low + 255;
    const int64_t gap = at < low ? low - at : at > high ? at - high : 0;
    return gap < reach;
  };
  for (int32_t y = y0; y <= y1; ++y) {
    if (!within(y, py)) continue;
    for (int32_t x = x0; x <= x1; ++x) {
      if (!within(x, px)) continue;
      CMapCell* cell = map->GetMapCell(x, y);
      if (!cell) continue;
      int guard = 0;
      // The cell's list is walked in the thing table's compact copy of the things' links and
      // places; the walker's entry is looked up only for one near enough.
      for (ThingId id = cell->GetWho(); id && id < kThingArraySize && guard < kThingArraySize; ++guard) {
        const CThingPlace& place = gThingPlaces[id];
        const ThingId at = id;
        id = place.mapChild;
        if (!CThing::IsWalker(place.model)) continue;
        const int64_t dx = int64_t{place.x} - px;
        const int64_t dy = int64_t{place.y} - py;
        const int64_t d2 = dx * dx + dy * dy;
        if (d2 == 0 || d2 >= reach * reach) continue;
        CPeep* other = PEOPLE_PeepOf(at);
        if (!other || &other->pilot == &v) continue;
        fn(v, other->pilot);
        if (++calls == 5) return;
      }
    }
  }
}

void callback_obstacle_candidates(Vehicle&, int32_t, ObstacleFn) {}
