// Height maps of a level with 60 ride types, generated (cold) against read back from their caches
// (warm), and LLCC_DrawLine laying a 100-cell path line with all its passes against a 16 ms frame.
// Usage: map_edit_bench.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/world/map_cell.h"
#include "game/world/ride_height_maps.h"
#include "game/world/world.h"
#include "base/config.h"

namespace {

// A ride of steps and a spinning arm: 40 poses of a few hundred triangles each.
RideHeightSource Ride(int seed, uint32_t width, uint32_t depth) {
  RideHeightSource source;
  source.animated = true;
  source.poses = [=](const std::function<void(const std::vector<RideTriangle>&)>& pose) {
    std::vector<RideTriangle> triangles;
    for (int frame = 0; frame < 40; ++frame) {
      triangles.clear();
      for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>((i * 7 + seed + frame) % (10 * width));
        const float z = static_cast<float>((i * 13 + seed) % (10 * depth));
        const float y = static_cast<float>((i + frame) % 60);
        triangles.push_back({{{x, y, z}, {x + 4, y + 3, z}, {x, y + 1, z + 4}}});
      }
      pose(triangles);
    }
  };
  return source;
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvl-map-edit-bench";
  std::filesystem::remove_all(folder);
  kvl::config().userFolder = folder;
  const auto level = [&](bool report) {
    for (int r = 0; r < 60; ++r) {
      const uint32_t w = 2 + r % 5, d = 2 + r % 4;
      const std::string cache = "data:rides:ride" + std::to_string(r) + ".hmp";
      if (sRideHeightMap* map = GetRideHeightMap(Ride(r, w, d), w, d, cache.c_str(), nullptr, 0)) FreeRideHeightMap(map);
    }
    (void)report;
  };
  const double cold = BestOf(3, [&] {
    std::filesystem::remove_all(folder);
    level(false);
  });
  const double warm = BestOf(5, [&] { level(false); });
  std::printf("height maps, 60 ride types: cold %.2f ms, warm %.2f ms\n", cold * 1e3, warm * 1e3);

  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  const double line = BestOf(5, [&] {
    for (int32_t op : {135, 1, 128, 130, 133, 134, 131, 129}) {
      int x1 = 110, y1 = 20;
      LLCC_DrawLine(op, 10, 20, &x1, &y1);
    }
    int x1 = 110, y1 = 20;
    LLCC_DrawLine(50, 10, 20, &x1, &y1);
  });
  std::printf("a 100-cell path line, laid and deleted: %.3f ms (%.1f%% of a 16 ms frame)\n", line * 1e3,
              line * 1e3 / 16.0 * 100.0);
  std::filesystem::remove_all(folder);
  return 0;
}
