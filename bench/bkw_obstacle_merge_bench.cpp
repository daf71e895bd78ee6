// Baking a world's obstacles into its terrain: a 128 x 128 land with 50 obstacles of 1200 faces each
// (together just under the 65535 faces a terrain mesh holds), merged (the coverage rasters are the hot
// loop) against reading and writing the same terrain wad.
// Each figure is the best of three runs; the peak memory is the process's own.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "bench/bench_timing.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/models.h"

namespace {

using namespace kvl;

// Two nodes of 300 small quads over a 3 x 3 cell patch at (x, z), standing on the land.
kit::BkwKitObstacle Obstacle(int k, int x, int z) {
  kit::Mesh mesh("rock");
  const uint16_t t = mesh.Texture({"rock" + std::to_string(k % 5) + ".tga"});
  mesh.Node("rock");
  for (int n = 0; n < 2; ++n) {
    const std::string name = "part" + std::to_string(n);
    mesh.Node(name, "rock");
    for (int q = 0; q < 300; ++q) {
      const float fx = static_cast<float>(x) + static_cast<float>(q % 20) * 0.14f;
      const float fz = static_cast<float>(z) + static_cast<float>(q / 20) * 0.19f;
      const float y = 0.2f + 0.1f * static_cast<float>(n);
      mesh.Quad(name, {fx, y, fz}, {fx, y, fz + 0.2f}, {fx + 0.2f, y, fz + 0.2f}, {fx + 0.2f, y, fz}, t);
    }
  }
  kit::BkwKitObstacle obstacle;
  obstacle.stem = "rock";
  obstacle.settings.offX = x;
  obstacle.settings.offY = z;
  obstacle.settings.shape = {"XXX", "XXX", "XXX"};
  obstacle.mesh = mesh.Bytes();
  obstacle.textures = {{"textures/rock" + std::to_string(k % 5) + ".tga", std::vector<uint8_t>(1024, uint8_t(k))}};
  return obstacle;
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  kit::Mesh land("base");
  land.Texture({"grass.tga"});
  land.Node("Base");
  kit::Terrain grid;
  grid.across = grid.down = 128;
  land.Land(grid, false).HeaderFlags(2);
  const std::vector<assets::BkwWadMember> terrain = {{"base.md2", land.Bytes()},
                                                     {"base.map", kit::BkwBaseMap(128, 128)},
                                                     {"textures/grass.tga", std::vector<uint8_t>(1024, 1)},
                                                     {"textures/qickload.txt", {}}};
  std::vector<assets::BkwObstacle> obstacles;
  for (int k = 0; k < 50; ++k) {
    obstacles.push_back({"rock" + std::to_string(k),
                         kit::BkwObstacleMembers(Obstacle(k, 4 + (k % 7) * 17, 4 + (k / 7) * 17))});
  }
  const long before = PeakKiB();

  bool merged = false;
  assets::BkwObstacleReport report;
  std::vector<assets::BkwWadMember> result;
  std::string error;
  const double merge = BestOf(3, [&] {
    result = terrain;
    merged = assets::MergeBkwObstacles(result, obstacles, nullptr, report, error);
  });
  const long afterMerge = PeakKiB();

  size_t wadBytes = 0, read = 0;
  const double wad = BestOf(3, [&] {
    const std::vector<uint8_t> bytes = assets::BuildBkwWad(result);
    std::vector<assets::BkwWadMember> back;
    std::string message;
    if (assets::ReadBkwWad(bytes, back, message)) read = back.size();
    wadBytes = bytes.size();
  });

  int placed = 0, hidden = 0;
  for (const assets::BkwObstacleResult& r : report.results) {
    placed += r.nodes > 0;
    hidden += r.madeHidden;
  }
  if (!merged || placed != 50 || hidden == 0 || read != result.size()) {
    std::fprintf(stderr, "the work did not happen: %s; %d of 50 obstacles placed, %d cells hidden, %zu read\n",
                 merged ? "merged" : error.c_str(), placed, hidden, read);
    return 1;
  }
  std::printf("merge of 50 obstacles (60000 faces) %8.3f s, %d cells hidden\n", merge, hidden);
  std::printf("terrain wad written and read again   %8.3f s (%zu bytes)\n", wad, wadBytes);
  std::printf("merge / wad %8.2f\n", merge / wad);
  std::printf("peak memory %ld KiB before the merge, %ld KiB after it\n", before, afterMerge);
  return 0;
}
