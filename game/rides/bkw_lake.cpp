/*
 * Builds the net of circles a boat ride steers by from a lake's water cells, circles and buoys.
 * BkwLakeBuild starts at the dock and the water in front of it, shrinks the lake's circles to fit
 * the water, and joins those that stand apart by chains of cells from a breadth-first search. It
 * then drops what the dock cannot reach, fills the next-hop table and keeps the buoys inside the
 * net. Clearance supplies the radii, and Linked alone decides which circles touch, so search,
 * filter and table agree.
 */
#include "game/rides/bkw_lake.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace kvl {

BkwLake gBkwLake;

namespace {

constexpr int kMap = 128;
constexpr int32_t kCell = 3072;
// Circle indices are stored in the uint8_t next-hop table, so this limit must stay at 256 or
// below.
constexpr size_t kMaxCircles = 250;

// The lower bound is -3071 because CellOf rounds toward zero: -3071 still gives cell 0, while
// -3072 would give -1 and index outside the water array. The upper bound is 128 * 3072 - 1.
bool OnMapCoordinate(int64_t v) { return v >= -3071 && v <= 393215; }

// Toward zero, as the ride code divides.
int CellOf(int64_t v) { return int(v / kCell); }

struct Point {
  int64_t x, z;
};

bool OnWater(const BkwLake& lake, Point p) {
  if (!OnMapCoordinate(p.x) || !OnMapCoordinate(p.z)) return false;
  return lake.water[CellOf(p.z) * kMap + CellOf(p.x)] != 0;
}

double Distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

// Circles must overlap by more than one unit: radii of 1000 and 1000 link at distance 1998 but not
// at 1999. The test is symmetric, which the next-hop table needs.
bool Linked(const BkwLakeCircle& a, const BkwLakeCircle& b) {
  return Distance(a.x, a.z, b.x, b.z) + 1.0 < double(a.radius) + double(b.radius);
}

class Clearance {
 public:
  Clearance(const BkwLake& lake, int dockColumn, int dockRow)
      : mLake(lake), mDockColumn(dockColumn), mDockRow(dockRow) {}

  // How far the point is from the nearest blocked cell of the 9 x 9 around it, at most four cells.
  double Of(Point p) const {
    int64_t column = FloorCell(p.x), row = FloorCell(p.z);
    double best = 4.0 * kCell;
    for (int64_t r = row - 4; r <= row + 4; ++r)
      for (int64_t c = column - 4; c <= column + 4; ++c) {
        if (!Blocked(c, r)) continue;
        double x0 = double(c * kCell), z0 = double(r * kCell);
        // Clamping the point to the cell's square gives the square's nearest point, so a point
        // inside a blocked cell has clearance 0.
        double nx = std::clamp(double(p.x), x0, x0 + kCell), nz = std::clamp(double(p.z), z0, z0 + kCell);
        best = std::min(best, Distance(double(p.x), double(p.z), nx, nz));
      }
    return best;
  }

 private:
  // Rounds down where CellOf rounds toward zero: -1 gives column -1 here, which Blocked treats as
  // off the map.
  static int64_t FloorCell(int64_t v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); }

  bool Blocked(int64_t c, int64_t r) const {
    if (c < 0 || c >= kMap || r < 0 || r >= kMap) return true;
    if (mLake.water[r * kMap + c]) return false;
    // The dock's own dry cells never block.
    return std::abs(c - mDockColumn) > 1 || std::abs(r - mDockRow) > 1;
  }

  const BkwLake& mLake;
  int mDockColumn, mDockRow;
};

int32_t RadiusOf(double clearance, int32_t cap) { return int32_t(std::min(clearance, double(cap))); }

}  // namespace

BkwLakeNet BkwLakeBuild(const BkwLake& lake, const BkwLakeCircle& dock, int layout) {
  const BkwLakeNet empty;
  int dx, dz;
  switch (layout) {
    case 0: dx = 0, dz = 1; break;
    case 1: dx = -1, dz = 0; break;
    case 5: dx = 1, dz = 0; break;
    case 6: dx = 0, dz = -1; break;
    default: return empty;
  }
  if (!lake.present || dock.radius < 1) return empty;

  const Clearance clearance(lake, CellOf(dock.x), CellOf(dock.z));
  std::vector<BkwLakeCircle> nodes{dock};

  Point mouth{int64_t(dock.x) + kCell * dx, int64_t(dock.z) + kCell * dz};
  double mouthRadius = std::min(clearance.Of(mouth), double(kCell));
  if (mouthRadius < kCell / 2) return empty;
  nodes.push_back({int32_t(mouth.x), int32_t(mouth.z), int32_t(mouthRadius)});

  Point start{int64_t(dock.x) + 2 * kCell * dx, int64_t(dock.z) + 2 * kCell * dz};
  if (!OnWater(lake, start)) return empty;

  std::vector<BkwLakeCircle> candidates;
  for (const BkwLakeCircle& c : lake.circles) {
    Point centre{c.x, c.z};
    if (!OnWater(lake, centre)) continue;
    int32_t radius = RadiusOf(clearance.Of(centre), c.radius);
    if (radius > 920) candidates.push_back({c.x, c.z, radius});
  }
  if (candidates.empty()) return empty;

  // Breadth-first over water wide enough for a boat, remembering where each cell was reached from.
  std::vector<int16_t> from(kMap * kMap, -1);
  std::vector<uint8_t> entered(kMap * kMap, 0), used(kMap * kMap, 0);
  std::vector<int> order;
  const int startCell = CellOf(start.z) * kMap + CellOf(start.x);
  entered[startCell] = 1;
  order.push_back(startCell);
  auto centreOf = [](int cell) { return Point{int64_t(cell % kMap) * kCell + kCell / 2, int64_t(cell / kMap) * kCell + kCell / 2}; };
  for (size_t head = 0; head < order.size(); ++head) {
    int cell = order[head], column = cell % kMap, row = cell / kMap;
    const int tries[4][2] = {{column + 1, row}, {column - 1, row}, {column, row + 1}, {column, row - 1}};
    for (const auto& t : tries) {
      if (t[0] < 0 || t[0] >= kMap || t[1] < 0 || t[1] >= kMap) continue;
      int next = t[1] * kMap + t[0];
      if (!lake.water[next] || entered[next]) continue;
      // The limit is 2150.4 units. A blocked cell beside this one is 1536 from its centre and
      // rules it out; one touching only at the corner is about 2172 away and does not.
      if (clearance.Of(centreOf(next)) < 0.7 * kCell) continue;
      entered[next] = 1;
      from[next] = int16_t(cell);
      order.push_back(next);
    }
  }

  // Candidates join the nodes only after this loop, so one that is reachable just through another
  // candidate still gets its own chain.
  for (const BkwLakeCircle& c : candidates) {
    // Already joined when any node reachable from the dock touches it.
    bool connected = false;
    std::vector<uint8_t> seen(nodes.size(), 0);
    std::deque<size_t> queue{0};
    seen[0] = 1;
    while (!queue.empty() && !connected) {
      size_t v = queue.front();
      queue.pop_front();
      if (Linked(nodes[v], c)) connected = true;
      for (size_t u = 0; u < nodes.size(); ++u)
        if (!seen[u] && Linked(nodes[v], nodes[u])) {
          seen[u] = 1;
          queue.push_back(u);
        }
    }
    if (connected) continue;

    int found = -1;
    // Cells stand in order of steps from the start, so the first centre inside the circle gives
    // the shortest way to it.
    for (int cell : order) {
      Point p = centreOf(cell);
      if (Distance(double(p.x), double(p.z), c.x, c.z) + 1.0 < double(c.radius)) {
        found = cell;
        break;
      }
    }
    if (found < 0) continue;

    std::vector<int> chain;
    // Walks back toward the start and stops at a cell an earlier chain has used, since that cell
    // is already a node and the new chain can branch off it.
    for (int cell = found; cell >= 0 && !used[cell]; cell = from[cell]) {
      chain.push_back(cell);
      if (cell == startCell) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      used[*it] = 1;
      Point p = centreOf(*it);
      nodes.push_back({int32_t(p.x), int32_t(p.z), RadiusOf(clearance.Of(p), kCell)});
    }
    if (nodes.size() > kMaxCircles) return empty;
  }

  nodes.insert(nodes.end(), candidates.begin(), candidates.end());
  if (nodes.size() > kMaxCircles) return empty;

  std::vector<uint8_t> reached(nodes.size(), 0);
  {
    std::deque<size_t> queue{0};
    reached[0] = 1;
    while (!queue.empty()) {
      size_t v = queue.front();
      queue.pop_front();
      for (size_t u = 0; u < nodes.size(); ++u)
        if (!reached[u] && Linked(nodes[v], nodes[u])) {
          reached[u] = 1;
          queue.push_back(u);
        }
    }
  }
  BkwLakeNet net;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (reached[i]) net.circles.push_back(nodes[i]);

  const size_t n = net.circles.size();
  net.nextHop.assign(n * n, 0);
  for (size_t s = 0; s < n; ++s) {
    std::vector<uint8_t> in(n, 0);
    std::deque<size_t> queue{s};
    in[s] = 1;
    net.nextHop[s * n + s] = uint8_t(s);
    while (!queue.empty()) {
      size_t u = queue.front();
      queue.pop_front();
      for (size_t v = 0; v < n; ++v)
        if (!in[v] && Linked(net.circles[u], net.circles[v])) {
          in[v] = 1;
          // The search runs outward from s, so the circle v was reached from is the next step
          // back. For a row of circles 0-1-2 and s = 0, circle 2 is reached from 1 and nextHop[2 *
          // 3 + 0] = 1. Routes pass the fewest circles, not the shortest distance.
          net.nextHop[v * n + s] = uint8_t(u);
          queue.push_back(v);
        }
    }
  }

  if (n > 1)
    for (const BkwLakePoint& b : lake.buoys) {
      if (!OnWater(lake, Point{b.x, b.z})) continue;
      // The dock's circle is left out: a buoy that lies only there is no route point.
      for (size_t i = 1; i < n; ++i)
        if (Distance(b.x, b.z, net.circles[i].x, net.circles[i].z) <= double(net.circles[i].radius)) {
          net.routePoints.push_back(b);
          break;
        }
    }
  if (net.routePoints.empty()) return empty;
  return net;
}

}  // namespace kvl
