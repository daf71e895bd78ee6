/*
 * Turns requests to start a sound into a chain of pipes on a channel and lets the audio device
 * pull that chain. A request without a handle claims an unused channel or steals the one of lowest
 * priority. The factory then builds a codec with optional loop and callback pipes above it and
 * gives the chain a fresh handle. Pulls enter at the channel, and an end reported from below
 * releases the chain. Pulling and starting share the channel's recursive lock. Init must run
 * before handles are given out, since it writes the channel index into them.
 */
#include "sound/XnSoundChannel.h"

#include <cstring>

#include "sound/CAudioComponent.h"
#include "sound/XnSoundCodec.h"
#include "sound/XnSoundMpeg.h"

CChannelState& CChannelState::Instance() {
  static CChannelState state;
  return state;
}

// ---- channel ----

XnSoundPipeChannel::XnSoundPipeChannel() { std::memset(mServiceBuffer, 0, sizeof mServiceBuffer); }

XnSoundPipeChannel::~XnSoundPipeChannel() {
  // Unlike ReleasePipe, this neither calls Completed nor lowers the channel count; the store's
  // destructor runs ReleasePipe on its channels in use first.
  if (mAttached) mAttached->Release();
  mAttached = nullptr;
}

void XnSoundPipeChannel::SetIndex(uint16_t index) {
  mIndex = index;
  // This also zeroes the count in the low 26 bits: index 2 gives 0x08000000, and the next
  // GetNextHandle returns 0x08000001.
  mUniqueHandle.SetIndex(index);
}

int32_t XnSoundPipeChannel::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  got = 0;
  int32_t result = 0;
  if (mAttached) {
    result = mAttached->GetDataChunk(buffer, n, got, false);
    // The clamp keeps the zero fill below inside the buffer whatever count the chain reports.
    if (got < 0) got = 0;
    if (got > n) got = n;
    if (result == 1) ReleasePipe(false);
  }
  // The device plays the whole buffer, so the rest must be silence: with n 4608 and got 1000, the
  // last 3608 bytes are cleared.
  if (n > got) std::memset(out + got, 0, static_cast<size_t>(n - got));
  return result == 1 ? 1 : 0;
}

bool XnSoundPipeChannel::StreamerCallback(void* buffer, int32_t n, XnSoundPipeChannel* channel) {
  int32_t got = 0;
  return channel->GetDataChunk(buffer, n, got, false) != 1;
}

XnSoundSamplePipe* XnSoundPipeChannel::Attatch(XnSoundSamplePipe* pipe) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  return XnSoundSamplePipe::Attatch(pipe);
}

bool XnSoundPipeChannel::ReleasePipe(bool flag) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  const bool had = mAttached != nullptr;
  if (had) {
    Completed(flag);
    // Detached before it is released: releasing it can end the last owner of the sound system,
    // whose close comes back here for the same channel.
    XnSoundSamplePipe* pipe = mAttached;
    mAttached = nullptr;
    CChannelState::Instance().RemoveChannel();
    pipe->Release();
  }
  // This runs with no pipe attached too, which frees a channel that was merely reserved. With bit
  // 0x2 clear, InitChannelInfo sets the next sound's flags and mask afresh.
  mState &= ~0x2u;
  mPriority = 0;
  mReserved = false;
  return had;
}

void XnSoundPipeChannel::GetChannelInfo(uint32_t& used, uint32_t& priority) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  // A reserved channel counts as used, so one that has been claimed but has no chain yet is not
  // handed out twice.
  used = (mReserved || mAttached) ? 1 : 0;
  priority = mPriority;
}

uint32_t XnSoundPipeChannel::InitChannelInfo(XnSoundSampleInfo& info, uint32_t& index) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  // Bit 0x2 marks a channel already set up. A further sample started on a live channel keeps the
  // first one's flags and volume mask.
  if (!(mState & 0x2)) {
    mVolumeControlMask = 0;
    mState = 0x2;
    mSampleFlags = info.mSampleFlags;
  }
  if (info.Has(kInfoPriority)) {
    mPriority = info.mPriority;
    info.mValid &= ~kInfoPriority;
  }
  if (info.Has(kInfoVolume)) mActualVolume = info.mVolume;
  if (info.Has(kInfoVolumeControl)) {
    mVolumeControl = info.mVolumeControl;
    mVolumeControlMask = info.mVolumeControlMask;
  }
  index = mUniqueHandle.GetIndex();
  return mUniqueHandle.Value();
}

int32_t XnSoundPipeChannel::SetInfo(XnSoundSampleInfo& info) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  XnSoundSamplePipe::SetInfo(info);
  if (info.Has(kInfoPriority)) mPriority = info.mPriority;
  return 0;
}

int32_t XnSoundPipeChannel::SetPipeInfo(uint32_t handle, XnSoundSampleInfo& info) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  XnSoundSamplePipe* pipe = FindPipe(handle);
  return pipe ? pipe->SetInfo(info) : -1;
}

uint32_t XnSoundPipeChannel::GetVolume() const {
  // Each of the low four mask bits multiplies in one level, and a level past the count acts as
  // 1.0. With volume 100, mask 0x3 and both levels 0.5, the result is 25.
  if (mVolumeControlMask == 0) return mActualVolume;
  double factor = 1.0;
  const uint32_t levels = mVolumeControl.mLevels ? mVolumeControl.mCount : 0;
  auto level = [&](uint32_t i) { return i < levels ? static_cast<double>(mVolumeControl.GetVolume(i)) : 1.0; };
  if (mVolumeControlMask & 0x1) factor = level(0);
  if (mVolumeControlMask & 0x2) factor *= level(1);
  if (mVolumeControlMask & 0x4) factor *= level(2);
  if (mVolumeControlMask & 0x8) factor *= level(3);
  return CvtDblUl(mActualVolume * factor);
}

void XnSoundPipeChannel::FillServiceBuffer() {
  int32_t got = 0;
  mServiceResult = GetDataChunk(mServiceBuffer, kServiceBufferSize, got, false) != 1;
}

// ---- codec factory ----

namespace {

// One critical-section count as the library keeps it; it excludes nothing.
std::atomic<int32_t> gFactoryNesting{0};

}  // namespace

bool CCodecFactory::GetNextSampleFromBank(XnSampleHeader** header, XnSoundSampleInfo& info) {
  if (!info.Has(kInfoNumber) || !info.Has(kInfoBank) || !info.mBank) return false;
  return info.mBank->RetrieveSample(header, info.mNumber);
}

XnSoundSamplePipe* CCodecFactory::CreateController(XnSoundSampleInfo& info) {
  if (!info.Has(kInfoCompletedCallback)) return nullptr;
  // The callback now belongs to the new pipe, so its bit is cleared from the request.
  info.mValid &= ~kInfoCompletedCallback;
  return new _XnSoundSampleCompletedCallback(info.mCompletedCallback, info.mUserData);
}

XnSoundSamplePipe* CCodecFactory::CreateCodecModifier(XnSoundSampleInfo& info, XnSampleHeader*, XnSoundSamplePipe* pipe) {
  if (info.Has(kInfoLoopCount) && info.mLoopCount > 1) return pipe->AttachReplace(new _XnSoundCodecLoop);
  return pipe;
}

XnSoundSamplePipe* CCodecFactory::CreateCodec(XnSoundPipeChannel* channel, XnSoundSampleInfo& info) {
  if (!channel) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(channel->Lock());
  // Failing also gives up the channel, because ReleasePipe clears the reservation made by
  // GetFreeChannel; otherwise the channel would go on counting as used.
  auto fail = [&]() -> XnSoundSamplePipe* {
    // Inside a sentence's callback on this channel the running callback pipe must survive.
    if (!_XnSoundSampleCallback::CallsBackIn(channel)) channel->ReleasePipe(false);
    return nullptr;
  };
  XnSampleHeader* header = nullptr;
  // The order matters: the bank is asked only once number and bank are known to be present, and
  // the header is read only after the bank has supplied it.
  if (!info.Has(kInfoNumber) || info.mNumber == 0 || !info.Has(kInfoBank) || !info.mBank ||
      !info.mBank->RetrieveSample(&header, info.mNumber) || !header || header->mDataSize == 0)
    return fail();
  const uint32_t priority = channel->GetPriority();
  channel->SetSampleHeader(*header);
  channel->SetPriority(priority);
  if (info.Has(kInfoStreamingBufferSize)) channel->SetStreamingBufferSize(info.mStreamingBufferSize);

  Bank::CBank& bank = *info.mBank;
  XnSoundSamplePipe* top = nullptr;
  ++gFactoryNesting;
  // Streaming banks need a file offset just past the sample's header, while the codecs for banks
  // in memory find their data from the header's own address.
  if ((header->mFlags & kSampleMpeg) && bank.IsStreaming()) {
    top = new _XnSoundSampleMPEG2File(bank, *header, bank.GetSamplePosition(info.mNumber) + kSampleFileHeaderSize,
                                      bank.GetBankAsRefRelease());
  } else if (header->mFlags & kSampleMpeg) {
    top = new _XnSoundSampleMPEG2(*header, bank.GetBankAsRefRelease());
  } else if (bank.IsStreaming()) {
    top = new _XnSoundSampleWAVFile(bank, *header, bank.GetSamplePosition(info.mNumber) + kSampleFileHeaderSize,
                                    bank.GetBankAsRefRelease());
  } else {
    top = new _XnSoundSampleWAV(*header, bank.GetBankAsRefRelease());
  }
  --gFactoryNesting;
  if (!top) return fail();
  // The loop goes on before the callback, so a pull passes from callback to loop to codec.
  if (info.Has(kInfoLoopCount) && info.mLoopCount > 1) top = top->AttachReplace(new _XnSoundCodecLoop);
  if (info.Has(kInfoCallback)) {
    top = top->AttachReplace(new _XnSoundSampleCallback(info.mCallback));
    info.mValid &= ~kInfoCallback;
  }
  // A new count for each chain keeps handles of earlier sounds on this channel from matching it.
  top->SetHandle(channel->GetNextHandle());
  // The chain is not on the channel yet, so releasing the channel would not reach it and it must
  // be released here.
  if (top->SetInfo(info) < 0) {
    top->Release();
    return fail();
  }
  channel->SetStreaming(bank.IsStreaming());
  return top;
}

// ---- store ----

XnSoundSampleStore::XnSoundSampleStore(XnSoundCore* core, uint32_t maximum)
    : mCore(core), mMaximum(maximum), mChannels(new XnSoundPipeChannel[maximum ? maximum : 1]) {}

XnSoundSampleStore::~XnSoundSampleStore() {
  uint32_t i = 0;
  // The body runs once even when no channel is in use; the constructor allocates at least one, so
  // index 0 exists.
  do mChannels[i].ReleasePipe(false);
  while (++i < mInUse);
  delete[] mChannels;
}

int32_t XnSoundSampleStore::Init(uint32_t count) {
  mInUse = count < mMaximum ? count : mMaximum;
  // All channels up to the maximum get an index, not just those in use, because
  // SetNumberOfChannelsToUse can raise the number later.
  for (uint32_t i = 0; i < mMaximum; ++i) mChannels[i].SetIndex(static_cast<uint16_t>(i));
  return 0;
}

uint32_t XnSoundSampleStore::ReleaseAllPipes() {
  uint32_t released = 0;
  uint32_t i = 0;
  do released += mChannels[i].ReleasePipe(false) ? 1 : 0;
  while (++i < mInUse);
  return released;
}

XnSoundPipeChannel* XnSoundSampleStore::operator[](const CUniqueHandle& handle) {
  XnSoundSamplePipe* pipe = nullptr;
  return FindChannelAndPipe(handle.Value(), &pipe);
}

XnSoundPipeChannel* XnSoundSampleStore::FindChannelAndPipe(uint32_t handle, XnSoundSamplePipe** pipe) {
  // The high bits pick the channel, so no search over channels is needed: 0x08000003 gives index
  // 2. FindPipe then rejects a handle that the chain no longer carries.
  const uint32_t index = handle >> CUniqueHandle::_mBitsPerCount;
  if (index >= mMaximum) return nullptr;
  XnSoundPipeChannel& channel = mChannels[index];
  std::lock_guard<std::recursive_mutex> guard(channel.Lock());
  XnSoundSamplePipe* found = channel.FindPipe(handle);
  if (pipe) *pipe = found;
  return found ? &channel : nullptr;
}

bool XnSoundSampleStore::GetValidChannelIndexFromHandle(uint32_t handle, uint32_t& index) {
  // The index is written even for a stale handle, so the caller must look at the result before
  // using it.
  index = handle >> CUniqueHandle::_mBitsPerCount;
  return FindChannelAndPipe(handle, nullptr) != nullptr;
}

XnSoundPipeChannel* XnSoundSampleStore::GetFreeChannel(XnSoundSampleInfo& info) {
  XnSoundPipeChannel* lowest = nullptr;
  uint32_t lowestPriority = 0xFFFFFFFFu;
  uint32_t i = 0;
  do {
    XnSoundPipeChannel& channel = mChannels[i];
    std::lock_guard<std::recursive_mutex> guard(channel.Lock());
    uint32_t used = 0, priority = 0;
    channel.GetChannelInfo(used, priority);
    if (!used) {
      // Reserving under the same lock as the check stops another thread from claiming this channel
      // in between.
      channel.SetReserved(true);
      return &channel;
    }
    // The strict comparison keeps the first of equals: with priorities 5, 3, 3 the second channel
    // is the candidate.
    if (priority < lowestPriority) {
      lowestPriority = priority;
      lowest = &channel;
    }
  } while (++i < mInUse);
  // An equal priority does not steal. With a lowest priority of 3, a request of 3 gets nothing and
  // a request of 4 takes the channel.
  if (lowest && lowestPriority < info.mPriority) {
    uint32_t old = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(lowest->Lock());
      old = lowest->GetHandleValue();
    }
    // Not under the channel's lock: stopping reaches the device, whose pull takes that lock while
    // SDL holds the stream.
    StopAndReleasePipe(lowest, true);
    std::lock_guard<std::recursive_mutex> guard(lowest->Lock());
    info.mStolenHandle = old;
    lowest->SetReserved(true);
    return lowest;
  }
  return nullptr;
}

XnSoundSamplePipe* XnSoundSampleStore::GetPipesFromHandle(uint32_t key, XnSoundPipeChannel** channel,
                                                          XnSoundSampleInfo& info) {
  // A nonzero key adds to an existing chain and yields the pipe that carries it. Zero asks for a
  // new channel, and the channel itself is then the pipe to attach to. Handles never start at 0,
  // since the count is raised before it is used.
  if (key) {
    XnSoundSamplePipe* pipe = nullptr;
    XnSoundPipeChannel* found = FindChannelAndPipe(key, &pipe);
    if (found) *channel = found;
    return pipe;
  }
  XnSoundPipeChannel* free = GetFreeChannel(info);
  if (!free) return nullptr;
  free->SetPriority(info.mPriority);
  CChannelState::Instance().AddChannel();
  *channel = free;
  return free;
}

uint32_t XnSoundSampleStore::CreateNewSample(uint32_t key, XnSoundSampleInfo& info, uint32_t& index) {
  if (!info.Has(kInfoNumber) || !info.Has(kInfoBank)) return 0;
  XnSoundPipeChannel* channel = nullptr;
  XnSoundSamplePipe* pipe = GetPipesFromHandle(key, &channel, info);
  if (!pipe || !channel) return 0;
  // Held from building the chain to reading its handle, so the device cannot pull a half-made
  // sound and no other start can raise the count before InitChannelInfo returns it.
  std::lock_guard<std::recursive_mutex> guard(channel->Lock());
  XnSoundSamplePipe* chain = mFactory.CreateCodec(channel, info);
  if (!chain || !pipe->Attatch(chain)) return 0;
  return channel->InitChannelInfo(info, index);
}

uint32_t XnSoundSampleStore::CreateNewControl(uint32_t key, XnSoundSampleInfo& info) {
  if (!info.Has(kInfoCompletedCallback)) return 0;
  XnSoundPipeChannel* channel = nullptr;
  XnSoundSamplePipe* pipe = GetPipesFromHandle(key, &channel, info);
  if (!pipe || !channel) return 0;
  std::lock_guard<std::recursive_mutex> guard(channel->Lock());
  XnSoundSamplePipe* control = mFactory.CreateController(info);
  if (!control || !pipe->Attatch(control)) return 0;
  return control->SetHandle(channel->GetNextHandle());
}

void XnSoundSampleStore::StopAllChannels(bool flag) {
  uint32_t i = 0;
  do StopAndReleasePipe(&mChannels[i], flag);
  while (++i < mInUse);
}

void XnSoundSampleStore::StopAllChannelsWithVolumeControl(uint32_t mask) {
  uint32_t i = 0;
  do
    if (mChannels[i].ControlledBy(mask)) StopAndReleasePipe(&mChannels[i], false);
  while (++i < mInUse);
}

void XnSoundSampleStore::SetNumberOfChannelsToUse(uint32_t buffers) {
  uint32_t i = 0;
  // The old range is stopped before the number changes; after a cut from 8 to 4, these loops would
  // no longer reach channels 4 to 7.
  do StopAndReleasePipe(&mChannels[i], true);
  while (++i < mInUse);
  mInUse = buffers < mMaximum ? buffers : mMaximum;
}

void XnSoundSampleStore::StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag) {
  // A store made without a core (tests, tools) releases the pipes itself.
  if (mCore)
    mCore->StopAndReleasePipe(channel, flag);
  else
    channel->ReleasePipe(flag);
}

// ---- iterators over the channels in use ----

namespace XnSoundSampleStoreSound {

// The position stops at the end, so a long step never leaves the array.
uint32_t IteratorIncrement(CChannelIterator& iterator, uint32_t n) {
  // The position never passes the end, so this cannot wrap. With end 8, position 6 and n 5, two
  // are left, the position becomes 8 and the result is 0.
  const uint32_t left = iterator.mEnd - iterator.mPosition;
  iterator.mPosition = n >= left ? iterator.mEnd : iterator.mPosition + n;
  return iterator.mPosition == iterator.mEnd ? 0 : iterator.mPosition;
}

}  // namespace XnSoundSampleStoreSound

XnSoundPipeChannel* CChannelIterator::operator++() {
  XnSoundSampleStoreSound::IteratorIncrement(*this, 1);
  return *this;
}
