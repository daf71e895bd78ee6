// The world's game turn over a nearly full thing table of real things (visitors on a grid of path,
// handymen, mechanics and the advisor), and the save and load of that world through a memory file.
// Best of five runs; three turns and one save and load are reported against a 16.7 ms frame.
// Each run is checked: the turns advance the game tick, every load answers 1 and brings back as
// many things as were saved; any failure ends the benchmark with status 1.
// Usage: world_bench.
#include <cstdio>
#include <memory>

#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "game/economy/advisor.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"

namespace {

constexpr int kVisitors = 9000;
constexpr int kHandymen = 300;
constexpr int kMechanics = 200;

int CountThings(const CWorld& world) {
  int count = 0;
  for (ThingId id = world.GetUsedThingHead(); id; id = world.GetNextUsedThing(GetThing(id))) ++count;
  return count;
}

}  // namespace

int main() {
  auto world = MakeBenchPark();
  if (!world) {
    std::fprintf(stderr, "world_bench: the balance did not parse\n");
    return 1;
  }
  LayBenchPathGrid(*world);
  world->mAdvisor = MakeThing<CAdvisor>()->GetThingId();
  // Everyone stands on the path grid of cells (10, 20) to (109, 99).
  const auto pathCell = [](int i) { return CMap::IdOf(10 + i % 100, 20 + (i / 100) % 80); };
  for (int i = 0; i < kVisitors; ++i) MakeThing<CPerson>(pathCell(i * 7));
  for (int i = 0; i < kHandymen; ++i) STAFF_MakeGeneric(CThing::MODEL_HANDYMAN, pathCell(i * 13));
  for (int i = 0; i < kMechanics; ++i) STAFF_MakeGeneric(CThing::MODEL_MECHANIC, pathCell(i * 17));
  const int things = CountThings(*world);
  int failures = 0;
  if (PERSON_CountInPark() < kVisitors / 2) {
    std::fprintf(stderr, "world_bench: only %d of %d visitors were made\n", PERSON_CountInPark(), kVisitors);
    ++failures;
  }

  const uint32_t tickBefore = world->GetGameTick();
  const double turns = BestOf(5, [&] {
    for (int t = 0; t < 3; ++t) world->DoGameTurn();
  });
  const uint32_t turnsRun = 3 * static_cast<uint32_t>(BenchRuns(5));
  if (world->GetGameTick() - tickBefore != turnsRun) {
    std::fprintf(stderr, "world_bench: %u turns advanced the tick by %u\n", turnsRun, world->GetGameTick() - tickBefore);
    ++failures;
  }

  long saved = 0;
  const double save = BestOf(5, [&] {
    wml::FileSystem::CMemFile file;
    file.Open(1 << 20);
    failures += world->Save(&file) != 1;
    saved = file.GetSize();
  });
  const int thingsSaved = CountThings(*world);
  wml::FileSystem::CMemFile image;
  image.Open(1 << 20);
  failures += world->Save(&image) != 1;
  int thingsLoaded = 0;
  const double load = BestOf(5, [&] {
    world->DeleteAllThings();
    world->InitThingHeap();
    image.Seek(0, 0);
    if (world->Load(&image) != 1) {
      std::fprintf(stderr, "world_bench: the load failed\n");
      ++failures;
    }
    thingsLoaded = CountThings(*world);
  });
  if (thingsLoaded != thingsSaved) {
    std::fprintf(stderr, "world_bench: %d things saved, %d loaded\n", thingsSaved, thingsLoaded);
    ++failures;
  }

  std::printf("things: %d made (%d visitors in the park), %d after the turns, %d loaded\n", things,
              PERSON_CountInPark(), thingsSaved, thingsLoaded);
  std::printf("three turns: %.3f ms (%.0f%% of a 16.7 ms frame)\n", turns * 1e3, turns * 1e3 / 16.7 * 100);
  std::printf("save: %.3f ms, %ld bytes\n", save * 1e3, saved);
  std::printf("load: %.3f ms\n", load * 1e3);
  if (failures) std::printf("failures: %d\n", failures);
  return failures ? 1 : 0;
}
