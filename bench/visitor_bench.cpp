// The game turn of a full park: the kit's level loaded as the program loads it, on its real ride
// database, with the park harness's park (a flat ride, a coaster closed through the editor, a kart
// track, shops, drinks, a toilet and a sideshow, each with its ride script) grown to 200 attractions
// along more avenues, 100 staff and 1,500 visitors, the fixed clock and seed. The frames that play
// 100 turns are timed after 200 turns of warming up; one turn is reported against the 1 ms goal (a turn
// comes every 248 ms and at most three run in one frame). It checks that the work happened:
// the park holds its visitors, staff and attractions, and visitors rode and bought.
// Usage: visitor_bench.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/code_pages.h"
#include "host/game_paths.h"
#include "base/config.h"
#include "tests/kit/park_harness.h"

namespace {
// The fixed clock is on before anything reads the time.
const bool gFixedClock = [] {
  setenv("KVL_FIXED_CLOCK", "31000", 1);
  setenv("KVL_SOUND_NO_DEVICE", "1", 1);
  return true;
}();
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
  for (int turn = 0; turn < 200; ++turn) kvl::kit::PlayParkTurn(run);
  constexpr int kTurns = 100;
  const auto start = std::chrono::steady_clock::now();
  for (int turn = 0; turn < kTurns; ++turn) kvl::kit::PlayParkTurn(run);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kvl::kit::DigestPark(run);
  kvl::kit::ClosePark();
  std::filesystem::remove_all(top);

  size_t attractions = run.attractions.size();
  std::printf("attractions: %zu, staff: %d, visitors in the park: %d\n", attractions, run.staffAtEnd, run.visitors);
  std::printf("uses: rides %u, shops %u, sideshows %u\n", run.rideUses, run.shopUses, run.sideshowUses);
  // The same seed must give the same park whatever is made faster.
  std::printf("park digest: %016llx\n", static_cast<unsigned long long>(run.digest));
  std::printf("one turn: %.3f ms (goal 1 ms)\n", seconds * 1e3 / kTurns);
  if (attractions < 200 || run.staffAtEnd < 100 || run.visitors < 1400) {
    std::fprintf(stderr, "the park was not the one measured\n");
    return 1;
  }
  // Served: visitors rode as well as bought.
  if (run.rideUses == 0 || run.shopUses == 0) {
    std::fprintf(stderr, "the visitors were not served (%u rides, %u shop visits)\n", run.rideUses, run.shopUses);
    return 1;
  }
  return 0;
}
