/*
 * Builds the chain of pylons under a coaster's track and the braces stacked on them, and keeps
 * heights, flags and models in step as the player edits. NewPylon and NewTrackBrace make the
 * records for the coaster in gCoasterEditInstance, so that has to be set first. A brace stores its
 * height as a loft, a fraction of its control's range, and heights are summed down the stack when
 * asked for, so changing one brace moves those above it. LinkPreviewBrace puts the preview brace
 * into the chain and UnLinkPreviewBrace takes it out again, with the gLink globals carrying the
 * state from one to the other.
 */
#include "game/coasters/coaster_pylons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_train.h"
#include "game/coasters/skirt_deform.h"
#include "game/panels/coaster_panel.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_types.h"
#include "game/save/action_recorder.h"
#include "game/shell/exit_error.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "host/float_to_int.h"

// While nonzero, InsertBraceIntoPylon leaves out the structure update and UpdatePylonStackMeshes
// returns at once unless evenWhileLoading is set. Stacks changed in that time keep stale models
// and info until both updates are run on them.
int32_t gPylonStackSkip = 0;
// Set when the saved copies below describe a pylon as it was before the preview brace went in;
// RestorePylonDetails clears it.
int32_t gLinkSavedFlag = 0;
// The modelled pylon found under the pointer. UnLinkPreviewBrace reads null here as a sign that
// the cursor pylon may be in the chain and has to leave it.
sPylonRecord* gLinkFoundPylon = nullptr;
// DestroyTrackBrace clears this when the brace it names is freed, so it does not dangle.
tag_sTrackBrace* gCoasterDragBrace = nullptr;

namespace {

// One slot only: the next link to an existing pylon overwrites it, so a preview must be unlinked
// before another is linked.
sPylonRecord gLinkSavedPylon;
tag_sTrackBrace gLinkSavedBraces[kMaxStackedBraces];
float gLinkSavedHeights[kMaxStackedBraces];
constexpr uint32_t kPylonPlacement = 1018;

// These three read a missing control as 0, so the height functions below also work for pylons
// without one.
float Lowest(const sPylonControl* c) { return c ? c->fBaseLoftHeight : 0.0f; }
float Highest(const sPylonControl* c) { return c ? c->fFullLoftHeight : 0.0f; }
float Gap(const sPylonControl* c) { return c ? c->fTopNodeRise : 0.0f; }

float GroundHeight(uint32_t cellX, uint32_t cellY) {
  return GetRideRequiredYOffset(static_cast<int32_t>(cellX), static_cast<int32_t>(cellY), nullptr, 1, 1, 0, 0);
}

// A world coordinate to its cell, 10 units to a cell. The minimum holds a point beyond the far
// edge to the last cell of the map.
uint32_t CellOf(float world) {
  const uint32_t c = FloatToCell(static_cast<double>(world / 10.0f));
  return std::min<uint32_t>(c, kMapEdge - 1);
}

// Null for a brace without a model, so callers test the result before they use the set.
tag_sRideAnimSet* BraceSet(const tag_sTrackBrace* b) { return BraceHasModel(b) ? gRideAnimSets[b->uiMeshInstance] : nullptr; }

// Searches the pylon's own list and does not rely on the brace's psPylon: a new preview brace
// names its pylon without being listed there.
bool Carries(const sPylonRecord* p, const tag_sTrackBrace* b) {
  if (!p || !b) return false;
  for (uint32_t i = 0; i < p->uiNumBraces; ++i)
    if (p->apsBraces[i] == b) return true;
  return false;
}

// Takes a height measured from the brace's own foot, without the stack below it. The loft is
// clamped, so a height outside the control's range lands on the nearer end. The frame data is set
// up again because it depends on the loft.
void SetBraceRelativeHeight(tag_sTrackBrace* b, float relative) {
  const sPylonControl* c = BraceControl(b);
  b->fLoft = std::clamp(GetIntervalForHeight(relative, c), 0.0f, 1.0f);
  SetupBraceAnimFrameData(b->psPylon && b->psPylon->psOwner ? b->psPylon->psOwner->psType : nullptr, b);
}

// Numbers the whole chain from 0 in track order, which keeps uiNumber and its float copy right
// after a brace went into or out of the middle.
void Renumber(sCoasterTrackParams* t) {
  uint32_t n = 0;
  for (tag_sTrackBrace* b = t->psFirstBrace; b; b = b->psNext, ++n) {
    b->uiNumber = n;
    b->fNumber = static_cast<float>(n);
  }
}

}  // namespace

// A result of 1 also promises a non-null psControl, so callers may read the control without a test
// of their own.
int PylonHasModel(const sPylonRecord* p) {
  return p && !(p->uiFlags & PYLON_NO_MODEL) && p->psControl && (p->psControl->uiFlags & PCTRL_MODEL) ? 1 : 0;
}

// Raises request flags only; no track is generated during this call.
void FlagGenerateTrack(tag_sCoasterInstance* coaster, int withSpeeds) {
  if (!coaster) return;
  coaster->uiFlags |= COASTER_GENERATE | (withSpeeds ? COASTER_SPEEDS : 0);
}

// The previous brace is marked too, because the stretch of track leading from it to this brace
// changes with either end.
void FlagCollisionUpdateTrackAroundBrace(tag_sTrackBrace* b) {
  if (!b) return;
  b->uiFlags |= BRACE_RECHECK;
  if (b->psPrev) b->psPrev->uiFlags |= BRACE_RECHECK;
}

// ---- Heights ----

float GetIntervalForHeight(float height, const sPylonControl* c) {
  // Not clamped: with a range of 2 to 12, height 7 gives 0.5 and height 17 gives 1.5, so callers
  // that need 0 to 1 clamp it themselves. An empty range, as with a null control, gives 0 instead
  // of a division by zero.
  const float range = Highest(c) - Lowest(c);
  return range != 0 ? (height - Lowest(c)) / range : 0.0f;
}

float GetIntervalForHeightDelta(float delta, const sPylonControl* c) {
  // The lowest height cancels out in a difference, so only the range divides: a delta of 5 over a
  // range of 2 to 12 is 0.5.
  const float range = Highest(c) - Lowest(c);
  return range != 0 ? delta / range : 0.0f;
}

// The inverse of GetIntervalForHeight: over a range of 2 to 12, a loft of 0.25 gives 4.5.
float GetHeightForInterval(float loft, const sPylonControl* c) { return Lowest(c) + loft * (Highest(c) - Lowest(c)); }

// The height above the pylon's foot, without the ground. A stacked brace adds its own height and
// the top node's rise to the height of the brace below, recursively: own height 4 and rise 1 on a
// brace at 6 give 11. uiStackIndex must match the brace's place in apsBraces, or the sum follows
// the wrong brace.
float CalculateBraceHeight(const tag_sTrackBrace* b) {
  if (!b) return 0;
  const sPylonRecord* p = b->psPylon;
  const sPylonControl* c = BraceControl(b);
  float h = GetHeightForInterval(b->fLoft, c);
  if (p && b->uiStackIndex > 0 && b->uiStackIndex <= kMaxStackedBraces) {
    // The index test keeps the read inside the array, and the test against b itself stops endless
    // recursion when the slot below names the same brace.
    const tag_sTrackBrace* below = p->apsBraces[b->uiStackIndex - 1];
    if (below && below != b) h += CalculateBraceHeight(below) + Gap(c);
  }
  return h;
}

// Picks the height for a new brace: normally the coaster's remembered loft height. A special
// control that is not a loop entry gets half the ground distance from the previous pylon plus a
// base height instead: dx 30 and dz 40 are 50 apart, so 25 is added to the base. The result is the
// height or the loft, as wantHeight asks, and heightOut receives the height in both cases.
float GetNewBraceLoftInterval(sPylonRecord* pylon, const sPylonControl* control, tag_sTrackBrace* previous,
                              tag_sTrackBrace* lastNormal, int loopEntry, int wantHeight, float* heightOut) {
  tag_sCoasterInstance* coaster = pylon ? pylon->psOwner : nullptr;
  float height = coaster ? coaster->sTrack.fLoftHeight : 0.0f;
  if (IsSpecialControl(control) && !loopEntry && pylon && pylon->psPrev) {
    const float dx = pylon->fX - pylon->psPrev->fX, dz = pylon->fZ - pylon->psPrev->fZ;
    float base = lastNormal ? lastNormal->sControl.sPos.y : 0.0f;
    sMatrix m{};
    const sPylonControl* lc = BraceControl(lastNormal);
    // When the last normal brace has a model that tracks its end node, the node's world height
    // replaces the brace's stored position.
    if (lastNormal && lc && lc->iEndNode >= 0 && BraceSet(lastNormal) &&
        NodeWorldMatrix(BraceSet(lastNormal), static_cast<uint32_t>(lc->iEndNode), &m))
      base = m.m[13];
    height = std::sqrt(dx * dx + dz * dz) / 2 + base;
    // A side effect: even a call that only asks for a height sets the previous brace to that same
    // height.
    if (previous) SetLoftPylon(previous, GetIntervalForHeight(height, BraceControl(previous)), 0, 0);
  }
  float loft = GetIntervalForHeight(height, control);
  // Clamped only on an empty pylon. On an occupied one the height counts from the pylon's foot and
  // may lie beyond what a single brace reaches.
  if (pylon && pylon->uiNumBraces == 0) loft = std::clamp(loft, 0.0f, 1.0f);
  if (heightOut) *heightOut = height;
  return wantHeight ? height : loft;
}

// Chooses the stack place and height for a brace wanted at x, and returns 1 on every path. It
// tries in turn an empty pylon, the top of a loop pylon, a roomy gap from the bottom up, the top
// of the stack, the lowest tight gap, and at last the top regardless of the limit. It only
// answers; InsertBraceIntoPylon makes the change.
int DetermineLinkLevel(float x, const sPylonRecord* pylon, uint32_t* stackIndex, float* heightOut, int quiet) {
  (void)quiet;  // every outcome goes to the debug trace, which shows nothing
  const sPylonControl* c = pylon->psControl;
  const float min = c ? c->fMinHeight : 0.0f, max = c ? c->fMaxHeight : 0.0f, gap = Gap(c);
  const uint32_t n = pylon->uiNumBraces;
  x = std::min(x, max);
  auto answer = [&](uint32_t index, float h, const char* message) {
    *stackIndex = index;
    *heightOut = h;
    TRACE(message, static_cast<int>(index), h);
    return 1;
  };
  if (n == 0) {
    if (min < max) return answer(0, std::min(std::max(min, x), max), "Sticking brace on top at level %d with height %.3f");
    return answer(0, gap + min, "Can't fit anywhere without moving track, setting valid at top, level %d with height %.3f");
  }
  const float top = CalculateBraceHeight(pylon->apsBraces[n - 1]);
  // With a loop brace at the bottom and nothing being moved, the new brace goes on top, even where
  // a gap inside the stack would do.
  if (!(gCoasterInputFlags & CINPUT_MOVING) && pylon->apsBraces[0] && (pylon->apsBraces[0]->uiFlags & BRACE_LOOP) &&
      top + gap + min < max)
    return answer(n, std::max(top + gap + min, x), "Loop is linking ontop of pylon at level %d with height %.3f");
  bool haveFallback = false;
  uint32_t fallbackIndex = 0;
  float fallbackHeight = 0, p = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float h = CalculateBraceHeight(pylon->apsBraces[i]);
    // A gap is split between the new brace and the one it pushes up, each needing min, with a rise
    // between them and, above the bottom level, one more over the brace beneath. With min 2 and
    // rise 1 that is 5 at the bottom and 6 higher up. The 0.01 absorbs rounding.
    const float need = i == 0 ? 2 * min + gap : 2 * min + 2 * gap;
    if (need <= h - p + 0.01f) {
      // The brace above must keep min and a rise. With min 2, rise 1 and the first brace at 10, a
      // wanted height of 6 is taken as it is, while 8 is too high and leaves only the fallback at
      // height 2.
      if (x < h - gap - min + 0.01f) return answer(i, x, "More than enough room inside pylon at level %d with height %.3f");
      // The lowest tight gap is remembered and later ones do not replace it. It is used only if
      // the top of the stack turns out to be full.
      if (!haveFallback) {
        haveFallback = true;
        fallbackIndex = i;
        fallbackHeight = p + min + (i > 0 ? gap : 0.0f);
        TRACE("Can just squeeze inside pylon at level %d with height %.3f - not returning yet though",
              static_cast<int>(i), fallbackHeight);
      }
    }
    p = h;
  }
  if (gap + top + min < max)
    return answer(n, std::min(std::max(top + gap + min, x), max), "Sticking brace on top at level %d with height %.3f");
  if (haveFallback) return answer(fallbackIndex, fallbackHeight, "Going to squeeze inside pylon at level %d with height %.3f");
  // Reached only when top + gap + min is max or more, so the height returned here is not within
  // the usual limit.
  return answer(n, top + gap + min, "Can't fit anywhere without moving track, setting valid at top, level %d with height %.3f");
}

// Puts a brace at a stack place. Here x counts from the pylon's foot, and the part below this
// brace is subtracted before its loft is set. A brace already at that place moves up one and gives
// up part of its height, so that its top stays where it was if the limits allow. With replace, the
// brace only fills its slot and no neighbour is touched.
void InsertBraceIntoPylon(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace, sPylonRecord* pylon,
                          uint32_t index, float x, float* heightOut, int mark, int replace, int noSquish, int noClamp) {
  const sPylonControl* c = pylon->psControl;
  const float min = c ? c->fMinHeight : 0.0f, max = c ? c->fMaxHeight : 0.0f, gap = Gap(c);
  const uint32_t n = pylon->uiNumBraces;
  if (index > n) index = n;
  if (index >= kMaxStackedBraces) index = kMaxStackedBraces - 1;
  const float base = index > 0 && pylon->apsBraces[index - 1] ? CalculateBraceHeight(pylon->apsBraces[index - 1]) + gap : 0.0f;
  tag_sTrackBrace* moved = nullptr;
  float movedHeight = 0;
  if (!replace) {
    if (index < n && n < kMaxStackedBraces) {
      moved = pylon->apsBraces[index];
      // Measured before the shift, because CalculateBraceHeight goes by stack index and by the
      // slots below, and both are about to change.
      movedHeight = CalculateBraceHeight(moved);
      // Runs from the top down so that no entry is overwritten before it has been copied.
      for (uint32_t i = n; i > index; --i) {
        pylon->apsBraces[i] = pylon->apsBraces[i - 1];
        pylon->apsBraces[i]->uiStackIndex = i;
      }
    }
    if (n < kMaxStackedBraces) ++pylon->uiNumBraces;
  } else if (!pylon->apsBraces[index]) {
    // Filling an empty slot raises the count; writing over an occupied one leaves it as it is.
    ++pylon->uiNumBraces;
  }
  pylon->apsBraces[index] = brace;
  brace->uiStackIndex = index;
  brace->psPylon = pylon;
  if (mark) pylon->uiFlags |= PYLON_MARK;
  float out = x;
  if (moved) {
    // The limit leaves the pushed brace min and a rise. With it at 10, min 2, rise 1, base 0 and x
    // 8, the limit is 7, so the new brace gets 7 and the other 10 - 7 - 1 = 2, which puts its top
    // at 7 + 1 + 2 = 10 again.
    const float limit = movedHeight - (min + gap);
    const float own = std::max(min, std::min(x, limit) - base);
    SetBraceRelativeHeight(brace, own);
    float above = movedHeight - (base + own) - gap;
    if (!noClamp) above = std::clamp(above, min, max);
    SetBraceRelativeHeight(moved, above);
    out = base + own;
  } else {
    float own = x - base;
    // noClamp lifts only the control's min and max; SetBraceRelativeHeight still holds the loft to
    // 0 to 1.
    if (!noClamp) own = std::clamp(own, min, max);
    SetBraceRelativeHeight(brace, own);
  }
  if (heightOut) *heightOut = out;
  // Restored braces come this way one at a time, so the stack may not be complete yet and is
  // neither squeezed nor posed here.
  if (replace) return;
  if (!noSquish) SquishPylonBracesIfRequired(coaster, c, pylon);
  // Structures come before meshes, so that each brace has its right info and covered flag when the
  // models are placed.
  if (!gPylonStackSkip) UpdatePylonStackStructures(c, pylon);
  UpdatePylonStackMeshes(c, pylon, 0, 0);
}

int SquishPylonBracesIfRequired(tag_sCoasterInstance* coaster, const sPylonControl* c, sPylonRecord* pylon) {
  (void)coaster;
  const uint32_t n = pylon->uiNumBraces;
  if (n < 2 || !c) return 0;
  // The loft that gives fMinHeight, which need not be 0, since the model's lowest height is a
  // separate value.
  const float minLoft = GetIntervalForHeight(c->fMinHeight, c);
  int lowered = 0;
  // Lowers braces from the top down, measuring the whole stack again before each one, and stops
  // once it fits. With rise 0, min 2 and max 20, three braces of 8 reach 24; lowering the top one
  // gives 18, and the other two keep their height. If even the lowest setting is too high, all of
  // them end at min.
  for (uint32_t i = n; i-- > 0;) {
    if (CalculateBraceHeight(pylon->apsBraces[n - 1]) <= c->fMaxHeight) break;
    pylon->apsBraces[i]->fLoft = minLoft;
    SetupBraceAnimFrameData(pylon->psOwner ? pylon->psOwner->psType : nullptr, pylon->apsBraces[i]);
    lowered = 1;
  }
  return lowered;
}

// Has to run after a change in a stack's order or count. Each brace but the top one is marked
// covered, and covered braces with a model use their loop controls if the control has them; the
// rest use the normal ones.
void UpdatePylonStackStructures(const sPylonControl* c, sPylonRecord* pylon) {
  for (uint32_t i = 0; i < pylon->uiNumBraces; ++i) {
    tag_sTrackBrace* b = pylon->apsBraces[i];
    if (!b) continue;
    const bool top = i + 1 == pylon->uiNumBraces;
    if (!top) {
      b->uiFlags |= BRACE_COVERED;
      if (BraceHasModel(b) && c && (c->uiFlags & PCTRL_LOOP)) {
        b->psInfo = &b->sLoopInfo;
        b->psBraceControl = &c->sLoop;
        continue;
      }
    } else {
      b->uiFlags &= ~BRACE_COVERED;
    }
    b->psInfo = &b->sInfo;
    // PylonHasModel looks at the pylon's own control, so c has to be that same control for its
    // address to be valid here.
    b->psBraceControl = PylonHasModel(pylon) ? &c->sNormal : nullptr;
  }
}

void UpdatePylonStackMeshes(const sPylonControl* c, sPylonRecord* pylon, int evenWhileLoading, int withoutMarks) {
  if (gPylonStackSkip && !evenWhileLoading) return;
  const uint32_t n = pylon->uiNumBraces;
  // Works from the bottom up, because each model stands on the top node of the one below, whose
  // matrix is right only once that model has been placed and animated.
  for (uint32_t i = 0; i < n; ++i) {
    tag_sTrackBrace* b = pylon->apsBraces[i];
    if (!b) continue;
    // Marked before the model test, so braces without a model are rechecked too.
    if (!withoutMarks) FlagCollisionUpdateTrackAroundBrace(b);
    tag_sRideAnimSet* set = BraceSet(b);
    if (!set || !c) continue;
    if (i == 0) {
      PlaceModelAtHeight(set, pylon->fY);
      AnimateRideSet(set, 1, 0);
      ShowBaseNode(set, 1);
      // Only the lowest model meets the ground, so only its skirt is fitted.
      DoMeshSkirtDeform(set, pylon->fY);
    } else {
      tag_sTrackBrace* below = pylon->apsBraces[i - 1];
      // An estimate from the stored position, used when the brace below has no model or does not
      // track its top node.
      float y = below ? below->sControl.sPos.y + c->fTopNodeRise : pylon->fY;
      sMatrix m{};
      if (below && BraceSet(below) && c->iTopNode >= 0 &&
          NodeWorldMatrix(BraceSet(below), static_cast<uint32_t>(c->iTopNode), &m))
        y = m.m[13];
      PlaceModelAtHeight(set, y);
      AnimateRideSet(set, 1, 0);
      // The base node belongs on the ground, so stacked models hide it unless the control asks to
      // keep it.
      if (!(c->uiFlags & PCTRL_KEEP_BASE)) ShowBaseNode(set, 0);
    }
    const bool top = i + 1 == n;
    // The test for the top comes first so that the slot past the last brace is not read.
    const bool aboveHasModel = top || BraceSet(pylon->apsBraces[i + 1]) != nullptr;
    // The four special nodes show a brace's place in the stack: one with a modelled brace above
    // it, one at the top, one above the bottom and one at the bottom. A lone brace shows the
    // second and fourth.
    ShowDataNode(set, c->aiSpecialNodes[0], !top && aboveHasModel);
    ShowDataNode(set, c->aiSpecialNodes[1], top);
    ShowDataNode(set, c->aiSpecialNodes[2], i > 0);
    ShowDataNode(set, c->aiSpecialNodes[3], i == 0);
  }
}

// ---- Pylons and braces ----

sPylonRecord* NewPylon(uint32_t cellX, uint32_t cellY, uint32_t flags, uint32_t, const sPylonControl* control,
                       const s3DPoint* point) {
  // The owner is the coaster being edited. Without one the pylon is returned outside any chain,
  // with no number.
  tag_sCoasterInstance* coaster = gCoasterEditInstance;
  auto* p = CoasterNew<sPylonRecord>();
  if (!p) return nullptr;
  p->uiFlags = flags;
  p->psControl = control;
  p->psOwner = coaster;
  // A point gives a free position and height; without it the pylon stands at the cell's corner on
  // the ground, so cell 3 gives 30.
  if (point) {
    p->uiCellX = CellOf(point->x), p->uiCellY = CellOf(point->z);
    p->fX = point->x, p->fY = point->y, p->fZ = point->z;
  } else {
    p->uiCellX = cellX, p->uiCellY = cellY;
    p->fX = 10.0f * static_cast<float>(cellX), p->fZ = 10.0f * static_cast<float>(cellY);
    p->fY = GroundHeight(cellX, cellY);
  }
  p->uiCellIndex = p->uiCellX + p->uiCellY * kMapEdge;
  if (!coaster) return p;
  sCoasterTrackParams& t = coaster->sTrack;
  // The cursor pylon stays out of the chain and takes no number; LinkPylon adds it while a preview
  // stands on it.
  if (flags & PYLON_CURSOR) {
    t.psCursorPylon = p;
    return p;
  }
  p->psPrev = t.psLastPylon;
  if (t.psLastPylon) t.psLastPylon->psNext = p;
  if (!t.psFirstPylon) t.psFirstPylon = p;
  t.psLastPylon = p;
  p->uiNumber = t.uiNextPylonNumber++;
  return p;
}

// Clears info without freeing what it held, so it must come in empty. Control nodes have
// consecutive identifiers: a first node of 10 and three controls look up 10, 11 and 12. The track
// and up controls of a pair share one node and start at the brace's position. Without a group,
// info stays empty.
void SetupBraceInfo(tag_sTrackBrace* b, sBraceInfo* info, const sBraceControl* group, const sPylonControl* control) {
  *info = sBraceInfo{};
  const uint32_t n = group ? group->uiNumControlNodes : 0;
  if (n == 0) return;
  info->uiNumControls = n;
  info->pasControls = CoasterNew<tag_sBezierControl>(n);
  info->pasUpControls = CoasterNew<tag_sBezierControl>(n);
  tag_sV3E2Header* model = control ? RideTypeModel(control->uiModelRideType) : nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t node = model ? FindDataNodeIndexByID(model, NODEKIND_CONTROL, group->uiFirstControlNode + i) : 0;
    for (tag_sBezierControl* c : {&info->pasControls[i], &info->pasUpControls[i]}) {
      c->uiNodeIndex = node;
      c->psBrace = b;
      c->sPos = b->sControl.sPos;
    }
  }
}

void DestroyBraceInfo(tag_sTrackBrace* b, sBraceInfo* info) {
  // A brace without a model uses its own sControl as the list, which is part of the brace and not
  // an allocation of its own.
  if (info->pasControls != &b->sControl) CoasterFree(info->pasControls);
  CoasterFree(info->pasUpControls);
  *info = sBraceInfo{};
}

// Makes a brace, links it into the track and builds its model and control points; one that is not
// a preview then goes into the pylon's stack. Returns null without an edited coaster, a pylon or a
// free place, so callers have to test the result.
tag_sTrackBrace* NewTrackBrace(sPylonRecord* pylon, float x, float z, float height, uint32_t options,
                               const sPylonControl* control, int32_t loopPart, uint32_t stackIndex, uint32_t modelId) {
  tag_sCoasterInstance* coaster = gCoasterEditInstance;
  if (!coaster || !pylon) return nullptr;
  // A brace put into a stack without a free place would take another's: that one would go on naming
  // a pylon that no longer lists it, and be freed twice with it. Replayed and loaded placements are
  // not checked by the editor, so the stack is checked here (a restored brace takes its saved place).
  if (!(options & NEWBRACE_PREVIEW)) {
    const bool room = (options & NEWBRACE_RESTORING)
                          ? stackIndex < kMaxStackedBraces && !pylon->apsBraces[stackIndex]
                          : pylon->uiNumBraces < kMaxStackedBraces;
    if (!room) return nullptr;
  }
  sCoasterTrackParams& t = coaster->sTrack;
  auto* b = CoasterNew<tag_sTrackBrace>();
  if (!b) return nullptr;
  const bool restoring = options & NEWBRACE_RESTORING, preview = options & NEWBRACE_PREVIEW;
  const bool broken = t.uiTrackFlags & TRACK_BROKEN;
  const bool special = IsSpecialControl(control);
  b->sControl.psBrace = b;
  b->sControl.sPos = {x, height, z};
  b->psPylon = pylon;
  // Also works on an empty chain: the build brace and the last brace are then both null and
  // compare equal, so b becomes first and last.
  auto linkAfterBuild = [&]() {
    tag_sTrackBrace* after = t.psBuildBrace;
    b->psPrev = after;
    b->psNext = after ? after->psNext : nullptr;
    if (after) after->psNext = b;
    if (b->psNext) b->psNext->psPrev = b;
    if (t.psLastBrace == after) t.psLastBrace = b;
    if (!t.psFirstBrace) t.psFirstBrace = b;
  };
  if (preview) {
    b->uiFlags |= BRACE_PREVIEW;
    // On a broken track the preview brace joins the chain at once; otherwise it waits apart until
    // LinkPreviewBrace.
    if (broken) {
      linkAfterBuild();
      t.psBuildBrace = b;
    } else {
      coaster->psPreviewBrace = b;
    }
  } else {
    // GetNewBraceLoftInterval measures special braces from this one, so special braces must not
    // replace it.
    if (!special) coaster->psLastNormalBrace = b;
    if (broken) {
      if (t.psBuildBrace) {
        // The open end passes from the old build brace to the new one.
        t.psBuildBrace->uiFlags &= ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
        b->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
      }
      linkAfterBuild();
    } else {
      b->psPrev = t.psLastBrace;
      if (t.psLastBrace) t.psLastBrace->psNext = b;
      if (!t.psFirstBrace) t.psFirstBrace = b;
      t.psLastBrace = b;
    }
    t.psBuildBrace = b;
    b->uiNumber = t.uiNextBraceNumber;
    b->fNumber = static_cast<float>(b->uiNumber);
    // Building on a broken track inserts in the middle of the chain, where the next free number
    // would be out of order.
    if (broken) CorrectBraceNumbering(t.psFirstBrace);
  }
  if (special) {
    b->uiFlags |= loopPart == 0 ? 0xE0u : 0x60u;
    b->fLoopRotate = loopPart != 0 && PylonHasModel(pylon) ? 0.5f : 0.0f;
  }
  if (!PylonHasModel(pylon)) {
    // Without a model there is one control, the brace's own, with its up control 1 unit above. The
    // loop info shares the same pointers, so they must be freed only once.
    b->sInfo.uiNumControls = 1;
    b->sInfo.pasControls = &b->sControl;
    b->sInfo.pasUpControls = CoasterNew<tag_sBezierControl>();
    b->sInfo.pasUpControls->psBrace = b;
    b->sInfo.pasUpControls->sPos = {x, height + 1, z};
    b->sLoopInfo = b->sInfo;
  } else {
    const int32_t w = static_cast<int32_t>(control->uiPylonWidthCells), l = static_cast<int32_t>(control->uiPylonLengthCells);
    const sFixedRideParams* place =
        GetTempFixedRideParams(w, l, static_cast<int32_t>(pylon->uiCellX), static_cast<int32_t>(pylon->uiCellY));
    uint32_t mesh = 0;
    if (restoring) mesh = RestoreRideInstance(modelId, control->uiModelRideType, kPylonPlacement, place, 0, coaster->pObject, w, l, 0);
    // Also the fallback when a saved instance could not be restored.
    if (!mesh) mesh = InstanceRide(control->uiModelRideType, kPylonPlacement, place, 0, 0, coaster->pObject, w, l, -1, 0);
    b->uiMeshInstance = mesh;
    if (tag_sRideAnimSet* set = mesh ? gRideAnimSets[mesh] : nullptr) {
      PortDrawCoasterPylon(set);
      StartPylonAnims(set, control);
    }
    SetupBraceInfo(b, &b->sInfo, &control->sNormal, control);
    if (control->uiFlags & PCTRL_LOOP) SetupBraceInfo(b, &b->sLoopInfo, &control->sLoop, control);
    b->psBraceControl = &control->sNormal;
    if (!(options & (NEWBRACE_PREVIEW | NEWBRACE_KEEP_HEIGHT))) coaster->uiFlags |= COASTER_PREVIEW;
  }
  b->psInfo = &b->sInfo;
  if (options & 0x8) b->uiFlags |= 0x200;
  if (options & 0x10) b->uiFlags |= 0x400;
  if (options & 0x20) b->uiFlags |= 0x1800;
  if (options & 0x40) b->uiFlags |= BRACE_NO_BACKWARD;
  if (options & 0x80) b->uiFlags |= BRACE_NO_FORWARD;
  if (options & 0x100) b->uiFlags |= BRACE_CLOSING;
  if ((options & NEWBRACE_REGISTER) && !restoring)
    Assign3DObjectToAIWorld(coaster->pObject, pylon->uiCellX, pylon->uiCellY, b->uiMeshInstance,
                            static_cast<int>(options & 0x10));
  if (!preview) {
    // A brace on a pylon the player placed (not the station's, not the end's): the track is built on,
    // so its trains may be put on it.
    if (!(pylon->uiFlags & PYLON_SYSTEM)) t.uiTrackFlags |= TRACK_BUILT_ON;
    // Comes after the model and both infos are set up, because the insert switches psInfo and
    // poses the whole stack.
    InsertBraceIntoPylon(coaster, b, pylon, stackIndex, height, nullptr, 0, restoring, 0, options & NEWBRACE_KEEP_HEIGHT);
    // This becomes the default height for the next brace. Special braces and kept heights do not
    // change it.
    if (!(options & NEWBRACE_KEEP_HEIGHT) && !special) t.fLoftHeight = height;
    // The first brace ends no span, so four braces add 3.
    if (b != t.psFirstBrace) coaster->fBraceSpan += 1;
    ++t.uiNextBraceNumber;
  }
  if (!restoring) FlagCollisionUpdateTrackAroundBrace(b);
  return b;
}

// Frees the brace, its model and its controls, but does not take it out of the track chain or the
// pylon's list; that is left to the caller.
void DestroyTrackBrace(tag_sTrackBrace* b, const sPylonControl* control) {
  if (!b) return;
  if (b->uiMeshInstance) DestroyRideInstance(b->uiMeshInstance);
  // Copied first because DestroyBraceInfo clears sInfo, and the test below needs the old pointers
  // to see whether both infos share one list.
  const sBraceInfo normal = b->sInfo, loop = b->sLoopInfo;
  DestroyBraceInfo(b, &b->sInfo);
  if (control && (control->uiFlags & PCTRL_LOOP) && loop.pasControls != normal.pasControls)
    DestroyBraceInfo(b, &b->sLoopInfo);
  if (gCoasterDragBrace == b) gCoasterDragBrace = nullptr;
  CoasterFree(b);
}

void DestroyCoasterPylons(tag_sCoasterInstance* coaster) {
  sCoasterTrackParams& t = coaster->sTrack;
  auto destroyPylon = [&](sPylonRecord* p) {
    // Braces are freed through their pylons, not through the track chain, so a brace listed by two
    // pylons would be freed twice.
    for (uint32_t i = 0; i < p->uiNumBraces; ++i) DestroyTrackBrace(p->apsBraces[i], p->psControl);
    if (!(p->uiFlags & PYLON_NO_MODEL)) Destroy3DObjectFromAIWorld(p->uiCellX, p->uiCellY);
    CoasterFree(p);
  };
  for (sPylonRecord* p = t.psFirstPylon; p;) {
    // Read before the pylon is freed.
    sPylonRecord* next = p->psNext;
    destroyPylon(p);
    p = next;
  }
  if (t.psCursorPylon) {
    // The preview brace lives on the cursor pylon only while linked; free it apart.
    if (!Carries(t.psCursorPylon, coaster->psPreviewBrace)) DestroyTrackBrace(coaster->psPreviewBrace, nullptr);
    destroyPylon(t.psCursorPylon);
  } else {
    DestroyTrackBrace(coaster->psPreviewBrace, nullptr);
  }
  // These all point into freed memory by now.
  t.psFirstPylon = t.psLastPylon = t.psCursorPylon = nullptr;
  t.psFirstBrace = t.psLastBrace = t.psBuildBrace = nullptr;
  coaster->psPreviewBrace = coaster->psLastNormalBrace = coaster->psRejoinBrace = coaster->psFlashingBrace = nullptr;
}

// Appends the cursor pylon to the chain at a cell. PYLON_PREVIEW_LINKED tells UnLinkPreviewBrace
// to take it out later. The return value is the next free number, not the one given to this pylon.
uint32_t LinkPylon(sPylonRecord* p, sCoasterTrackParams* t, uint32_t cellX, uint32_t cellY, uint32_t cellIndex) {
  p->uiCellX = cellX, p->uiCellY = cellY, p->uiCellIndex = cellIndex;
  p->fX = 10.0f * static_cast<float>(cellX), p->fZ = 10.0f * static_cast<float>(cellY);
  p->fY = GroundHeight(cellX, cellY);
  p->uiFlags |= PYLON_PREVIEW_LINKED;
  p->psPrev = t->psLastPylon;
  p->psNext = nullptr;
  if (t->psLastPylon) t->psLastPylon->psNext = p;
  if (!t->psFirstPylon) t->psFirstPylon = p;
  t->psLastPylon = p;
  p->uiNumber = t->uiNextPylonNumber++;
  return t->uiNextPylonNumber;
}

// Inserts the brace after the build brace and makes it the new build brace. An invalid place does
// not stop the link; it only flags the brace.
void LinkBrace(tag_sTrackBrace* b, sCoasterTrackParams* t, int valid) {
  tag_sTrackBrace* build = t->psBuildBrace;
  b->uiFlags |= BRACE_LINKED | (valid ? 0 : BRACE_INVALID);
  b->psPrev = build;
  b->psNext = build ? build->psNext : nullptr;
  if (build) build->psNext = b;
  if (b->psNext) b->psNext->psPrev = b;
  if (!t->psFirstBrace) t->psFirstBrace = b;
  if (build == t->psLastBrace) {
    t->psLastBrace = b;
  } else if (build) {
    // In the middle of the chain the open end moves on to the new brace. A build brace with flag
    // 0x200 keeps BRACE_NO_FORWARD and loses only BRACE_OPEN_END.
    build->uiFlags &= (build->uiFlags & 0x200) ? ~BRACE_OPEN_END : ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
    b->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
  }
  ++t->uiNextBraceNumber;
  t->psBuildBrace = b;
  Renumber(t);
}

// Reverses LinkBrace and makes the previous brace the build brace again. It does nothing to a
// brace that is not linked, so a second call is harmless.
void UnLinkBrace(tag_sTrackBrace* b, sCoasterTrackParams* t) {
  if (!(b->uiFlags & BRACE_LINKED)) return;
  tag_sTrackBrace* prev = b->psPrev;
  if (t->psLastBrace == t->psBuildBrace && t->psBuildBrace == b) {
    t->psLastBrace = t->psBuildBrace = prev;
  } else {
    b->uiFlags &= ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
    // The open end goes back to the brace that had it before the link.
    if (prev) prev->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
    t->psBuildBrace = prev;
    if (t->psLastBrace == b) t->psLastBrace = prev;
  }
  if (prev) prev->psNext = b->psNext;
  if (b->psNext) b->psNext->psPrev = prev;
  if (t->psFirstBrace == b) t->psFirstBrace = b->psNext;
  b->psNext = b->psPrev = nullptr;
  b->uiNumber = 0;
  b->fNumber = 0;
  // The test keeps the unsigned count from wrapping below zero.
  if (t->uiNextBraceNumber) --t->uiNextBraceNumber;
  b->uiFlags &= ~BRACE_LINKED;
  Renumber(t);
}

// ---- The station ----

void PlaceEntrancePylons(tag_sCoasterInstance* coaster, int restoring) {
  sCoasterTrackParams& t = coaster->sTrack;
  // A coaster that already has pylons is left alone, so its station is not laid twice.
  if (t.psFirstPylon) return;
  const tag_sCoasterType* type = coaster->psType;
  const bool three = type->uiFlags & CTYPE_STATION_THREE;
  tag_sRideAnimSet* station = coaster->uiEntranceID < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[coaster->uiEntranceID] : nullptr;
  tag_sV3E2Header* model = RideSetModel(station);
  const uint32_t r = restoring ? 1 : 0;
  const uint32_t ids[3] = {1, 2, 3};
  int found = 0;
  // Types with a station of three use control nodes 1 to 3, the others 2 and 3. Nodes the model
  // lacks are passed over.
  for (uint32_t k = three ? 0 : 1; k < 3; ++k) {
    const uint32_t record = model ? FindDataNodeIndexByID(model, NODEKIND_CONTROL, ids[k]) : 0xFFFFFFFFu;
    if (record == 0xFFFFFFFFu) continue;
    sMatrix m{};
    SetMatrixIdentity(&m);
    NodeWorldMatrix(station, record, &m);
    const s3DPoint at{m.m[12], m.m[13], m.m[14]};
    // Goes by how many nodes were found, not by identifier: the first and third get modelled
    // pylons, the middle one a bare point.
    const bool ends = three && (found == 0 || found == 2);
    if (ends) {
      sPylonRecord* p = NewPylon(CellOf(at.x), CellOf(at.z), PYLON_SYSTEM | PYLON_STATION, 0, &type->sNormalControl, nullptr);
      NewTrackBrace(p, at.x, at.z, at.y, (found == 0 ? 0x274u : 0x28Cu) | r, &type->sNormalControl, 2, 0, 0);
    } else {
      sPylonRecord* p = NewPylon(0, 0, PYLON_NO_MODEL | PYLON_SYSTEM | PYLON_STATION, 0, nullptr, &at);
      NewTrackBrace(p, at.x, at.z, at.y, (three ? 0x3Cu : 0u) | r, nullptr, 2, 0, 0);
    }
    ++found;
  }
  const s3DPoint origin{0, 0, 0};
  // The cursor pylon and the preview brace made here are reused for later previews, linked and
  // unlinked but not created again.
  sPylonRecord* cursor = NewPylon(0, 0, PYLON_NO_MODEL | PYLON_SYSTEM | PYLON_CURSOR, 0, nullptr, &origin);
  NewTrackBrace(cursor, 0, 0, 0, NEWBRACE_PREVIEW, nullptr, 2, 0, 0);
  SetPotentialPylonArea();
  FlashEndPylons(coaster, 1);
  coaster->uiFlags |= COASTER_GENERATE | COASTER_SPEEDS;
}

// ---- The preview brace ----

int32_t EncodeSessionCost(float cost) {
  // The fixed result is what the lowest 32-bit integer gives below: 2147483648 - 250539758 =
  // 1896943890. Costs too large for the type become INT32_MAX.
  if (std::isnan(cost) || cost <= -2147483649.0f) return 1896943890;
  if (cost >= 2147483648.0f) return INT32_MAX;
  const int64_t whole = static_cast<int64_t>(cost);
  // Negative costs are shifted down by a constant, so -10 becomes -250539768. The subtraction is
  // unsigned so that it wraps instead of overflowing. Fractions are cut first, so -0.5 counts as 0
  // and is not shifted.
  if (whole < 0) return static_cast<int32_t>(static_cast<uint32_t>(whole) - 250539758u);
  return static_cast<int32_t>(whole);
}

// Shows the next brace at the pointer in one of three ways: closing a broken track at its rejoin
// brace, stacking on an existing pylon, or standing on the cursor pylon. If the place is refused,
// nothing is linked. UnLinkPreviewBrace must run before the next call, or the preview would be put
// into the chain twice.
void LinkPreviewBrace(tag_sCoasterInstance* coaster) {
  sCoasterTrackParams& t = coaster->sTrack;
  tag_sTrackBrace* preview = coaster->psPreviewBrace;
  gLinkFoundPylon = nullptr;
  if (!preview || !t.psBuildBrace) return;
  const uint32_t cellX = CellOf(gPointerWorldPosn.x), cellY = CellOf(gPointerWorldPosn.z);
  // Looks through all coasters, so the pylon found may belong to another one.
  for (tag_sCoasterInstance* c = gCoasterInstances; c && !gLinkFoundPylon; c = c->psNext)
    for (sPylonRecord* p = c->sTrack.psFirstPylon; p; p = p->psNext)
      if (p->uiCellX == cellX && p->uiCellY == cellY && PylonHasModel(p) && !(p->uiFlags & PYLON_CURSOR)) {
        gLinkFoundPylon = p;
        break;
      }
  const float dx = 10.0f * static_cast<float>(cellX) - t.psBuildBrace->sControl.sPos.x;
  const float dz = 10.0f * static_cast<float>(cellY) - t.psBuildBrace->sControl.sPos.z;
  // Compares squares to avoid a root: the limit is 300 units, or 30 cells. 20 cells both ways give
  // 80000 and pass; 25 both ways give 125000 and are refused.
  if (dx * dx + dz * dz > 90000.0f) {
    gLinkFoundPylon = nullptr;
    return;
  }
  const int valid = IsValidPylonPosition(cellX, cellY, nullptr, 0, 0, 0, 0);
  const bool broken = t.uiTrackFlags & TRACK_BROKEN;
  sPylonRecord* found = gLinkFoundPylon;
  if (found) {
    // Reaching the rejoin brace closes the gap without a new brace, so only flags change and the
    // preview stays unlinked.
    if (broken && Carries(found, coaster->psRejoinBrace)) {
      coaster->uiFlags |= COASTER_PREVIEW_REJOIN;
      tag_sTrackBrace* rejoin = coaster->psRejoinBrace;
      t.psBuildBrace->uiFlags &= ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
      rejoin->uiFlags = (rejoin->uiFlags & ~(BRACE_REJOIN | BRACE_NO_BACKWARD)) | BRACE_REJOIN_REACHED |
                        (valid ? 0 : BRACE_INVALID);
      FlagCollisionUpdateTrackAroundBrace(t.psBuildBrace);
      FlagCollisionUpdateTrackAroundBrace(rejoin);
      return;
    }
    const bool special = IsSpecialControl(found->psControl);
    // Refused are a pylon that already carries the brace the track comes from, one without a
    // control, one whose stack is full, and one whose special or normal kind does not match the
    // current mode.
    if (Carries(found, broken ? t.psBuildBrace : t.psLastBrace) || !found->psControl ||
        found->uiNumBraces >= found->psControl->uiMaxStackedPylons || found->uiNumBraces >= kMaxStackedBraces ||
        special != (gCoasterWord1790 != 0)) {
      gLinkFoundPylon = nullptr;
      return;
    }
    // Must come first, because LinkPreviewBraceToPylon reads psPrev to work out the height.
    LinkBrace(preview, &t, valid);
    LinkPreviewBraceToPylon(coaster, preview, found, 1);
  } else {
    sPylonRecord* cursor = t.psCursorPylon;
    if (!cursor) return;
    LinkPylon(cursor, &t, cellX, cellY, cellX + cellY * kMapEdge);
    LinkBrace(preview, &t, valid);
    LinkPreviewBraceToPylon(coaster, preview, cursor, 0);
  }
  if (preview->psPrev) preview->psPrev->uiFlags |= BRACE_RECHECK;
  // A replay adds nothing to the session cost.
  if (!gActionRecorder.IsReplaying())
    LLCC_SystemAddToSessionCost(EncodeSessionCost(CalculateBraceCost(coaster, 1, preview)));
}

void LinkPreviewBraceToPylon(tag_sCoasterInstance* coaster, tag_sTrackBrace* b, sPylonRecord* pylon, int existing) {
  sCoasterTrackParams& t = coaster->sTrack;
  const tag_sCoasterType* type = coaster->psType;
  if (gCoasterWord1790 != 0) {
    b->uiFlags |= BRACE_LOOP | (gCoasterWord1790 == 2 ? BRACE_LOOP_ENTRY : 0);
  }
  if (existing) {
    // Taken before the insert, which changes the stack order and the loft of a brace it pushes up.
    gLinkSavedPylon = *pylon;
    for (uint32_t i = 0; i < pylon->uiNumBraces && i < kMaxStackedBraces; ++i) {
      gLinkSavedBraces[i] = *pylon->apsBraces[i];
      gLinkSavedHeights[i] = pylon->apsBraces[i]->sControl.sPos.y;
    }
    gLinkSavedFlag = 1;
  } else {
    // The cursor pylon has no control of its own, and the height search below needs one.
    pylon->psControl = gCoasterWord1790 != 0 ? &type->sSpecialControl : &type->sNormalControl;
  }
  // The brace the track would close on: the rejoin brace of a broken track, otherwise the first
  // brace.
  tag_sTrackBrace* closing = (t.uiTrackFlags & TRACK_BROKEN) ? coaster->psRejoinBrace : t.psFirstBrace;
  uint32_t index = 0;
  float height = 0;
  if (existing && Carries(pylon, closing)) {
    // On the closing brace's pylon, the preview aims at the height of that brace's fixed control,
    // or at the brace itself if it has none, and takes that height at the end whatever level was
    // found.
    const uint32_t fixed = closing->psBraceControl ? closing->psBraceControl->uiFixedControls : 0;
    const sBraceInfo* info = closing->psInfo;
    const float h = info && fixed < info->uiNumControls ? info->pasControls[fixed].sPos.y : closing->sControl.sPos.y;
    DetermineLinkLevel(h, pylon, &index, &height, 1);
    b->sControl.sPos.y = height;
    InsertBraceIntoPylon(coaster, b, pylon, index, height, nullptr, 1, 0, 1, 0);
    b->sControl.sPos.y = h;
  } else {
    float want = 0;
    GetNewBraceLoftInterval(pylon, pylon->psControl, b->psPrev, coaster->psLastNormalBrace, gCoasterWord1790 == 2, 1, &want);
    DetermineLinkLevel(want, pylon, &index, &height, 1);
    b->sControl.sPos.y = height;
    float out = height;
    InsertBraceIntoPylon(coaster, b, pylon, index, height, &out, 1, 0, 1, 0);
    const uint32_t cx = CellOf(pylon->fX), cz = CellOf(pylon->fZ);
    // The insert works from the pylon's foot, so the ground is added to get a world height.
    b->sControl.sPos.y = out + GroundHeight(cx, cz);
  }
  b->fLoft = 0;
  // Half a cell is added to reach the middle: cell 3 gives 35.
  b->sControl.sPos.x = 10.0f * static_cast<float>(pylon->uiCellX) + 5;
  b->sControl.sPos.z = 10.0f * static_cast<float>(pylon->uiCellY) + 5;
}

// Puts back the pylon and its braces as saved by LinkPreviewBraceToPylon. The pylon passed must be
// the one saved last. Collision lists, bounds and sample indexes stay as they are now, since they
// may have been worked out again while the preview was linked.
void RestorePylonDetails(tag_sCoasterInstance* coaster, sPylonRecord* pylon) {
  (void)coaster;
  *pylon = gLinkSavedPylon;
  uint32_t i = 0;
  for (; i < gLinkSavedPylon.uiNumBraces && i < kMaxStackedBraces; ++i) {
    tag_sTrackBrace* live = pylon->apsBraces[i];
    const tag_sTrackBrace& saved = gLinkSavedBraces[i];
    const uint32_t keep = live->uiFlags & (BRACE_RECHECK | BRACE_COLLISIONS_FULL);
    const uint32_t collisions = live->uiNumCollisions;
    const sAlignedBox bounds = live->sBounds;
    tag_sTrackBrace* list[8];
    std::memcpy(list, live->apsCollisions, sizeof list);
    const uint32_t sample = live->uiSampleIndex;
    *live = saved;
    // Added to the saved flags, so a recheck asked for in the meantime is not lost.
    live->uiFlags |= keep;
    live->uiNumCollisions = collisions;
    live->sBounds = bounds;
    std::memcpy(live->apsCollisions, list, sizeof list);
    live->uiSampleIndex = sample;
    live->sControl.sPos.y = gLinkSavedHeights[i];
    SetupBraceAnimFrameData(pylon->psOwner ? pylon->psOwner->psType : nullptr, live);
  }
  // Empties the slots above the saved count.
  for (; i < kMaxStackedBraces; ++i) pylon->apsBraces[i] = nullptr;
  gLinkSavedFlag = 0;
}

// Takes a brace out of the track chain and then out of its pylon, whose stack is then updated. The
// brace itself is kept, with no pylon and without its loop flags.
void UnLinkEnd(tag_sCoasterInstance* coaster, tag_sTrackBrace* b) {
  sCoasterTrackParams& t = coaster->sTrack;
  UnLinkBrace(b, &t);
  sPylonRecord* pylon = b->psPylon;
  if (pylon && Carries(pylon, b)) {
    // The saved list was made before this brace went in, so restoring it removes the brace and
    // gives its neighbours back their heights.
    if (pylon->uiNumBraces > 1 && gLinkSavedFlag) {
      RestorePylonDetails(coaster, pylon);
    } else {
      for (uint32_t i = 0; i < pylon->uiNumBraces; ++i)
        if (pylon->apsBraces[i] == b) {
          // Closes the hole: taking the second of three moves the third down and leaves the last
          // slot null.
          std::copy(pylon->apsBraces + i + 1, pylon->apsBraces + pylon->uiNumBraces, pylon->apsBraces + i);
          pylon->apsBraces[--pylon->uiNumBraces] = nullptr;
          break;
        }
    }
    UpdatePylonStackStructures(pylon->psControl, pylon);
    UpdatePylonStackMeshes(pylon->psControl, pylon, 0, 0);
  }
  b->uiFlags &= ~(BRACE_LOOP | BRACE_LOOP_ENTRY);
  b->psPylon = nullptr;
}

// Reverses LinkPreviewBrace, whichever of its three ways was taken. After a rejoin only flags are
// put back, and the call ends there.
void UnLinkPreviewBrace(tag_sCoasterInstance* coaster) {
  sCoasterTrackParams& t = coaster->sTrack;
  tag_sTrackBrace* preview = coaster->psPreviewBrace;
  if (coaster->uiFlags & COASTER_PREVIEW_REJOIN) {
    coaster->uiFlags &= ~COASTER_PREVIEW_REJOIN;
    tag_sTrackBrace* rejoin = coaster->psRejoinBrace;
    if (t.psBuildBrace) t.psBuildBrace->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
    if (rejoin)
      rejoin->uiFlags = (rejoin->uiFlags & ~(BRACE_REJOIN_REACHED | BRACE_INVALID)) | BRACE_REJOIN | BRACE_NO_BACKWARD;
    FlagCollisionUpdateTrackAroundBrace(t.psBuildBrace);
    FlagCollisionUpdateTrackAroundBrace(rejoin);
    return;
  }
  if (!preview) return;
  if (preview->uiFlags & BRACE_LINKED) {
    // Done while the brace is still linked, because UnLinkEnd clears psPrev.
    RemoveBraceFromCollisionSystem(preview, coaster);
    FlagCollisionUpdateTrackAroundBrace(preview->psPrev);
  }
  sPylonRecord* cursor = t.psCursorPylon;
  // LinkPylon put the cursor pylon at the end of the chain, so cutting off the tail is enough.
  // This test needs gLinkFoundPylon, which is why it is cleared last.
  if (!gLinkFoundPylon && cursor && (cursor->uiFlags & PYLON_PREVIEW_LINKED)) {
    t.psLastPylon = cursor->psPrev;
    if (t.psLastPylon) t.psLastPylon->psNext = nullptr;
    if (t.psFirstPylon == cursor) t.psFirstPylon = nullptr;
    cursor->psPrev = cursor->psNext = nullptr;
    cursor->uiNumber = 0;
    if (t.uiNextPylonNumber) --t.uiNextPylonNumber;
    cursor->uiFlags &= ~PYLON_PREVIEW_LINKED;
  }
  UnLinkEnd(coaster, preview);
  gLinkFoundPylon = nullptr;
}
