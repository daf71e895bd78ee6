// The game turn of a full park: the kit's level loaded as the program loads it, on its real ride
// database, with the park harness's park (a flat ride, a coaster closed through the editor, a kart
// track, shops, drinks, a toilet and a sideshow, each with its ride script) grown to 200 attractions
// along more avenues, 100 staff and 1,500 visitors (one in five by the gates, the coaster and the
// karts), the fixed clock and seed. The frames that play 400 turns are timed after 300 turns of
// warming up: long enough for the bus to bring a load of new visitors into the full park, which
// has room for them only now and then. One turn is reported against the 1 ms goal (a turn comes
// every 248 ms and at most three run in one frame). It checks that the measured turns did the work
// a full park does: the park holds its visitors, staff and attractions, every kind of attraction had
// users (the coaster and the karts riders aboard, the others uses paid for), and visitors arrived by
// bus and left on it.
// Usage: visitor_bench. KVL_BENCH_QUICK=1 runs the same park and turns (a few seconds).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <vector>

#include "base/config.h"
#include "game/world/thing.h"
#include "host/code_pages.h"
#include "host/game_paths.h"
#include "tests/kit/park_harness.h"
#include "tests/kit/park_items.h"

namespace {
// The fixed clock is on before anything reads the time.
const bool gFixedClock = [] {
  setenv("KVL_FIXED_CLOCK", "31000", 1);
  setenv("KVL_SOUND_NO_DEVICE", "1", 1);
  return true;
}();

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

int main() {
  const std::filesystem::path top = std::filesystem::temp_directory_path() / "kvl_visitor_bench";
  std::filesystem::remove_all(top);
  kvl::config().userFolder = top / "user";
  kvl::config().gameFolder = top / "game";
  std::filesystem::create_directories(kvl::config().userFolder);
  std::filesystem::create_directories(kvl::config().gameFolder);
  kvl::PackDirs().clear();
  kvl::SetGameCodePage(0);
  kvl::kit::WriteParkGame(kvl::config().gameFolder, true);

  kvl::kit::ParkOptions options;
  options.seed = 1500;
  options.hireStaff = true;
  options.attractions = 200;
  options.staff = 95;
  options.visitors = 1500;
  kvl::kit::ParkRun run;
  if (!kvl::kit::OpenPark("data:levels:jungle", options, run)) {
    std::fprintf(stderr, "the park did not open: %s\n", run.error.c_str());
    return 1;
  }
  for (int turn = 0; turn < 300; ++turn) kvl::kit::PlayParkTurn(run);
  const kvl::kit::ParkCensus before = kvl::kit::TakeParkCensus(run);
  constexpr int kTurns = 400;
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = ProcessorSeconds();
  for (int turn = 0; turn < kTurns; ++turn) kvl::kit::PlayParkTurn(run);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = ProcessorSeconds() - startCpu;
  const kvl::kit::ParkCensus after = kvl::kit::TakeParkCensus(run);
  // The near-walker search reads the things' compact copy: it must have kept step with the records.
  const bool placesMatch = ThingPlacesMatch();
  kvl::kit::DigestPark(run);
  kvl::kit::ClosePark();
  std::filesystem::remove_all(top);

  // Who came and went over the measured turns: a visitor is its id with its turn of arrival, as a
  // thing's id is used again once it has gone.
  std::vector<std::pair<uint32_t, uint32_t>> arrived, left;
  std::set_difference(after.visitors.begin(), after.visitors.end(), before.visitors.begin(), before.visitors.end(),
                      std::back_inserter(arrived));
  std::set_difference(before.visitors.begin(), before.visitors.end(), after.visitors.begin(), after.visitors.end(),
                      std::back_inserter(left));
  size_t attractions = run.attractions.size();
  std::printf("attractions: %zu, staff: %d, visitors in the park: %d\n", attractions, run.staffAtEnd, run.visitors);
  std::printf("over the measured turns: %zu visitors arrived, %zu left\n", arrived.size(), left.size());
  const uint32_t coasterFrames = after.coasterRiderFrames - before.coasterRiderFrames;
  const uint32_t kartFrames = after.kartRiderFrames - before.kartRiderFrames;
  std::printf("over the measured turns: coaster frames with riders %u, kart frames with drivers %u\n", coasterFrames,
              kartFrames);
  std::printf("uses over the measured turns:");
  bool everyKind = coasterFrames > 0 && kartFrames > 0;
  for (size_t i = 0; i < after.uses.size(); ++i) {
    const auto [type, uses] = after.uses[i];
    const uint32_t used = uses - before.uses[i].second;
    std::printf(" %u: %u", type, used);
    // The coaster and the karts count their riders aboard above: a coaster's lap is longer than
    // the measured turns.
    if (type != kvl::kit::kParkCoaster && type != kvl::kit::kParkKarts && used == 0) everyKind = false;
  }
  std::printf("\n");
  std::printf("uses: rides %u, shops %u, sideshows %u\n", run.rideUses, run.shopUses, run.sideshowUses);
  // The same seed must give the same park whatever is made faster.
  std::printf("park digest: %016llx\n", static_cast<unsigned long long>(run.digest));
  std::printf("one turn: %.3f ms (goal 1 ms)\n", seconds * 1e3 / kTurns);
  // On a shared machine the thread's own processor time is the steadier figure.
  std::printf("one turn's processor time: %.3f ms\n", cpuSeconds * 1e3 / kTurns);
  if (attractions < 200 || run.staffAtEnd < 100 || run.visitors < 1400) {
    std::fprintf(stderr, "the park was not the one measured\n");
    return 1;
  }
  if (!placesMatch) {
    std::fprintf(stderr, "the things' compact copy of their places differs from their records\n");
    return 1;
  }
  if (!everyKind) {
    std::fprintf(stderr, "some kind of attraction had no users over the measured turns\n");
    return 1;
  }
  if (arrived.empty() || left.empty()) {
    std::fprintf(stderr, "visitors did not come and go over the measured turns (%zu arrived, %zu left)\n",
                 arrived.size(), left.size());
    return 1;
  }
  return 0;
}
