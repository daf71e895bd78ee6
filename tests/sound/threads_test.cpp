// The audio thread pulls channels while the main thread starts, re-parameterises, steals and
// stops them. Built with ThreadSanitizer (scripts/sanitize.sh thread) it runs 10,000 rounds;
// the normal build runs a few hundred so that the suite stays fast.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound/XnSoundChannel.h"
#include "sound/XnSoundMpeg.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sound_banks.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 10000;
#else
constexpr int kRounds = 300;
#endif

class ChannelThreads : public kvl::test::RootsTest {};

// Chains a sentence's next sample onto the channel it is pulling, on the audio thread.
struct Sentence : XnSndCallback {
  // The store and the bank are borrowed from the test, which must keep both alive until the
  // pulling thread has been joined.
  XnSoundSampleStore* store = nullptr;
  Bank::CBank* bank = nullptr;
  std::atomic<int> chained{0};
  void SoundCallback(uint32_t handle, void*) override {
    // The counter takes in both chained samples and endings: at 0 and 1 a sample is chained, at 2
    // the sentence ends, and so on in threes. A refused sample leaves it as it was.
    if (chained.load() % 3 == 2) {
      ++chained;
      return;  // now and then the sentence ends
    }
    XnSoundSampleInfo next;
    next.SetNumber(1 + chained.load() % 2);
    next.SetBank(bank);
    uint32_t index = 0;
    // Passing the current handle extends that chain, while the main thread passes 0 to start a new
    // one.
    if (store->CreateNewSample(handle, next, index)) ++chained;
  }
};

TEST_F(ChannelThreads, PullsWhileTheMainThreadChangesChains) {
  kvl::kit::SoundBank kit;
  // Three kinds of sample, 16-bit stereo, 8-bit mono and MP2, so that pulls go through different
  // decoding.
  kit.Add(kvl::kit::PcmSample(22050, 16, true, 300))
      .Add(kvl::kit::PcmSample(11025, 8, false, 700))
      .Add(kvl::kit::Mp2Sample(kvl::kit::Tone(22050, 1, 1152 * 3), 22050, 1, 64));
  const std::vector<uint8_t> bytes = kit.Bytes();
  Put(game(), "busyHD.sdt", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  XnSoundBankInfo info(1, "busyHD.sdt", static_cast<uint32_t>(bytes.size()));
  wml::FileSystem::CDiscFile disc;
  ASSERT_EQ(disc.Open("busyHD.sdt", 0x80000001), 0);
  info.GetFile() = disc;
  Bank::CBank* bank = CBankFactory().GenerateBank(info, nullptr);
  ASSERT_NE(bank, nullptr);

  XnSoundSampleStore store(nullptr, 4);
  store.Init(4);
  Sentence sentence;
  sentence.store = &store;
  sentence.bank = bank;

  std::atomic<bool> stop{false};
  std::atomic<long> pulls{0};
  std::thread puller([&] {
    std::vector<uint8_t> chunk(1024);
    while (!stop.load()) {
      for (uint32_t i = 0; i < 4; ++i) XnSoundPipeChannel::StreamerCallback(chunk.data(), 1024, store[i]);
      ++pulls;
    }
  });

  while (pulls.load() == 0) std::this_thread::yield();
  uint32_t seed = 12345;
  // A fixed seed makes the main thread's choices the same in each run; only the interleaving with
  // the puller varies.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 16; };
  std::vector<uint32_t> handles;
  for (int round = 0; round < kRounds; ++round) {
    XnSoundSampleInfo r;
    r.SetNumber(1 + next() % 3);
    r.SetBank(bank);
    r.SetPriority(next() % 6);
    r.SetVolume(100);
    if (next() % 4 == 0) r.SetCallback(&sentence);
    if (next() % 5 == 0) r.SetLoopCount(2);
    uint32_t index = 0;
    if (const uint32_t h = store.CreateNewSample(0, r, index)) handles.push_back(h);
    if (!handles.empty()) {
      // The handle may be long finished or its channel taken over, so both look-ups below must
      // cope with stale handles, and their results are tested before use.
      const uint32_t h = handles[next() % handles.size()];
      XnSoundSampleInfo change;
      change.SetPriority(next() % 6);
      uint32_t at = 0;
      if (store.GetValidChannelIndexFromHandle(h, at)) store[at]->SetPipeInfo(h, change);
      if (next() % 3 == 0) {
        XnSoundSamplePipe* pipe = nullptr;
        if (XnSoundPipeChannel* c = store.FindChannelAndPipe(h, &pipe)) c->ReleasePipe(true);
      }
    }
    if (next() % 97 == 0) store.StopAllChannels(true);
    // This only forgets the handles; the samples play on.
    if (handles.size() > 64) handles.clear();
    if (round % 8 == 0) std::this_thread::yield();
  }
  stop = true;
  // The puller must be gone before the pipes are released and the channels inspected. The bank
  // goes last, because the samples were made from it.
  puller.join();
  store.ReleaseAllPipes();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(store[i]->GetAttached(), nullptr);
  EXPECT_GT(pulls.load(), 0);
  bank->Release();
}

}  // namespace
