// The game turn at the visitor cap: 1,500 visitors in a park of path with 200 shops, fixed seed and
// clock. Best of five runs of 100 turns; one turn is reported against the 1 ms goal (a turn comes
// every 248 ms and at most three run in one frame).
// Usage: visitor_bench.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "tests/game/rides/ride_db_support.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/people/vehicle.h"
#include "game/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/kit/map_files.h"
#include "tests/kit/visitor_sam.h"

int main() {
  auto world = MakeBenchPark();
  if (!world) return 1;
  LayBenchPathGrid(*world);
  kvl::test::RideTypeValues shop;
  shop.ints = {{"Info.IsChoosable", 1}, {"Info.WhichUIType", 1}, {"UsageInfo.HungerEffect", 40},
               {"UsageInfo.InitPricePerUse", 3}, {"Upgrades[0].InitCapacity", 2}, {"Upgrades[0].InitDuration", 3},
               {"UsageInfo.MaxCapacity", 4}, {"UsageInfo.MaxDuration", 10}};
  kvl::test::PutRideType(800, shop);
  for (int i = 0; i < 200; ++i) {
    const int x = 12 + (i % 20) * 5, y = 102 + i / 20 * 2;
    CMapCell* c = world->mMap.GetMapCell(x, y);
    c->mType = CELL_RIDE_ENTRANCE;
    CObject* o = MakeThing<CObject>(CMap::IdOf(x, y), ObjectId{800}, int32_t{0}, int32_t{0});
    o->mBackOfQueue = CMap::IdOf(x, 99);
    o->mQueueSizeInCells = 1;
  }
  for (int i = 0; i < 1500; ++i) MakeThing<CPerson>(CMap::IdOf(10 + i % 100, 20 + i / 100 * 5));
  for (int t = 0; t < 20; ++t) world->DoGameTurn();
  const double turns = BestOf(5, [&] {
    for (int t = 0; t < 100; ++t) world->DoGameTurn();
  });
  std::printf("visitors: %d\n", PERSON_CountInPark());
  std::printf("one turn: %.3f ms (goal 1 ms)\n", turns * 1e3 / 100);
  return 0;
}
