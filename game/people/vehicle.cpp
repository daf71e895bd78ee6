/*
 * Moves a walker by adding up weighted steering forces and turning the sum into velocity and
 * position. Pilot::init_behaviours fills the shared table; next_step then asks its behaviours in
 * table order for a force, clamps and weighs each, and takes the step if the navigation rules
 * allow it. The neighbour and obstacle callbacks return nothing: they leave their result in
 * file-wide variables, which a behaviour has to reset before it starts a search. So only one
 * walker and one behaviour can be worked out at a time.
 */
#include "game/people/vehicle.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "game/people/bkw_walkers.h"
#include "game/save/save_vars.h"
#include "game/world/map_directions.h"
#include "host/content_overlays.h"

BehaviourTable gVehBehaviours;
Vector2d gVehSteerSum{0, 0};

namespace {

Seek gSeek;
Arrival gArrival;
Separation gSeparation;
Avoid_Obstacle gAvoidObstacle;
Repel_Obstacle gRepelObstacle;
Avoid_Walls gAvoidWalls;
Follow_Path gFollowPath;

// Nearest obstacle crossing and look-ahead of the current Avoid_Obstacle call.
int32_t gVehNearest = 0;
int32_t gVehRange = 0;

// Scaling by max / len keeps the direction. Length drops low bits, so the result can end slightly
// over max: (40000, 0) measures 39936, and with max 26214 it becomes about 26256.
Vector2d LimitTo(const Vector2d& v, int32_t max) {
  const int32_t len = Length(v);
  return len >= max ? Scale(v, FixDiv(max, len)) : v;
}

// The range is checked before the cast because converting a double that does not fit is undefined.
// NaN becomes the minimum, which set_speed then lifts to its floor.
int32_t Saturate(double v) {
  if (std::isnan(v) || v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool Wall(int32_t x, int32_t y, uint8_t side, uint32_t mode) {
  return MAP_wall_in_way(static_cast<uint8_t>(x), static_cast<uint8_t>(y), side, mode);
}

// The unit vector from a corner to where the walker's circle would touch it, or nothing.
Vector2d CornerPush(const Vehicle& v, const Vector2d& dir, int32_t len, const Vector2d& corner) {
  const int32_t t = line_circle_intersect(v.pos, dir, corner, v.radius);
  // With dir a unit vector, t is the distance to the contact; one behind the walker or beyond this
  // step's length gives no push.
  if (t < 1 || t > 0x7FFFFFFE || t > len) return {0, 0};
  return {FixDiv(WrapSub(WrapAdd(FixMul(dir.x, t), v.pos.x), corner.x), v.radius),
          FixDiv(WrapSub(WrapAdd(FixMul(dir.y, t), v.pos.y), corner.y), v.radius)};
}

void do_separation(Vehicle& v, Vehicle& other) {
  const Vector2d d = v.pos - other.pos;
  const int32_t len = dist8(d);
  // Zero distance has no direction to push in, so it is skipped. With two radii of 13107 the push
  // ends at 65536 + 13107 + 13107 = 91750.
  if (len == 0 || len >= WrapAdd(WrapAdd(gVehOne, v.radius), other.radius)) return;
  gVehSteerSum = gVehSteerSum + Vector2d{FixDiv(d.x, len), FixDiv(d.y, len)};
}

void do_repel_obstacle(Vehicle& v, const Obstacle& o) {
  const Vector2d d = v.pos - Vector2d{o.x, o.y};
  const int32_t len = dist8(d);
  if (len >= WrapAdd(WrapAdd(gVehOne, v.radius), o.radius)) return;
  // At distance 0 the division saturates, but d is then (0, 0) and adds nothing. Large pushes are
  // cut to max_force by next_step.
  const int32_t f = FixDiv(gVehOne, static_cast<int32_t>(isqrt(static_cast<uint32_t>(len))));
  gVehSteerSum = gVehSteerSum + Scale(d, f);
}

void do_avoid_obstacle(Vehicle& v, const Obstacle& o) {
  const Vector2d l = v.point_to_local(Vector2d{o.x, o.y});
  // Local x points along the walker's heading, so this drops obstacles behind it and those whose
  // near edge lies beyond the look-ahead.
  if (l.x <= 0 || WrapSub(l.x, o.radius) > gVehRange) return;
  // Widened to 64 bits because the absolute value of the smallest int32_t does not fit 32 bits.
  if (std::abs(int64_t{l.y}) >= int64_t{o.radius} + v.radius) return;
  const int32_t t = xaxis_circle_intersect(l, o.radius);
  if (t >= 0 && t < gVehNearest) {
    gVehNearest = t;
    // Assigned, not added: only the nearest crossing counts. The push is sideways, away from the
    // obstacle's centre, and still in the walker's own frame.
    gVehSteerSum = {0, WrapSub(0, l.y)};
  }
}

}  // namespace

Behaviour* gVehBehaviourTable[8] = {&gSeek, &gArrival, &gSeparation, &gAvoidObstacle, &gRepelObstacle, &gAvoidWalls, &gFollowPath, nullptr};

Behaviour::Behaviour(const char* name) {
  // strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
  // longer names are cut to 31 characters.
  std::strncpy(mName, name, sizeof mName - 1);
  mName[sizeof mName - 1] = 0;
}

// A full table refuses the entry and stays unchanged. Duplicates are accepted and would count
// twice in the sum.
bool BehaviourTable::Append(int32_t weight, Behaviour* behaviour) {
  if (count >= kCapacity) return false;
  entries[count++] = BehaviourEntry{weight, behaviour};
  return true;
}

Behaviour* FindBehaviour(const char* name) {
  for (Behaviour* b : gVehBehaviourTable)
    if (b && std::strcmp(b->Name(), name) == 0) return b;
  return nullptr;
}

// Desired velocity minus current velocity. The whole offset to the target serves as desired
// velocity, since next_step limits force and speed afterwards.
Vector2d Seek::calculate(Vehicle& v) {
  if (!v.target) return {0, 0};
  return (*v.target - v.pos) - v.vel;
}

Vector2d Arrival::calculate(Vehicle& v) {
  if (!v.target) return {0, 0};
  const Vector2d d = *v.target - v.pos;
  const int32_t len = Length(d);
  if (len == 0) return {0, 0};
  int32_t speed = v.max_speed;
  // Half the distance caps the speed, so the walker slows as it nears: at 20000 from the target it
  // wants 10000 rather than a max_speed of 13107.
  const int32_t slow = FixDiv(len, 2 * gVehOne);
  if (speed >= slow) speed = slow;
  return Scale(d, FixDiv(speed, len)) - v.vel;
}

Vector2d Separation::calculate(Vehicle& v) {
  // Within one cell plus its radius of its last waypoint a walker ignores its neighbours, so a
  // crowd there can't push it off its goal. The bounds on path_count protect the index into the
  // five-entry buffer.
  if ((v.path_count + 1 == v.path_total_count || v.path_finished) && v.path_count >= 0 && v.path_count < 5 &&
      dist8(v.pos - v.subpath_buffer[v.path_count]) <= WrapAdd(v.radius, gVehOne))
    return {0, 0};
  gVehSteerSum = {0, 0};
  callback_collision_candidates(v, WrapAdd(v.radius, v.radius), do_separation);
  return gVehSteerSum;
}

Vector2d Repel_Obstacle::calculate(Vehicle& v) {
  gVehSteerSum = {0, 0};
  callback_obstacle_candidates(v, WrapAdd(v.radius, v.radius), do_repel_obstacle);
  return gVehSteerSum;
}

Vector2d Avoid_Obstacle::calculate(Vehicle& v) {
  // Looks ten steps ahead at the present velocity, plus the radius. The callback reads this range
  // too, so it must be set before the search.
  gVehRange = WrapAdd(Length(Scale(v.vel, 10 * gVehOne)), v.radius);
  gVehSteerSum = {0, 0};
  gVehNearest = 0x7FFFFFFF;
  callback_obstacle_candidates(v, gVehRange, do_avoid_obstacle);
  // The untouched start value means that no obstacle was hit; otherwise the sideways push is
  // turned from the walker's frame into map axes.
  if (gVehNearest == 0x7FFFFFFF) return {0, 0};
  return v.vec_to_global(gVehSteerSum);
}

Vector2d Avoid_Walls::calculate(Vehicle& v) {
  const Vector2d d = Scale(v.vel, gVehOne);
  // Where the walker's centre would be after one more step at its present velocity.
  const Vector2d a = v.pos + d;
  const int32_t cx = v.pos.x >> 16, cy = v.pos.y >> 16;
  const int32_t len = Length(d);
  const Vector2d dir = len ? Vector2d{FixDiv(d.x, len), FixDiv(d.y, len)} : d;
  const bool left = dir.x < 0, up = dir.y < 0;
  const uint32_t mode = kvl::BkwWalkMode(v);
  const int32_t r = v.radius;
  // The four limits are the cell's edges drawn in by the radius; a centre between them keeps the
  // circle inside the cell. For cell 3 and radius 13107, west is 209715 and east 249037.
  const int32_t west = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(cx) << 16), r);
  const int32_t east = WrapSub(static_cast<int32_t>(static_cast<uint32_t>(cx + 1) << 16), r);
  const int32_t north = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(cy) << 16), r);
  const int32_t south = WrapSub(static_cast<int32_t>(static_cast<uint32_t>(cy + 1) << 16), r);
  // A wall is asked about only when the walker would come near it: the map's answer costs more.
  if (left) {
    // The push is twice the overshoot, back into the cell: with an east limit of 249037 and a next
    // x of 250000 it is -1926. Sides are numbered 0 north, 1 east, 2 south, 3 west, and the first
    // wall met ends the search.
    if (a.x < west && Wall(cx, cy, 3, mode)) return {static_cast<int32_t>(static_cast<uint32_t>(WrapSub(west, a.x)) * 2), 0};
  } else if (east < a.x && Wall(cx, cy, 1, mode)) {
    return {static_cast<int32_t>(static_cast<uint32_t>(WrapSub(east, a.x)) * 2), 0};
  }
  if (up) {
    if (a.y < north && Wall(cx, cy, 0, mode)) return {0, static_cast<int32_t>(static_cast<uint32_t>(WrapSub(north, a.y)) * 2)};
  } else if (south < a.y && Wall(cx, cy, 2, mode)) {
    return {0, static_cast<int32_t>(static_cast<uint32_t>(WrapSub(south, a.y)) * 2)};
  }
  // A corner pushes only when the walker's way would touch it, which costs less to work out than
  // the map's answers about the walls around it: those are asked only when it would push.
  Vector2d push{0, 0};
  // The corner ahead matters only where a wall of the diagonal cell ends at it while both straight
  // ways round it are open. The three other branches mirror this for their own corner.
  if (!up && !left) {
    push = CornerPush(v, dir, len, map_local_to_global(cx + 1, cy + 1));
    if ((push.x != 0 || push.y != 0) && (Wall(cx + 1, cy + 1, 0, mode) || Wall(cx + 1, cy + 1, 3, mode)) &&
        !Wall(cx, cy + 1, 0, mode) && !Wall(cx + 1, cy, 3, mode))
      return push;
  } else if (!up && left) {
    push = CornerPush(v, dir, len, map_local_to_global(cx, cy + 1));
    if ((push.x != 0 || push.y != 0) && (Wall(cx - 1, cy + 1, 0, mode) || Wall(cx - 1, cy + 1, 1, mode)) &&
        !Wall(cx, cy + 1, 0, mode) && !Wall(cx - 1, cy, 1, mode))
      return push;
  } else if (up && left) {
    push = CornerPush(v, dir, len, map_local_to_global(cx, cy));
    if ((push.x != 0 || push.y != 0) && (Wall(cx - 1, cy - 1, 2, mode) || Wall(cx - 1, cy - 1, 1, mode)) &&
        !Wall(cx - 1, cy, 1, mode) && !Wall(cx, cy - 1, 2, mode))
      return push;
  } else {
    push = CornerPush(v, dir, len, map_local_to_global(cx + 1, cy));
    if ((push.x != 0 || push.y != 0) && (Wall(cx + 1, cy - 1, 2, mode) || Wall(cx + 1, cy - 1, 3, mode)) &&
        !Wall(cx + 1, cy, 3, mode) && !Wall(cx, cy - 1, 2, mode))
      return push;
  }
  return {0, 0};
}

void Vehicle::next_step() {
  Vector2d sum{0, 0};
  for (int i = 0; i < gVehBehaviours.count; ++i) {
    const BehaviourEntry& e = gVehBehaviours.entries[i];
    // Each force is limited before weighting, so no behaviour can drown the others by sheer size.
    // With max_force 26214 and weight 32768, follow_path adds at most about 13107.
    const Vector2d f = LimitTo(e.behaviour->calculate(*this), max_force);
    sum = sum + Scale(f, e.weight);
  }
  sum = LimitTo(sum, max_force);
  const Vector2d acc{FixDiv(sum.x, gVehOne), FixDiv(sum.y, gVehOne)};
  vel = LimitTo(vel + acc, max_speed);
  const Vector2d np = pos + vel;
  const MapCellXY a = map_global_to_local(pos.x, pos.y), b = map_global_to_local(np.x, np.y);
  const uint32_t mode = kvl::BkwWalkMode(*this);
  // BkwStepWalker runs while pos still holds the old place and gets the new one as an argument. A
  // refused step leaves pos alone but keeps the velocity.
  if (gVehNavRules(map_fn(a.x, a.y), map_fn(b.x, b.y), mode)) {
    kvl::BkwStepWalker(*this, np);
    pos = np;
  } else {
    // A refused step shifts in a set bit here and the progress test below shifts in another, so
    // blocked walkers count as stuck sooner.
    path_stuck_buffer = path_stuck_buffer * 2 + 1;
  }
  // A walker at rest gets zero axes; point_to_local then gives (0, 0), and do_avoid_obstacle finds
  // nothing ahead.
  local_xaxis = normalise(vel);
  local_yaxis = perp(local_xaxis);
  const int32_t p = PathProgress(*this);
  // Equal progress counts as none. The progress is measured after the move and after any
  // replanning done by Follow_Path in this step.
  path_stuck_buffer = path_stuck_buffer * 2 + (path_last_progress >= p ? 1u : 0u);
  path_last_progress = p;
}

// Projects the offset onto both axes, which must be unit vectors for the distances to hold.
Vector2d Vehicle::point_to_local(const Vector2d& p) const {
  const Vector2d d = p - pos;
  return {WrapAdd(FixMul(d.y, local_xaxis.y), FixMul(d.x, local_xaxis.x)),
          WrapAdd(FixMul(d.y, local_yaxis.y), FixMul(d.x, local_yaxis.x))};
}

// Undoes the rotation of point_to_local but adds no position, so it suits directions and forces,
// not points.
Vector2d Vehicle::vec_to_global(const Vector2d& v) const {
  return {WrapAdd(FixMul(v.y, local_yaxis.x), FixMul(v.x, local_xaxis.x)),
          WrapAdd(FixMul(v.y, local_yaxis.y), FixMul(v.x, local_xaxis.y))};
}

// The table is shared, so this stops steering for every walker; with no entries next_step carries
// on at the old velocity.
void Vehicle::clear_behaviours() { gVehBehaviours.count = 0; }

// The saved nav mode word carries the roof flag on converted worlds.
int Vehicle::MoveNavMode(void* s, int saving) {
  // The word comes from and goes to the roof mode helpers; the nav_mode member itself is not
  // touched. A failed read returns before the walker is changed.
  uint32_t word = saving ? kvl::BkwSaveRoofMode(*this) : 0;
  if (MOVEVAR(s, word, "nav_mode", saving)) return 1;
  if (!saving) kvl::BkwLoadRoofMode(*this, word);
  return 0;
}

// One list of fields serves saving and loading, so its order is the order in the stream. Kinds
// above 1 move nothing and report success.
int Vehicle::Serialise(void* s, int saving, int kind, int) {
  if (kind > 1) return 0;
  if (MOVEVAR(s, force, "force", saving) || MOVEVAR(s, formation_pos, "formation_pos", saving) ||
      MOVEVAR(s, local_xaxis, "local_xaxis", saving) || MOVEVAR(s, local_yaxis, "local_yaxis", saving) ||
      MOVEVAR(s, mass, "mass", saving) || MOVEVAR(s, max_force, "max_force", saving) ||
      MOVEVAR(s, max_speed, "max_speed", saving) || MOVEVAR(s, mCantReachDest, "mCantReachDest", saving) ||
      MoveNavMode(s, saving) || MOVEVAR(s, path_buffer_count, "path_buffer_count", saving) ||
      MOVEVAR(s, path_count, "path_count", saving) || MOVEVAR(s, path_finished, "path_finished", saving) ||
      MOVEVAR(s, path_last_progress, "path_last_progress", saving) ||
      MOVEVAR(s, path_stuck_buffer, "path_stuck_buffer", saving) ||
      MOVEVAR(s, path_subpath_dist, "path_subpath_dist", saving) || MOVEVAR(s, path_tail_dist, "path_tail_dist", saving) ||
      MOVEVAR(s, path_target_pos, "path_target_pos", saving) || MOVEVAR(s, path_timestamp, "path_timestamp", saving) ||
      MOVEVAR(s, path_total_count, "path_total_count", saving) || MOVEVAR(s, path_total_dist, "path_total_dist", saving) ||
      MOVEVAR(s, pos, "pos", saving) || MOVEVAR(s, radius, "radius", saving))
    return 1;
  for (int p = 0; p < 5; ++p)
    if (MOVEVAR(s, subpath_buffer[p], "subpath_buffer[p]", saving) || MOVEVAR(s, subpath_dist[p], "subpath_dist[p]", saving))
      return 1;
  if (MOVEVAR(s, vel, "vel", saving)) return 1;
  if (!saving) {
    // The pointer is not saved, and an old one must not outlive a load.
    target = nullptr;
    // A walker that stays stranded keeps these and reads subpath_buffer[path_count] with them.
    if (path_buffer_count < 0 || path_buffer_count > 5 || path_count < 0 || path_count > 4) return 1;
    // An unfinished path must have its current waypoint in the buffer: path_count 3 with only 3
    // buffered points is refused.
    if (!path_finished && path_total_count > 0 && path_count >= path_buffer_count) return 1;
  }
  return 0;
}

// Lengths are in cells: radius and top speed 0.2, force 0.4. The two limits equal what
// set_speed(1.0f) gives.
Pilot::Pilot() {
  mass = gVehOne;
  radius = 13107;
  max_force = 26214;
  max_speed = 13107;
  path_finished = 1;
}

// Sets place and velocity only; the planned path, axes and stuck history stay as they were.
void Pilot::reset(int32_t x, int32_t y, int32_t vx, int32_t vy) {
  pos = {x, y};
  vel = {vx, vy};
  if (gModBkwWorlds) on_roof = 1;
}

void Pilot::set_speed(float speed) {
  // The cap equals the formula's result at 2.0, so there is no jump: 0.4 * 2 * 65536 cuts to
  // 52428, which is 0xCCCC.
  if (speed > 2.0f) {
    max_force = 0xCCCC;
    max_speed = 0x6666;
    return;
  }
  max_force = Saturate(0.4 * static_cast<double>(speed) * 65536.0);
  max_speed = Saturate(0.2 * static_cast<double>(speed) * 65536.0);
  // The floor of about 0.01 cells keeps both limits positive for zero, negative or NaN speeds.
  if (max_force <= 654) max_force = 655;
  if (max_speed <= 654) max_speed = 655;
}

void Pilot::init_behaviours() {
  // Emptying the table first lets this run again without doubling entries. Follow_path stands
  // before separation, which reads the path state it has just updated.
  gVehBehaviours.count = 0;
  static const struct {
    const char* name;
    int32_t weight;
  } kWalker[] = {{"avoid_walls", 58982}, {"follow_path", 32768}, {"separation", 6553}};
  for (const auto& w : kWalker)
    if (Behaviour* b = FindBehaviour(w.name)) gVehBehaviours.Append(w.weight, b);
}

void __sinit_VehicleCallbacks_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
