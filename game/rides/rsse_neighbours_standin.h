// Until the sound layer and the first-person view land: what ride instances, ride scripts and
// coasters call of them. Sounds are recorded with handles from 1; answers are what a test puts
// here. Kept in their own namespace so the real calls never meet them.
#pragma once

#include <cstdint>
#include <vector>

struct tag_sRideAnimSet;
class CObject;

namespace rsse_standin {

// ---- Sound ----
struct SoundCall {
  int kind;  // 0 event, 1 move, 2 parameter, 3 fade, 4 stop, 5 reverb, 6 dip music, 7 add object, 8 delete object
  int32_t handle, category, code;
  int32_t x, y, z;
  int32_t param, value;
};
std::vector<SoundCall>& SoundCalls();
void ClearSounds();
// The sound categories: global ambient, voices, global rides, interface, staff, speech, park
// ambient, park rides (0 not registered).
extern uint32_t gSoundBanks[8];
// The main balance's default reverb ("Sound.Reverb").
extern int32_t gParkReverb;
int32_t SOUND_SendEvent(int32_t flags, uint32_t category, int32_t code, int32_t x, int32_t y, int32_t z);
int32_t SOUND_MoveSoundEffect(int32_t handle, int32_t x, int32_t y, int32_t z);
int32_t SOUND_SetParamValue(int32_t handle, int32_t param, int32_t value);
void SOUND_FadeSoundEffect(int32_t handle);
void SOUND_StopSoundEffect(int32_t handle);
uint32_t SOUND_AddObject(int32_t x, int32_t y, int32_t z);
void SOUND_DelObject(uint32_t handle);
void SOUND_SetReverbLevel(int32_t level);
void SND_DipMusic(int32_t level);

// ---- First person, bases, fences ----
extern uint32_t gFirstPersonRide;  // the instance ridden in first person, 0 none
uint32_t GetFirstPersonRideID();
int IsRideFirstPersonRide(uint32_t instance);
void StopRidingRideIn1stPerson();
extern tag_sRideAnimSet* gPointedRide;
void GetBlendedBaseTextures(tag_sRideAnimSet* set);
void SetHoardingYOffsets(tag_sRideAnimSet* set);
void ReactivateHoardings(tag_sRideAnimSet* set);

}  // namespace rsse_standin
