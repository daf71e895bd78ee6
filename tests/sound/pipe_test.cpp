// The pipe chain's links, the request record and the per-class caches of spare pipes.
#include <gtest/gtest.h>

#include "sound/XnSoundMpeg.h"
#include "sound/XnSoundSamplePipe.h"

namespace {

// Counts its destructions so that a test sees which pipes a chain operation let go.
struct Probe : XnSoundSamplePipe {
  XN_SOUND_CACHED(Probe)
  explicit Probe(int* gone = nullptr) : gone_(gone) {}
  ~Probe() override {
    if (gone_) ++*gone_;
  }
  int* gone_;
  int64_t padding_ = 0;
};

TEST(PipeChain, AttachReleaseDetachAndFind) {
  int gone = 0;
  auto* top = new Probe(&gone);
  auto* middle = new Probe(&gone);
  auto* bottom = new Probe(&gone);
  EXPECT_EQ(top->Attatch(nullptr), nullptr);
  EXPECT_EQ(top->Attatch(middle), middle);
  middle->Attatch(bottom);
  EXPECT_EQ(middle->GetOwner(), top);
  top->SetHandle(7);
  bottom->SetHandle(9);
  EXPECT_EQ(top->FindPipe(9), bottom);
  EXPECT_EQ(top->FindPipe(7), top);
  EXPECT_EQ(top->FindPipe(8), nullptr);
  EXPECT_EQ(top->FindPipe(0), middle) << "a pipe whose handle is 0 matches a search for 0";
  EXPECT_EQ(top->Attatch(nullptr), nullptr);
  EXPECT_EQ(top->GetAttached(), middle) << "attaching none changes nothing";

  middle->Detatch();
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(top->GetAttached(), bottom);
  EXPECT_EQ(bottom->GetOwner(), top);

  // A new pipe replaces the whole old chain below.
  auto* other = new Probe(&gone);
  top->Attatch(other);
  EXPECT_EQ(gone, 2);
  EXPECT_EQ(top->GetAttached(), other);

  // A wrapper put above a pipe; the end of a chain detached leaves its owner with nothing.
  auto* wrapper = new Probe(&gone);
  auto* lone = new Probe(&gone);
  EXPECT_EQ(lone->AttachReplace(wrapper), wrapper);
  EXPECT_EQ(wrapper->GetAttached(), lone);
  lone->Detatch();
  EXPECT_EQ(wrapper->GetAttached(), nullptr);
  wrapper->Release();
  EXPECT_EQ(gone, 4);

  int32_t got = 5;
  char buffer[4];
  EXPECT_EQ(top->GetDataChunk(buffer, 4, got, false), -1) << "the base is no data source";
  top->Release();
  EXPECT_EQ(gone, 6);
}

TEST(PipeChain, RequestRecordBits) {
  XnSoundSampleInfo info;
  EXPECT_EQ(info.mValid, 0u);
  XnSoundPosition bad;
  bad.Set(INFINITY, 0.0f, 0.0f);
  info.SetPosition(&bad);
  EXPECT_FALSE(info.Has(kInfoPosition));
  EXPECT_EQ(info.mPosition, nullptr);
  XnSoundPosition good(1, 2, 3);
  info.SetPosition(&good);
  info.SetVelocity(&good);
  info.SetNumber(3);
  info.SetPriority(4);
  EXPECT_EQ(info.mValid, kInfoPosition | kInfoVelocity | kInfoNumber | kInfoPriority);
  EXPECT_EQ(info.mReverb.mFloats[1], 0.5f);
}

// A class of its own, so that no other test's objects rest in its cache.
struct Spare : XnSoundSamplePipe {
  XN_SOUND_CACHED(Spare)
  int64_t padding_ = 0;
};

TEST(PipeCache, SparesAreKeptCountedAndCleared) {
  // The class's counts last the process: a run before this one starts again from none.
  XnSoundCache<Spare>::ClearCache();
  XnSoundCacheCounts& c = XnSoundCache<Spare>::Counts();
  c = XnSoundCacheCounts{};
  const uint32_t low = c.mLow;
  auto* p = new Spare;
  EXPECT_EQ(c.mCurrent, 0u);
  EXPECT_EQ(c.mTotal, 0u);
  EXPECT_EQ(c.mLow, low);
  delete p;
  EXPECT_EQ(c.mCurrent, 1u);
  EXPECT_EQ(c.mHigh, 1u);
  auto* again = new Spare;
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(p)) << "the spare is handed out again";
  EXPECT_EQ(c.mCurrent, 0u);
  EXPECT_EQ(c.mTotal, 1u);
  delete again;
  XnSoundCache<Spare>::SetLevel(3);
  XnSoundCache<Spare>::TopUp();
  EXPECT_EQ(c.mCurrent, 3u);
  EXPECT_EQ(c.mHigh, 3u);
  XnSoundCache<Spare>::ClearCache();
  EXPECT_EQ(c.mCurrent, 0u);
  EXPECT_EQ(c.mTotal, 0u);
  EXPECT_EQ(c.mHigh, 3u) << "high and low stay";
}

// At the process's end the callback pipes' and the MPEG codecs' spares go back to the heap; the other
// classes keep theirs.
TEST(PipeCache, TheExitClearsTheCallbackAndMpegCachesOnly) {
  const auto addTwo = [](auto cache) {
    using Cache = decltype(cache);
    const uint32_t level = Cache::Counts().mLevel;
    Cache::SetLevel(Cache::Counts().mCurrent + 2);
    Cache::TopUp();
    Cache::SetLevel(level);
    return Cache::Counts().mCurrent;
  };
  addTwo(XnSoundCache<_XnSoundSampleCompletedCallback>{});
  addTwo(XnSoundCache<_XnSoundSampleCallback>{});
  addTwo(XnSoundCache<XnSoundUserCallback>{});
  addTwo(XnSoundCache<_XnSoundSampleMPEG2>{});
  addTwo(XnSoundCache<_XnSoundSampleMPEG2File>{});
  addTwo(XnSoundCache<CMpegBase>{});
  const uint32_t timers = addTwo(XnSoundCache<XnTimerCodec>{});
  EXPECT_GE(XnSoundClearExitCaches(), 12u);
  EXPECT_EQ(XnSoundCache<_XnSoundSampleCompletedCallback>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<_XnSoundSampleCallback>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<XnSoundUserCallback>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<_XnSoundSampleMPEG2>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<_XnSoundSampleMPEG2File>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<CMpegBase>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<XnTimerCodec>::Counts().mCurrent, timers) << "left to the end of the process";
  EXPECT_EQ(XnSoundClearExitCaches(), 0u);
}

}  // namespace
