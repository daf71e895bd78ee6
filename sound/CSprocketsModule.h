// This platform's one sound output module: a sound device with one stream per game channel, one
// channel object per stream tying it to the pipe channel now playing there, the listener and the
// stereo pan of positional sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/XnSoundSystemModule.h"
#include "sound/device/sound_device.h"

struct XnSampleHeader;

class CSprocketsChannel {
 public:
  CSprocketsChannel(kvl::SoundDevice* device, uint32_t index) : mDevice(device), mIndex(index) {}
  virtual ~CSprocketsChannel();
  CSprocketsChannel(const CSprocketsChannel&) = delete;
  CSprocketsChannel& operator=(const CSprocketsChannel&) = delete;

  // Sets the stream's format from the sample; false (and no source) when the device refuses it.
  bool SetDescription(const XnSampleHeader& header);
  bool Play();
  void Stop();
  void Pause();
  void Restart();
  bool SetVolume(float gain);
  bool GetDescription();
  bool Preroll() { return GetDescription(); }
  void Cleanup();
  void SetPosition(const float position[3], const float velocity[3]);

  kvl::SoundDevice* mDevice;
  uint32_t mIndex;
  XnSoundPipeChannel* mPipeChannel = nullptr;
  uint32_t mChunk = 0;
  bool mMono = false;
  float mPosition[3] = {};
  float mVelocity[3] = {};
};

struct CSprocketsListener {
  float mPosition[3] = {};
  float mFront[3] = {};
  float mTop[3] = {};
  float mVelocity[3] = {};
  uint32_t mChanges = 0;
};

class CSprocketsModule : public XnSoundSystemModule {
 public:
  CSprocketsModule() = default;
  ~CSprocketsModule() override;
  int32_t SetOptions(uint32_t) override { return 0; }
  int32_t Init(XnSoundSystemInfo& info) override;
  int32_t Close() override;
  int32_t StreamData(XnSoundPipeChannel* channel) override;
  int32_t StopChannel(uint32_t channel) override;
  int32_t StopAll() override;
  int32_t PauseChannel(uint32_t channel) override;
  int32_t RestartChannel(uint32_t channel) override;
  int32_t PauseAll() override;
  int32_t RestartAll() override;
  int32_t SetSpeakerConfig(void* config) override;
  int32_t Set3DDSPFunctionality(uint32_t, uint32_t) override { return 0; }
  int32_t SetSpeedOfSound(float) override { return 0; }
  int32_t GetPosition(uint32_t channel, XnSoundPosition* position) override;
  int32_t SetListenerVelocity(XnSoundPosition* velocity) override;
  int32_t SetListenerPosition(XnSoundPosition* position) override;
  int32_t SetListenerDirection(XnSoundPosition* front, XnSoundPosition* top) override;
  int32_t SetChannelInfo(uint32_t channel, XnSoundPipeChannel* pipe, XnSoundSampleInfo& info) override;
  int32_t SetChannelVolume(uint32_t channel, XnSoundSampleInfo& info) override;

  // Tops up the MPEG player pool.
  static void Tick();
  // The gains of a mono sound at the position for this listener.
  static void PanRule(const float position[3], const CSprocketsListener& listener, float& left, float& right);

  const std::vector<std::unique_ptr<CSprocketsChannel>>& Channels() const { return mChannels; }
  kvl::SoundDevice& Device() { return *mDevice; }
  const CSprocketsListener& Listener() const { return mListener; }
  CSprocketsChannel* ChannelAt(uint32_t index) {
    return index < mChannels.size() ? mChannels[index].get() : nullptr;
  }
  bool IsPositional(uint32_t index) const { return index < mPositional.size() && mPositional[index]; }

 private:
  bool ListenerGuard() const { return !mChannels.empty() && mChannels[0]; }
  void Repan(uint32_t index);
  void RepanPositional();

  // Kept with the module itself rather than in a side table: it lives exactly as long.
  std::vector<std::unique_ptr<CSprocketsChannel>> mChannels;
  std::unique_ptr<kvl::SoundDevice> mDevice = std::make_unique<kvl::SoundDevice>();
  CSprocketsListener mListener;
  void* mSpeakerConfig = nullptr;
  std::vector<uint8_t> mPositional;
};
