// Wall-hugging searches on random 128 x 128 mazes: searches per second, route length and steps
// against the cap. The walkers' replanning storm (1,500 walkers inside a 1 ms turn) is the peer.
#include <cstdio>
#include <cstring>
#include <random>

#include "bench/bench_timing.h"
#include "game/coasters/wallhug.h"

namespace {

uint8_t gWalls[128][128];

bool MazeQuery(uint8_t x, uint8_t y, uint8_t d, uint32_t) {
  int nx = x + gWallhugStep[d].dx, ny = y + gWallhugStep[d].dy;
  if (nx < 0 || ny < 0 || nx > 127 || ny > 127) return true;
  return gWalls[y][x] & (1 << d);
}

void MakeMaze(std::mt19937& random, int walls) {
  std::memset(gWalls, 0, sizeof gWalls);
  for (int i = 0; i < walls; ++i) {
    int x = random() % 128, y = random() % 128, d = random() % 4;
    gWalls[y][x] |= uint8_t(1 << d);
    int nx = x + gWallhugStep[d].dx, ny = y + gWallhugStep[d].dy;
    if (nx >= 0 && ny >= 0 && nx < 128 && ny < 128) gWalls[ny][nx] |= uint8_t(1 << ((d + 2) & 3));
  }
}

}  // namespace

int main() {
  wallhug_set_wall_query(MazeQuery);
  for (int walls : {2000, 10000, 25000}) {
    std::mt19937 random(99);
    MakeMaze(random, walls);
    constexpr int kSearches = 1500;
    wallhug_path paths[16];
    for (auto& p : paths) {
      p.start = MAKE_WAYPOINT(random() % 128, random() % 128);
      p.goal = MAKE_WAYPOINT(random() % 128, random() % 128);
    }
    long ok = 0, steps = 0, length = 0, maxSteps = 0;
    double seconds = BestOf(3, [&] {
      ok = steps = length = maxSteps = 0;
      for (int i = 0; i < kSearches; ++i) {
        wallhug_path p = paths[i % 16];
        int32_t result = wallhug_tricky(&p, 0);
        if (result == WALLHUG_FAILED) continue;
        ++ok;
        steps += result;
        length += p.count;
        if (result > maxSteps) maxSteps = result;
      }
    });
    std::printf("%5d walls: %8.0f searches/s; %d replans take %.1f ms against a 1 ms turn; %ld found, "
                "mean %.1f waypoints, mean %.0f steps (most %ld of %d)\n",
                walls, kSearches / seconds, kSearches, seconds * 1000.0, ok,
                ok ? double(length) / ok : 0.0, ok ? double(steps) / ok : 0.0, maxSteps, WALLHUG_STEP_LIMIT);
  }
}
