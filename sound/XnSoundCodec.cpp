/*
 * Supplies the sound data at the lower end of a chain: PCM from memory or from the bank file,
 * timed silence, and the loop and callback pipes that sit above a codec. GetDataChunk returns 1 at
 * the end of the sound and 0 before it. A PCM codec pulled with its last argument true ends
 * together with its last bytes; with false it first waits out an estimated playing time. The loop
 * and callback pipes pull with true, so the restarted or next sample follows on in the same
 * buffer.
 */
#include "sound/XnSoundCodec.h"

#include <cstring>

#include "studio/QdTime.h"

uint32_t QdTime_GetClock_wrap() { return QdTime_GetClock(); }

// ---- forwarding codec ----

XnSoundSPCodec* XnSoundSPCodec::GetCodec() { return dynamic_cast<XnSoundSPCodec*>(mAttached); }

void XnSoundSPCodec::GetInfo(XnSoundSampleInfo& info) {
  // Calls pass down the chain until a pipe answers for itself; with no codec attached they do
  // nothing or return zero.
  if (XnSoundSPCodec* c = GetCodec()) c->GetInfo(info);
}
uint32_t XnSoundSPCodec::GetSampleRate() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetSampleRate() : 0;
}
void XnSoundSPCodec::Restart() {
  if (XnSoundSPCodec* c = GetCodec()) c->Restart();
}
int32_t XnSoundSPCodec::SetInfo(XnSoundSampleInfo& info) {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->SetInfo(info) : 0;
}
uint8_t* XnSoundSPCodec::GetDataStart() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetDataStart() : nullptr;
}
void XnSoundSPCodec::SetDataPosition(uint32_t position) {
  if (XnSoundSPCodec* c = GetCodec()) c->SetDataPosition(position);
}
uint32_t XnSoundSPCodec::GetDataPosition() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetDataPosition() : 0;
}
uint32_t XnSoundSPCodec::GetDataSize() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetDataSize() : 0;
}
void XnSoundSPCodec::SetSampleRate(uint32_t rate) {
  if (XnSoundSPCodec* c = GetCodec()) c->SetSampleRate(rate);
}
uint32_t XnSoundSPCodec::GetBitRate() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetBitRate() : 0;
}
uint32_t XnSoundSPCodec::GetChannels() {
  XnSoundSPCodec* c = GetCodec();
  return c ? c->GetChannels() : 0;
}

// ---- codec base ----

XnSoundSampleCodec::XnSoundSampleCodec(const XnSampleHeader& header, XnRefRelease* reference)
    : mReference(reference), mDataSize(header.mDataSize) {
  // Held until the destructor, because mDataStart points into memory the codec does not own.
  if (mReference) mReference->AddRef();
  mDataStart = reinterpret_cast<uint8_t*>(const_cast<XnSampleHeader*>(&header)) + kSampleFileHeaderSize;
  SetSampleFormatFromHeader(header);
}

XnSoundSampleCodec::~XnSoundSampleCodec() {
  if (mReference) mReference->Release();
}

void XnSoundSampleCodec::SetSampleFormatFromHeader(const XnSampleHeader& header) {
  // This assignment wipes the rate bits, so the rate must be set after it.
  mFormat = (header.mBitsPerSample == 16 ? kFormat16Bit : kFormat8Bit) |
            ((header.mFlags & kSampleStereo) ? kFormatStereo : kFormatMono);
  SetSampleRate(header.mSampleRate);
}

void XnSoundSampleCodec::SetSampleRate(uint32_t rate) {
  mFormat &= ~(kFormat11k | kFormat22k | kFormat44k);
  // Any other rate is kept as 11k, so 32000 reads back as 11025.
  mFormat |= rate == 22050 ? kFormat22k : rate == 44100 ? kFormat44k : kFormat11k;
}

uint32_t XnSoundSampleCodec::GetSampleRate() {
  return (mFormat & kFormat22k) ? 22050 : (mFormat & kFormat44k) ? 44100 : 11025;
}

int32_t XnSoundSampleCodec::SetInfo(XnSoundSampleInfo& info) {
  if (XnSoundSamplePipe::SetInfo(info) < 0) return -1;
  if (info.mSampleFlags & kSampleFlagEndNow) mPosition = mDataSize;
  return 0;
}

bool XnSoundSampleCodec::SetTime(bool immediate, uint32_t bytes) {
  if (immediate) return false;
  // Bytes become frames, then milliseconds, plus a margin of 200. At 22050 in 16-bit stereo, 88200
  // bytes are 22050 frames or 1000 ms, so the end lies 1200 ms ahead.
  uint32_t frames = bytes;
  if (mFormat & kFormatStereo) frames /= 2;
  if (mFormat & kFormat16Bit) frames /= 2;
  const uint32_t rate = GetSampleRate();
  const uint32_t ms = rate ? frames * 1000u / rate : frames * 1000u;
  mEndTime = QdTime_GetClock_wrap() + ms + 200;
  return true;
}

bool XnSoundSampleCodec::IsTimeComplete() const { return QdTime_GetClock_wrap() >= mEndTime; }

// ---- PCM from memory ----

int32_t _XnSoundSampleWAV::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) {
  // A set end time means the data is used up; pulls then give no bytes until the clock gets there.
  if (mEndTime) {
    got = 0;
    return IsTimeComplete() ? 1 : 0;
  }
  const int32_t left = static_cast<int32_t>(mDataSize - mPosition);
  got = n < left ? n : left;
  if (got < 0) got = 0;
  if (got) std::memcpy(buffer, mDataStart + mPosition, static_cast<size_t>(got));
  mPosition += static_cast<uint32_t>(got);
  if (mPosition < mDataSize) return 0;
  // With 784 bytes left and n 4608, this pull hands over 784. An immediate caller gets 1 along
  // with them, others get 0 now and 1 once the time has passed.
  return SetTime(immediate, static_cast<uint32_t>(got) + kEndSlackBytes) ? 0 : 1;
}

// ---- PCM from the bank file ----

_XnSoundSampleWAVFile::_XnSoundSampleWAVFile(wml::FileSystem::CFile* file, const XnSampleHeader& header,
                                             uint32_t dataOffset, XnRefRelease* reference)
    : _XnSoundSampleWAV(header, reference), mFile(file), mDataOffset(dataOffset) {}

void _XnSoundSampleWAVFile::Restart() {
  mBytesRead = 0;
  if (mFile) mFile->Seek(mDataOffset, wml::FileSystem::kSeekStart);
}

int32_t _XnSoundSampleWAVFile::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) {
  if (mEndTime) {
    got = 0;
    return IsTimeComplete() ? 1 : 0;
  }
  if (!mFile) {
    got = 0;
    return SetTime(immediate, 0) ? 0 : 1;
  }
  // The file is passed in from outside and may have been moved since the last pull, so the
  // position is checked each time.
  if (static_cast<uint32_t>(mFile->GetPos()) != mDataOffset + mBytesRead)
    mFile->Seek(mDataOffset + mBytesRead, wml::FileSystem::kSeekStart);
  uint32_t count = 0;
  // Testing n before the cast matters, since a negative n would turn into a huge unsigned count.
  if (mBytesRead < mDataSize && n > 0) {
    count = mDataSize - mBytesRead;
    if (static_cast<uint32_t>(n) < count) count = static_cast<uint32_t>(n);
  }
  got = static_cast<int32_t>(count);
  if (count) mFile->Read(buffer, count);
  mBytesRead += count;
  if (static_cast<int32_t>(mFile->GetPos() - mDataOffset) < static_cast<int32_t>(mDataSize) && mBytesRead < mDataSize)
    return 0;
  return SetTime(immediate, count) ? 0 : 1;
}

// ---- timed silence ----

XnTimerCodec::XnTimerCodec(uint8_t format, uint32_t bytes) {
  // The format must be in place first, as SetTime uses it to turn bytes into time.
  mFormat = format;
  SetTime(false, bytes + kEndSlackBytes);
}

int32_t XnTimerCodec::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool) {
  got = n;
  if (n > 0) std::memset(buffer, 0, static_cast<size_t>(n));
  return IsTimeComplete() ? 1 : 0;
}

// ---- loop ----

int32_t _XnSoundCodecLoop::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool) {
  got = 0;
  // Counts the empty pulls of this call; the third one fills the rest with silence.
  int32_t empty = 0;
  while (got < n && mAttached) {
    int32_t piece = 0;
    // If the codec ends after 1000 of 4608 bytes, it is restarted and the next pass asks for 3608
    // at offset 1000, so the seam has no gap.
    const int32_t r = mAttached->GetDataChunk(static_cast<uint8_t*>(buffer) + got, n - got, piece, true);
    if (r == 1) {
      if (XnSoundSPCodec* c = GetCodec()) c->Restart();
    }
    if (piece < 0) piece = 0;
    got += piece;
    // A codec with no data at all would spin here for ever.
    if (piece == 0 && ++empty > 2) {
      std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(n - got));
      got = n;
    }
  }
  return 0;
}

uint32_t _CS__XnSoundCodecLoop::Destruct(bool freeThis) {
  const uint32_t freed = XnSoundCache<_XnSoundCodecLoop>::ClearCache();
  if (freeThis) delete this;
  return freed;
}

// ---- sample callback ----

namespace {

// Kept per thread, so a sample started from another thread is not taken for one started inside the
// callback.
thread_local _XnSoundSampleCallback* tCurrentCallback = nullptr;
thread_local int32_t tDepth = 0;

}  // namespace

int32_t& _XnSoundSampleCallback::Depth() { return tDepth; }

int32_t _XnSoundSampleCallback::SetInfo(XnSoundSampleInfo& info) {
  if (XnSoundUserCallback::SetInfo(info) < 0) return -1;
  if (info.Has(kInfoCallback)) mCallback = info.mCallback;
  return 0;
}

void _XnSoundSampleCallback::GetInfo(XnSoundSampleInfo& info) {
  XnSoundUserCallback::GetInfo(info);
  if (info.mRequestMask & kInfoCallback) info.SetCallback(mCallback);
}

bool _XnSoundSampleCallback::CallsBackIn(XnSoundSamplePipe* pipe) {
  if (!tCurrentCallback || !pipe) return false;
  // Walks down from the given pipe, at most 64 links, looking for the callback running on this
  // thread.
  for (int i = 0; i < 64 && pipe; ++i, pipe = pipe->GetAttached())
    if (pipe == tCurrentCallback) return true;
  return false;
}

bool _XnSoundSampleCallback::GetNextSample(uint32_t bytes) {
  XnSoundSamplePipe* ended = mAttached;
  if (!ended) return false;
  XnSoundSampleCodec* codec = dynamic_cast<XnSoundSampleCodec*>(ended);
  // The codec may hang directly below or one step further down, under a loop. Its format is read
  // now because the ended chain is released later.
  if (!codec)
    if (XnSoundSPCodec* sp = dynamic_cast<XnSoundSPCodec*>(ended))
      codec = dynamic_cast<XnSoundSampleCodec*>(sp->GetCodec());
  const uint8_t format =
      codec ? codec->GetSampleFormat() : static_cast<uint8_t>(kFormat16Bit | kFormatStereo | kFormat22k);
  // The ended chain hangs nowhere while the callback may attach the next sample here.
  mAttached = nullptr;
  // Callbacks can nest on one thread, so the outer one is put back afterwards.
  _XnSoundSampleCallback* previous = tCurrentCallback;
  tCurrentCallback = this;
  if (mCallback) mCallback->SoundCallback(mHandle, mUserData);
  tCurrentCallback = previous;
  ended->Release();
  // If the callback attached nothing, silence in the old format lasts about as long as the bytes
  // already in the buffer take to play.
  if (!mAttached) Attatch(new XnTimerCodec(format, bytes));
  return true;
}

int32_t _XnSoundSampleCallback::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool) {
  // With nothing attached the sound is over, and the 1 makes the channel release the chain.
  if (!mAttached) return 1;
  got = 0;
  // Bounds nested pulls on one thread: the 65th level gives silence instead of going deeper, and
  // both ways out lower the depth again.
  if (++tDepth > 64) {
    got = n < 0 ? 0 : n;
    if (got) std::memset(buffer, 0, static_cast<size_t>(got));
    --tDepth;
    return 0;
  }
  bool completed = false;
  while (got < n && mAttached) {
    int32_t piece = 0;
    const int32_t r = mAttached->GetDataChunk(static_cast<uint8_t*>(buffer) + got, n - got, piece, true);
    if (piece < 0) piece = 0;
    // The count includes this piece, which is not yet added to got, so a silence made here covers
    // all bytes written so far.
    if (r == 1) completed |= GetNextSample(static_cast<uint32_t>(got + piece));
    got += piece;
  }
  --tDepth;
  if (completed) Detatch();
  return 0;
}
