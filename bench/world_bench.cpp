// The world's game turn over a full thing table of counting walkers, and the save and load of that
// world through a memory file. Best of five runs; three turns and one save and load are reported
// against a 16.7 ms frame.
// Usage: world_bench.
#include <cstdio>
#include <memory>

#include "bench/bench_timing.h"
#include "tests/game/world/counting_walker.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"

int main() {
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  for (int i = 1; i < kThingArraySize; ++i) {
    const uint8_t model = i % 5 == 0 ? CThing::MODEL_HANDYMAN : CThing::MODEL_ADVISOR;
    MakeThing<kvl::test::CCountingWalker>(static_cast<MapId>(1 + i % 16384), model);
  }
  const double turns = BestOf(5, [&] {
    for (int t = 0; t < 3; ++t) world->DoGameTurn();
  });
  long saved = 0;
  const double save = BestOf(5, [&] {
    wml::FileSystem::CMemFile file;
    file.Open(1 << 20);
    world->Save(&file);
    saved = file.GetSize();
  });
  wml::FileSystem::CMemFile image;
  image.Open(1 << 20);
  world->Save(&image);
  const double load = BestOf(5, [&] {
    world->DeleteAllThings();
    world->InitThingHeap();
    image.Seek(0, 0);
    if (world->Load(&image) != 1) std::fprintf(stderr, "load failed\n");
  });
  std::printf("things: %d\n", kThingArraySize - 1);
  std::printf("three turns: %.3f ms (%.0f%% of a 16.7 ms frame)\n", turns * 1e3, turns * 1e3 / 16.7 * 100);
  std::printf("save: %.3f ms, %ld bytes\n", save * 1e3, saved);
  std::printf("load: %.3f ms\n", load * 1e3);
  return 0;
}
