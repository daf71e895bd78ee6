/*
 * Ties numbered game channels to the streams of one sound device. A new sample arrives through
 * SetChannelInfo, which remembers the pipe channel and gives the stream its format; StreamData
 * then starts the stream, and the device pulls its bytes from that pipe channel through a
 * callback. Calls for one channel return -1 when the index has no channel. Listener changes and
 * channel positions meet in the pan rule, which lowers the gain on the side away from a mono
 * positional sound. Init must succeed before there are channels, and Close drops them again.
 */
#include "sound/CSprocketsModule.h"

#include <cmath>
#include <mutex>

#include "base/log.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundMpeg.h"

namespace {

constexpr uint32_t kChunkPerChannel = 4608;
constexpr uint32_t kSampleFlagNew = 0x2000;
constexpr uint32_t kSampleFlag3D = 0x20;

// A null pointer leaves the target as it was, so a listener setter given null keeps the old
// vector.
void Copy3(float out[3], const XnSoundPosition* p) {
  if (p) out[0] = p->mX, out[1] = p->mY, out[2] = p->mZ;
}

}  // namespace

// ---- channel ----

CSprocketsChannel::~CSprocketsChannel() { mDevice->ClearSource(mIndex); }

// The earlier source is cleared first, so a refused format does not leave the stream on the
// previous sample. mChunk becomes 4608 for mono and 9216 for stereo, and 0 after a refusal.
bool CSprocketsChannel::SetDescription(const XnSampleHeader& header) {
  mDevice->ClearSource(mIndex);
  const uint32_t rate = header.mSampleRate, bits = header.mBitsPerSample;
  const uint32_t channels = (header.mFlags & kSampleStereo) ? 2 : 1;
  mChunk = channels * kChunkPerChannel;
  if (mDevice->SetSource(mIndex, {rate, bits, channels}, mChunk)) return true;
  kvl::Log("sound: channel %u cannot play a sample of %u Hz, %u bits, %u channels", mIndex, rate, bits, channels);
  mDevice->ClearSource(mIndex);
  mChunk = 0;
  return false;
}

bool CSprocketsChannel::Play() {
  if (!mPipeChannel) return false;
  XnSoundPipeChannel* pipe = mPipeChannel;
  // The callback holds its own copy of the pipe pointer and does not follow later changes of
  // mPipeChannel, so the pipe channel must outlive the playback.
  return mDevice->Play(mIndex, [pipe](void* buffer, uint32_t bytes) {
    return XnSoundPipeChannel::StreamerCallback(buffer, static_cast<int32_t>(bytes), pipe);
  });
}

// With the pipe channel forgotten, Play returns false until SetChannelInfo supplies another. Pause
// leaves it in place.
void CSprocketsChannel::Stop() {
  mDevice->Stop(mIndex);
  mPipeChannel = nullptr;
}

void CSprocketsChannel::Pause() { mDevice->Pause(mIndex); }
void CSprocketsChannel::Restart() { mDevice->Restart(mIndex); }

bool CSprocketsChannel::SetVolume(float gain) {
  if (mIndex >= mDevice->StreamCount()) return false;
  mDevice->SetGain(mIndex, gain);
  // Reads the gain back, so a value the device did not take as given counts as a failure.
  return mDevice->Gain(mIndex) == gain;
}

bool CSprocketsChannel::GetDescription() { return mDevice->HasSource(mIndex); }

void CSprocketsChannel::Cleanup() {
  mDevice->ClearSource(mIndex);
  mChunk = 0;
}

void CSprocketsChannel::SetPosition(const float position[3], const float velocity[3]) {
  for (int i = 0; i < 3; ++i) mPosition[i] = position[i], mVelocity[i] = velocity[i];
}

// ---- module ----

CSprocketsModule::~CSprocketsModule() { CSprocketsModule::Close(); }

int32_t CSprocketsModule::Init(XnSoundSystemInfo& info) {
  if (!mChannels.empty()) Close();
  XnSoundSystemModule::Init(info);
  mChannels.resize(mChannelCount);
  if (!mDevice->Open(mRate, mChannelCount)) {
    // With no channels left, ChannelAt returns null and the listener setters refuse with -1.
    mChannels.clear();
    return -1;
  }
  mListener = CSprocketsListener{};
  mPositional.assign(mChannelCount, 0);
  for (uint32_t i = 0; i < mChannelCount; ++i) mChannels[i] = std::make_unique<CSprocketsChannel>(mDevice.get(), i);
  mSpeakerConfig = nullptr;
  KellsUtilities::SetPoolKeepFull(true);
  {
    std::lock_guard<std::recursive_mutex> guard(KellsUtilities::MpegPoolQueueLock());
    KellsUtilities::MaintainPoolLevel();
  }
  kvl::Log("sound: %u channels", mChannelCount);
  return 0;
}

int32_t CSprocketsModule::Close() {
  // Channels go before the device closes because each channel's destructor calls ClearSource on
  // it. The module's destructor needs this too: mDevice is declared after mChannels and would
  // otherwise be destroyed first.
  mChannels.clear();
  mPositional.clear();
  mDevice->Close();
  return 0;
}

void CSprocketsModule::Tick() {
  std::lock_guard<std::recursive_mutex> guard(KellsUtilities::MpegPoolQueueLock());
  KellsUtilities::MaintainPoolLevel();
}

// A null pipe means nothing to do and returns 0. A channel without a source gets -1, so
// SetChannelInfo must have set a format before.
int32_t CSprocketsModule::StreamData(XnSoundPipeChannel* pipe) {
  if (!pipe) return 0;
  CSprocketsChannel* channel = ChannelAt(pipe->GetIndex());
  if (!channel || !mDevice->HasSource(channel->mIndex)) return -1;
  channel->Play();
  return 0;
}

int32_t CSprocketsModule::StopChannel(uint32_t index) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return -1;
  channel->Stop();
  return 0;
}

int32_t CSprocketsModule::PauseChannel(uint32_t index) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return -1;
  channel->Pause();
  return 0;
}

int32_t CSprocketsModule::RestartChannel(uint32_t index) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return -1;
  channel->Restart();
  return 0;
}

int32_t CSprocketsModule::StopAll() {
  for (auto& channel : mChannels)
    if (channel) channel->Stop();
  return 0;
}

int32_t CSprocketsModule::PauseAll() {
  for (auto& channel : mChannels)
    if (channel) channel->Pause();
  return 0;
}

int32_t CSprocketsModule::RestartAll() {
  for (auto& channel : mChannels)
    if (channel) channel->Restart();
  return 0;
}

int32_t CSprocketsModule::SetChannelVolume(uint32_t index, XnSoundSampleInfo& info) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return -1;
  // Volume 127 becomes a gain of 1.0, and 64 about 0.5.
  return channel->SetVolume(static_cast<float>(info.mVolume) / 127.0f) ? 0 : -1;
}

int32_t CSprocketsModule::GetPosition(uint32_t index, XnSoundPosition*) { return ChannelAt(index) ? 0 : -1; }

int32_t CSprocketsModule::SetSpeakerConfig(void* config) {
  if (!ListenerGuard()) return -1;
  mSpeakerConfig = config;
  return 0;
}

// The pans are left alone, since PanRule reads the listener's position and directions but not the
// velocity.
int32_t CSprocketsModule::SetListenerVelocity(XnSoundPosition* velocity) {
  if (!ListenerGuard()) return -1;
  Copy3(mListener.mVelocity, velocity);
  ++mListener.mChanges;
  return 0;
}

int32_t CSprocketsModule::SetListenerPosition(XnSoundPosition* position) {
  if (!ListenerGuard()) return -1;
  Copy3(mListener.mPosition, position);
  ++mListener.mChanges;
  RepanPositional();
  return 0;
}

int32_t CSprocketsModule::SetListenerDirection(XnSoundPosition* front, XnSoundPosition* top) {
  if (!ListenerGuard()) return -1;
  Copy3(mListener.mFront, front);
  Copy3(mListener.mTop, top);
  ++mListener.mChanges;
  RepanPositional();
  return 0;
}

// r is top cross front, the axis between the ears: front (0,0,1) and top (0,1,0) give (1,0,0). c
// is the cosine between that axis and the direction to the source, so the vectors need not have
// unit length. With c = 0.5 the left gain is 0.65 and the right stays 1.
void CSprocketsModule::PanRule(const float p[3], const CSprocketsListener& listener, float& left, float& right) {
  const float* f = listener.mFront;
  const float* t = listener.mTop;
  const double r[3] = {double(t[1]) * f[2] - double(t[2]) * f[1], double(t[2]) * f[0] - double(t[0]) * f[2],
                       double(t[0]) * f[1] - double(t[1]) * f[0]};
  const double v[3] = {double(p[0]) - listener.mPosition[0], double(p[1]) - listener.mPosition[1],
                       double(p[2]) - listener.mPosition[2]};
  const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  const double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  left = right = 1.0f;
  if (rl == 0 || vl == 0) return;
  const double c = (v[0] * r[0] + v[1] * r[1] + v[2] * r[2]) / (vl * rl);
  // Rounding can carry the cosine just past 1 either way; these two branches hold the far side at
  // 0.3.
  if (c < -1) {
    right = 0.3f;
    return;
  }
  if (c > 1) {
    left = 0.3f;
    return;
  }
  const float g = static_cast<float>(1.0 - 0.7 * std::fabs(c));
  if (c > 0) left = g;
  if (c < 0) right = g;
}

// Falls back to full gain on both sides when a condition fails, which also clears the pan of an
// earlier positional sound.
void CSprocketsModule::Repan(uint32_t index) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return;
  float left = 1.0f, right = 1.0f;
  if (kvl::gPortSoundPan && channel->mMono && IsPositional(index)) PanRule(channel->mPosition, mListener, left, right);
  mDevice->SetPan(index, left, right);
}

void CSprocketsModule::RepanPositional() {
  for (uint32_t i = 0; i < mChannels.size(); ++i)
    if (IsPositional(i)) Repan(i);
}

// Each field that is applied or passed over has its bit cleared in mValid, and a bit left at the
// end makes the result -1. A failure is noted rather than returned at once, so the remaining
// fields are still handled.
int32_t CSprocketsModule::SetChannelInfo(uint32_t index, XnSoundPipeChannel* pipe, XnSoundSampleInfo& info) {
  CSprocketsChannel* channel = ChannelAt(index);
  if (!channel) return -1;
  bool failed = false;
  if ((info.mSampleFlags & kSampleFlagNew) && pipe) {
    mPositional[index] = 0;
    channel->mPipeChannel = pipe;
    const XnSampleHeader& header = pipe->GetSampleHeader();
    if (!channel->SetDescription(header)) failed = true;
    channel->mMono = !(header.mFlags & kSampleStereo);
  }
  if (info.Has(kInfoVolume)) {
    if (!channel->SetVolume(static_cast<float>(info.mVolume) / 127.0f)) failed = true;
    info.mValid &= ~kInfoVolume;
  }
  info.mValid &= ~kInfoFrequency;
  if (info.Has(kInfoPosition) || info.Has(kInfoVelocity)) {
    const float zero[3] = {};
    const bool positional =
        channel->mMono && (info.mSampleFlags & kSampleFlag3D) && info.Has(kInfoPosition) && info.mPosition;
    if (positional) {
      Copy3(channel->mPosition, info.mPosition);
    } else {
      channel->SetPosition(zero, zero);
      // Nothing reads a velocity; it is kept only when it comes without a position.
      if (!info.Has(kInfoPosition) && info.Has(kInfoVelocity)) Copy3(channel->mVelocity, info.mVelocity);
    }
    // The mark must be set before Repan, which asks IsPositional.
    mPositional[index] = positional ? 1 : 0;
    Repan(index);
    info.mValid &= ~(kInfoPosition | kInfoVelocity);
  }
  info.mValid &= ~(kInfoDistance | kInfoPitch);
  return failed || info.mValid ? -1 : 0;
}
