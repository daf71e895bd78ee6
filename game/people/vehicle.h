// The steering body of every walker: a vehicle moved in 16.16 cell units by a shared, weighted
// table of behaviours, with its planned path, and the pilot that walkers embed.
#pragma once

#include <cstdint>

#include "game/coasters/wallhug.h"
#include "game/people/vehicle_maths.h"

class Vehicle;

class Behaviour {
 public:
  explicit Behaviour(const char* name);
  virtual ~Behaviour() = default;
  virtual Vector2d calculate(Vehicle& vehicle) = 0;
  const char* Name() const { return mName; }

 private:
  char mName[32];
};

class Seek : public Behaviour {
 public:
  Seek() : Behaviour("seek") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Arrival : public Behaviour {
 public:
  Arrival() : Behaviour("arrival") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Separation : public Behaviour {
 public:
  Separation() : Behaviour("separation") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Avoid_Obstacle : public Behaviour {
 public:
  Avoid_Obstacle() : Behaviour("avoid_obstacle") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Repel_Obstacle : public Behaviour {
 public:
  Repel_Obstacle() : Behaviour("repel_obstacle") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Avoid_Walls : public Behaviour {
 public:
  Avoid_Walls() : Behaviour("avoid_walls") {}
  Vector2d calculate(Vehicle& vehicle) override;
};
class Follow_Path : public Behaviour {
 public:
  Follow_Path() : Behaviour("follow_path") {}
  Vector2d calculate(Vehicle& vehicle) override;
};

struct Obstacle {
  int32_t x, y, radius;
};

struct BehaviourEntry {
  int32_t weight;
  Behaviour* behaviour;
};

// The shared table every walker steps with, summed in table order.
struct BehaviourTable {
  static constexpr int kCapacity = 10;
  BehaviourEntry entries[kCapacity];
  int count = 0;
  bool Append(int32_t weight, Behaviour* behaviour);
};
extern BehaviourTable gVehBehaviours;
// The registry of the seven behaviours by name (the eighth slot empty).
extern Behaviour* gVehBehaviourTable[8];
Behaviour* FindBehaviour(const char* name);

// The planning record shared by all walkers, used only inside one planning call.
extern wallhug_path gVehPath;
// Sum of the neighbour callbacks of one behaviour.
extern Vector2d gVehSteerSum;
// How often walkers following a path planned it again from where they stood, because the ground of
// their block changed since they planned it or because they had stopped getting on; the level's exit
// tells them and sets them back to 0.
extern uint32_t gVehReplansForGround, gVehReplansWhenStuck;

class Vehicle {
 public:
  enum RecalcPathMode { RECALC_NEW = 0, RECALC_RECOVER = 1 };

  void next_step();
  int recalc_path(Vector2d target, RecalcPathMode mode);
  int32_t is_finished_path() const;
  int32_t is_stuck() const;
  Vector2d predict_pos(int32_t t) const { return {WrapAdd(pos.x, FixMul(vel.x, t)), WrapAdd(pos.y, FixMul(vel.y, t))}; }
  Vector2d point_to_local(const Vector2d& p) const;
  Vector2d vec_to_global(const Vector2d& v) const;
  static void clear_behaviours();
  // 0 on success, 1 when a value did not move or a loaded path would index past its buffer.
  int Serialise(void* stream, int saving, int kind, int version);
  int MoveNavMode(void* stream, int saving);

  int32_t mass = 0;
  int32_t radius = 0;
  Vector2d pos{0, 0};
  Vector2d vel{0, 0};
  int32_t max_force = 0;
  int32_t max_speed = 0;
  Vector2d local_xaxis{0, 0};
  Vector2d local_yaxis{0, 0};
  Vector2d formation_pos{0, 0};
  Vector2d force{0, 0};
  uint32_t path_timestamp = 0;
  Vector2d path_target_pos{0, 0};
  int32_t path_total_count = 0;
  int32_t path_buffer_count = 0;
  int32_t path_count = 0;
  uint8_t path_finished = 1;
  uint8_t on_roof = 0;  // converted worlds' tunnel tops only
  Vector2d subpath_buffer[5]{};
  int32_t subpath_dist[5]{};
  int32_t path_total_dist = 0;
  int32_t path_subpath_dist = 0;
  int32_t path_tail_dist = 0;
  int32_t path_last_progress = 0;
  uint32_t path_stuck_buffer = 0;
  uint32_t nav_mode = 0;
  int32_t mCantReachDest = 0;
  const Vector2d* target = nullptr;  // Seek and Arrival only; no walker sets it
};

class Pilot : public Vehicle {
 public:
  Pilot();
  void reset(int32_t x, int32_t y, int32_t vx, int32_t vy);
  void move() { next_step(); }
  void get_pos(int32_t& x, int32_t& y) const { x = pos.x; y = pos.y; }
  int new_target(int32_t x, int32_t y) { return recalc_path(Vector2d{x, y}, RECALC_NEW); }
  void set_speed(float speed);
  static void init_behaviours();
};

// Progress along the planned path: 1.0 arrived, lower while walking, below 0 when pushed back.
int32_t PathProgress(const Vehicle& vehicle);

// Map helpers and neighbour sources of the steering.
struct MapCellXY {
  uint32_t x, y;
};
inline MapCellXY map_global_to_local(int32_t x, int32_t y) {
  return {static_cast<uint32_t>(x) >> 16, static_cast<uint32_t>(y) >> 16};
}
inline Vector2d map_local_to_global(int32_t cx, int32_t cy) {
  return {static_cast<int32_t>(static_cast<uint32_t>(cx) << 16), static_cast<int32_t>(static_cast<uint32_t>(cy) << 16)};
}
// The cell id of a cell, or -1 off the map.
int32_t map_fn(uint32_t cx, uint32_t cy);
// Whether a step from one cell id to another is allowed for a navigation mode.
int implement_nav_rulesA2B(int32_t from, int32_t to, uint32_t navMode);
using NavRules = int (*)(int32_t from, int32_t to, uint32_t navMode);
extern NavRules gVehNavRules;
using NeighbourFn = void (*)(Vehicle& vehicle, Vehicle& other);
using ObstacleFn = void (*)(Vehicle& vehicle, const Obstacle& obstacle);
void callback_collision_candidates(Vehicle& vehicle, int32_t range, NeighbourFn fn);
void callback_obstacle_candidates(Vehicle& vehicle, int32_t range, ObstacleFn fn);

// Puts the module's globals into their start state before a game starts.
void __sinit_VehicleCallbacks_cpp();
