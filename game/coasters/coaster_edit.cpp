/*
 * Runs the player's side of coaster editing: button presses choose a tool, mouse clicks start or
 * end work on a brace, and a per-frame tick turns pointer movement into new brace values. The
 * steps share global state: the edited instance, the active tool, the input flag bits, the dragged
 * brace and up to two drag channels that point straight at the floats being changed. Toggle
 * functions serve as both start and end of a drag, told apart by whether their own flag bit is
 * already set. Switching tools first goes through DisableCurrentPylonEditState, which ends a
 * running drag while the edited instance is still set. Values are recorded for replay when a drag
 * ends, and a loft drag also settles the price difference with the bank.
 */
#include "game/coasters/coaster_edit.h"

#include <cmath>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_track.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/interface/UIInterface.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/save/action_recorder.h"
#include "game/view/camera.h"
#include "game/world/cell_tools.h"
#include "game/world/world.h"
#include "host/float_to_int.h"

// Button bit masks: which buttons are pressed, and which may be used. Both are what SendDown and
// SendEnabled pass to the interface.
uint32_t gCoasterEditDown = 0, gCoasterEditEnabled = 0;
// In order: the active CTOOL_ value (0 for none), the kind last given to SetPylonType (1 or 2, 0
// when reset), and the special placement state, which is 1 when the open track ends in a loop
// entry, 2 when special placement was chosen without one, and 0 otherwise.
uint32_t gCoasterWord16E0 = 0, gCoasterWord16DC = 0, gCoasterWord1790 = 0;
uint32_t gCoasterInputFlags = 0;
// Pointer position that counts as zero movement for the current drag. DriveChannel shifts it when
// a value hits its limit.
float gCoasterDragAnchor[2] = {};
float gCoasterDragScaleX = 0, gCoasterDragScaleY = 0, gCoasterDragLastDX = 0, gCoasterDragLastDY = 0;
// Address of the float being dragged, inside the brace itself, so the brace must stay alive while
// its channel is in use.
float* gCoasterHorizontalTarget1 = nullptr;
float* gCoasterVerticalTarget1 = nullptr;
float gCoasterHorizontalBase1 = 0, gCoasterVerticalBase1 = 0;
float gCoasterHorizontalMin1 = 0, gCoasterHorizontalMax1 = 0, gCoasterVerticalMin1 = 0, gCoasterVerticalMax1 = 0;
// Price of the brace when a loft drag began; the tick and the end of the drag both measure against
// it.
float gCoasterCostBefore = 0;
int32_t gCoasterGridCellX = 0, gCoasterGridCellZ = 0;
// What the pointer was over on the previous tick, kept to tell the preview handler whether that
// changed.
tag_sRideAnimSet* gCoasterPreviousPointedRide = nullptr;
int32_t gDrawUpSplineFlag = 0;

// Plain assignment of start values, not an orderly end of editing: a running drag is dropped
// without being recorded or paid for. Two of the placement words start at 1 rather than 0.
void ResetCoasterEditing() {
  gCoasterEditInstance = nullptr;
  gCoasterCurrent = nullptr;
  gCoasterCurrentData = nullptr;
  // The editor and its drags.
  gCoasterEditDown = gCoasterEditEnabled = 0;
  gCoasterWord16E0 = gCoasterWord16DC = gCoasterWord1790 = 0;
  gCoasterInputFlags = 0;
  gCoasterDragAnchor[0] = gCoasterDragAnchor[1] = 0;
  gCoasterDragScaleX = gCoasterDragScaleY = gCoasterDragLastDX = gCoasterDragLastDY = 0;
  gCoasterHorizontalTarget1 = gCoasterVerticalTarget1 = nullptr;
  gCoasterHorizontalBase1 = gCoasterVerticalBase1 = 0;
  gCoasterHorizontalMin1 = gCoasterHorizontalMax1 = gCoasterVerticalMin1 = gCoasterVerticalMax1 = 0;
  gCoasterCostBefore = 0;
  gCoasterGridCellX = gCoasterGridCellZ = 0;
  gCoasterPreviousPointedRide = nullptr;
  // The pylon move, the marked run and the multiple delete.
  gPylonMoveBrace = nullptr;
  gPylonMoveOrigData = nullptr;
  gPylonMoveX = gPylonMoveZ = 0;
  gPylonMoveHeight = gPylonSecondCost = 0;
  gCoasterWord16BC = 0;
  gPylonMoveMark1 = gPylonMoveMark2 = gCoasterStartBrace = nullptr;
  gCoasterWord1788 = 0;
  gExtrudeTextureKind = 0;
  // The placement area and the brace linking.
  gCoasterWord689C = gCoasterWord6898 = 1;
  gCoasterWord6894 = gCoasterWord6890 = 0;
  gPylonStackSkip = 0;
  gLinkSavedFlag = 0;
  gLinkFoundPylon = nullptr;
  gCoasterDragBrace = nullptr;
}

namespace coaster_edit {

// An open track ends at its last brace. An ended track has an end to work from only if it is also
// broken, and then it is the build brace; otherwise the result is null, which callers have to
// expect.
tag_sTrackBrace* TrackEnd(const tag_sCoasterInstance* c) {
  if (!c) return nullptr;
  const uint32_t f = c->sTrack.uiTrackFlags;
  if (!(f & TRACK_ENDED)) return c->sTrack.psLastBrace;
  return (f & TRACK_BROKEN) ? c->sTrack.psBuildBrace : nullptr;
}

bool TypeHasSpecial(const tag_sCoasterInstance* c) { return c && c->psType && (c->psType->uiFlags & CTYPE_SPECIAL_PYLON); }

// A null brace, or one without a pylon, counts as not fixed, so a false result does not mean the
// brace can be used.
bool IsFixed(const tag_sTrackBrace* b) { return b && b->psPylon && (b->psPylon->uiFlags & PYLON_SYSTEM); }

bool Replaying() { return gActionRecorder.IsReplaying(); }

// Skipped during replay, so replayed button changes leave the interface's buttons alone.
void SendEnabled() {
  if (!Replaying()) gUIInterface.ChangeCoasterButtonsEnabled(gCoasterEditEnabled);
}
void SendDown() {
  if (!Replaying()) gUIInterface.ChangeCoasterButtonsDown(gCoasterEditDown);
}

// Maps a ride set back to its brace by walking the pylons of the edited coaster, looking at no
// more than perStack braces on each. Null if nothing is being edited or nothing matches.
tag_sTrackBrace* BraceOfSet(const tag_sRideAnimSet* set, uint32_t perStack) {
  const tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c || !set) return nullptr;
  for (sPylonRecord* p = c->sTrack.psFirstPylon; p; p = p->psNext) {
    if (p->uiFlags & PYLON_NO_MODEL) continue;
    for (uint32_t i = 0; i < p->uiNumBraces && i < perStack; ++i) {
      tag_sTrackBrace* b = p->apsBraces[i];
      // Instance 0 stands for no mesh, and the upper bound has to be tested before the value is
      // used as an index.
      if (b && b->uiMeshInstance && b->uiMeshInstance < static_cast<uint32_t>(kRideSetSlots) &&
          gRideAnimSets[b->uiMeshInstance] == set)
        return b;
    }
  }
  return nullptr;
}

namespace {
CBankAccount* Bank() {
  CThing* t = gWorld ? gWorld->GetBankAccount() : nullptr;
  // The model is checked before the downcast. Without a world or a bank account the result is
  // null, and Deposit and Withdraw then do nothing.
  return t && t->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(t) : nullptr;
}
}  // namespace

void Deposit(uint32_t amount) {
  if (CBankAccount* bank = Bank()) bank->MakeDeposit(amount);
}
void Withdraw(uint32_t amount) {
  if (CBankAccount* bank = Bank()) bank->MakeWithdrawal(amount);
}

}  // namespace coaster_edit

using namespace coaster_edit;

namespace {

tag_sCoasterInstance* Edited() { return gCoasterEditInstance; }
bool HasPylons(const tag_sCoasterInstance* c) { return c && c->sTrack.psFirstPylon; }
bool LoopEntryAtEnd(const tag_sCoasterInstance* c) {
  const tag_sTrackBrace* end = TrackEnd(c);
  return TypeHasSpecial(c) && end && (end->uiFlags & BRACE_LOOP_ENTRY);
}
// Recorded actions carry 16 bits, so 65537 would be recorded as 1; a null brace gives 0.
uint16_t Number(const tag_sTrackBrace* b) { return static_cast<uint16_t>(b ? b->uiNumber : 0); }

// Whole money of a start cost: truncated and kept to an unsigned amount.
uint32_t Truncated(float cost) { return FloatToCell(static_cast<double>(cost)); }
uint32_t RoundedUp(float cost) {
  const int32_t r = RoundUp(cost);
  // A negative result would turn into a huge withdrawal once unsigned, so it is cut to 0.
  return r < 0 ? 0u : static_cast<uint32_t>(r);
}

constexpr uint32_t kChannelBits = 0x200 | 0x400 | 0x800 | 0x1000;
constexpr float kWobbleLimit = 3.1414928f;

// The common test of every drag toggle: the brace and its pylon type may take this drag.
bool MayToggle(uint32_t flag, uint32_t capability) {
  tag_sTrackBrace* b = gCoasterDragBrace;
  // The capability is asked for only when starting. A drag that is already running skips the test
  // so that it can still be ended, which also means the brace may be null here when true is
  // returned; the end branches therefore test it again.
  if (!(gCoasterInputFlags & flag)) {
    const sPylonControl* c = BraceControl(b);
    if (!c || !(c->uiFlags & capability)) return false;
  }
  return !IsFixed(b);
}

// Ends this toggle's drag (true), or clears the channels of another one (false); start when neither.
enum class DragStep { kStart, kEnded, kOther };
DragStep EndOrOther(uint32_t flag) {
  if (!(gCoasterInputFlags & CINPUT_DRAGS)) return DragStep::kStart;
  if (!(gCoasterInputFlags & flag)) {
    // The other drag loses its channels and stops following the pointer, but its own flag bit
    // stays set, so its own toggle will still see it as running and end it.
    gCoasterInputFlags &= ~kChannelBits;
    return DragStep::kOther;
  }
  return DragStep::kEnded;
}

void FinishDrag(uint32_t flag) {
  if (tag_sCoasterInstance* c = Edited()) c->uiFlags &= ~COASTER_GENERATED;
  // The camera bit is set only by the bank and incline toggle, so it is dropped only with
  // CINPUT_BANK. The unlock pairs with the lock taken when the drag began.
  gCoasterInputFlags &= ~(flag | kChannelBits | (flag == CINPUT_BANK ? CINPUT_CAMERA : 0u));
  LockPointedAtRide(0);
}

// Has to run before Horizontal or Vertical, because it clears both targets that those two then
// fill in.
void BeginDrag(uint32_t flag) {
  gCoasterDragLastDX = gCoasterDragLastDY = 0;
  gCoasterInputFlags |= flag;
  gCoasterDragAnchor[0] = gPointerScreenXY[0];
  gCoasterDragAnchor[1] = gPointerScreenXY[1];
  gCoasterHorizontalTarget1 = gCoasterVerticalTarget1 = nullptr;
}

// Opens the horizontal channel on a float that must not be null. The starting value is saved as
// the base, and later movement is added to that base rather than to the current value, so rounding
// does not build up from tick to tick.
void Horizontal(float* target, float min, float max, float scale) {
  gCoasterHorizontalTarget1 = target;
  gCoasterHorizontalBase1 = *target;
  gCoasterHorizontalMin1 = min, gCoasterHorizontalMax1 = max;
  gCoasterDragScaleX = scale;
  gCoasterInputFlags |= CINPUT_HORIZONTAL;
}

// The same for the vertical channel; a drag may open one channel or both.
void Vertical(float* target, float min, float max, float scale) {
  gCoasterVerticalTarget1 = target;
  gCoasterVerticalBase1 = *target;
  gCoasterVerticalMin1 = min, gCoasterVerticalMax1 = max;
  gCoasterDragScaleY = scale;
  gCoasterInputFlags |= CINPUT_VERTICAL;
}

// Moves a channel's target by its delta; at a limit it stays there and, unless camera-relative, the
// anchor follows so the pointer maps to the limit.
void DriveChannel(float* target, float base, float min, float max, float delta, float scale, float pointer,
                  float* anchor) {
  float v = base + delta;
  const bool low = v < min, high = v > max;
  if (low || high) {
    v = low ? min : max;
    // Example: base 1, max 2, scale 0.005, anchor 500, pointer 200. The delta is 1.5 and the value
    // would be 2.5, so it becomes 2 and the anchor moves to 1 / 0.005 + 200 = 400. The delta is
    // now exactly 1, and pulling the pointer back takes effect at once. A camera-relative delta
    // mixes both axes, so dividing by one scale would not lead back to a pointer position.
    if (!(gCoasterInputFlags & CINPUT_CAMERA) && scale != 0) *anchor = (v - base) / scale + pointer;
  }
  *target = v;
}

}  // namespace

// ---- Editing and buttons ----

void SetCoasterEdit(CObject* object, int on) {
  // Only this object overload is ignored during replay; the instance overload below does the work
  // and has no such test.
  if (Replaying()) return;
  if (on) {
    SetCoasterEdit(GetCoasterInstanceFromCObject(object), 1);
  } else {
    // The cast picks the instance overload; a bare nullptr would fit both.
    SetCoasterEdit(static_cast<tag_sCoasterInstance*>(nullptr), 0);
  }
}

// Opens editing when given a coaster and a nonzero flag; every other combination ends it, so a
// null coaster with on set also closes the editor.
void SetCoasterEdit(tag_sCoasterInstance* coaster, int on) {
  if (coaster && on) {
    gActionRecorder.RecordAction(ACTION_COASTER_SETEDIT, static_cast<unsigned short>(coaster->uiInstanceID));
    // When an edit is already open only the pointer changes: the new coaster is neither closed to
    // visitors nor given a new state.
    if (gCoasterEditInstance) {
      gCoasterEditInstance = coaster;
      return;
    }
    if (coaster->pObject) coaster->pObject->CloseObject();
    SetCoasterState(coaster, IsTrackClosed(coaster) ? STATE_RUNNING_EMPTY : STATE_EDITING);
    gCoasterEditInstance = coaster;
    return;
  }
  // Leaving is recorded as instance 0.
  gActionRecorder.RecordAction(ACTION_COASTER_SETEDIT, static_cast<unsigned short>(0));
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c) return;
  // Must come before the instance is cleared, since the toggles that finish a running drag look
  // the coaster up through it.
  DisableCurrentPylonEditState();
  gCoasterEditDown = gCoasterEditEnabled = 0;
  FlagGenerateTrack(c, 0);
  gCoasterEditInstance = nullptr;
  // The state sits in the low four bits. Only a coaster left in the running-empty state is
  // reopened.
  if ((c->uiState & 0xF) == STATE_RUNNING_EMPTY && c->pObject) c->pObject->Reopen();
}

// Works out the usable buttons from the track and its type, and stores the mask for SendEnabled,
// so call this first and send afterwards. With no coaster or no type the mask is 0.
uint32_t GetCoasterEditAvailableButtons(uint32_t* out) {
  const tag_sCoasterInstance* c = Edited();
  uint32_t mask = 0;
  if (c && c->psType) {
    const uint32_t typeFlags = c->psType->uiFlags;
    const bool closed = IsTrackClosed(c);
    // An open track that ends in a loop entry loses the lowest button bit, because the next piece
    // has to be the special one.
    mask = (TypeHasSpecial(c) && !closed && LoopEntryAtEnd(c)) ? 0x1fe : 0x1ff;
    if (!(typeFlags & CTYPE_ALWAYS))
      mask &= ~CBUTTON_SPECIAL;
    else if (typeFlags & CTYPE_TROUGH)
      mask |= CBUTTON_TROUGH;
    // A closed track cannot be extended, so both placement buttons go; on an open one the multiple
    // delete goes instead.
    mask &= closed ? ~(CBUTTON_NORMAL | CBUTTON_SPECIAL) : ~CBUTTON_MULTI;
  }
  gCoasterEditEnabled = mask;
  if (out) *out = mask;
  return mask;
}

// Chooses the tool for a freshly opened editor: loft for a closed track, otherwise placement of
// kind 1, or kind 2 when a loop entry is waiting for its other half. The choice is both returned
// through out and put into effect.
void GetCoasterEditDefaultButtons(uint32_t* out) {
  tag_sCoasterInstance* c = Edited();
  if (!c) return;
  if (IsTrackClosed(c)) {
    if (out) *out = CBUTTON_LOFT;
    // Comes before the tool is set because it resets the tool to 0.
    DisableCurrentPylonEditState();
    gCoasterEditDown |= CBUTTON_LOFT;
    gCoasterWord16E0 = CTOOL_LOFT;
    return;
  }
  uint32_t kind = 1;
  if (LoopEntryAtEnd(c)) {
    gCoasterInputFlags |= CINPUT_SPECIAL;
    gCoasterWord1790 = 1;
    kind = 2;
  } else if (gCoasterWord1790 == 1) {
    kind = 2;
  }
  if (out) *out = kind;
  HandleCoasterButtonDown(kind);
}

// The kind bits are tested in the order 2 (release), 1 (press), 4 (drop everything). A release
// with a button above 0x1ff changes no button and merely refreshes the enabled mask.
void HandleCoasterButtonClick(uint32_t button, uint32_t kind) {
  if (kind & 0x2) {
    if (button <= 0x1ff) {
      DisableCurrentPylonEditState();
      gCoasterEditDown &= ~button;
      GetCoasterEditAvailableButtons(nullptr);
      SendEnabled();
      return;
    }
  } else if (kind & 0x1) {
    HandleCoasterButtonDown(button);
  } else if (kind & 0x4) {
    DisableCurrentPylonEditState();
    gCoasterEditDown = gCoasterEditEnabled = 0;
  }
  if (button) {
    GetCoasterEditAvailableButtons(nullptr);
    SendEnabled();
  }
}

// Selecting a tool first ends the old one, which finishes any drag in progress. A button that
// belongs to no tool just gets its down bit and leaves the active tool running.
void HandleCoasterButtonDown(uint32_t button) {
  static constexpr struct {
    uint32_t button, tool;
  } kTools[] = {{CBUTTON_MOVE, CTOOL_MOVE},       {CBUTTON_BANK, CTOOL_BANK},       {CBUTTON_LOFT, CTOOL_LOFT},
                {CBUTTON_ROTATE, CTOOL_ROTATE},   {CBUTTON_MULTI, CTOOL_MULTI},     {CBUTTON_SWAP_UP, CTOOL_SWAP_UP},
                {CBUTTON_SWAP_DOWN, CTOOL_SWAP_DOWN}};
  if (button == CBUTTON_NORMAL || button == CBUTTON_SPECIAL) {
    DisableCurrentPylonEditState();
    gCoasterWord16E0 = CTOOL_PLACE;
    if (tag_sCoasterInstance* c = Edited()) {
      FlashEndPylons(c, 2);
      c->uiFlags |= COASTER_PREVIEW;
      // The disable call above has just cleared the special state, so it is set again here if the
      // track still ends in a loop entry.
      if (LoopEntryAtEnd(c)) {
        gCoasterInputFlags |= CINPUT_SPECIAL;
        gCoasterWord1790 = 1;
      }
    }
    // The button's own value doubles as the kind, which SetPylonType compares with 1 and 2.
    SetPylonType(button);
    gCoasterEditDown |= button;
    return;
  }
  for (const auto& t : kTools)
    if (t.button == button) {
      DisableCurrentPylonEditState();
      gCoasterEditDown |= button;
      gCoasterWord16E0 = t.tool;
      return;
    }
  gCoasterEditDown |= button;
}

void SetPylonType(uint32_t kind) {
  tag_sCoasterInstance* c = Edited();
  if (kind == 2) {
    gActionRecorder.RecordAction(ACTION_COASTER_PLACESPECIAL);
    if (c) c->uiFlags &= ~COASTER_GENERATED;
    if (TypeHasSpecial(c)) {
      if (LoopEntryAtEnd(c)) {
        gCoasterWord1790 = 1;
        gCoasterInputFlags |= CINPUT_SPECIAL;
      } else if (!(gCoasterInputFlags & CINPUT_SPECIAL)) {
        gCoasterWord1790 = 2;
        gCoasterInputFlags |= CINPUT_SPECIAL;
      }
    }
  } else if (kind == 1) {
    gActionRecorder.RecordAction(ACTION_COASTER_PLACENORMAL);
    if (c) c->uiFlags &= ~COASTER_GENERATED;
    // Leaves special placement only if it was chosen by hand (state 2). This test needs the
    // previous kind and state, which is why both are overwritten after it.
    if (gCoasterWord16DC == 2 && gCoasterWord1790 == 2 && TypeHasSpecial(c)) gCoasterInputFlags &= ~CINPUT_SPECIAL;
    gCoasterWord1790 = 0;
  }
  gCoasterWord16DC = kind;
  // Runs last, once the kind and the special state are settled.
  SetPotentialPylonArea();
}

int SetPlaceLoop() {
  if (!(gCoasterInputFlags & CINPUT_SPECIAL) && TypeHasSpecial(Edited())) {
    gCoasterWord1790 = 2;
    gCoasterInputFlags |= CINPUT_SPECIAL;
  }
  return 1;
}

// Replaces the whole button state. Bits are pressed from lowest to highest, and since each tool
// press ends the one before, the last tool pressed stays active.
void SetCoasterEditState(uint32_t mask) {
  DisableCurrentPylonEditState();
  gCoasterEditDown = gCoasterEditEnabled = 0;
  // A mask of 5 presses 1 and 4 and stops at 8. If the top bit is set, the shift ends at 0, which
  // is still not above the mask, so the test for a nonzero bit is what stops the loop.
  for (uint32_t bit = 1; bit && bit <= mask; bit <<= 1)
    if (mask & bit) HandleCoasterButtonDown(bit);
  GetCoasterEditAvailableButtons(nullptr);
  SendEnabled();
  SendDown();
}

void SetCoasterButtonState(uint32_t press, uint32_t release) {
  // Releases go first, because each one disables the active tool and would undo a press made
  // before it. The masks are not sent to the interface from here.
  for (uint32_t bit = 1; bit <= 0x100; bit <<= 1)
    if (release & bit) {
      DisableCurrentPylonEditState();
      gCoasterEditDown &= ~bit;
    }
  for (uint32_t bit = 1; bit && bit <= press; bit <<= 1)
    if (press & bit) HandleCoasterButtonDown(bit);
}

void UIHandleMidLoop() {
  GetCoasterEditAvailableButtons(nullptr);
  SendEnabled();
  SendDown();
}

// Returns from special to normal placement: the special button is let go and the normal one
// pressed before the new masks are sent.
void UIHandleEndLoop() {
  GetCoasterEditAvailableButtons(nullptr);
  DisableCurrentPylonEditState();
  gCoasterEditDown &= ~CBUTTON_SPECIAL;
  HandleCoasterButtonDown(CBUTTON_NORMAL);
  SendEnabled();
  SendDown();
}

// Common way out of whichever tool is active, and harmless to call when there is none. The
// placement preview goes first, then running drags, then the mode words, because the first two
// steps still read the tool and the flags.
void DisableCurrentPylonEditState() {
  tag_sCoasterInstance* c = Edited();
  if (gCoasterWord16E0 == CTOOL_PLACE && c) {
    c->uiFlags &= ~COASTER_PREVIEW;
    FlagGenerateTrack(c, 0);
    if (!IsTrackClosed(c)) FlashEndPylons(c, 1);
  }
  if (gCoasterInputFlags & CINPUT_DRAGS) {
    if (HasPylons(c)) {
      // With its flag already set, a toggle takes its end branch: it records the value, clears the
      // bits and unlocks the highlight.
      if (gCoasterInputFlags & CINPUT_LOFT) ToggleLoftPylonState();
      if (gCoasterInputFlags & CINPUT_ROTATE) ToggleRotatePylonState();
      if (gCoasterInputFlags & CINPUT_BANK) {
        // Both toggles share CINPUT_BANK, so the brace's loop flag decides which one ends the
        // drag, just as it decided which one started it.
        if (gCoasterDragBrace && (gCoasterDragBrace->uiFlags & BRACE_LOOP))
          ToggleLoopTurnPylonState();
        else
          ToggleBankInclinePylonState();
      }
    }
    if (gCoasterInputFlags & CINPUT_SWAP_UP) ToggleSwapUpPylonState();
    if (gCoasterInputFlags & CINPUT_SWAP_DOWN) ToggleSwapDownPylonState();
    if (gCoasterInputFlags & CINPUT_MULTI) {
      LockPointedAtRide(0);
      gCoasterStartBrace = nullptr;
      gCoasterWord1788 = 0;
      ClearHighlightRange();
      gPylonMoveMark1 = gPylonMoveMark2 = nullptr;
      gExtrudeTextureKind = 0;
      gCoasterInputFlags &= ~(CINPUT_MULTI | CINPUT_MULTI_FIRST);
    }
  }
  // Reset even when no coaster is being edited.
  gCoasterWord1790 = 0;
  gCoasterWord16DC = 0;
  gCoasterInputFlags &= ~CINPUT_SPECIAL;
  gCoasterWord16E0 = 0;
}

// Empties both masks without telling the interface.
void ClearCoasterButtons() {
  DisableCurrentPylonEditState();
  gCoasterEditDown = gCoasterEditEnabled = 0;
}

int IsCoasterLoftMode() { return (gCoasterInputFlags & CINPUT_LOFT) ? 1 : 0; }

// ---- Clicks ----

void CoasterAcceptLeftMouseClick(int down) {
  if (Replaying()) return;
  tag_sCoasterInstance* c = Edited();
  tag_sTrackBrace* pointed = BraceOfSet(GetPointedAtRide(), kMaxStackedBraces);
  // Bank and rotate start only on a coaster that has both a first brace and a pylon.
  const bool hasTrack = c && c->sTrack.psFirstBrace && HasPylons(c);
  // Bank, loft and rotate start on press and end on release. The release works on the brace stored
  // at the press, so the pointer may have left it by then. Move acts on press only; both swaps and
  // the multiple delete act on release, on whatever the pointer is over at that moment.
  switch (gCoasterWord16E0) {
    case CTOOL_MOVE:
      if (down && !gRideHighlightKeep) {
        gCoasterDragBrace = pointed;
        StartMovePylon(pointed);
      }
      break;
    case CTOOL_BANK: {
      auto toggle = [] {
        if (!gCoasterDragBrace || IsFixed(gCoasterDragBrace)) return;
        if (gCoasterDragBrace->uiFlags & BRACE_LOOP)
          ToggleLoopTurnPylonState();
        else
          ToggleBankInclinePylonState();
      };
      if (down) {
        // The flag test keeps a second press from replacing the brace in the middle of a drag.
        if (!(gCoasterInputFlags & CINPUT_BANK) && hasTrack) {
          gCoasterDragBrace = pointed;
          toggle();
        }
      } else if (gCoasterInputFlags & CINPUT_BANK) {
        toggle();
      }
      break;
    }
    case CTOOL_LOFT:
      if (down) {
        if (!(gCoasterInputFlags & CINPUT_LOFT)) {
          gCoasterDragBrace = pointed;
          ToggleLoftPylonState();
        }
      } else if ((gCoasterInputFlags & CINPUT_LOFT) && HasPylons(c)) {
        ToggleLoftPylonState();
      }
      break;
    case CTOOL_ROTATE:
      if (down) {
        if (!(gCoasterInputFlags & CINPUT_ROTATE) && hasTrack) {
          gCoasterDragBrace = pointed;
          if (pointed) ToggleRotatePylonState();
        }
      } else if (gCoasterInputFlags & CINPUT_ROTATE) {
        ToggleRotatePylonState();
      }
      break;
    case CTOOL_SWAP_UP:
      if (!down) {
        gCoasterDragBrace = pointed;
        ToggleSwapUpPylonState();
      }
      break;
    case CTOOL_SWAP_DOWN:
      if (!down) {
        gCoasterDragBrace = pointed;
        ToggleSwapDownPylonState();
      }
      break;
    case CTOOL_MULTI:
      if (!down) {
        gCoasterDragBrace = pointed;
        DoDeleteMultiPylons();
      }
      break;
    default:
      break;
  }
}

// ---- Drags ----

int ToggleLoftPylonState() {
  tag_sCoasterInstance* c = Edited();
  if (!HasPylons(c) || !MayToggle(CINPUT_LOFT, PCTRL_ANIM_LOFT)) return 0;
  tag_sTrackBrace* b = gCoasterDragBrace;
  switch (EndOrOther(CINPUT_LOFT)) {
    case DragStep::kOther:
      return 1;
    case DragStep::kEnded:
      if (b) {
        gActionRecorder.RecordAction(ACTION_COASTER_LOFT, b->fLoft, Number(b));
        if (b->uiFlags & BRACE_LOOP) {
          // The two halves of a loop are neighbours, the entry first, so the partner is the next
          // brace for an entry and the previous one otherwise. Its loft is recorded as well, so a
          // replay gets both heights.
          const tag_sTrackBrace* partner = (b->uiFlags & BRACE_LOOP_ENTRY) ? b->psNext : b->psPrev;
          if (partner) gActionRecorder.RecordAction(ACTION_COASTER_LOFT, partner->fLoft, Number(partner));
        }
        if (!Replaying()) {
          // The old price is refunded truncated and the new one charged rounded up. From 10.7 to
          // 12.0 that gives 10 back and takes 12, a net cost of 2. Replays skip this step.
          Deposit(Truncated(gCoasterCostBefore));
          Withdraw(RoundedUp(CalculateBraceCost(c, 0, b)));
        }
      }
      gCoasterCostBefore = 0;
      FinishDrag(CINPUT_LOFT);
      return 1;
    case DragStep::kStart:
      break;
  }
  const sPylonControl* ctl = BraceControl(b);
  BeginDrag(CINPUT_LOFT);
  const sPylonRecord* p = b->psPylon;
  const tag_sTrackBrace* top = p->uiNumBraces ? p->apsBraces[p->uiNumBraces - 1] : b;
  const float min = std::fmax(0.0f, GetIntervalForHeight(ctl->fMinHeight, ctl));
  // The top brace of the stack sets the headroom, not the dragged one. With a maximum of 40 and
  // the top at 30, the loft may grow by the interval that matches a height of 10.
  const float max = b->fLoft + GetIntervalForHeightDelta(ctl->fMaxHeight - CalculateBraceHeight(top), ctl);
  Vertical(&b->fLoft, min, max, 0.005f);
  // Taken before the first movement, as the reference for the running cost and the final
  // settlement.
  gCoasterCostBefore = CalculateBraceCost(c, 0, b);
  LockPointedAtRide(1);
  return 1;
}

int ToggleRotatePylonState() {
  tag_sCoasterInstance* c = Edited();
  if (!HasPylons(c) || !MayToggle(CINPUT_ROTATE, PCTRL_ANIM_ROTATE)) return 0;
  tag_sTrackBrace* b = gCoasterDragBrace;
  switch (EndOrOther(CINPUT_ROTATE)) {
    case DragStep::kOther:
      return static_cast<int>(gCoasterInputFlags);
    case DragStep::kEnded:
      if (b) gActionRecorder.RecordAction(ACTION_COASTER_ROTATE, b->fDirection, Number(b));
      FinishDrag(CINPUT_ROTATE);
      return static_cast<int>(gCoasterInputFlags);
    case DragStep::kStart:
      break;
  }
  const sPylonControl* ctl = BraceControl(b);
  BeginDrag(CINPUT_ROTATE);
  b->uiFlags |= BRACE_HOLD_DIRECTION;
  // The range is centred on the required direction, not on the current one: required 1.0 with an
  // allowance of 0.5 gives 0.5 to 1.5.
  Horizontal(&b->fDirection, b->fRequiredDirection - ctl->afAngles[8], b->fRequiredDirection + ctl->afAngles[8], 0.02f);
  LockPointedAtRide(1);
  return static_cast<int>(gCoasterInputFlags);
}

int ToggleBankInclinePylonState() {
  if (!MayToggle(CINPUT_BANK, PCTRL_ANIM_INCLINE | PCTRL_ANIM_BANK)) return 0;
  tag_sTrackBrace* b = gCoasterDragBrace;
  switch (EndOrOther(CINPUT_BANK)) {
    case DragStep::kOther:
      return 1;
    case DragStep::kEnded:
      if (b) gActionRecorder.RecordAction(ACTION_COASTER_WOBBLE, b->fBank, b->fPitch, Number(b));
      FinishDrag(CINPUT_BANK);
      return 1;
    case DragStep::kStart:
      break;
  }
  const sPylonControl* ctl = BraceControl(b);
  BeginDrag(CINPUT_BANK);
  // Set after BeginDrag; it makes the tick turn pointer movement into the brace's own frame, and
  // keeps DriveChannel from shifting the anchor.
  gCoasterInputFlags |= CINPUT_CAMERA;
  // MayToggle accepts a pylon with either ability, so each channel is tested on its own and a
  // pylon with just one gets just that channel.
  if (ctl->uiFlags & PCTRL_ANIM_BANK) {
    Horizontal(&b->fBank, -kWobbleLimit, kWobbleLimit, 0.02f);
    b->uiFlags |= BRACE_HOLD_BANK;
  }
  if (ctl->uiFlags & PCTRL_ANIM_INCLINE) {
    Vertical(&b->fPitch, -kWobbleLimit, kWobbleLimit, 0.02f);
    b->uiFlags |= BRACE_HOLD_PITCH;
  }
  LockPointedAtRide(1);
  return 1;
}

// Loop counterpart of the bank toggle. It shares that flag and the recorded action, with the loop
// rotation in the first value and 0 in the second.
int ToggleLoopTurnPylonState() {
  if (!MayToggle(CINPUT_BANK, PCTRL_ANIM_LOOP)) return 0;
  tag_sTrackBrace* b = gCoasterDragBrace;
  switch (EndOrOther(CINPUT_BANK)) {
    case DragStep::kOther:
      return 1;
    case DragStep::kEnded:
      if (b) gActionRecorder.RecordAction(ACTION_COASTER_WOBBLE, b->fLoopRotate, 0.0f, Number(b));
      FinishDrag(CINPUT_BANK);
      return 1;
    case DragStep::kStart:
      break;
  }
  BeginDrag(CINPUT_BANK);
  if (b->uiFlags & BRACE_LOOP_ENTRY) {
    // Brings the value into the range centred on 0: 0.9 becomes -0.1. Left at 0.9, the first
    // movement would snap it to 0.35. It has to happen before Horizontal saves the base.
    if (b->fLoopRotate > 0.5f) b->fLoopRotate -= 1.0f;
    Horizontal(&b->fLoopRotate, -0.35f, 0.35f, 0.01f);
  } else {
    Horizontal(&b->fLoopRotate, 0.15f, 0.85f, 0.01f);
  }
  LockPointedAtRide(1);
  return 1;
}

namespace {
int Swap(int up) {
  tag_sCoasterInstance* c = Edited();
  tag_sTrackBrace* b = gCoasterDragBrace;
  if (!HasPylons(c) || !b || !b->psPylon || IsFixed(b)) return 0;
  sPylonRecord* p = b->psPylon;
  // Refuses to move past either end: in a stack of three, index 2 cannot go up (3 >= 3) and index
  // 0 cannot go down.
  if (up ? b->uiStackIndex + 1 >= p->uiNumBraces : b->uiStackIndex == 0) return 0;
  gActionRecorder.RecordAction(up ? ACTION_COASTER_STACKUP : ACTION_COASTER_STACKDOWN, Number(b));
  c->uiFlags &= ~COASTER_GENERATED;
  ExchangeTrackBraces(b, p->apsBraces[up ? b->uiStackIndex + 1 : b->uiStackIndex - 1]);
  LockPointedAtRide(1);
  LockPointedAtRide(0);
  return 1;
}
}  // namespace

int ToggleSwapUpPylonState() { return Swap(1); }
int ToggleSwapDownPylonState() { return Swap(0); }

// Swaps two braces on the same pylon; anything else is ignored. Slot array and stack indices
// change together, so that each brace is still found at its own index.
void ExchangeTrackBraces(tag_sTrackBrace* a, tag_sTrackBrace* b) {
  if (!a || !b || a->psPylon != b->psPylon || !a->psPylon) return;
  sPylonRecord* p = a->psPylon;
  const uint32_t ia = a->uiStackIndex, ib = b->uiStackIndex;
  if (ia >= kMaxStackedBraces || ib >= kMaxStackedBraces) return;
  a->uiStackIndex = ib, b->uiStackIndex = ia;
  p->apsBraces[ia] = b, p->apsBraces[ib] = a;
  // Swapping the lofts back leaves each height with its slot: if slot 0 had 2 and slot 1 had 5,
  // they still do, with the braces changed over. The frame data is set up from the new values
  // before the stack's structures and meshes are updated.
  std::swap(a->fLoft, b->fLoft);
  const tag_sCoasterType* type = p->psOwner ? p->psOwner->psType : nullptr;
  SetupBraceAnimFrameData(type, a);
  SetupBraceAnimFrameData(type, b);
  UpdatePylonStackStructures(p->psControl, p);
  UpdatePylonStackMeshes(p->psControl, p, 0, 0);
  FlagGenerateTrack(p->psOwner, 1);
}

// Raises the output flag and asks for the track to be generated again; returns 1 whether or not a
// coaster is being edited.
int OutputCoasterValues() {
  gCoasterOutputValues = 1;
  FlagGenerateTrack(Edited(), 1);
  return 1;
}

int ToggleDrawUpSpline() {
  gDrawUpSplineFlag = !gDrawUpSplineFlag;
  FlagGenerateTrack(Edited(), 1);
  return 1;
}

// ---- The frame tick ----

void CoasterUserInputTick() {
  // Per-frame work in order: move the dragged value, refresh the previews, show the running cost,
  // and flag the track again while placing. Nothing happens without a coaster that has pylons.
  tag_sCoasterInstance* c = Edited();
  if (!HasPylons(c)) return;
  tag_sTrackBrace* b = gCoasterDragBrace;
  if ((gCoasterInputFlags & CINPUT_DRAGS) && (gCoasterInputFlags & (CINPUT_HORIZONTAL | CINPUT_VERTICAL)) && b) {
    // Anchor minus pointer, so a pointer at a smaller coordinate than the anchor raises the value.
    float dx = (gCoasterDragAnchor[0] - gPointerScreenXY[0]) * gCoasterDragScaleX;
    float dy = (gCoasterDragAnchor[1] - gPointerScreenXY[1]) * gCoasterDragScaleY;
    if (gCoasterInputFlags & CINPUT_CAMERA) {
      const float a = gCameraYaw - b->fDirection;
      const float s = CoasterSin(a), k = CoasterCos(a);
      // Plain rotation by the camera's yaw relative to the brace. At angle 0 nothing changes; at a
      // quarter turn x takes -dy and y takes dx, so both channels can respond to one direction of
      // movement.
      const float x = dx * k - dy * s, y = dx * s + dy * k;
      dx = x, dy = y;
    }
    bool changed = false;
    // Comparing with the last applied delta means a resting pointer causes no update.
    if ((gCoasterInputFlags & CINPUT_VERTICAL) && gCoasterVerticalTarget1 && dy != gCoasterDragLastDY) {
      DriveChannel(gCoasterVerticalTarget1, gCoasterVerticalBase1, gCoasterVerticalMin1, gCoasterVerticalMax1, dy,
                   gCoasterDragScaleY, gPointerScreenXY[1], &gCoasterDragAnchor[1]);
      gCoasterDragLastDY = dy;
      changed = true;
    }
    if ((gCoasterInputFlags & CINPUT_HORIZONTAL) && gCoasterHorizontalTarget1 && dx != gCoasterDragLastDX) {
      DriveChannel(gCoasterHorizontalTarget1, gCoasterHorizontalBase1, gCoasterHorizontalMin1, gCoasterHorizontalMax1,
                   dx, gCoasterDragScaleX, gPointerScreenXY[0], &gCoasterDragAnchor[0]);
      gCoasterDragLastDX = dx;
      changed = true;
    }
    // Called once after both channels, so a diagonal movement is handled as a single change.
    if (changed) HandleCoasterDataChange(gCoasterInputFlags, b, c, 0, 0);
  }
  if (gCoasterInputFlags & (CINPUT_DRAGS | CINPUT_MOVING | CINPUT_MULTI_FIRST)) {
    auto cell = [](float world) {
      // Cells are 10 units wide and rounded toward zero: 27 gives 2 and -5 gives 0. NaN becomes 0,
      // and the clamp is needed because converting an out-of-range double to an integer is
      // undefined.
      const double v = std::trunc(static_cast<double>(world) / 10.0);
      if (std::isnan(v)) return int32_t{0};
      return static_cast<int32_t>(std::fmin(std::fmax(v, -2147483648.0), 2147483647.0));
    };
    gCoasterGridCellX = cell(gPointerWorldPosn.x);
    gCoasterGridCellZ = cell(gPointerWorldPosn.z);
    tag_sRideAnimSet* pointed = GetPointedAtRide();
    if (gCoasterInputFlags & (CINPUT_MOVING | CINPUT_MULTI_FIRST))
      HandleMultiBracePreviewChange(c, nullptr, pointed, pointed != gCoasterPreviousPointedRide ? 1 : 0,
                                    gCoasterGridCellX, gCoasterGridCellZ);
    // Stored after the preview call, which compares against the previous tick's value.
    gCoasterPreviousPointedRide = pointed;
  }
  b = gCoasterDragBrace;
  if ((gCoasterInputFlags & CINPUT_DRAGS) && b && !IsFixed(b) && !Replaying()) {
    // Rounds the same way as the settlement of a loft drag, so the figure shown matches what will
    // be booked: from 10.7 to 12.0 shows 2. The subtraction is done in 64 bits to avoid overflow.
    const int64_t diff = static_cast<int64_t>(RoundUp(CalculateBraceCost(c, 0, b))) -
                         static_cast<int64_t>(std::trunc(static_cast<double>(gCoasterCostBefore)));
    LLCC_SystemAddToSessionCost(SessionCostOf(static_cast<int32_t>(diff)));
  }
  if (gCoasterWord16E0 == CTOOL_PLACE) FlagGenerateTrack(c, 0);
}

int32_t SessionCostOf(int32_t amount) {
  // Negative amounts are refunds and are shifted by kSessionRefund; the unsigned arithmetic wraps
  // where a signed subtraction could overflow.
  return amount < 0 ? static_cast<int32_t>(static_cast<uint32_t>(amount) - kSessionRefund) : amount;
}

// ---- Costs ----

float CalculateBraceCost(tag_sCoasterInstance* coaster, int unitCost, const tag_sTrackBrace* b, const float* x,
                         const float* z, const float* prevX, const float* prevZ) {
  // A brace without a control costs nothing.
  const sPylonControl* own = BraceControl(b);
  if (!own) return 0;
  const s3DPoint& at = b->sControl.sPos;
  // Optional coordinates price the brace at a place it has not been moved to. The previous point
  // is taken from the arguments if both are given, then from the previous brace, and otherwise is
  // the brace's own position, which makes the length 0.
  const float bx = x ? *x : at.x, bz = z ? *z : at.z;
  float px = bx, pz = bz;
  if (prevX && prevZ) {
    px = *prevX, pz = *prevZ;
  } else if (b->psPrev) {
    px = b->psPrev->sControl.sPos.x, pz = b->psPrev->sControl.sPos.z;
  }
  const double ddx = static_cast<double>(bx) - px, ddz = static_cast<double>(bz) - pz;
  // Ground distance only: offsets of 3 and 4 give 5, whatever the height difference.
  const float d = static_cast<float>(std::sqrt(ddx * ddx + ddz * ddz));
  const float h = GetHeightForInterval(b->fLoft, own);
  const sPylonControl* rates = own;
  const tag_sCoasterType* type = coaster ? coaster->psType : nullptr;
  // Special and trough pylons charge their own rates only when the pylon before is special too; a
  // special one also needs the brace before it to be a loop entry. Otherwise the type's normal
  // rates apply.
  if (type && (own->uiFlags & (PCTRL_SPECIAL | PCTRL_TROUGH))) {
    const sPylonRecord* before = b->psPylon->psPrev;
    const bool prevSpecial = before && IsSpecialControl(before->psControl);
    if (!prevSpecial)
      rates = &type->sNormalControl;
    else if ((own->uiFlags & PCTRL_SPECIAL) && !(b->psPrev && (b->psPrev->uiFlags & BRACE_LOOP_ENTRY)))
      rates = &type->sNormalControl;
  }
  // Rates are per 10 units: height 20 at rate 5 plus length 30 at rate 2 gives 10 + 6 = 16. The
  // unit price comes from the brace's own control even where the normal rates were used.
  float cost = rates->fCostPerHeight * h / 10 + rates->fCostPer2DLength * d / 10;
  if (unitCost) cost += own->fCostPerUnit;
  return cost;
}
