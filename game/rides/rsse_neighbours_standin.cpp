/*
 * Appends sound calls to one list instead of playing them, and answers the first-person queries
 * from a global that a caller can set. The sound functions go through Note, which stores the call
 * and returns its handle.
 */
#include "game/rides/rsse_neighbours_standin.h"

#include "game/rides/ride_types.h"

namespace rsse_standin {

uint32_t gSoundBanks[8] = {};
int32_t gParkReverb = 0;
uint32_t gFirstPersonRide = 0;
tag_sRideAnimSet* gPointedRide = nullptr;

// The list is created on first use, so it exists whichever code asks first. Callers get the list
// itself, not a copy.
std::vector<SoundCall>& SoundCalls() {
  static std::vector<SoundCall> calls;
  return calls;
}
// Empties the list but leaves gNextHandle alone, so handles are not reused afterwards.
void ClearSounds() { SoundCalls().clear(); }

namespace {
int32_t gNextHandle = 0;
int32_t Note(SoundCall call) {
  SoundCalls().push_back(call);
  return call.handle;
}
}  // namespace

int32_t SOUND_SendEvent(int32_t, uint32_t category, int32_t code, int32_t x, int32_t y, int32_t z) {
  // Code 0 is no sound: nothing is recorded and no handle is used up.
  if (code == 0) return 0;
  return Note({0, ++gNextHandle, static_cast<int32_t>(category), code, x, y, z, 0, 0});
}
int32_t SOUND_MoveSoundEffect(int32_t handle, int32_t x, int32_t y, int32_t z) {
  return Note({1, handle, 0, 0, x, y, z, 0, 0});
}
int32_t SOUND_SetParamValue(int32_t handle, int32_t param, int32_t value) {
  // The parameter is recorded by its low byte, so 257 appears as 1.
  return Note({2, handle, 0, 0, 0, 0, 0, param & 255, value});
}
void SOUND_FadeSoundEffect(int32_t handle) { Note({3, handle, 0, 0, 0, 0, 0, 0, 0}); }
void SOUND_StopSoundEffect(int32_t handle) { Note({4, handle, 0, 0, 0, 0, 0, 0, 0}); }
uint32_t SOUND_AddObject(int32_t x, int32_t y, int32_t z) {
  Note({7, 0, 0, 0, x, y, z, 0, 0});
  return 0;
}
void SOUND_DelObject(uint32_t handle) { Note({8, static_cast<int32_t>(handle), 0, 0, 0, 0, 0, 0, 0}); }
void SOUND_SetReverbLevel(int32_t level) { Note({5, 0, 0, 0, 0, 0, 0, 0, level}); }
void SND_DipMusic(int32_t level) { Note({6, 0, 0, 0, 0, 0, 0, 0, level}); }

uint32_t GetFirstPersonRideID() { return gFirstPersonRide; }
int IsRideFirstPersonRide(uint32_t instance) { return instance && instance == gFirstPersonRide ? 1 : 0; }
void StopRidingRideIn1stPerson() { gFirstPersonRide = 0; }
void GetBlendedBaseTextures(tag_sRideAnimSet*) {}
void SetHoardingYOffsets(tag_sRideAnimSet*) {}
void ReactivateHoardings(tag_sRideAnimSet*) {}


}  // namespace rsse_standin
