#include "game/coasters/wallhug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "game/world/map.h"
#include "game/world/map_directions.h"

const WallhugStep gWallhugStep[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

const WallhugQuadrant kQuadrants[4] = {
    {+1, +1, {0, 3, 2, 1}, {{-1, 0}, {0, -1}, {0, -1}, {-1, 0}}},
    {-1, +1, {0, 1, 2, 3}, {{+1, 0}, {0, -1}, {0, -1}, {+1, 0}}},
    {+1, -1, {2, 3, 0, 1}, {{-1, 0}, {0, +1}, {0, +1}, {-1, 0}}},
    {-1, -1, {2, 1, 0, 3}, {{+1, 0}, {0, +1}, {0, +1}, {+1, 0}}},
};

int32_t gWallhugSteps = 0;
uint32_t gWallhugNavMode = 0;
int32_t gBresenhamDX = 0;
int32_t gBresenhamDY = 0;
int32_t gBresenhamError = 0;
int32_t gBresenhamXDir = 0;
int32_t gBresenhamYDir = 0;

namespace {

WallhugWallQuery gWallQuery = nullptr;

// One search asks about the same walls many times over: both followers, every line-of-sight pass
// and the cleanup's sub-searches walk the same cells again. The map and the nav mode stay as they
// are for the whole search, so each answer is kept until it ends. A cell's word holds the number of
// the search its answers belong to above its low byte, so nothing is cleared between searches; the
// low byte's low four bits say which directions were asked, the high four which are walls.
uint32_t gWallMemo[128 * 128];
uint32_t gWallMemoSearch = 0;
bool gWallMemoOn = false;
constexpr uint32_t kWallMemoSearches = 1u << 24;

// Keeps the answers for as long as it lives; a search within a search would start its own.
class WallMemoScope {
 public:
  WallMemoScope() : mWasOn(gWallMemoOn) {
    if (++gWallMemoSearch == kWallMemoSearches) {
      std::memset(gWallMemo, 0, sizeof gWallMemo);
      gWallMemoSearch = 1;
    }
    gWallMemoOn = true;
  }
  ~WallMemoScope() { gWallMemoOn = mWasOn; }
  WallMemoScope(const WallMemoScope&) = delete;
  WallMemoScope& operator=(const WallMemoScope&) = delete;

 private:
  bool mWasOn;
};

wallhug_waypoint Step(wallhug_waypoint cell, int direction);

// The routes kept between searches. A route is a function of its start, goal and mode and of the
// wall answers the search asked for, and every answer is a function of the two cells of its step
// (MAP_wall_inputs). So each cell any kept route asked about has its inputs written down when first
// asked, and the routes stay good while every such cell still gives the same word.
// Each kept route lies in one store, its record and then its waypoints, one route after the other,
// so a route costs its length and using one reads one stretch of memory. A route is found by a tag
// in a set of four that share one cache line, the most recently kept or used first, so looking one
// up touches one line and a route used often is not pushed out by others that land in its set.
struct KeptRoute {
  int32_t result;
  int32_t steps;
  int32_t line[5];
  uint8_t count;
};
constexpr uint32_t kKeptRouteUnits = sizeof(KeptRoute) / sizeof(wallhug_waypoint);  // its record in the store
static_assert(sizeof(KeptRoute) % sizeof(wallhug_waypoint) == 0);
struct RouteTag {
  uint64_t key;
  uint32_t generation;
  uint32_t first;  // where its record starts in the store
};
constexpr int kRouteSetBits = 13, kRouteWays = 4;
struct alignas(64) RouteSet {
  RouteTag way[kRouteWays];
};
RouteSet gRouteSets[1 << kRouteSetBits];
constexpr uint32_t kKeptPointRoom = 1u << 20;
wallhug_waypoint gKeptPoints[kKeptPointRoom];
uint32_t gKeptPointsUsed = 0;
uint32_t gKeptGeneration = 1;  // a route of another generation is no longer kept
bool gRoutesOpen = false;
bool gRecordingCells = false;  // a search whose route will be kept writes down the cells it asks about
const CMap* gKeptMap = nullptr;
uint32_t gKeptStampEdits = 0;
// The wall answers themselves, kept on the same terms for the first modes searched with.
constexpr int kKeptWallModes = 2;
uint8_t gKeptWallTables[kKeptWallModes][128 * 128];
int64_t gKeptWallModes[kKeptWallModes] = {-1, -1};
uint8_t* gKeptWalls = nullptr;  // the table of the search under way, if it keeps its answers

uint8_t* KeptWallsFor(uint32_t navMode) {
  for (int i = 0; i < kKeptWallModes; ++i) {
    if (gKeptWallModes[i] == int64_t(navMode)) return gKeptWallTables[i];
    if (gKeptWallModes[i] < 0) {
      gKeptWallModes[i] = navMode;
      return gKeptWallTables[i];
    }
  }
  return nullptr;
}

// Line-of-sight answers, made of wall answers only and so kept on the same terms as those: for the
// search under way when it keeps its wall answers, until the kept answers are forgotten.
struct KeptSight {
  uint32_t cells;  // from in the low half, to in the high
  uint32_t stamp;  // the epoch above the mode's table (bit 1) and whether the line is clear (bit 0)
};
constexpr int kKeptSightBits = 15;
KeptSight gKeptSights[1 << kKeptSightBits];
uint32_t gKeptSightEpoch = 1;
constexpr uint32_t kSightEpochs = 1u << 30;

void ForgetSights() {
  if (++gKeptSightEpoch == kSightEpochs) {
    std::memset(gKeptSights, 0, sizeof gKeptSights);
    gKeptSightEpoch = 1;
  }
}

constexpr uint64_t kWritten = uint64_t(1) << 63;
uint64_t gCellInputs[128 * 128];  // 0 for a cell not written down, else its inputs and kWritten
// Which cells are written down, a bit each: the turn's check reads them in the order the map lays
// its cells out, so the reads run on through memory instead of jumping about the map.
uint64_t gWrittenBits[128 * 128 / 64];
uint16_t gCheckedCells[128 * 128];  // the check's list of them, in map order

// A full store starts again; the routes in it are no longer kept, their cells' answers still are.
void ForgetRouteTable() {
  gKeptPointsUsed = 0;
  if (++gKeptGeneration == 0) {
    for (RouteSet& set : gRouteSets)
      for (RouteTag& tag : set.way) tag.generation = 0;
    gKeptGeneration = 1;
  }
}

void ForgetRoutes() {
  std::memset(gKeptWallTables, 0, sizeof gKeptWallTables);
  ForgetSights();
  for (int i = 0; i < kKeptWallModes; ++i) gKeptWallModes[i] = -1;
  ForgetRouteTable();
  for (int w = 0; w < 128 * 128 / 64; ++w) {
    for (uint64_t bits = gWrittenBits[w]; bits; bits &= bits - 1) gCellInputs[w * 64 + __builtin_ctzll(bits)] = 0;
    gWrittenBits[w] = 0;
  }
}

void WriteDownCell(wallhug_waypoint cell) {
  if ((cell & 0x8080) != 0) return;  // off the map: always a wall
  const int index = WAYPOINT_X(cell) | WAYPOINT_Y(cell) << 7;
  if (gCellInputs[index] != 0) return;
  gCellInputs[index] = MAP_wall_inputs(WAYPOINT_X(cell), WAYPOINT_Y(cell)) | kWritten;
  gWrittenBits[index / 64] |= uint64_t(1) << (index % 64);
}

// Drops every kept route when a cell they asked about reads differently (or the map is another).
void CheckKeptRoutes() {
  const CMap* map = MAP_World();
  gKeptStampEdits = CMap::StampEdits();
  if (map != gKeptMap) {
    ForgetRoutes();
    gKeptMap = map;
    return;
  }
  int count = 0;
  for (int w = 0; w < 128 * 128 / 64; ++w)
    for (uint64_t bits = gWrittenBits[w]; bits; bits &= bits - 1)
      gCheckedCells[count++] = uint16_t(w * 64 + __builtin_ctzll(bits));
  // Each cell's map and track records are loaded a few cells ahead of reading them.
  constexpr int kAhead = 8;
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      __builtin_prefetch(&map->mMapCells[gCheckedCells[i + kAhead]].mType);
      __builtin_prefetch(&map->mTrackCells[gCheckedCells[i + kAhead]].mType);
    }
    const int index = gCheckedCells[i];
    if ((MAP_wall_inputs(uint8_t(index & 127), uint8_t(index >> 7)) | kWritten) != gCellInputs[index]) {
      ForgetRoutes();
      return;
    }
  }
}

uint64_t RouteKey(const wallhug_path* path, uint32_t navMode) {
  return uint64_t(path->start) | uint64_t(path->goal) << 16 | uint64_t(navMode) << 32;
}

RouteSet& RouteSetOf(uint64_t key) { return gRouteSets[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRouteSetBits)]; }

// The store's place of the route kept for the key, its tag moved to the front of its set; -1 when
// none is.
int64_t FindRoute(RouteSet& set, uint64_t key) {
  for (int w = 0; w < kRouteWays; ++w) {
    const RouteTag tag = set.way[w];
    if (tag.generation != gKeptGeneration || tag.key != key) continue;
    for (int v = w; v > 0; --v) set.way[v] = set.way[v - 1];
    set.way[0] = tag;
    return tag.first;
  }
  return -1;
}

// A tag for a new route at the front of its set, taking the place of the one used longest ago.
void NewRoute(RouteSet& set, uint64_t key, uint32_t first) {
  for (int v = kRouteWays - 1; v > 0; --v) set.way[v] = set.way[v - 1];
  set.way[0] = RouteTag{key, gKeptGeneration, first};
}

bool AskWall(wallhug_waypoint cell, int direction) {
  WallhugWallQuery query = gWallQuery ? gWallQuery : MAP_wall_in_way;
  if (gRecordingCells) {
    WriteDownCell(cell);
    WriteDownCell(Step(cell, direction));
  }
  return query(WAYPOINT_X(cell), WAYPOINT_Y(cell), uint8_t(direction), gWallhugNavMode);
}

bool SlowWall(wallhug_waypoint cell, int direction);

// The searches ask this in their innermost loops: an answer already kept is read in place, and
// only a cell first asked about goes the long way.
inline __attribute__((always_inline)) bool Wall(wallhug_waypoint cell, int direction) {
  direction &= 3;
  if (gKeptWalls && (cell & 0x8080) == 0) {
    // The low four bits say which directions were asked, the high four which are walls.
    const uint8_t known = gKeptWalls[WAYPOINT_X(cell) | WAYPOINT_Y(cell) << 7];
    if (known & (1u << direction)) return (known & (16u << direction)) != 0;
  }
  return SlowWall(cell, direction);
}

__attribute__((noinline)) bool SlowWall(wallhug_waypoint cell, int direction) {
  // Cells off the map (x or y of 128 and more) are asked every time.
  if ((cell & 0x8080) != 0) return AskWall(cell, direction);
  if (gKeptWalls) {
    uint8_t& known = gKeptWalls[WAYPOINT_X(cell) | WAYPOINT_Y(cell) << 7];
    const bool wall = AskWall(cell, direction);
    known = uint8_t(known | (1u << direction) | (wall ? 16u << direction : 0u));
    return wall;
  }
  if (!gWallMemoOn) return AskWall(cell, direction);
  uint32_t& word = gWallMemo[WAYPOINT_X(cell) | WAYPOINT_Y(cell) << 7];
  uint32_t known = word >> 8 == gWallMemoSearch ? word & 0xFF : 0u;
  if (known & (1u << direction)) return (known & (16u << direction)) != 0;
  const bool wall = AskWall(cell, direction);
  known |= (1u << direction) | (wall ? 16u << direction : 0u);
  word = gWallMemoSearch << 8 | known;
  return wall;
}

wallhug_waypoint Step(wallhug_waypoint cell, int direction) {
  const WallhugStep& s = gWallhugStep[direction & 3];
  return MAKE_WAYPOINT(WAYPOINT_X(cell) + s.dx, WAYPOINT_Y(cell) + s.dy);
}

wallhug_waypoint Offset(wallhug_waypoint cell, int dx, int dy) {
  return MAKE_WAYPOINT(WAYPOINT_X(cell) + dx, WAYPOINT_Y(cell) + dy);
}

int Turn(int direction, int by) { return (direction + by) & 3; }

// Appends stop at the largest count, so a failing search can never run past the record.
void Append(wallhug_path* path, wallhug_waypoint cell) {
  if (path->count < WALLHUG_MAX_COUNT) path->points[path->count++] = cell;
}

// The stepping line in a small state of its own, so a line-of-sight test leaves the search's alone.
struct SteppingLine {
  int32_t dx, dy, error, xDir, yDir;

  void Start(wallhug_waypoint from, wallhug_waypoint to) {
    int fx = WAYPOINT_X(from), fy = WAYPOINT_Y(from), tx = WAYPOINT_X(to), ty = WAYPOINT_Y(to);
    dx = std::abs(tx - fx);
    dy = std::abs(ty - fy);
    xDir = tx > fx ? 1 : 3;
    yDir = ty > fy ? 2 : 0;
    if (fx == tx) xDir = yDir;
    if (fy == ty) yDir = xDir;
    error = dx / 2 + dy / 2;
  }

  int Next() {
    if (error < dx) {
      error += dy;
      return xDir;
    }
    error -= dx;
    return yDir;
  }
};

void LoadGlobals(SteppingLine& line) {
  line.dx = gBresenhamDX;
  line.dy = gBresenhamDY;
  line.error = gBresenhamError;
  line.xDir = gBresenhamXDir;
  line.yDir = gBresenhamYDir;
}

void StoreGlobals(const SteppingLine& line) {
  gBresenhamDX = line.dx;
  gBresenhamDY = line.dy;
  gBresenhamError = line.error;
  gBresenhamXDir = line.xDir;
  gBresenhamYDir = line.yDir;
}

wallhug_waypoint PointBefore(const wallhug_path* path, int index) {
  return index == 0 ? path->start : path->points[index - 1];
}

void StartHugger(Hugger* h, wallhug_waypoint cell, int dir, int hand) {
  h->dir = dir;
  h->hand = hand;
  h->pos = cell;
  h->start = cell;
  h->len = 0;
}

bool Moving(const Hugger& h) { return h.dir != WALLHUG_HUGGER_ARRIVED && h.dir != WALLHUG_HUGGER_STUCK; }

// Two followers walking into each other can never get round.
bool HeadOn(const Hugger& a, const Hugger& b) {
  if (!Moving(a)) return false;
  return Step(a.pos, a.dir) == b.pos && Turn(a.dir, 2) == b.dir;
}

bool AppendHugger(wallhug_path* path, const Hugger& h) {
  if (path->count + h.len > 250) return false;
  for (int i = 0; i < h.len; ++i) Append(path, h.turns[i]);
  Append(path, h.pos);
  return true;
}

bool PassesThrough(const wallhug_path& sub, wallhug_waypoint cell) {
  for (int i = 0; i + 2 < sub.count; ++i)
    if (sub.points[i] == cell) return true;
  return false;
}

// Replaces `replaced` waypoints from `index` on by `n` cells.
void InsertAt(wallhug_path* path, int index, const wallhug_waypoint* cells, int n, int replaced) {
  int tail = path->count - (index + replaced);
  std::memmove(&path->points[index + n], &path->points[index + replaced], size_t(tail) * sizeof(wallhug_waypoint));
  std::memcpy(&path->points[index], cells, size_t(n) * sizeof(wallhug_waypoint));
  path->count = uint8_t(path->count - replaced + n);
}

// Pairs of diagonal neighbours that cut a wall corner get the orthogonal cell between them.
void RepairCorners(wallhug_path* path) {
  for (int i = 0; i < path->count; ++i) {
    wallhug_waypoint p = PointBefore(path, i), q = path->points[i];
    int dx = int(WAYPOINT_X(q)) - int(WAYPOINT_X(p)), dy = int(WAYPOINT_Y(q)) - int(WAYPOINT_Y(p));
    int g = std::gcd(std::abs(dx), std::abs(dy));
    if (g == 0) continue;  // a repeated cell has no corner
    if ((dx / g) % 2 == 0 || (dy / g) % 2 == 0) continue;
    if (std::abs(dx) != 1 || std::abs(dy) != 1) continue;
    const WallhugQuadrant* row = nullptr;
    for (const WallhugQuadrant& candidate : kQuadrants)
      if (candidate.signX == dx && candidate.signY == dy) row = &candidate;
    const uint8_t* r = row->r;
    int chosen = -1;
    if (Wall(q, r[0]) && !Wall(q, r[1]))
      chosen = 0;
    else if (Wall(q, r[1]) && !Wall(q, r[0]))
      chosen = 1;
    else if (Wall(p, r[2]) && !Wall(p, r[3]))
      chosen = 2;
    else if (Wall(p, r[3]) && !Wall(p, r[2]))
      chosen = 3;
    if (chosen < 0 || path->count > 250) continue;
    wallhug_waypoint between = Offset(q, row->o[chosen][0], row->o[chosen][1]);
    InsertAt(path, i, &between, 1, 0);
    ++i;  // carry on behind the inserted cell
  }
}

}  // namespace

void wallhug_set_wall_query(WallhugWallQuery query) { gWallQuery = query; }

void bresenham_start(wallhug_waypoint from, wallhug_waypoint to) {
  SteppingLine line;
  line.Start(from, to);
  StoreGlobals(line);
}

namespace {
int32_t LineOfSight(wallhug_waypoint from, wallhug_waypoint to) {
  SteppingLine line;
  line.Start(from, to);
  wallhug_waypoint cell = from, previous = from;
  int last = -1;
  while (cell != to) {
    int o = line.Next();
    if (Wall(cell, o)) return 0;
    if (last >= 0 && o != last) {
      int g = last;
      if (!Wall(cell, g) && Wall(Step(cell, g), o)) return 0;
      if (!Wall(previous, o) && Wall(Step(previous, o), g)) return 0;
    }
    previous = cell;
    cell = Step(cell, o);
    last = o;
  }
  return 1;
}
}  // namespace

int32_t line_of_sight(wallhug_waypoint from, wallhug_waypoint to) {
  if (!gKeptWalls) return LineOfSight(from, to);
  const uint32_t table = gKeptWalls == gKeptWallTables[0] ? 0 : 1;
  const uint32_t cells = uint32_t(from) | uint32_t(to) << 16, known = gKeptSightEpoch << 2 | table << 1;
  KeptSight& kept = gKeptSights[((uint64_t(cells) << 1 | table) * 0x9E3779B97F4A7C15ull) >> (64 - kKeptSightBits)];
  if (kept.cells == cells && (kept.stamp & ~1u) == known) return int32_t(kept.stamp & 1);
  const int32_t clear = LineOfSight(from, to);
  kept = {cells, known | (clear ? 1u : 0u)};
  return clear;
}

int32_t line_of_sight_cleanup(wallhug_path* path, int32_t firstIndex) {
  if (firstIndex < 0 || firstIndex >= path->count) return 0;
  bool droppedAny = false;
  for (;;) {
    bool dropped = false;
    wallhug_waypoint anchor = PointBefore(path, firstIndex);
    int out = firstIndex;
    int j = firstIndex;
    while (j < path->count) {
      if (j == path->count - 1) {
        path->points[out++] = path->points[j];
        break;
      }
      int seen = -1;
      for (int t = 4; t >= 1; --t)
        if (j + t < path->count && line_of_sight(anchor, path->points[j + t])) {
          seen = j + t;
          break;
        }
      if (seen >= 0) {
        j = seen;
        dropped = true;
      } else {
        anchor = path->points[j];
        path->points[out++] = path->points[j];
        ++j;
      }
    }
    path->count = uint8_t(out);
    if (!dropped) break;
    droppedAny = true;
  }
  return droppedAny ? 1 : 0;
}

namespace {

// Where a follower may stop: the box its start and the goal span.
struct HuggerBox {
  int x0, x1, y0, y1;
};

HuggerBox BoxOf(wallhug_waypoint start, wallhug_waypoint goal) {
  const int sx = WAYPOINT_X(start), sy = WAYPOINT_Y(start), gx = WAYPOINT_X(goal), gy = WAYPOINT_Y(goal);
  return {std::min(sx, gx), std::max(sx, gx), std::min(sy, gy), std::max(sy, gy)};
}

// Whether the goal lies further on in a direction (0 = y - 1, 1 = x + 1, 2 = y + 1, 3 = x - 1).
inline bool Ahead(int direction, int dx, int dy) {
  switch (direction & 3) {
    case 0: return dy < 0;
    case 1: return dx > 0;
    case 2: return dy > 0;
    default: return dx < 0;
  }
}

// One step of a follower; the route search runs it in its innermost loop.
inline __attribute__((always_inline)) void MoveHugger(Hugger* h, wallhug_waypoint goal, const HuggerBox& box) {
  if (!Moving(*h)) return;
  bool recorded = false;
  if (Wall(h->pos, h->dir)) {
    h->dir = Turn(h->dir, -h->hand);
    recorded = true;
  } else {
    h->pos = Step(h->pos, h->dir);
    if (!Wall(h->pos, Turn(h->dir, h->hand))) {
      h->dir = Turn(h->dir, h->hand);
      recorded = true;
    }
  }
  if (recorded) {
    if (h->len < WALLHUG_MAX_COUNT) h->turns[h->len++] = h->pos;
    if (h->len >= WALLHUG_MAX_COUNT) {
      h->dir = WALLHUG_HUGGER_STUCK;
      return;
    }
  }
  const int x = WAYPOINT_X(h->pos), y = WAYPOINT_Y(h->pos);
  const int dx = int(WAYPOINT_X(goal)) - x, dy = int(WAYPOINT_Y(goal)) - y;
  // Arrived: the goal neither beyond the wall on its hand nor behind it, inside the box, moved on.
  const bool beyond = Ahead(Turn(h->dir, h->hand), dx, dy);
  const bool away = Ahead(Turn(h->dir, 2), dx, dy);
  const bool inBox = x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
  if (!beyond && !away && inBox && h->pos != h->start) h->dir = WALLHUG_HUGGER_ARRIVED;
}

}  // namespace

void moveHugger(Hugger* h, wallhug_waypoint goal) { MoveHugger(h, goal, BoxOf(h->start, goal)); }

int32_t wallhug_continue_trivial(wallhug_path* path, wallhug_waypoint from, int32_t stepLimit) {
  const wallhug_waypoint goal = path->goal;
  wallhug_waypoint cell = from;
  SteppingLine line;
  line.Start(cell, goal);
  StoreGlobals(line);
  int last = -1;
  bool failed = false;

  while (cell != goal && gWallhugSteps < stepLimit) {
    LoadGlobals(line);
    int d = line.Next();
    StoreGlobals(line);
    if (Wall(cell, d)) {
      Append(path, cell);
      Hugger a, b;
      StartHugger(&a, cell, Turn(d, 1), -1);
      StartHugger(&b, cell, Turn(d, -1), +1);
      bool arrived = false;
      const HuggerBox box = BoxOf(cell, goal);  // both followers start at the cell
      while (gWallhugSteps < stepLimit) {
        MoveHugger(&a, goal, box);
        if (HeadOn(a, b)) {
          failed = true;
          break;
        }
        MoveHugger(&b, goal, box);
        if (HeadOn(b, a)) {
          failed = true;
          break;
        }
        const Hugger* winner = a.dir == WALLHUG_HUGGER_ARRIVED ? &a : b.dir == WALLHUG_HUGGER_ARRIVED ? &b : nullptr;
        if (winner) {
          if (!AppendHugger(path, *winner)) failed = true;
          arrived = true;
          break;
        }
        if (a.dir == WALLHUG_HUGGER_STUCK && b.dir == WALLHUG_HUGGER_STUCK) {
          failed = true;
          break;
        }
        ++gWallhugSteps;
      }
      if (failed || !arrived) {
        failed = true;
        break;
      }
      line_of_sight_cleanup(path, 0);
      cell = path->points[path->count - 1];
      line.Start(cell, goal);
      StoreGlobals(line);
      last = -1;
    } else {
      wallhug_waypoint next = Step(cell, d);
      if (last >= 0 && d != last) {
        int w = last;
        if ((Wall(next, w) && !Wall(cell, d)) || (!Wall(next, w) && Wall(Step(next, w), d))) Append(path, next);
      }
      cell = next;
      last = d;
      if (path->count > 250) {
        failed = true;
        break;
      }
    }
    ++gWallhugSteps;
  }

  if (!failed && cell == goal && path->count <= 249) {
    Append(path, goal);
    return gWallhugSteps;
  }
  Append(path, cell);
  return WALLHUG_FAILED;
}

int32_t wallhug_cleanup(wallhug_path* path, int32_t result) {
  int a = 0;
  for (int pass = 0; pass < 10; ++pass) {
    line_of_sight_cleanup(path, a);
    if (path->count < 2) break;
    bool replaced = false;
    for (int i = 0; i < path->count && !replaced; ++i) {
      wallhug_path sub;
      sub.count = 0;
      sub.start = PointBefore(path, i);
      sub.goal = path->points[i];
      gWallhugSteps = 0;
      if (wallhug_continue_trivial(&sub, sub.start, WALLHUG_STEP_LIMIT) == WALLHUG_FAILED) continue;
      if (PassesThrough(sub, sub.start)) continue;
      if (path->count - 1 + sub.count >= 255) continue;
      // A sub-route that is the leg itself changes nothing: when the next pass would also start
      // where this one did, it would only repeat this one, and so would every pass after it.
      const int next = std::max(0, i - 4);
      if (sub.count == 1 && sub.points[0] == path->points[i] && next == a) break;
      InsertAt(path, i, sub.points, sub.count, 1);
      a = next;
      replaced = true;
    }
    if (!replaced) break;
  }
  RepairCorners(path);
  return result;
}

namespace {
int32_t Search(wallhug_path* path, uint32_t navMode) {
  gWallhugNavMode = navMode;
  path->count = 0;
  gWallhugSteps = 0;
  return wallhug_continue_trivial(path, path->start, WALLHUG_STEP_LIMIT);
}
}  // namespace

int32_t wallhug_trivial(wallhug_path* path, uint32_t navMode) {
  WallMemoScope memo;
  return Search(path, navMode);
}

void wallhug_routes_open() {
  gRoutesOpen = true;
  CheckKeptRoutes();
}

void wallhug_routes_close() { gRoutesOpen = false; }

int32_t wallhug_tricky(wallhug_path* path, uint32_t navMode) {
  const bool keep = gRoutesOpen && !gWallQuery && !gRecordingCells && MAP_wall_answers_from_cells(navMode);
  if (!keep) {
    WallMemoScope memo;
    return wallhug_cleanup(path, Search(path, navMode));
  }
  if (CMap::StampEdits() != gKeptStampEdits) CheckKeptRoutes();
  const uint64_t key = RouteKey(path, navMode);
  RouteSet& set = RouteSetOf(key);
  if (const int64_t first = FindRoute(set, key); first >= 0) {
    KeptRoute slot;
    std::memcpy(&slot, &gKeptPoints[first], sizeof slot);
    // What the search would leave behind, its scratch state included.
    gWallhugNavMode = navMode;
    gWallhugSteps = slot.steps;
    gBresenhamDX = slot.line[0], gBresenhamDY = slot.line[1], gBresenhamError = slot.line[2];
    gBresenhamXDir = slot.line[3], gBresenhamYDir = slot.line[4];
    path->count = slot.count;
    std::memcpy(path->points, &gKeptPoints[first + kKeptRouteUnits], size_t(slot.count) * sizeof(wallhug_waypoint));
    return slot.result;
  }
  int32_t result;
  {
    WallMemoScope memo;
    gRecordingCells = true;
    gKeptWalls = KeptWallsFor(navMode);
    result = wallhug_cleanup(path, Search(path, navMode));
    gKeptWalls = nullptr;
    gRecordingCells = false;
  }
  if (gKeptPointsUsed + kKeptRouteUnits + path->count > kKeptPointRoom) ForgetRouteTable();
  KeptRoute slot{};
  slot.result = result;
  slot.steps = gWallhugSteps;
  slot.line[0] = gBresenhamDX, slot.line[1] = gBresenhamDY, slot.line[2] = gBresenhamError;
  slot.line[3] = gBresenhamXDir, slot.line[4] = gBresenhamYDir;
  slot.count = path->count;
  const uint32_t first = gKeptPointsUsed;
  std::memcpy(&gKeptPoints[first], &slot, sizeof slot);
  std::memcpy(&gKeptPoints[first + kKeptRouteUnits], path->points, size_t(path->count) * sizeof(wallhug_waypoint));
  gKeptPointsUsed += kKeptRouteUnits + path->count;
  NewRoute(set, key, first);
  return result;
}
