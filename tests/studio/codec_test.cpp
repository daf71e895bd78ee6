/*
 * Checks two compressors by packing generated bytes, unpacking them and comparing the result, then
 * by passing damaged or mismatched input that must be refused. The QdZLib functions work on blocks
 * whose header words give the sizes, while a CRefpack stream is a size header followed by commands
 * that mix literal bytes with copies of earlier output. Pattern supplies data that compresses well
 * and Noise data that does not shrink. Failure is a returned 0, except in CRefpack::Decode, where
 * 0 is a valid empty result and failure is -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "studio/CRefpack.h"
#include "studio/QdZLib.h"

using Bytes = std::vector<uint8_t>;
using wml::compress::CRefpack;

namespace {

Bytes Pattern(size_t n) {
  Bytes data(n);
  // The letters shift by 0, 1 or 2 in turn for every 997 bytes, so the text repeats without being
  // uniform: byte 997 is the 'o' at index 17 plus 1, a 'p'.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>("the quick brown fox "[i % 20] + (i / 997) % 3);
  return data;
}

Bytes Noise(size_t n, unsigned seed = 7) {
  std::mt19937 random(seed);
  Bytes data(n);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  return data;
}

// Reads header word i, at byte 4 * i: word 1 is the unpacked size and word 2 the total size of the
// block. memcpy is used because a byte buffer need not be aligned for uint32_t.
uint32_t Word(const Bytes& b, int i) {
  uint32_t v;
  std::memcpy(&v, b.data() + 4 * i, 4);
  return v;
}

// The output is only as long as the input, because data that does not shrink is refused with 0,
// which leaves an empty vector here.
Bytes Pack(const Bytes& data) {
  Bytes block(data.size());
  const uint32_t total = QdZLib_MemCompress(data.data(), block.data(), static_cast<uint32_t>(data.size()), nullptr);
  block.resize(total);
  return block;
}

TEST(CompressedBlock, RoundTripsHeaderAndMarker) {
  EXPECT_EQ(QdZLib_MemCompress("abc", Bytes(28).data(), 28, nullptr), 0u);
  Bytes same(1000, 'q');
  Bytes block = Pack(same);
  ASSERT_GT(block.size(), 28u);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "BILZ");
  EXPECT_EQ(Word(block, 2), block.size());
  EXPECT_EQ(Word(block, 1), 1000u);

  const Bytes data = Pattern(50000);
  block = Pack(data);
  Bytes out(50000);
  std::vector<uint8_t> workspace(QdZLib_DeCompressWorkspaceSize());
  EXPECT_EQ(QdZLib_MemDecompress(block.data(), out.data(), workspace.data()), 50000u);
  EXPECT_EQ(out, data);
  EXPECT_EQ(Word(block, 6), 0x53574150u);
  std::vector<uint8_t> compressWorkspace(QdZLib_CompressWorkspaceSize());
  Bytes again(data.size());
  EXPECT_EQ(QdZLib_MemCompress(data.data(), again.data(), 50000, compressWorkspace.data()), block.size());
  EXPECT_EQ(QdZLib_MemDecompressedSize(block.data()), 50000u);

  EXPECT_EQ(QdZLib_PortMemDecompressChecked(block.data(), block.size(), out.data(), 50000), 50000u);
  const uint32_t size = static_cast<uint32_t>(block.size());
  EXPECT_EQ(QdZLib_PortMemDecompressChecked(block.data(), size, out.data(), 49999), 0u);
  EXPECT_EQ(QdZLib_PortMemDecompressChecked(block.data(), size - 1, out.data(), 50000), 0u);
  // The header now claims 10 bytes fewer than the caller passes, so the stream ends early and the
  // block is refused although its bytes are all present.
  Bytes cut = block;
  const uint32_t shorter = size - 10;
  std::memcpy(cut.data() + 8, &shorter, 4);
  EXPECT_EQ(QdZLib_PortMemDecompressChecked(cut.data(), size, out.data(), 50000), 0u);

  EXPECT_EQ(QdZLib_MemCompress(Noise(4000).data(), Bytes(4000).data(), 4000, nullptr), 0u);
}

TEST(CompressedBlock, RefusedAndLyingBlocks) {
  const Bytes data = Pattern(20000);
  const Bytes block = Pack(data);
  Bytes out(20000);
  for (int32_t bits : {16, 7}) {
    Bytes copy = block;
    std::memcpy(copy.data() + 12, &bits, 4);
    EXPECT_EQ(QdZLib_MemDecompress(copy.data(), out.data(), nullptr), 0u) << bits;
  }
  Bytes wrongMagic = block;
  wrongMagic[0] = 'X';
  EXPECT_EQ(QdZLib_MemDecompress(wrongMagic.data(), out.data(), nullptr), 0u);
  EXPECT_EQ(QdZLib_MemDecompressedSize(wrongMagic.data()), 0u);

  // The input stops at the block's total size, and at the caller's size when smaller.
  Bytes shortTotal = block;
  const uint32_t lie = static_cast<uint32_t>(block.size()) / 2;
  std::memcpy(shortTotal.data() + 8, &lie, 4);
  EXPECT_EQ(QdZLib_MemDecompress(shortTotal.data(), out.data(), nullptr), 0u);
  Bytes copy = block;
  // Here the header is true and only the caller's limit is short. The smaller of the two counts,
  // so half the block fails and the full size gives all 20000 bytes.
  EXPECT_EQ(QdZLib_MemDecompress(copy.data(), out.data(), nullptr, lie), 0u);
  EXPECT_EQ(QdZLib_MemDecompress(copy.data(), out.data(), nullptr, static_cast<uint32_t>(block.size())), 20000u);
}

struct Feed {
  const Bytes* block;
  size_t at = 0;
};

// Hands over the next n bytes and keeps the place in feed->at between calls. Near the end it
// copies fewer without telling the caller, and the rest of the buffer keeps its old content.
void FillFrom(void* buffer, uint32_t n, void* user) {
  Feed* feed = static_cast<Feed*>(user);
  const size_t left = feed->block->size() - feed->at;
  const size_t count = n < left ? n : left;
  std::memcpy(buffer, feed->block->data() + feed->at, count);
  feed->at += count;
}

TEST(CompressedBlock, BufferedDecompressReadsThroughFills) {
  const Bytes data = Pattern(70000);
  Bytes block = Pack(data);
  Bytes out(70000);
  Feed feed{&block};
  Bytes buffer(100);
  EXPECT_EQ(QdZLib_BufferedDecompress(out.data(), buffer.data(), 100, FillFrom, &feed, nullptr), 70000u);
  EXPECT_EQ(out, data);
  EXPECT_EQ(QdZLib_BufferedDecompress(out.data(), buffer.data(), 29, FillFrom, &feed, nullptr), 0u);
}

TEST(Refpack, EncoderVectors) {
  // In the 12-byte case, 0x87 0x40 0x00 means one literal and then 11 bytes copied from distance
  // 1, 12 in all. The 2000-byte case has one literal, a copy of 1028 and a copy of 971. A command
  // from 0xFC up ends the stream, and its low two bits count the last literals, so 0xFF carries
  // three.
  const struct {
    Bytes input;
    Bytes expected;
  } cases[] = {
      {{}, {0x10, 0xFB, 0, 0, 0, 0xFC}},
      {{'a', 'b', 'c'}, {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}},
      {Bytes(12, 'v'), {0x10, 0xFB, 0, 0, 12, 0x87, 0x40, 0x00, 'v', 0xFC}},
      {Bytes(2000, 'v'), {0x10, 0xFB, 0, 0x07, 0xD0, 0xCD, 0, 0, 0xFF, 'v', 0xCC, 0, 0, 0xC6, 0xFC}},
  };
  CRefpack codec;
  for (const auto& c : cases) {
    Bytes out(CRefpack::RefpackBound(static_cast<uint32_t>(c.input.size())));
    const uint32_t length = codec.MemCompress(out.data(), c.input.data(), static_cast<uint32_t>(c.input.size()), nullptr);
    out.resize(length);
    EXPECT_EQ(out, c.expected) << c.input.size();
  }
  // The header cannot carry 16 MiB or more.
  Bytes big(0x1000000);
  // Three size bytes hold at most 0xFFFFFF, one less than this length. The refusal has to come
  // before any output, as the buffer has only 16 bytes.
  EXPECT_EQ(codec.MemCompress(Bytes(16).data(), big.data(), 0x1000000, nullptr), 0u);
}

// Walks a stream's commands: literal runs are multiples of 4 up to 112, commands carry at most 3.
bool LiteralRulesHold(const Bytes& s) {
  size_t at = 5;
  while (at < s.size()) {
    const uint8_t b0 = s[at];
    // A step is the command's own length plus its literals, since copied bytes take no room in the
    // stream. In the 2000-byte vector, 0xCD at 5 leads to 10, 0xCC to 14, and 0xFC there must end
    // the stream at 15.
    if (b0 < 0x80) at += 2 + (b0 & 3);
    else if (b0 < 0xC0) at += 3 + (s[at + 1] >> 6);
    else if (b0 < 0xE0) at += 4 + (b0 & 3);
    else if (b0 < 0xFC) at += 1 + ((b0 & 0x1F) + 1) * 4;
    else return at + 1 + (b0 & 3) == s.size();
  }
  return false;
}

TEST(Refpack, RoundTripsAndForeignHeaders) {
  CRefpack codec;
  std::vector<uint8_t> workspace(codec.CompressWorkspaceSize());
  for (const Bytes& data : {Pattern(1), Pattern(300), Pattern(70000), Noise(5000), Bytes(150000, 0)}) {
    Bytes packed(CRefpack::RefpackBound(static_cast<uint32_t>(data.size())));
    packed.resize(codec.MemCompress(packed.data(), data.data(), static_cast<uint32_t>(data.size()), workspace.data()));
    EXPECT_TRUE(LiteralRulesHold(packed));
    EXPECT_EQ(codec.DecompressedSize(packed.data()), data.size());
    Bytes out(data.size() + 1);
    EXPECT_EQ(codec.MemDecompress(out.data(), packed.data(), nullptr), data.size());
    out.resize(data.size());
    EXPECT_EQ(out, data);
  }
  // Bit 0 set: a skipped size first; no end command once the output is full.
  const Bytes foreign = {0x11, 0xFB, 9, 9, 9, 0, 0, 8, 0xE0, 'a', 'b', 'c', 'd', 0x04, 0x03};
  EXPECT_EQ(codec.DecompressedSize(foreign.data()), 8u);
  Bytes out(8);
  // 0xE0 brings four literals, then 0x04 0x03 copies 4 bytes from distance 4, which fills the 8
  // bytes the header names.
  EXPECT_EQ(CRefpack::Decode(foreign.data(), static_cast<uint32_t>(foreign.size()), out.data(), 8), 8);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcd");
  const Bytes plain = {0x10, 0xFB, 0, 0, 2};
  EXPECT_EQ(codec.DecompressedSize(plain.data()), 2u);
}

TEST(Refpack, DamagedStreamsStayInsideTheirBuffers) {
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"distance before the start", {0x10, 0xFB, 0, 0, 5, 0x00, 0x00, 0xFC}},
      {"more than the header says", {0x10, 0xFB, 0, 0, 2, 0xE0, 'a', 'b', 'c', 'd', 0xFC}},
      {"cut inside a command", {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b'}},
      {"cut before the end", {0x10, 0xFB, 0, 0, 8, 0xE0, 'a', 'b', 'c', 'd'}},
      {"short header", {0x11, 0xFB, 0, 0}},
  };
  for (const auto& c : cases) {
    const uint32_t size = static_cast<uint32_t>(c.stream.size());
    const int64_t declared = CRefpack::HeaderSize(c.stream.data(), size);
    // The buffer is exactly as long as the header claims, so one byte too many would fall outside
    // it. A negative size, for a header that cannot be read, becomes an empty buffer, and Decode
    // must still answer -1.
    Bytes out(declared < 0 ? 0 : static_cast<size_t>(declared));
    EXPECT_EQ(CRefpack::Decode(c.stream.data(), size, out.data(), static_cast<uint32_t>(out.size())), -1) << c.what;
    // The codec's own form, given the source's end, reads nothing past it.
    Bytes room(out.size() + 1);
    CRefpack codec;
    EXPECT_EQ(codec.MemDecompress(room.data(), c.stream.data(), nullptr, size), 0u) << c.what;
  }
  // An empty stream into an output that has no buffer at all.
  const Bytes empty = {0x10, 0xFB, 0, 0, 0, 0xFC};
  EXPECT_EQ(CRefpack::Decode(empty.data(), static_cast<uint32_t>(empty.size()), nullptr, 0), 0);
}

}  // namespace
