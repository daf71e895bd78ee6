// Building a console character's model pack against a plain skinning loop of the same size: every vertex
// of every frame of one skeletal clip, each vertex on two bones. The pack is streamed to a file in a
// temporary folder as the conversion writes it; the peak resident memory of the build is printed beside
// the pack's size. "memory" builds the pack in memory instead (the whole pack held as the game reads it).
// Usage: ps2_pack_bench [vertices [last frame [memory]]]   (65535 and 9999 by default)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/ps2/ps2_convert.h"
#include "bench/bench_timing.h"

using namespace kvl::assets;

namespace {

// Peak resident memory of this process so far, in MiB.
long PeakMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t vertices = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : BenchSize(65535u, 3000u);
  const uint32_t last = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : BenchSize(9999u, 99u);
  const bool inMemory = argc > 3 && std::strcmp(argv[3], "memory") == 0;
  if (vertices < 3 || vertices > 65535 || last > 9999 || (argc > 3 && !inMemory)) {
    std::fprintf(stderr, "usage: %s [vertices 3..65535 [last frame 0..9999 [memory]]]\n", argv[0]);
    return 2;
  }

  Ps2Mps model;
  model.meshCount = 1;
  model.bones = {"root", "arm"};
  model.parents = {-1, 0};
  model.meshFirst = {0};
  model.meshVertices = {vertices};
  model.skin.resize(vertices);
  for (uint32_t v = 0; v < vertices; ++v) {
    const float x = static_cast<float>(v % 256) / 64, z = static_cast<float>(v / 256) / 64;
    model.skin[v].rest[0] = x;
    model.skin[v].rest[2] = z;
    model.skin[v].influences = {{0, 0.75f, {x, 0, z}}, {1, 0.25f, {x, 0, z - 1}}};
  }
  for (uint32_t t = 0; t + 2 < vertices; t += 3) {
    Ps2Triangle triangle;
    for (uint32_t k = 0; k < 3; ++k) triangle.corners[k].vertex = t + k;
    triangle.texture = "body";
    model.triangles.push_back(triangle);
  }
  Ps2Clip clip;
  clip.skeletal = true;
  clip.length = last;
  clip.tracks.resize(2);
  clip.tracks[0].bone = 0;
  clip.tracks[0].positions = {{0, {0, 0, 0}}, {static_cast<uint16_t>(last), {3, 0, 0}}};
  clip.tracks[1].bone = 1;
  clip.tracks[1].rotations = {{0, {0, 0, 0, 1}}, {static_cast<uint16_t>(last), {0, 0, 0.7071f, 0.7071f}}};
  const Ps2Aps set{{clip}};

  char folder[] = "/tmp/ps2_pack_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path = std::string(folder) + "/figure.p2m";
  const long before = PeakMiB();
  kvl::Ps2Pack pack;
  std::vector<std::string> notes;
  std::string error;
  bool built = false;
  const double build = BestOf(1, [&] {
    built = inMemory ? BuildPs2Pack(model, set, {}, {}, pack, notes, error)
                     : BuildPs2PackFile(model, set, {}, {}, path, pack, notes, error);
  });
  const long peak = PeakMiB();
  const uint64_t values = 3ull * vertices * (last + 1);
  const uint64_t frameValues = 3ull * vertices;
  // Every 997th stored value, read back frame by frame from the file (or taken from memory), for the
  // comparison with the plain loop; neither side holds the whole set of frames.
  constexpr uint64_t kStep = 997;
  std::vector<int16_t> stored, frame(frameValues);
  if (built && !inMemory) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(std::filesystem::file_size(path) - 2 * values));
    for (uint64_t f = 0; f <= last && in; ++f) {
      in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(2 * frameValues));
      for (uint64_t i = (kStep - (f * frameValues) % kStep) % kStep; i < frameValues; i += kStep) stored.push_back(frame[i]);
    }
    if (!in) built = false, error = "the pack file is short";
  }
  if (built && inMemory)
    for (uint64_t i = 0; i < pack.frameData.size(); i += kStep) stored.push_back(pack.frameData[i]);
  std::filesystem::remove_all(folder);
  if (!built || stored.size() != (values + kStep - 1) / kStep) {
    std::fprintf(stderr, "refused: %s\n", error.c_str());
    return 1;
  }

  // The plain loop: the same two samples per frame, then a weighted sum per vertex into int16.
  std::vector<int16_t> plain;
  plain.reserve(stored.size());
  double sum = 0;
  const double loop = BestOf(1, [&] {
    for (uint32_t f = 0; f <= last; ++f) {
      const ps2::Xform a = ps2::Sample(clip.tracks[0], static_cast<float>(f));
      const ps2::Xform b = ps2::Sample(clip.tracks[1], static_cast<float>(f));
      int16_t* out = frame.data();
      for (uint32_t v = 0; v < vertices; ++v) {
        const auto& in = model.skin[v].influences;
        for (int c = 0; c < 3; ++c) {
          const float pa = in[0].offset[0] * a.m[c] + in[0].offset[1] * a.m[3 + c] + in[0].offset[2] * a.m[6 + c] + a.t[c];
          const float pb = in[1].offset[0] * b.m[c] + in[1].offset[1] * b.m[3 + c] + in[1].offset[2] * b.m[6 + c] + b.t[c];
          out[3 * v + c] = static_cast<int16_t>(std::lround((pa * 0.75f + pb * 0.25f) / pack.scale));
        }
      }
      for (uint64_t i = (kStep - (f * frameValues) % kStep) % kStep; i < frameValues; i += kStep) plain.push_back(frame[i]);
    }
  });
  for (size_t i = 0; i < stored.size(); ++i) sum += std::abs(plain[i] - stored[i]);
  std::printf("%u vertices, %u frames (%llu values, %.0f MiB of frames)\n", vertices, last + 1,
              static_cast<unsigned long long>(values), values * 2.0 / (1 << 20));
  std::printf("%-28s %8.3f s   peak resident %ld MiB (%ld MiB before the build)\n",
              inMemory ? "BuildPs2Pack (in memory)" : "BuildPs2PackFile", build, peak, before);
  std::printf("%-28s %8.3f s\n", "plain skinning loop", loop);
  std::printf("mean difference on a sample of values: %.3f steps\n", sum / static_cast<double>(stored.size()));
  return 0;
}
