// Building a console character's model pack against a plain skinning loop of the same size: every vertex
// of every frame of one skeletal clip, each vertex on two bones. The pack builder also keeps the frames
// in floating point until the scale is known (about 12 GiB at the full size), so smaller sizes can be
// given. Usage: ps2_pack_bench [vertices [last frame]]   (65535 and 9999 by default)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/ps2_convert.h"
#include "bench/bench_timing.h"

using namespace kvl::assets;

int main(int argc, char** argv) {
  const uint32_t vertices = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : BenchSize(65535u, 3000u);
  const uint32_t last = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : BenchSize(9999u, 99u);
  if (vertices < 3 || vertices > 65535 || last > 9999) {
    std::fprintf(stderr, "usage: %s [vertices 3..65535 [last frame 0..9999]]\n", argv[0]);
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

  kvl::Ps2Pack pack;
  std::vector<std::string> notes;
  std::string error;
  const double build = BestOf(1, [&] {
    if (!BuildPs2Pack(model, set, {}, {}, pack, notes, error)) std::fprintf(stderr, "refused: %s\n", error.c_str());
  });
  const uint64_t values = 3ull * vertices * (last + 1);
  if (pack.frameData.size() != values) {
    std::fprintf(stderr, "the pack holds %zu frame values, not %llu\n", pack.frameData.size(),
                 static_cast<unsigned long long>(values));
    return 1;
  }

  // The plain loop: the same two samples per frame, then a weighted sum per vertex into int16.
  std::vector<int16_t> plain(values);
  double sum = 0;
  const double loop = BestOf(1, [&] {
    for (uint32_t f = 0; f <= last; ++f) {
      const ps2::Xform a = ps2::Sample(clip.tracks[0], static_cast<float>(f));
      const ps2::Xform b = ps2::Sample(clip.tracks[1], static_cast<float>(f));
      int16_t* out = plain.data() + 3ull * vertices * f;
      for (uint32_t v = 0; v < vertices; ++v) {
        const auto& in = model.skin[v].influences;
        for (int c = 0; c < 3; ++c) {
          const float pa = in[0].offset[0] * a.m[c] + in[0].offset[1] * a.m[3 + c] + in[0].offset[2] * a.m[6 + c] + a.t[c];
          const float pb = in[1].offset[0] * b.m[c] + in[1].offset[1] * b.m[3 + c] + in[1].offset[2] * b.m[6 + c] + b.t[c];
          out[3 * v + c] = static_cast<int16_t>(std::lround((pa * 0.75f + pb * 0.25f) / pack.scale));
        }
      }
    }
  });
  for (size_t i = 0; i < values; i += 997) sum += std::abs(plain[i] - pack.frameData[i]);
  std::printf("%u vertices, %u frames (%llu values)\n", vertices, last + 1, static_cast<unsigned long long>(values));
  std::printf("%-28s %8.3f s\n", "BuildPs2Pack", build);
  std::printf("%-28s %8.3f s\n", "plain skinning loop", loop);
  std::printf("mean difference on a sample of values: %.3f steps\n", sum / (values / 997 + 1));
  return 0;
}
