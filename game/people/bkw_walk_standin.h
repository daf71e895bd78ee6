// Until the converted-worlds walkers land: their three hooks in the steering answer as on every
// other world (plain navigation mode, one wall-hugging search, no tunnel-top bookkeeping).
#pragma once

#include <cstdint>

#include "game/coasters/wallhug.h"

class Vehicle;
struct Vector2d;

namespace kvl {
uint32_t BkwWalkMode(const Vehicle& vehicle);
void BkwStepWalker(Vehicle& vehicle, const Vector2d& next);
int32_t BkwPlanWalk(Vehicle& vehicle, wallhug_path* path);
}  // namespace kvl
