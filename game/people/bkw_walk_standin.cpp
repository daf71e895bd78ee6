/*
 * Passes the vehicle's own navigation mode straight to the wall-hugging search and keeps no state
 * between steps.
 */
#include "game/people/bkw_walk_standin.h"

#include "game/people/vehicle.h"

namespace kvl {
uint32_t BkwWalkMode(const Vehicle& vehicle) { return vehicle.nav_mode; }
void BkwStepWalker(Vehicle&, const Vector2d&) {}
int32_t BkwPlanWalk(Vehicle& vehicle, wallhug_path* path) { return wallhug_tricky(path, vehicle.nav_mode); }
}  // namespace kvl
