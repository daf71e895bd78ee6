// Start-up settings carried down the audio component chain and answers carried back up it.
#pragma once

#include <cstdint>

#include "sound/XnSoundPosition.h"

// Valid flags, one per field that was set.
enum : uint32_t {
  kSysWindow = 0x2,
  kSysListenerPosition = 0x4,
  kSysListenerDirection = 0x8,
  kSysListenerVelocity = 0x10,
  kSysSpeakerConfig = 0x20,
  kSysBuffersToUse = 0x40,
  kSysMaxBuffers = 0x80,
  kSysSamplesPlaying = 0x200,
  kSysDevice = 0x400,
  kSysHardwareDevice = 0x1000,
  kSysClass = 0x2000,
};

// Option bits.
constexpr uint32_t kSysOptionEnvironmental = 0x100;

// A setter that has a flag stores its value and marks the bit in mValid, which Has reads. The
// pointers are borrowed: nothing here copies or frees what they point at, so that must outlive the
// use made of this object.
class XnSoundSystemInfo {
 public:
  XnSoundSystemInfo() = default;
  // The flag is marked even for a null pointer, so Has(kSysSpeakerConfig) alone does not prove
  // that there is a configuration to read.
  explicit XnSoundSystemInfo(void* speakerConfig) { SetSpeakerConfig(speakerConfig); }

  void SetBuffersToUse(uint32_t n) { mBuffersToUse = n, mValid |= kSysBuffersToUse; }
  void SetMaxBuffers(uint32_t n) { mMaxBuffers = n, mValid |= kSysMaxBuffers; }
  void SetSamplesPlaying(uint32_t n) { mSamplesPlaying = n, mValid |= kSysSamplesPlaying; }
  void SetWindow(void* window) { mWindow = window, mValid |= kSysWindow; }
  void SetDevice(void* device) { mDevice = device, mValid |= kSysDevice; }
  void SetClass(void* object) { mClass = object, mValid |= kSysClass; }
  void SetHardwareDevice(void* device) { mHardwareDevice = device, mValid |= kSysHardwareDevice; }
  void SetSpeakerConfig(void* config) { mSpeakerConfig = config, mValid |= kSysSpeakerConfig; }
  // A null or invalid position is dropped silently: the pointer and flag from an earlier call stay
  // as they were.
  void SetListenerPosition(XnSoundPosition* p) {
    if (p && p->Valid()) mListenerPosition = p, mValid |= kSysListenerPosition;
  }
  // Both vectors share one flag, so one bad vector rejects the pair and a new front never ends up
  // beside an old top.
  void SetListenerDirection(XnSoundPosition* front, XnSoundPosition* top) {
    if (front && top && front->Valid() && top->Valid()) mFront = front, mTop = top, mValid |= kSysListenerDirection;
  }
  void SetListenerVelocity(XnSoundPosition* v) {
    if (v && v->Valid()) mListenerVelocity = v, mValid |= kSysListenerVelocity;
  }
  void SetHalfRate(bool) {}
  void SetConfiguration(double value) { mConfiguration = value; }
  // True when at least one of the bits asked for is marked: with mValid at 0x80, Has(0x40 | 0x80)
  // is true.
  bool Has(uint32_t flag) const { return (mValid & flag) != 0; }

  uint32_t mUnused = 0;
  uint32_t mOptions = 0;
  uint32_t mQueries = 0;
  double mConfiguration = 0;  // the game's setting; nothing reads it
  uint32_t mMaxBuffers = 0;
  uint32_t mValid = 0;
  // Readable without its flag: XnSoundSystemModule::Init takes this ten when neither count was
  // set.
  uint32_t mBuffersToUse = 10;
  void* mWindow = nullptr;
  void* mDevice = nullptr;
  void* mClass = nullptr;
  XnSoundPosition* mListenerPosition = nullptr;
  XnSoundPosition* mFront = nullptr;
  XnSoundPosition* mTop = nullptr;
  XnSoundPosition* mListenerVelocity = nullptr;
  void* mSpeakerConfig = nullptr;
  uint32_t mSamplesPlaying = 0;
  void* mHardwareDevice = nullptr;
};
