// Changing the track's layout: moving a pylon with its top brace while the pointer shows where it
// goes and what it costs, deleting the newest brace, deleting a run of pylons (which leaves the
// track broken open until it is rejoined), and the removal of braces and pylons underneath.
#include <algorithm>
#include <cmath>

#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_train.h"
#include "game/coasters/skirt_deform.h"
#include "game/panels/coaster_panel.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_preview.h"
#include "game/save/action_recorder.h"
#include "game/view/camera.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "host/float_to_int.h"

// Brace being moved; meaningful while CINPUT_MOVING is set.
tag_sTrackBrace* gPylonMoveBrace = nullptr;
// Pylon the brace stood on when the move began. It turns null if that pylon is deleted on the way,
// and MoveBrace then makes a new one at the start cell if the move is undone from a stack.
sPylonRecord* gPylonMoveOrigData = nullptr;
uint32_t gPylonMoveX = 0, gPylonMoveZ = 0;
// Height of the brace at the start of the move. MoveBrace uses it to find a place on another
// pylon, so it must be set by StartMovePylon first.
float gPylonMoveHeight = 0;
float gPylonSecondCost = 0;
// Price of the move so far, shown as session cost while the pointer wanders; 0 on the start cell.
int32_t gCoasterWord16BC = 0;
// The two marks are the ends of the highlighted range.
tag_sTrackBrace* gPylonMoveMark1 = nullptr;
tag_sTrackBrace* gPylonMoveMark2 = nullptr;
tag_sTrackBrace* gCoasterStartBrace = nullptr;
// Low 32 bits of gCoasterStartBrace's address. FirstEndPicked compares the two, so change them
// through SetStart.
uint32_t gCoasterWord1788 = 0;
// 3 while a pylon is moved, 1 while a range is picked, 0 once either is done.
uint32_t gExtrudeTextureKind = 0;

using namespace coaster_edit;

namespace {

constexpr uint32_t kPylonPlacement = 1018;

uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
bool FirstEndPicked() {
  return (gCoasterInputFlags & CINPUT_MULTI_FIRST) && gCoasterStartBrace && gCoasterWord1788 == Low32(gCoasterStartBrace);
}
void SetStart(tag_sTrackBrace* b) {
  gCoasterStartBrace = b;
  gCoasterWord1788 = b ? Low32(b) : 0;
}

tag_sRideAnimSet* BraceSet(const tag_sTrackBrace* b) {
  return b && b->uiMeshInstance && b->uiMeshInstance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[b->uiMeshInstance]
                                                                                           : nullptr;
}

bool IsLoopSecond(const tag_sTrackBrace* b) { return b && (b->uiFlags & BRACE_LOOP) && !(b->uiFlags & BRACE_LOOP_ENTRY); }
bool IsLoopFirst(const tag_sTrackBrace* b) { return b && (b->uiFlags & BRACE_LOOP_ENTRY); }

uint32_t Truncated(float cost) { return FloatToCell(static_cast<double>(cost)); }
// A negative result becomes 0, since as an unsigned amount it would turn into a huge charge.
// Charges go through here and refunds through Truncated, as in the preview's sum.
uint32_t RoundedUp(float cost) {
  const int32_t r = RoundUp(cost);
  return r < 0 ? 0u : static_cast<uint32_t>(r);
}

// Marks from the lower number up to but not including the higher one: ends 3 and 6 mark 3, 4 and
// 5, and two equal ends mark nothing. It relies on numbers rising along psNext.
void MarkRange(tag_sTrackBrace* a, tag_sTrackBrace* b) {
  if (!a || !b) return;
  tag_sTrackBrace* lo = a->uiNumber <= b->uiNumber ? a : b;
  const tag_sTrackBrace* hi = lo == a ? b : a;
  for (tag_sTrackBrace* x = lo; x && x != hi; x = x->psNext) x->uiFlags |= BRACE_HIGHLIGHT;
}

// The loft height that follows the track's end: the initial one on an end pylon, else the height of
// the nearest brace at or before the end that is not a loop brace.
void LoftHeightFrom(tag_sCoasterInstance* c, tag_sTrackBrace* end, bool clearBuiltOn) {
  sCoasterTrackParams& t = c->sTrack;
  if (!end) return;
  if (end->psPylon && (end->psPylon->uiFlags & PYLON_NO_MODEL) && !end->psPylon->psControl) {
    t.fLoftHeight = c->psType ? c->psType->fInitialPylonLoftHeight : 0.0f;
    if (clearBuiltOn) t.uiTrackFlags &= ~TRACK_BUILT_ON;
    return;
  }
  tag_sTrackBrace* x = end;
  while (x && (x->uiFlags & BRACE_LOOP)) x = x->psPrev;
  // With loop braces back to the start, the loft height stays as it was.
  if (!x) return;
  // The model's end node gives the true world height. Without a model or node, the height is
  // worked out from the brace's loft fraction instead.
  const sPylonControl* ctl = BraceControl(x);
  sMatrix m{};
  if (ctl && ctl->iEndNode >= 0 && BraceSet(x) && NodeWorldMatrix(BraceSet(x), static_cast<uint32_t>(ctl->iEndNode), &m))
    t.fLoftHeight = m.m[13];
  else
    t.fLoftHeight = GetHeightForInterval(std::clamp(x->fLoft, 0.0f, 1.0f), ctl);
}

void EndEditorState() {
  // Called just in replays, where no player input follows to close the tool.
  DisableCurrentPylonEditState();
  gCoasterWord16E0 = 0;
}

void Restack(sPylonRecord* p) {
  UpdatePylonStackStructures(p->psControl, p);
  UpdatePylonStackMeshes(p->psControl, p, 0, 0);
}

}  // namespace

namespace coaster_edit {
void ClearHighlightRange() {
  const tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c) return;
  // BRACE_INVALID is taken off highlighted braces alone; on others it stays.
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext)
    if (b->uiFlags & BRACE_HIGHLIGHT) b->uiFlags &= ~(BRACE_HIGHLIGHT | BRACE_INVALID);
}
}  // namespace coaster_edit

// ---- Moving a pylon ----

int StartMovePylon(tag_sTrackBrace* b) {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!b || !c) {
    gCoasterWord16BC = 0;
    return 0;
  }
  // A refused brace returns 0, the same as a brace alone on its pylon.
  if (IsFixed(b) || !b->psPylon) return 0;
  sPylonRecord* p = b->psPylon;
  gCoasterInputFlags |= CINPUT_MOVING;
  gPylonMoveBrace = b;
  gPylonMoveOrigData = p;
  gPylonMoveX = p->uiCellX, gPylonMoveZ = p->uiCellY;
  gCoasterWord16BC = 0;
  gPylonMoveHeight = CalculateBraceHeight(b);
  // The brace is recorded by its number, since its address means nothing in a later replay.
  gActionRecorder.RecordAction(static_cast<int>(ACTION_COASTER_MOVE), static_cast<unsigned short>(0), static_cast<unsigned short>(0),
                               static_cast<unsigned short>(b->uiNumber));
  // Makes the next CoasterTickPreRender record a track generation.
  c->uiFlags &= ~COASTER_GENERATED;
  gExtrudeTextureKind = 3;
  // Must be set before the next call, which highlights from this mark. Moving brace 5 marks 4 and
  // 5, the two stretches that change with it.
  gPylonMoveMark1 = b->psPrev ? b->psPrev : b;
  SetTrackPreview2ndBrace(b->psNext ? b->psNext : b, 0);
  const int multi = p->uiNumBraces > 1 ? 1 : 0;
  // At least 1, so the limits below do not turn negative before there is a height field.
  const int32_t w = std::max(gHeightfieldWidth, 1), h = std::max(gHeightfieldHeight, 1);
  LLCC_StartPylonMove(std::min<int32_t>(static_cast<int32_t>(p->uiCellX), w - 1),
                      std::min<int32_t>(static_cast<int32_t>(p->uiCellY), h - 1), multi);
  LockPointedAtRide(1);
  SetPotentialPylonArea();
  // Prices before the move, for this brace and the next: both are worked out again at the new
  // place, and the difference is what the player pays.
  gCoasterCostBefore = CalculateBraceCost(c, 0, b);
  gPylonSecondCost = b->psNext ? CalculateBraceCost(c, 0, b->psNext) : 0.0f;
  return multi;
}

void HandleMultiBracePreviewChange(tag_sCoasterInstance* c, tag_sRideAnimSet*, tag_sRideAnimSet* pointed,
                                   int pointedChanged, int32_t cellX, int32_t cellZ) {
  if (!c) return;
  // Two uses share this function. While a pylon moves, the brace follows the pointer and its price
  // is kept up to date; once a first end is picked, the range to delete is highlighted instead.
  if ((gCoasterInputFlags & CINPUT_MOVING) && !FirstEndPicked()) {
    tag_sTrackBrace* b = gPylonMoveBrace;
    if (!b || !b->psPylon || cellX < 0 || cellZ < 0) return;
    const uint32_t x = static_cast<uint32_t>(cellX), z = static_cast<uint32_t>(cellZ);
    if (x != b->psPylon->uiCellX || z != b->psPylon->uiCellY) {
      sPylonRecord* target = GetPylonUnderCursor(nullptr, nullptr, nullptr);
      FlagGenerateTrack(c, 0);
      const sPylonRecord* own = b->psPylon;
      // Another pylon takes the brace only if it has the same kind and owner and room left under
      // that kind's own limit.
      const bool may = !target || (target->psControl == own->psControl && target->psOwner == own->psOwner &&
                                   own->psControl && target->uiNumBraces < own->psControl->uiMaxStackedPylons);
      if (may) {
        float cx = 0, cz = 0;
        // The brace really moves during the preview, which is why AbortMovePylon has to carry it
        // back. The last argument skips the squeeze that DoMovePylon does at the end.
        MoveBrace(c, b, target, x, z, &cx, &cz, 0, 1);
        if (gCoasterDragBrace && !Replaying()) {
          // New prices rounded up less old prices cut down: 121 + 40 now against 100.7 and 50.2
          // before gives 161 - 150 = 11.
          const int64_t cost = static_cast<int64_t>(RoundUp(CalculateBraceCost(c, 0, b))) +
                               (b->psNext ? RoundUp(CalculateBraceCost(c, 0, b->psNext, nullptr, nullptr, &cx, &cz)) : 0) -
                               static_cast<int64_t>(std::trunc(gCoasterCostBefore)) -
                               static_cast<int64_t>(std::trunc(gPylonSecondCost));
          // Rounding alone would leave a small price on the start cell, so that case is set to 0.
          gCoasterWord16BC = (x == gPylonMoveX && z == gPylonMoveZ) ? 0 : static_cast<int32_t>(cost);
        }
      }
    }
    const bool valid = IsValidPylonPosition(x, z, nullptr, 0, 0, 0, 0);
    // The brace before is marked too, as its stretch ends at the moved one.
    for (tag_sTrackBrace* k : {b, b->psPrev})
      if (k) k->uiFlags = valid ? (k->uiFlags & ~BRACE_INVALID) : (k->uiFlags | BRACE_INVALID);
    if (!Replaying()) LLCC_SystemAddToSessionCost(SessionCostOf(gCoasterWord16BC));
    return;
  }
  // The range changes just when the pointer reaches another ride, so the rest of the time there is
  // nothing to redo.
  if (!FirstEndPicked() || !pointedChanged) return;
  tag_sTrackBrace* start = gCoasterStartBrace;
  tag_sTrackBrace* pb = BraceOfSet(pointed, kMaxStackedBraces);
  ClearHighlightRange();
  if (!pb) {
    gPylonMoveMark1 = start;
    gPylonMoveMark2 = nullptr;
  } else if (pb == start) {
    if (!IsFixed(pb)) {
      // The start brace pointed at again: the range runs from its neighbour before to its
      // neighbour after. If it is half of a loop, the range grows by one more brace so the other
      // half is taken as well.
      tag_sTrackBrace* lo = pb->psPrev ? pb->psPrev : pb;
      tag_sTrackBrace* hi = pb->psNext ? pb->psNext : pb;
      if (IsLoopFirst(pb) && pb->psNext && pb->psNext->psNext) hi = pb->psNext->psNext;
      if (IsLoopSecond(pb) && lo->psPrev) lo = lo->psPrev;
      gPylonMoveMark1 = lo, gPylonMoveMark2 = hi;
      MarkRange(lo, hi);
    }
  } else {
    // On a closed track brace 0 is also where the end meets the start, so it is read as the last
    // brace, as DeleteRun does.
    tag_sTrackBrace* a = start->uiNumber == 0 ? c->sTrack.psLastBrace : start;
    tag_sTrackBrace* e = pb->uiNumber == 0 ? c->sTrack.psLastBrace : pb;
    tag_sTrackBrace* lo = a->uiNumber <= e->uiNumber ? a : e;
    tag_sTrackBrace* hi = lo == a ? e : a;
    // A loop goes as a whole, so an end that falls on one half moves past it.
    if (IsLoopFirst(lo) && lo->psPrev) lo = lo->psPrev;
    if (IsLoopSecond(hi) && hi->psNext) hi = hi->psNext;
    gPylonMoveMark1 = lo, gPylonMoveMark2 = hi;
    MarkRange(lo, hi);
  }
  FlagGenerateTrack(c, 0);
}

uint32_t DoMovePylon(int cellX, int cellZ) {
  gCoasterWord16BC = 0;
  tag_sCoasterInstance* c = gCoasterEditInstance;
  tag_sTrackBrace* b = gPylonMoveBrace;
  // Without the move tool, a brace or a coaster there is nothing to drop, so just the moving state
  // is cleared.
  if (gCoasterWord16E0 != CTOOL_MOVE || !b || !c) {
    LLCC_ResetPylonMove();
    gCoasterInputFlags &= ~CINPUT_MOVING;
    gPylonMoveBrace = nullptr;
    if (Replaying()) EndEditorState();
    return 0;
  }
  ClearHighlightRange();
  gPylonMoveMark1 = gPylonMoveMark2 = nullptr;
  gExtrudeTextureKind = 0;
  const uint32_t x = static_cast<uint32_t>(std::max(cellX, 0)), z = static_cast<uint32_t>(std::max(cellZ, 0));
  // This may be the brace's own pylon, since the preview has usually moved it here already.
  sPylonRecord* found = GetPylonAtCell(x, z, nullptr);
  const sPylonRecord* own = b->psPylon;
  uint32_t result = 0;
  const bool room = !found || found == own || found->uiNumBraces < kMaxStackedBraces;
  if (room && (!found || (own && found->psControl == own->psControl && found->psOwner == own->psOwner))) {
    // With the squeeze allowed, even a brace already on this cell gets its stack tidied.
    MoveBrace(c, b, found, x, z, nullptr, nullptr, 0, 0);
    // Money changes hands only for a real change of cell, and not in a replay.
    if (!Replaying() && (x != gPylonMoveX || z != gPylonMoveZ)) {
      // On an ended track the next brace's old and new price are settled along with the moved
      // one's.
      if (c->sTrack.uiTrackFlags & TRACK_ENDED) {
        Deposit(Truncated(gCoasterCostBefore));
        Deposit(Truncated(gPylonSecondCost));
        Withdraw(RoundedUp(CalculateBraceCost(c, 0, b)) + (b->psNext ? RoundedUp(CalculateBraceCost(c, 0, b->psNext)) : 0));
      } else {
        Deposit(Truncated(gCoasterCostBefore));
        Withdraw(RoundedUp(CalculateBraceCost(c, 0, b)));
      }
    }
    result = b->uiMeshInstance;
  } else {
    // The cell will not take the brace, so it goes back to where it started. A pylon was found
    // here, for an empty cell would have passed the test above.
    MoveBrace(c, b, gPylonMoveOrigData, gPylonMoveX, gPylonMoveZ, nullptr, nullptr, 0, 0);
    LLCC_AbortPylonMove();
    if (!(found->uiFlags & PYLON_SYSTEM) && found->uiNumBraces) {
      // The refusing pylon's cell is given back to the mesh of its top brace.
      const tag_sTrackBrace* top = found->apsBraces[found->uiNumBraces - 1];
      Assign3DObjectToAIWorld(found->psOwner ? found->psOwner->pObject : nullptr, found->uiCellX, found->uiCellY,
                              top ? top->uiMeshInstance : 0, 0);
    }
  }
  gCoasterCostBefore = 0;
  FlagGenerateTrack(c, 1);
  LockPointedAtRide(0);
  gCoasterInputFlags &= ~CINPUT_MOVING;
  gPylonMoveBrace = nullptr;
  gPylonMoveOrigData = nullptr;
  if (Replaying()) EndEditorState();
  return result;
}

void AbortMovePylon() {
  gCoasterWord16BC = 0;
  // A second abort, or one with no move under way, changes nothing more.
  if (!(gCoasterInputFlags & CINPUT_MOVING)) return;
  gCoasterInputFlags &= ~CINPUT_MOVING;
  ClearHighlightRange();
  gPylonMoveMark1 = gPylonMoveMark2 = nullptr;
  gExtrudeTextureKind = 0;
  // If the brace still stands on its first pylon, no target is passed and that pylon itself
  // travels back. Otherwise the first pylon is the target, or null if it was deleted.
  tag_sTrackBrace* b = gPylonMoveBrace;
  if (b && gCoasterEditInstance)
    MoveBrace(gCoasterEditInstance, b, b->psPylon == gPylonMoveOrigData ? nullptr : gPylonMoveOrigData, gPylonMoveX,
              gPylonMoveZ, nullptr, nullptr, 0, 0);
  LLCC_AbortPylonMove();
  LockPointedAtRide(0);
  gPylonMoveBrace = nullptr;
  gPylonMoveOrigData = nullptr;
  if (Replaying()) EndEditorState();
}

// Moves a brace to a cell in one of three ways: a pylon with a single brace travels along, a brace
// from a stack is lifted off onto a new pylon, or the brace joins the target's stack.
void MoveBrace(tag_sCoasterInstance* c, tag_sTrackBrace* b, sPylonRecord* target, uint32_t x, uint32_t z, float* outX,
               float* outZ, int, int noSqueeze) {
  sPylonRecord* p = b ? b->psPylon : nullptr;
  if (!c || !p) return;
  const sPylonControl* ctl = p->psControl;
  // Already there: the final call still tidies the stack, a preview does not.
  if (x == p->uiCellX && z == p->uiCellY) {
    if (!noSqueeze) {
      SquishPylonBracesIfRequired(c, ctl, p);
      Restack(p);
    }
  } else if (target && target != p && target->uiNumBraces >= kMaxStackedBraces) {
    // A stack without a free place cannot take the brace (it would overwrite the top one, which
    // would then name a pylon that no longer lists it): the brace stays where it is.
  } else {
    // Joining its own pylon would be no move, so it is treated as a move without a target.
    if (target == p) target = nullptr;
    const uint32_t w = static_cast<uint32_t>(std::max(gHeightfieldWidth, 1)), h = static_cast<uint32_t>(std::max(gHeightfieldHeight, 1));
    x = std::min(x, w - 1), z = std::min(z, h - 1);
    // Other braces stay behind on a shared pylon, so the pylon must not move with this one.
    const bool lifted = p->uiNumBraces > 1;
    if (lifted) {
      RemoveTrackBraceFromPylon(c, b);
      Restack(p);
    }
    tag_sRideAnimSet* set = BraceSet(b);
    if (set && ctl)
      MoveRide(set, static_cast<int32_t>(x), static_cast<int32_t>(z), nullptr, static_cast<int32_t>(ctl->uiPylonWidthCells),
               static_cast<int32_t>(ctl->uiPylonLengthCells), kPylonPlacement);
    sPylonRecord* now = p;
    if (!lifted) {
      if (!target) {
        p->uiCellX = x, p->uiCellY = z;
        // Cell index, position and cell describe the same place and have to change together: cell
        // 7 lies at 70.
        p->uiCellIndex = x + z * kMapEdge;
        p->fX = 10.0f * static_cast<float>(x), p->fZ = 10.0f * static_cast<float>(z);
        p->fY = GetRideRequiredYOffset(static_cast<int32_t>(x), static_cast<int32_t>(z), nullptr, 1, 1, 0, 0);
      } else {
        // Emptied by hand as the record is deleted at once. The keep argument leaves the map's
        // object at the old cell alone.
        p->uiNumBraces = 0;
        p->apsBraces[0] = nullptr;
        DeletePylon(c, p, 1);
        if (gPylonMoveOrigData == p) gPylonMoveOrigData = nullptr;
        now = target;
      }
    } else {
      now = target ? target : NewPylon(x, z, 0, 0, ctl, nullptr);
    }
    // A pylon that travelled still lists its brace; in the other cases the brace has to be put
    // into a stack.
    if (now != p || lifted) {
      uint32_t index = 0;
      float height = gPylonMoveHeight;
      // On an occupied pylon the wanted height decides the place in the stack, and both may be
      // adjusted.
      if (now->uiNumBraces) DetermineLinkLevel(gPylonMoveHeight, now, &index, &height, 1);
      InsertBraceIntoPylon(c, b, now, index, height, nullptr, 0, 0, 0, 0);
    }
    // The brace stands in the middle of the cell: cell 7 gives 75.
    b->sControl.sPos.x = 10.0f * static_cast<float>(x) + 5;
    b->sControl.sPos.z = 10.0f * static_cast<float>(z) + 5;
    if (set) DoMeshSkirtDeform(set, now->fY);
    // This brace and the one before are both flagged, as the stretches on either side have
    // changed.
    b->uiFlags |= BRACE_RECHECK;
    if (b->psPrev) b->psPrev->uiFlags |= BRACE_RECHECK;
  }
  // Read from the pylon and not from the arguments, so a refused or clamped move reports where the
  // brace really is.
  if (outX) *outX = 10.0f * static_cast<float>(b->psPylon->uiCellX) + 5;
  if (outZ) *outZ = 10.0f * static_cast<float>(b->psPylon->uiCellY) + 5;
}

void SetTrackPreview2ndBrace(tag_sTrackBrace* b, int keep) {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  // With keep set, the earlier highlight stays and the new range is added to it; otherwise the old
  // one is cleared first.
  if (keep) {
    if (b != gPylonMoveMark2) {
      gPylonMoveMark2 = b;
      if (!b) {
        FlagGenerateTrack(c, 0);
        return;
      }
    }
  } else {
    ClearHighlightRange();
    gPylonMoveMark2 = b;
  }
  if (b) MarkRange(gPylonMoveMark1 ? gPylonMoveMark1 : b, b);
  FlagGenerateTrack(c, 0);
}

// ---- Deleting ----

void RemoveTrackBraceFromPylon(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  // Takes the brace out of its pylon's list and nothing more. Its links, mesh and psPylon stay,
  // and updating the stack is left to the caller.
  sPylonRecord* p = b ? b->psPylon : nullptr;
  if (!p || !p->uiNumBraces) return;
  uint32_t i = 0;
  while (i < p->uiNumBraces && p->apsBraces[i] != b) ++i;
  if (i >= p->uiNumBraces) return;
  const sPylonControl* ctl = p->psControl;
  // Measured before the list shifts, so the brace above can be held at its old height afterwards.
  tag_sTrackBrace* moved = i + 1 < p->uiNumBraces ? p->apsBraces[i + 1] : nullptr;
  const float movedHeight = moved ? CalculateBraceHeight(moved) : 0.0f;
  for (uint32_t k = i; k + 1 < p->uiNumBraces; ++k) {
    p->apsBraces[k] = p->apsBraces[k + 1];
    // A brace's stack index must match its place in the array.
    p->apsBraces[k]->uiStackIndex = k;
  }
  p->apsBraces[--p->uiNumBraces] = nullptr;
  if (moved) {
    // Loft is a fraction measured from the brace below. With the upper brace at 30, the next one
    // down at 12 and a rise of 2, it has to span 16. The clamp keeps it within what the pylon can
    // do.
    const float below = i > 0 ? CalculateBraceHeight(p->apsBraces[i - 1]) + (ctl ? ctl->fTopNodeRise : 0.0f) : 0.0f;
    moved->fLoft = std::clamp(GetIntervalForHeight(movedHeight - below, ctl), 0.0f, 1.0f);
    SetupBraceAnimFrameData(c ? c->psType : nullptr, moved);
  }
}

// Frees the record without looking at its braces, so they must have been taken off or moved first.
// A nonzero keep leaves the map cell's object in place.
void DeletePylon(tag_sCoasterInstance* c, sPylonRecord* p, int keep) {
  if (!c || !p) return;
  sCoasterTrackParams& t = c->sTrack;
  if (!keep && !(p->uiFlags & PYLON_NO_MODEL)) Destroy3DObjectFromAIWorld(p->uiCellX, p->uiCellY);
  if (p->psPrev) p->psPrev->psNext = p->psNext;
  if (p->psNext) p->psNext->psPrev = p->psPrev;
  if (t.psFirstPylon == p) t.psFirstPylon = p->psNext;
  if (t.psLastPylon == p) t.psLastPylon = p->psPrev;
  if (t.uiNextPylonNumber) --t.uiNextPylonNumber;
  // The record is out of the list but not yet freed, so its own link still leads to the pylons
  // that need new numbers.
  for (sPylonRecord* x = p->psNext; x; x = x->psNext) x->uiNumber = x->psPrev ? x->psPrev->uiNumber + 1 : 0;
  if (gPylonMoveOrigData == p) gPylonMoveOrigData = nullptr;
  CoasterFree(p);
  FlagGenerateTrack(c, 1);
}

// Renumbers from b to the end, trusting the number of the brace before it. Returns the last
// number, or 0 for null.
float CorrectBraceNumbering(tag_sTrackBrace* b) {
  float last = 0;
  for (; b; b = b->psNext) {
    b->uiNumber = b->psPrev ? b->psPrev->uiNumber + 1 : 0;
    b->fNumber = static_cast<float>(b->uiNumber);
    last = b->fNumber;
  }
  return last;
}

void DeleteTrackBrace(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  if (!c || !b) return;
  sCoasterTrackParams& t = c->sTrack;
  // Pylon and control are fetched now because the brace is destroyed before they are needed below.
  sPylonRecord* p = b->psPylon;
  const sPylonControl* ctl = p ? p->psControl : nullptr;
  RemoveTrackBraceFromPylon(c, b);
  // The flashing has to stop while the brace's mesh still exists.
  if (c->psFlashingBrace == b) {
    const uint32_t n = b->uiMeshInstance;
    tag_sRideAnimSet* set = n && n < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[n] : nullptr;
    if (set && (set->flags & RSET_FLASHING)) StopFlashingObject(set);
    c->psFlashingBrace = nullptr;
  }
  // The last normal brace moves back past loop braces, and may become null.
  if (c->psLastNormalBrace == b) {
    tag_sTrackBrace* x = b->psPrev;
    while (x && (x->uiFlags & BRACE_LOOP)) x = x->psPrev;
    c->psLastNormalBrace = x;
  }
  tag_sTrackBrace* prev = b->psPrev;
  tag_sTrackBrace* next = b->psNext;
  if (prev) prev->psNext = next;
  if (next) next->psPrev = prev;
  if (t.psFirstBrace == b) t.psFirstBrace = next;
  if (t.psLastBrace == b) t.psLastBrace = prev;
  // The neighbours become the open ends. DeleteRun sets both again when its whole run is gone.
  if (prev) t.psBuildBrace = prev;
  if (next) c->psRejoinBrace = next;
  // Nothing may keep pointing at the freed brace.
  if (t.psBuildBrace == b) t.psBuildBrace = t.psLastBrace;
  if (c->psRejoinBrace == b) c->psRejoinBrace = nullptr;
  if (gPylonMoveBrace == b) gPylonMoveBrace = nullptr;
  if (gCoasterStartBrace == b) SetStart(nullptr);
  if (gPylonMoveMark1 == b) gPylonMoveMark1 = nullptr;
  if (gPylonMoveMark2 == b) gPylonMoveMark2 = nullptr;
  // Comes after the ends are updated, since it reads the new one.
  LoftHeightFrom(c, (t.uiTrackFlags & TRACK_BROKEN) ? t.psBuildBrace : t.psLastBrace, !(t.uiTrackFlags & TRACK_BROKEN));
  if (t.uiNextBraceNumber) --t.uiNextBraceNumber;
  CorrectBraceNumbering(next);
  // Without its second brace a loop is left half built, so the special input is switched on to
  // finish it; removing the entry brace switches it off.
  if ((b->uiFlags & BRACE_LOOP) && TypeHasSpecial(c)) {
    if (b->uiFlags & BRACE_LOOP_ENTRY) {
      gCoasterInputFlags &= ~CINPUT_SPECIAL;
      gCoasterWord1790 = 0;
    } else {
      gCoasterInputFlags |= CINPUT_SPECIAL;
      gCoasterWord1790 = 1;
    }
  }
  // The neighbours were saved above, so the links can go before the brace does.
  b->psPrev = b->psNext = nullptr;
  RemoveBraceFromCollisionSystem(b, c);
  if (prev) RemoveAllCollisionsFromBrace(c, prev);
  if (gCoasterDragBrace == b) gCoasterDragBrace = nullptr;
  DestroyTrackBrace(b, ctl);
  if (p) {
    // If braces remain, the map cell is handed to the new top one; an empty pylon is deleted.
    if (p->uiNumBraces) {
      const tag_sTrackBrace* top = p->apsBraces[p->uiNumBraces - 1];
      if (!(p->uiFlags & (PYLON_NO_MODEL | PYLON_SYSTEM)) && top)
        Assign3DObjectToAIWorld(c->pObject, p->uiCellX, p->uiCellY, top->uiMeshInstance, 0);
      Restack(p);
    } else {
      DeletePylon(c, p, 0);
    }
  }
  SetPotentialPylonArea();
  FlagGenerateTrack(c, 1);
}

void DeleteLastTrackBrace() {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c) return;
  sCoasterTrackParams& t = c->sTrack;
  gActionRecorder.RecordAction(ACTION_COASTER_BACKTRACK);
  c->uiFlags &= ~COASTER_GENERATED;
  const bool ended = t.uiTrackFlags & TRACK_ENDED, broken = t.uiTrackFlags & TRACK_BROKEN;
  // An ended track without a gap has no open end to take a brace from.
  if (ended && !broken) return;
  // On a broken track the newest brace is the one at the gap, not the last in the list.
  tag_sTrackBrace* b = broken ? t.psBuildBrace : t.psLastBrace;
  if (!b || IsFixed(b)) return;
  const bool special = TypeHasSpecial(c);
  // Read before the brace is destroyed, for the button update below.
  const bool loopFirst = special && IsLoopFirst(b), loopSecond = special && IsLoopSecond(b);
  if (broken) t.psBuildBrace = b->psPrev;
  DeleteTrackBrace(c, b);
  if (!Replaying() && (loopFirst || loopSecond)) {
    GetCoasterEditAvailableButtons(nullptr);
    if (loopFirst) {
      DisableCurrentPylonEditState();
      gCoasterEditDown &= ~CBUTTON_SPECIAL;
      HandleCoasterButtonDown(CBUTTON_NORMAL);
    }
    SendEnabled();
    SendDown();
  }
  // The new open end takes over the marks DeleteRun gave the old one.
  if (broken && t.psBuildBrace) t.psBuildBrace->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
}

namespace {

// Deletes the braces strictly between two ends, which stay as the open end and the rejoin end of a
// broken track.
void DeleteRun(tag_sCoasterInstance* c, tag_sTrackBrace* first, tag_sTrackBrace* second) {
  sCoasterTrackParams& t = c->sTrack;
  bool toEnd = false;
  // Picking brace 0 stands for the track's end.
  if (first->uiNumber == 0) first = t.psLastBrace, toEnd = true;
  if (second->uiNumber == 0) second = t.psLastBrace, toEnd = true;
  if (!first || !second) return;
  tag_sTrackBrace* lo = first->uiNumber <= second->uiNumber ? first : second;
  tag_sTrackBrace* hi = lo == first ? second : first;
  // The two halves of one loop have nothing between them, so both ends step outward.
  if (hi == lo->psNext && IsLoopFirst(lo) && (hi->uiFlags & BRACE_LOOP)) {
    if (lo->psPrev) lo = lo->psPrev;
    if (hi->psNext) hi = hi->psNext;
  } else if (lo == hi) {
    // The same brace picked twice: for brace 5 the ends become 4 and 6, and 5 is deleted.
    if (lo->psPrev) lo = lo->psPrev;
    if (hi->psNext) hi = hi->psNext;
  }
  // A half loop must not be left at either end, so an end on one moves out past it.
  if (IsLoopSecond(lo->psNext) && lo->psPrev) lo = lo->psPrev;
  if (IsLoopFirst(hi->psPrev) && hi->psNext) hi = hi->psNext;
  t.uiTrackFlags |= TRACK_BROKEN;
  if (hi == t.psLastBrace) toEnd = true;
  lo->uiFlags |= BRACE_OPEN_END | BRACE_NO_FORWARD;
  hi->uiFlags |= BRACE_REJOIN | BRACE_NO_BACKWARD;
  // Noted before the loop below, because DeleteTrackBrace sets the loft height, and with nothing
  // to delete it has to be set here.
  const bool between = hi->psPrev != lo;
  while (hi->psPrev && hi->psPrev != lo) DeleteTrackBrace(c, hi->psPrev);
  t.psBuildBrace = lo;
  c->psRejoinBrace = hi;
  if (!between) LoftHeightFrom(c, lo, false);
  if (hi->psPylon && (hi->psPylon->uiFlags & PYLON_NO_MODEL) && !hi->psPylon->psControl && c->psType)
    t.fLoftHeight = c->psType->fInitialPylonLoftHeight;
  if (toEnd) {
    // A run that reaches the end leaves no gap, just a shorter track. The broken marks come off,
    // the closing brace goes, and building continues from the last brace.
    lo->uiFlags &= ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
    t.uiTrackFlags &= ~(TRACK_ENDED | TRACK_BROKEN);
    DestroyEndPylons(c);
    c->psRejoinBrace = nullptr;
    t.psBuildBrace = t.psLastBrace;
  }
}

}  // namespace

void DoDeleteMultiPylons() {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c || !c->sTrack.psFirstPylon) return;
  tag_sTrackBrace* drag = gCoasterDragBrace;
  // The first call stores the brace under the pointer, and the second deletes the run up to the
  // brace then pointed at.
  if (!(gCoasterInputFlags & CINPUT_MULTI_FIRST)) {
    if (!drag) {
      SetStart(nullptr);
      return;
    }
    SetStart(drag);
    gPylonMoveMark1 = drag;
    gCoasterInputFlags |= CINPUT_MULTI_FIRST | CINPUT_MULTI;
    gExtrudeTextureKind = 1;
    return;
  }
  // No brace under the pointer: the first pick is kept for another try.
  if (!drag) return;
  tag_sTrackBrace* start = FirstEndPicked() ? gCoasterStartBrace : nullptr;
  ClearHighlightRange();
  gPylonMoveMark1 = gPylonMoveMark2 = nullptr;
  // A fixed brace cannot be deleted by itself, so picking it twice drops the selection.
  if (!start || (drag == start && IsFixed(drag))) {
    SetStart(nullptr);
    gCoasterInputFlags &= ~CINPUT_MULTI_FIRST;
    return;
  }
  // Recorded before deleting, while the numbers still name these braces.
  gActionRecorder.RecordAction(ACTION_COASTER_DELETEMULTI, static_cast<unsigned short>(start->uiNumber),
                               static_cast<unsigned short>(drag->uiNumber));
  c->uiFlags &= ~COASTER_GENERATED;
  DeleteRun(c, start, drag);
  SetStart(nullptr);
  gExtrudeTextureKind = 0;
  FlagGenerateTrack(c, 1);
  gCoasterInputFlags &= ~(CINPUT_MULTI_FIRST | CINPUT_MULTI);
  DisableCurrentPylonEditState();
  gCoasterEditDown = gCoasterEditEnabled = 0;
  const tag_sTrackBrace* end = TrackEnd(c);
  // If the track now ends on a loop's entry brace, the special tool comes up to complete it.
  HandleCoasterButtonDown(TypeHasSpecial(c) && end && IsLoopFirst(end) ? CBUTTON_SPECIAL : CBUTTON_NORMAL);
  GetCoasterEditAvailableButtons(nullptr);
  SendEnabled();
  SendDown();
  SetPotentialPylonArea();
  // Just the state field is given, so a halt or repair mode is kept.
  SetCoasterState(c, STATE_EDITING);
  CoasterPlaceMouseMode();
}

void RejoinTrack(tag_sCoasterInstance* c) {
  if (!c) return;
  sCoasterTrackParams& t = c->sTrack;
  // Turns the gap back into plain track: the ends lose their marks and building returns to the
  // last brace.
  tag_sTrackBrace* open = t.psBuildBrace;
  tag_sTrackBrace* rejoin = c->psRejoinBrace;
  if (open) open->uiFlags &= ~(BRACE_OPEN_END | BRACE_NO_FORWARD);
  if (rejoin) {
    rejoin->uiFlags &= ~BRACE_REJOIN;
    // Going backward stays barred when the open brace has flag 0x400.
    if (!(open && (open->uiFlags & 0x400))) rejoin->uiFlags &= ~BRACE_NO_BACKWARD;
  }
  t.psBuildBrace = t.psLastBrace;
  t.uiTrackFlags &= ~TRACK_BROKEN;
  // From editing, this puts the trains back on the track.
  SetCoasterState(c, STATE_RUNNING_EMPTY);
  FlagGenerateTrack(c, 1);
}

sPylonRecord* GetPylonFromBraceMesh(uint32_t meshInstance, uint32_t* count) {
  if (count) *count = 0;
  if (!meshInstance) return nullptr;
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext)
    for (sPylonRecord* p = c->sTrack.psFirstPylon; p; p = p->psNext)
      for (uint32_t i = 0; i < p->uiNumBraces && i < kMaxStackedBraces; ++i)
        if (p->apsBraces[i] && p->apsBraces[i]->uiMeshInstance == meshInstance) {
          // A marked pylon counts one brace fewer: 3 braces give 2 with PYLON_MARK and 3 without.
          // GetNthBraceMesh skips the preview brace to match.
          if (count) *count = p->uiNumBraces + ((p->uiFlags & PYLON_MARK) ? 0 : 1) - 1;
          return p;
        }
  return nullptr;
}

uint32_t GetNthBraceMesh(const sPylonRecord* p, uint32_t n) {
  if (!p) return 0;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < p->uiNumBraces && i < kMaxStackedBraces; ++i) {
    const tag_sTrackBrace* b = p->apsBraces[i];
    if (!b) continue;
    if ((p->uiFlags & PYLON_MARK) && (b->uiFlags & BRACE_PREVIEW)) continue;
    // n counts from 0 over the braces not skipped. In a marked stack of three with the preview in
    // the middle, n = 1 gives the top one.
    if (seen++ == n) return b->uiMeshInstance;
  }
  // Reached when n is beyond the last counted brace.
  return 0;
}
