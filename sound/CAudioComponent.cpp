/*
 * Passes sound requests down a linked chain of components until the sound core answers them from
 * its channel store and output module. A plain component only forwards, and at the end of a chain
 * without a core it gives -1, 0 or null. Changes to channels travel as command objects: the core
 * runs Execute on itself, and the command fetches the store and module through that access.
 * Handles are looked up again on each use, so a stale one fails at the lookup. The core's Init
 * builds the store before the module that is given it, and Close takes them down in the opposite
 * order.
 */
#include "sound/CAudioComponent.h"

#include <cmath>

#include "base/log.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundSystemModule.h"

namespace {

// The pipes go only after the module has stopped the channel; if the stop fails, the channel keeps
// them and the result is -1.
int32_t StopAndRelease(XnSoundSystemModule* module, XnSoundPipeChannel* channel, bool flag) {
  if (!channel || !module) return -1;
  if (module->StopChannel(channel->GetIndex()) != 0) return -1;
  channel->ReleasePipe(flag);
  return 0;
}

// The channel the handle plays on, or none for a stale handle.
XnSoundPipeChannel* ChannelOf(XnSoundSampleStore* store, uint32_t handle) {
  // Handle 0 is what NewSample gives on failure, so it is turned away before the store is asked.
  uint32_t index = 0;
  if (!store || !handle || !store->GetValidChannelIndexFromHandle(handle, index)) return nullptr;
  return (*store)[index];
}

}  // namespace

// ---- component ----

CAudioComponent::~CAudioComponent() {
  // The follower's back pointer holds no reference, so it is cleared here before it can dangle;
  // then the reference on the follower is dropped.
  if (mNext) {
    if (mNext->mPrevious == this) mNext->mPrevious = nullptr;
    mNext->Release();
  }
}

int32_t CAudioComponent::GetSystemInfo(XnSoundSystemInfo& info) { return mNext ? mNext->GetSystemInfo(info) : -1; }

int32_t CAudioComponent::GetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) {
  return mNext ? mNext->GetSampleInfo(handle, info) : -1;
}

uint32_t CAudioComponent::NewSample(uint32_t key, XnSoundSampleInfo& info) {
  return mNext ? mNext->NewSample(key, info) : 0;
}

uint32_t CAudioComponent::NewControl(uint32_t key, XnSoundSampleInfo& info) {
  return mNext ? mNext->NewControl(key, info) : 0;
}

int32_t CAudioComponent::SystemCommand(::SystemCommand::Command& command) {
  return mNext ? mNext->SystemCommand(command) : -1;
}

XnSoundSystemModule* CAudioComponent::GetSystemModule() { return mNext ? mNext->GetSystemModule() : nullptr; }

XnSoundSampleStore* CAudioComponent::GetSampleStore() { return mNext ? mNext->GetSampleStore() : nullptr; }

// Gives -1 only when there is no next; a follower's failure still gives 0. A plain component at
// the very end therefore fails and is unchained by the one before it.
int32_t CAudioComponent::Init(XnSoundSystemInfo& info) {
  if (!mNext) return -1;
  // A follower that cannot start leaves the chain; the caller notices it missing.
  if (mNext->Init(info) != 0) mNext->UnchainAndRelease();
  return 0;
}

// With A->C, A.Chain(B) first makes B->C and then A->B. The former next gains B's reference before
// it loses this one's, so its count cannot reach zero in between. If B brings a follower X and C
// is followed by D, the recursion gives A->B->C->X->D.
int32_t CAudioComponent::Chain(CAudioComponent* component) {
  if (!component) return -1;
  component->AddRef();
  CAudioComponent* former = mNext;
  if (former) {
    component->Chain(former);
    former->Release();
  }
  mNext = component;
  component->mPrevious = this;
  return 0;
}

void CAudioComponent::UnchainAndRelease() {
  CAudioComponent* previous = mPrevious;
  CAudioComponent* next = mNext;
  // The reference this one held on its next moves to its previous.
  if (previous) previous->mNext = next;
  if (next) next->mPrevious = previous;
  // Both links are cleared before the release, or the destructor would release the next a second
  // time.
  mNext = nullptr;
  mPrevious = nullptr;
  // Without a previous nobody takes over the reference on the next, so it is dropped here.
  if (!previous && next) next->Release();
  // Drops the reference the previous held, or the caller's own if there was none. This may destroy
  // the object, so no member is used afterwards.
  Release();
}

// Searches from this component towards the end only; earlier components are not found. One that
// leaves mId at its default matches id 0.
CAudioComponent* CAudioComponent::GetComponent(uint32_t id) {
  for (CAudioComponent* c = this; c; c = c->mNext)
    if (c->mId == id) return c;
  return nullptr;
}

CAudioComponent* CAudioComponentFactory::CreateComponent() { return new CAudioComponent; }

XnSoundCore* CAudioComponentFactory::CreateCore() { return new XnSoundCore; }

// ---- sound core ----

XnSoundCore::~XnSoundCore() { Close(); }

int32_t XnSoundCore::Init(XnSoundSystemInfo& given) {
  // Works on a copy, so the caller's limits stay as given. With 64 maximum and 32 to use, the
  // copy's maximum becomes 32 and the store is made for 32 channels.
  XnSoundSystemInfo info = given;
  ModifyMaxBuffers(info);
  mStore = new XnSoundSampleStore(this, info.mMaxBuffers);
  // A failure here or in the next step leaves what was built in the members; Close, at the latest
  // from the destructor, clears it away.
  if (mStore->Init(info.mBuffersToUse) != 0) return -1;
  if (CModuleFactory::GenerateModule(&mModule, info, mStore) != 0) return -1;
  ::SystemCommand::SetSystemInfo command(info);
  // The remaining settings go through the usual command, which needs the store and module to be in
  // place by now.
  return SystemCommand(command);
}

void XnSoundCore::Close() {
  // Playback stops before the pipes are released. The null checks let this run after an Init that
  // failed halfway.
  if (mModule) mModule->StopAll();
  if (mStore) mStore->ReleaseAllPipes();
  // The module goes before the store: closing the device waits out a pull still running on the
  // audio thread, which reaches the store's channels.
  CModuleFactory::CloseModule(&mModule);
  delete mStore;
  // Lets a second Close, such as the destructor's after an explicit one, pass over the store.
  mStore = nullptr;
}

int32_t XnSoundCore::StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag) {
  return StopAndRelease(mModule, channel, flag);
}

// Fills in just the values asked for in mQueries and gives 0 even when the store is missing; such
// a field then keeps the caller's value. The environmental option is taken out unless a module
// supports it.
int32_t XnSoundCore::GetSystemInfo(XnSoundSystemInfo& info) {
  if ((info.mOptions & kSysOptionEnvironmental) && !(mModule && mModule->SupportsEnvironmentalEffects()))
    info.mOptions &= ~kSysOptionEnvironmental;
  if ((info.mQueries & kSysMaxBuffers) && mStore) info.SetMaxBuffers(mStore->GetMaxNumberOfChannels());
  if ((info.mQueries & kSysBuffersToUse) && mStore) info.SetBuffersToUse(mStore->GetNumberOfUsedChannels());
  if (info.mQueries & kSysSamplesPlaying)
    info.SetSamplesPlaying(static_cast<uint32_t>(static_cast<int32_t>(CChannelState::Instance())));
  return 0;
}

int32_t XnSoundCore::GetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) {
  XnSoundPipeChannel* channel = ChannelOf(mStore, handle);
  if (!channel) return -1;
  // With flag 0x100 set nothing is read, and the call only tells whether the handle still has a
  // channel.
  if (!(info.mSampleFlags & 0x100)) {
    if (info.mRequestMask & kInfoVolume) info.mVolume = channel->GetActualVolume();
    if (info.mRequestMask & kInfoPriority) info.mPriority = channel->GetPriority();
  }
  return 0;
}

uint32_t XnSoundCore::NewSample(uint32_t key, XnSoundSampleInfo& info) {
  if (!mStore) return 0;
  uint32_t index = 0;
  const uint32_t handle = mStore->CreateNewSample(key, info, index);
  if (!handle) return 0;
  ::SystemCommand::SetSampleInfo command(handle, info);
  // The result is ignored: the sample exists, so its handle is returned even if a setting fails.
  // The command also changes the caller's info.
  SystemCommand(command);
  return handle;
}

uint32_t XnSoundCore::NewControl(uint32_t key, XnSoundSampleInfo& info) {
  return mStore ? mStore->CreateNewControl(key, info) : 0;
}

// Forwarding ends here; the core hands itself to the command as the access to work on.
int32_t XnSoundCore::SystemCommand(::SystemCommand::Command& command) { return command.Execute(*this); }

// ---- commands ----

namespace SystemCommand {

bool Start::sRunning = false;

int32_t PauseAll::Execute(CAudioComponentAccess& c) {
  XnSoundSystemModule* module = c.GetSystemModule();
  return module ? module->PauseAll() : -1;
}

int32_t RestartAll::Execute(CAudioComponentAccess& c) {
  XnSoundSystemModule* module = c.GetSystemModule();
  return module ? module->RestartAll() : -1;
}

// Without a module there is nothing to process, which counts as success, unlike pausing or
// restarting.
int32_t Process::Execute(CAudioComponentAccess& c) {
  if (XnSoundSystemModule* module = c.GetSystemModule()) module->Process();
  return 0;
}

int32_t Pause::Execute(CAudioComponentAccess& c) {
  XnSoundSystemModule* module = c.GetSystemModule();
  XnSoundPipeChannel* channel = ChannelOf(c.GetSampleStore(), mHandle);
  return channel && module ? module->PauseChannel(channel->GetIndex()) : -1;
}

int32_t Restart::Execute(CAudioComponentAccess& c) {
  XnSoundSystemModule* module = c.GetSystemModule();
  XnSoundPipeChannel* channel = ChannelOf(c.GetSampleStore(), mHandle);
  return channel && module ? module->RestartChannel(channel->GetIndex()) : -1;
}

// A stale handle gives 0, as there is no channel left to stop; a missing module or a failed stop
// gives -1.
int32_t Stop::Execute(CAudioComponentAccess& c) {
  XnSoundPipeChannel* channel = ChannelOf(c.GetSampleStore(), mHandle);
  return channel ? StopAndRelease(c.GetSystemModule(), channel, false) : 0;
}

int32_t StopAll::Execute(CAudioComponentAccess& c) {
  if (XnSoundSampleStore* store = c.GetSampleStore()) store->StopAllChannels(false);
  return 0;
}

int32_t StopAllVolumeControl::Execute(CAudioComponentAccess& c) {
  if (XnSoundSampleStore* store = c.GetSampleStore()) store->StopAllChannelsWithVolumeControl(mMask);
  return 0;
}

int32_t UpdateAllVolumes::Execute(CAudioComponentAccess& c) {
  XnSoundSampleStore* store = c.GetSampleStore();
  XnSoundSystemModule* module = c.GetSystemModule();
  if (!store || !module) return 0;
  for (uint32_t i = 0; i < store->GetNumberOfUsedChannels(); ++i) {
    // A fresh info for each channel keeps one channel's values out of the next one's update.
    XnSoundSampleInfo info;
    info.SetVolume((*store)[i]->GetVolume());
    module->SetChannelVolume(i, info);
  }
  return 0;
}

// Does not stop the channel: it sets the loop count to 1 on the channel itself, without going
// through the module.
int32_t StopLoop::Execute(CAudioComponentAccess& c) {
  XnSoundPipeChannel* channel = ChannelOf(c.GetSampleStore(), mHandle);
  if (!channel) return -1;
  XnSoundSampleInfo info;
  info.SetLoopCount(1);
  return channel->SetInfo(info);
}

int32_t Start::Execute(CAudioComponentAccess& c) {
  if (sRunning) {
    KellsUtilities::UDebug("trying to re-enter start!");
    return -1;
  }
  // No return may come between here and the reset below, or each later start would be refused.
  sRunning = true;
  int32_t result = -1;
  XnSoundSystemModule* module = c.GetSystemModule();
  XnSoundPipeChannel* channel = ChannelOf(c.GetSampleStore(), mHandle);
  if (channel && module) {
    // A channel whose stream cannot start gives its pipes back at once.
    if (module->StreamData(channel) == 0)
      result = 0;
    else
      channel->ReleasePipe(false);
  }
  sRunning = false;
  return result;
}

int32_t SetSystemInfo::Execute(CAudioComponentAccess& c) {
  XnSoundSystemModule* module = c.GetSystemModule();
  XnSoundSampleStore* store = c.GetSampleStore();
  // Options of 0 mean no change. The channel count below needs only the store, so it is applied
  // even without a module.
  if (module && mInfo.mOptions) module->SetOptions(mInfo.mOptions);
  if (mInfo.Has(kSysBuffersToUse) && store) store->SetNumberOfChannelsToUse(mInfo.mBuffersToUse);
  if (!module) return 0;
  if (mInfo.Has(kSysListenerPosition)) module->SetListenerPosition(mInfo.mListenerPosition);
  if (mInfo.Has(kSysListenerDirection)) {
    // Scales a copy, so the caller's vector stays as it was: (0, 3, 4) has length 5 and becomes
    // (0, 0.6, 0.8). A zero vector is passed on undivided. mFront must be set whenever the
    // direction is marked as given.
    XnSoundPosition front = *mInfo.mFront;
    const float length = front.length();
    if (length > 0) front /= length;
    module->SetListenerDirection(&front, mInfo.mTop);
  }
  if (mInfo.Has(kSysListenerVelocity)) module->SetListenerVelocity(mInfo.mListenerVelocity);
  if (mInfo.Has(kSysSpeakerConfig)) module->SetSpeakerConfig(mInfo.mSpeakerConfig);
  return 0;
}

int32_t SetSampleInfo::Execute(CAudioComponentAccess& c) {
  XnSoundSampleStore* store = c.GetSampleStore();
  XnSoundSystemModule* module = c.GetSystemModule();
  uint32_t i = 0;
  if (!store || !store->GetValidChannelIndexFromHandle(mHandle, i)) return -1;
  XnSoundPipeChannel* channel = i < store->GetMaxNumberOfChannels() ? (*store)[i] : nullptr;
  // Any one of the three bits passes the whole flag word on. This and the end-now flag come before
  // the mValid test, because flags count even when no value is set.
  if (module && (mInfo.mSampleFlags & (0x2 | 0x8 | 0x10))) module->Set3DDSPFunctionality(i, mInfo.mSampleFlags);
  if ((mInfo.mSampleFlags & kSampleFlagEndNow) && channel) channel->SetInfo(mInfo);
  if (!mInfo.mValid) return 0;
  if (mInfo.Has(kInfoPriority)) {
    if (channel) channel->SetPriority(mInfo.mPriority);
    // Priority is settled on the channel, so its bit is removed; if it was the only one, the
    // module is not called below.
    mInfo.mValid &= ~kInfoPriority;
  }
  if (mInfo.Has(kInfoVolume) && channel) {
    channel->SetVolume(mInfo.mVolume);
    // Reads the volume back, so the module gets the value the channel holds rather than the one
    // requested.
    mInfo.mVolume = channel->GetVolume();
  }
  if (mInfo.mValid && module) module->SetChannelInfo(i, channel, mInfo);
  return 0;
}

}  // namespace SystemCommand

namespace xnstd {
float sqrtf(float x) { return std::sqrt(x); }
float sqrtOfFloat(float x) { return std::sqrt(x); }
// Computes in double and rounds to float once at the end.
float powf(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }
float fabsf(float x) { return std::fabs(x); }
// The std:: prefix is needed: a bare fabs would find this function itself and recurse without end.
double fabs(double x) { return std::fabs(x); }
}  // namespace xnstd
