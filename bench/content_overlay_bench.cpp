// The overlays on the road of every game file the game opens: FindHostPathOf with the 35 bonus-CD
// rides and 10 content rides laid over, against none, beside the cost of one stat. Usage:
// content_overlay_bench [lookups]   Its folders are made in TMPDIR (or /tmp) and removed afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "host/content_overlay.h"
#include "host/game_paths.h"
#include "host/saffron_rides.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  const long lookups = argc > 1 ? std::atol(argv[1]) : BenchSize(200000L, 20000L);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path top = fs::path(tmp && *tmp ? tmp : "/tmp") / ("content_overlay_bench." + std::to_string(getpid()));
  const fs::path game = top / "game", cd = top / "cd", content = top / "content";
  Put(game / "data/levels/jungle/rides/coaster1.wad", "g");
  for (const kvl::assets::SaffronRideRow& row : kvl::assets::kSaffronRideTable) Put(cd / row.fileName, "c");
  for (int i = 0; i < 10; ++i)
    Put(content / "data/levels/space/rides" / ("r" + std::to_string(i)) / ("r" + std::to_string(i) + ".sam"),
        "Info.DownloadedRideNumber " + std::to_string(201 + i) + "\n");
  kvl::config().gameFolder = game;
  kvl::config().userFolder = top / "user";
  fs::create_directories(top / "user");

  // A game file (after every overlay has said no) and a bonus ride (answered by the overlay).
  const kvl::PathParts gameFile{"data", "levels", "jungle", "rides", "coaster1.wad"};
  const kvl::PathParts bonus{"data", "levels", "space", "rides", "_gforce_35.wad"};
  size_t found = 0;
  const auto run = [&](const kvl::PathParts& parts) {
    return BestOf(3, [&] {
      for (long i = 0; i < lookups; ++i) found += !kvl::FindHostPathOf(parts).empty();
    });
  };
  const double bare = run(gameFile);
  const size_t rides = kvl::UseSaffronRides(cd, nullptr) + kvl::UseContentRides({content}, {}, nullptr);
  const double overlaid = run(gameFile);
  const double bonusRide = run(bonus);
  struct stat st;
  const std::string statPath = (game / "data/levels/jungle/rides/coaster1.wad").string();
  const double stats = BestOf(3, [&] {
    for (long i = 0; i < lookups; ++i) found += stat(statPath.c_str(), &st) == 0;
  });
  std::error_code ignored;
  fs::remove_all(top, ignored);
  // Four measures of BenchRuns(3) runs each, every lookup found.
  if (rides != 45 || found != static_cast<size_t>(lookups) * 4 * static_cast<size_t>(BenchRuns(3))) {
    fprintf(stderr, "content_overlay_bench: %zu rides laid over, %zu lookups found; the work did not happen\n", rides,
            found);
    return 1;
  }
  const double us = 1e6 / static_cast<double>(lookups);
  printf("game file, no overlays    %8.3f us a lookup\n", bare * us);
  printf("game file, 45 rides over  %8.3f us a lookup (+%.3f us)\n", overlaid * us, (overlaid - bare) * us);
  printf("bonus ride                %8.3f us a lookup\n", bonusRide * us);
  printf("one stat                  %8.3f us\n", stats * us);
  return 0;
}
