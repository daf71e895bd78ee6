/*
 * Plans a walker's route, keeps its first five waypoints in the walker and steers along them.
 * recalc_path fills the path fields, Follow_Path uses them up step by step and calls it again when
 * the buffer runs out, the ground changes or the walker gets stuck, and PathProgress measures what
 * is left. All planning goes through the one shared gVehPath, so its contents must be copied out
 * before another walker plans.
 */
#include <cstring>

#include "game/people/bkw_walkers.h"
#include "game/people/vehicle.h"
#include "game/world/map.h"
#include "game/world/world.h"

wallhug_path gVehPath;
uint32_t gVehReplansForGround = 0, gVehReplansWhenStuck = 0;

namespace {

// Adding 32768 gives the middle of the cell: cell 3 becomes 229376.
Vector2d CellCentre(wallhug_waypoint w) {
  return {int32_t{WAYPOINT_X(w)} * 65536 + 32768, int32_t{WAYPOINT_Y(w)} * 65536 + 32768};
}

int32_t Segment(wallhug_waypoint a, wallhug_waypoint b) {
  return dist8((int32_t{WAYPOINT_X(b)} - WAYPOINT_X(a)) * 65536, (int32_t{WAYPOINT_Y(b)} - WAYPOINT_Y(a)) * 65536);
}

// How stuck a walker is along the way: its share of the last 15 steps that made no progress.
int32_t StuckShare(uint32_t stuckBuffer) {
  const int bits = __builtin_popcount(stuckBuffer & 0x7FFF);
  return FixDiv(bits << 16, 15 << 16);
}

uint32_t BlockStampUnder(const Vector2d& pos) {
  if (!gWorld) return 0;
  // Shifting by 20 picks a block of 16 cells. Without a world the stamp is 0, which is older than
  // no path, so nothing is replanned.
  return gWorld->GetMap().GetTimeStampCell(pos.x >> 20, pos.y >> 20);
}

}  // namespace

int Vehicle::recalc_path(Vector2d goal, RecalcPathMode mode) {
  gVehPath.start = MAKE_WAYPOINT(pos.x >> 16, pos.y >> 16);
  gVehPath.goal = MAKE_WAYPOINT(goal.x >> 16, goal.y >> 16);
  const int32_t r = kvl::BkwPlanWalk(*this, &gVehPath);
  path_target_pos = goal;
  if (r == WALLHUG_FAILED) {
    // On failure the path is emptied and marked finished, so Follow_Path brakes the walker instead
    // of reading old waypoints.
    path_total_count = path_buffer_count = path_count = 0;
    path_stuck_buffer = 0;
    path_total_dist = path_subpath_dist = path_tail_dist = path_last_progress = 0;
    path_finished = 1;
    mCantReachDest = 1;
    return 0;
  }
  int n = gVehPath.count;
  if (mode == RECALC_RECOVER) {
    // Back to the own cell's centre first, then on along the new route.
    std::memmove(&gVehPath.points[1], &gVehPath.points[0], 251 * sizeof(wallhug_waypoint));
    // The shift must come first, or the first waypoint would be lost. A route of 252 points keeps
    // its count and drops its last one.
    gVehPath.points[0] = gVehPath.start;
    if (n <= 251) ++n;
  }
  const wallhug_waypoint* w = gVehPath.points;
  path_total_count = n;
  path_buffer_count = n < 5 ? n : 5;
  int32_t total = dist8(CellCentre(w[0]) - pos);
  for (int i = 0; i + 1 < n; ++i) total = WrapAdd(total, Segment(w[i], w[i + 1]));
  path_total_dist = total;
  path_subpath_dist = 0;
  for (int i = 0; i < 5; ++i) {
    if (i < path_buffer_count) subpath_buffer[i] = CellCentre(w[i]);
    // Legs between buffered waypoints are counted here, the rest in path_tail_dist: of 7 points,
    // legs 0 to 3 go here and legs 4 and 5 to the tail.
    subpath_dist[i] = i + 1 < path_buffer_count ? Segment(w[i], w[i + 1]) : 0;
    path_subpath_dist = WrapAdd(path_subpath_dist, subpath_dist[i]);
  }
  path_tail_dist = 0;
  for (int i = path_buffer_count - 1; i >= 0 && i + 1 < n; ++i) path_tail_dist = WrapAdd(path_tail_dist, Segment(w[i], w[i + 1]));
  path_count = 0;
  path_last_progress = 0;
  path_stuck_buffer = 0;
  path_finished = 0;
  mCantReachDest = 0;
  // Follow_Path compares this stamp with that of the block underfoot; a later block stamp makes it
  // plan again.
  path_timestamp = CMap::MakeNewTimeStamp();
  return 1;
}

int32_t PathProgress(const Vehicle& v) {
  if (v.path_finished == 1) return gVehOne;
  // The straight way to the current waypoint plus all legs after it. With 4 cells planned, 1 left
  // gives 0.75 and 5 left gives -0.25. path_count must be a valid buffer index here.
  const int32_t rest = WrapAdd(WrapAdd(dist8(v.subpath_buffer[v.path_count] - v.pos), v.path_subpath_dist), v.path_tail_dist);
  if (v.path_total_dist == 0) return gVehOne;
  return WrapSub(gVehOne, FixDiv(rest, v.path_total_dist));
}

// Gives the progress, not a flag: 65536 means arrived, and other nonzero values do not.
int32_t Vehicle::is_finished_path() const { return PathProgress(*this); }

int32_t Vehicle::is_stuck() const {
  if (PathProgress(*this) == gVehOne) return 0;
  return StuckShare(path_stuck_buffer);
}

Vector2d Follow_Path::calculate(Vehicle& v) {
  if (v.path_timestamp < BlockStampUnder(v.pos)) {
    ++gVehReplansForGround;
    if (!v.recalc_path(v.path_target_pos, Vehicle::RECALC_RECOVER)) v.mCantReachDest = 1;
  }
  // As is_stuck(), the cheap share of stuck steps first: most walkers are not stuck, and then the
  // progress (a division) need not be worked out.
  if (StuckShare(v.path_stuck_buffer) > 26213 && PathProgress(v) != gVehOne) {
    // Six set bits are enough: 6 / 15 is 26214, just over the limit. Replanning clears the
    // history, so the count starts afresh.
    ++gVehReplansWhenStuck;
    if (!v.recalc_path(v.path_target_pos, Vehicle::RECALC_RECOVER)) v.mCantReachDest = 1;
  }
  // With no path the wanted velocity is zero, so the force opposes the present one.
  if (v.path_total_count == 0 || v.path_finished == 1) return Vector2d{0, 0} - v.vel;
  Vector2d aim;
  if (v.path_count + 1 == v.path_total_count) {
    aim = v.path_target_pos;
    // The last stretch aims at the exact target instead of a cell centre and ends within about 1.6
    // radii. This step still steers; braking begins with the next.
    if (dist8(aim - v.pos) < FixMul(104857, v.radius)) v.path_finished = 1;
  } else {
    aim = v.subpath_buffer[v.path_count];
    if (dist8(aim - v.pos) < FixMul(0x20000, v.radius)) {
      // The leg to the next waypoint leaves the sum because PathProgress now measures that stretch
      // from the walker's position.
      v.path_subpath_dist = WrapSub(v.path_subpath_dist, v.subpath_dist[v.path_count]);
      v.path_count += 1;
      // Only five waypoints are held, so a longer route is planned again from here, which also
      // sets path_count back to 0.
      if (v.path_count >= v.path_buffer_count) v.recalc_path(v.path_target_pos, Vehicle::RECALC_NEW);
      aim = v.subpath_buffer[v.path_count];
    }
  }
  const Vector2d d = aim - v.pos;
  Vector2d desired;
  if (v.path_count + 1 < v.path_total_count) {
    desired = Scale(d, gVehOne);
  } else {
    const int32_t len = Length(d);
    if (len == 0) return {0, 0};
    // Near the goal the speed falls to half the remaining distance; earlier waypoints are passed
    // without slowing.
    int32_t speed = FixDiv(len, 2 * gVehOne);
    if (v.max_speed < speed) speed = v.max_speed;
    desired = Scale(d, FixDiv(speed, len));
  }
  return desired - v.vel;
}
