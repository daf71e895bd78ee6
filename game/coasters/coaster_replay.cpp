/*
 * Applies coaster edits by brace number, and sets coaster speeds. The Layout functions for a
 * single brace look the number up with ExistingBrace and do nothing if the walk falls short. The
 * setters they share write the brace's fields and pass the change to HandleCoasterDataChange.
 * These edits work on gCoasterEditInstance, so LayoutSetCoasterEdit or its older form must have
 * chosen a coaster first. Speeds go by instance ID instead and need no edited coaster.
 */
#include "game/coasters/coaster_replay.h"

#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "game/save/action_recorder.h"

namespace {

// The edited coaster's brace with that number, when walking that many steps reaches one.
tag_sTrackBrace* ExistingBrace(uint32_t n) {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c) return nullptr;
  const tag_sTrackBrace* b = c->sTrack.psFirstBrace;
  // The walk only proves the list is long enough: n = 2 steps twice and needs three braces. On a
  // shorter list b ends null and GetTrackBrace is not called.
  for (uint32_t k = 0; b && k < n; ++k) b = b->psNext;
  return b ? GetTrackBrace(&c->sTrack, n) : nullptr;
}

// Builds only when COASTER_GENERATE is set. The two globals are pointed at c before GenerateTrack
// runs and stay on it afterwards.
void Regenerate(tag_sCoasterInstance* c) {
  if (!c || !(c->uiFlags & COASTER_GENERATE)) return;
  gCoasterCurrent = c;
  gCoasterCurrentData = &c->sTrack;
  GenerateTrack(c);
}

}  // namespace

void SetPlaceNormalPylon() { SetPylonType(1); }
void SetPlaceSpecialPylon() { SetPylonType(2); }

void SetLoftPylon(float value, uint32_t n, int unused, int noMarks) {
  tag_sTrackBrace* b = gCoasterEditInstance ? GetTrackBrace(&gCoasterEditInstance->sTrack, n) : nullptr;
  if (b) SetLoftPylon(b, value, unused, noMarks);
}

void SetLoftPylon(tag_sTrackBrace* b, float value, int unused, int noMarks) {
  b->fLoft = value;
  // The pylon's owner comes before the edited coaster, so a brace in hand can be changed while no
  // coaster is being edited.
  tag_sCoasterInstance* c = b->psPylon && b->psPylon->psOwner ? b->psPylon->psOwner : gCoasterEditInstance;
  if (c) HandleCoasterDataChange(1, b, c, static_cast<uint32_t>(unused), noMarks);
}

void SetRotatePylon(float value, uint32_t n, int hold, int noMarks) {
  tag_sTrackBrace* b = gCoasterEditInstance ? GetTrackBrace(&gCoasterEditInstance->sTrack, n) : nullptr;
  if (!b) return;
  // A zero hold leaves the flag as it was; it does not release a direction held earlier.
  if (hold) b->uiFlags |= BRACE_HOLD_DIRECTION;
  b->fDirection = value;
  HandleCoasterDataChange(2, b, gCoasterEditInstance, 0, noMarks);
}

void SetWobblePylon(float a, float v, uint32_t n, int hold, int noMarks) {
  tag_sTrackBrace* b = gCoasterEditInstance ? GetTrackBrace(&gCoasterEditInstance->sTrack, n) : nullptr;
  if (!b) return;
  // On a loop brace the first value is the loop rotation, and v and hold are ignored. On other
  // braces the two values are bank and pitch. The fields of the other kind are zeroed.
  if (b->uiFlags & BRACE_LOOP) {
    b->fBank = b->fPitch = 0;
    b->fLoopRotate = a;
  } else {
    b->fLoopRotate = 0;
    if (hold) b->uiFlags |= BRACE_HOLD_PITCH | BRACE_HOLD_BANK;
    b->fBank = a;
    b->fPitch = v;
  }
  HandleCoasterDataChange(4, b, gCoasterEditInstance, 0, noMarks);
}

void LayoutSetLoftPylon(float loft, uint16_t n) {
  if (ExistingBrace(n)) SetLoftPylon(loft, n, 0, 0);
}

void LayoutSetRotatePylon(float rotation, uint16_t n) {
  if (ExistingBrace(n)) SetRotatePylon(rotation, n, 1, 0);
}

void LayoutSetWobblePylon(float a, float b, uint16_t n) {
  if (ExistingBrace(n)) SetWobblePylon(a, b, n, 1, 0);
}

uint8_t LayoutSetMovePylon(uint16_t, uint16_t, uint16_t n) {
  tag_sTrackBrace* b = ExistingBrace(n);
  if (!b) return 0;
  DisableCurrentPylonEditState();
  gCoasterWord16E0 = CTOOL_MOVE;
  gCoasterDragBrace = b;
  return static_cast<uint8_t>(StartMovePylon(b));
}

void LayoutStackPylonUp(uint16_t n) {
  tag_sTrackBrace* b = ExistingBrace(n);
  sPylonRecord* p = b ? b->psPylon : nullptr;
  // With three braces on the pylon, index 1 swaps with index 2, while index 2 has nothing above it
  // and stays.
  if (p && b->uiStackIndex + 1 < p->uiNumBraces && b->uiStackIndex + 1 < kMaxStackedBraces)
    ExchangeTrackBraces(b, p->apsBraces[b->uiStackIndex + 1]);
}

void LayoutStackPylonDown(uint16_t n) {
  tag_sTrackBrace* b = ExistingBrace(n);
  sPylonRecord* p = b ? b->psPylon : nullptr;
  if (p && b->uiStackIndex > 0 && b->uiStackIndex < p->uiNumBraces && b->uiStackIndex <= kMaxStackedBraces)
    ExchangeTrackBraces(b, p->apsBraces[b->uiStackIndex - 1]);
}

void LayoutDeleteMultiPylons(uint16_t first, uint16_t second) {
  tag_sTrackBrace* a = ExistingBrace(first);
  if (!a) return;
  gCoasterDragBrace = a;
  DoDeleteMultiPylons();
  gCoasterDragBrace = nullptr;
  if (!gCoasterEditInstance) return;
  // The second number is looked up after the first deletion, so it counts along the list as that
  // deletion left it.
  tag_sTrackBrace* b = ExistingBrace(second);
  if (!b) return;
  gCoasterDragBrace = b;
  DoDeleteMultiPylons();
}

void LayoutRegenerateTrack() { Regenerate(gCoasterEditInstance); }

void LayoutRegenerateTrack(uint16_t id) { Regenerate(CoasterOfInstanceID(id)); }

void LayoutDeleteLastTrackBrace() { DeleteLastTrackBrace(); }

void LayoutSetCoasterEditOld(uint16_t entrance) {
  tag_sCoasterInstance* c = entrance ? FindCoasterInstanceFromEntranceID(entrance) : nullptr;
  SetCoasterEdit(c, c ? 1 : 0);
}

void LayoutSetCoasterEdit(uint16_t id) {
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  SetCoasterEdit(c, c ? 1 : 0);
}

void LayoutRecordCoasterSpeed(tag_sCoasterInstance* c, uint32_t speed) {
  gActionRecorder.RecordAction(ACTION_COASTER_SPEED, static_cast<unsigned short>(c->uiInstanceID),
                               static_cast<unsigned short>(speed));
}

tag_sCoasterInstance* LayoutReplayCoasterSpeed(uint16_t id, uint16_t speed) {
  CoasterSetSpeed(id, speed);
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  // Set even when the speed was already equal and CoasterSetSpeed returned early. Once replaying
  // ends, the lock makes the ID form ignore further changes.
  if (c) c->uiFlags |= COASTER_SPEED_LOCKED;
  return c;
}

void CoasterSetSpeed(uint32_t id, uint32_t speed) {
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  if (!c || speed == c->uiSpeedSetting) return;
  if (!gActionRecorder.IsReplaying() && (c->uiFlags & COASTER_SPEED_LOCKED)) return;
  CoasterSetSpeed(c, speed, 0);
}

void CoasterSetSpeed(tag_sCoasterInstance* c, uint32_t speed, int doNotRecord) {
  if (!c || !c->psType) return;
  if (!doNotRecord) LayoutRecordCoasterSpeed(c, speed);
  const float s = static_cast<float>(speed) / 100;
  // A linear blend: with 10 at the minimum setting and 20 at the maximum, speed 25 gives s = 0.25
  // and 10 * 0.75 + 20 * 0.25 = 12.5.
  c->fMaxSpeed = c->psType->fMaxSpeedAtMinSetting * (1 - s) + c->psType->fMaxSpeedAtMaxSetting * s;
  c->uiSpeedSetting = speed;
  FlagGenerateTrack(c, 1);
  if (c->psType->uiFlags & CTYPE_SUSPENDED) FlagRecalcAllCoasterCollisions(c);
}
