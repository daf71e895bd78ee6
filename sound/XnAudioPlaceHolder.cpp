/*
 * Runs one live instance of a sound event, from the choice of its data to the end of its playback.
 * Init picks a sound of the event and a sample of that sound; PlaySample fills a request with
 * volume, pitch, priority and position and hands it to the shared sound manager. The handle that
 * comes back in mSampleHandle addresses later commands, and 0 means there is no sample to command.
 * mFlags carries the state between calls, while mExpiry and mStartDelay decide when an instance
 * that is not continuous is over. Reads of the shared sound data are mostly made under
 * SoundDataLock.
 */
#include "sound/XnAudioPlaceHolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "sound/CAudioComponent.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"
#include "studio/QdTime.h"

XnSoundManager* CAudioPlaceHolder::mpSoundManager = nullptr;
uint32_t CAudioPlaceHolder::mRandomSeed = 0;
uint32_t (*CAudioPlaceHolder::sClock)() = QdTime_GetClock;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The negated test also sends NaN to 0. Range is checked before the cast because converting an
// out-of-range double to an integer is undefined; fractions are cut off, so 79.9 gives 79.
uint32_t Saturate(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967296.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

// Takes the place of the instance's own position when kPhListenerFixed is set.
const XnSoundPosition kListenerFixed(0, 1, 0);

}  // namespace

uint16_t CAudioPlaceHolder::CDistPriority::GetBasePriority() const { return mBase; }

CAudioPlaceHolder::CAudioPlaceHolder() = default;

CAudioPlaceHolder::~CAudioPlaceHolder() {
  // Gives back the reference that Init took.
  if (mContainer) {
    Lock guard(SoundDataLock());
    mContainer->Release();
    mContainer = nullptr;
  }
  if (mExtra) {
    // Elements a saved record hung under a kind that does not own them.
    CAudioPlaceHolder* e = mExtra->mChild;
    // The next element is read and the link cut before the delete; otherwise the element's own
    // destructor would walk and delete the rest of the chain as well.
    while (e) {
      CAudioPlaceHolder* next = e->mExtra ? e->mExtra->mChild : nullptr;
      if (e->mExtra) e->mExtra->mChild = nullptr;
      delete e;
      e = next;
    }
  }
  delete mExtra;
  mExtra = nullptr;
}

// Ends the object's life without freeing its memory. The storage stays with whoever holds it, and
// the object must not be used or deleted afterwards.
void CAudioPlaceHolder::Release() { this->~CAudioPlaceHolder(); }

CAudioPlaceHolderExtraData* CAudioPlaceHolder::AllocateExtraData() {
  if (!mExtra) mExtra = new CAudioPlaceHolderExtraData;
  return mExtra;
}

// The index is not checked against mSoundCount; that is left to the caller.
CSoundData* CAudioPlaceHolder::SoundAt(uint32_t index) const {
  CSoundData* sounds = mEvent ? ArenaAt<CSoundData>(mEvent->mSounds) : nullptr;
  return sounds ? sounds + index : nullptr;
}

// Drops the low 16 bits of the random number. What remains is compared with sound weights and
// sample thresholds, so those must be on the same scale.
uint32_t CAudioPlaceHolder::DrawPick() { return SoundRandom(mRandomSeed) >> 16; }

// Starts with an assignment, so flags from before are lost. Event bit 0x8 wins over 0x4: with both
// set, the instance is continuous and looping. A distance override of 0 means there is none.
void CAudioPlaceHolder::SetFlagsFromEvent(float distanceOverride) {
  mFlags = kPhFirstPlay;
  const uint16_t f = mEvent ? mEvent->mFlags : 0;
  if (f & 0x8)
    mFlags |= kPhContinuous | kPhLooping;
  else if (f & 0x4)
    mFlags |= kPhContinuous;
  if (f & 0x200) mFlags |= kPhListenerFixed;
  if (f & 0x4000) mFlags |= kPhEventKind4000;
  if (distanceOverride != 0) {
    mDistanceOverride = distanceOverride;
    mFlags |= kPhDistanceOverridden;
  }
}

// Returns -1 when no sound or no sample can be found, after giving the container reference back. A
// sound or sample that is already set is good enough to go on with.
int32_t CAudioPlaceHolder::Init(CCatagoryContainer* container, CEventData* event, const XnSoundPosition& position,
                                float distanceOverride) {
  {
    Lock guard(SoundDataLock());
    mContainer = container;
    if (mContainer) mContainer->AddRef();
    mEvent = event;
    CCatagoryData* data = container ? container->First() : nullptr;
    mVolumeControlKinds = data ? static_cast<uint8_t>(data->mVolumeControlMask) : 0;
  }
  if (position.Valid()) mPosition = position;
  // Parameter slot 0 belongs to the event; slots 1 and 2 are filled from the chosen sound.
  if (event && event->mParameterId) AllocateExtraData()->mParameterIds[0] = static_cast<uint8_t>(event->mParameterId);
  SetFlagsFromEvent(distanceOverride);
  auto fail = [this] {
    Lock guard(SoundDataLock());
    if (mContainer) mContainer->Release();
    mContainer = nullptr;
    return -1;
  };
  if (!ChooseRandomSound(false) && !mSound) return fail();
  // Needed here as well, because ChooseRandomSound returns early for an event with a single sound,
  // before it sets up the parameters.
  InitParamatisedControls();
  if (!mSample) mSample = ChooseRandomSample(false);
  if (!mSample) return fail();
  // With the clock at 10000 and a duration of 3000, the expiry is 13250.
  mExpiry = Now() + mSample->mDuration + 250;
  return 0;
}

// Slot 0 is left alone. Without parameters the other slots are zeroed if the extra data exists,
// but it is not allocated just for that.
void CAudioPlaceHolder::InitParamatisedControls() {
  if (!mSound) return;
  if (mSound->mParameter1 || mSound->mParameter2) {
    CAudioPlaceHolderExtraData* x = AllocateExtraData();
    x->mParameterIds[1] = static_cast<uint8_t>(mSound->mParameter1);
    x->mParameterIds[2] = static_cast<uint8_t>(mSound->mParameter2);
    x->mParameterIds[3] = 0;
  } else if (mExtra) {
    mExtra->mParameterIds[1] = mExtra->mParameterIds[2] = mExtra->mParameterIds[3] = 0;
  }
}

// Adds up the weights until the sum reaches the pick. With weights 20000 and 45535 and a pick of
// 30000, the first sum falls short and the second, 65535, selects index 1.
bool CAudioPlaceHolder::ChooseRandomSound(bool noRepeat) {
  Lock guard(SoundDataLock());
  if (!mEvent) return false;
  const uint32_t count = mEvent->mSoundCount;
  if (count == 1) {
    mSound = SoundAt(0);
    return true;
  }
  const uint32_t r = DrawPick();
  if (count == 0) {
    mSound = SoundAt(0);
    return true;
  }
  CSoundData* sounds = SoundAt(0);
  if (!sounds) return false;
  uint32_t total = 0;
  uint32_t chosen = count;
  for (uint32_t i = 0; i < count; ++i) {
    total += sounds[i].mWeight;
    if (total >= r) {
      chosen = i;
      break;
    }
  }
  // The weights add up to less than the pick: the first sound is taken and mLastSound stays as it
  // was.
  if (chosen == count) {
    mSound = sounds;
    return true;
  }
  // A repeat moves on to the next sound, wrapping at the end. Events with one or two sounds may
  // repeat.
  if (noRepeat && count > 2 && static_cast<int32_t>(chosen) == mLastSound) chosen = (chosen + 1) % count;
  mLastSound = static_cast<int8_t>(chosen);
  mSound = &sounds[chosen];
  InitParamatisedControls();
  return true;
}

// Unlike the sound weights, thresholds are not summed: the first one that reaches the pick wins,
// so they need to be in ascending order. Thresholds 20000 and 65535 with a pick of 30000 give
// index 1. If none reaches it, the result is null.
CSampleData* CAudioPlaceHolder::ChooseRandomSample(bool noRepeat) {
  Lock guard(SoundDataLock());
  if (!mSound) return nullptr;
  CSampleData* samples = ArenaAt<CSampleData>(mSound->mSamples);
  const uint32_t count = mSound->mSampleCount;
  if (count == 1) return samples;
  if (count == 0 || !samples) return nullptr;
  const uint32_t r = DrawPick();
  uint32_t chosen = count;
  for (uint32_t i = 0; i < count; ++i)
    if (samples[i].mThreshold >= r) {
      chosen = i;
      break;
    }
  if (chosen == count) return nullptr;
  if (noRepeat && count > 2 && static_cast<int32_t>(chosen) == mLastSample) chosen = (chosen + 1) % count;
  mLastSample = static_cast<int8_t>(chosen);
  return &samples[chosen];
}

// The mask names what is being asked for: 0x1 volume, 0x2 pitch, 0x4 delay. Parameter 1 goes
// before parameter 2 when both control it. On false, value is untouched and the callers fall back
// to a random draw.
bool CAudioPlaceHolder::GetParameterValue(uint32_t mask, uint32_t& value) {
  if (!mSound || !mExtra) return false;
  if (mSound->mParameter1Controls & mask) {
    value = mExtra->mParameterValues[1];
    return true;
  }
  if (mSound->mParameter2Controls & mask) {
    value = mExtra->mParameterValues[2];
    return true;
  }
  return false;
}

// A controlling parameter works as a percentage of the range, otherwise the volume is drawn with
// the high end excluded. For 80 to 100, a parameter of 50 gives 90, while a draw gives 80 to 99.
uint32_t CAudioPlaceHolder::GetRandomVolume() {
  Lock guard(SoundDataLock());
  if (!mSound) return 100;
  // The swap is written back to the shared sound data, so it needs the lock and lasts for later
  // calls.
  if (mSound->mVolumeLow > mSound->mVolumeHigh) std::swap(mSound->mVolumeLow, mSound->mVolumeHigh);
  const int32_t low = mSound->mVolumeLow, high = mSound->mVolumeHigh;
  uint32_t v = 0;
  if (GetParameterValue(0x1, v)) return static_cast<uint32_t>(low + (high - low) * static_cast<int32_t>(v) / 100);
  if (low == high) return static_cast<uint32_t>(low);
  return static_cast<uint32_t>(low) + SoundRandom(mRandomSeed) % static_cast<uint32_t>(high - low);
}

// Same scheme as the volume, but the limits may be negative: from -96 to 96, a parameter of 25
// gives -48.
int32_t CAudioPlaceHolder::GetRandomPitch() {
  Lock guard(SoundDataLock());
  if (!mSound) return 0;
  if (mSound->mPitchLow > mSound->mPitchHigh) std::swap(mSound->mPitchLow, mSound->mPitchHigh);
  const int32_t low = mSound->mPitchLow, high = mSound->mPitchHigh;
  uint32_t v = 0;
  if (GetParameterValue(0x2, v)) return low + (high - low) * static_cast<int32_t>(v) / 100;
  if (low == high) return low;
  return low + static_cast<int32_t>(SoundRandom(mRandomSeed) % static_cast<uint32_t>(high - low));
}

// The delay comes from the parameter or a draw, like the volume: from 100 to 500, a parameter of
// 25 gives 200. Two zero limits mean no delay, and that check also keeps the modulus below it from
// dividing by zero.
uint32_t CAudioPlaceHolder::GetPsuedoTime() {
  Lock guard(SoundDataLock());
  if (!mSound) return 0;
  uint32_t low = mSound->mDelayLow, high = mSound->mDelayHigh;
  if (low == 0 && high == 0) return 0;
  if (low == 0 && !mExtra) return SoundRandom(mRandomSeed) % high;
  if (low > high) {
    std::swap(mSound->mDelayLow, mSound->mDelayHigh);
    std::swap(low, high);
  }
  uint32_t v = 0;
  if (GetParameterValue(0x4, v))
    return static_cast<uint32_t>(static_cast<int32_t>(low) +
                                 (static_cast<int32_t>(high) - static_cast<int32_t>(low)) * static_cast<int32_t>(v) / 100);
  if (low == high) return low;
  return low + SoundRandom(mRandomSeed) % (high - low);
}

uint32_t CAudioPlaceHolder::GetVolume() {
  if (!(mFlags & kPhFixedVolume)) mVolume = static_cast<uint16_t>(GetRandomVolume());
  // mVolume keeps the unfaded value, so each step of the fade scales from the full volume: 80 at a
  // fade of 0.5 gives 40.
  if (mFlags & kPhFadingIn) return Saturate(static_cast<double>(mVolume) * mFade);
  return mVolume;
}

float CAudioPlaceHolder::GetMaxDistance() {
  if (mFlags & kPhDistanceOverridden) return mDistanceOverride * (mpSoundManager ? mpSoundManager->GetDistanceMultiplier() : 1.0f);
  Lock guard(SoundDataLock());
  return mSound ? mSound->mDistance : 0.0f;
}

bool CAudioPlaceHolder::FillBasicSampleInfo(XnSoundSampleInfo& info) {
  if (!mpSoundManager || !mSample) return false;
  Bank::CBank* bank = mpSoundManager->GetBank(mSample->mBank);
  if (!bank) return false;
  info.SetNumber(mSample->mNumber);
  info.SetBank(bank);
  // Assigns the flags, so it has to run before FillSampleInfo adds its own bits.
  info.mSampleFlags = (mFlags & kPhEventKind4000) ? 0x4 : 0xC0;
  return true;
}

bool CAudioPlaceHolder::FillSampleInfo(uint32_t now, XnSoundSampleInfo& info) {
  if (!mSample || !mSound || !mpSoundManager || !FillBasicSampleInfo(info)) return false;
  uint32_t volume = (mFlags & kPhFixedVolume) ? mVolume : (mVolume = static_cast<uint16_t>(GetRandomVolume()));
  if (mFlags & kPhFadingIn) volume = Saturate(static_cast<double>(volume) * mFade);
  info.SetVolume(volume);
  info.SetVolumeControl(mpSoundManager->GetVolumeControl(), mVolumeControlKinds);
  if (!(mFlags & kPhFixedPitch)) mPitch = static_cast<int16_t>(GetRandomPitch());
  info.SetPitch(mPitch);
  info.SetPriority(mDistPriority.Get());
  // The callback comes back to this object with mHandle as user data, which CompletedCallback
  // compares before acting.
  info.SetCompletedCallback(this);
  info.SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(mHandle)));
  if (mSample->mDuration == 0) mSample = ArenaAt<CSampleData>(mSound->mSamples);
  if (!mSample) return false;
  mStartDelay = GetPsuedoTime();
  // The signed difference keeps the test right when the clock wraps. With an expiry of 13250 and
  // no delay, a start at 14000 gives -750 and is refused.
  if (!(mFlags & kPhContinuous) && static_cast<int32_t>(mStartDelay + mExpiry - now) < 0) {
    mFlags &= ~kPhPlaying;
    return false;
  }
  if (mFlags & kPhListenerFixed) {
    mPosition = kListenerFixed;
    info.mSampleFlags |= 0x1;
  } else {
    const uint32_t d = mSample->mDuration;
    if (d != 0 && !(mFlags & kPhContinuous)) {
      // Works out how far the sample would have got had it run since its start. For a duration of
      // 3000 and an expiry of 13250, the time 12500 gives 2500; with 500 left, the start is
      // refused because less than a second remains.
      const uint32_t elapsed = (now + d + 250 - mExpiry) % d;
      if (elapsed > 1000 && d - elapsed <= 999) return false;
    }
    const float multiplier = mpSoundManager->GetDistanceMultiplier();
    float maximum = GetMaxDistance() * multiplier;
    // Keeps the divisor of the rolloff above zero. A maximum of 65 gives a rolloff of 2.
    if (maximum <= 2.0f) maximum = 2.1f;
    const float rolloff = (63.0f * 2.0f) / (maximum - 2.0f);
    info.SetDistance({2.0f, maximum, rolloff});
    if (multiplier != 1.0f) mPosition *= multiplier;
    info.mSampleFlags |= 0x20;
    if (mpSoundManager->GetFlags() & 0x8) info.mSampleFlags |= 0x1000;
  }
  info.SetPosition(&mPosition);
  info.SetVelocity(&mVelocity);
  if (mFlags & kPhLooping) info.SetLoopCount(9999);
  return true;
}

// The first start plays at full volume. Later ones, such as a return into range, begin at zero and
// are raised by ProcessPositionAndPriority, 0.1 at each call.
void CAudioPlaceHolder::InitFade() {
  if (mFlags & kPhFirstPlay) {
    mFlags &= ~kPhFirstPlay;
    return;
  }
  mFade = 0;
  mFlags |= kPhFadingIn;
}

int32_t CAudioPlaceHolder::PlaySample(uint32_t) { return -1; }

// A refused request still returns 0. Since just the playing flag is cleared and the instance is
// not marked finished, a later PlaySample can try again.
int32_t CAudioPlaceHolder::StartRequest(XnSoundSampleInfo& info) {
  uint32_t control = 0;
  if (!mpSoundManager->PlaySample(info, control)) {
    mFlags &= ~kPhPlaying;
    mSampleHandle = 0;
  } else {
    mSampleHandle = control;
  }
  return 0;
}

int32_t CPlaceHolderOneShot::PlaySample(uint32_t now) {
  if (!mpSoundManager || !mSound) return -1;
  if (mFlags & (kPhPlaying | kPhFinished)) return 0;
  // Must come before FillSampleInfo, which scales the volume by the fade; otherwise a later start
  // would begin at full volume.
  InitFade();
  mFlags |= kPhPlaying;
  XnSoundSampleInfo info;
  if (!FillSampleInfo(now, info)) {
    // A request that cannot be filled ends the instance, because the check above turns away
    // finished ones.
    mFlags |= kPhFinished;
    return -1;
  }
  return StartRequest(info);
}

// Does not mark the instance finished, so it may start again; Stop adds that mark.
void CAudioPlaceHolder::StopSample() {
  if (mSampleHandle && mpSoundManager) {
    ::SystemCommand::Stop stop(mSampleHandle);
    mpSoundManager->SystemCommand(stop);
  }
  mSampleHandle = 0;
  mFlags &= ~kPhPlaying;
}

int32_t CAudioPlaceHolder::Stop() {
  StopSample();
  mFlags |= kPhFinished;
  return 0;
}

int32_t CAudioPlaceHolder::Pause() {
  if (mSampleHandle && mpSoundManager) {
    ::SystemCommand::Pause pause(mSampleHandle);
    mpSoundManager->SystemCommand(pause);
  }
  // A second Pause keeps the first moment, as the word is no longer 0. A pending start delay is
  // not overwritten, and then kPhPaused stays off and Restart leaves the expiry alone.
  if (mStartDelay == 0) {
    mFlags |= kPhPaused;
    mStartDelay = Now();
  }
  return 0;
}

int32_t CAudioPlaceHolder::Restart() {
  if (mSampleHandle && mpSoundManager) {
    ::SystemCommand::Restart restart(mSampleHandle);
    mpSoundManager->SystemCommand(restart);
  }
  // The pause kept its moment in the start-delay word, which the end check adds to the expiry: once
  // the expiry has taken the pause's length, the word goes back to the 0 it held, or the instance
  // would live on for as long again as the clock read when it was paused.
  if (mFlags & kPhPaused) {
    // An expiry of 13250, paused at 11000 and restarted at 15000, becomes 17250.
    mExpiry += Now() - mStartDelay;
    mStartDelay = 0;
    mFlags &= ~kPhPaused;
  }
  return 0;
}

// Returns the squared distance to the listener in the x-z plane; height does not count. It is 0
// for listener-fixed sounds and when there is no listener, so neither is found out of range.
float CAudioPlaceHolder::ChangeDistPriority() {
  mDistPriority.SetBasePriority(mEvent ? static_cast<uint16_t>(mEvent->mPriority) : 0);
  if (mFlags & kPhListenerFixed) {
    mDistPriority.SetDistance(65535);
    return 0;
  }
  XnSoundPosition* listener = mpSoundManager ? mpSoundManager->GetListenerPosition() : nullptr;
  if (!listener) {
    mDistPriority.SetDistance(0);
    return 0;
  }
  const float dx = mPosition.mX - listener->mX, dz = mPosition.mZ - listener->mZ;
  const float d2 = dx * dx + dz * dz;
  // Inverted so that nearer sounds get the larger number: a squared distance of 10000 becomes 100
  // and then 65435.
  mDistPriority.SetDistance(static_cast<uint16_t>(~Saturate(static_cast<double>(d2 * 0.01f))));
  return d2;
}

bool CAudioPlaceHolder::ProcessPositionAndPriority() {
  // The position has to move first, since the distance below is measured from it.
  if (mFlags & kPhBounded) ModifyPositionForBoundingRectangle();
  float range;
  if (mFlags & kPhDistanceOverridden) {
    range = mDistanceOverride * (mpSoundManager ? mpSoundManager->GetDistanceMultiplier() : 1.0f);
  } else {
    Lock guard(SoundDataLock());
    range = mSound ? mSound->mDistance : 0.0f;
  }
  const float d2 = ChangeDistPriority();
  // Both sides are squared, which spares a square root: with a range of 50, anything above 2500 is
  // too far.
  if (d2 > range * range && !(mFlags & kPhListenerFixed)) {
    // Raised before the stop, so that a completion arriving for this sample does not mark the
    // instance finished.
    mFlags |= kPhOutOfRange;
    StopSample();
    return false;
  }
  mFlags &= ~kPhOutOfRange;
  if (mFlags & kPhFadingIn) {
    mFade += 0.1f;
    if (mFade >= 1.0f) mFade = 1.0f;
  }
  if (mSampleHandle && mpSoundManager) {
    XnSoundSampleInfo info;
    info.SetPriority(mDistPriority.Get());
    if (mFlags & kPhFadingIn) info.SetVolume(Saturate(static_cast<double>(mVolume) * mFade));
    ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
    mpSoundManager->SystemCommand(command);
  }
  // Cleared after the command above, so the last step still sends the full volume. The exact
  // comparison works because the fade was capped at 1.
  if (mFade == 1.0f) mFlags &= ~kPhFadingIn;
  return true;
}

void CAudioPlaceHolder::ModifyPositionForBoundingRectangle() {
  XnSoundPosition* listener = mpSoundManager ? mpSoundManager->GetListenerPosition() : nullptr;
  if (!listener || !mExtra) return;
  // The rectangle's point nearest the listener. The game builds its rectangles from a corner and a
  // size, so top lies below bottom there; a rectangle given with its sides the other way round holds
  // the same area, and each coordinate is held between its two sides whichever way they come.
  const float left = static_cast<float>(mExtra->mLeft), right = static_cast<float>(mExtra->mRight);
  const float top = static_cast<float>(mExtra->mTop), bottom = static_cast<float>(mExtra->mBottom);
  const float x = std::clamp(listener->mX, std::min(left, right), std::max(left, right));
  const float z = std::clamp(listener->mZ, std::min(top, bottom), std::max(top, bottom));
  // A listener inside the rectangle gets the sound at its own place. For sides 10 and 50, a
  // listener at x = 70 hears it from 50.
  mPosition.Set(x, listener->mY, z);
  if (mSampleHandle && mpSoundManager) {
    XnSoundSampleInfo info;
    info.SetPosition(&mPosition);
    info.SetVelocity(&mVelocity);
    info.mSampleFlags |= 0x20;
    ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
    mpSoundManager->SystemCommand(command);
  }
}

// Without a manager the control counts as on. When it is off, events with bit 0x4 or 0x8 are
// marked held, and later calls then return without stopping again.
bool CAudioPlaceHolder::VolumeControlIsOn() {
  if (!mpSoundManager || mpSoundManager->VolumeControlIsOn(mVolumeControlKinds)) {
    mFlags &= ~kPhHeld;
    return true;
  }
  if (mFlags & kPhHeld) return false;
  if (mEvent && (mEvent->mFlags & 0xC)) mFlags |= kPhHeld;
  StopSample();
  return false;
}

bool CAudioPlaceHolder::FinishedPlaying(uint32_t now) {
  if (mFlags & kPhContinuous) return false;
  // The exact expiry moment still counts as playing, and the signed difference copes with a
  // wrapping clock. With a delay of 500 and an expiry of 13250, the instance is over from 13751.
  if (static_cast<int32_t>(now - (mStartDelay + mExpiry)) <= 0) return false;
  mFlags &= ~kPhPlaying;
  return true;
}

// A callback with another handle is ignored. A sample that was stopped, or whose instance is held,
// out of range or waiting for a branch, does not finish the instance, which can then start again.
void CAudioPlaceHolder::CompletedCallback(void*, void* userData, int stopped) {
  if (reinterpret_cast<uintptr_t>(userData) != mHandle) return;
  mSampleHandle = 0;
  mFlags &= ~kPhPlaying;
  if (!stopped && !(mFlags & (kPhHeld | kPhOutOfRange | kPhWaitingForBranch))) mFlags |= kPhFinished;
}

int32_t CAudioPlaceHolder::Update(const XnSoundPosition& position, const XnSoundPosition& velocity) {
  if (!position.Valid() || !(position != mPosition || velocity != mVelocity)) return 0;
  mPosition = position;
  mVelocity = velocity;
  // The new position is stored even with no sample running, ready for the next start.
  if (!mSampleHandle || !mpSoundManager) return 0;
  XnSoundSampleInfo info;
  if (mFlags & kPhListenerFixed) {
    mPosition = kListenerFixed;
    mVelocity = XnSoundPosition();
  } else {
    info.mSampleFlags |= 0x20;
  }
  info.SetPosition(&mPosition);
  info.SetVelocity(&mVelocity);
  ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
  // A refused command is taken to mean the sample is gone: the handle is dropped and the instance
  // can be started again.
  if (mpSoundManager->SystemCommand(command) < 0) {
    mFlags &= ~kPhPlaying;
    mSampleHandle = 0;
  }
  return 0;
}

// One id may fill several slots, and each match takes the value, cut to 8 bits. A match in slot 0
// alone changes nothing that is playing; the other slots recompute volume and pitch unless the
// instance is held.
void CAudioPlaceHolder::UpdateParameter(uint8_t id, uint32_t value) {
  CAudioPlaceHolderExtraData* x = AllocateExtraData();
  bool dependants = false;
  for (int i = 0; i < 4; ++i)
    if (x->mParameterIds[i] == id) {
      x->mParameterValues[i] = static_cast<uint8_t>(value);
      if (i > 0) dependants = true;
    }
  if (dependants && !(mFlags & kPhHeld)) UpdateParameterDepandants();
}

// Volume or pitch without a controlling parameter gets a new random draw here.
void CAudioPlaceHolder::UpdateParameterDepandants() {
  if (!(mFlags & kPhPlaying) || !mSampleHandle || !mpSoundManager) return;
  mVolume = static_cast<uint16_t>(GetRandomVolume());
  mPitch = static_cast<int16_t>(GetRandomPitch());
  XnSoundSampleInfo info;
  info.SetVolume(mVolume);
  info.SetPitch(mPitch);
  ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
  mpSoundManager->SystemCommand(command);
}

// Stores the value without telling a running sample; the flag stops FillSampleInfo from replacing
// it with a draw.
void CAudioPlaceHolder::SetVolume(uint32_t volume) {
  mFlags |= kPhFixedVolume;
  mVolume = static_cast<uint16_t>(volume);
}

void CAudioPlaceHolder::SetVolumeAndPitch(uint32_t volume, int32_t pitch) {
  mFlags |= kPhFixedVolume | kPhFixedPitch;
  mVolume = static_cast<uint16_t>(volume);
  mPitch = static_cast<int16_t>(pitch);
}

// Counts 96 steps to the octave, as 1.442695 turns a natural logarithm into base 2. The half step
// pulls towards zero before the cut: a ratio of 2 gives 95 and 0.5 gives -95. A ratio of 0 or
// below ends at INT32_MIN.
int32_t ConvertFrequencyToPitchIndex(float ratio) {
  if (ratio == 1.0f) return 0;
  const double v = ratio > 1.0f ? 96.0 * std::log(ratio) * 1.442695 - 0.5 : 96.0 * std::log(ratio) * 1.442695 + 0.5;
  if (std::isnan(v) || v <= -2147483649.0) return INT32_MIN;
  if (v >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void CAudioPlaceHolder::SetVolumeAndFrequency(uint32_t volume, float ratio) {
  mFlags |= kPhFixedVolume | kPhFixedPitch;
  uint32_t b = 127;
  {
    Lock guard(SoundDataLock());
    if (mSound && mSound->mVolumeLow < 128) b = mSound->mVolumeLow;
  }
  // The sound's low volume scales the request: 100 with a low of 64 gives 50. With no sound, or a
  // low volume of 128 or more, the factor is 1.
  mVolume = static_cast<uint16_t>(Saturate(static_cast<double>(volume) * b / 127.0));
  if (ratio == 1.0f || std::isnan(ratio)) {
    mPitch = 0;
    return;
  }
  mPitch = static_cast<int16_t>(ConvertFrequencyToPitchIndex(ratio));
}

// The priority is stored even with no sample to tell. The volume goes along just while a fade is
// running.
void CAudioPlaceHolder::SetPriorityAndVolume(uint32_t priority) {
  mDistPriority.Set(priority);
  if (!mSampleHandle || !mpSoundManager) return;
  XnSoundSampleInfo info;
  info.SetPriority(priority);
  if (mFlags & kPhFadingIn) info.SetVolume(Saturate(static_cast<double>(mVolume) * mFade));
  ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
  mpSoundManager->SystemCommand(command);
}

void CAudioPlaceHolder::SetOutOfRange() {
  mFlags |= kPhOutOfRange;
  StopSample();
}
