// The sound core of this system with the game-facing state on top: the sound data's folder, the
// listener, the four volume groups, the QSound and distance settings, the droppable-banks switch,
// and the banks opened on first use.
#pragma once

#include <cstdint>

#include "sound/CAudioComponent.h"
#include "sound/XnSoundSamplePipe.h"
#include "studio/XnDynamicStringTemplate.h"

namespace Bank {
class CBank;
}
class CBankContainer;

class XnSoundManager : public XnSoundCore {
 public:
  // Volume groups.
  enum : uint32_t { kMaster = 0, kMusic = 1, kSpeech = 2, kEffects = 3, kGroups = 4 };

  XnSoundManager();
  ~XnSoundManager() override = default;
  virtual int32_t Init(const char* path);
  using XnSoundCore::Init;
  virtual float GetRolloffFactorToMinMaxDistance(float rolloff) { return rolloff; }

  const XnDynamicStringTemplate<char>& GetSoundPath() const { return mSoundPath; }
  void SetListenerPosition(XnSoundPosition* position) { mListenerPosition = position; }
  XnSoundPosition* GetListenerPosition() const { return mListenerPosition; }
  void SetAudioSystem(CAudioComponent* head) { mAudioSystem = head; }
  int32_t SetListenerOrientation(XnSoundPosition* position, XnSoundPosition* front, XnSoundPosition* top,
                                 XnSoundPosition* velocity);
  uint32_t PlaySample(XnSoundSampleInfo& info, uint32_t& control);
  uint32_t ConstructSample(uint32_t key, uint32_t& control, XnSoundSampleInfo& info);
  // The registered bank, opened on first use; none when it cannot be.
  Bank::CBank* GetBank(uint32_t bank);
  CBankContainer* GetBankData(uint32_t bank);
  bool IsBankDroppable(uint32_t bank);
  void SetDroppable(bool on);
  bool IsDroppable() const { return mDroppable; }
  void SetDistanceMapping(float value) { mDistanceMultiplier = value; }
  float GetDistanceMultiplier() const { return mDistanceMultiplier; }
  int32_t SetQSoundInfo(bool on, uint32_t second, uint32_t third);
  int32_t UpdateVolumeControl(uint32_t group, float level);
  int32_t ToggleVolumeControl(uint32_t group, bool on);
  bool VolumeControlIsOn(uint32_t mask) const;
  float GetVolume(uint32_t group) const { return group < kGroups ? mLevels[group] : 0.0f; }
  const XnSoundVolumeControl& GetVolumeControl() const { return mVolumeControl; }
  int32_t GetMaxNumberOfChannels(uint32_t& count);
  int32_t GetDirectSoundObject(void** object);
  uint32_t GetFlags() const { return mFlags; }

 private:
  uint32_t mFlags = 0x8;
  float mDistanceMultiplier = 1.0f;
  XnDynamicStringTemplate<char> mSoundPath;
  XnSoundPosition* mListenerPosition = nullptr;
  CAudioComponent* mAudioSystem = nullptr;
  uint8_t mSwitches[kGroups] = {1, 1, 1, 1};
  float mLevels[kGroups] = {1.0f, 1.0f, 1.0f, 1.0f};
  XnSoundVolumeControl mVolumeControl;
  bool mDroppable = false;
};
