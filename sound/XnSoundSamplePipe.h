// The chain of sample pipes below a channel, the request record that travels down it, and the
// per-class caches of spare pipe objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sound/XnSoundPosition.h"

namespace Bank {
class CBank;
}
class XnSoundSamplePipe;

// Guards every class's cache of spare objects; made on first use and never destroyed.
std::mutex& SoundPoolLock();

struct XnSoundCacheCounts {
  void* mFirst = nullptr;
  uint32_t mCurrent = 0, mHigh = 0, mLow = 0, mTotal = 0, mLevel = 10;
};

// Spare objects of one class, linked through their own first bytes while they rest.
template <class T>
class XnSoundCache {
 public:
  static XnSoundCacheCounts& Counts() {
    static XnSoundCacheCounts counts;
    return counts;
  }
  static void* Allocate(size_t size) {
    if (size != sizeof(T)) return ::operator new(size ? size : 1);
    {
      std::lock_guard<std::mutex> guard(SoundPoolLock());
      XnSoundCacheCounts& c = Counts();
      if (c.mFirst) {
        void* p = c.mFirst;
        c.mFirst = *static_cast<void**>(p);
        --c.mCurrent;
        if (c.mCurrent < c.mLow) c.mLow = c.mCurrent;
        ++c.mTotal;
        return p;
      }
    }
    return ::operator new(size);
  }
  static void Free(void* p, size_t size) {
    if (!p) return;
    if (size != sizeof(T)) {
      ::operator delete(p);
      return;
    }
    std::lock_guard<std::mutex> guard(SoundPoolLock());
    XnSoundCacheCounts& c = Counts();
    *static_cast<void**>(p) = c.mFirst;
    c.mFirst = p;
    ++c.mCurrent;
    if (c.mCurrent > c.mHigh) c.mHigh = c.mCurrent;
  }
  // Gives every spare back to the heap; answers how many there were.
  static uint32_t ClearCache() {
    std::lock_guard<std::mutex> guard(SoundPoolLock());
    XnSoundCacheCounts& c = Counts();
    uint32_t freed = 0;
    while (c.mFirst) {
      void* p = c.mFirst;
      c.mFirst = *static_cast<void**>(p);
      ::operator delete(p);
      ++freed;
    }
    c.mCurrent = 0;
    c.mTotal = 0;
    return freed;
  }
  static void TopUp() {
    std::lock_guard<std::mutex> guard(SoundPoolLock());
    XnSoundCacheCounts& c = Counts();
    uint32_t spares = 0;
    for (void* p = c.mFirst; p; p = *static_cast<void**>(p)) ++spares;
    while (spares < c.mLevel) {
      void* p = ::operator new(sizeof(T));
      *static_cast<void**>(p) = c.mFirst;
      c.mFirst = p;
      ++spares;
      ++c.mCurrent;
    }
    if (c.mCurrent > c.mHigh) c.mHigh = c.mCurrent;
    if (c.mLow == 0) c.mLow = c.mCurrent;
  }
  static void SetLevel(uint32_t level) {
    std::lock_guard<std::mutex> guard(SoundPoolLock());
    Counts().mLevel = level;
  }
};

#define XN_SOUND_CACHED(T)                                                                   \
  static void* operator new(size_t size) { return XnSoundCache<T>::Allocate(size); }         \
  static void operator delete(void* p, size_t size) { XnSoundCache<T>::Free(p, size); }

struct XnSoundDistance {
  float mMinDistance, mMaxDistance, mRolloff;
};

struct XnSoundReverbInfo {
  uint32_t mWords[8] = {};
  float mFloats[4] = {0.25f, 0.5f, 0.0f, 1.0f};
};

struct XnSoundVolumeControl {
  float* mLevels = nullptr;
  uint32_t mCount = 0;
  float GetVolume(uint32_t i) const { return mLevels[i]; }
};

class XnSndCallback {
 public:
  virtual ~XnSndCallback() = default;
  virtual void SoundCallback(uint32_t handle, void* userData) {}
  virtual void CompletedCallback(void*, void*, int) {}
};

// Validity bits of the request record.
enum : uint32_t {
  kInfoPosition = 0x01,
  kInfoVolume = 0x02,
  kInfoUserId = 0x04,
  kInfoBank = 0x08,
  kInfoPan = 0x10,
  kInfoPitch = 0x20,
  kInfoLoopCount = 0x40,
  kInfoNumber = 0x80,
  kInfoDistance = 0x200,
  kInfoPriority = 0x400,
  kInfoCallback = 0x800,
  kInfoUserData = 0x1000,
  kInfoCompletedCallback = 0x2000,
  kInfoStreamingBufferSize = 0x8000,
  kInfoVolumeControl = 0x40000,
  kInfoReverb = 0x100000,
  kInfoFrequency = 0x400000,
  kInfoVelocity = 0x800000,
};

// Sample flag: the codec jumps to the end of its data.
constexpr uint32_t kSampleFlagEndNow = 0x4000;

class XnSoundSampleInfo {
 public:
  void SetNumber(uint32_t n) { mNumber = n, mValid |= kInfoNumber; }
  void SetBank(Bank::CBank* bank) { mBank = bank, mValid |= kInfoBank; }
  void SetUserId(uint32_t id) { mUserId = id, mValid |= kInfoUserId; }
  void SetVolume(uint32_t v) { mVolume = v, mValid |= kInfoVolume; }
  void SetFrequency(float f) { mFrequency = f, mValid |= kInfoFrequency; }
  void SetPitch(int32_t p) { mPitch = p, mValid |= kInfoPitch; }
  void SetPriority(uint32_t p) { mPriority = p, mValid |= kInfoPriority; }
  void SetLoopCount(uint32_t n) { mLoopCount = n, mValid |= kInfoLoopCount; }
  void SetCallback(XnSndCallback* c) { mCallback = c, mValid |= kInfoCallback; }
  void SetCompletedCallback(XnSndCallback* c) { mCompletedCallback = c, mValid |= kInfoCompletedCallback; }
  void SetUserData(void* d) { mUserData = d, mValid |= kInfoUserData; }
  void SetPan(uint32_t p) { mPan = p, mValid |= kInfoPan; }
  void SetStreamingBufferSize(uint32_t s) { mStreamingBufferSize = s, mValid |= kInfoStreamingBufferSize; }
  void SetVolumeControl(const XnSoundVolumeControl& c, uint32_t mask) {
    mVolumeControl = c, mVolumeControlMask = mask, mValid |= kInfoVolumeControl;
  }
  void SetDistance(const XnSoundDistance& d) { mDistance = d, mValid |= kInfoDistance; }
  void SetReverb(const XnSoundReverbInfo& r) { mReverb = r, mValid |= kInfoReverb; }
  void SetPosition(XnSoundPosition* p) {
    if (p && p->Valid()) mPosition = p, mValid |= kInfoPosition;
  }
  void SetVelocity(XnSoundPosition* p) {
    if (p && p->Valid()) mVelocity = p, mValid |= kInfoVelocity;
  }
  bool Has(uint32_t bit) const { return (mValid & bit) != 0; }

  uint32_t mNumber = 0;
  Bank::CBank* mBank = nullptr;
  uint32_t mUserId;
  uint32_t mSampleFlags = 0;
  uint32_t mStolenHandle = 0;
  uint32_t mValid = 0;
  uint32_t mRequestMask = 0;
  uint32_t mVolume;
  float mFrequency;
  int32_t mPitch;
  uint32_t mPriority = 0;
  XnSoundPosition* mPosition = nullptr;
  XnSoundPosition* mVelocity = nullptr;
  XnSoundDistance mDistance;
  uint32_t mLoopCount;
  XnSndCallback* mCallback;
  XnSndCallback* mCompletedCallback;
  void* mUserData;
  XnSoundReverbInfo mReverb;
  XnSoundVolumeControl mVolumeControl;
  uint32_t mVolumeControlMask;
  uint32_t mStreamingBufferSize;
  uint32_t mPan;
};

// The pull contract: 1 the data has ended (got may still hold bytes), 0 more will follow, -1 not
// a data source. Immediate asks a codec to report its end at once rather than once it has played.
class XnSoundSamplePipe {
 public:
  XN_SOUND_CACHED(XnSoundSamplePipe)
  XnSoundSamplePipe() = default;
  XnSoundSamplePipe(const XnSoundSamplePipe&) = delete;
  XnSoundSamplePipe& operator=(const XnSoundSamplePipe&) = delete;
  virtual ~XnSoundSamplePipe() = default;
  virtual XnSoundSamplePipe* Attatch(XnSoundSamplePipe* pipe);
  virtual void Release();
  virtual void Detatch();
  virtual XnSoundSamplePipe* FindPipe(uint32_t handle);
  virtual void GetInfo(XnSoundSampleInfo& info);
  virtual uint32_t GetSampleRate();
  virtual int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate);
  virtual void Restart() {}
  virtual int32_t SetInfo(XnSoundSampleInfo& info);
  virtual uint32_t SetHandle(uint32_t handle) { return mHandle = handle; }
  virtual void Completed(bool flag);
  virtual void SetDataStart(uint8_t* start);

  // The wrapper takes this pipe below it; returns the wrapper.
  XnSoundSamplePipe* AttachReplace(XnSoundSamplePipe* wrapper, XnSoundSamplePipe* unused = nullptr);
  XnSoundSamplePipe* GetAttached() const { return mAttached; }
  XnSoundSamplePipe* GetOwner() const { return mOwner; }
  uint32_t GetHandle() const { return mHandle; }
  // Drops the link without releasing what hung there.
  void ClearAttached() { mAttached = nullptr; }

 protected:
  XnSoundSamplePipe* mAttached = nullptr;
  XnSoundSamplePipe* mOwner = nullptr;
  uint32_t mHandle = 0;
};

class XnSoundUserCallback : public XnSoundSamplePipe {
 public:
  XN_SOUND_CACHED(XnSoundUserCallback)
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  void GetInfo(XnSoundSampleInfo& info) override;

 protected:
  void* mUserData = nullptr;
};

// Keeps a channel reserved for a sound until a sample is attached below it.
class _XnSoundSampleCompletedCallback : public XnSoundUserCallback {
 public:
  XN_SOUND_CACHED(_XnSoundSampleCompletedCallback)
  _XnSoundSampleCompletedCallback(XnSndCallback* completed, void* userData);
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;

 private:
  // Kept and never called: a sample that ends frees its channel without telling its owner.
  [[maybe_unused]] XnSndCallback* mCompleted;
};
