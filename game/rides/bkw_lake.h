// The lake of a world converted from the sibling game, and the navigation net its boat ride steers
// by: overlapping circles of open water joined to the dock, a next-hop table between any two of
// them, and the buoys that lie inside the net.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl {

// Track-ride units: 3072 to a map cell.
struct BkwLakeCircle {
  int32_t x;
  int32_t z;
  int32_t radius;
};

struct BkwLakePoint {
  int32_t x;
  int32_t z;
};

struct BkwLake {
  uint8_t present = 0;
  int32_t rideTypeId = -1;
  float waterLevel = 0;
  uint8_t water[128 * 128] = {};  // row * 128 + column, 1 for water
  std::vector<BkwLakeCircle> circles;
  std::vector<BkwLakePoint> buoys;
};

extern BkwLake gBkwLake;

// Circle 0 is the dock; nextHop[v * n + s] is where to go from v on the way to s.
struct BkwLakeNet {
  std::vector<BkwLakeCircle> circles;
  std::vector<uint8_t> nextHop;
  std::vector<BkwLakePoint> routePoints;

  bool Empty() const { return circles.empty(); }
};

// layout: the ride's layout flags 0..6; only 0, 1, 5 and 6 open onto the water.
BkwLakeNet BkwLakeBuild(const BkwLake& lake, const BkwLakeCircle& dock, int layout);

}  // namespace kvl
