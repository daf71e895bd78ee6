/*
 * Keeps walkers on the right level where a tunnel lets them pass both under and over the same
 * cells. Two bit masks over the hole's rectangle tell which cells are covered and which have a
 * walkable roof, and on_roof remembers the level on covered cells. BkwStepWalker must run before
 * the position changes, since it compares the current cell with the next; the mode and plan
 * functions then turn the level into a navigation flag. With the tunnel top inactive these hooks
 * use the plain mode.
 */
#include "game/people/bkw_walkers.h"

#include <algorithm>
#include <cstdlib>

#include "engine/terrain/bkw_tunnel.h"
#include "game/people/vehicle.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace kvl {

namespace {

constexpr uint32_t kRoofBit = 0x100;

// The bit of a cell of the rectangle; -1 outside it.
int Bit(int x, int y) {
  const BkwTunnelTop& t = gBkwTunnelTop;
  if (x < t.holeX || y < t.holeZ || x >= t.holeX + t.holeWidth || y >= t.holeZ + t.holeHeight) return -1;
  // Cells are numbered row by row: with a width of 4, column 1 of row 2 is bit 9. The mask keeps
  // the shift below 64.
  return static_cast<int>((int64_t{x - t.holeX} + int64_t{y - t.holeZ} * t.holeWidth) & 63);
}

// The cell sits above the 16 fraction bits, wrapped to the map's 128 cells.
int CellX(const Vector2d& p) { return (p.x >> 16) & 127; }
int CellY(const Vector2d& p) { return (p.y >> 16) & 127; }

// The length a plan is judged by: two for a straight step, three for a diagonal one.
int32_t PlanLength(const wallhug_path& path) {
  int32_t length = 0;
  wallhug_waypoint from = path.start;
  for (int i = 0; i < path.count; ++i) {
    const wallhug_waypoint to = path.points[i];
    const int dx = std::abs(int(WAYPOINT_X(to)) - int(WAYPOINT_X(from)));
    const int dy = std::abs(int(WAYPOINT_Y(to)) - int(WAYPOINT_Y(from)));
    // A leg of 5 by 2 counts 2 * 5 + 2 = 12: two diagonal steps at 3 and three straight ones at 2.
    length += 2 * std::max(dx, dy) + std::min(dx, dy);
    from = to;
  }
  return length;
}

}  // namespace

// Steps onto covered cells: index 0 below, index 1 on the roof.
uint32_t gBkwCoveredSteps[2] = {0, 0};

bool BkwTunnelTopActive() {
  return gModBkwWorlds && gBkwThemeIsMod && gBkwTunnelTopOpen && gBkwTunnelTopField && gWorld;
}

bool BkwInTunnel(int x, int y) { return Bit(x, y) >= 0; }

bool BkwCoveredCell(int x, int y) {
  const int b = Bit(x, y);
  return b >= 0 && ((gBkwTunnelCovered >> b) & 1);
}

bool BkwRoofWalkable(int x, int y) {
  const int b = Bit(x, y);
  return b >= 0 && ((gBkwTunnelTop.holeMask >> b) & 1);
}

int BkwTunnelCovered(MapId cellId) {
  if (cellId == 0 || cellId > kMapCells || !BkwTunnelTopActive()) return 0;
  return BkwCoveredCell(CMap::XOf(cellId), CMap::YOf(cellId)) ? 1 : 0;
}

uint8_t BkwRoofAfterStep(int x0, int y0, uint8_t fromRoof, int x1, int y1) {
  if (!BkwCoveredCell(x1, y1)) return BkwRoofWalkable(x1, y1) ? 1 : 0;
  // Between covered cells the level cannot change, so it is carried along. Coming from an open
  // cell of the rectangle, the walker takes that cell's level; from outside it enters at ground
  // level.
  if (BkwCoveredCell(x0, y0)) return fromRoof;
  if (BkwInTunnel(x0, y0)) return BkwRoofWalkable(x0, y0) ? 1 : 0;
  return 0;
}

bool BkwUpperLevel(int x, int y, uint8_t roof) { return BkwRoofWalkable(x, y) && (!BkwCoveredCell(x, y) || roof == 1); }

uint32_t BkwWalkMode(const Vehicle& v) {
  if (!BkwTunnelTopActive()) return v.nav_mode;
  const int x = CellX(v.pos), y = CellY(v.pos);
  bool ground;
  if (BkwCoveredCell(x, y))
    ground = v.on_roof == 0;
  else if (BkwInTunnel(x, y))
    ground = !BkwRoofWalkable(x, y);
  else
    ground = true;
  return ground ? v.nav_mode | kNavUnderTunnelTop : v.nav_mode;
}

void BkwStepWalker(Vehicle& v, const Vector2d& next) {
  if (!BkwTunnelTopActive()) return;
  const int x0 = CellX(v.pos), y0 = CellY(v.pos), x1 = CellX(next), y1 = CellY(next);
  // Movement within one cell must not touch the level or count a step.
  if (x0 == x1 && y0 == y1) return;
  v.on_roof = BkwRoofAfterStep(x0, y0, v.on_roof, x1, y1);
  if (BkwCoveredCell(x1, y1)) ++gBkwCoveredSteps[v.on_roof == 1 ? 1 : 0];
}

int32_t BkwPlanWalk(Vehicle& v, wallhug_path* path) {
  if (!BkwTunnelTopActive()) return wallhug_tricky(path, v.nav_mode);
  const int x = CellX(v.pos), y = CellY(v.pos);
  const bool upper = BkwUpperLevel(x, y, v.on_roof);
  const int32_t r = wallhug_tricky(path, upper ? v.nav_mode : v.nav_mode | kNavUnderTunnelTop);
  // On a covered cell the walker cannot switch level, so the first search stands.
  if (gBkwTunnelCovered == 0 || BkwCoveredCell(x, y)) return r;
  const BkwTunnelTop& t = gBkwTunnelTop;
  const int sx = WAYPOINT_X(path->start), sy = WAYPOINT_Y(path->start);
  const int gx = WAYPOINT_X(path->goal), gy = WAYPOINT_Y(path->goal);
  // True when start and goal lie on opposite sides of the hole's full depth: with holeZ 40 and
  // height 10, rows 38 and 52 pass, as 38 <= 40 and 52 >= 49.
  const bool spansRows = std::min(sy, gy) <= t.holeZ && std::max(sy, gy) >= t.holeZ + t.holeHeight - 1;
  const bool nearColumns = std::min(sx, gx) - 16 < t.holeX + t.holeWidth && std::max(sx, gx) + 16 >= t.holeX;
  if (r != WALLHUG_FAILED && !(spansRows && nearColumns)) return r;
  // The second search, on the other level, writes into the same path, so the first plan is kept
  // and put back if the second fails or is not shorter.
  const wallhug_path first = *path;
  const int32_t r2 = wallhug_tricky(path, upper ? v.nav_mode | kNavUnderTunnelTop : v.nav_mode);
  if (r2 == WALLHUG_FAILED) {
    *path = first;
    return r;
  }
  if (r == WALLHUG_FAILED) return r2;
  if (PlanLength(*path) < PlanLength(first)) return r2;
  *path = first;
  return r;
}

uint32_t BkwSaveRoofMode(const Vehicle& v) {
  // The level is saved only on covered cells, where the position alone cannot tell it.
  if (v.on_roof == 1 && BkwTunnelTopActive() && BkwCoveredCell(CellX(v.pos), CellY(v.pos)))
    return v.nav_mode | kRoofBit;
  return v.nav_mode;
}

void BkwLoadRoofMode(Vehicle& v, uint32_t saved) {
  // With converted worlds off the saved value is taken whole, so the roof bit is not split out.
  if (!gModBkwWorlds) {
    v.nav_mode = saved;
    return;
  }
  v.nav_mode = saved & ~kRoofBit;
  v.on_roof = (saved & kRoofBit) ? 1 : 0;
}

float BkwSpriteHeight(const Vehicle& v, float x, float z) {
  // Written as negated comparisons so that NaN is turned away too.
  if (v.on_roof != 0 || !(x >= 0) || !(z >= 0)) return 0.0f;
  const float cx = x / 10.0f, cz = z / 10.0f;
  if (cx >= 128.0f || cz >= 128.0f) return 0.0f;
  if (!BkwTunnelCovered(CMap::IdOf(static_cast<int>(cx), static_cast<int>(cz)))) return 0.0f;
  // Only a floor below the terrain counts, so the result lowers a sprite and never raises it.
  const float below = BkwTunnelFloorHeightQuick(x, z) - DetermineHFieldHeightQuick(x, z);
  return below < 0.0f ? below : 0.0f;
}

}  // namespace kvl
