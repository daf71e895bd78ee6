// Channels (the top pipe of one playing sound's chain), the store that hands them out and steals
// them by priority, and the factory that builds a sample's chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "sound/XnBank.h"
#include "sound/XnSoundSamplePipe.h"

class XnSoundCore;

// The channel index above the low 26 bits, a count of sounds started on the channel below them.
class CUniqueHandle {
 public:
  static constexpr uint32_t _mBitsPerCount = 26;
  uint32_t GetIndex() const { return mValue >> _mBitsPerCount; }
  uint32_t operator++() { return ++mValue; }
  uint32_t Value() const { return mValue; }
  void SetIndex(uint32_t index) { mValue = index << _mBitsPerCount; }

  uint32_t mValue = 0;
};

// The count of channels in use; the audio thread ends sounds while the main thread starts them.
class CChannelState {
 public:
  static CChannelState& Instance();
  void AddChannel() { mChannelState.fetch_add(1); }
  void RemoveChannel() { mChannelState.fetch_sub(1); }
  operator int32_t() const { return mChannelState.load(); }

  std::atomic<int32_t> mChannelState{0};
};

constexpr uint32_t kServiceBufferSize = 4608;

class XnSoundPipeChannel : public XnSoundSamplePipe {
 public:
  XnSoundPipeChannel();
  ~XnSoundPipeChannel() override;
  using XnSoundSamplePipe::FindPipe;
  virtual XnSoundSamplePipe* FindPipe(const CUniqueHandle& handle) { return FindPipe(handle.Value()); }

  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool flag) override;
  XnSoundSamplePipe* Attatch(XnSoundSamplePipe* pipe) override;
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  // The device's pull: true while the buffer holds the next chunk, false once the sound ended.
  static bool StreamerCallback(void* buffer, int32_t n, XnSoundPipeChannel* channel);
  bool ReleasePipe(bool flag);
  XnSoundSamplePipe* GetChannelUsed() const { return mAttached; }
  void GetChannelInfo(uint32_t& used, uint32_t& priority);
  uint32_t InitChannelInfo(XnSoundSampleInfo& info, uint32_t& index);
  int32_t SetPipeInfo(uint32_t handle, XnSoundSampleInfo& info);
  uint32_t GetVolume() const;
  uint32_t ControlledBy(uint32_t mask) const { return mask & mVolumeControlMask; }
  uint32_t GetHandleValue() const { return mUniqueHandle.Value(); }
  uint32_t GetNextHandle() { return ++mUniqueHandle; }
  uint32_t GetIndex() const { return mIndex; }
  void SetIndex(uint16_t index);
  uint32_t GetPriority() const { return mPriority; }
  void SetPriority(uint32_t p) { mPriority = p; }
  uint32_t GetActualVolume() const { return mActualVolume; }
  void SetVolume(uint32_t v) { mActualVolume = v; }
  uint32_t GetSampleFlags() const { return mSampleFlags; }
  const XnSampleHeader& GetSampleHeader() const { return mHeader; }
  void SetSampleHeader(const XnSampleHeader& header) { mHeader = header; }
  void SetReserved(bool on) { mReserved = on; }
  bool IsReserved() const { return mReserved; }
  bool IsStreaming() const { return mStreaming; }
  void SetStreaming(bool on) { mStreaming = on; }
  void SetStreamingBufferSize(uint32_t s) { mStreamingBufferSize = s; }
  uint32_t GetStreamingBufferSize() const { return mStreamingBufferSize; }
  void FillServiceBuffer();
  // Held around every pull and every change of the chain; recursive, since a sentence's callback
  // starts its next sample on the channel it is pulling.
  std::recursive_mutex& Lock() { return mLock; }

 private:
  bool mReserved = false;
  bool mStreaming = false;
  uint32_t mActualVolume = 0;
  uint32_t mSampleFlags = 0;
  uint32_t mState = 0;
  uint32_t mStreamingBufferSize = 0;
  uint32_t mVolumeControlMask = 0;
  CUniqueHandle mUniqueHandle;
  uint32_t mIndex = 0;
  uint32_t mServiceResult = 0;
  XnSoundVolumeControl mVolumeControl;
  XnSampleHeader mHeader;
  uint32_t mPriority = 0;
  alignas(32) uint8_t mServiceBuffer[kServiceBufferSize];
  std::recursive_mutex mLock;
};

class CCodecFactory {
 public:
  XnSoundSamplePipe* CreateCodec(XnSoundPipeChannel* channel, XnSoundSampleInfo& info);
  XnSoundSamplePipe* CreateController(XnSoundSampleInfo& info);
  XnSoundSamplePipe* CreateCodecModifier(XnSoundSampleInfo& info, XnSampleHeader* header, XnSoundSamplePipe* pipe);
  bool GetNextSampleFromBank(XnSampleHeader** header, XnSoundSampleInfo& info);
};

class XnSoundSampleStore {
 public:
  XnSoundSampleStore(XnSoundCore* core, uint32_t maximum);
  ~XnSoundSampleStore();
  XnSoundSampleStore(const XnSoundSampleStore&) = delete;
  XnSoundSampleStore& operator=(const XnSoundSampleStore&) = delete;

  int32_t Init(uint32_t count);
  uint32_t ReleaseAllPipes();
  XnSoundPipeChannel* operator[](uint32_t index) { return &mChannels[index]; }
  // The channel whose chain carries the handle; none for a stale handle or one whose index is
  // not below the maximum.
  XnSoundPipeChannel* operator[](const CUniqueHandle& handle);
  XnSoundPipeChannel* FindChannelAndPipe(uint32_t handle, XnSoundSamplePipe** pipe);
  bool GetValidChannelIndexFromHandle(uint32_t handle, uint32_t& index);
  XnSoundSamplePipe* GetPipesFromHandle(uint32_t key, XnSoundPipeChannel** channel, XnSoundSampleInfo& info);
  XnSoundPipeChannel* GetFreeChannel(XnSoundSampleInfo& info);
  uint32_t CreateNewSample(uint32_t key, XnSoundSampleInfo& info, uint32_t& index);
  uint32_t CreateNewControl(uint32_t key, XnSoundSampleInfo& info);
  void StopAllChannels(bool flag);
  void StopAllChannelsWithVolumeControl(uint32_t mask);
  void SetNumberOfChannelsToUse(uint32_t buffers);
  uint32_t GetMaxNumberOfChannels() const { return mMaximum; }
  uint32_t GetNumberOfUsedChannels() const { return mInUse; }

 private:
  void StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag);

  XnSoundCore* mCore;
  uint32_t mMaximum;
  uint32_t mInUse = 0;
  XnSoundPipeChannel* mChannels;
  CCodecFactory mFactory;
};

// Walks the store's channels in use from the first; past the last it gives none.
class CChannelIterator {
 public:
  explicit CChannelIterator(XnSoundSampleStore& store)
      : mStore(&store), mPosition(0), mEnd(store.GetNumberOfUsedChannels()) {}
  XnSoundPipeChannel* operator++();
  operator XnSoundPipeChannel*() const { return mPosition < mEnd ? (*mStore)[mPosition] : nullptr; }

  XnSoundSampleStore* mStore;
  uint32_t mPosition;
  uint32_t mEnd;
};

class CUsedChannelIterator : public CChannelIterator {
 public:
  explicit CUsedChannelIterator(XnSoundSampleStore& store) : CChannelIterator(store) {}
};

namespace XnSoundSampleStoreSound {
// Moves the iterator on by n; 0 once it reaches its end, else the new position.
uint32_t IteratorIncrement(CChannelIterator& iterator, uint32_t n);
}  // namespace XnSoundSampleStoreSound
