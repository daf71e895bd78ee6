// MPEG samples played from a bank file through the store, and the pool of file players.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/XnSoundChannel.h"
#include "sound/XnSoundMpeg.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sound_banks.h"

namespace {

using kvl::kit::BankSample;
using kvl::kit::EncodeMp2Twolame;
using kvl::kit::Mp2Sample;
using kvl::kit::Tone;

// Compares two routes for the same MPEG stream: Open writes a kit-made bank to the game root and
// loads it, PlayAll pulls a sample from it through a store channel, and Reference decodes the
// stream in memory with CMpegBase. Both routes give raw output bytes, so the results compare
// directly. The pool test at the end needs no bank and works on the static queue behind
// CMpegFilePlayer.
class MpegSamples : public kvl::test::RootsTest {
 protected:
  // Gives nullptr when the disc file does not open, so the caller must check the result before
  // using the bank.
  Bank::CBank* Open(const kvl::kit::SoundBank& kit) {
    bytes_ = kit.Bytes();
    Put(game(), "mpegHD.sdt", std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    XnSoundBankInfo info(1, "mpegHD.sdt", static_cast<uint32_t>(bytes_.size()));
    wml::FileSystem::CDiscFile disc;
    if (disc.Open("mpegHD.sdt", 0x80000001) != 0) return nullptr;
    info.GetFile() = disc;
    return CBankFactory().GenerateBank(info, nullptr);
  }
  // Everything a channel plays of the sample, pulled in device-sized chunks until it ends.
  static std::vector<uint8_t> PlayAll(XnSoundSampleStore& store, Bank::CBank* bank, uint32_t number) {
    XnSoundSampleInfo r;
    r.SetNumber(number);
    r.SetBank(bank);
    r.SetPriority(1);
    uint32_t index = 0;
    EXPECT_NE(store.CreateNewSample(0, r, index), 0u);
    auto* codec = dynamic_cast<_XnSoundSampleMPEG2*>(store[index]->GetAttached());
    // A fatal ASSERT cannot stand in a function that returns a value, so a missing codec is only
    // recorded here; length then becomes 0 and the loop is skipped.
    EXPECT_NE(codec, nullptr);
    const uint32_t length = codec ? codec->GetOutputLength() : 0;
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(3000);
    while (out.size() < length) {
      int32_t got = 0;
      store[index]->GetDataChunk(chunk.data(), 3000, got, false);
      // Only the bytes reported in got are kept, as the last chunk may be short: 10000 bytes are
      // three chunks of 3000 and one of 1000.
      out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    store[index]->ReleasePipe(false);
    return out;
  }
  // The same stream decoded whole from memory.
  static std::vector<uint8_t> Reference(const std::vector<uint8_t>& stream) {
    CMpegBase d;
    EXPECT_EQ(d.Open(stream.data(), static_cast<uint32_t>(stream.size())), 0);
    std::vector<uint8_t> out(d.OutputLength());
    out.resize(d.Read(out.data(), static_cast<uint32_t>(out.size())));
    return out;
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(MpegSamples, StreamFromTheBankFileAsFromMemory) {
  kvl::kit::SoundBank kit;
  const BankSample big = Mp2Sample(Tone(44100, 2, 1152 * 60), 44100, 2, 128);     // about 25 KB
  const BankSample small = Mp2Sample(Tone(22050, 1, 1152 * 12), 22050, 1, 64);   // about 5 KB
  BankSample known = big;
  known.flags |= kvl::kit::kBankDecodedLength;
  // Two frames of 4608 bytes make 9216, so this length stops the sound 784 bytes into the third
  // frame.
  known.decodedLength = 10000;
  BankSample mismatch = small;
  mismatch.rate = 44100;
  // An encoder that never pads its frames: their average is shorter than the bit rate gives, and
  // only the headers tell how many there are.
  BankSample unpadded = big;
  // Sixty frames of 417 bytes make 25020. At 128 kbit/s the average frame would be 417.96 bytes,
  // which gives 59.86 frames, so a count from the bit rate loses the last one.
  unpadded.data = EncodeMp2Twolame(Tone(44100, 2, 1152 * 60), 44100, 2, 128, {false, false});
  // The order fixes the sample numbers used below, counted from 1: big 1, small 2, known 3,
  // mismatch 4, unpadded 5.
  kit.Add(big).Add(small).Add(known).Add(mismatch).Add(unpadded);
  Bank::CBank* bank = Open(kit);
  ASSERT_NE(bank, nullptr);
  XnSoundSampleStore store(nullptr, 2);
  store.Init(2);

  const std::vector<uint8_t> bigPlayed = PlayAll(store, bank, 1);
  const std::vector<uint8_t> bigWhole = Reference(big.data);
  ASSERT_GT(big.data.size(), 3u * 8192) << "reads cross the first bytes and both file buffers";
  ASSERT_EQ(bigPlayed.size(), bigWhole.size());
  EXPECT_EQ(bigPlayed, bigWhole);

  const std::vector<uint8_t> smallPlayed = PlayAll(store, bank, 2);
  EXPECT_EQ(smallPlayed, Reference(small.data)) << "all from the first bytes";

  EXPECT_EQ(PlayAll(store, bank, 3).size(), 10000u) << "the decoded length stops it exactly";

  const std::vector<uint8_t> unpaddedWhole = Reference(unpadded.data);
  EXPECT_EQ(unpaddedWhole.size(), 60u * 4608) << "every frame of the stream in memory";
  EXPECT_EQ(PlayAll(store, bank, 5), unpaddedWhole) << "and from the bank file";

  // The header says 44100 Hz, the stream 22050: the codec takes the stream's rate and plays
  // half the length.
  XnSoundSampleInfo r;
  r.SetNumber(4);
  r.SetBank(bank);
  uint32_t index = 0;
  ASSERT_NE(store.CreateNewSample(0, r, index), 0u);
  auto* codec = dynamic_cast<_XnSoundSampleMPEG2*>(store[index]->GetAttached());
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->GetSampleRate(), 22050u);
  // The mask keeps whole 16-bit samples. Twelve mono frames of 2304 bytes are 27648, so half is
  // 13824.
  EXPECT_EQ(codec->GetOutputLength(), (Reference(small.data).size() / 2) & ~1u);
  store.ReleaseAllPipes();
  bank->Release();
}

TEST(MpegPool, TakesTenMakesOneAndKeepsItsLevel) {
  using namespace KellsUtilities;
  // The queue is static and may hold elements from earlier tests, while the counts below start
  // from zero.
  CMpegFilePlayer::ClearPool(true);
  UInterruptSafeQueue& q = CMpegFilePlayer::Queue();
  ASSERT_EQ(q.GetSize(), 0u);
  SetPoolKeepFull(false);
  MaintainPoolLevel();
  EXPECT_EQ(q.GetSize(), 1u) << "without keep-full one element a call";
  SetPoolKeepFull(true);
  // With keep-full set, a single call goes from 1 element to the target of 10.
  MaintainPoolLevel();
  EXPECT_EQ(q.GetSize(), 10u);
  for (UPoolElement* e = q.GetHead(); e; e = UInterruptSafeQueue::GetNext(e))
    for (unsigned char c : e->mStorage) ASSERT_EQ(c, 0);

  std::vector<CMpegFilePlayer*> players;
  // The first ten players empty the queue; the eleventh finds none and has to make its element.
  for (int i = 0; i < 11; ++i) players.push_back(new CMpegFilePlayer);
  EXPECT_EQ(q.GetSize(), 0u) << "ten taken from the queue, one made";
  for (CMpegFilePlayer* p : players) delete p;
  // The element made for the eleventh player is queued as well, so the pool stands one above its
  // target until the next MaintainPoolLevel trims it.
  EXPECT_EQ(q.GetSize(), 11u);
  MaintainPoolLevel();
  EXPECT_EQ(q.GetSize(), 10u);
  MaintainPoolLevel();
  EXPECT_EQ(q.GetSize(), 10u) << "at the target nothing changes";

  // This element was never queued: Remove must refuse it and leave both the size and the head as
  // they were.
  UPoolElement stranger;
  UPoolElement* head = q.GetHead();
  EXPECT_FALSE(q.Remove(&stranger));
  EXPECT_EQ(q.GetSize(), 10u);
  EXPECT_EQ(q.GetHead(), head);
  CMpegFilePlayer::ClearPool(true);
  EXPECT_EQ(q.GetSize(), 0u);
  SetPoolKeepFull(false);
}

}  // namespace
