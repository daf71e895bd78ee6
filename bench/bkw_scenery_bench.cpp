// A converted world's gates, shut obstacles and tunnel top in a park at rest: the engine ticks'
// passes over them each frame once every item has opened (the gate leaf fully swung, the obstacle
// hidden, the tunnel top open), which must write nothing, against a 16.7 ms frame. The kit's level
// model carries the items in its node names. Each run is checked: the items opened, and the passes
// at rest changed no node, no map cell and no height; any failure ends the benchmark with status 1.
// Usage: bkw_scenery_bench.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bkw_theme.h"
#include "base/mod_flags.h"
#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/view/bkw_scenery.h"
#include "game/view/engine_ticks.h"
#include "game/world/height_field.h"
#include "game/world/world.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

// The level: 128 x 128 cells with four gate leaves, four obstacles of two nodes each and the
// tunnel top, spread over the map.
std::vector<uint8_t> LevelModel() {
  kvl::kit::Mesh mesh("base");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("base");
  mesh.Land(kvl::kit::FlatTerrain(128, 128), false);
  for (int i = 0; i < 4; ++i) {
    const std::string gate = "bkwgate " + std::to_string(10 + 25 * i) + " 20 2 1 0 0 0 1 0 0.7071068 0 0.7071068";
    mesh.Node(gate, "base", {float(100 + 250 * i), 0, 200}).Box(gate, {0, 0, 0}, {2, 1, 0.2f}, 1, wood);
    const std::string shut = "bkwshut " + std::to_string(4 + 25 * i) + " 60 3 2 2d";
    mesh.Node(shut, "base", {float(40 + 250 * i), 0, 600}).Box(shut, {0, 0, 0}, {3, 2, 3}, 1, wood);
    mesh.Node(shut + " ", "base", {float(45 + 250 * i), 0, 605});
  }
  mesh.Node("bkwtop 20 90 4 4 21 91 2 2 7.5 f 9", "base", {210, 0, 910})
      .Box("bkwtop 20 90 4 4 21 91 2 2 7.5 f 9", {0, 0, 0}, {2, 1, 2}, 1, wood);
  return mesh.Bytes();
}

struct Snapshot {
  std::vector<float> matrices, heights;
  std::vector<uint16_t> flags;
  std::vector<int32_t> types;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const tag_sV3E2Header* model, CWorld& world) {
  Snapshot s;
  const tag_sNode* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  for (int i = 0; i < model->us_NumFullNodes; ++i) s.matrices.insert(s.matrices.end(), nodes[i].s_Matrix.m, nodes[i].s_Matrix.m + 16);
  const sHField* f = HFieldOf(model);
  const float* h = V3E2At<float>(f->heights);
  s.heights.assign(h, h + size_t(f->across + 1) * (f->down + 1));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      s.flags.push_back(world.mMap.GetMapCell(x, y)->mFlags);
      s.types.push_back(world.mMap.GetMapCell(x, y)->mType);
    }
  return s;
}

}  // namespace

int main() {
  auto world = MakeBenchPark();
  if (!world) {
    std::fprintf(stderr, "bkw_scenery_bench: the balance did not parse\n");
    return 1;
  }
  kvl::test::MemoryModels models;
  models.Add("base.md2", LevelModel());
  tag_sV3E2Header* model = LoadV3E2Header("base.md2", 2);
  if (!model) {
    std::fprintf(stderr, "bkw_scenery_bench: the level model did not load\n");
    return 1;
  }
  model->ul_Flags |= MODEL_HFIELD;
  // The kit keeps node names apart: the blank after each obstacle's second node is cut once the
  // model is loaded, making the two nodes one obstacle.
  tag_sNode* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  for (int i = 0; i < model->us_NumFullNodes; ++i)
    if (nodes[i].p_Name) {
      char* name = V3E2At<char>(nodes[i].p_Name);
      const size_t length = std::strlen(name);
      if (length > 8 && std::strncmp(name, "bkwshut ", 8) == 0 && name[length - 1] == ' ') name[length - 1] = '\0';
    }
  if (!UseLevelHeightfield(model)) {
    std::fprintf(stderr, "bkw_scenery_bench: the level model has no height field\n");
    return 1;
  }
  gGameWorld = world.get();
  gModBkwWorlds = 1;
  kvl::gBkwThemeIsMod = true;
  // The park owns the whole map: every item is reached and opens over the first frames.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) world->mMap.GetMapCell(x, y)->mFlags &= ~MAPFLAG_OUTSIDE;
  for (int i = 0; i < 60; ++i) {
    EngineTick1();
    EngineTick2();
  }
  int failures = 0;
  if (kvl::BkwGateLeaves().size() != 4 || kvl::BkwShutObstacles().size() != 4 || !kvl::gBkwTunnelTopOpen) {
    std::fprintf(stderr, "bkw_scenery_bench: %zu leaves, %zu obstacles, tunnel top %s\n", kvl::BkwGateLeaves().size(),
                 kvl::BkwShutObstacles().size(), kvl::gBkwTunnelTopOpen ? "open" : "shut");
    ++failures;
  }
  for (const kvl::BkwGateLeafNode& leaf : kvl::BkwGateLeaves())
    if (leaf.openness != 1.0f) ++failures;
  for (const kvl::BkwShutObstacle& obstacle : kvl::BkwShutObstacles())
    if (obstacle.nodes.size() != 2) ++failures;
  if (failures) std::fprintf(stderr, "bkw_scenery_bench: the items did not open as the park reached them\n");

  const Snapshot before = Take(model, *world);
  constexpr int kFrames = 1000;
  const double gates = BestOf(5, [&] {
    for (int i = 0; i < kFrames; ++i) EngineTick1();
  });
  const double rest = BestOf(5, [&] {
    for (int i = 0; i < kFrames; ++i) EngineTick2();
  });
  if (!(Take(model, *world) == before)) {
    std::fprintf(stderr, "bkw_scenery_bench: the passes at rest wrote to the level or the map\n");
    ++failures;
  }
  if (failures) return 1;
  std::printf("a converted world at rest (4 gate leaves, 4 obstacles of 2 nodes, the tunnel top): the gates' pass "
              "%.2f us a frame, the obstacles' and tunnel top's pass %.2f us a frame; frame budget 16.7 ms\n",
              gates / kFrames * 1e6, rest / kFrames * 1e6);
  gModBkwWorlds = 0;
  kvl::gBkwThemeIsMod = false;
  gGameWorld = nullptr;
  DestroyLevelHeightfield();
  FreeV3E2Header(model);
  return 0;
}
