// The records of a loaded sound category, packed as in the SFX map file and linked by 32-bit arena
// offsets (0 none), so the tables can be handed to game code that keeps 32-bit layouts.
#pragma once

#include <cstdint>

#include "host/arena.h"

#pragma pack(push, 1)

struct XnGUID {
  uint32_t mData1;
  uint16_t mData2, mData3;
  uint8_t mData4[8];
  bool operator==(const XnGUID& o) const;
};

struct CFileHeader {
  XnGUID mId;
  uint32_t mWeightForm;  // SFX map: 0 means the sounds' weights are running totals
};

struct CCatagoryData {
  uint32_t mEventCount;
  uint32_t mEvents;
  uint16_t mVolumeControlMask;
  uint16_t mKept10;
  float mKept12, mKept16, mKept20;
};

struct CEventData {
  uint32_t mId;
  uint32_t mSoundCount;
  uint32_t mSounds;
  uint32_t mPriority;
  uint16_t mFlags;
  uint16_t mParameterId;
};

struct CSoundData {
  uint16_t mSampleCount;
  uint16_t mFullSampleCount;  // the sample count while droppable banks are excluded
  uint32_t mBranchCount;
  uint32_t mSamples;
  uint8_t mVolumeLow, mVolumeHigh;
  int8_t mPitchLow, mPitchHigh;
  uint16_t mDelayLow, mDelayHigh;
  uint16_t mKept20;
  uint16_t mParameter1, mParameter1Controls;
  uint16_t mParameter2, mParameter2Controls;
  uint32_t mWeight;
  float mDistance;
  uint32_t mBranches;
};

struct CSampleData {
  uint32_t mNumber;
  uint32_t mThreshold;
  uint32_t mDuration;
  uint16_t mBank;  // the bank's registry index once read; 0 none
  uint16_t mKept14;
};

struct CSoundBranchData {
  uint32_t mTarget;  // the target sound's arena offset once read; 0 none
  uint8_t mKept[2];
  uint8_t mLow, mHigh;
};

struct CBankData {
  uint32_t mWord0;
  uint8_t mByte4;
  uint32_t mName;  // arena offset of the bank's name
  uint8_t mFlags;
  uint8_t mKept10;
};

#pragma pack(pop)

static_assert(sizeof(CFileHeader) == 20);
static_assert(sizeof(CCatagoryData) == 24);
static_assert(sizeof(CEventData) == 20);
static_assert(sizeof(CSoundData) == 42);
static_assert(sizeof(CSampleData) == 16);
static_assert(sizeof(CSoundBranchData) == 8);
static_assert(sizeof(CBankData) == 11);

// Bank flags of a bank map record.
enum : uint8_t {
  kBankOpenFile = 0x01,
  kBankOpenMapped = 0x02,
  kBankOpenFile2 = 0x04,
  kBankGlobal = 0x20,
  kBankDroppable = 0x40,
};

extern const XnGUID kBankMapId;
extern const XnGUID kSfxMapId;

template <typename T>
T* ArenaAt(uint32_t offset) {
  return kvl::ArenaPtr<T>::At(offset);
}

template <typename T>
uint32_t ArenaOf(const T* record) {
  return kvl::ArenaPtr<T>::OffsetOf(record);
}
