// Loading V3E2 models, checks included: a terrain of about 2 MB and a ride of 200 nodes, each
// against a plain read of the same bytes. Best of five runs. Usage: model_load_bench
// The files are made by the content kit in a temporary folder and removed afterwards.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/models/v3e2.h"
#include "host/arena.h"
#include "tests/kit/models.h"

namespace {

void* ArenaAllocate(uint32_t bytes) { return kvl::ArenaAlloc(bytes); }
void ArenaRelease(void*& block) {
  kvl::ArenaFree(block);
  block = nullptr;
}

std::vector<uint8_t> Terrain() {
  kvl::kit::Mesh mesh("land");
  mesh.Texture({"grass.tga"});
  kvl::kit::Terrain land;
  // A node holds at most 32768 render vertices and faces together and the model 65535 normals:
  // the land grid fills one node, a second node of ground tiles and a long path bring the file
  // to about 2 MB.
  land.across = 64;
  land.down = 64;
  for (uint32_t i = 0; i < 65 * 65; ++i) land.heights.push_back(static_cast<float>(i % 17));
  mesh.Node("root").Land(land);
  mesh.Node("tiles", "root");
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 60; ++c) {
      const float x = static_cast<float>(c), z = static_cast<float>(r);
      mesh.Quad("tiles", {x, 1, z}, {x, 1, z + 1}, {x + 1, 1, z + 1}, {x + 1, 1, z}, 0);
    }
  }
  kvl::kit::Shape path;
  for (int p = 0; p < 40000; ++p) path.points.push_back({static_cast<float>(p), 0, 0});
  mesh.AddShape(path);
  return mesh.Bytes();
}

std::vector<uint8_t> Ride() {
  kvl::kit::Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("n0");
  for (int n = 0; n < 200; ++n) {
    const std::string name = "n" + std::to_string(n);
    if (n) mesh.Node(name, "n" + std::to_string((n - 1) / 2), {1, 0, 0});
    mesh.Box(name, {0, 0, 0}, {1, 1, 1}, 1, wood);
  }
  return mesh.Bytes();
}

void Measure(const char* what, const std::filesystem::path& path) {
  const std::string name = path.string();
  const auto bytes = std::filesystem::file_size(path);
  std::vector<char> buffer(bytes);
  bool read = true;
  const double plain = BestOf(5, [&] {
    FILE* file = std::fopen(name.c_str(), "rb");
    read = read && file && std::fread(buffer.data(), 1, bytes, file) == bytes;
    if (file) std::fclose(file);
  });
  BenchCheck(read, "%s: the plain read of %s failed", what, name.c_str());
  bool loaded = true;
  const double load = BestOf(5, [&] {
    tag_sV3E2Header* model = LoadV3E2Header(name.c_str(), 2);
    loaded = loaded && model;
    FreeV3E2Header(model);
  });
  BenchCheck(loaded, "%s: the model loader refused %s", what, name.c_str());
  std::printf("%-8s %9llu bytes  read %8.3f ms  load %8.3f ms  (%.1fx)\n", what,
              static_cast<unsigned long long>(bytes), plain * 1e3, load * 1e3, load / plain);
}

}  // namespace

int main() {
  gMalloc = ArenaAllocate;
  gFree = ArenaRelease;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("model_load_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::pair<const char*, std::vector<uint8_t>> models[] = {{"terrain", Terrain()}, {"ride", Ride()}};
  for (const auto& [what, bytes] : models) {
    const auto path = folder / (std::string(what) + ".md2");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Measure(what, path);
  }
  std::filesystem::remove_all(folder);
  return BenchStatus();
}
