// A replanning storm: 1,500 test walkers wander a grid of paths, a fifth of them crowded into
// one 16 x 16 block; a path cell of that block changes, so every walker there replans in the
// next turn. The turn is timed (best of five, each after a fresh change) against the 1 ms goal of
// a visitors' turn.
// Usage: people_bench.
#include <cstdio>
#include <memory>

#include "bench/bench_timing.h"
#include "game/people/test_walker.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace {

void LayPath(CMap& map, int x, int y) {
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  static const uint8_t kBit[4] = {0x01, 0x04, 0x10, 0x40};
  CMapCell* c = map.GetMapCell(x, y);
  c->mType = CELL_PATH;
  for (int s = 0; s < 4; ++s) {
    CMapCell* n = map.GetMapCell(x + kDx[s], y + kDy[s]);
    if (!n || !n->IsPath()) continue;
    c->ModifyNeighbours(kBit[s]);
    n->ModifyNeighbours(kBit[(s + 2) % 4]);
  }
}

}  // namespace

int main() {
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  world->SeedRand(12345);
  Pilot::init_behaviours();
  CMap& map = world->mMap;
  // Paths along every fourth row and column of a 96 x 96 park.
  for (int y = 16; y < 112; ++y)
    for (int x = 16; x < 112; ++x)
      if (x % 4 == 0 || y % 4 == 0) LayPath(map, x, y);
  map.SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(16, 16));
  int walkers = 0;
  for (int i = 0; i < 1500; ++i) {
    const bool crowd = i % 5 == 0;
    const int x = crowd ? 48 + (i / 5) % 4 * 4 : 16 + (i * 7) % 96;
    const int y = crowd ? 48 + (i / 20) % 16 : 16 + (i * 4) % 96;
    const int cx = x % 4 == 0 ? x : x - x % 4;
    if (MakeThing<CTestWalker>(CMap::IdOf(cx, y))) ++walkers;
  }
  for (int t = 0; t < 20; ++t) world->DoGameTurn();
  int inBlock = 0;
  for (ThingId id = world->GetUsedThingHead(); id; id = world->GetNextUsedThing(GetThing(id)))
    if (GetThing(id)->CellX() >> 4 == 3 && GetThing(id)->CellY() >> 4 == 3) ++inBlock;
  auto places = [&] {
    uint64_t sum = 0;
    for (ThingId id = world->GetUsedThingHead(); id; id = world->GetNextUsedThing(GetThing(id)))
      sum = sum * 1000003u + static_cast<uint64_t>(GetThing(id)->CellX() * 1000 + GetThing(id)->CellY());
    return sum;
  };
  const uint64_t before = places();
  const double plain = BestOf(5, [&] { world->DoGameTurn(); });
  const double storm = BestOf(5, [&] {
    map.SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(52, 52));
    world->DoGameTurn();
  });
  BenchCheck(walkers == 1500, "%d walkers made, not 1500", walkers);
  BenchCheck(inBlock > 0, "no walker in the changed block");
  BenchCheck(places() != before, "the timed turns moved no walker");
  std::printf("walkers: %d, %d of them in the changed block\n", walkers, inBlock);
  std::printf("plain turn: %.3f ms (%.0f%% of the 1 ms goal)\n", plain * 1e3, plain * 1e3 * 100);
  std::printf("replanning turn: %.3f ms (%.0f%% of the 1 ms goal)\n", storm * 1e3, storm * 1e3 * 100);
  return BenchStatus();
}
