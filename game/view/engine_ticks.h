// The engine's work in each frame: the after-culling tick, the scene render and the flip; the
// animation of the rides' mesh sets; and the hooks a converted sibling-game world needs around the
// frame, with the start-land test of its entrance area.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;

void EngineTick1();
void EngineTick2();
void EngineTick3();
// The scene's after-culling callback (none: no callback).
void EngineSetAfterCullCallback(void (*callback)());
void AnimateRides(int32_t mode);
void ProcessRideAnim(tag_sRideAnimSet* set, int32_t steps);
void BkwPrepareTunnelTop();
void BkwRepairTunnelTop();
bool BkwConvertedWorld();

namespace kvl {
struct BkwStartFence {
  int32_t gateLeft, gateRight, gateRow;
  int32_t count;
  int32_t x[64], y[64];
};
bool BkwStartLand(const BkwStartFence& fence, int32_t x, int32_t y);
}  // namespace kvl
kvl::BkwStartFence BkwLevelStartFence();

void ResetWorldBoundingArea();
void KVForce3DRefresh(uint32_t flags);
void ResetCursorOverSprites(const float* pointer);
// What the three calls above keep (nothing else reads them).
extern uint32_t g3DRefresh;
extern float gWorldBoundingMin[3], gWorldBoundingMax[3];
extern uint8_t gCursorOverSprite;
extern float gCursorWorldPosition[3];
