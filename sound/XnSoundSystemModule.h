// The sound core's view of the platform's sound output: the module interface with a default for
// every operation, the factory that makes this platform's module, the streaming service queue
// (never started here: the device's pulls feed the channels) and the small runtime helpers.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/XnSoundSystemInfo.h"

class XnSoundPipeChannel;
class XnSoundSampleInfo;
class XnSoundSampleStore;

class XnSpeaker {
 public:
  virtual ~XnSpeaker() = default;
  // Frees the shared speaker object when the module goes.
  class AutoDelete {
   public:
    ~AutoDelete();
    static XnSpeaker* _mpSpeaker;
  };
};

class XnSoundSystemModule {
 public:
  XnSoundSystemModule() = default;
  XnSoundSystemModule(const XnSoundSystemModule&) = delete;
  XnSoundSystemModule& operator=(const XnSoundSystemModule&) = delete;
  virtual ~XnSoundSystemModule() = default;
  virtual void Process() {}
  virtual void GetDirectSoundObject(void** out) { *out = nullptr; }
  virtual void GetDirectSoundBuffer(uint32_t, void** out) { *out = nullptr; }
  virtual void* GetSystemObject(uint32_t) { return nullptr; }
  virtual int32_t SetOptions(uint32_t) { return -1; }
  virtual int32_t Init(XnSoundSystemInfo& info);
  virtual int32_t Close() = 0;
  virtual int32_t StreamData(XnSoundPipeChannel* channel) = 0;
  virtual int32_t StopChannel(uint32_t channel) = 0;
  virtual int32_t StopAll() { return -1; }
  virtual int32_t PauseChannel(uint32_t) { return -1; }
  virtual int32_t RestartChannel(uint32_t) { return -1; }
  virtual int32_t PauseAll() { return -1; }
  virtual int32_t RestartAll() { return -1; }
  virtual bool IsChannelPlaying(uint32_t) { return false; }
  virtual bool SupportsEnvironmentalEffects() { return false; }
  virtual int32_t SetLoPass(uint32_t, float) { return -1; }
  virtual int32_t SetDistanceFactor(float) { return -1; }
  virtual int32_t SetSpeakerConfig(void*) { return -1; }
  virtual int32_t Set3DDSPFunctionality(uint32_t, uint32_t) { return -1; }
  virtual int32_t SetSpeedOfSound(float) { return -1; }
  virtual int32_t SetPanRate(uint32_t) { return -1; }
  virtual int32_t SetPosition(uint32_t, XnSoundPosition*, uint32_t) { return -1; }
  virtual int32_t GetPosition(uint32_t, XnSoundPosition*) { return -1; }
  virtual int32_t SetVelocity(uint32_t, XnSoundPosition*) { return -1; }
  virtual int32_t GetVelocity(uint32_t, XnSoundPosition*) { return -1; }
  virtual int32_t SetListenerVelocity(XnSoundPosition*) { return -1; }
  virtual int32_t SetListenerPosition(XnSoundPosition*) { return -1; }
  virtual int32_t SetListenerDirection(XnSoundPosition*, XnSoundPosition*) { return -1; }
  virtual int32_t SetPitch(uint32_t, int32_t, uint32_t) { return -1; }
  virtual int32_t SetFrequency(uint32_t, uint32_t, float) { return -1; }
  virtual int32_t SetChannelInfo(uint32_t, XnSoundPipeChannel*, XnSoundSampleInfo&) { return -1; }
  virtual int32_t SetChannelVolume(uint32_t channel, XnSoundSampleInfo& info) = 0;
  virtual int32_t SetReverbEnvironment(uint32_t, float, float, float) { return -1; }
  virtual int32_t SetReverbPosition(XnSoundPosition*) { return -1; }

  // The channel's service buffer size, or 4608 when it has none.
  static uint32_t GetBufferSize(XnSoundPipeChannel* channel);
  // 2^((i + 1) / 96) above 0, its reciprocal mirror below 0, 1.0 at 0.
  static double ConvertPitchIndexToFrequency(int32_t index);

  uint32_t GetChannelCount() const { return mChannelCount; }
  uint32_t GetRate() const { return mRate; }

 protected:
  uint32_t mChannelCount = 0;
  XnSpeaker::AutoDelete mSpeaker;
  uint32_t mRate = 22050;
};

class CModuleFactory {
 public:
  // Makes this platform's module and starts it; on failure none is left and -1 returned.
  static int32_t GenerateModule(XnSoundSystemModule** out, XnSoundSystemInfo& info, XnSoundSampleStore* store);
  static void CloseModule(XnSoundSystemModule** module);
};

// The streaming service thread's wait over its channels' events. Nothing here constructs one:
// the device's pulls feed the channels instead.
class CServiceQueue {
 public:
  CServiceQueue(XnSoundPipeChannel** channels, uint32_t count);
  ~CServiceQueue();
  CServiceQueue(const CServiceQueue&) = delete;
  CServiceQueue& operator=(const CServiceQueue&) = delete;
  uint32_t Poll();
  void Close();

  static constexpr uint32_t kClosed = 0x1, kPolling = 0x2;

 private:
  XnSoundPipeChannel** mChannels;
  void** mEvents;
  uint32_t mCount;
  uint32_t mStopIndex;
  std::atomic<uint32_t> mFlags{0};  // set by Close on another thread while Poll runs
};

// The runtime helpers the sound library calls by their Mac names.
uint8_t* AllocBuffer_(uint32_t size);
void DisposeBuffer_(uint8_t* buffer);
void SoundTickImport_();
// The sound library's events: made unset; setting one wakes a wait on it. Free and Set also take
// the host layer's handles.
void* USoundEvent_Make();
void USoundEvent_Free(void* event);
void USoundEvent_Set(void* event);
// Frees an object made with plain new.
template <typename T>
void USoundChannel_Free(T* object) {
  delete object;
}

namespace KellsUtilities {
class UAllocator;
// Raw memory of that size; none when short.
void* UAllocatorMake(uint32_t size);
UAllocator* UAllocatorInit(void* memory);
}  // namespace KellsUtilities

// Waits until one of the events is set and takes that setting: the index of the first one set, or
// count when none is within the time (milliseconds; kWaitForever waits without limit). The flags
// are not used.
inline constexpr unsigned int kWaitForever = 0xFFFFFFFFu;
int USoundQueue_WaitAny(unsigned int count, void** events, unsigned int flags, unsigned int timeout);
