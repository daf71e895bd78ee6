// Place holders: the live instance of a sent sound event, which picks its sound and sample, fades,
// follows its position and asks the sound manager for a channel; the sentence kinds that chain or
// overlap several sounds; and the list that owns them all under handles.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/XnSoundMapRecords.h"
#include "sound/XnSoundPosition.h"
#include "sound/XnSoundSamplePipe.h"
#include "studio/FileSystem.h"
#include "studio/QdRect.h"

class CCatagoryContainer;
class XnSoundManager;

// What the game sends: an event id of a category, where it sounds and an audible-distance override.
class XnAudioEvent {
 public:
  virtual ~XnAudioEvent() = default;
  virtual uint32_t GetEvent() const = 0;
  virtual uint32_t GetCategory() const = 0;
  // 1 for a list of events played one after another.
  virtual uint32_t GetType() const { return 0; }

  XnSoundPosition mPosition;
  float mDistanceOverride = 0;
};

struct XnAudioEventListItem {
  uint32_t mCategory;
  uint32_t mEvent;
};

class XnAudioEventList : public XnAudioEvent {
 public:
  uint32_t GetType() const override { return 1; }
  const XnAudioEventListItem* mItems = nullptr;
  uint32_t mCount = 0;
};

// Instance flags.
enum : uint32_t {
  kPhPlaying = 0x1,
  kPhContinuous = 0x2,
  kPhLooping = 0x4,
  kPhListenerFixed = 0x8,
  kPhFinished = 0x10,
  kPhBranchReset = 0x20,
  kPhWaitingForBranch = 0x40,
  kPhDistanceOverridden = 0x80,
  kPhStopRequested = 0x100,
  kPhOutOfRange = 0x800,
  kPhBounded = 0x1000,
  kPhPaused = 0x2000,
  kPhHeld = 0x4000,
  kPhFixedVolume = 0x8000,
  kPhFixedPitch = 0x10000,
  kPhEventKind4000 = 0x40000,
  kPhFadingIn = 0x80000,
  kPhFirstPlay = 0x100000,
};

constexpr uint32_t kPlaceHolderSeparator = 1234321;

class CAudioPlaceHolder;

struct CAudioPlaceHolderExtraData {
  uint8_t mParameterIds[4] = {};
  uint8_t mParameterValues[4] = {};
  int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
  CAudioPlaceHolder* mChild = nullptr;
  void* mOwner = nullptr;
};

// Reads of a saved record stay inside the section and nest only so deep.
struct CPlaceHolderReader {
  wml::FileSystem::CFile& mFile;
  int32_t mEnd;
  int32_t mDepth = 0;
  bool Word(uint32_t& value);
  bool Bytes(void* out, uint32_t n);
};

class CAudioPlaceHolder : public XnSndCallback {
 public:
  class CDistPriority {
   public:
    uint32_t Get() const { return (static_cast<uint32_t>(mDistance) << 16) | mBase; }
    void Set(uint32_t value) {
      mDistance = static_cast<uint16_t>(value >> 16);
      mBase = static_cast<uint16_t>(value);
    }
    void SetDistance(uint16_t d) { mDistance = d; }
    void SetBasePriority(uint16_t b) { mBase = b; }
    uint16_t GetBasePriority() const;
    uint16_t mDistance = 0, mBase = 0;
  };

  CAudioPlaceHolder();
  ~CAudioPlaceHolder() override;
  void CompletedCallback(void* pipe, void* userData, int stopped) override;

  // Runs the destructor in place: the memory belongs to the list's block.
  virtual void Release();
  virtual int32_t Init(CCatagoryContainer* container, CEventData* event, const XnSoundPosition& position,
                       float distanceOverride);
  virtual int32_t PlaySample(uint32_t now);
  // Hands a filled request to the manager and keeps the sample's handle (none when it would not play).
  int32_t StartRequest(XnSoundSampleInfo& info);
  virtual int32_t Stop();
  virtual int32_t Pause();
  virtual int32_t Restart();
  virtual float ChangeDistPriority();
  virtual int32_t Update(const XnSoundPosition& position, const XnSoundPosition& velocity);
  virtual void UpdateParameter(uint8_t id, uint32_t value);
  virtual void UpdateParameterDepandants();
  virtual bool ChooseRandomSound(bool noRepeat);
  virtual CSampleData* ChooseRandomSample(bool noRepeat);
  virtual bool GetParameterValue(uint32_t mask, uint32_t& value);
  virtual bool FillSampleInfo(uint32_t now, XnSoundSampleInfo& info);
  virtual bool FillBasicSampleInfo(XnSoundSampleInfo& info);
  virtual uint32_t GetPsuedoTime();
  virtual int32_t GetClassID() const { return 0; }

  void SetFlagsFromEvent(float distanceOverride);
  void InitParamatisedControls();
  CAudioPlaceHolderExtraData* AllocateExtraData();
  void InitFade();
  bool ProcessPositionAndPriority();
  void ModifyPositionForBoundingRectangle();
  bool VolumeControlIsOn();
  bool FinishedPlaying(uint32_t now);
  uint32_t GetVolume();
  uint32_t GetRandomVolume();
  int32_t GetRandomPitch();
  float GetMaxDistance();
  void SetVolume(uint32_t volume);
  void SetVolumeAndPitch(uint32_t volume, int32_t pitch);
  void SetVolumeAndFrequency(uint32_t volume, float ratio);
  void SetPriorityAndVolume(uint32_t priority);
  void SetOutOfRange();
  uint32_t GetHandle() const { return mHandle; }
  void SetHandle(uint32_t handle) { mHandle = handle; }
  void StopSample();

  // The saved record: the bytes are built apart so that a record is written whole or not at all.
  int32_t Save(std::vector<uint8_t>& out, uint32_t now);
  int32_t Save(wml::FileSystem::CFile& file, uint32_t now);
  int32_t Load(CPlaceHolderReader& in, uint32_t now);
  static void WriteMagicHeader(std::vector<uint8_t>& out);
  static bool ReadMagicHeader(CPlaceHolderReader& in);

  // The sound manager every instance uses, the seed of every sound choice, and the clock the
  // instances read (the studio clock; tests set their own).
  static XnSoundManager* mpSoundManager;
  static uint32_t mRandomSeed;
  static uint32_t (*sClock)();
  static uint32_t Now() { return sClock(); }

  CSoundData* SoundAt(uint32_t index) const;
  uint32_t DrawPick();

  CEventData* mEvent = nullptr;
  CSoundData* mSound = nullptr;
  CSampleData* mSample = nullptr;
  XnSoundPosition mPosition;
  XnSoundPosition mVelocity;
  uint32_t mExpiry = 0;
  CDistPriority mDistPriority;
  uint32_t mSampleHandle = 0;
  CCatagoryContainer* mContainer = nullptr;
  uint32_t mHandle = 0;
  uint32_t mFlags = 0;
  CAudioPlaceHolder* mNext = nullptr;
  CAudioPlaceHolder* mPrevious = nullptr;
  uint32_t mStartDelay = 0;
  float mDistanceOverride = 0;
  int8_t mLastSound = -1;
  int8_t mLastSample = -1;
  uint8_t mVolumeControlKinds = 0;
  float mFade = 0;
  uint16_t mVolume = 0;
  int16_t mPitch = 0;
  CAudioPlaceHolderExtraData* mExtra = nullptr;
};

int32_t ConvertFrequencyToPitchIndex(float ratio);

class CPlaceHolderOneShot : public CAudioPlaceHolder {
 public:
  int32_t PlaySample(uint32_t now) override;
  int32_t GetClassID() const override { return 3; }
};

// ---- sentences ----

class CPlaceHolderSentence : public CAudioPlaceHolder {
 public:
  void SoundCallback(uint32_t handle, void* userData) override;
  int32_t PlaySample(uint32_t now) override;
  bool FillBasicSampleInfo(XnSoundSampleInfo& info) override;
  int32_t GetClassID() const override { return 5; }
};

class CPlaceHolderBranchingSentence : public CPlaceHolderSentence {
 public:
  void UpdateParameter(uint8_t id, uint32_t value) override;
  bool ChooseRandomSound(bool noRepeat) override;
  int32_t GetClassID() const override { return 1; }
  bool AssignSoundToNextBranch(uint32_t value);
};

class CPlaceHolderLinearSentence : public CPlaceHolderSentence {
 public:
  bool ChooseRandomSound(bool noRepeat) override;
  int32_t GetClassID() const override { return 2; }
};

class CPlaceHolderSentenceShuffle : public CPlaceHolderSentence {
 public:
  class CListShuffle {
   public:
    void Init(CEventData* event);
    void Shuffle();
    CSoundData* GetNextSound(bool wrap);
    CEventData* mEvent = nullptr;
    uint32_t mSeed = 0;
    uint32_t mNext = 0;
    uint8_t mStepA = 1, mStepB = 2, mToggle = 0;
  };
  ~CPlaceHolderSentenceShuffle() override;
  bool ChooseRandomSound(bool noRepeat) override;
  int32_t GetClassID() const override { return 10; }
  void SetListInfo(CEventData* event);
  CListShuffle* Shuffle() const { return mExtra ? static_cast<CListShuffle*>(mExtra->mOwner) : nullptr; }
};

class CListSentence : public CPlaceHolderSentence {
 public:
  struct CListData {
    uint32_t mCount = 0;
    uint32_t mNext = 0;
    std::vector<XnAudioEventListItem> mItems;
  };
  ~CListSentence() override;
  bool ChooseRandomSound(bool noRepeat) override;
  void SetList(const XnAudioEventList& list);
};

class CPlaceHolderOneShotSentence : public CPlaceHolderOneShot {
 public:
  ~CPlaceHolderOneShotSentence() override;
  int32_t PlaySample(uint32_t now) override;
  int32_t Stop() override;
  int32_t Update(const XnSoundPosition& position, const XnSoundPosition& velocity) override;
  void UpdateParameter(uint8_t id, uint32_t value) override;
  void UpdateParameterDepandants() override;
  int32_t GetClassID() const override { return 4; }
  virtual CAudioPlaceHolder* GetElement();

  bool AddNewElementTo(CAudioPlaceHolder* p, uint32_t now);
  CAudioPlaceHolder* GetFirstChild(uint32_t now);
  void ProcessChildPlaceHolders(uint32_t now);
  void RemoveCompleteChildPlaceHolders(uint32_t now);
  void DeleteElements();
};

class CPlaceHolderOneShotBranchingSentence : public CPlaceHolderOneShotSentence {
 public:
  int32_t GetClassID() const override { return 6; }
  CAudioPlaceHolder* GetElement() override;
};

class CPlaceHolderOneShotThrowaway : public CPlaceHolderOneShot {
 public:
  bool FillSampleInfo(uint32_t now, XnSoundSampleInfo& info) override;
  int32_t GetClassID() const override { return 8; }
};

class CPlaceHolderOneShotSentenceElement : public CPlaceHolderOneShotThrowaway {
 public:
  bool GetParameterValue(uint32_t mask, uint32_t& value) override;
  bool FillSampleInfo(uint32_t now, XnSoundSampleInfo& info) override;
  int32_t GetClassID() const override { return 7; }
  int32_t Update(const XnSoundPosition& position, const XnSoundPosition& velocity) override;
  CAudioPlaceHolder* Owner() const { return mExtra ? static_cast<CAudioPlaceHolder*>(mExtra->mOwner) : nullptr; }
};

class CPlaceHolderOneShotBranchingSentenceElement : public CPlaceHolderOneShotSentenceElement {
 public:
  bool ChooseRandomSound(bool noRepeat) override;
  int32_t GetClassID() const override { return 9; }
};

// Makes the kind of a class id in place, not initialised; null for an unknown id.
CAudioPlaceHolder* CreatePlaceHolderObject(int32_t classId, void* memory);
// Makes a separately allocated element of class 7 or 9; null for any other id.
CAudioPlaceHolder* CreateElementObject(int32_t classId);

// ---- the list ----

// Marks the places the sound library treats as critical; a nesting counter, it excludes no thread.
class CAutoCriticalSection {
 public:
  uint32_t mCount = 0;
};

class XnSoundCriticalSection {
 public:
  explicit XnSoundCriticalSection(CAutoCriticalSection& section) : mSection(section) { ++mSection.mCount; }
  ~XnSoundCriticalSection() { --mSection.mCount; }
  CAutoCriticalSection& mSection;
};

class CAudioPlaceHolderList {
 public:
  static constexpr uint32_t kSlotsPerBlock = 100;
  static constexpr uint32_t kMaxChannels = 30;
  // 16-bit slot indexes: a saved block count above this is refused.
  static constexpr uint32_t kMaxBlocks = 656;

  class CMemBlock {
   public:
    virtual ~CMemBlock();
    static int32_t CreateObject(CMemBlock*& block, uint32_t n);
    CMemBlock* GetNext() const { return mNext; }
    void SetNext(CMemBlock* next) { mNext = next; }
    uint8_t* Data() const { return mData; }
    CAudioPlaceHolder* Slot(uint32_t i) const;
    CMemBlock* mNext = nullptr;
    uint32_t mSize = 0;
    uint8_t* mData = nullptr;
  };

  explicit CAudioPlaceHolderList(uint32_t channels);
  virtual ~CAudioPlaceHolderList();

  void SetNumberOfChannels(uint32_t n) { mChannels = n < kMaxChannels ? n : kMaxChannels; }
  uint32_t GetNumberOfChannels() const { return mChannels; }
  uint32_t CreatePlaceHolder(CCatagoryContainer* container, CEventData* event, const XnAudioEvent& source);
  CAudioPlaceHolder* FindPlaceHolder(uint32_t handle);
  CAudioPlaceHolder* Handle2Ptr(uint32_t handle);
  uint32_t GetPlaceholderAndSoundHandle(uint32_t handle, CAudioPlaceHolder*& instance);
  uint32_t UpdatePlaceHolder(uint32_t handle, const XnSoundPosition& position, const XnSoundPosition& velocity);
  uint32_t UpdatePlaceHolderParameter(uint32_t handle, uint8_t id, uint32_t value);
  int32_t SetBoundingRectangle(uint32_t handle, const XnRect& rect);
  void RemovePlaceHolder(CAudioPlaceHolder* instance);
  void ProcessPlaceHolders();
  void StopAllPlaceHolders(uint32_t unused = 0);
  void InitialisePriorityList();
  void AddToHiPriorityList(CAudioPlaceHolder* instance);
  int32_t AddNewBlock();
  CAudioPlaceHolder* NewPlaceHolderMemory(uint32_t& handle);
  uint32_t CreateHandle(CAudioPlaceHolder* instance);
  uint32_t NewHandleIndex();
  CAudioPlaceHolder* FindFreeItem(uint32_t handle);
  void AddToFreeItemList(CAudioPlaceHolder* instance);
  void AddToUsedItemList(CAudioPlaceHolder* instance);
  void AddToEndOfUsedItemList(CAudioPlaceHolder* instance);
  void MoveToFreeItemList(CAudioPlaceHolder* instance);
  void MoveToUsedItemList(CAudioPlaceHolder* instance);
  int32_t Save(wml::FileSystem::CFile& file);
  int32_t Load(wml::FileSystem::CFile& file, bool load);

  CAudioPlaceHolder* UsedHead() const { return mUsed; }
  CAudioPlaceHolder* const* HiPriorityList() const { return mHiPriority; }
  uint32_t BlockCount() const { return mBlockCount; }

  CAutoCriticalSection mCriticalSection;
  uint32_t mCreations = 0;
  CMemBlock* mBlocks = nullptr;
  CAudioPlaceHolder* mFree = nullptr;
  CAudioPlaceHolder* mUsed = nullptr;
  uint32_t mBlockCount = 0;
  uint32_t mNextSlotIndex = 0;
  CAudioPlaceHolder** mHiPriority = nullptr;  // 31 entries, ended by null
  uint32_t mThreshold = 0;
  uint32_t mChannels = 0;

 private:
  // Destroys the instance in place and leaves a free slot that keeps its index and links.
  void DestroyInPlace(CAudioPlaceHolder* instance);
  // Makes a kind in a free slot, keeping the slot's handle and links.
  CAudioPlaceHolder* MakeInSlot(CAudioPlaceHolder* slot, int32_t classId);
};
