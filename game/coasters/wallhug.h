// Wall-hugging route search over the park map: walk the straight stepping line to the goal, send
// two wall followers round whatever blocks it, then shorten the route by line of sight and repair
// the corners it would cut. Walls come from the map for the caller's navigation mode.
#pragma once

#include <cstdint>

// A cell: x in the low byte, the map row in the high byte.
typedef uint16_t wallhug_waypoint;

inline uint8_t WAYPOINT_X(wallhug_waypoint w) { return uint8_t(w & 0xFF); }
inline uint8_t WAYPOINT_Y(wallhug_waypoint w) { return uint8_t(w >> 8); }
inline wallhug_waypoint MAKE_WAYPOINT(int x, int y) { return wallhug_waypoint((x & 0xFF) | ((y & 0xFF) << 8)); }

enum : int {
  WALLHUG_MAX_WAYPOINTS = 257,  // the room every caller gives
  WALLHUG_MAX_COUNT = 251,      // the count never passes this
  WALLHUG_STEP_LIMIT = 60000,
  WALLHUG_HUGGER_ARRIVED = 50,
  WALLHUG_HUGGER_STUCK = 51,
};
constexpr int32_t WALLHUG_FAILED = 0x70000000;

// Byte 0 the count, the start at byte 2, the goal at byte 4, waypoints from byte 6.
struct wallhug_path {
  uint8_t count;
  wallhug_waypoint start;
  wallhug_waypoint goal;
  wallhug_waypoint points[WALLHUG_MAX_WAYPOINTS];
};
static_assert(sizeof(wallhug_path) == 6 + 2 * WALLHUG_MAX_WAYPOINTS);

// One wall follower.
struct Hugger {
  int32_t dir;  // heading 0..3, or arrived or stuck
  int32_t hand; // +1 or -1: the wall is on side dir + hand
  wallhug_waypoint pos;
  wallhug_waypoint start;
  uint8_t len;
  wallhug_waypoint turns[WALLHUG_MAX_COUNT];
};

// Steps of the four directions: 0 = y - 1, 1 = x + 1, 2 = y + 1, 3 = x - 1.
struct WallhugStep {
  int32_t dx, dy;
};
extern const WallhugStep gWallhugStep[4];

// The row of the corner repair for one pair of diagonal neighbours, chosen by the signs of the
// differences: the directions looked at and where the inserted waypoint goes.
struct WallhugQuadrant {
  int8_t signX, signY;
  uint8_t r[4];
  int8_t o[4][2];
};
extern const WallhugQuadrant kQuadrants[4];

extern int32_t gWallhugSteps;
extern uint32_t gWallhugNavMode;
extern int32_t gBresenhamDX, gBresenhamDY, gBresenhamError, gBresenhamXDir, gBresenhamYDir;

int32_t wallhug_tricky(wallhug_path* path, uint32_t navMode);
int32_t wallhug_trivial(wallhug_path* path, uint32_t navMode);
int32_t wallhug_continue_trivial(wallhug_path* path, wallhug_waypoint from, int32_t stepLimit);
int32_t wallhug_cleanup(wallhug_path* path, int32_t result);
int32_t line_of_sight(wallhug_waypoint from, wallhug_waypoint to);
int32_t line_of_sight_cleanup(wallhug_path* path, int32_t firstIndex);
void bresenham_start(wallhug_waypoint from, wallhug_waypoint to);
void moveHugger(Hugger* hugger, wallhug_waypoint goal);

// Between open and close (the world's turn), routes searched on the map are kept and handed out
// again for the same start, goal and mode while every cell that decided them still reads the same.
// Opening checks those cells, and so does a search after a map edit has set a stamp; outside the
// window every search is done afresh.
void wallhug_routes_open();
void wallhug_routes_close();

// Where the search asks for walls: the map's own test unless a caller (a test grid) sets another.
typedef bool (*WallhugWallQuery)(uint8_t x, uint8_t y, uint8_t direction, uint32_t navMode);
void wallhug_set_wall_query(WallhugWallQuery query);
