// The game turn at every staff cap: the visitor benchmark's park (1,500 visitors on a field of path
// with 200 shops) with 30 handymen, 15 mechanics, 30 entertainers, 15 guards and 10 researchers,
// the staff, mechanic and research headquarters and two staff rooms, fixed seed. Best of five runs
// of 100 turns; one turn is reported against the 1 ms goal.
// Usage: staff_bench.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "game/economy/bank_account.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/vehicle.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/kit/map_files.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/visitor_sam.h"

// Builds a park with its headquarters, shops, staff rooms, visitors and a full staff, lets it run
// for a few turns and then times the game turn. The world holds the headquarters by thing id, and
// the ride types are registered before the objects that use them are made. The numbers of staff
// made and of visitors still in the park are checked after the timing, so an empty park does not
// pass for a fast one.
int main() {
  auto world = MakeBenchPark([](kvl::kit::SamText& text) { kvl::kit::StaffBalanceSam(text); });
  if (!world) return 1;
  world->mParkAnalyser = MakeThing<CParkAnalyser>()->GetThingId();
  world->mStaffHQ = MakeThing<CStaffHQ>()->GetThingId();
  world->mMechanicHQ = MakeThing<CMechanicHQ>()->GetThingId();
  world->mResearchLab = MakeThing<CResearchLab>()->GetThingId();
  LayBenchPathGrid(*world);
  kvl::test::RideTypeValues shop;
  shop.ints = {{"Info.IsChoosable", 1}, {"Info.WhichUIType", 1}, {"UsageInfo.HungerEffect", 40},
               {"UsageInfo.InitPricePerUse", 3}, {"Upgrades[0].InitCapacity", 2}, {"Upgrades[0].InitDuration", 3},
               {"UsageInfo.MaxCapacity", 4}, {"UsageInfo.MaxDuration", 10}};
  kvl::test::PutRideType(800, shop);
  kvl::test::RideTypeValues rest;
  rest.ints = {{"Info.IsChoosable", 1}, {"UsageInfo.ChillsYouOut", 1}};
  kvl::test::PutRideType(801, rest);
  for (int i = 0; i < 200; ++i) {
    // Ten rows of 20 shops: shop 0 is at (12, 102) and shop 199 at (12 + 19 * 5, 102 + 9 * 2) =
    // (107, 120).
    const int x = 12 + (i % 20) * 5, y = 102 + i / 20 * 2;
    CMapCell* c = world->mMap.GetMapCell(x, y);
    c->mType = CELL_RIDE_ENTRANCE;
    CObject* o = MakeThing<CObject>(CMap::IdOf(x, y), ObjectId{800}, int32_t{0}, int32_t{0});
    // The queue cell depends on x alone, so the ten shops of a column all have the back of their
    // queue in the same cell of row 99.
    o->mBackOfQueue = CMap::IdOf(x, 99);
    o->mQueueSizeInCells = 1;
  }
  for (int x : {30, 90}) MakeThing<CObject>(CMap::IdOf(x, 60), ObjectId{801}, int32_t{0}, int32_t{0});
  // Visitors start in 15 rows of 100, from (10, 20) to (109, 90), one to a cell.
  for (int i = 0; i < 1500; ++i) MakeThing<CPerson>(CMap::IdOf(10 + i % 100, 20 + i / 100 * 5));
  const struct {
    uint8_t model;
    int count;
  } caps[] = {{CThing::MODEL_HANDYMAN, 30}, {CThing::MODEL_MECHANIC, 15}, {CThing::MODEL_ENTERTAINER, 30},
              {CThing::MODEL_GUARD, 15}, {CThing::MODEL_RESEARCHER, 10}};
  int staff = 0, made = 0;
  // The staff number runs on from one model to the next, which spreads all 100 over the path,
  // while i starts again for each model. Staff member 20 stands at x = 12 + 140 % 96 = 56 and y =
  // 22 + 220 % 76 = 90. Only those for whom STAFF_Make returned something are counted as made.
  for (const auto& cap : caps)
    for (int i = 0; i < cap.count; ++i, ++staff)
      made += STAFF_Make(cap.model, CMap::IdOf(12 + (staff * 7) % 96, 22 + (staff * 11) % 76), 1, 0, i % 35) != nullptr;
  // These turns are left out of the timing, so that the park is already moving when it starts.
  for (int t = 0; t < 20; ++t) world->DoGameTurn();
  // The world is not reset between runs: each run of 100 turns carries on from where the last one
  // stopped, so the five runs do not repeat the same turns.
  const double turns = BestOf(5, [&] {
    for (int t = 0; t < 100; ++t) world->DoGameTurn();
  });
  BenchCheck(made == staff, "%d of %d staff made", made, staff);
  BenchCheck(PERSON_CountInPark() > 0, "no visitor is in the park");
  std::printf("visitors: %d, staff: %d\n", PERSON_CountInPark(), staff);
  std::printf("one turn: %.3f ms (goal 1 ms)\n", turns * 1e3 / 100);
  return BenchStatus();
}
