// Height maps of a level with 60 ride types, generated (cold) against read back from their caches
// (warm), and LLCC_DrawLine laying a 100-cell path line with all its passes against a 16 ms frame.
// Cold means no cache is there: every map is made from its ride's poses and its cache file written.
// The maps and the cache files must hash to the digests recorded here, so a faster run that skipped
// work or changed a byte fails. Usage: map_edit_bench.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "game/world/map_cell.h"
#include "game/world/ride_height_maps.h"
#include "game/world/world.h"
#include "host/game_paths.h"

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

// FNV-1a over bytes, enough to tell one set of maps from another.
struct Digest {
  uint64_t value = 0xcbf29ce484222325ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
  }
};

// What a map holds, without its arena offsets (which differ from run to run).
void AddMap(Digest& digest, const sRideHeightMap& map) {
  const uint16_t head[4] = {map.version, map.magic, map.width, map.depth};
  digest.Add(head, sizeof head);
  digest.Add(map.box, sizeof map.box);
  digest.Add(HeightMapTexels(&map), 27u * map.width * map.depth);
}

// The digests of the 60 maps and of their 60 cache files, from the generator these figures started with.
constexpr uint64_t kMapsDigest = 0x45c3b7e01bb205aeull, kFilesDigest = 0xce3d32233a9c8da9ull;

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvl-map-edit-bench";
  std::filesystem::remove_all(folder);
  kvl::config().userFolder = folder;
  constexpr int kRides = 60;
  // Counts the maps made or read, and hashes them when asked.
  const auto level = [&](Digest* digest) {
    // A level's ride types are loaded with one listing per folder, as the game loads them.
    const kvl::ListingScope listings;
    int made = 0;
    for (int r = 0; r < kRides; ++r) {
      const uint32_t w = 2 + r % 5, d = 2 + r % 4;
      const std::string cache = "data:rides:ride" + std::to_string(r) + ".hmp";
      if (sRideHeightMap* map = GetRideHeightMap(Ride(r, w, d), w, d, cache.c_str(), nullptr, 0)) {
        if (digest) AddMap(*digest, *map);
        FreeRideHeightMap(map);
        ++made;
      }
    }
    return made;
  };
  // Each cold run starts with the caches gone; removing them is not part of the time. The runs alternate
  // between the caller alone and the caller helped by the rasterising threads; the helped runs come last.
  const int workers = gRideHeightMapWorkers;
  double cold = 1e9, alone = 1e9;
  for (int run = 0; run < BenchRuns(5); ++run) {
    for (const int helpers : {0, workers}) {
      gRideHeightMapWorkers = helpers;
      std::filesystem::remove_all(folder);
      const auto start = std::chrono::steady_clock::now();
      level(nullptr);
      double& best = helpers ? cold : alone;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  // The files the last cold run wrote, in ride order.
  Digest files;
  int written = 0;
  for (int r = 0; r < kRides; ++r) {
    std::ifstream in(folder / "data" / "rides" / ("ride" + std::to_string(r) + ".hmp"), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || bytes.empty()) continue;
    files.Add(bytes.data(), bytes.size());
    ++written;
  }
  const double warm = BestOf(5, [&] { level(nullptr); });
  std::printf("height maps, %d ride types: cold %.2f ms (%.2f ms without threads), warm %.2f ms\n", kRides,
              cold * 1e3, alone * 1e3, warm * 1e3);
  // The maps as made from nothing, and as read back from the caches, outside the timed runs.
  std::filesystem::remove_all(folder);
  Digest made, read;
  const int madeCount = level(&made), readCount = level(&read);
  std::printf("height maps digest %016" PRIx64 ", cache files digest %016" PRIx64 "\n", made.value, files.value);
  if (written != kRides || madeCount != kRides || readCount != kRides) {
    std::fprintf(stderr, "map_edit_bench: %d cache files written, %d maps made, %d read back, of %d\n", written,
                 madeCount, readCount, kRides);
    return 1;
  }
  if (made.value != kMapsDigest || files.value != kFilesDigest || read.value != made.value) {
    std::fprintf(stderr, "map_edit_bench: the height maps changed (maps %016" PRIx64 ", read back %016" PRIx64
                 ", files %016" PRIx64 "; expected %016" PRIx64 " and %016" PRIx64 ")\n",
                 made.value, read.value, files.value, kMapsDigest, kFilesDigest);
    return 1;
  }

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
