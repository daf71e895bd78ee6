// Channels and the channel store over a bank the kit writes: handing out, stealing by priority,
// handles, controls, pulls and volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/XnSoundChannel.h"
#include "sound/XnSoundCodec.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sound_banks.h"

namespace {

using kvl::kit::PcmSample;
using kvl::kit::SoundBank;

// The fixture writes a two-sample bank into the game root and loads it through the real bank
// factory, so each test pulls from genuine file bytes. Samples are numbered from 1, which makes
// number 9 in a request one that the bank does not have.
class Channels : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    SoundBank kit;
    kit.Add(PcmSample(22050, 16, true, 22050)).Add(PcmSample(11025, 8, false, 3000));
    bytes_ = kit.Bytes();
    // The explicit size keeps the zero bytes of the bank, at which a plain C string would stop.
    Put(game(), "chanHD.sdt", std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    XnSoundBankInfo info(1, "chanHD.sdt", static_cast<uint32_t>(bytes_.size()));
    wml::FileSystem::CDiscFile disc;
    ASSERT_EQ(disc.Open("chanHD.sdt", 0x80000001), 0);
    // The opened file has to be in the info before GenerateBank is called with it.
    info.GetFile() = disc;
    bank_ = CBankFactory().GenerateBank(info, nullptr);
    ASSERT_NE(bank_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the bank may still be
    // null here.
    if (bank_) bank_->Release();
    RootsTest::TearDown();
  }
  // Each call needs a fresh request, because the code under test changes it: CreateNewSample
  // reports a stolen handle in it, and InitChannelInfo clears its priority bit.
  XnSoundSampleInfo Request(uint32_t number, uint32_t priority) {
    XnSoundSampleInfo info;
    info.SetNumber(number);
    info.SetBank(bank_);
    info.SetPriority(priority);
    return info;
  }
  const uint8_t* Data(uint32_t n) { return bytes_.data() + bank_->GetSamplePosition(n) + 40; }

  std::vector<uint8_t> bytes_;
  Bank::CBank* bank_ = nullptr;
};

TEST_F(Channels, StealsOnlyFromStrictlyLowerPriority) {
  XnSoundSampleStore store(nullptr, 3);
  store.Init(3);
  uint32_t handles[3] = {};
  // Three requests fill three channels, so nothing is free afterwards and a further sample has to
  // steal or fail.
  const uint32_t priorities[3] = {5, 3, 3};
  for (int i = 0; i < 3; ++i) {
    XnSoundSampleInfo r = Request(1, priorities[i]);
    // 99 is no valid channel, so the check below proves that the call wrote the index.
    uint32_t index = 99;
    handles[i] = store.CreateNewSample(0, r, index);
    EXPECT_EQ(index, static_cast<uint32_t>(i));
    // The top six bits of a handle hold the channel index, so shifting right by 26 gives 0, 1 and
    // 2 here.
    EXPECT_EQ(handles[i] >> 26, static_cast<uint32_t>(i));
    EXPECT_EQ(r.mStolenHandle, 0u);
  }
  XnSoundSampleInfo equal = Request(1, 3);
  uint32_t index = 0;
  EXPECT_EQ(store.CreateNewSample(0, equal, index), 0u) << "equal priority steals nothing";
  for (uint32_t h : handles) EXPECT_NE(store[CUniqueHandle{h}], nullptr);

  // Priority 4 beats the two channels at 3 but not the one at 5. Of the two equal candidates the
  // lower index, channel 1, is taken.
  XnSoundSampleInfo higher = Request(2, 4);
  const uint32_t stolen = store.CreateNewSample(0, higher, index);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(stolen >> 26, 1u);
  EXPECT_EQ(higher.mStolenHandle, handles[1]);
  EXPECT_EQ(store[CUniqueHandle{handles[1]}], nullptr) << "the old handle finds nothing";
  // Old and new handle share index 1 in their top bits; the remaining bits differ, and that is how
  // the store tells a stale handle from the current one.
  EXPECT_EQ(store[CUniqueHandle{stolen}], store[1]);
  EXPECT_EQ(store[1]->GetPriority(), 4u);
  EXPECT_EQ(store.ReleaseAllPipes(), 3u);
}

TEST_F(Channels, HandlesReservationsAndControls) {
  XnSoundSampleStore store(nullptr, 3);
  store.Init(2);
  // These name channels 3, 63 and 63, all outside the two channels set up by Init(2). The lookup
  // must check the index before it uses it.
  const uint32_t past[] = {3u << 26 | 1, 63u << 26 | 1, 0xFFFFFFFFu};
  for (uint32_t h : past) {
    EXPECT_EQ(store[CUniqueHandle{h}], nullptr) << h;
    uint32_t index = 0;
    EXPECT_FALSE(store.GetValidChannelIndexFromHandle(h, index)) << h;
  }
  XnSoundSampleInfo none;
  uint32_t ignored = 0;
  EXPECT_EQ(store.CreateNewSample(0, none, ignored), 0u) << "no number and no bank";

  // A reserved channel without a chain counts as used.
  XnSoundSampleInfo r = Request(1, 1);
  XnSoundPipeChannel* reserved = store.GetFreeChannel(r);
  ASSERT_EQ(reserved, store[0]);
  uint32_t used = 0, priority = 0;
  reserved->GetChannelInfo(used, priority);
  EXPECT_EQ(used, 1u);
  // The second request gets channel 1 because the reservation alone keeps channel 0 taken.
  EXPECT_EQ(store.GetFreeChannel(r), store[1]);
  // Both reservations are given back so that the control below lands on channel 0, which the later
  // checks read directly.
  reserved->ReleasePipe(false);
  store[1]->ReleasePipe(false);

  // A control keeps its channel until a sample is attached below it under its handle.
  struct : XnSndCallback {
  } done;
  XnSoundSampleInfo c;
  c.SetCompletedCallback(&done);
  const uint32_t control = store.CreateNewControl(0, c);
  ASSERT_NE(control, 0u);
  std::vector<uint8_t> out(512, 0xEE);
  // True means the channel goes on playing: a control without a sample yields silence instead of
  // ending.
  EXPECT_TRUE(XnSoundPipeChannel::StreamerCallback(out.data(), 512, store[0]));
  for (uint8_t v : out) ASSERT_EQ(v, 0);
  XnSoundSampleInfo s = Request(2, 2);
  uint32_t index = 0;
  // Passing the control's handle instead of 0 attaches the sample below that control, so it shares
  // channel 0 and takes no new one.
  const uint32_t sample = store.CreateNewSample(control, s, index);
  ASSERT_NE(sample, 0u);
  EXPECT_EQ(index, 0u);
  EXPECT_NE(store[CUniqueHandle{control}], nullptr) << "the control stays above its sample";
  EXPECT_TRUE(XnSoundPipeChannel::StreamerCallback(out.data(), 512, store[0]));
  EXPECT_EQ(std::memcmp(out.data(), Data(2), 512), 0) << "the bank file's bytes come through the chain";

  // A failed build releases the chain that the handle named.
  XnSoundSampleInfo bad = Request(9, 2);
  EXPECT_EQ(store.CreateNewSample(sample, bad, index), 0u);
  EXPECT_EQ(store[0]->GetAttached(), nullptr);
}

// Ends in the middle of the buffer with bytes that are not silence in 8-bit PCM.
struct EndsMidway : XnSoundSamplePipe {
  // Returning 1 reports the end together with the last bytes. The 0x80 fill can be told apart from
  // the 0xEE the buffer starts with and from the zeros the channel must add.
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool) override {
    got = n / 2;
    std::memset(buffer, 0x80, static_cast<size_t>(got));
    return 1;
  }
};

TEST_F(Channels, PullsZeroFillAndEnd) {
  XnSoundPipeChannel channel;
  std::vector<uint8_t> out(400, 0xEE);
  int32_t got = -1;
  EXPECT_EQ(channel.GetDataChunk(out.data(), 400, got, false), 0);
  EXPECT_EQ(got, 0);
  for (uint8_t v : out) ASSERT_EQ(v, 0);

  out.assign(400, 0xEE);
  channel.Attatch(new EndsMidway);
  // The pipe delivers 200 of 400 bytes. The channel reports that count, zeroes the other 200 and
  // drops the ended pipe in the same call.
  EXPECT_EQ(channel.GetDataChunk(out.data(), 400, got, false), 1);
  EXPECT_EQ(got, 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(out[i], 0x80);
  for (int i = 200; i < 400; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(channel.GetAttached(), nullptr);
  channel.Attatch(new EndsMidway);
  // The callback's result is the reverse of the pull's: an end, which GetDataChunk reports as 1,
  // comes back as false.
  EXPECT_FALSE(XnSoundPipeChannel::StreamerCallback(out.data(), 400, &channel));
}

TEST_F(Channels, VolumeThroughControlLevels) {
  float levels[4] = {0.25f, 0.5f, 2.0f, 1.0f};
  XnSoundVolumeControl control{levels, 4};
  // Each mask bit selects one level and the selected levels multiply: 0x3 gives 100 * 0.25 * 0.5 =
  // 12.5, stored as 12. Mask 0 leaves the volume alone, and 0x4 shows that 200 is not cut to 100.
  const struct {
    uint32_t mask, expected;
  } rows[] = {{0, 100}, {0x2, 50}, {0x1, 25}, {0x3, 12}, {0x4, 200}};
  for (const auto& r : rows) {
    XnSoundPipeChannel channel;
    XnSoundSampleInfo info;
    info.SetVolume(100);
    info.SetVolumeControl(control, r.mask);
    info.SetPriority(7);
    uint32_t index = 0;
    channel.InitChannelInfo(info, index);
    EXPECT_EQ(channel.GetVolume(), r.expected) << r.mask;
    EXPECT_EQ(channel.GetPriority(), 7u);
    EXPECT_FALSE(info.Has(kInfoPriority)) << "the priority bit is taken";
  }
}

}  // namespace
