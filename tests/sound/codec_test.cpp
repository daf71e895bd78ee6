// PCM codecs, timed ends on the fixed clock, loops, the silence timer and the sample callback pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/kells_core.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundCodec.h"
#include "studio/FileSystem.h"
#include "studio/QdTime.h"
#include "tests/host/fresh_process.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t salt) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 3 + salt) | 1;
  return v;
}

XnSampleHeader Header(uint32_t size, uint16_t rate, uint8_t bits, bool stereo) {
  XnSampleHeader h;
  h.mDataSize = size;
  h.mSampleRate = rate;
  h.mBitsPerSample = bits;
  h.mFlags = stereo ? kSampleStereo : 0;
  return h;
}

_XnSoundSampleWAV* Wav(const XnSampleHeader& h, std::vector<uint8_t>& data) {
  auto* c = new _XnSoundSampleWAV(h, nullptr);
  c->SetDataStart(data.data());
  return c;
}

void Yield(int ms) {
  for (int i = 0; i < ms; ++i) kvl::FixedClockYield();
}

constexpr const char* kStep = "16667";

TEST(Codecs, FormatBits) {
  const struct {
    uint16_t rate;
    uint8_t bits;
    bool stereo;
    uint32_t rateOut, bitsOut, channels;
  } rows[] = {{11025, 8, false, 11025, 8, 1},
              {48000, 16, true, 11025, 16, 2},
              {22050, 16, false, 22050, 16, 1},
              {44100, 8, true, 44100, 8, 2}};
  std::vector<uint8_t> data(4);
  for (const auto& r : rows) {
    _XnSoundSampleWAV* c = Wav(Header(4, r.rate, r.bits, r.stereo), data);
    EXPECT_EQ(c->GetSampleRate(), r.rateOut) << r.rate;
    EXPECT_EQ(c->GetBitRate(), r.bitsOut) << r.rate;
    EXPECT_EQ(c->GetChannels(), r.channels) << r.rate;
    c->Release();
  }
}

// 100 bytes of 16-bit stereo at 22050 Hz: 4708 bytes timed, 1177 frames, 53 ms, plus 200.
TEST(Codecs, LastPieceEndsAfterItHasPlayed) {
  if (kvl::test::RanInFreshProcess({{"KVL_FIXED_CLOCK", kStep}})) return;
  std::vector<uint8_t> data = Pattern(100, 1);
  std::vector<uint8_t> out(4608, 0xEE);
  int32_t got = -1;
  _XnSoundSampleWAV* c = Wav(Header(100, 22050, 16, true), data);
  EXPECT_EQ(c->GetDataChunk(out.data(), 4608, got, false), 0);
  EXPECT_EQ(got, 100);
  EXPECT_EQ(std::memcmp(out.data(), data.data(), 100), 0);
  Yield(252);
  EXPECT_EQ(c->GetDataChunk(out.data(), 4608, got, false), 0);
  EXPECT_EQ(got, 0);
  Yield(1);
  EXPECT_EQ(c->GetDataChunk(out.data(), 4608, got, false), 1);
  c->Release();

  c = Wav(Header(100, 22050, 16, true), data);
  EXPECT_EQ(c->GetDataChunk(out.data(), 4608, got, true), 1) << "immediate ends at once";
  EXPECT_EQ(got, 100);
  c->Release();
}

TEST(Codecs, EndFlagLoopAndRestart) {
  std::vector<uint8_t> data = Pattern(100, 2);
  std::vector<uint8_t> out(1000, 0xEE);
  int32_t got = 0;
  _XnSoundSampleWAV* c = Wav(Header(100, 22050, 8, false), data);
  XnSoundSampleInfo info;
  info.mSampleFlags = kSampleFlagEndNow;
  EXPECT_EQ(c->SetInfo(info), 0);
  EXPECT_EQ(c->GetDataChunk(out.data(), 1000, got, true), 1);
  EXPECT_EQ(got, 0);
  c->Restart();
  EXPECT_EQ(c->GetDataChunk(out.data(), 60, got, true), 0);
  EXPECT_EQ(got, 60);

  auto* loop = static_cast<_XnSoundCodecLoop*>(c->AttachReplace(new _XnSoundCodecLoop));
  EXPECT_EQ(loop->GetDataChunk(out.data(), 1000, got, false), 0);
  EXPECT_EQ(got, 1000);
  // The first 40 bytes finish the piece already begun, then whole copies follow.
  EXPECT_EQ(std::memcmp(out.data(), data.data() + 60, 40), 0);
  for (int at = 40; at + 100 <= 1000; at += 100) EXPECT_EQ(std::memcmp(out.data() + at, data.data(), 100), 0) << at;
  EXPECT_EQ(loop->GetSampleRate(), 22050u) << "the loop forwards to its codec";
  loop->Release();
}

// Chains the next sample below the callback pipe whose handle it is given, as a sentence does.
struct Chainer : XnSndCallback {
  XnSoundSamplePipe* top = nullptr;
  std::vector<XnSoundSamplePipe*> next;
  int calls = 0;
  std::function<void()> during;
  void SoundCallback(uint32_t handle, void*) override {
    ++calls;
    if (during) during();
    if (next.empty()) return;
    XnSoundSamplePipe* at = top->FindPipe(handle);
    ASSERT_NE(at, nullptr);
    at->Attatch(next.front());
    next.erase(next.begin());
  }
};

TEST(CallbackPipe, ChainsSamplesBackToBack) {
  if (kvl::test::RanInFreshProcess({{"KVL_FIXED_CLOCK", kStep}})) return;
  std::vector<uint8_t> a = Pattern(100, 3), b = Pattern(200, 4);
  XnSoundPipeChannel channel;
  Chainer chainer;
  chainer.top = &channel;
  chainer.next.push_back(Wav(Header(200, 22050, 16, true), b));
  auto* callback = new _XnSoundSampleCallback(&chainer);
  callback->Attatch(Wav(Header(100, 22050, 16, true), a));
  callback->SetHandle(5);
  channel.Attatch(callback);

  std::vector<uint8_t> out(1000, 0xEE);
  int32_t got = 0;
  EXPECT_EQ(channel.GetDataChunk(out.data(), 1000, got, false), 0);
  EXPECT_EQ(chainer.calls, 2) << "the first sample's end, then the second's";
  EXPECT_EQ(std::memcmp(out.data(), a.data(), 100), 0);
  EXPECT_EQ(std::memcmp(out.data() + 100, b.data(), 200), 0);
  for (int i = 300; i < 1000; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_NE(dynamic_cast<XnTimerCodec*>(channel.GetAttached()), nullptr) << "the callback pipe left; silence follows";

  // The timer: (300 + 4608) bytes of 16-bit stereo at 22050 Hz are 55 ms, plus 200.
  Yield(254);
  EXPECT_EQ(channel.GetDataChunk(out.data(), 1000, got, false), 0);
  Yield(1);
  EXPECT_EQ(channel.GetDataChunk(out.data(), 1000, got, false), 1);
  EXPECT_EQ(channel.GetAttached(), nullptr);
}

// The completion on its own: the callback runs as this thread's current one, the ended chain is
// given back, and without a next sample silence in the ended sample's format lasts the bytes given.
TEST(CallbackPipe, NextSampleOnItsOwn) {
  if (kvl::test::RanInFreshProcess({{"KVL_FIXED_CLOCK", kStep}})) return;
  std::vector<uint8_t> a = Pattern(100, 6), b = Pattern(50, 7);
  XnRefRelease bank;
  Chainer chainer;
  bool inside = false;
  uint32_t handleSeen = 0;
  auto* top = new XnSoundSamplePipe;
  chainer.top = top;
  auto* callback = new _XnSoundSampleCallback(&chainer);
  top->Attatch(callback);
  callback->SetHandle(9);
  chainer.during = [&] {
    inside = _XnSoundSampleCallback::CallsBackIn(top);
    handleSeen = callback->GetHandle();
  };

  EXPECT_FALSE(callback->GetNextSample(1000)) << "nothing attached: nothing ends";
  EXPECT_EQ(chainer.calls, 0);

  auto* first = new _XnSoundSampleWAV(Header(100, 11025, 8, false), &bank);
  first->SetDataStart(a.data());
  callback->Attatch(first);
  EXPECT_EQ(bank.m_refCount, 2);
  EXPECT_TRUE(callback->GetNextSample(1000));
  EXPECT_EQ(chainer.calls, 1);
  EXPECT_TRUE(inside);
  EXPECT_EQ(handleSeen, 9u);
  EXPECT_FALSE(_XnSoundSampleCallback::CallsBackIn(top)) << "no callback runs once it returned";
  EXPECT_EQ(bank.m_refCount, 1) << "the ended sample was given back";
  auto* timer = dynamic_cast<XnTimerCodec*>(callback->GetAttached());
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetSampleFormat(), kFormat8Bit | kFormat11k | kFormatMono);
  // 1000 + 4608 bytes of 8-bit mono at 11025 Hz play in 508 ms; 200 more follow.
  EXPECT_EQ(timer->Timed() - QdTime_GetClock(), 708u);

  // A callback that chains a sample: it is what plays next, and no timer is made.
  chainer.next.push_back(Wav(Header(50, 22050, 16, true), b));
  XnSoundSamplePipe* chained = chainer.next.front();
  EXPECT_TRUE(callback->GetNextSample(0));
  EXPECT_EQ(chainer.calls, 2);
  EXPECT_EQ(callback->GetAttached(), chained);
  top->Release();
}

// The loop codec's clean-up object empties that class's cache alone, and frees itself when asked.
TEST(CodecLoopCleanUp, ClearsTheLoopCacheAndFreesItselfWhenAsked) {
  std::vector<_XnSoundCodecLoop*> loops;
  for (int i = 0; i < 3; ++i) loops.push_back(new _XnSoundCodecLoop);
  for (_XnSoundCodecLoop* loop : loops) loop->Release();
  std::vector<uint8_t> data(4);
  Wav(Header(4, 22050, 8, false), data)->Release();
  const uint32_t wavSpares = XnSoundCache<_XnSoundSampleWAV>::Counts().mCurrent;
  ASSERT_GE(XnSoundCache<_XnSoundCodecLoop>::Counts().mCurrent, 3u);
  ASSERT_GE(wavSpares, 1u);

  _CS__XnSoundCodecLoop kept;
  EXPECT_GE(kept.Destruct(false), 3u);
  EXPECT_EQ(XnSoundCache<_XnSoundCodecLoop>::Counts().mCurrent, 0u);
  EXPECT_EQ(XnSoundCache<_XnSoundCodecLoop>::Counts().mFirst, nullptr);
  EXPECT_EQ(XnSoundCache<_XnSoundSampleWAV>::Counts().mCurrent, wavSpares) << "other caches stay";
  EXPECT_EQ(kept.Destruct(false), 0u);

  // A loop made now comes from the heap, and given back it rests in the cache again.
  (new _XnSoundCodecLoop)->Release();
  EXPECT_EQ(XnSoundCache<_XnSoundCodecLoop>::Counts().mCurrent, 1u);

  struct Watched : _CS__XnSoundCodecLoop {
    bool* gone;
    explicit Watched(bool* g) : gone(g) {}
    ~Watched() override { *gone = true; }
  };
  bool gone = false;
  EXPECT_EQ((new Watched(&gone))->Destruct(true), 1u);
  EXPECT_TRUE(gone);
  EXPECT_EQ(XnSoundCache<_XnSoundCodecLoop>::Counts().mCurrent, 0u);
}

TEST(CallbackPipe, DepthAndCallsBackIn) {
  std::vector<uint8_t> a = Pattern(100, 5);
  std::vector<uint8_t> out(300, 0xEE);
  int32_t got = 0;

  // Pulls nested deeper than 64 on one thread give silence.
  {
    auto* top = new XnSoundSamplePipe;
    auto* callback = new _XnSoundSampleCallback(nullptr);
    top->Attatch(callback);
    callback->Attatch(Wav(Header(100, 22050, 8, false), a));
    _XnSoundSampleCallback::Depth() = 64;
    EXPECT_EQ(callback->GetDataChunk(out.data(), 300, got, false), 0);
    _XnSoundSampleCallback::Depth() = 0;
    EXPECT_EQ(got, 300);
    for (uint8_t v : out) ASSERT_EQ(v, 0);
    top->Release();
  }

  // A chain of 65 plain pipes above the callback pipe; inside its callback the walk finds it
  // from 63 links above, not from 64.
  std::vector<XnSoundSamplePipe*> pipes;
  for (int i = 0; i < 65; ++i) {
    pipes.push_back(new XnSoundSamplePipe);
    if (i) pipes[i - 1]->Attatch(pipes[i]);
  }
  Chainer chainer;
  bool at63 = false, at64 = true, outside = true;
  chainer.during = [&] {
    at63 = _XnSoundSampleCallback::CallsBackIn(pipes[2]);
    at64 = _XnSoundSampleCallback::CallsBackIn(pipes[1]);
  };
  auto* callback = new _XnSoundSampleCallback(&chainer);
  pipes.back()->Attatch(callback);
  callback->Attatch(Wav(Header(100, 22050, 8, false), a));
  EXPECT_EQ(callback->GetDataChunk(out.data(), 300, got, false), 0);
  EXPECT_EQ(chainer.calls, 1);
  EXPECT_TRUE(at63);
  EXPECT_FALSE(at64);
  outside = _XnSoundSampleCallback::CallsBackIn(pipes[0]);
  EXPECT_FALSE(outside) << "no callback runs now";
  pipes[0]->Release();
}

}  // namespace
