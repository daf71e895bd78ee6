// The engine's work in each frame, ride mesh animation and a converted world's frame hooks.
#include "game/view/engine_ticks.h"

#include <cfloat>

#include "engine/scene/engine_add.h"
#include "engine/terrain/map_who.h"
#include "game/file_names.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/shell/shell_balance.h"
#include "game/view/bkw_scenery.h"
#include "game/view/camera.h"
#include "game/view/engine_startup.h"
#include "game/world/height_field.h"
#include "game/world/ride_hoardings.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

// Carries the engine's share of a frame in three ticks: clear the refresh request and animate the
// height field's set, draw the scene, flip the screen. Outside the riding mode, AnimateRides poses
// sets without a step and marks them; ProcessRideAnim reads that mark to reset the channels before
// it steps them. A converted world adds its gates, obstacles and tunnel top to the ticks, behind
// the BkwConvertedWorld test. The rest builds the start fence from balance tables and tests map
// cells against it.
uint32_t g3DRefresh = 0;
float gWorldBoundingMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
float gWorldBoundingMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
uint8_t gCursorOverSprite = 0;
float gCursorWorldPosition[3] = {};

namespace {

constexpr uint32_t kSetLocked = 0x3000, kSetHoardings = 0x20, kSetKeepChannels = 0x80000, kSetAnimated = 0x800000;

// Either bit of kSetLocked is enough to hold a set still, even when it has animations.
bool Animatable(const tag_sRideAnimSet& set) { return set.numAnims > 0 && !(set.flags & kSetLocked); }

void Hoardings(tag_sRideAnimSet& set) {
  if (set.flags & kSetHoardings) HandleActiveHoardings(&set, gKVGlobals.mAnimationSeconds);
}

// A missing table or field reads as 0, so a caller can't tell it from a stored 0.
int32_t MainInt(const char* group, const char* field) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, 0, 0)) return 0;
  return gMainBalance.Refs()[entry].value->i;
}

// Row r of the theme's hoarding clicks; false past the table.
bool HoardingClick(int32_t row, int32_t& x, int32_t& y) {
  int ex = -1, ey = -1;
  if (!gHoardingsBalance434C.Initialised() ||
      !gHoardingsBalance434C.LocateBalanceTableRow("HoardingClicks", "X", &ex, 1, row) ||
      !gHoardingsBalance434C.LocateBalanceTableRow("HoardingClicks", "Y", &ey, 1, row))
    return false;
  const BalanceValueRef& rx = gHoardingsBalance434C.Refs()[ex];
  const BalanceValueRef& ry = gHoardingsBalance434C.Refs()[ey];
  // The bound comes from the X column alone; without a row count there, the row is not checked
  // here.
  if (rx.rowCount && row >= rx.rowCount->i) return false;
  x = rx.value[row * rx.stride].i;
  y = ry.value[row * ry.stride].i;
  return true;
}

bool OnMap(int32_t v) { return v >= 0 && v <= 127; }

// Even-odd test of the cell centre against the fence polygon, in half cells.
bool Inside(const kvl::BkwStartFence& f, int32_t cx, int32_t cy) {
  if (f.count <= 0) return false;
  // A cell centre doubles to an odd number and a fence point to an even one: cell 5 gives 11,
  // point 5 gives 12. The centre is therefore never level with a vertex, and no tie has to be
  // settled.
  const int64_t px = 2 * int64_t{cx} + 1, py = 2 * int64_t{cy} + 1;
  bool inside = false;
  for (int32_t i = 0, j = f.count - 1; i < f.count; j = i++) {
    const int64_t xi = 2 * int64_t{f.x[i]} + 2, yi = 2 * int64_t{f.y[i]} + 2;
    const int64_t xj = 2 * int64_t{f.x[j]} + 2, yj = 2 * int64_t{f.y[j]} + 2;
    // Skips edges wholly above or below the centre, level ones included, so yj - yi is never zero
    // further on.
    if ((py < yi) == (py < yj)) continue;
    // px < xi + (py - yi) (xj - xi) / (yj - yi), compared without division.
    const int64_t lhs = (px - xi) * (yj - yi), rhs = (py - yi) * (xj - xi);
    // Both sides were multiplied by yj - yi, so the comparison turns round when that is negative.
    if (yj - yi > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside;
}

bool InsideOnMap(const kvl::BkwStartFence& f, int32_t x, int32_t y) { return OnMap(x) && OnMap(y) && Inside(f, x, y); }

}  // namespace

bool BkwConvertedWorld() { return gModBkwWorlds && kvl::gBkwThemeIsMod && gHeightfieldHeader && gGameWorld; }

void EngineTick1() {
  g3DRefresh = 0;
  if (gHeightfieldRideSet) AnimateRideSet(gHeightfieldRideSet, 1, 4);
  if (BkwConvertedWorld()) BkwSwingGates();
}

// Makes the same call as BkwRepairTunnelTop just before the render, whether or not a repair came
// earlier in the frame.
void EngineTick2() {
  if (BkwConvertedWorld()) {
    BkwShowShutObstacles();
    BkwOpenTunnelTop(false);
  }
  RenderSystem_Render();
}

void EngineTick3() { RenderSystem_FlipScreen(); }

void EngineSetAfterCullCallback(void (*callback)()) {
  if (gei_MapWho) gei_MapWho->SetFinalCallback(callback);
}

void AnimateRides(int32_t mode) {
  if (mode == 2) {
    if (!(gFirstPersonFlags & FP_RIDING) || !gFirstPersonRideSet) return;
    tag_sRideAnimSet& set = *gFirstPersonRideSet;
    AnimateRideSet(&set, 1, 0);
    if (set.mesh) TickRideHeads(set.mesh);
    Hoardings(set);
    return;
  }
  for (int32_t n = 1; n <= gRideCountA + gRideCountB && n < kRideSetSlots; ++n) {
    tag_sRideAnimSet* set = gRideAnimSets[n];
    if (!set) continue;
    // Drawn last frame: its mesh's callback poses it.
    if (set->flags & RSET_DRAWN) {
      // The mark is used up here, so unless the set is drawn again the next call poses it.
      set->flags &= ~RSET_DRAWN;
      continue;
    }
    // A ride without animations still raises and lowers its fence.
    if (!Animatable(*set)) {
      Hoardings(*set);
      continue;
    }
    AnimateRideSet(set, 0, 8);
    Hoardings(*set);
    set->flags |= kSetAnimated;
  }
}

void ProcessRideAnim(tag_sRideAnimSet* set, int32_t steps) {
  if (!set) return;
  if (steps == 0) {
    if (Animatable(*set)) {
      AnimateRideSet(set, 0, 8);
      Hoardings(*set);
    }
    return;
  }
  if (set->flags & kSetAnimated) {
    set->flags &= ~kSetAnimated;
    if (!(set->flags & kSetKeepChannels)) ResetRideAnimationAllChannels(set);
  }
  if (Animatable(*set)) {
    AnimateRideSet(set, steps, 0);
    if (set->mesh) TickRideHeads(set->mesh);
  }
  Hoardings(*set);
}

void BkwPrepareTunnelTop() {
  if (BkwConvertedWorld()) BkwOpenTunnelTop(true);
}
void BkwRepairTunnelTop() {
  if (BkwConvertedWorld()) BkwOpenTunnelTop(false);
}

kvl::BkwStartFence BkwLevelStartFence() {
  kvl::BkwStartFence f{};
  const int32_t c = MainInt("FixedItemInfo", "EntranceBPosX"), r = MainInt("FixedItemInfo", "EntranceBPosY");
  f.gateLeft = MainInt("FixedItemInfo", "EntranceAPosX") - 4;
  f.gateRight = c + 3;
  f.gateRow = r;
  // Fixed outline instead of the table. With c = 60 and r = 10 it runs (63,10), (65,10), (65,14),
  // (53,14), (53,10), (55,10), and Inside closes it from the last point to the first.
  if (gKVDialogOptions & 0x400) {
    const int32_t px[6] = {c + 3, c + 5, c + 5, c - 7, c - 7, c - 5};
    const int32_t py[6] = {r, r, r + 4, r + 4, r, r};
    f.count = 6;
    for (int i = 0; i < 6; ++i) f.x[i] = px[i], f.y[i] = py[i];
    return f;
  }
  int32_t x = 0, y = 0;
  for (int32_t row = 0; row < 64 && HoardingClick(row, x, y); ++row) {
    // An x of 512 ends the list and is not stored. It must come within the first 64 rows, the size
    // of the point arrays, or the fence is dropped.
    if (x == 512) return f;
    f.x[f.count] = x + c + 3;
    f.y[f.count] = y + r;
    ++f.count;
  }
  f.count = 0;  // no closing row: no fence
  return f;
}

bool kvl::BkwStartLand(const BkwStartFence& fence, int32_t x, int32_t y) {
  if (OnMap(x) && OnMap(y) && Inside(fence, x, y)) return true;
  // The gate strip is two rows deep and is not held to the map: gateLeft 50 and gateRight 63 take
  // x from 52 to 62.
  if ((y == fence.gateRow || y == fence.gateRow + 1) && fence.gateLeft + 2 <= x && x < fence.gateRight) return true;
  if (!OnMap(y) || !OnMap(x)) return false;
  // Fills the notches of a slanted fence: a cell outside counts when it has an inside neighbour
  // both along x and along y.
  if (!InsideOnMap(fence, x - 1, y) && !InsideOnMap(fence, x + 1, y)) return false;
  return InsideOnMap(fence, x, y - 1) || InsideOnMap(fence, x, y + 1);
}

void ResetWorldBoundingArea() {
  for (int i = 0; i < 3; ++i) gWorldBoundingMin[i] = FLT_MAX, gWorldBoundingMax[i] = -FLT_MAX;
}

// Requests add up until EngineTick1 clears them.
void KVForce3DRefresh(uint32_t flags) { g3DRefresh |= flags; }

// A null pointer keeps the last position but still clears the sprite mark.
void ResetCursorOverSprites(const float* pointer) {
  if (pointer)
    for (int i = 0; i < 3; ++i) gCursorWorldPosition[i] = pointer[i];
  gCursorOverSprite = 0;
}
