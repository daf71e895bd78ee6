// MPEG audio samples: the codec over data in memory, the codec that streams from the bank file
// through a double-buffered file player, and the pool of ten players kept ready.
#pragma once

#include <cstdint>
#include <mutex>

#include "sound/CMpegBase.h"
#include "sound/XnSoundCodec.h"

namespace KellsUtilities {
// Guards the player pool; recursive, made on first use and never destroyed.
std::recursive_mutex& MpegPoolQueueLock();
}  // namespace KellsUtilities

// Reads a bank sample's MPEG stream: the bank's first 8192 bytes, then the file 8192 bytes at a
// time, one buffer ahead of the decoder.
class CMpegMacFilePlayerUnpooled : public CMpegBase {
 public:
  static constexpr uint32_t kReadSize = 8192;

  void SeekBits(uint32_t byteOffset) override;
  int32_t DecodeHeader() override;
  int32_t GetHeader() override;
  int32_t Open(wml::FileSystem::CFile* file, uint32_t dataStart, uint32_t dataSize, const uint8_t* firstBytes);
  uint32_t ReadBuffered(uint8_t* destination, uint32_t bytes);
  void RequestBuffer(int index, bool synchronous = false);
  int NextBuffer() const { return mCurrent == 2 ? 0 : 1 - mCurrent; }
  int32_t Status() const { return mStatus; }

 protected:
  // The frames the sample's data hold, from every frame's header, as a stream in memory counts them.
  void CountFileFrames();

  uint8_t mBuffer[2][kReadSize];
  const uint8_t* mFirstBytes = nullptr;
  uint32_t mFirstBytesSize = 0;
  int mCurrent = 2;
  uint32_t mPosition = 0;
  int32_t mFileReference = -1;
  uint32_t mFilePosition = 0;
  uint32_t mLastCount = 0;
  int32_t mStatus = 0;
  // A frame after its header, plus the 4 bytes the bit reader may look past its end.
  uint8_t mFrameArea[kMaxFrameBytes - 4 + 4];
  wml::FileSystem::CFile* mFile = nullptr;
  uint32_t mDataStart = 0;
  uint32_t mDataSize = 0;
};

namespace KellsUtilities {

// One queued player's storage.
struct UPoolElement {
  UPoolElement* mNext = nullptr;
  uint32_t mWord = 0;  // the last read status of the player that lived here
  alignas(16) unsigned char mStorage[sizeof(CMpegMacFilePlayerUnpooled)];
};

class UInterruptSafeQueue {
 public:
  void Add(UPoolElement* element);
  bool Remove(UPoolElement* element);
  UPoolElement* GetHead() const { return mHead; }
  uint32_t GetSize() const { return mSize; }
  static void* GetData(UPoolElement* e) { return e->mStorage; }
  static UPoolElement* GetElementFromDataPointer(void* data);
  static UPoolElement* GetNext(UPoolElement* e) { return e->mNext; }

 private:
  UPoolElement* mHead = nullptr;
  UPoolElement* mTail = nullptr;
  uint32_t mSize = 0;
};

template <class T, int N>
class UPooled;

// Players whose storage comes from and goes back to the pool.
template <>
class UPooled<CMpegMacFilePlayerUnpooled, 10> : public CMpegMacFilePlayerUnpooled {
 public:
  ~UPooled() override;
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  static bool IsPoolObjectAvailable(const UPoolElement* element);
  static void ClearPool(bool force);
  static void ReportPoolStatistics() {}
  static UInterruptSafeQueue& Queue();
};

using CMpegFilePlayer = UPooled<CMpegMacFilePlayerUnpooled, 10>;

extern uint32_t gPoolTarget;
extern bool gPoolKeepFull;
void SetPoolKeepFull(bool on);
UPoolElement* MakeNewPoolElement();
// Grows the queue toward the target and trims idle players above it; without keep-full by one
// element at most each way.
void MaintainPoolLevel();

}  // namespace KellsUtilities

class _XnSoundSampleMPEG2 : public XnSoundSampleCodec {
 public:
  XN_SOUND_CACHED(_XnSoundSampleMPEG2)
  _XnSoundSampleMPEG2(const XnSampleHeader& header, XnRefRelease* reference);
  ~_XnSoundSampleMPEG2() override;
  virtual void SetNewDataPosition(uint32_t) {}
  virtual int32_t OpenMpegFile();
  virtual void CloseMpegFile();
  virtual uint32_t GetMpegBlock(void* buffer, uint32_t bytes);

  void Release() override;
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;
  void Restart() override;
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  void SetDataStart(uint8_t* start) override;
  void SetDataPosition(uint32_t) override {}
  int32_t FinishOpen();
  uint32_t GetOutputLength() const { return mOutputLength; }

 protected:
  // The decoder in use: the codec's own, or the file player.
  virtual CMpegBase* Decoder() { return mDecoder; }
  void DropLayer1Start();

  CMpegBase* mDecoder = nullptr;
  uint32_t mOutputLength = 0;
  uint32_t mLengthKnown = 0;
  bool mShortNoted = false;  // the log has said the sample ends early
};

class _XnSoundSampleMPEG2File : public _XnSoundSampleMPEG2 {
 public:
  XN_SOUND_CACHED(_XnSoundSampleMPEG2File)
  _XnSoundSampleMPEG2File(wml::FileSystem::CFile* file, const XnSampleHeader& header, uint32_t dataStart,
                          XnRefRelease* reference);
  ~_XnSoundSampleMPEG2File() override { _XnSoundSampleMPEG2File::CloseMpegFile(); }
  void Restart() override;
  int32_t OpenMpegFile() override;
  void CloseMpegFile() override;
  uint32_t GetMpegBlock(void* buffer, uint32_t bytes) override;

 protected:
  CMpegBase* Decoder() override { return mPlayer; }

 private:
  wml::FileSystem::CFile* mFile;
  uint32_t mFileDataStart;
  const uint8_t* mFirstBytes;
  KellsUtilities::CMpegFilePlayer* mPlayer = nullptr;
};

// At the process's end, once no sound plays: the spare callback pipes and MPEG codec objects go back
// to the heap (the other pipe classes keep theirs to the end of the process). Answers how many.
uint32_t XnSoundClearExitCaches();
