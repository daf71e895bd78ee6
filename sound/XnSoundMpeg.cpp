/*
 * Turns MPEG audio samples into decoded bytes, either from data in memory or by streaming from a
 * file. SetInfo opens the decoder and FinishOpen settles the output length; GetDataChunk then
 * pulls bytes through the virtual GetMpegBlock, which is where the file codec puts in its player.
 * The player feeds the decoder from the bank's first bytes and then from two alternating file
 * buffers, refilling each as it is used up. Player storage comes from a queue guarded by one
 * recursive lock.
 */
#include "sound/XnSoundMpeg.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "host/file_handles.h"

uint32_t XnSoundClearExitCaches() {
  return XnSoundCache<_XnSoundSampleCompletedCallback>::ClearCache() + XnSoundCache<_XnSoundSampleCallback>::ClearCache() +
         XnSoundCache<XnSoundUserCallback>::ClearCache() + XnSoundCache<_XnSoundSampleMPEG2>::ClearCache() +
         XnSoundCache<_XnSoundSampleMPEG2File>::ClearCache() + XnSoundCache<CMpegBase>::ClearCache();
}

// ---- file player ----

int32_t CMpegMacFilePlayerUnpooled::Open(wml::FileSystem::CFile* file, uint32_t dataStart, uint32_t dataSize,
                                         const uint8_t* firstBytes) {
  mFile = file;
  mDataStart = dataStart;
  mDataSize = dataSize;
  mFirstBytes = firstBytes;
  mFirstBytesSize = dataSize < kReadSize ? dataSize : kReadSize;
  mCurrent = 2;
  mPosition = 0;
  mLastCount = 0;
  mStatus = 0;
  mFileReference = file ? file->GetMacFileReference() : -1;
  mOpen = true;
  mFilePosition = dataStart + kReadSize;
  uint8_t header[4];
  ReadBuffered(header, 4);
  const uint32_t value = static_cast<uint32_t>(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
  if (ProcessHeader(value) != 0) return -1;
  OpenSynth();
  mOutputRead = mOutputHave = 0;
  mOutputPosition = 0;
  mFramesDecoded = 0;
  SetStreamLength(dataSize);
  CountFileFrames();
  // This comes last because the header read moved mPosition to 4 and the frame count may have
  // overwritten mBuffer[0].
  SeekBits(0);
  return 0;
}

void CMpegMacFilePlayerUnpooled::CountFileFrames() {
  // The headers are read as the player reads the stream: the bank's first bytes, then the file a
  // buffer at a time (the first buffer is filled again when the stream starts).
  uint32_t chunkStart = 0, chunkCount = 0;
  auto byteAt = [&](uint32_t at, uint8_t& byte) {
    if (at < kReadSize) {
      byte = mFirstBytes && at < mFirstBytesSize ? mFirstBytes[at] : 0;
      return true;
    }
    // With chunkCount 0 the first access past the bank's bytes loads a chunk. A header may
    // straddle two: with 8192 to 16383 loaded, a header at 16382 takes two bytes from there, then
    // byte 16384 starts a new chunk.
    if (at < chunkStart || at - chunkStart >= chunkCount) {
      const uint32_t count = kvl::ReadFileReference(mFileReference, mDataStart + at, mBuffer[0], kReadSize);
      if (count == 0xFFFFFFFFu) return false;
      if (count == 0) {  // a file shorter than its sample reads as zeros, which no header passes
        byte = 0;
        return true;
      }
      chunkStart = at;
      chunkCount = count;
    }
    byte = mBuffer[0][at - chunkStart];
    return true;
  };
  CountFrames(mDataSize, [&](uint32_t at, uint32_t& header) {
    uint8_t b[4];
    for (uint32_t i = 0; i < 4; ++i)
      if (!byteAt(at + i, b[i])) return false;
    header = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return true;
  });
}

// Copies across buffer ends and returns the full count, since missing data is filled with zeros.
// Four bytes asked for at position 8190 take two from this buffer and two from the next, leaving
// mPosition at 2.
uint32_t CMpegMacFilePlayerUnpooled::ReadBuffered(uint8_t* destination, uint32_t bytes) {
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t n = kReadSize - mPosition;
    if (n > bytes - done) n = bytes - done;
    if (mCurrent == 2) {
      // The bank keeps only the sample's first bytes; past them the stream reads as zeros.
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = mPosition + i;
        destination[done + i] = mFirstBytes && at < mFirstBytesSize ? mFirstBytes[at] : 0;
      }
    } else {
      std::memcpy(destination + done, mBuffer[mCurrent] + mPosition, n);
    }
    done += n;
    mPosition += n;
    // A used-up buffer is switched at once, even when the request is already met, so mPosition
    // stays below 8192 between calls.
    if (mPosition < kReadSize) break;
    const int left = mCurrent;
    mCurrent = NextBuffer();
    mPosition = 0;
    if (mLastCount == kReadSize) {
      // Stay one buffer ahead; the bank's first-bytes buffer is never written.
      RequestBuffer(left == 2 ? 1 : left);
    } else {
      // When a short load of 5000 bytes becomes current, its last 3192 bytes are cleared; after a
      // failed load mLastCount is 0 and the whole buffer is zeroed.
      std::memset(mBuffer[mCurrent] + mLastCount, 0, kReadSize - mLastCount);
    }
  }
  return bytes;
}

// Reads before returning, whatever synchronous says. mStatus ends as 0 after a full buffer, -39
// after a short one and -51 after a failure; a positive value refuses the load. A failed read
// leaves mFilePosition where it was.
void CMpegMacFilePlayerUnpooled::RequestBuffer(int index, bool synchronous) {
  if (mStatus > 0) {
    KellsUtilities::UDebug("tried to load buffer before previous load completed");
    return;
  }
  const uint32_t count = kvl::ReadFileReference(mFileReference, mFilePosition, mBuffer[index], kReadSize);
  if (count == 0xFFFFFFFFu) {
    mLastCount = 0;
    mStatus = -51;
    return;
  }
  mFilePosition += count;
  mLastCount = count;
  mStatus = count < kReadSize ? -39 : 0;
}

void CMpegMacFilePlayerUnpooled::SeekBits(uint32_t byteOffset) {
  mBitPos = 0;
  mNextFrameBit = 0;
  mPosition = 0;
  if (byteOffset == 0) {
    mCurrent = 2;
    mLastCount = 0;
    mStatus = 0;
    mFilePosition = mDataStart + kReadSize;
    if (mOutputLength > kReadSize) RequestBuffer(0);
    return;
  }
  mCurrent = 0;
  mStatus = 0;
  // Loading starts exactly at the offset, which lets mPosition be 0. With full reads and offset
  // 20000, mBuffer[0] holds 20000 to 28191 and mBuffer[1] continues at 28192.
  mFilePosition = mDataStart + byteOffset;
  RequestBuffer(0);
  if (byteOffset + kReadSize < mOutputLength) RequestBuffer(1);
}

// Copies the whole frame into mFrameArea because it may span two read buffers. mData and mSize
// then describe this frame alone, so the bit positions restart at 0.
int32_t CMpegMacFilePlayerUnpooled::DecodeHeader() {
  uint8_t header[4];
  ReadBuffered(header, 4);
  const uint32_t value = static_cast<uint32_t>(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
  if (ProcessHeader(value) != 0 || mFrameLength + 4 > sizeof mFrameArea) return -1;
  ReadBuffered(mFrameArea, mFrameLength);
  std::memset(mFrameArea + mFrameLength, 0, 4);
  mData = mFrameArea;
  mSize = mFrameLength + 4;
  mBitPos = 0;
  mNextFrameBit = 0;
  return 0;
}

int32_t CMpegMacFilePlayerUnpooled::GetHeader() {
  uint8_t header[4];
  ReadBuffered(header, 4);
  ProcessHeader(static_cast<uint32_t>(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3]);
  return 0;
}

// ---- pool ----

namespace KellsUtilities {

// Recursive because operator new, ClearPool and MaintainPoolLevel hold it while calling Add or
// Remove, which lock it again.
std::recursive_mutex& MpegPoolQueueLock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

uint32_t gPoolTarget = 10;
bool gPoolKeepFull = false;

void SetPoolKeepFull(bool on) { gPoolKeepFull = on; }

void UInterruptSafeQueue::Add(UPoolElement* element) {
  std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
  element->mNext = nullptr;
  if (mTail)
    mTail->mNext = element;
  else
    mHead = element;
  mTail = element;
  ++mSize;
}

// Returns true only if the element was still queued; callers reuse or delete it only then.
bool UInterruptSafeQueue::Remove(UPoolElement* element) {
  std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
  UPoolElement* previous = nullptr;
  for (UPoolElement* e = mHead; e; previous = e, e = e->mNext) {
    if (e != element) continue;
    (previous ? previous->mNext : mHead) = e->mNext;
    if (mTail == e) mTail = previous;
    e->mNext = nullptr;
    --mSize;
    return true;
  }
  return false;
}

// Inverse of GetData, valid only for a pointer to the start of an element's mStorage. The 16-byte
// alignment puts that storage 16 bytes into the element.
UPoolElement* UInterruptSafeQueue::GetElementFromDataPointer(void* data) {
  return reinterpret_cast<UPoolElement*>(static_cast<unsigned char*>(data) - offsetof(UPoolElement, mStorage));
}

static_assert(sizeof(CMpegFilePlayer) == sizeof(CMpegMacFilePlayerUnpooled), "a pooled player fits its element");

UPoolElement* MakeNewPoolElement() {
  auto* e = new UPoolElement;
  std::memset(e->mStorage, 0, sizeof e->mStorage);
  return e;
}

UInterruptSafeQueue& CMpegFilePlayer::Queue() {
  static UInterruptSafeQueue* queue = new UInterruptSafeQueue;
  return *queue;
}

// Runs before operator delete and saves the status outside mStorage, where it outlives the player.
// It finds the element from this, so a player must live in pool storage and not on the stack.
CMpegFilePlayer::~UPooled() {
  UInterruptSafeQueue::GetElementFromDataPointer(this)->mWord = static_cast<uint32_t>(mStatus);
}

// mWord is a signed status kept unsigned: -39 is stored as 0xFFFFFFD9 and still counts as
// available, while a positive status does not.
bool CMpegFilePlayer::IsPoolObjectAvailable(const UPoolElement* element) {
  return static_cast<int32_t>(element->mWord) <= 0;
}

// Takes the first available queued element or makes a new one, so gPoolTarget does not limit how
// many players exist.
void* CMpegFilePlayer::operator new(size_t size) {
  if (size != sizeof(CMpegFilePlayer)) return ::operator new(size);
  std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
  UInterruptSafeQueue& q = Queue();
  for (UPoolElement* e = q.GetHead(); e; e = UInterruptSafeQueue::GetNext(e))
    if (IsPoolObjectAvailable(e) && q.Remove(e)) return UInterruptSafeQueue::GetData(e);
  return UInterruptSafeQueue::GetData(MakeNewPoolElement());
}

void CMpegFilePlayer::operator delete(void* p, size_t size) {
  if (!p) return;
  if (size != sizeof(CMpegFilePlayer)) {
    ::operator delete(p);
    return;
  }
  Queue().Add(UInterruptSafeQueue::GetElementFromDataPointer(p));
}

void CMpegFilePlayer::ClearPool(bool force) {
  UInterruptSafeQueue& q = Queue();
  if (force) {
    // Repeats until the queue is empty, taking the lock afresh each round so that other threads
    // can use the queue in between.
    for (;;) {
      std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
      UPoolElement* head = q.GetHead();
      if (!head) return;
      if (IsPoolObjectAvailable(head) && q.Remove(head)) delete head;
    }
  }
  std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
  for (UPoolElement* e = q.GetHead(); e;) {
    // Fetched first, because Remove clears mNext and delete frees the element.
    UPoolElement* next = UInterruptSafeQueue::GetNext(e);
    if (IsPoolObjectAvailable(e) && q.Remove(e)) delete e;
    e = next;
  }
}

// From 7 elements with a target of 10, one call reaches 8, or 10 with keep-full. From 12 it goes
// down to 11, or to 10 with keep-full, if enough are available.
void MaintainPoolLevel() {
  std::lock_guard<std::recursive_mutex> guard(MpegPoolQueueLock());
  UInterruptSafeQueue& q = CMpegFilePlayer::Queue();
  while (q.GetSize() < gPoolTarget) {
    q.Add(MakeNewPoolElement());
    if (!gPoolKeepFull) break;
  }
  for (UPoolElement* e = q.GetHead(); e && q.GetSize() > gPoolTarget;) {
    UPoolElement* next = UInterruptSafeQueue::GetNext(e);
    if (CMpegFilePlayer::IsPoolObjectAvailable(e) && q.Remove(e)) {
      delete e;
      if (!gPoolKeepFull) break;
    }
    e = next;
  }
}

}  // namespace KellsUtilities

// ---- codec over data in memory ----

_XnSoundSampleMPEG2::_XnSoundSampleMPEG2(const XnSampleHeader& header, XnRefRelease* reference)
    : XnSoundSampleCodec(header, reference) {
  if (header.mFlags & kSampleDecodedLength) {
    mLengthKnown = 1;
    mOutputLength = header.mDecodedLength;
  }
}

_XnSoundSampleMPEG2::~_XnSoundSampleMPEG2() {
  delete mDecoder;
  mDecoder = nullptr;
}

int32_t _XnSoundSampleMPEG2::OpenMpegFile() {
  if (mDecoder) return 0;
  mDecoder = new CMpegBase;
  if (mDecoder->Open(mDataStart, mDataSize) != 0) return -1;
  return FinishOpen();
}

int32_t _XnSoundSampleMPEG2::FinishOpen() {
  CMpegBase* d = Decoder();
  if (!d) return -1;
  if (!mLengthKnown) mOutputLength = d->OutputLength();
  const uint32_t codecRate = GetSampleRate();
  const uint32_t streamRate = d->SampleRate();
  if (codecRate != streamRate) {
    SetSampleRate(streamRate);
    if (streamRate == 0) return -1;
    // Scales the length to the stream's rate: a codec rate of 44100 over a stream rate of 22050
    // gives 2, so 100006 bytes become 50003 and then 50002 to stay even.
    const uint32_t ratio = CvtDblUl(static_cast<double>(codecRate) / streamRate);
    if (ratio == 0) return -1;
    mOutputLength = (mOutputLength / ratio) & ~1u;
  }
  // An empty sample fails here; GetDataChunk's unsigned subtraction needs mPosition to be no
  // greater than mOutputLength.
  return mPosition < mOutputLength ? 0 : -1;
}

void _XnSoundSampleMPEG2::DropLayer1Start() {
  CMpegBase* d = Decoder();
  if (!d || d->Layer() != 1) return;
  uint8_t scratch[768];
  GetMpegBlock(scratch, sizeof scratch);
}

int32_t _XnSoundSampleMPEG2::SetInfo(XnSoundSampleInfo& info) {
  if (OpenMpegFile() != 0) return -1;
  if (info.Has(kInfoLoopCount) || info.Has(kInfoCallback)) DropLayer1Start();
  return 0;
}

void _XnSoundSampleMPEG2::Restart() {
  mPosition = 0;
  if (mDecoder) mDecoder->Reset();
  DropLayer1Start();
}

uint32_t _XnSoundSampleMPEG2::GetMpegBlock(void* buffer, uint32_t bytes) {
  return mDecoder ? mDecoder->Read(buffer, bytes) : 0;
}

void _XnSoundSampleMPEG2::CloseMpegFile() {
  if (mDecoder) mDecoder->Close();
  delete mDecoder;
  mDecoder = nullptr;
}

void _XnSoundSampleMPEG2::Release() {
  // Must come first, since the base Release ends by deleting this object.
  CloseMpegFile();
  XnSoundSamplePipe::Release();
}

void _XnSoundSampleMPEG2::SetDataStart(uint8_t* start) {
  mDataStart = start;
  if (mDecoder) mDecoder->SetData(start);
}

int32_t _XnSoundSampleMPEG2::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) {
  if (mEndTime) {
    got = 0;
    return IsTimeComplete() ? 1 : 0;
  }
  uint32_t want = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (want > mOutputLength - mPosition) want = mOutputLength - mPosition;
  const uint32_t made = GetMpegBlock(buffer, want);
  // What a damaged or short stream could not produce is silence, not stale bytes.
  if (made < want) {
    std::memset(static_cast<uint8_t*>(buffer) + made, 0, want - made);
    if (!mShortNoted) {
      mShortNoted = true;
      kvl::Log("sound: an MPEG audio sample could not be decoded past byte %u of %u; the rest plays as silence",
               mPosition + made, mOutputLength);
    }
  }
  // Counts the silence too, so mPosition reaches mOutputLength and the sample ends even when the
  // decoder stops early.
  got = static_cast<int32_t>(want);
  mPosition += want;
  if (mPosition < mOutputLength) return 0;
  // After the last bytes, a nonzero SetTime puts off the end and gives 0; otherwise the 1 arrives
  // together with the final data.
  return SetTime(immediate, want + kEndSlackBytes) ? 0 : 1;
}

// ---- codec streaming from the bank file ----

_XnSoundSampleMPEG2File::_XnSoundSampleMPEG2File(wml::FileSystem::CFile* file, const XnSampleHeader& header,
                                                 uint32_t dataStart, XnRefRelease* reference)
    : _XnSoundSampleMPEG2(header, reference), mFile(file), mFileDataStart(dataStart), mFirstBytes(header.mFirstBytes) {}

int32_t _XnSoundSampleMPEG2File::OpenMpegFile() {
  if (mPlayer) return 0;
  mPlayer = new KellsUtilities::CMpegFilePlayer;
  if (mPlayer->Open(mFile, mFileDataStart, mDataSize, mFirstBytes) != 0) return -1;
  return FinishOpen();
}

void _XnSoundSampleMPEG2File::Restart() {
  mPosition = 0;
  if (mPlayer) mPlayer->Reset();
}

uint32_t _XnSoundSampleMPEG2File::GetMpegBlock(void* buffer, uint32_t bytes) {
  return mPlayer ? mPlayer->Read(buffer, bytes) : 0;
}

void _XnSoundSampleMPEG2File::CloseMpegFile() {
  // Release closes the player and the destructor calls this again, so a second call has to do
  // nothing.
  if (!mPlayer) return;
  mPlayer->Close();
  delete mPlayer;  // back to the pool
  mPlayer = nullptr;
}
