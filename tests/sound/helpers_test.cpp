// The sound library's small helpers: pointer arrays, bank file names, wave formats, file writes,
// the block copier and the walk over the store's channels in use.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/XnMemoryCopy.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundHelpers.h"

namespace {

TEST(SoundHelpers, PlaceHolderArrayLifetime) {
  auto* holder = new CAutoArrayPtrPlaceHolder;
  EXPECT_EQ(CAutoArrayPtrPlaceHolderCtor(holder, 4), holder);
  CAudioPlaceHolder** array = CAutoArrayPtrPlaceHolderGet(holder);
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(array[i], nullptr);
  // A second construction frees the first array rather than losing it.
  CAutoArrayPtrPlaceHolderCtor(holder, 2);
  CAutoArrayPtrPlaceHolderDtor(holder, 0);
  EXPECT_EQ(CAutoArrayPtrPlaceHolderGet(holder), nullptr);
  CAutoArrayPtrPlaceHolderCtor(holder, 3);
  CAutoArrayPtrPlaceHolderDtor(holder, 1);  // frees the holder too (an address-sanitizer run reports a leak otherwise)
  CAutoArrayPtrPlaceHolderDtor(nullptr, 1);

  auto* storage = new wml::FileSystem::CDiscFileStorage;
  wml::FileSystem::CDiscFileStorage::DestroySound(storage, 1);
  wml::FileSystem::CDiscFileStorage::DestroySound(nullptr, 1);
}

TEST(SoundHelpers, BankPathAppendsTheSuffix) {
  XnDynamicStringTemplate<char> path, name;
  path += "sound";
  name += "Rides";
  EXPECT_EQ(CFileOperation::GetBankPath(nullptr, path, name, 7), 1);
  EXPECT_TRUE(name == "RidesHD.sdt");
  EXPECT_TRUE(path == "sound");
}

TEST(SoundHelpers, WaveFormatFromHeaderFilledOnce) {
  struct Case {
    uint16_t rate;
    uint8_t bits;
    uint8_t flags;
    uint16_t channels, blockAlign;
    uint32_t bytesPerSecond;
  };
  const Case cases[] = {
      {44100, 16, kSampleStereo, 2, 4, 176400},
      {22050, 8, 0, 1, 1, 22050},
      {11025, 16, kSampleMpeg, 1, 2, 22050},
  };
  for (const auto& c : cases) {
    XnSampleHeader header;
    header.mSampleRate = c.rate;
    header.mBitsPerSample = c.bits;
    header.mFlags = c.flags;
    CFormat format(&header);
    const XnWaveFormatEx* w = CFormatToWaveFormatEx(&format);
    ASSERT_EQ(w, &format.mWaveFormat);
    EXPECT_EQ(w->mChannels, c.channels) << c.rate;
    EXPECT_EQ(w->mSamplesPerSec, c.rate);
    EXPECT_EQ(w->mBitsPerSample, c.bits);
    EXPECT_EQ(w->mBlockAlign, c.blockAlign);
    EXPECT_EQ(w->mAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(w->mExtraSize, 0);
    header.mSampleRate = 8000;  // the filled flag keeps the first answer
    EXPECT_EQ(CFormatToWaveFormatEx(&format)->mSamplesPerSec, c.rate);
  }
  CFormat bare;
  bare.mWaveFormat.mChannels = 2;
  bare.mWaveFormat.mSamplesPerSec = 32000;
  bare.mWaveFormat.mBitsPerSample = 16;
  EXPECT_EQ(CFormatToWaveFormatEx(&bare)->mAvgBytesPerSec, 128000u);
}

TEST(SoundHelpers, FileWriteNeedsAnAccessObject) {
  wml::FileSystem::CFile none;
  const char text[] = "abcd";
  EXPECT_EQ(CFileWriteMain(&none, text, 4), -1);
  wml::FileSystem::CMemFile mem;
  ASSERT_EQ(mem.Open(64), 0);
  EXPECT_EQ(CFileWriteMain(&mem, text, 4), 4);
  EXPECT_EQ(mem.GetSize(), 4);
}

TEST(SoundHelpers, MemoryCopierLivesWithItsGuard) {
  // No check of the copier before the guard: a bank that a bank map lists and no sample uses stays
  // registered with its sound manager, so an earlier test of this program may leave one alive.
  const char source[] = "chunk";
  char a[6] = {}, b[6] = {};
  {
    CMemoryCopyInit guard;
    ASSERT_NE(CMemoryCopy::_mpCopy, nullptr);
    CMemoryCopy::_mpCopy->Copy(a, source, 6);
    CMemoryCopy::Copy(b, source, 6);
    CMemoryCopy::Copy(nullptr, nullptr, 0);
  }
  EXPECT_EQ(CMemoryCopy::_mpCopy, nullptr);
  EXPECT_STREQ(a, "chunk");
  EXPECT_STREQ(b, "chunk");
}

TEST(SoundHelpers, IteratorsWalkTheChannelsInUse) {
  XnSoundSampleStore store(nullptr, 4);
  store.Init(3);
  CChannelIterator it(store);
  EXPECT_EQ(static_cast<XnSoundPipeChannel*>(it), store[0u]);
  EXPECT_EQ(++it, store[1u]);
  EXPECT_EQ(++it, store[2u]);
  EXPECT_EQ(++it, nullptr) << "the fourth channel is not in use";
  EXPECT_EQ(++it, nullptr);

  CUsedChannelIterator used(store);
  EXPECT_EQ(XnSoundSampleStoreSound::IteratorIncrement(used, 2), 2u);
  EXPECT_EQ(static_cast<XnSoundPipeChannel*>(used), store[2u]);
  EXPECT_EQ(XnSoundSampleStoreSound::IteratorIncrement(used, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(static_cast<XnSoundPipeChannel*>(used), nullptr);

  XnSoundSampleStore empty(nullptr, 2);
  EXPECT_EQ(static_cast<XnSoundPipeChannel*>(CChannelIterator(empty)), nullptr);
}

}  // namespace
