// The park analyser's month end and park-wide queries (value, rating, patrol share, litter
// percentage) at 1,500 visitors and 200 attractions, against the 1 ms turn goal. Best of five runs
// of 20 calls each.
// Usage: park_stats_bench.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/people/person.h"
#include "game/people/vehicle.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/kit/map_files.h"
#include "tests/kit/visitor_sam.h"

// Lays out a fixed park by hand, then times the analyser on it: the month ends first, then rounds
// of four queries on the state those month ends left. The world refers to the analyser by its
// thing id.
int main() {
  auto world = MakeBenchPark();
  if (!world) return 1;
  auto* analyser = MakeThing<CParkAnalyser>();
  world->mParkAnalyser = analyser->GetThingId();
  for (int y = 20; y < 100; ++y)
    for (int x = 10; x < 110; ++x) {
      CMapCell* c = world->mMap.GetMapCell(x, y);
      c->mType = CELL_PATH;
      // Litters about one cell in eleven of the 100 x 80 path field, so the percentage query has
      // something to count.
      if ((x * 7 + y * 3) % 11 == 0) c->mLitter = 1;
    }
  kvl::test::RideTypeValues ride;
  ride.ints = {{"Info.IsChoosable", 1}, {"Info.WhichUIType", 0}, {"Upgrades[0].CostOfUpgrade", 5000}};
  kvl::test::PutRideType(800, ride);
  for (int i = 0; i < 200; ++i) {
    // Ten rows of twenty, columns 12 to 107 and rows 102 to 120, clear of the path field, which
    // ends at row 99.
    const int x = 12 + (i % 20) * 5, y = 102 + i / 20 * 2;
    CObject* o = MakeThing<CObject>(CMap::IdOf(x, y), ObjectId{800}, int32_t{0}, int32_t{0});
    o->mCondition = 80;
  }
  // One visitor to a cell on every fifth path row from 20 to 90: the last, 1499, stands at column
  // 109, row 90.
  for (int i = 0; i < 1500; ++i) MakeThing<CPerson>(CMap::IdOf(10 + i % 100, 20 + i / 100 * 5));
  int sink = 0;
  const double month = BestOf(5, [&] {
    for (int i = 0; i < 20; ++i) analyser->UpdateEndOfMonth();
  });
  const double queries = BestOf(5, [&] {
    for (int i = 0; i < 20; ++i) {
      world->mGameTick += 4;
      // The sum is used in the printout below, which keeps the query results from counting as
      // unused.
      sink += analyser->GetParkValue(0) + analyser->GetOverallParkRating() +
              analyser->PercentageOfAreaPatrolledBy(CThing::MODEL_GUARD, CParkAnalyser::AREA_PATHS) +
              analyser->GetPercentageLitteredCells();
    }
  });
  BenchCheck(analyser->NumberOfVisitorsInPark() > 0, "the analyser counts no visitor in the park");
  BenchCheck(analyser->GetPercentageLitteredCells() > 0, "the analyser finds no litter");
  std::printf("visitors inside: %d (%d)\n", analyser->NumberOfVisitorsInPark(), sink & 1);
  // A run holds 20 rounds, so 0.01 s prints as 0.5 ms; one query round is all four calls together.
  std::printf("month end: %.3f ms, value + rating + patrol + litter: %.3f ms (goal 1 ms a turn)\n",
              month * 1e3 / 20, queries * 1e3 / 20);
  return BenchStatus();
}
