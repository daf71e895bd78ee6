// Wall-hugging searches on random 128 x 128 mazes between cells a route joins: searches per second,
// route length and steps against the cap; every search must find its route. The walkers' replanning storm (1,500 walkers inside a 1 ms turn) is the peer.
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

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

// Whether a route joins the two cells through the maze's open sides.
bool Connected(int fromX, int fromY, int toX, int toY) {
  static bool seen[128][128];
  std::memset(seen, 0, sizeof seen);
  std::vector<std::pair<int, int>> open = {{fromX, fromY}};
  seen[fromY][fromX] = true;
  while (!open.empty()) {
    const auto [x, y] = open.back();
    open.pop_back();
    if (x == toX && y == toY) return true;
    for (uint8_t d = 0; d < 4; ++d) {
      if (MazeQuery(uint8_t(x), uint8_t(y), d, 0)) continue;
      const int nx = x + gWallhugStep[d].dx, ny = y + gWallhugStep[d].dy;
      if (!seen[ny][nx]) {
        seen[ny][nx] = true;
        open.push_back({nx, ny});
      }
    }
  }
  return false;
}

}  // namespace

int main() {
  wallhug_set_wall_query(MazeQuery);
  bool failed = false;
  for (int walls : {2000, 10000, 25000}) {
    std::mt19937 random(99);
    MakeMaze(random, walls);
    constexpr int kSearches = 1500;
    wallhug_path paths[16];
    // Each start and goal joined by some route: at 25,000 walls most of the maze is shut into small
    // pockets, and a search between two pockets has nothing to find.
    for (auto& p : paths) {
      int sx, sy, gx, gy;
      do {
        sx = random() % 128, sy = random() % 128, gx = random() % 128, gy = random() % 128;
      } while (!Connected(sx, sy, gx, gy));
      p.start = MAKE_WAYPOINT(sx, sy);
      p.goal = MAKE_WAYPOINT(gx, gy);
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
    if (ok != kSearches) failed = true;
  }
  if (failed) std::fprintf(stderr, "wallhug_bench: a search did not find the route its start and goal have\n");
  return failed ? 1 : 0;
}
