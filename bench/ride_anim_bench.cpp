// Ride animation for 300 drawn kit rides, each with two channels (a move and a morph), every other
// one a relative model: the time of one frame's TickRideAnims and AnimateRideSet against the 16.7 ms
// of a frame at 60 per second.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/maths.h"
#include "game/rides/ride_anim.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

// Builds one two-node ride and its two animation files in memory, loads the ride 300 times, starts
// both channels on each set, then times whole frames under a clock the benchmark moves itself.
int main() {
  using namespace kvl::kit;
  BuildGeometryTables(4096);
  kvl::test::MemoryModels models;
  Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("base").Box("base", {0, 0, 0}, {4, 1, 4}, 1, wood);
  mesh.Node("arm", "base", {0, 1, 0}).Box("arm", {0, 0, 0}, {1, 3, 1}, 1, wood);
  Animation move;
  move.lastFrame = 90;
  // Each key pairs a frame with an index into the points, so the path reaches another corner of
  // the 5 by 5 square every 30 frames.
  move.shapes.push_back({{{0, 0, 0}, {5, 0, 0}, {5, 0, 5}, {0, 0, 5}}, {{0, 0}, {30, 1}, {60, 2}, {90, 3}}, 0x1});
  NodeAnimation turn;
  turn.target = 1;
  turn.shape = 0;
  // From no rotation to a quarter turn about y: 0.7071 is both the sine and the cosine of half of
  // 90 degrees.
  turn.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {90, 0xFFFF, {0, 0.7071f, 0, 0.7071f}}};
  move.nodes.push_back(turn);
  Animation morph;
  morph.lastFrame = 60;
  NodeAnimation base;
  base.target = 0;
  LongMorph m;
  m.scale = {0.01f, 0.01f, 0.01f};
  m.keys.push_back({{0, 60}, {0, 0}, {0, 0x00401004u, 0, 0x00802008u}});
  std::vector<uint16_t> moved;
  std::vector<uint32_t> words;
  for (uint16_t v = 0; v < 24; ++v) moved.push_back(v);
  // One word per frame and vertex, frame by frame: 4 x 24 = 96. The multiplier has bits 0, 10 and
  // 20 set, so it repeats the number at those three places; the largest, 3 * 3 + 23 = 32, is too
  // small to run into the next.
  for (int k = 0; k < 4; ++k)
    for (uint16_t v = 0; v < 24; ++v) words.push_back(static_cast<uint32_t>(k * 3 + v) * 0x00100401u);
  m.keys.push_back({{0, 20, 40, 60}, moved, words});
  base.morph = m;
  morph.nodes.push_back(base);
  models.Add("ride.md2", mesh.Bytes());
  models.Add("rideM1.md2", AnimationFile(mesh, move));
  models.Add("rideS1.md2", AnimationFile(mesh, morph));

  std::vector<tag_sRideAnimSet*> sets;
  for (int i = 0; i < 300; ++i) {
    tag_sRideAnimSet* set = nullptr;
    if (!LoadRideAnimSet("ride.md2", 0x20202, &set, nullptr, 2)) return 1;
    if (i % 2) set->mesh->model->ul_Flags |= MODEL_RELATIVE;
    set->flags |= RSET_NO_AUTOSTART;
    SetCurRideAnim(set, 5, 0, ANIMMODE_LOOP, 1.0f, 0);
    SetCurRideAnim(set, 4, 0, ANIMMODE_LOOP, 1.0f, 1);
    sets.push_back(set);
  }
  // Static, so the clock lambdas can read it without a capture.
  static uint32_t now = 0;
  gRideAnimClockVariable = [] { return now; };
  gRideAnimClockFixed = [] { return now; };
  // The arm's matrix of the first ride, which the frames turn.
  const tag_sNode& arm = V3E2At<tag_sNode>(sets[0]->mesh->model->p_Nodes)[1];
  const sMatrix before = arm.s_Matrix;
  const int frames = 120;
  const double seconds = BestOf(5, [&] {
    for (int f = 0; f < frames; ++f) {
      // The clock is not set back between runs, so each run carries on from the time where the
      // last one stopped.
      now += 17;
      TickRideAnims();
      for (tag_sRideAnimSet* set : sets) AnimateRideSet(set, 1, 0);
    }
  });
  BenchCheck(std::memcmp(&before, &arm.s_Matrix, sizeof before) != 0, "the frames did not move the rides");
  const double perFrame = seconds / frames * 1000.0;
  std::printf("ride animation: 300 rides, %.3f ms a frame (%.1f%% of 16.7 ms)\n", perFrame, perFrame / 16.7 * 100);
  for (tag_sRideAnimSet* set : sets) DestroyRideAnimSet(set, 0);
  return BenchStatus();
}
