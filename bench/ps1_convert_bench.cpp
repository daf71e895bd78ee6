// Converting a PlayStation ride costs most in its deforming parts: every position is sampled at every
// frame and each refinement pass looks at frames times positions. One ride at the record's limit of
// sampled work (4096 frames) against the same ride over 256 frames; the cost per frame and position
// should stay about the same. The ride has a blended part of 900 positions swinging through half a
// turn, so refinement has keys to add. Each figure is the best of three runs; the ride folders go to
// TMPDIR (or /tmp) and are removed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/ps1/ps1_convert.h"
#include "bench/bench_timing.h"
#include "tests/kit/ps1_disc.h"
#include "tests/kit/ps1_donors.h"
#include "tests/kit/ps1_ride.h"

namespace {

using namespace kvl;
namespace fs = std::filesystem;

constexpr int kSkinned = 900;

std::vector<uint8_t> Record(int lastFrame) {
  kit::Ps1RideModel m = kit::Ps1ConvertibleModel({2}, 0, true, true);
  m.frames = uint32_t(lastFrame + 1);
  m.bones[1].count = kSkinned;
  m.skin.clear();
  m.vertices.resize(4);
  for (int i = 0; i < kSkinned; ++i) {
    m.vertices.push_back({0, 0, 0});
    m.skin.push_back({uint16_t(4 + i), {int16_t(-100 + i % 200), int16_t(i / 200 * 10), int16_t(i % 7 * 10)}});
  }
  // A blended fan from the still corner, and one face on the moving bone alone that carries the camera.
  kit::Ps1FaceGroup group = kit::Ps1Faces(kSkinned);
  for (int i = 0; i + 1 < kSkinned; ++i) group.faces[size_t(i)].v = {0, uint16_t(4 + i), uint16_t(5 + i)};
  group.faces.back().v = {4, 5, 6};
  m.groups = {group};
  m.poses = {{262, 1, {{0, {256, 100, 256}, {0, 0, 0, 4096}}, {uint16_t(lastFrame), {256, 100, 256}, {0, 4096, 0, 0}}}}};
  return kit::Ps1RideBytes(m);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("ps1_convert_bench_" + std::to_string(::getpid()));
  assets::ps1::Donors donors;
  for (const char* key : {"bouncy/bouncy.md2", "bouncy/bouncym1.md2"}) donors[key] = kit::Ps1DonorModel("bouncy");
  for (const char* key : {"bouncy/bouncy.sgn", "pumpkin/pumpkin.sgn", "spbouncy/bouncy.sgn"}) donors[key] = {1};
  for (const char* key : {"pumpkin/pumpkin.rse", "rock/5x5rck.rse"}) donors[key] = kit::Ps1DonorScript("Donor", {});
  const std::vector<uint8_t> theme = kit::Ps1Atlas(1, 1, 40);

  double perCell[2] = {};
  int index = 0;
  for (const int lastFrame : {256, BenchSize(4095, 1023)}) {
    const std::vector<uint8_t> record = Record(lastFrame);
    assets::ps1::Spec spec = assets::ps1::specs[3];
    spec.faces = kSkinned;
    const assets::ps1::MeshEntry entry(spec, record);
    assets::ps1::Pages pages;
    assets::ps1::atlas(theme, pages);
    const double seconds = BestOf(3, [&] {
      fs::remove_all(folder);
      assets::ps1::convertRide(entry, pages, theme, donors, folder);
    });
    std::error_code error;
    const bool written = fs::file_size(folder / "_aztecm1.md2", error) > 0 && !error;
    BenchCheck(written, "%d frames: the ride's animation was not written", lastFrame + 1);
    perCell[index] = seconds / (double(lastFrame + 1) * (kSkinned + 1));
    std::printf("%4d frames x %d positions: %.3f s (%.1f ns per frame and position)\n", lastFrame + 1, kSkinned + 1,
                seconds, perCell[index] * 1e9);
    ++index;
  }
  std::printf("growth per frame and position: %.2f\n", perCell[1] / perCell[0]);
  fs::remove_all(folder);
  return BenchStatus();
}
