// The sentence kinds: sequential ones chain their samples on one channel through the pipe's sound
// callback (on the audio thread, hence the sound-data lock around every choice); overlapping ones
// start a new one-shot element after each drawn delay.
#include <mutex>
#include <new>

#include "sound/CAudioComponent.h"
#include "sound/XnAudioPlaceHolder.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The position used for instances flagged kPhListenerFixed, whatever position the caller gives.
const XnSoundPosition kListenerFixed(0, 1, 0);

}  // namespace

// ---- sequential sentences ----

bool CPlaceHolderSentence::FillBasicSampleInfo(XnSoundSampleInfo& info) {
  if (!CAudioPlaceHolder::FillBasicSampleInfo(info)) return false;
  // SoundCallback fills its samples through this method too, so each one asks for the callback
  // again; otherwise the chain would end after the second sample.
  info.SetCallback(this);
  return true;
}

// May be called on each pass: once playing or finished it does nothing, and SoundCallback brings
// the later samples.
int32_t CPlaceHolderSentence::PlaySample(uint32_t now) {
  if (!mpSoundManager || !mSound) return -1;
  if (mFlags & (kPhPlaying | kPhFinished)) return 0;
  InitFade();
  mFlags |= kPhPlaying;
  XnSoundSampleInfo info;
  bool filled;
  {
    // Released before StartRequest, because the sound-data lock may not be held when a channel's
    // lock is taken.
    Lock guard(SoundDataLock());
    filled = FillSampleInfo(now, info);
  }
  if (!filled) {
    // Marked finished so that the next ProcessPlaceHolders pass removes it.
    mFlags |= kPhFinished;
    return -1;
  }
  // A looping sentence repeats by choosing sounds anew, so a single sample must not repeat itself;
  // a looping element, by contrast, sets a count of 9999.
  if (mFlags & kPhLooping) info.SetLoopCount(1);
  return StartRequest(info);
}

// Builds the next sample on the channel that raised the call. The virtual ChooseRandomSound
// decides what follows; when it returns false nothing is constructed and the chain stops there.
void CPlaceHolderSentence::SoundCallback(uint32_t handle, void* userData) {
  Lock guard(SoundDataLock());
  // A slot reused since this sample started belongs to another instance now.
  if (reinterpret_cast<uintptr_t>(userData) != mHandle || (mFlags & kPhFinished)) return;
  if (!ChooseRandomSound(true) || !mpSoundManager || !mSound) return;
  CSampleData* sample = ChooseRandomSample(true);
  if (!sample) return;
  mSample = sample;
  XnSoundSampleInfo info;
  if (!FillBasicSampleInfo(info)) return;
  info.SetUserData(userData);  // so the next call can tell this instance again
  uint32_t control = 0;
  mpSoundManager->ConstructSample(handle, control, info);
}

bool CPlaceHolderLinearSentence::ChooseRandomSound(bool) {
  Lock guard(SoundDataLock());
  if (!mEvent) return true;
  if (!mSound) {
    mSound = SoundAt(0);
    return true;
  }
  // The distance from the array's start divided by the record size of 42 is the current index, and
  // the added 42 makes it the next one. A sound at distance 84 gives 126 / 42 = 3; with three
  // sounds that is past the end, so a looping sentence returns to sound 0 and another one ends.
  const uint32_t i = (ArenaOf(mSound) - mEvent->mSounds + 42) / 42;
  if (i >= mEvent->mSoundCount) {
    if (!(mFlags & kPhLooping)) return false;
    mSound = SoundAt(0);
    return true;
  }
  mSound = SoundAt(i);
  return true;
}

// Moves mSound along one branch whose range holds v. The first call takes sound 0 and stays there
// if it has samples; without samples it serves only as a branching point and the choice goes
// straight on. A sound with no branches ends the sentence and clears mSound.
bool CPlaceHolderBranchingSentence::AssignSoundToNextBranch(uint32_t v) {
  Lock guard(SoundDataLock());
  if (!mSound) {
    mSound = SoundAt(0);
    if (!mSound) return false;
    if (mSound->mSampleCount) return true;
  }
  const uint32_t n = mSound->mBranchCount;
  if (n == 0) {
    mSound = nullptr;
    return false;
  }
  CSoundBranchData* branches = ArenaAt<CSoundBranchData>(mSound->mBranches);
  if (!branches) return false;
  uint32_t sum = 0;
  for (uint32_t b = 0; b < n; ++b)
    if (branches[b].mLow <= v && branches[b].mHigh >= v && branches[b].mTarget)
      sum += ArenaAt<CSoundData>(branches[b].mTarget)->mWeight;
  // Matches are looked for separately because a matching branch may have weight 0, so a sum of 0
  // does not mean that none matched.
  bool any = false;
  for (uint32_t b = 0; b < n && !any; ++b) any = branches[b].mLow <= v && branches[b].mHigh >= v && branches[b].mTarget;
  if (!any) {
    // 127 marks the parameter as not yet given. UpdateParameter goes on only when it finds another
    // value here.
    AllocateExtraData()->mParameterValues[0] = 127;
    mFlags |= kPhWaitingForBranch;
    return false;
  }
  // Weighted draw: the first match whose running total reaches r wins. With matching weights 20
  // and 30 the sum is 50; r = 20 takes the first, r = 21 the second.
  const uint32_t r = SoundRangedRandom(mRandomSeed, sum);
  uint32_t total = 0;
  for (uint32_t b = 0; b < n; ++b) {
    if (!(branches[b].mLow <= v && branches[b].mHigh >= v && branches[b].mTarget)) continue;
    CSoundData* target = ArenaAt<CSoundData>(branches[b].mTarget);
    total += target->mWeight;
    if (total >= r) {
      mSound = target;
      return true;
    }
  }
  return true;
}

bool CPlaceHolderBranchingSentence::ChooseRandomSound(bool) {
  // An event that names no parameter branches on 0.
  const uint32_t v = mExtra ? mExtra->mParameterValues[0] : 0;
  if (!AssignSoundToNextBranch(v)) return false;
  InitParamatisedControls();
  return true;
}

// Resumes a sentence that found no branch. If the new value matches none either, the choice sets
// 127 again and the sentence goes on waiting; the flag is cleared only once a sample is chosen.
void CPlaceHolderBranchingSentence::UpdateParameter(uint8_t id, uint32_t value) {
  CAudioPlaceHolder::UpdateParameter(id, value);
  Lock guard(SoundDataLock());
  if (!(mFlags & kPhWaitingForBranch) || !mExtra || mExtra->mParameterValues[0] == 127) return;
  if (!ChooseRandomSound(true) || !mSound) return;
  if (CSampleData* sample = ChooseRandomSample(true)) {
    mSample = sample;
    mFlags &= ~kPhWaitingForBranch;
  }
}

// Swaps records outwards from a random point, lo down by one and hi up by mStepA and mStepB in
// turn. With six sounds, r = 3 and steps of 1 it swaps 2 with 3 and 1 with 4, then stops since hi
// may not pass 4. The event's records in the arena are reordered themselves, so the caller must
// hold SoundDataLock(). mToggle is kept from one shuffle to the next.
void CPlaceHolderSentenceShuffle::CListShuffle::Shuffle() {
  mNext = 0;
  const uint32_t count = mEvent ? mEvent->mSoundCount : 0;
  const int32_t r = static_cast<int32_t>(SoundRangedRandom(mSeed, count));
  CSoundData* sounds = mEvent ? ArenaAt<CSoundData>(mEvent->mSounds) : nullptr;
  if (!sounds) return;
  int32_t lo = r - 1, hi = r;
  while (lo >= 0 && hi <= static_cast<int32_t>(count) - 2) {
    std::swap(sounds[lo], sounds[hi]);
    --lo;
    if (mToggle == 0) {
      hi += mStepB;
      mToggle = 1;
    } else {
      hi += mStepA;
      mToggle = 0;
    }
  }
}

void CPlaceHolderSentenceShuffle::CListShuffle::Init(CEventData* event) {
  mEvent = event;
  Shuffle();
}

CSoundData* CPlaceHolderSentenceShuffle::CListShuffle::GetNextSound(bool wrap) {
  if (!mEvent) return nullptr;
  if (mNext >= mEvent->mSoundCount) {
    if (!wrap) return nullptr;
    Shuffle();
  }
  CSoundData* sounds = ArenaAt<CSoundData>(mEvent->mSounds);
  return sounds ? &sounds[mNext++] : nullptr;
}

CPlaceHolderSentenceShuffle::~CPlaceHolderSentenceShuffle() {
  // In this class mOwner holds the CListShuffle that the instance owns, not a parent as in the
  // elements. It is cleared so that the freed list cannot be reached through the extra data.
  delete Shuffle();
  if (mExtra) mExtra->mOwner = nullptr;
}

// The same event keeps its place in the running order; only a first call or another event shuffles
// and starts again.
void CPlaceHolderSentenceShuffle::SetListInfo(CEventData* event) {
  CListShuffle* s = Shuffle();
  if (!s) {
    s = new CListShuffle;
    s->mSeed = Now();
    AllocateExtraData()->mOwner = s;
    s->Init(event);
  } else if (s->mEvent != event) {
    s->Init(event);
  }
}

bool CPlaceHolderSentenceShuffle::ChooseRandomSound(bool) {
  Lock guard(SoundDataLock());
  if (!mEvent) return false;
  SetListInfo(mEvent);
  CListShuffle* s = Shuffle();
  uint32_t n = s->mNext;
  // With three sounds, the fourth choice finds mNext at 3, shuffles again and takes sound 0, so
  // this sentence does not end by running out of sounds.
  if (n >= mEvent->mSoundCount) {
    s->Shuffle();
    n = 0;
  }
  mSound = SoundAt(n);
  s->mNext = n + 1;
  return mEvent->mSounds != 0;
}

CListSentence::~CListSentence() {
  if (mExtra) {
    delete static_cast<CListData*>(mExtra->mOwner);
    mExtra->mOwner = nullptr;
  }
}

// Copies the items, so the caller's array is not needed later. The count comes from the copy,
// which makes a null mItems an empty list whatever mCount says. Call it once for an instance, as
// an earlier list would not be freed.
void CListSentence::SetList(const XnAudioEventList& list) {
  auto* data = new CListData;
  if (list.mItems) data->mItems.assign(list.mItems, list.mItems + list.mCount);
  data->mCount = static_cast<uint32_t>(data->mItems.size());
  AllocateExtraData()->mOwner = data;
}

bool CListSentence::ChooseRandomSound(bool) {
  Lock guard(SoundDataLock());
  mFlags |= kPhContinuous;
  auto* data = mExtra ? static_cast<CListData*>(mExtra->mOwner) : nullptr;
  if (!data) return false;
  // Advances before any test and never wraps, so the list is played once. An item whose category
  // or event cannot be found fails the choice, which ends the chain there.
  const uint32_t i = data->mNext++;
  if (i >= data->mCount) return false;
  const XnAudioEventListItem& item = data->mItems[i];
  CCatagoryContainer* container = CMapReference::GetSoundPointer(item.mCategory);
  if (!container || !container->First()) return false;
  CEventData* event = XnEventMapper::MapEvent(item.mCategory, item.mEvent);
  if (!event) return false;
  mEvent = event;
  return CAudioPlaceHolder::ChooseRandomSound(false);
}

// ---- overlapping sentences ----

CPlaceHolderOneShotSentence::~CPlaceHolderOneShotSentence() { DeleteElements(); }

// The elements form a single chain: the sentence's mChild is the first, and each element's mChild
// the next. Each link is cut before the delete, so deleting one element cannot touch the rest.
void CPlaceHolderOneShotSentence::DeleteElements() {
  if (!mExtra) return;
  CAudioPlaceHolder* e = mExtra->mChild;
  while (e) {
    CAudioPlaceHolder* next = e->mExtra ? e->mExtra->mChild : nullptr;
    if (e->mExtra) e->mExtra->mChild = nullptr;
    delete e;
    e = next;
  }
  mExtra->mChild = nullptr;
}

CAudioPlaceHolder* CPlaceHolderOneShotSentence::GetElement() {
  auto* e = new CPlaceHolderOneShotSentenceElement;
  e->AllocateExtraData()->mOwner = this;
  return e;
}

CAudioPlaceHolder* CPlaceHolderOneShotBranchingSentence::GetElement() {
  auto* e = new CPlaceHolderOneShotBranchingSentenceElement;
  e->AllocateExtraData()->mOwner = this;
  return e;
}

// Appends an element after p, which is the sentence itself or its last element. The drawn delay
// sets when the element expires and a successor is due: 250 drawn at time 1000 gives 1250. An
// element without a sound or sample is deleted again and the chain is left as it was.
bool CPlaceHolderOneShotSentence::AddNewElementTo(CAudioPlaceHolder* p, uint32_t now) {
  CAudioPlaceHolder* e = GetElement();
  p->AllocateExtraData()->mChild = e;
  e->mEvent = mEvent;
  e->SetFlagsFromEvent(0);
  e->mVolumeControlKinds = mVolumeControlKinds;
  if (e->ChooseRandomSound(false)) {
    if (CSampleData* sample = e->ChooseRandomSample(false)) {
      e->mSample = sample;
      e->mExpiry = now + e->GetPsuedoTime();
      // Called on the sentence and not on the element, because elements read their parameter
      // values from their owner.
      InitParamatisedControls();
      return true;
    }
  }
  delete e;
  p->mExtra->mChild = nullptr;
  return false;
}

CAudioPlaceHolder* CPlaceHolderOneShotSentence::GetFirstChild(uint32_t now) {
  if (mExtra && mExtra->mChild) return mExtra->mChild;
  // With a first parameter named, mSound is cleared once so that branching begins at the event's
  // first sound. The flag keeps later calls, made when the chain has run empty, from starting
  // over.
  if (mExtra && mExtra->mParameterIds[0] && !(mFlags & kPhBranchReset)) {
    mSound = nullptr;
    mFlags |= kPhBranchReset;
  }
  AddNewElementTo(this, now);
  return mExtra ? mExtra->mChild : nullptr;
}

void CPlaceHolderOneShotSentence::ProcessChildPlaceHolders(uint32_t now) {
  if (mFlags & kPhFinished) return;
  CAudioPlaceHolder* e = GetFirstChild(now);
  while (e) {
    CAudioPlaceHolder* next = e->mExtra ? e->mExtra->mChild : nullptr;
    e->PlaySample(now);
    // Only the last element starts a successor, which is first played on the next pass. The signed
    // difference survives a clock wrap: expiry 0xFFFFFFF0 at time 0x10 gives -32, so it has
    // expired.
    if (static_cast<int32_t>(e->mExpiry - now) < 0 && !next) AddNewElementTo(e, now);
    e = next;
  }
}

void CPlaceHolderOneShotSentence::RemoveCompleteChildPlaceHolders(uint32_t now) {
  if (!mExtra) return;
  CAudioPlaceHolder* previous = this;
  CAudioPlaceHolder* e = mExtra->mChild;
  while (e) {
    CAudioPlaceHolder* next = e->mExtra ? e->mExtra->mChild : nullptr;
    // Also takes an element that expires exactly now, for which no successor has been made yet. If
    // that empties the chain, GetFirstChild starts a new element on the next pass.
    if (static_cast<int32_t>(e->mExpiry - now) <= 0) {
      previous->mExtra->mChild = next;
      if (e->mExtra) e->mExtra->mChild = nullptr;
      e->mSampleHandle = 0;  // its sample plays on to its end
      delete e;
    } else {
      previous = e;
    }
    e = next;
  }
}

int32_t CPlaceHolderOneShotSentence::PlaySample(uint32_t now) {
  if (mFlags & (kPhFinished | kPhWaitingForBranch)) return 0;
  // Has to come before the removal: an expired last element must still be in the chain to start
  // its successor.
  ProcessChildPlaceHolders(now);
  RemoveCompleteChildPlaceHolders(now);
  return 0;
}

int32_t CPlaceHolderOneShotSentence::Stop() {
  // Elements are stopped while they still exist, since DeleteElements takes away the sample
  // handles needed for it.
  for (CAudioPlaceHolder* e = mExtra ? mExtra->mChild : nullptr; e; e = e->mExtra ? e->mExtra->mChild : nullptr) e->Stop();
  DeleteElements();
  return CAudioPlaceHolder::Stop();
}

int32_t CPlaceHolderOneShotSentence::Update(const XnSoundPosition& position, const XnSoundPosition& velocity) {
  // Set before the walk, because the elements ignore the arguments and copy position and velocity
  // from this owner.
  mPosition = (mFlags & kPhListenerFixed) ? kListenerFixed : position;
  (void)velocity;
  for (CAudioPlaceHolder* e = mExtra ? mExtra->mChild : nullptr; e; e = e->mExtra ? e->mExtra->mChild : nullptr)
    e->Update(mPosition, mVelocity);
  return 0;
}

void CPlaceHolderOneShotSentence::UpdateParameter(uint8_t id, uint32_t value) {
  CAudioPlaceHolder::UpdateParameter(id, value);
  // Only lifts the wait; the next pass makes the choice through a new element. If still no branch
  // matches, that element sets the wait again.
  if ((mFlags & kPhWaitingForBranch) && mExtra && mExtra->mParameterValues[0] != 127) mFlags &= ~kPhWaitingForBranch;
}

void CPlaceHolderOneShotSentence::UpdateParameterDepandants() {
  for (CAudioPlaceHolder* e = mExtra ? mExtra->mChild : nullptr; e; e = e->mExtra ? e->mExtra->mChild : nullptr)
    e->UpdateParameterDepandants();
}

bool CPlaceHolderOneShotThrowaway::FillSampleInfo(uint32_t now, XnSoundSampleInfo& info) {
  if (!CAudioPlaceHolder::FillSampleInfo(now, info)) return false;
  // Pointer and valid bit go together, so the bit never announces a null callback.
  info.mCompletedCallback = nullptr;
  info.mValid &= ~kInfoCompletedCallback;
  return true;
}

// Reads the owner's values 1 and 2, as value 0 selects branches. When both controls contain the
// mask, parameter 1 wins.
bool CPlaceHolderOneShotSentenceElement::GetParameterValue(uint32_t mask, uint32_t& value) {
  CAudioPlaceHolder* owner = Owner();
  if (!mSound || !owner || !owner->mExtra) return false;
  if (mSound->mParameter1Controls & mask) {
    value = owner->mExtra->mParameterValues[1];
    return true;
  }
  if (mSound->mParameter2Controls & mask) {
    value = owner->mExtra->mParameterValues[2];
    return true;
  }
  return false;
}

bool CPlaceHolderOneShotSentenceElement::FillSampleInfo(uint32_t, XnSoundSampleInfo& info) {
  if (!mSample || !mSound || !mpSoundManager || !FillBasicSampleInfo(info)) return false;
  mVolume = static_cast<uint16_t>(GetRandomVolume());
  info.SetVolume(mVolume);
  info.SetVolumeControl(mpSoundManager->GetVolumeControl(), mVolumeControlKinds);
  mPitch = static_cast<int16_t>(GetRandomPitch());
  info.SetPitch(mPitch);
  CAudioPlaceHolder* owner = Owner();
  // Elements are not on the list's priority ranking themselves, so they play with the sentence's
  // priority.
  if (owner) info.SetPriority(owner->mDistPriority.Get());
  if (mFlags & kPhListenerFixed) {
    mPosition = kListenerFixed;
    mVelocity = XnSoundPosition();
    info.SetPosition(&mPosition);
    info.SetVelocity(&mVelocity);
    info.mSampleFlags |= 0x1;
  } else {
    float maximum = GetMaxDistance();
    // Keeps the divisor below above zero: a maximum of 2 or less becomes 2.1 and gives a factor
    // near 1260, while 65 gives 126 / 63 = 2.
    if (maximum <= 2.0f) maximum = 2.1f;
    info.SetDistance({2.0f, maximum, (63.0f * 2.0f) / (maximum - 2.0f)});
    if (owner) {
      mPosition = owner->mPosition;
      mVelocity = owner->mVelocity;
    }
    info.SetPosition(&mPosition);
    info.SetVelocity(&mVelocity);
    info.mSampleFlags |= 0x20;
    if (mpSoundManager->GetFlags() & 0x8) info.mSampleFlags |= 0x1000;
  }
  if (mFlags & kPhLooping) info.SetLoopCount(9999);
  return true;
}

int32_t CPlaceHolderOneShotSentenceElement::Update(const XnSoundPosition&, const XnSoundPosition&) {
  CAudioPlaceHolder* owner = Owner();
  if (!mSampleHandle || !mpSoundManager || !owner) return 0;
  mPosition = owner->mPosition;
  mVelocity = owner->mVelocity;
  XnSoundSampleInfo info;
  info.SetPosition(&mPosition);
  info.SetVelocity(&mVelocity);
  if (!(mFlags & kPhListenerFixed)) info.mSampleFlags |= 0x20;
  ::SystemCommand::SetSampleInfo command(mSampleHandle, info);
  mpSoundManager->SystemCommand(command);
  return 0;
}

// Follows the branch rules of AssignSoundToNextBranch, but keeps the current sound, the parameter
// and the waiting flag in the owner. An element is a single step and is deleted when it expires,
// so the next one must find there where to go on.
bool CPlaceHolderOneShotBranchingSentenceElement::ChooseRandomSound(bool) {
  Lock guard(SoundDataLock());
  CAudioPlaceHolder* owner = Owner();
  if (!owner) return false;
  const uint32_t v = owner->mExtra ? owner->mExtra->mParameterValues[0] : 0;
  mSound = owner->mSound;
  if (!mSound) {
    mSound = SoundAt(0);
    if (!mSound) return false;
    if (mSound->mSampleCount) {
      owner->mSound = mSound;
      return true;
    }
  }
  const uint32_t n = mSound->mBranchCount;
  CSoundBranchData* branches = n ? ArenaAt<CSoundBranchData>(mSound->mBranches) : nullptr;
  if (!branches) {
    // The end of the branches. With the owner's sound cleared, a later element begins at the
    // event's first sound.
    mSound = owner->mSound = nullptr;
    return false;
  }
  auto eligible = [&](uint32_t b) { return branches[b].mLow <= v && branches[b].mHigh >= v && branches[b].mTarget; };
  uint32_t sum = 0;
  bool any = false;
  for (uint32_t b = 0; b < n; ++b)
    if (eligible(b)) {
      sum += ArenaAt<CSoundData>(branches[b].mTarget)->mWeight;
      any = true;
    }
  if (!any) {
    owner->AllocateExtraData()->mParameterValues[0] = 127;
    // The wait is set on the owner, whose PlaySample then adds no elements until UpdateParameter
    // brings a value.
    owner->mFlags |= kPhWaitingForBranch;
    return false;
  }
  const uint32_t r = SoundRangedRandom(mRandomSeed, sum);
  uint32_t total = 0;
  for (uint32_t b = 0; b < n; ++b) {
    if (!eligible(b)) continue;
    CSoundData* target = ArenaAt<CSoundData>(branches[b].mTarget);
    total += target->mWeight;
    if (total >= r) {
      mSound = owner->mSound = target;
      return true;
    }
  }
  return false;
}

// ---- makers ----

CAudioPlaceHolder* CreatePlaceHolderObject(int32_t classId, void* memory) {
  switch (classId) {
    case 1: return new (memory) CPlaceHolderBranchingSentence;
    case 2: return new (memory) CPlaceHolderLinearSentence;
    case 3: return new (memory) CPlaceHolderOneShot;
    case 4: return new (memory) CPlaceHolderOneShotSentence;
    case 5: return new (memory) CPlaceHolderSentence;
    case 6: return new (memory) CPlaceHolderOneShotBranchingSentence;
    case 10: return new (memory) CPlaceHolderSentenceShuffle;
    case 11: return new (memory) CListSentence;  // made only for list events, never loaded
    default: return nullptr;
  }
}

// Elements live on the heap, not in slots, and are freed with delete by the sentence that holds
// them. Null for other ids makes Load reject the record.
CAudioPlaceHolder* CreateElementObject(int32_t classId) {
  if (classId == 7) return new CPlaceHolderOneShotSentenceElement;
  if (classId == 9) return new CPlaceHolderOneShotBranchingSentenceElement;
  return nullptr;
}
