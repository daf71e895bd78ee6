// Sample banks over files the kit writes, the shared conversions and the sound random numbers.
#include <gtest/gtest.h>

#include "sound/XnBank.h"
#include "sound/XnSoundPosition.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sound_banks.h"

namespace {

using kvl::kit::BankSample;
using kvl::kit::PcmSample;
using kvl::kit::SoundBank;

// Fixture that puts a bank's bytes in the game root and opens them the way the game does: disc
// file first, then the factory. Each test owns the bank it gets back and ends with Release.
class Banks : public kvl::test::RootsTest {
 protected:
  // Writes the bytes as "nameHD.sdt" and opens them through the bank factory; null on refusal.
  Bank::CBank* Open(const std::vector<uint8_t>& bytes, const char* name = "testHD.sdt") {
    // The explicit size keeps the zero bytes that fill a bank; a plain C string would stop at the
    // first one.
    Put(game(), name, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    XnSoundBankInfo info(1, name, static_cast<uint32_t>(bytes.size()));
    wml::FileSystem::CDiscFile disc;
    // A file that can't be opened also gives null, the same answer as a refusal by the factory.
    if (disc.Open(name, 0x80000001) != 0) return nullptr;
    info.GetFile() = disc;
    return CBankFactory().GenerateBank(info, nullptr);
  }
};

TEST_F(Banks, LengthsFirstBytesAndPositions) {
  SoundBank bank;
  // 44,100 frames of two channels at 2 bytes each make the 176,400 bytes, and at 44,100 Hz they
  // last 1,000 ms. The next sample, 11,025 frames at 22,050 Hz, lasts 500 ms.
  bank.Add(PcmSample(44100, 16, true, 44100));  // 176,400 bytes
  bank.Add(PcmSample(22050, 8, false, 11025));
  bank.Add(PcmSample(22050, 8, false, 5000));
  bank.Add(PcmSample(22050, 8, false, 20000));
  const std::vector<uint8_t> bytes = bank.Bytes();
  Bank::CBank* b = Open(bytes);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->IsStreaming());
  EXPECT_TRUE(b->IsType(1));
  ASSERT_EQ(b->GetNumberOfSamples(), 4u);
  EXPECT_EQ(b->GetSampleLength(1), 1000u);
  EXPECT_EQ(b->GetSampleLength(2), 500u);

  const struct {
    // The first bytes are the smaller of the data size and 8,192: the 5,000-byte sample is held
    // whole, the 20,000-byte one only in its opening part.
    uint32_t n, size, first;
  } rows[] = {{1, 176400, 8192}, {2, 11025, 8192}, {3, 5000, 5000}, {4, 20000, 8192}};
  for (const auto& r : rows) {
    XnSampleHeader* h = nullptr;
    ASSERT_TRUE(b->RetrieveSample(&h, r.n)) << r.n;
    EXPECT_EQ(h->mDataSize, r.size) << r.n;
    ASSERT_NE(h->mFirstBytes, nullptr);
    // GetSamplePosition gives where the sample's header starts in the file; the sound data follows
    // its 40 bytes.
    const uint32_t at = b->GetSamplePosition(r.n) + 40;
    EXPECT_EQ(std::vector<uint8_t>(h->mFirstBytes, h->mFirstBytes + r.first),
              std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + r.first))
        << r.n;
  }
  const XnSampleHeader* h = nullptr;
  ASSERT_TRUE(b->RetrieveSample(const_cast<XnSampleHeader**>(&h), 1));
  EXPECT_EQ(h->mSampleRate, 44100);
  EXPECT_EQ(h->mBitsPerSample, 16);
  EXPECT_EQ(h->mFlags, kvl::kit::kBankStereo);
  XnSampleHeader* none = nullptr;
  // Samples count from 1, so with four of them both 0 and 5 lie outside. RetrieveSample answers
  // false there and GetSampleLength answers 0.
  EXPECT_FALSE(b->RetrieveSample(&none, 0));
  EXPECT_FALSE(b->RetrieveSample(&none, 5));
  EXPECT_EQ(b->GetSampleLength(5), 0u);
  b->Release();
}

TEST_F(Banks, EmptyShortAndLyingFiles) {
  Bank::CBank* empty = Open(SoundBank().Bytes());
  // A bank without samples is still a bank: it opens, and only asking it for a sample fails.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetNumberOfSamples(), 0u);
  XnSampleHeader* h = nullptr;
  EXPECT_FALSE(empty->RetrieveSample(&h, 1));
  empty->Release();

  EXPECT_EQ(Open({1, 0}, "shortHD.sdt"), nullptr) << "fewer than 4 bytes";

  // A count far past what the file can hold is bounded by the file: (size - 4) / 4 entries.
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0};
  // The count reads as 0x7FFFFFFF, but the file has 12 bytes, so (12 - 4) / 4 leaves 2 entries.
  Bank::CBank* bounded = Open(huge, "hugeHD.sdt");
  ASSERT_NE(bounded, nullptr);
  EXPECT_EQ(bounded->GetNumberOfSamples(), 2u);
  // Both offsets are 0, so a 40-byte header would start at byte 0 and run past the 12-byte file.
  // The sample can still be retrieved, with no data.
  ASSERT_TRUE(bounded->RetrieveSample(&h, 1));
  EXPECT_EQ(h->mDataSize, 0u) << "a header read past the end plays nothing";
  bounded->Release();

  // Samples that claim more data than the file holds, or a wrong header size, play nothing.
  SoundBank lying;
  BankSample over = PcmSample(22050, 8, false, 100);
  over.claimedSize = 5000;
  BankSample wrongHeader = PcmSample(22050, 8, false, 100);
  wrongHeader.headerSize = 44;
  // The overclaiming sample goes last, so no later sample's bytes can make up the 5,000 it claims.
  lying.Add(PcmSample(22050, 8, false, 100)).Add(wrongHeader).Add(over);
  Bank::CBank* b = Open(lying.Bytes(), "lyingHD.sdt");
  ASSERT_NE(b, nullptr);
  const uint32_t sizes[] = {100, 0, 0};
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(b->RetrieveSample(&h, n));
    EXPECT_EQ(h->mDataSize, sizes[n - 1]) << n;
    // Size and buffer go together: a refused sample has a null mFirstBytes and size 0, and the
    // good one beside it keeps both.
    EXPECT_EQ(h->mFirstBytes != nullptr, sizes[n - 1] != 0) << n;
  }
  b->Release();
}

// A bank's first-bytes buffers hold no more than its file: headers laid over one another every 8
// bytes, each claiming 8,192 bytes that the file holds, would otherwise ask for 8 MB from 20 KB (and
// gigabytes from a file of a few megabytes). A sample listed many times over shares one buffer, and
// every listing plays.
TEST_F(Banks, FirstBytesHoldNoMoreThanTheFile) {
  // Appends a 32-bit value lowest byte first, so 40 becomes 40, 0, 0, 0.
  auto word = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  constexpr uint32_t kOverlaid = 1000;
  std::vector<uint8_t> overlaid;
  word(overlaid, kOverlaid);
  // Header i starts 8 bytes after header i - 1, just behind the count and the offset table: the
  // first at 4,004, the last at 11,996.
  for (uint32_t i = 0; i < kOverlaid; ++i) word(overlaid, 4 + 4 * kOverlaid + 8 * i);
  for (uint32_t i = 0; i < kOverlaid; ++i) word(overlaid, 40), word(overlaid, 8192);  // size 40, data 8,192
  // Room for the last header and its data, so that every claim fits the file and only the budget
  // can refuse it. The file comes to 20,236 bytes.
  overlaid.resize(overlaid.size() + 40 + 8192, 0);
  Bank::CBank* b = Open(overlaid, "overlaidHD.sdt");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetNumberOfSamples(), kOverlaid);
  uint64_t held = 0;
  for (uint32_t n = 1; n <= kOverlaid; ++n) {
    XnSampleHeader* h = nullptr;
    ASSERT_TRUE(b->RetrieveSample(&h, n));
    // Counts what each sample holds, at most 8,192 bytes. Two full buffers make 16,384, and a
    // third would pass the file's 20,236.
    if (h->mFirstBytes) held += h->mDataSize < 8192 ? h->mDataSize : 8192;
    EXPECT_EQ(h->mFirstBytes != nullptr, h->mDataSize != 0) << n;
  }
  EXPECT_LE(held, overlaid.size()) << "first bytes held for a file of " << overlaid.size() << " bytes";
  XnSampleHeader* first = nullptr;
  ASSERT_TRUE(b->RetrieveSample(&first, 1));
  EXPECT_EQ(first->mDataSize, 8192u) << "the budget goes to the samples in order";
  b->Release();

  constexpr uint32_t kListings = 100;
  const std::vector<uint8_t> one = SoundBank().Add(PcmSample(22050, 8, false, 5000)).Bytes();
  std::vector<uint8_t> listed;
  word(listed, kListings);
  for (uint32_t i = 0; i < kListings; ++i) word(listed, 4 + 4 * kListings);
  // Skips the count and the single offset of the small bank, 8 bytes. All 100 offsets point at
  // 404, where the header now lands.
  listed.insert(listed.end(), one.begin() + 8, one.end());  // the one header and its data
  Bank::CBank* aliases = Open(listed, "listedHD.sdt");
  ASSERT_NE(aliases, nullptr);
  for (uint32_t n = 1; n <= kListings; ++n) {
    XnSampleHeader* h = nullptr;
    ASSERT_TRUE(aliases->RetrieveSample(&h, n));
    // A hundred separate buffers would need 500,000 bytes against a file of 5,444, so each listing
    // can keep its size only if the buffer is counted once.
    EXPECT_EQ(h->mDataSize, 5000u) << n;
    ASSERT_NE(h->mFirstBytes, nullptr) << n;
    EXPECT_EQ(std::vector<uint8_t>(h->mFirstBytes, h->mFirstBytes + 5000),
              std::vector<uint8_t>(listed.end() - 5000, listed.end()))
        << n;
  }
  aliases->Release();
}

TEST(SoundHelpers, Conversions) {
  const struct {
    double in;
    uint32_t out;
  } rows[] = {{-1.5, 0}, {3000000000.7, 3000000000u}, {5e9, 4294967295u}, {0.99, 0}, {2147483648.5, 2147483648u}};
  // The fraction is dropped and the result held to the unsigned range: -1.5 gives 0 and 5e9 gives
  // 4,294,967,295. Values above the signed maximum, such as 2,147,483,648.5, must come through
  // whole.
  for (const auto& r : rows) EXPECT_EQ(CvtDblUl(r.in), r.out) << r.in;
  // The quotient is cut toward zero: 42 / 4 gives 10 and -21 / 2 gives -10. A zero divisor leaves
  // the product as it is, and INT32_MIN over -1, which has no 32-bit answer, stays INT32_MIN.
  EXPECT_EQ(muldiv(7, 6, 4), 10);
  EXPECT_EQ(muldiv(7, 6, 0), 42);
  EXPECT_EQ(muldiv(INT32_MIN, 1, -1), INT32_MIN);
  EXPECT_EQ(muldiv(-7, 3, 2), -10);
}

TEST(SoundHelpers, RandomInBothPickModes) {
  // The pick mode is global, so it is put back below for the tests that follow.
  const uint8_t saved = gPortPcSoundPicks;
  uint32_t seed = 0;
  gPortPcSoundPicks = 1;
  // In this mode the seed itself advances, from 0 to 1013904223, and the result is that new seed
  // rotated right by 13 bits.
  EXPECT_EQ(SoundRandom(seed), (1013904223u >> 13) | (1013904223u << 19));
  EXPECT_EQ(seed, 1013904223u);
  const uint32_t second = SoundRandom(seed);
  EXPECT_NE(second, (1013904223u >> 13) | (1013904223u << 19)) << "varied picks move on";

  gPortPcSoundPicks = 0;
  seed = 0;
  EXPECT_EQ(SoundRandom(seed), 1013904223u);
  EXPECT_EQ(SoundRandom(seed), 1013904223u) << "the Mac's picks repeat";
  EXPECT_EQ(seed, 0u);
  // A range of 0 means no range: the number comes back whole instead of being divided by zero. A
  // range of 1000 leaves the remainder, 223.
  EXPECT_EQ(SoundRangedRandom(seed, 0), 1013904223u);
  EXPECT_EQ(SoundRangedRandom(seed, 1000), 1013904223u % 1000);
  gPortPcSoundPicks = saved;

  XnSoundPosition p(0, 1, 0);
  EXPECT_EQ(p.mY, 1.0f);
  EXPECT_TRUE(p.Valid());
  XnSoundPosition q(3, 4, 0);
  EXPECT_EQ(q.length(), 5.0f);
  EXPECT_EQ(q.DotProduct(XnSoundPosition(1, 1, 1)), 7.0f);
  EXPECT_EQ((q - XnSoundPosition(3, 4, 0)).length(), 0.0f);
  XnSoundPosition negativeZero;
  negativeZero.Set(-0.0f, 0.0f, 0.0f);
  // -0.0f equals 0.0f as a number but differs in its sign bit, so these two positions count as
  // different.
  EXPECT_TRUE(negativeZero != XnSoundPosition()) << "compared bit for bit";
  EXPECT_FALSE(XnSoundPosition() != XnSoundPosition());
  p.Set(0.0f, NAN, 0.0f);
  // One bad component is enough: NaN in the second here, infinity in the third below.
  EXPECT_FALSE(p.Valid());
  p.Set(0.0f, 0.0f, -INFINITY);
  EXPECT_FALSE(p.Valid());
}

}  // namespace
