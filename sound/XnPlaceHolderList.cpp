/*
 * Keeps sound instances in fixed-size slots cut from memory blocks, so that different concrete
 * classes can be built in place and found again by handle. A slot sits on the free or the used
 * list: creating an instance moves its slot to the used list, and each ProcessPlaceHolders pass
 * removes finished instances, ranks the others and plays the highest. Save writes the used
 * instances as nested records, and Load rebuilds them in slots of the same index after reading the
 * category fix-up table. A handle joins the slot index with a generation, which tells the present
 * instance from earlier ones.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/XnAudioPlaceHolder.h"
#include "sound/XnMapStreamer.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Has to cover each class CreatePlaceHolderObject can build, because it constructs them in a slot
// without checking the size. A new class there needs an entry here.
constexpr size_t kSlotSize =
    std::max({sizeof(CAudioPlaceHolder), sizeof(CPlaceHolderOneShot), sizeof(CPlaceHolderSentence),
              sizeof(CPlaceHolderBranchingSentence), sizeof(CPlaceHolderLinearSentence),
              sizeof(CPlaceHolderSentenceShuffle), sizeof(CListSentence), sizeof(CPlaceHolderOneShotSentence),
              sizeof(CPlaceHolderOneShotBranchingSentence)});
// Rounds up to a multiple of 16, so slots keep the alignment of the block's start: a size of 100
// gives 115 / 16 = 7, so 112.
constexpr size_t kSlotStride = (kSlotSize + 15) / 16 * 16;

// Load calls itself for each child record, so the file decides the depth. This bound keeps a long
// chain from exhausting the stack.
constexpr int32_t kMaxNesting = 64;

// MakeInSlot writes through what CreatePlaceHolderObject returns without a null test, so ids read
// from a file must pass here first. Ids 7 and 9 are elements, built only as children by
// CreateElementObject.
bool LoadableClass(uint32_t id) { return (id >= 1 && id <= 6) || id == 10; }

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
void PutWord(std::vector<uint8_t>& out, uint32_t v) { Put(out, &v, 4); }

}  // namespace

// ---- saved records ----

bool CPlaceHolderReader::Bytes(void* out, uint32_t n) {
  // Compares against the bytes left instead of adding n to the position, which could overflow. At
  // position 90 with the end at 100, a request for 12 fails and reads nothing.
  const int32_t at = mFile.GetPos();
  if (at < 0 || at > mEnd || static_cast<uint32_t>(mEnd - at) < n) return false;
  return mFile.Read(out, n) == static_cast<int32_t>(n);
}

bool CPlaceHolderReader::Word(uint32_t& value) { return Bytes(&value, 4); }

void CAudioPlaceHolder::WriteMagicHeader(std::vector<uint8_t>& out) { PutWord(out, kPlaceHolderSeparator); }

bool CAudioPlaceHolder::ReadMagicHeader(CPlaceHolderReader& in) {
  uint32_t v = 0;
  return in.Word(v) && v == kPlaceHolderSeparator;
}

// Fails for class id 0 or when the event lies in no category, before a byte is written. The record
// starts with its class id, which the caller of Load must read first; Load itself begins at the
// separator after it.
int32_t CAudioPlaceHolder::Save(std::vector<uint8_t>& out, uint32_t now) {
  const int32_t id = GetClassID();
  if (id == 0) return -1;
  uint32_t category, event, sound, sample;
  CMapReference::GetSoundIds(category, event, sound, sample, mEvent, mSound, mSample);
  if (category == 0) return -1;
  PutWord(out, static_cast<uint32_t>(id));
  WriteMagicHeader(out);
  Put(out, &mPosition.mX, 4);
  Put(out, &mPosition.mY, 4);
  Put(out, &mPosition.mZ, 4);
  PutWord(out, 0);
  Put(out, &mDistanceOverride, 4);
  PutWord(out, category);
  PutWord(out, event);
  PutWord(out, sound);
  PutWord(out, sample);
  WriteMagicHeader(out);
  PutWord(out, mExtra ? 1 : 0);
  if (mExtra) {
    Put(out, mExtra->mParameterIds, 4);
    Put(out, mExtra->mParameterValues, 4);
    PutWord(out, static_cast<uint32_t>(mExtra->mTop));
    PutWord(out, static_cast<uint32_t>(mExtra->mLeft));
    PutWord(out, static_cast<uint32_t>(mExtra->mRight));
    PutWord(out, static_cast<uint32_t>(mExtra->mBottom));
  }
  WriteMagicHeader(out);
  out.push_back((mFlags & kPhBounded) ? 1 : 0);
  PutWord(out, mHandle);
  CAudioPlaceHolder* child = mExtra ? mExtra->mChild : nullptr;
  const int32_t childId = child ? child->GetClassID() : 0;
  PutWord(out, static_cast<uint32_t>(childId));
  if (child && childId != 0) {
    // The nested record repeats the child's id at its start, so the id stands in the file twice
    // and Load reads both. Building it apart means a child that fails leaves no partial bytes
    // behind.
    std::vector<uint8_t> nested;
    if (child->Save(nested, now) != 0) {
      // The child's event lies in no category: the record ends without it.
      out.resize(out.size() - 4);
      PutWord(out, 0);
    } else {
      out.insert(out.end(), nested.begin(), nested.end());
    }
  }
  return 0;
}

int32_t CAudioPlaceHolder::Save(wml::FileSystem::CFile& file, uint32_t now) {
  std::vector<uint8_t> bytes;
  if (Save(bytes, now) != 0) return -1;
  return file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == static_cast<int32_t>(bytes.size()) ? 0 : -1;
}

int32_t CAudioPlaceHolder::Load(CPlaceHolderReader& in, uint32_t now) {
  if (++in.mDepth > kMaxNesting) return -1;
  // Takes the level off again on each way out, including the early failures below.
  struct Leave {
    CPlaceHolderReader& r;
    ~Leave() { --r.mDepth; }
  } leave{in};
  if (!ReadMagicHeader(in)) return -1;
  float x, y, z;
  uint32_t ignored, category, event, sound, sample, extra;
  if (!in.Bytes(&x, 4) || !in.Bytes(&y, 4) || !in.Bytes(&z, 4) || !in.Word(ignored) || !in.Bytes(&mDistanceOverride, 4) ||
      !in.Word(category) || !in.Word(event) || !in.Word(sound) || !in.Word(sample))
    return -1;
  mPosition.Set(x, y, z);
  if (!ReadMagicHeader(in) || !in.Word(extra)) return -1;
  if (extra) {
    CAudioPlaceHolderExtraData* d = AllocateExtraData();
    uint32_t top, left, right, bottom;
    if (!in.Bytes(d->mParameterIds, 4) || !in.Bytes(d->mParameterValues, 4) || !in.Word(top) || !in.Word(left) ||
        !in.Word(right) || !in.Word(bottom))
      return -1;
    d->mTop = static_cast<int32_t>(top), d->mLeft = static_cast<int32_t>(left);
    d->mRight = static_cast<int32_t>(right), d->mBottom = static_cast<int32_t>(bottom);
  }
  uint8_t bounded = 0;
  uint32_t handle, childId;
  if (!ReadMagicHeader(in) || !in.Bytes(&bounded, 1) || !in.Word(handle) || !in.Word(childId)) return -1;
  mSampleHandle = 0;
  CCatagoryContainer* container = nullptr;
  // Maps the saved category index to the current one. On 0 the category cannot be found now: the
  // instance is marked finished but 0 is still returned, because its record was read whole and the
  // next one can follow.
  const uint32_t fixed = XnMapStreamer::Instance().FixUpCatagoryIndex(category);
  if (fixed) {
    Lock guard(SoundDataLock());
    container = CMapReference::GetSoundPointer(fixed);
    CCatagoryData* data = container ? container->First() : nullptr;
    if (!data) return -1;
    // Indexes come from outside: each must lie within its array.
    CEventData* events = ArenaAt<CEventData>(data->mEvents);
    if (!events || event >= data->mEventCount) return -1;
    mEvent = &events[event];
    CSoundData* sounds = ArenaAt<CSoundData>(mEvent->mSounds);
    if (!sounds || sound >= mEvent->mSoundCount) return -1;
    mSound = &sounds[sound];
    CSampleData* samples = ArenaAt<CSampleData>(mSound->mSamples);
    if (!samples || sample >= mSound->mSampleCount) return -1;
    mSample = &samples[sample];
  } else if (!childId) {
    mFlags |= kPhFinished;
    return 0;
  }
  if (childId) {
    CAudioPlaceHolderExtraData* d = AllocateExtraData();
    d->mChild = nullptr;
    CAudioPlaceHolder* child = CreateElementObject(static_cast<int32_t>(childId));
    if (!child) return -1;
    const int32_t own = GetClassID();
    // Classes 4 and 6 are the overlapping sentences, which own their elements; an element passes
    // on its own owner. So in a chain of sentence, first and second element, both elements point
    // at the sentence.
    child->AllocateExtraData()->mOwner = (own == 4 || own == 6) ? this : (mExtra ? mExtra->mOwner : nullptr);
    // Attached before its Load, so a sentence whose element fails halfway still frees it through
    // DeleteElements.
    d->mChild = child;
    uint32_t nestedId = 0;
    if (!in.Word(nestedId) || child->Load(in, now) != 0) return -1;
    // Checked only after the child has loaded, since its bytes must be consumed even when this
    // instance is to be dropped.
    if (!fixed) {
      mFlags |= kPhFinished;
      return 0;
    }
  }
  // Init gets copies, so nothing it does to these members can change its own arguments.
  const XnSoundPosition position = mPosition;
  const float distance = mDistanceOverride;
  Init(container, mEvent, position, distance);
  // Set after Init, so the saved bound holds whatever Init does to the flags.
  if (bounded) mFlags |= kPhBounded;
  return 0;
}

// ---- blocks ----

CAudioPlaceHolderList::CMemBlock::~CMemBlock() { delete[] mData; }

// Reserves raw bytes only; AddNewBlock constructs the instances. On failure block is left null.
int32_t CAudioPlaceHolderList::CMemBlock::CreateObject(CMemBlock*& block, uint32_t n) {
  block = new (std::nothrow) CMemBlock;
  if (!block) return -1;
  block->mSize = static_cast<uint32_t>(kSlotStride * n);
  block->mData = new (std::nothrow) uint8_t[block->mSize];
  if (!block->mData) {
    delete block;
    block = nullptr;
    return -1;
  }
  return 0;
}

CAudioPlaceHolder* CAudioPlaceHolderList::CMemBlock::Slot(uint32_t i) const {
  return reinterpret_cast<CAudioPlaceHolder*>(mData + kSlotStride * i);
}

// ---- the list ----

CAudioPlaceHolderList::CAudioPlaceHolderList(uint32_t channels) {
  mHiPriority = new CAudioPlaceHolder*[kMaxChannels + 1]();
  SetNumberOfChannels(channels);
}

CAudioPlaceHolderList::~CAudioPlaceHolderList() {
  // Free slots are released as well, because each one holds a plain CAudioPlaceHolder. The memory
  // goes only after this walk.
  for (CMemBlock* b = mBlocks; b; b = b->GetNext())
    for (uint32_t i = 0; i < kSlotsPerBlock; ++i) b->Slot(i)->Release();
  while (mBlocks) {
    CMemBlock* next = mBlocks->GetNext();
    delete mBlocks;
    mBlocks = next;
  }
  delete[] mHiPriority;
}

int32_t CAudioPlaceHolderList::AddNewBlock() {
  CMemBlock* block = nullptr;
  if (CMemBlock::CreateObject(block, kSlotsPerBlock) != 0) return -1;
  // The block goes to the end of the chain because Handle2Ptr finds a slot by counting blocks.
  // Adding it in front would make existing handles lead to other slots.
  CMemBlock** end = &mBlocks;
  while (*end) end = &(*end)->mNext;
  *end = block;
  for (uint32_t i = 0; i < kSlotsPerBlock; ++i) {
    CAudioPlaceHolder* slot = new (block->Slot(i)) CAudioPlaceHolder;
    slot->mFlags = 0;
    // A free slot's handle is its bare index, with generation 0. FindFreeItem relies on this, and
    // CreateHandle keeps these low 16 bits.
    slot->mHandle = mNextSlotIndex++;
    AddToFreeItemList(slot);
  }
  ++mBlockCount;
  return 0;
}

void CAudioPlaceHolderList::AddToFreeItemList(CAudioPlaceHolder* p) {
  p->mPrevious = nullptr;
  p->mNext = mFree;
  if (mFree) mFree->mPrevious = p;
  mFree = p;
}

void CAudioPlaceHolderList::AddToUsedItemList(CAudioPlaceHolder* p) {
  p->mPrevious = nullptr;
  p->mNext = mUsed;
  if (mUsed) mUsed->mPrevious = p;
  mUsed = p;
}

void CAudioPlaceHolderList::AddToEndOfUsedItemList(CAudioPlaceHolder* p) {
  p->mNext = nullptr;
  CAudioPlaceHolder* tail = mUsed;
  while (tail && tail->mNext) tail = tail->mNext;
  p->mPrevious = tail;
  if (tail)
    tail->mNext = p;
  else
    mUsed = p;
}

namespace {
// The head moves only if p really is the head, so an instance that is not on this list leaves it
// unchanged.
void Unlink(CAudioPlaceHolder*& head, CAudioPlaceHolder* p) {
  if (p->mPrevious)
    p->mPrevious->mNext = p->mNext;
  else if (head == p)
    head = p->mNext;
  if (p->mNext) p->mNext->mPrevious = p->mPrevious;
  p->mNext = p->mPrevious = nullptr;
}
}  // namespace

void CAudioPlaceHolderList::MoveToFreeItemList(CAudioPlaceHolder* p) {
  Unlink(mUsed, p);
  AddToFreeItemList(p);
}

void CAudioPlaceHolderList::MoveToUsedItemList(CAudioPlaceHolder* p) {
  Unlink(mFree, p);
  AddToUsedItemList(p);
}

uint32_t CAudioPlaceHolderList::NewHandleIndex() { return ++mCreations; }

// Puts a 16-bit generation above the slot index: creation 0x12345 in slot 3 gives 0x23450003. When
// the counter reaches 0x20000, the low half is 0 and a second draw gives generation 1.
uint32_t CAudioPlaceHolderList::CreateHandle(CAudioPlaceHolder* p) {
  uint32_t generation = NewHandleIndex() & 0xFFFF;
  // Generation 0 would make handle 0 in slot 0 and match a free slot's handle field.
  if (generation == 0) generation = NewHandleIndex() & 0xFFFF;
  p->mHandle = (generation << 16) | (p->mHandle & 0xFFFF);
  return p->mHandle;
}

// Replaces the object in a slot while the slot stays on its list, free or used. Handle and links
// are saved first because Release ends the old object and the new one starts with its own; the
// neighbours' pointers stay right as the address does not change.
CAudioPlaceHolder* CAudioPlaceHolderList::MakeInSlot(CAudioPlaceHolder* slot, int32_t classId) {
  const uint32_t handle = slot->mHandle;
  CAudioPlaceHolder *next = slot->mNext, *previous = slot->mPrevious;
  slot->Release();
  CAudioPlaceHolder* p = CreatePlaceHolderObject(classId, slot);
  p->mHandle = handle;
  p->mNext = next;
  p->mPrevious = previous;
  return p;
}

void CAudioPlaceHolderList::DestroyInPlace(CAudioPlaceHolder* p) {
  // SoundCallback takes the same lock, so it never runs while the object is being replaced.
  // Afterwards the slot's handle is the bare index again, which no longer matches the handle its
  // sample carries.
  Lock guard(SoundDataLock());
  const uint32_t index = p->mHandle & 0xFFFF;
  CAudioPlaceHolder *next = p->mNext, *previous = p->mPrevious;
  p->Release();
  CAudioPlaceHolder* free = new (p) CAudioPlaceHolder;
  free->mHandle = index;
  free->mNext = next;
  free->mPrevious = previous;
}

// Gives back a slot already on the used list, adding a block when the free list is empty. Null
// means that no memory was left.
CAudioPlaceHolder* CAudioPlaceHolderList::NewPlaceHolderMemory(uint32_t& handle) {
  if (!mFree && AddNewBlock() != 0) return nullptr;
  CAudioPlaceHolder* slot = mFree;
  MoveToUsedItemList(slot);
  handle = CreateHandle(slot);
  return slot;
}

uint32_t CAudioPlaceHolderList::CreatePlaceHolder(CCatagoryContainer* container, CEventData* event,
                                                  const XnAudioEvent& source) {
  XnSoundCriticalSection section(mCriticalSection);
  uint32_t handle = 0;
  CAudioPlaceHolder* slot = NewPlaceHolderMemory(handle);
  if (!slot) return 0;
  const uint16_t f = event ? event->mFlags : 0;
  // The first test that matches decides, so the order matters. Flags 0x106 skip the 0x10 and 0x400
  // tests and give 10, 0x506 gives 1 because 0x400 is tried before 0x100, and 0x404 gives 6. A
  // null event counts as flags 0 and gives 3.
  int32_t kind;
  if (source.GetType() == 1)
    kind = 11;
  else if (!(f & 0x4))
    kind = 3;
  else if (f & 0x10)
    kind = 2;
  else if ((f & 0x2) && (f & 0x400))
    kind = 1;
  else if ((f & 0x2) && (f & 0x100))
    kind = 10;
  else if (f & 0x2)
    kind = 5;
  else if (f & 0x400)
    kind = 6;
  else
    kind = 4;
  CAudioPlaceHolder* p = MakeInSlot(slot, kind);
  // A CListSentence draws its sounds from this list and fails any choice made without it, so the
  // list is set before Init.
  if (kind == 11) static_cast<CListSentence*>(p)->SetList(static_cast<const XnAudioEventList&>(source));
  p->Init(container, event, source.mPosition, source.mDistanceOverride);
  return handle;
}

// Looks at the slot index alone and gives null past the last block. Whether the slot still holds
// the instance meant is for FindPlaceHolder to test, by comparing the whole handle.
CAudioPlaceHolder* CAudioPlaceHolderList::Handle2Ptr(uint32_t handle) {
  const uint32_t index = handle & 0xFFFF;
  CMemBlock* b = mBlocks;
  for (uint32_t i = 0; i < index / kSlotsPerBlock && b; ++i) b = b->GetNext();
  return b ? b->Slot(index % kSlotsPerBlock) : nullptr;
}

CAudioPlaceHolder* CAudioPlaceHolderList::FindPlaceHolder(uint32_t handle) {
  XnSoundCriticalSection section(mCriticalSection);
  if (!handle) return nullptr;
  CAudioPlaceHolder* p = Handle2Ptr(handle);
  return p && p->mHandle == handle ? p : nullptr;
}

uint32_t CAudioPlaceHolderList::GetPlaceholderAndSoundHandle(uint32_t handle, CAudioPlaceHolder*& instance) {
  instance = FindPlaceHolder(handle);
  return instance ? instance->mSampleHandle : 0;
}

uint32_t CAudioPlaceHolderList::UpdatePlaceHolder(uint32_t handle, const XnSoundPosition& position,
                                                  const XnSoundPosition& velocity) {
  CAudioPlaceHolder* p = FindPlaceHolder(handle);
  return p && p->Update(position, velocity) == 0 ? handle : 0;
}

uint32_t CAudioPlaceHolderList::UpdatePlaceHolderParameter(uint32_t handle, uint8_t id, uint32_t value) {
  CAudioPlaceHolder* p = FindPlaceHolder(handle);
  if (!p) return 0;
  p->UpdateParameter(id, value);
  return handle;
}

int32_t CAudioPlaceHolderList::SetBoundingRectangle(uint32_t handle, const XnRect& rect) {
  CAudioPlaceHolder* p = FindPlaceHolder(handle);
  if (!p) return -1;
  CAudioPlaceHolderExtraData* x = p->AllocateExtraData();
  x->mLeft = rect.left, x->mTop = rect.top, x->mRight = rect.right, x->mBottom = rect.bottom;
  p->mFlags |= kPhBounded;
  return 0;
}

void CAudioPlaceHolderList::RemovePlaceHolder(CAudioPlaceHolder* p) {
  XnSoundCriticalSection section(mCriticalSection);
  // Unlinked first, because DestroyInPlace carries the links over into the fresh object.
  Unlink(mUsed, p);
  DestroyInPlace(p);
  AddToFreeItemList(p);
}

void CAudioPlaceHolderList::InitialisePriorityList() {
  for (uint32_t i = 0; i <= kMaxChannels; ++i) mHiPriority[i] = nullptr;
  mThreshold = 0;
}

// Keeps mHiPriority sorted, highest first, by carrying each displaced occupant on to the next
// place. With three channels holding 90, 50 and 20, a 60 takes the place of 50, 50 that of 20, and
// 20 drops out; the threshold becomes 50. An occupant of equal priority keeps its place, and
// priority 0 never enters.
void CAudioPlaceHolderList::AddToHiPriorityList(CAudioPlaceHolder* instance) {
  uint32_t p = instance->mDistPriority.Get();
  if (mThreshold >= p) return;
  CAudioPlaceHolder* placing = instance;
  for (uint32_t i = 0; i < mChannels && placing; ++i) {
    CAudioPlaceHolder* occupant = mHiPriority[i];
    if (!occupant) {
      mHiPriority[i] = placing;
      placing = nullptr;
      break;
    }
    // A carried continuous instance is dropped when it meets an occupant that has the same sample
    // and is not yet playing, even one of lower priority. Returning without a new threshold is
    // right, as the last place has not changed.
    if ((placing->mFlags & kPhContinuous) && !(occupant->mFlags & kPhPlaying) && placing->mSample == occupant->mSample)
      return;
    const uint32_t q = occupant->mDistPriority.Get();
    if (q < p) {
      mHiPriority[i] = placing;
      placing = occupant;
      p = q;
    }
  }
  mThreshold = mChannels && mHiPriority[mChannels - 1] ? mHiPriority[mChannels - 1]->mDistPriority.Get() : 0;
}

void CAudioPlaceHolderList::ProcessPlaceHolders() {
  InitialisePriorityList();
  const uint32_t now = CAudioPlaceHolder::Now();
  for (CAudioPlaceHolder* p = mUsed; p;) {
    // Read before the removal, which puts p on the free list and changes its mNext.
    CAudioPlaceHolder* next = p->mNext;
    if ((p->mFlags & kPhFinished) || p->FinishedPlaying(now)) {
      RemovePlaceHolder(p);
    } else if (p->mFlags & kPhStopRequested) {
      p->Stop();
    } else if (!(p->mFlags & kPhWaitingForBranch) && p->VolumeControlIsOn() && p->ProcessPositionAndPriority()) {
      AddToHiPriorityList(p);
    }
    p = next;
  }
  // Playing waits until the whole list is ranked. Places fill from 0 without gaps, so the first
  // null ends the loop.
  for (uint32_t i = 0; i < kMaxChannels && mHiPriority[i]; ++i) mHiPriority[i]->PlaySample(now);
}

void CAudioPlaceHolderList::StopAllPlaceHolders(uint32_t) {
  for (CAudioPlaceHolder* p = mUsed; p; p = p->mNext) p->Stop();
  ProcessPlaceHolders();
}

CAudioPlaceHolder* CAudioPlaceHolderList::FindFreeItem(uint32_t handle) {
  for (CAudioPlaceHolder* p = mFree; p; p = p->mNext)
    if (p->mHandle == handle) return p;
  return nullptr;
}

int32_t CAudioPlaceHolderList::Save(wml::FileSystem::CFile& file) {
  XnSoundCriticalSection section(mCriticalSection);
  const uint32_t now = CAudioPlaceHolder::Now();
  const int32_t p0 = file.GetPos();
  // Size and count are known only at the end, so two zero words hold their place and are
  // overwritten later. The size counts from p0, its own word included: a section from 100 to 400
  // stores 300.
  uint32_t zero = 0;
  file.Write(&zero, 4);
  file.Write(&zero, 4);
  XnMapStreamer::Instance().SaveCatgoryFixupTable(file);
  file.Write(&mBlockCount, 4);
  CAudioPlaceHolder* tail = mUsed;
  while (tail && tail->mNext) tail = tail->mNext;
  uint32_t count = 0;
  // Goes from the oldest to the newest, because Load puts each instance at the head of the used
  // list and so restores the order.
  for (CAudioPlaceHolder* p = tail; p; p = p->mPrevious) {
    // Each record is built apart: one that cannot be written whole is left out and not counted.
    std::vector<uint8_t> bytes;
    PutWord(bytes, p->mHandle);
    if (p->Save(bytes, now) != 0) continue;
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ++count;
  }
  const int32_t p1 = file.GetPos();
  file.Seek(static_cast<uint32_t>(p0), wml::FileSystem::kSeekStart);
  const uint32_t size = static_cast<uint32_t>(p1 - p0);
  file.Write(&size, 4);
  file.Write(&count, 4);
  file.Seek(static_cast<uint32_t>(p1), wml::FileSystem::kSeekStart);
  return 0;
}

int32_t CAudioPlaceHolderList::Load(wml::FileSystem::CFile& file, bool load) {
  XnSoundCriticalSection section(mCriticalSection);
  const uint32_t now = CAudioPlaceHolder::Now();
  // Runs even when load is false. It frees all slots, so that saved instances can go back to their
  // former indexes.
  for (CAudioPlaceHolder* p = mUsed; p;) {
    CAudioPlaceHolder* next = p->mNext;
    p->Stop();
    RemovePlaceHolder(p);
    p = next;
  }
  const int32_t start = file.GetPos();
  const int32_t total = file.GetSize();
  uint32_t size = 0;
  if (start < 0 || total < start || total - start < 4 || file.Read(&size, 4) != 4) return 0;
  // The section comes from saved and downloaded parks: at least its head, within the data left.
  if (size < 20 || size > static_cast<uint32_t>(total - start)) {
    // Without a usable size the end of the section is unknown, so the rest of the file is skipped.
    file.Seek(static_cast<uint32_t>(total), wml::FileSystem::kSeekStart);
    return 0;
  }
  const int32_t end = start + static_cast<int32_t>(size);
  // Each exit from here on goes through this, so the file stands at the section's end even after a
  // partial read and the fix-up table is released.
  auto finish = [&] {
    XnMapStreamer::Instance().UnloadCatgoryFixupTable();
    file.Seek(static_cast<uint32_t>(end), wml::FileSystem::kSeekStart);
    return 0;
  };
  if (!load) return finish();
  CPlaceHolderReader in{file, end};
  uint32_t count = 0, blocks = 0;
  if (!in.Word(count)) return finish();
  // The table is read straight from the file, past the reader's bound, so the position is checked
  // afterwards.
  if (XnMapStreamer::Instance().LoadCatgoryFixupTable(file) != 0 || file.GetPos() > end) return finish();
  if (!in.Word(blocks) || blocks > kMaxBlocks) return finish();
  // Saved handles name slots by index, so as many blocks as at saving must exist before the first
  // record is placed.
  while (mBlockCount < blocks)
    if (AddNewBlock() != 0) return finish();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t handle = 0, classId = 0;
    if (!in.Word(handle) || !in.Word(classId)) break;
    CAudioPlaceHolder* slot = FindFreeItem(handle & 0xFFFF);
    // A record that cannot be placed leaves the rest unreadable: stop at it.
    if (!slot || !LoadableClass(classId)) break;
    CAudioPlaceHolder* p = MakeInSlot(slot, static_cast<int32_t>(classId));
    const bool loaded = p->Load(in, now) == 0;
    // MakeInSlot left the bare index here. The full saved handle comes back, so handles kept from
    // before the save find their instance.
    p->mHandle = handle;
    MoveToUsedItemList(p);
    if (!loaded) {
      // The instance keeps its slot until the next pass; what follows cannot be read.
      p->mFlags |= kPhFinished;
      break;
    }
  }
  return finish();
}
