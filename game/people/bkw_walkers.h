// Walkers on a world converted from the sibling game whose tunnel top is open: the same cells then
// exist twice, on the roof and on the tunnel floor below it. A walker's roof flag says which level
// it is on; these hooks pass that level to the wall test, keep it across steps, plan on the better
// level, save it and draw the walker at the floor's height. On every other world they give the
// plain answers.
#pragma once

#include <cstdint>

#include "game/coasters/wallhug.h"
#include "game/world/thing.h"

class Vehicle;
struct Vector2d;

namespace kvl {

// Converted worlds are on, the current world is one, its tunnel top is open and a world exists.
bool BkwTunnelTopActive();
// Cell tests over the tunnel rectangle (the hole of the top).
bool BkwInTunnel(int x, int y);
bool BkwCoveredCell(int x, int y);
bool BkwRoofWalkable(int x, int y);
// 1 when the tunnel top is active and the cell (by id) is covered, else 0.
int BkwTunnelCovered(MapId cellId);
// The roof flag a walker on `fromRoof` at (x0, y0) has after stepping into (x1, y1).
uint8_t BkwRoofAfterStep(int x0, int y0, uint8_t fromRoof, int x1, int y1);
// True when a walker with this roof flag stands on the upper level of the cell.
bool BkwUpperLevel(int x, int y, uint8_t roof);

// The nav mode of the walker's steps and wall tests.
uint32_t BkwWalkMode(const Vehicle& vehicle);
// Keeps the roof flag when a step changes cells.
void BkwStepWalker(Vehicle& vehicle, const Vector2d& next);
// Steps walkers took into covered cells since the level started, below the top [0] and on it [1]
// (the level-exit report).
extern uint32_t gBkwCoveredSteps[2];
// Plans through the wall-hugging search, on the walker's level and, where the other level may be
// shorter, on that one too.
int32_t BkwPlanWalk(Vehicle& vehicle, wallhug_path* path);
// The nav mode word saved for the walker, and the walker's state from a loaded word.
uint32_t BkwSaveRoofMode(const Vehicle& vehicle);
void BkwLoadRoofMode(Vehicle& vehicle, uint32_t saved);
// The sprite's height above the ground at a drawn world position: below 0 under the roof.
float BkwSpriteHeight(const Vehicle& vehicle, float x, float z);

}  // namespace kvl
