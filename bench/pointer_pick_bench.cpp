// The pointer's ray over a 128 x 128 terrain crossing 100 ride cells before it meets the ground:
// every ride mesh passes the height range and has its triangles tested, and misses.
// Usage: pointer_pick_bench.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/models/v3e2.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "game/world/track_cell.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

int main() {
  kvl::test::MemoryModels models;
  // A flat 128 x 128 grid of 10-unit squares (larger than one kit model holds), made in the arena.
  auto* terrain = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  auto* grid = static_cast<sHField*>(kvl::ArenaAllocZeroed(sizeof(sHField)));
  void* heights = kvl::ArenaAllocZeroed(129 * 129 * sizeof(float));
  void* squares = kvl::ArenaAllocZeroed(128 * 128 * sizeof(uint32_t));
  if (!terrain || !grid || !heights || !squares) return 1;
  grid->vertexCount = 129 * 129;
  grid->cellCount = 128 * 128;
  grid->cellX = grid->cellZ = 10;
  grid->across = grid->down = 128;
  grid->heights = kvl::ArenaOffset(heights);
  grid->cells = kvl::ArenaOffset(squares);
  terrain->p_HField = kvl::ArenaOffset(grid);
  terrain->ul_Flags = MODEL_HFIELD;
  gHeightfieldHeader = terrain;

  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();

  // One wall ride far to the side of the ray, shared by 100 instances on the cells the ray crosses.
  kvl::kit::Mesh wall("ride");
  const uint16_t paint = wall.Texture({"paint.tga"});
  wall.Node("ride").Quad("ride", {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, paint);
  models.Add("ride.md2", wall.Bytes());
  tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
  if (!model) return 1;
  tag_sMesh mesh{};
  mesh.model = model;
  std::vector<tag_sRideAnimSet> sets(101);
  for (int i = 1; i <= 100; ++i) {
    sets[i].mesh = &mesh;
    gRideAnimSets[i] = &sets[i];
    world->mMap.GetTrackCell(64, 10 + i)->mMeshInstance = static_cast<uint32_t>(i);
  }
  gRideCountA = 100;
  CreateScratchGeomBuffer(1);

  // A shallow look along z from the park's edge: the ground is met past the rides.
  gViewCentreX = 320;
  gViewCentreY = 240;
  gPointerScreenXY[0] = 320;
  gPointerScreenXY[1] = 240;
  SetMatrixIdentity(&gCameraMatrix);
  SetLMatrixOrientationHi(&gCameraMatrix, 0.17f, 0);
  gCameraViewPoint = {645, 200, 0};
  gCameraMatrix.m[12] = gCameraViewPoint.x;
  gCameraMatrix.m[13] = gCameraViewPoint.y;
  gCameraMatrix.m[14] = gCameraViewPoint.z;

  int hit = 0;
  const double frame = BestOf(50, [&] {
    CalculatePointerWorldPosn(&gPointerWorldPosn, 0, &gPickupWorldPosn, &hit);
  });
  BenchCheck(hit != 0, "the pointer met no ground");
  std::printf("pointer picking, 100 ride cells on the ray: %.3f ms a frame against a 1 ms budget (ground %d at z %.0f)\n",
              frame * 1e3, hit, gPointerWorldPosn.z);
  DestroyScratchGeomBuffer();
  return BenchStatus();
}
