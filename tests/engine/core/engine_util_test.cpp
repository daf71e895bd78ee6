// The engine's shared helpers: the LZSS unpacker, sine table, quad rotation, bit and alignment
// helpers and the callback tables.
#include "engine/core/engine_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes an LZSS stream: bits least significant first, packed into little-endian 16-bit words.
class LzssWriter {
 public:
  // A literal costs nine bits: a 0 flag, then the byte, least significant bit first.
  LzssWriter& Literal(uint8_t byte) { return Put(0, 1).Put(byte, 8); }
  // A match costs twenty bits: a 1 flag, a 12-bit distance back and a 7-bit count field. The copy
  // is one byte longer than the field says, so field 9 copies ten bytes and field 127 copies 128.
  LzssWriter& Match(uint32_t distance, uint32_t countField) { return Put(1, 1).Put(distance, 12).Put(countField, 7); }
  // Distance 0 is the end mark, so no real match can use it; the decoder ignores whatever follows.
  LzssWriter& End() { return Match(0, 0); }
  std::vector<uint8_t> Bytes() const {
    // Rounds up to whole 16-bit words with zero padding: 9 bits take 2 bytes, 18 bits take 4, and
    // no bits give an empty vector.
    std::vector<uint8_t> out((bits_.size() + 15) / 16 * 2, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
  }

 private:
  // Appends the low n bits of value and drops any higher ones, so a distance above 4095 or a count
  // field above 127 would be cut silently.
  LzssWriter& Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  std::vector<bool> bits_;
};

// Decodes into a heap block of exactly the given size, so a write past it is caught under ASan.
std::string Decode(const std::vector<uint8_t>& stream, size_t capacity) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity ? capacity : 1]);
  // The decoder is told the true capacity even when it is 0, although the block then holds one
  // byte.
  const size_t written = LzssDecompress(stream.data(), stream.size(), out.get(), capacity);
  EXPECT_LE(written, capacity);
  // The string is built from the reported length, so decoded zero bytes stay in it and do not end
  // it.
  return std::string(reinterpret_cast<const char*>(out.get()), written);
}

TEST(Lzss, TokensAndBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    size_t capacity;
    std::string expected;
  };
  std::vector<uint8_t> cut = LzssWriter().Literal('a').Literal('b').Match(2, 3).End().Bytes();
  // Two literals fill 18 bits and the match fills bits 18 to 37. Four bytes keep 32 bits, so the
  // match breaks off after 14 of its 20 bits and must write nothing.
  cut.resize(4);  // ends inside the match
  std::vector<uint8_t> odd = LzssWriter().Literal('q').Bytes();
  // The literal uses 9 of the first word's 16 bits. If the third byte were read too, 15 zero bits
  // would remain, enough for a false literal of value 0.
  odd.push_back(0);  // a lone last byte is not a word
  // Traced for the overlapping copy: "ab" is out, then distance 2 with field 4 copies five bytes,
  // a b a b a, the last three read from bytes this same match wrote. In the case without an end
  // mark, 27 bits are padded to 32, and the five spare zeros are too few for a literal.
  const Case cases[] = {
      {"distance 0 first ends at once", LzssWriter().End().Literal('x').Bytes(), 16, ""},
      {"distance 1 count 9 repeats ten times", LzssWriter().Literal('z').Match(1, 9).End().Bytes(), 64,
       std::string(11, 'z')},
      {"an overlapping copy repeats what it writes", LzssWriter().Literal('a').Literal('b').Match(2, 4).End().Bytes(), 64,
       "abababa"},
      {"a distance before the output's start stops", LzssWriter().Literal('a').Match(2, 0).Literal('c').End().Bytes(), 64,
       "a"},
      {"the destination's end stops a match", LzssWriter().Literal('m').Match(1, 127).End().Bytes(), 5, "mmmmm"},
      {"the destination's end stops literals", LzssWriter().Literal('1').Literal('2').Literal('3').End().Bytes(), 2, "12"},
      {"the source's end without an end mark", LzssWriter().Literal('k').Literal('l').Literal('m').Bytes(), 64, "klm"},
      {"a stream cut inside a match", cut, 64, "ab"},
      {"an empty source", {}, 64, ""},
      {"an empty destination", LzssWriter().Literal('a').End().Bytes(), 0, ""},
      {"a lone last byte", odd, 64, "q"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.stream, c.capacity), c.expected) << c.name;
}

TEST(Lzss, DamagedStreamsStayInsideBothBuffers) {
  const std::vector<uint8_t> good =
      LzssWriter().Literal('h').Literal('i').Match(2, 20).Literal('!').Match(5, 127).End().Bytes();
  const std::string whole = Decode(good, 4096);
  // Two literals, a match of 20 + 1, one literal and a match of 127 + 1 make 152 bytes. This is
  // asserted first because every cut below is compared with this result.
  ASSERT_EQ(whole.size(), 2u + 21 + 1 + 128);
  // Every cut of the stream gives a beginning of the whole result.
  for (size_t length = 0; length <= good.size(); ++length) {
    const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string got = Decode(part, 4096);
    // Only the bytes that came out are compared, not how many there should be. An output longer
    // than the whole result still fails, because substr stops at the end of whole.
    EXPECT_EQ(got, whole.substr(0, got.size())) << length;
  }
  // Random bytes into small destinations: the decode only ever stays in bounds.
  std::mt19937 random(60);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> noise(random() % 64);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // The text itself does not matter here. The checks are the length test inside Decode and the
    // exact-size heap block; sources run from 0 to 63 bytes and destinations from 0 to 39. The
    // fixed seed gives the same streams on each run.
    Decode(noise, random() % 40);
  }
}

TEST(SineTable, OneTurnInTwoHundredFiftySixSteps) {
  // The table is a global that has to be filled before it is read. Step 64 is a quarter turn, so
  // 0, 64 and 192 must be exact, while steps 128 and 32 are allowed rounding error.
  CreateSineTable();
  EXPECT_EQ(gSineTable[0], 0.0f);
  EXPECT_EQ(gSineTable[64], 1.0f);
  EXPECT_NEAR(gSineTable[128], 0.0f, 1e-6f);
  EXPECT_EQ(gSineTable[192], -1.0f);
  EXPECT_NEAR(gSineTable[32], std::sqrt(0.5f), 1e-6f);
}

TEST(Bits, CountsAndShifts) {
  struct Case {
    uint32_t value;
    int set, shift;
  };
  // ShiftFactor gives the position of the lowest set bit, with 0 for an empty mask. 0x00F0F000 has
  // bits 12 to 15 and 20 to 23 set: eight bits, shift 12.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {0x80000000u, 1, 31}, {0xFFFFFFFFu, 32, 0}, {0x00F0F000u, 8, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(BitsSet(c.value), c.set) << c.value;
    EXPECT_EQ(ShiftFactor(c.value), c.shift) << c.value;
  }
}

TEST(Align, RaisesToTheNextMultipleAndCountsTheSkip) {
  struct Case {
    uint32_t value, to64, to32;
  };
  const Case cases[] = {{0, 0, 0}, {8, 8, 8}, {9, 16, 12}, {15, 16, 16}, {5, 8, 8}};
  for (const Case& c : cases) {
    // The 64-bit counter starts at 100 to show that the skip is added to it and does not replace
    // it: raising 9 to 16 leaves 107. The 32-bit form raises 9 to 12 and counts 3.
    uint32_t a = c.value, b = c.value, skipped64 = 100, skipped32 = 0;
    AlignTo64Bit(a, &skipped64);
    AlignTo32Bit(b, &skipped32);
    EXPECT_EQ(a, c.to64) << c.value;
    EXPECT_EQ(skipped64, 100 + c.to64 - c.value) << c.value;
    EXPECT_EQ(b, c.to32) << c.value;
    EXPECT_EQ(skipped32, c.to32 - c.value) << c.value;
  }
  // The block's own alignment makes the expected address certain: offset 9 is off the boundary and
  // 16 is the next multiple of 8. This call also leaves out the skip counter.
  alignas(8) uint8_t block[32] = {};
  uint8_t* p = block + 9;
  EXPECT_FALSE(IsAlignedTo64Bit(p));
  AlignTo64Bit(p);
  EXPECT_EQ(p, block + 16);
  EXPECT_TRUE(IsAlignedTo64Bit(p));
}

TEST(Rotate, QuarterTurnsAboutTheCentreOrThePivot) {
  CreateSineTable();
  // A quad centred on (10, 20): corner 1 sits at (c.x + 1, c.y).
  SVertex quad[4] = {{9, 19, 5, 7}, {11, 20, 5, 7}, {9, 21, 5, 7}, {11, 21, 5, 7}};
  // The angle is in whole turns, so 0.25 is table step 64. With no pivot the quad turns about its
  // own centre: corner 1's offset (1, 0) becomes (0, -1), which lands on (10, 19).
  RotateVertex_Y(quad, 0.25f, nullptr);
  EXPECT_NEAR(quad[1].x, 10.0f, 1e-5f);
  EXPECT_NEAR(quad[1].y, 19.0f, 1e-5f);
  EXPECT_EQ(quad[1].z, 5.0f);
  EXPECT_EQ(quad[1].w, 7.0f);

  // A pivot at the origin is still a pivot, unlike a null pointer, so the points turn about (0,
  // 0): (1, 0) goes to (0, -1) and (0, 1) goes to (1, 0).
  const SVertex pivot{0, 0, 0, 0};
  SVertex about[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}};
  RotateVertex_Y(about, 0.25f, &pivot);
  EXPECT_NEAR(about[0].x, 0.0f, 1e-6f);
  EXPECT_NEAR(about[0].y, -1.0f, 1e-6f);
  EXPECT_NEAR(about[1].x, 1.0f, 1e-6f);
  EXPECT_NEAR(about[1].y, 0.0f, 1e-6f);

  // Angles outside the table's range saturate: not a number is step 0 and leaves the quad.
  SVertex still[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 6, 3, 4}, {5, 2, 7, 8}};
  RotateVertex_Y(still, std::numeric_limits<float>::quiet_NaN(), nullptr);
  EXPECT_EQ(still[1].x, 5.0f);
  EXPECT_EQ(still[1].y, 6.0f);

  // In the x-z plane, by radians, y untouched.
  SVertex flat[4] = {{9, 3, 19, 0}, {11, 3, 20, 0}, {9, 3, 21, 0}, {11, 3, 21, 0}};
  RotateVertex_Z(flat, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(flat[1].x, 10.0f, 1e-5f);
  EXPECT_NEAR(flat[1].z, 19.0f, 1e-5f);
  EXPECT_EQ(flat[1].y, 3.0f);
}

TEST(Callbacks, DefaultsAllocateNothingAndInstallingStoresThemAll) {
  // The allocator pair is shared by the whole process, so it is saved here and put back at the end
  // of the callback checks.
  const EngineAllocate allocate = gMalloc;
  const EngineRelease release = gFree;
  EXPECT_EQ(DefaultMalloc(16), nullptr);
  int kept = 0;
  void* block = &kept;
  // The block is on the stack, so a default release that really freed it would be an error; the
  // pointer must also come back unchanged.
  DefaultFree(block);
  EXPECT_EQ(block, &kept);

  // The three callbacks that are called return distinct values, so one stored in the wrong slot
  // would show up.
  SetEngineCallbacks([] { return 1; }, [] { return true; }, [] { return 1234u; }, [] {}, DefaultMalloc, DefaultFree);
  EXPECT_EQ(gIsFirstPerson(), 1);
  EXPECT_TRUE(gUseSmallTextures());
  EXPECT_EQ(gReadClock(), 1234u);
  EXPECT_EQ(gMalloc, &DefaultMalloc);
  EXPECT_EQ(gFree, &DefaultFree);
  // Puts the saved allocator pair back and leaves the other four callbacks null, so code that runs
  // later must install its own before calling them.
  SetEngineCallbacks(nullptr, nullptr, nullptr, nullptr, allocate, release);

  EXPECT_EQ(FPU_SetSinglePrecision(), 0);
  const uint32_t before = GetCycleCount();
  EXPECT_GE(GetCycleCount() - before, 0u);
}

}  // namespace
