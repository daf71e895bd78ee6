// The game's flat sound calls over the studio sound library: start and stop, quality and channels,
// the settings record handed to the library once per tick, events by handle, the listener, and the
// sound state kept with a saved game. Also the sprite-set counts of the graphics options.
#pragma once

#include <cstdint>

#include "sound/XnAudioPlaceHolder.h"
#include "sound/XnAudioSystem.h"

class CKVSoundResource;

struct SSoundSettings {
  int32_t musicHandle;
  int32_t chatterHandle;
  int32_t chatterOn;
  int32_t rainHandle;
  int32_t chatterLevel;
  int32_t reverbPreset;
  int32_t masterVolume;
  int32_t sfxVolume;
  int32_t musicVolume;
  int32_t speechVolume;
  int32_t changed;
  int32_t duckOn;
  int16_t musicDipped;
  int16_t pauseOn3DOnly;
  int32_t reserved52;
  int32_t sfxOn;
  int32_t musicOn;
  int32_t speechOn;
  uint8_t reserved68[16];

  // Saved as its own little-endian image: nothing to swap.
  void SwapSavedFields() {}
};
static_assert(sizeof(SSoundSettings) == 84, "the saved sound settings are 84 bytes");

// The event record handed to the library.
class XnGameAudioEvent : public XnAudioEvent {
 public:
  XnGameAudioEvent(uint32_t category, uint32_t event, float x, float y, float z, float w)
      : mCategory(category), mEvent(event) {
    mPosition.Set(x, y, z);
    mDistanceOverride = w;
  }
  uint32_t GetType() const override { return 0; }
  uint32_t GetCategory() const override { return mCategory; }
  uint32_t GetEvent() const override { return mEvent; }
  const XnSoundPosition& GetPosition() const { return mPosition; }

  uint32_t mCategory;
  uint32_t mEvent;
};

extern int32_t gSoundWanted;
extern int32_t gSoundSystemOn;
extern XnAudioSystem* gAudioSystem;
extern int32_t gSoundAllocations;
extern SSoundSettings gSoundSettings;
// How the audio system is made; tests put a recording one in its place.
extern int32_t (*gCreateAudioObject)(const char* path, XnAudioSystem** out, const CAudioConfig& config);

// Start and end.
int32_t SOUND_Init(const char* path, int32_t wanted, int32_t quality);
int32_t SOUND_Close();
void* SOUND_Malloc(uint32_t size);
void SOUND_Free(void* block);
// True while sound is wanted and the audio system runs.
bool SOUND_IsOn();

// Categories (sound banks).
uint32_t SOUND_RegisterCatagory(const char* path, const char* name);
uint32_t SOUND_RegisterCatagory(const char* name, const CKVSoundResource& resource);
void SOUND_FreeCatagory(uint32_t category);

// Quality. The switches a quality gives, in the order they are sent.
struct SSoundQualitySwitches {
  uint32_t qsound, rear, crossover, eax, halfRate, fades;
};
SSoundQualitySwitches SOUND_QualitySwitches(int32_t quality);
void SOUND_SetSoundQuality(int32_t quality);
void SOUND_SetChannels(int32_t quality);
// The channel count start-up asks for at a quality.
uint32_t SOUND_StartChannels(int32_t quality);

// Settings: stored now, handed to the library at the next tick.
void SOUND_SetGlobalVolume(int32_t volume);
void SOUND_SetSfxVolume(int32_t volume);
void SOUND_SetMusicVolume(int32_t volume);
void SOUND_SetSpeechVolume(int32_t volume);
void SOUND_SetSfxStatus(int32_t on);
void SOUND_SetMusicStatus(int32_t on);
void SOUND_SetSpeechStatus(int32_t on);
void SOUND_SetPauseOn3DSoundsOnly(int32_t value);

// Per frame.
void SOUND_Tick();
void SOUND_SetEarPosition(float x, float y, float z, float fx, float fy, float fz, float ux, float uy, float uz);

// Events by handle.
uint32_t SOUND_SendEvent(uint32_t handle, uint32_t category, uint32_t event, int32_t x, int32_t y, int32_t z);
uint32_t SOUND_SendEventExt(uint32_t handle, uint32_t category, uint32_t event, int32_t x, int32_t y, int32_t z,
                            int32_t w);
uint32_t SOUND_MoveSoundEffect(uint32_t handle, int32_t x, int32_t y, int32_t z);
uint32_t SOUND_SetParamValue(uint32_t handle, int32_t parameter, uint32_t value);
void SOUND_SetVolumeOnSound(uint32_t handle, uint32_t volume);
void SOUND_PauseSound(uint32_t handle);
void SOUND_UnpauseSound(uint32_t handle);
void SOUND_StopSoundEffect(uint32_t handle);
void SOUND_FadeSoundEffect(uint32_t handle);
void SOUND_StopAllSfx();
void SOUND_FadeOutAllSfx();
void SOUND_Pause();
void SOUND_UnPause();
uint32_t SOUND_GetCurrentSampleLengthInMilliseconds(uint32_t handle);
void SOUND_SetRect(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height);

// The saved-game module (a studio file handle): 0 on success, 1 on failure.
int32_t SOUND_SaveStatus(void* stream);
int32_t SOUND_LoadStatus(void* stream);

// Kept for their callers; they do nothing.
int32_t SOUND_AddObject(float a, float b, float c, float d, float e);
void SOUND_DelObject(int32_t object);
void SOUND_SetOcclusionProcessing(int32_t on = 0);
void SOUND_SetReverbLevel(int32_t level);
void SOUND_SetDroppableLevel(int32_t level);

// The graphics options' sprite-set counts.
class COptions {
 public:
  ~COptions() {}
  static int32_t GetNumKidSprites();
  static int32_t GetNumStaffSprites();
};
