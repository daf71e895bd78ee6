// A park frame's engine glue: AnimateRides over 100 ride sets (each a linked mesh whose root is a
// tracked data node) and DC_TickDynamicCellMeshes with the face list full (2054 faces: 1536
// blueprint squares, the water and the flags). Best of five runs of 60 frames, reported per frame
// against a 16.7 ms frame, with the heap allocations and arena bytes the frames took (none wanted).
// Usage: engine_glue_bench.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/engine_ticks.h"
#include "game/view/mesh_instancing.h"
#include "game/world/dynamic_cell_meshes.h"
#include "host/arena.h"

namespace {
long gNews = 0;
}  // namespace

void* operator new(size_t size) {
  ++gNews;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  ++gNews;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The host's operator delete frees heap blocks with free().

namespace {

constexpr int kSets = 100, kFrames = 60;

struct BenchRide {
  tag_sV3E2Header model{};
  tag_sMesh mesh{};
  tag_sRideAnimSet set{};
};

void Frame() {
  AnimateRides(3);
  for (int i = 0; i < 1536; ++i)
    DC_AddSquareFaceToList(static_cast<float>(i % 40) * 10, 0, static_cast<float>(i / 40) * 10, 0, i % 15, 1, 0, 0, 0,
                           0, DYN_BLUEPRINT);
  DC_TickDynamicCellMeshes();
}

}  // namespace

int main() {
  const bool ownMatrix = !gei_MathUnit && Matrix_Init();
  std::vector<BenchRide> rides(kSets);
  for (int i = 0; i < kSets; ++i) {
    BenchRide& r = rides[i];
    auto* root = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
    SetMatrixIdentity(&root->s_Matrix);
    auto* record = static_cast<sEmbeddedData*>(kvl::ArenaAllocZeroed(sizeof(sEmbeddedData)));
    record->ul_Flags = 0x10;
    r.model.us_NumEmbedded = 1;
    r.model.us_NumNodes = r.model.us_NumFullNodes = 1;
    r.model.p_Nodes = r.model.p_Root = kvl::ArenaOffset(root);
    r.model.p_Embedded = kvl::ArenaOffset(record);
    r.mesh.flags = MESH_LINKED;
    r.mesh.model = &r.model;
    KVInitialiseEmbeddedData(&r.mesh);
    r.set.mesh = &r.mesh;
    r.set.numAnims = 1;
    r.set.flags = RSET_NO_AUTOSTART;
    gRideAnimSets[1 + i] = &r.set;
  }
  gRideCountA = kSets;
  DC_SetupDynamicCellMeshes();
  BenchCheck(gDynamicCellsReady, "the dynamic cell meshes were not made");
  Frame();  // the first frame sets the pacers going

  const long newsBefore = gNews;
  const uint64_t arenaBefore = kvl::ArenaLiveBytes();
  const double best = BestOf(5, [] {
    for (int f = 0; f < kFrames; ++f) Frame();
  });
  const long news = gNews - newsBefore;
  const int64_t arena = static_cast<int64_t>(kvl::ArenaLiveBytes()) - static_cast<int64_t>(arenaBefore);
  const double perFrame = best / kFrames * 1e3;
  const int triangles =
      gBlueprintMesh ? gBlueprintMesh->triangles + gWaterMesh->triangles + gFlagsMesh->triangles : 0;
  BenchCheck(triangles > 0, "the frames drew no triangle of the dynamic cells");
  std::printf("ride sets: %d, faces: %d, triangles drawn: %d\n", kSets, kDynamicFaceCapacity, triangles);
  std::printf("a frame: %.3f ms (%.1f%% of a 16.7 ms frame)\n", perFrame, perFrame / 16.7 * 100);
  std::printf("allocations over %d frames: %ld, arena bytes kept: %lld\n", 5 * kFrames, news,
              static_cast<long long>(arena));

  DC_FreeDynamicCellMeshes();
  for (int i = 0; i < kSets; ++i) {
    KVDestroyEmbeddedData(&rides[i].mesh);
    gRideAnimSets[1 + i] = nullptr;
  }
  gRideCountA = 0;
  if (ownMatrix) Matrix_Close();
  return BenchStatus();
}
