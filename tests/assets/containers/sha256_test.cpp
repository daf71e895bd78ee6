/*
 * Checks SHA-256 against known digests and against itself: in one call, in pieces, and many
 * messages side by side. The engine and the lane width are settings shared by the whole process,
 * so tests that switch them note the current choice first and put it back at the end. The
 * parameterised suite does this in SetUp and TearDown, and its cases run once for each engine.
 * Pattern supplies repeatable input where no published message is needed.
 */
#include "assets/containers/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvl::assets {
namespace {

// The bytes run 7, 138, 13 and so on modulo 256. As 131 is odd, the sequence repeats only after
// 256 bytes, so neighbouring 64-byte blocks differ and a swapped or repeated block would change
// the digest.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

// Every case runs on both engines; the one the processor lacks is skipped.
class Sha256Engines : public testing::TestWithParam<Sha256Engine> {
 protected:
  void SetUp() override {
    if (!Sha256EngineAvailable(GetParam())) GTEST_SKIP() << "the processor has no SHA extensions";
    saved_ = CurrentSha256Engine();
    ASSERT_TRUE(UseSha256Engine(GetParam()));
  }
  // GoogleTest calls this after a skipped SetUp too; saved_ then still holds its default, so the
  // portable engine is selected.
  void TearDown() override { UseSha256Engine(saved_); }

 private:
  Sha256Engine saved_ = Sha256Engine::Portable;
};

TEST_P(Sha256Engines, KnownDigests) {
  struct Row {
    std::string message;
    const char* hex;
  };
  // The lengths sit around the padding edge: 55 bytes plus the 0x80 mark and the 8-byte length
  // fill one block of 64, while 56 bytes need a second block.
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Sha256::Of(row.message.data(), row.message.size()).Hex(), row.hex) << row.message.size();
  }
  const std::vector<uint8_t> pattern = Pattern(100000);
  EXPECT_EQ(Sha256::Of(pattern.data(), pattern.size()).Hex(),
            "5e36f5cea4f178344affaa2b166010422f54e15171b43f374816075d477ee60e");
}

TEST_P(Sha256Engines, PiecesGiveTheWholeDigest) {
  const std::vector<uint8_t> message = Pattern(1000);
  const Sha256Digest whole = Sha256::Of(message.data(), message.size());
  // The cuts leave a block one byte short and then cross its end (63, 2), pass empty pieces
  // between whole blocks (0, 64, 0, 128), or fill a block exactly (55, 9). A row may add up to
  // 1000 at most, or the length of the rest below would wrap around.
  const std::vector<std::vector<size_t>> cuts = {
      {63, 2}, {1, 1, 1, 62, 64, 65}, {0, 64, 0, 128}, {55, 9}, {200, 3, 500},
  };
  for (const std::vector<size_t>& pieces : cuts) {
    Sha256 hasher;
    size_t at = 0;
    for (size_t n : pieces) {
      hasher.Update(message.data() + at, n);
      at += n;
    }
    hasher.Update(message.data() + at, message.size() - at);
    EXPECT_EQ(hasher.Final(), whole);
  }
  Sha256 bytewise;
  for (uint8_t b : message) bytewise.Update(&b, 1);
  EXPECT_EQ(bytewise.Final(), whole);
}

TEST_P(Sha256Engines, FinalLeavesTheHasherReadyForANewMessage) {
  Sha256 hasher;
  hasher.Update("first message", 13);
  hasher.Final();
  hasher.Update("abc", 3);
  EXPECT_EQ(hasher.Final().Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // No Update came since the last Final, so this is the digest of the empty message.
  EXPECT_EQ(hasher.Final().Hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

INSTANTIATE_TEST_SUITE_P(Both, Sha256Engines, testing::Values(Sha256Engine::Portable, Sha256Engine::ShaExtensions),
                         [](const testing::TestParamInfo<Sha256Engine>& info) {
                           // The names must be unique within the suite. A third engine would need
                           // its own branch here, as it would otherwise also be called
                           // ShaExtensions.
                           return info.param == Sha256Engine::Portable ? "Portable" : "ShaExtensions";
                         });

TEST(Sha256, EnginesAgreeOnEveryLength) {
  if (!Sha256EngineAvailable(Sha256Engine::ShaExtensions)) GTEST_SKIP() << "the processor has no SHA extensions";
  const Sha256Engine saved = CurrentSha256Engine();
  const std::vector<uint8_t> message = Pattern(600);
  // Up to 600 bytes, which takes in every possible fill of the last block at least nine times.
  for (size_t n = 0; n <= message.size(); ++n) {
    UseSha256Engine(Sha256Engine::Portable);
    const Sha256Digest portable = Sha256::Of(message.data(), n);
    UseSha256Engine(Sha256Engine::ShaExtensions);
    ASSERT_EQ(Sha256::Of(message.data(), n), portable) << n;
  }
  UseSha256Engine(saved);
}

// Many messages at once give each the digest it has alone, at every lane width the processor has:
// every length around the block and padding edges, messages longer and shorter than their lanes'
// neighbours (a lane refills while others go on), counts that leave lanes idle, and none.
TEST(Sha256, EachMessageHashedSideBySideGetsItsOwnDigest) {
  const int saved = Sha256LaneWidth();
  // The batches hold views into this buffer, so it must outlive them. The furthest view, at i =
  // 38, ends at 38 * 997 + 100038 = 137924, well inside it.
  const std::vector<uint8_t> pool = Pattern(400000);
  const auto* bytes = reinterpret_cast<const char*>(pool.data());
  std::vector<std::vector<std::string_view>> batches;
  // The batch of no messages.
  batches.emplace_back();
  std::vector<std::string_view> lengths;
  for (size_t n = 0; n <= 200; ++n) lengths.emplace_back(bytes + n, n);
  batches.push_back(lengths);
  for (size_t count : {1, 3, 5, 9, 16, 17, 40}) {
    std::vector<std::string_view> mixed;
    for (size_t i = 0; i < count; ++i) {
      // One long message in seven among short ones below 700 bytes. For a count of 5 the lengths
      // are 5, 103, 275, 100003 and 141.
      const size_t n = i % 7 == 3 ? 100000 + i : (i * i * 37 + i * 61 + count) % 700;
      mixed.emplace_back(bytes + i * 997, n);
    }
    batches.push_back(mixed);
  }
  for (int width : {0, 8, 16}) {
    // A width the call refuses is passed over, so the test also runs where the wider lanes are
    // lacking.
    if (!UseSha256Lanes(width)) continue;
    for (const std::vector<std::string_view>& messages : batches) {
      std::vector<Sha256Digest> digests(messages.size());
      Sha256::OfEach(messages.data(), messages.size(), digests.data());
      for (size_t i = 0; i < messages.size(); ++i) {
        ASSERT_EQ(digests[i], Sha256::Of(messages[i].data(), messages[i].size()))
            << "width " << width << ", message " << i << " of " << messages.size();
      }
    }
  }
  EXPECT_FALSE(UseSha256Lanes(4));
  UseSha256Lanes(saved);
}

TEST(Sha256, HexAndComparison) {
  Sha256Digest a = Sha256::Of("x", 1);
  const std::string hex = a.Hex();
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  Sha256Digest b = a;
  EXPECT_EQ(a, b);
  // The last byte is changed so that a comparison stopping early would be caught.
  b.bytes[31] ^= 1;
  EXPECT_FALSE(a == b);
  Sha256Digest fixed;
  // The first bytes are 0x0F, 0x17, 0x1F and 0x27; the first one shows that a leading zero digit
  // is kept.
  for (size_t i = 0; i < 32; ++i) fixed.bytes[i] = static_cast<uint8_t>(i * 8 + 0x0F);
  EXPECT_EQ(fixed.Hex().substr(0, 8), "0f171f27");
}

}  // namespace
}  // namespace kvl::assets
