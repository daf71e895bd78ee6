/*
 * Keeps the sound handles and event codes stored in each train in step with what the train does.
 * StartTrainSounds fetches the codes from the ride's script and starts the two running sounds;
 * TickTrainSounds then retunes and moves them and passes a train with riders on to HandleScreams.
 * A handle or code of 0 means there is none, and calls that return a handle have it stored back in
 * place of the old one. StopTrainSounds clears all of these fields, so a new start begins from
 * nothing.
 */
#include "game/coasters/coaster_sounds.h"

#include <algorithm>
#include <cmath>

#include "game/coasters/coaster_train.h"
#include "game/coasters/coaster_types.h"
#include "game/media/sound_layer.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/view/camera.h"
#include "game/world/park_sounds.h"

namespace {

constexpr int kGlobalRides = 2, kParkRides = 7;

bool Quiet() { return gActionRecorder.IsReplaying(); }

// Casting a float outside the int32 range is undefined, so NaN becomes 0 and the rest is clamped.
// The bound is the largest float below 2^31; 2147483647 itself would round up to 2^31 as a float.
int32_t Whole(float v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// The count is capped by the type's uiMaxTrains and is 0 without a type or a train array, so
// callers can loop without further checks.
uint32_t ActiveTrains(const tag_sCoasterInstance* c) {
  return c->psType && c->sTrack.psTrains ? std::min(c->sTrack.uiNumActiveTrains, c->psType->uiMaxTrains) : 0;
}

// A handle of 0 passes straight through, so callers may assign the result back without testing for
// a silent train.
int32_t SetParam(int32_t handle, int32_t param, int32_t value) {
  return handle ? SOUND_SetParamValue(handle, param, value) : handle;
}

// With onlyMissing set, codes already present stay as they are; a code of 0 counts as missing and
// is asked for again.
void FetchEventCodes(const tag_sCoasterInstance* c, sTrainInstance* t, bool onlyMissing) {
  int32_t* codes[4] = {&t->iSoundEvent5, &t->iSoundEvent6, &t->iSoundEvent7, &t->iSoundEvent8};
  for (int k = 0; k < 4; ++k)
    if (!onlyMissing || *codes[k] == 0) *codes[k] = RSSE_GetSoundEventCode(static_cast<uint32_t>(c->iScriptID), 5 + k);
}

int32_t SendScriptEvent(const tag_sCoasterInstance* c, int32_t n, const s3DPoint& at) {
  const int32_t code = RSSE_GetSoundEventCode(static_cast<uint32_t>(c->iScriptID), n);
  return code ? SOUND_SendEvent(0, gSoundBanks[kParkRides], code, Whole(at.x), Whole(at.y), Whole(at.z)) : 0;
}

// The state parameter's value of each state; 0 for a state without one.
int32_t StateValue(uint32_t state) {
  switch (state) {
    case 1: return 15;
    case 2: return 30;
    case 4: return 70;
    case 8: return 90;
    case 16: return 50;
    default: return 0;
  }
}

// The handle and TRAIN_SCREAMING must go together: HandleScreams picks its branch by the flag
// alone, and moves the loop when the flag is set.
void EndSustained(sTrainInstance* t) {
  if (!Quiet() && t->iScreamLoop) SCREAM_Stop(t->iScreamLoop);
  t->iScreamLoop = 0;
  t->uiFlags &= ~TRAIN_SCREAMING;
}

}  // namespace

// The single scream is only forgotten, not stopped. uiSoundState is left alone, and
// StartTrainSounds compares against it.
void StopTrainSounds(tag_sCoasterInstance*, sTrainInstance* t) {
  if (!Quiet()) {
    if (t->iRunSoundA) SOUND_StopSoundEffect(t->iRunSoundA);
    if (t->iRunSoundB) SOUND_StopSoundEffect(t->iRunSoundB);
    if (t->iScreamLoop) SCREAM_Stop(t->iScreamLoop);
  }
  t->iSoundEvent5 = t->iSoundEvent6 = t->iSoundEvent7 = t->iSoundEvent8 = 0;
  t->iRunSoundA = t->iRunSoundB = t->iScreamSingle = t->iScreamLoop = 0;
  t->uiFlags &= ~TRAIN_SCREAMING;
}

void StartTrainSounds(tag_sCoasterInstance* c, sTrainInstance* t, int keepState) {
  // Starting over running sounds would overwrite their handles and leave nothing to stop them by.
  StopTrainSounds(c, t);
  FetchEventCodes(c, t, false);
  if (!Quiet()) {
    t->iRunSoundA = SendScriptEvent(c, 0, t->sCentreCarPos);
    t->iRunSoundB = SendScriptEvent(c, 1, t->sCentreCarPos);
  }
  // With keepState the train's sound state is neither changed nor sent; otherwise the train goes
  // to state 2, whose parameter value is 30 in StateValue too.
  if (keepState) return;
  if (t->uiSoundState != 2) {
    if (!Quiet()) t->iRunSoundB = SetParam(t->iRunSoundB, t->iSoundEvent7, 30);
    t->uiSoundState = 2;
  }
  if (!Quiet()) t->iRunSoundB = SetParam(t->iRunSoundB, t->iSoundEvent8, 100);
}

void LayoutStartAllCoasterSounds() {
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext)
    for (uint32_t i = 0, n = ActiveTrains(c); i < n; ++i) StartTrainSounds(c, &c->sTrack.psTrains[i], 0);
}

// Starts no sound: it only fills in event codes that are still 0, and tolerates a null coaster.
void RestoreCoasterSounds(tag_sCoasterInstance* c) {
  if (!c) return;
  for (uint32_t i = 0, n = ActiveTrains(c); i < n; ++i) FetchEventCodes(c, &c->sTrack.psTrains[i], true);
}

// The state parameter is sent only on a change, and only for a state StateValue knows; the new
// state is remembered in either case, also during a replay. The value parameter goes out on each
// call.
void SetTrainSoundState(sTrainInstance* t, uint32_t state, uint32_t value) {
  if (state != t->uiSoundState) {
    if (const int32_t v = StateValue(state); v && !Quiet()) t->iRunSoundB = SetParam(t->iRunSoundB, t->iSoundEvent7, v);
    t->uiSoundState = state;
  }
  if (!Quiet()) t->iRunSoundB = SetParam(t->iRunSoundB, t->iSoundEvent8, static_cast<int32_t>(value));
}

void TickTrainSounds(tag_sCoasterInstance* c, sTrainInstance* t) {
  if (Quiet() || !c->psType) return;
  // A mesh instance of 0 is ruled out before the comparison, so it can't match a ride id of 0.
  // When the player rides this train, its sounds come from the front car instead of the centre
  // one.
  const bool firstPerson = t->psCentreCar && t->psCentreCar->uiMeshInstance &&
                           static_cast<uint32_t>(GetFirstPersonRideID()) == t->psCentreCar->uiMeshInstance;
  const s3DPoint& at = firstPerson ? t->sFrontCarPos : t->sCentreCarPos;
  const int32_t x = Whole(at.x), y = Whole(at.y), z = Whole(at.z);
  const float top = c->psType->fMaxSpeedAtMaxSetting;
  // Speed as a percentage of the type's top speed: 15 of 20 gives d = 75, so sound A gets 75 and
  // sound B 25, one rising as the other falls. A top speed of 0 gives d = 0 instead of a division
  // by zero.
  const int32_t d = top > 0 ? Whole(t->fSpeed / top * 100) : 0;
  t->iRunSoundA = SetParam(t->iRunSoundA, t->iSoundEvent6, d);
  t->iRunSoundB = SetParam(t->iRunSoundB, t->iSoundEvent6, 100 - d);
  if (t->iRunSoundA) t->iRunSoundA = SOUND_MoveSoundEffect(t->iRunSoundA, x, y, z);
  if (t->iRunSoundB) t->iRunSoundB = SOUND_MoveSoundEffect(t->iRunSoundB, x, y, z);
  if (t->uiNumRiders > 0) HandleScreams(c, t, x, y, z);
}

void HandleScreams(tag_sCoasterInstance* c, sTrainInstance* t, int32_t x, int32_t y, int32_t z) {
  if (Quiet()) return;
  const sCoasterTrackParams& track = c->sTrack;
  uint32_t marks = 0;
  if (track.psSamples && track.uiNumSamples) {
    int32_t i = 0;
    ModF(t->fPosition, &i);
    // The whole part of the position picks the sample; clamping keeps a position at or past the
    // end on the last one.
    marks = track.psSamples[std::clamp<int32_t>(i, 0, static_cast<int32_t>(track.uiNumSamples) - 1)].uiFlags;
  }
  const bool terror = marks & SAMPLE_TERROR_SCREAM, normal = marks & SAMPLE_NORMAL_SCREAM;
  // Only the bits under 0x70 hold the mode, so the other state bits must be masked off before
  // comparing.
  const bool arriving = t->uiFlags & TRAIN_FINAL_APPROACH, halted = (c->uiState & 0x70) == MODE_HALTED;
  if (!(t->uiFlags & TRAIN_SCREAMING)) {
    if (terror) {
      if (arriving) return;
      if (!halted) t->iScreamSingle = SCREAM_Single(1, 100, 100, x, y, z);
    }
    if (normal && !arriving && !halted) {
      // The crowd grows with the riders: 7 riders give 3 + 1 = 4, and a single rider still gives
      // 1.
      if (!t->iScreamLoop) t->iScreamLoop = SCREAM_Start(0, static_cast<int32_t>(t->uiNumRiders / 2 + 1), 75, 75, x, y, z);
      t->uiFlags |= TRAIN_SCREAMING;
    }
    return;
  }
  if (terror) {
    // While the train is screaming, a single scream already held follows it instead of a new one
    // starting on each tick.
    if (t->iScreamSingle) {
      SCREAM_Move(t->iScreamSingle, x, y, z);
    } else if (arriving || halted) {
      EndSustained(t);
      return;
    } else {
      t->iScreamSingle = SCREAM_Single(1, 100, 100, x, y, z);
    }
  } else if (t->iScreamSingle) {
    // A single scream begun at a terror mark keeps following the train after the mark is behind
    // it.
    SCREAM_Move(t->iScreamSingle, x, y, z);
  }
  // The sustained scream lasts only while the normal mark does, and also ends on the final
  // approach or when the coaster halts.
  if (!normal || arriving || halted) {
    EndSustained(t);
    return;
  }
  SCREAM_Move(t->iScreamLoop, x, y, z);
  t->iScreamLoop = SCREAM_SetLevel(t->iScreamLoop, 75, 75);
}

void PlayCollisionSound(tag_sCoasterInstance* c, sTrainInstance* t) {
  if (Quiet()) return;
  const float length = c->sTrack.fTrackLength;
  // The front position may have run past the end of the circuit: 230 on a track of length 200
  // becomes 30. A zero length would make fmod return NaN.
  const float p = length > 0 ? std::fmod(t->fFrontPos, length) : 0;
  int32_t i = 0;
  const float f = ModF(p, &i);
  s3DPoint at{};
  GetLinearSamplePosn(c, i, f, &at);
  SOUND_SendEvent(0, gSoundBanks[kGlobalRides], 12, Whole(at.x), Whole(at.y), Whole(at.z));
}
