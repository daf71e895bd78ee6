/*
 * Decides whether a run of bytes is a well-formed park and whether a name has the GUID form.
 * CheckPark walks the fixed part by offset, then hands the packed rest to CheckBilz, which
 * inflates it into a scratch area only to measure it. Both return null for acceptance, else a
 * short text naming the first check that failed. Sizes are tested before the offsets they cover
 * are read.
 */
#include "online/park_check.h"

#include <zlib.h>

#include <cstring>

#include "online/save_key.h"

namespace kvl::online::loom::ftp {

namespace {

// The block offset 1549 plus the 28-byte BILZ header, so a park without the 570-byte header needs
// no further size test.
constexpr size_t kFixedPart = 1577;
constexpr size_t kNoticeAt = 5;
constexpr size_t kNoticeBytes = 1280;
// The legal text ends at 5 + 1280 = 1285, which leaves 32 bytes of ride bits before this point and
// 224 bytes after it that must be 0.
constexpr size_t kRideBitsEnd = 1317;
constexpr size_t kKeyAt = 1541;
constexpr size_t kFlagAt = 1545;
constexpr size_t kBlockAt = 1549;
constexpr size_t kHeaderBytes = 570;
constexpr size_t kBlockHeader = 28;
constexpr uint32_t kLargestUnpacked = 33554432;
constexpr uint32_t kParkVersion = 500;

// Built byte by byte, so neither alignment nor the host's byte order matters; the caller must have
// checked that four bytes are there.
uint32_t Le32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

const char* CheckBilz(const unsigned char* block, size_t n) {
  if (n < kBlockHeader) return "no BILZ block";
  if (std::memcmp(block, "BILZ", 4) != 0) return "no BILZ tag";
  if (Le32(block + 12) != 15 || Le32(block + 16) > 9 || Le32(block + 20) != 0 || Le32(block + 24) != 0)
    return "BILZ parameters";
  // The packed size counts the 28-byte header and must reach exactly to the end of the park.
  if (Le32(block + 8) != n) return "a BILZ packed size that is not the block's";
  const uint32_t unpacked = Le32(block + 4);
  if (unpacked > kLargestUnpacked) return "a BILZ unpacked size over the limit";

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return "the inflater could not start";
  stream.next_in = const_cast<Bytef*>(block + kBlockHeader);
  stream.avail_in = static_cast<uInt>(n - kBlockHeader);
  unsigned char scratch[16384];
  uint64_t produced = 0;
  int status = Z_OK;
  const char* refusal = nullptr;
  while (true) {
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    const uInt input_before = stream.avail_in;
    status = inflate(&stream, Z_NO_FLUSH);
    produced += sizeof scratch - stream.avail_out;
    // Tested after each piece, so a stream longer than it declares is stopped at most 16384 bytes
    // past its unpacked size.
    if (produced > unpacked) {
      refusal = "a BILZ stream longer than its unpacked size";
      break;
    }
    if (status == Z_BUF_ERROR) {
      // A fresh output area with input left always moves; should it not, stop rather than spin.
      if (stream.avail_in > 0 && (stream.avail_in != input_before || stream.avail_out != sizeof scratch)) continue;
      refusal = "a BILZ stream that does not inflate";
      break;
    }
    if (status != Z_OK) break;
  }
  const size_t left = stream.avail_in;
  // Each way out of the loop passes here, so the inflater's memory is released before a refusal is
  // returned.
  inflateEnd(&stream);
  if (refusal) return refusal;
  if (status != Z_STREAM_END) return "a BILZ stream that does not inflate";
  if (produced != unpacked) return "a BILZ stream shorter than its unpacked size";
  if (left != 0) return "bytes after the BILZ stream";
  return nullptr;
}

}  // namespace

const char* CheckPark(const unsigned char* bytes, size_t size, const LegalTexts& legal) {
  if (size > kLargestPark) return "a park over the size limit";
  if (size < kFixedPart) return "shorter than a park's fixed part";
  if (Le32(bytes) != kParkVersion) return "not version 500";
  const unsigned language = bytes[4];
  if (language >= legal.size()) return "a language the game does not have";
  const std::u16string& notice = legal[language];
  if (notice.empty() || notice.size() > kNoticeBytes / 2) return "no legal text to compare";
  // Zero-filled so that the bytes after the text are compared too: a notice of 100 units needs 200
  // matching bytes and then 1080 zeros.
  unsigned char expected[kNoticeBytes] = {};
  for (size_t i = 0; i < notice.size(); ++i) {
    expected[2 * i] = static_cast<unsigned char>(notice[i] & 0xFF);
    expected[2 * i + 1] = static_cast<unsigned char>(notice[i] >> 8);
  }
  if (std::memcmp(bytes + kNoticeAt, expected, kNoticeBytes) != 0) return "a legal text that is not the game's";
  for (size_t i = kRideBitsEnd; i < kKeyAt; ++i)
    if (bytes[i] != 0) return "a ride record byte past 0x20 that is not 0";
  // The save writer stores the key's bytes most significant first.
  const unsigned char key[4] = {static_cast<unsigned char>(kSaveFileKey >> 24),
                                static_cast<unsigned char>(kSaveFileKey >> 16),
                                static_cast<unsigned char>(kSaveFileKey >> 8), static_cast<unsigned char>(kSaveFileKey)};
  if (std::memcmp(bytes + kKeyAt, key, 4) != 0) return "not the game's key";
  switch (Le32(bytes + kFlagAt)) {
    case 1:
      // Needs 1549 + 570 + 28 = 2147 bytes, more than the size test at the top ensured.
      if (size < kBlockAt + kHeaderBytes + kBlockHeader) return "too short for its header";
      return CheckBilz(bytes + kBlockAt + kHeaderBytes, size - kBlockAt - kHeaderBytes);
    case 0:
      return CheckBilz(bytes + kBlockAt, size - kBlockAt);
    default:
      return "a header flag that is not 0 or 1";
  }
}

bool IsParkName(const std::string& name) {
  // 32 hex digits and 4 dashes, in groups of 8, 4, 4, 4 and 12; either letter case passes.
  if (name.size() != 36) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace kvl::online::loom::ftp
