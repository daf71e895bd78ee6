/*
 * Presents a MacBinary file as a source with one entry for the data fork and, if it is not empty,
 * a second for the resource fork. The 128-byte header is checked step by step, the fork positions
 * are computed from its lengths, and only then is the source built. Both entries carry the same
 * path and differ in kind; their index picks the byte range that a stream reads from the shared
 * blob.
 */
#include "assets/containers/macbinary.h"

#include <algorithm>
#include <new>
#include <vector>

#include "assets/containers/entry_name.h"
#include "assets/containers/macroman.h"
#include "assets/containers/wad.h"

namespace kvl::assets {

namespace {

constexpr uint64_t kHeaderSize = 128;
constexpr size_t kCrcLength = 124;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// 0 stays 0, 1 becomes 128 and 128 stays 128.
uint64_t RoundUp128(uint64_t n) { return (n + 127) / 128 * 128; }

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final exclusive-or.
uint16_t Crc16(const uint8_t* data, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= uint16_t(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

class MacBinarySource final : public Source {
 public:
  MacBinarySource(std::shared_ptr<Blob> blob, std::vector<Entry> entries, ByteRange data, ByteRange resource)
      : blob_(std::move(blob)), entries_(std::move(entries)), forks_{data, resource} {}

  const char* Kind() const override { return "macbinary"; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    if (entry.index > 1) {
      error = "not an entry of this MacBinary file";
      return {};
    }
    const ByteRange fork = forks_[entry.index];
    try {
      return std::make_unique<RangeStream>(blob_, std::vector<ByteRange>{fork}, fork.length);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return {};
    }
  }

 private:
  std::shared_ptr<Blob> blob_;
  std::vector<Entry> entries_;
  ByteRange forks_[2];
};

}  // namespace

std::unique_ptr<Source> OpenMacBinary(std::shared_ptr<Blob> blob, std::string& error) {
  if (!blob) {
    error = "no blob";
    return {};
  }
  uint8_t h[kHeaderSize];
  const int64_t got = blob->ReadAt(0, h, kHeaderSize, error);
  if (got < 0) return {};
  if (uint64_t(got) < kHeaderSize) {
    error = "macbinary: shorter than the 128-byte header";
    return {};
  }
  const uint8_t nameLength = h[1];
  // The format has no distinctive signature, so these zero bytes and the name length from 1 to 63
  // are the first filter.
  if (h[0] != 0 || h[74] != 0 || h[82] != 0 || nameLength < 1 || nameLength > 63) {
    error = "macbinary: not a MacBinary header";
    return {};
  }
  if (std::any_of(h + 2, h + 2 + nameLength, [](uint8_t b) { return b < 0x20 || b == 0x7F; })) {
    error = "macbinary: the file name holds a control character";
    return {};
  }
  const bool crcMatches = Crc16(h, kCrcLength) == (uint16_t(h[124]) << 8 | h[125]);
  // Headers without a checksum leave bytes 99 to 125 zero. Those are let through to the stricter
  // length test below, while a mismatch with something in these bytes is an error.
  const bool hasCrcFields = std::any_of(h + 99, h + 126, [](uint8_t b) { return b != 0; });
  if (!crcMatches && hasCrcFields) {
    error = "macbinary: the header checksum does not match";
    return {};
  }
  const uint32_t dataLength = Be32(h + 83);
  const uint32_t resourceLength = Be32(h + 87);
  // One test for both lengths: the top bit of either survives the OR, so each must be below 2 GiB.
  if ((dataLength | resourceLength) & 0x80000000u) {
    error = "macbinary: a fork size is out of range";
    return {};
  }
  const uint64_t secondary = uint64_t(h[120]) << 8 | h[121];
  // A secondary header, if any, lies before the data fork and is padded to 128 bytes like the
  // forks.
  const uint64_t dataOffset = kHeaderSize + RoundUp128(secondary);
  const uint64_t resourceOffset = dataOffset + RoundUp128(dataLength);
  // The last fork may lack its padding, so its plain length counts. Data of 1000 and resources of
  // 300 bytes put the forks at 128 and 1152 and the end at 1452; without a checksum the file may
  // then be at most 1536 bytes long.
  const uint64_t end = resourceLength != 0 ? resourceOffset + resourceLength : dataOffset + dataLength;
  if (blob->Size() < end) {
    error = "macbinary: the forks run past the end of the file";
    return {};
  }
  // Without a checksum only filler up to the next 128-byte boundary is taken for MacBinary.
  if (!crcMatches && blob->Size() > RoundUp128(end)) {
    error = "macbinary: no checksum and the file is longer than its forks";
    return {};
  }
  try {
    std::vector<Entry> entries;
    Entry data;
    data.path = CleanEntryName(MacRomanToUtf8(h + 2, nameLength, true));
    data.size = dataLength;
    data.kind = EntryKind::Data;
    data.index = 0;
    data.hasFinderInfo = true;
    std::copy(h + 65, h + 69, data.fileType.begin());
    std::copy(h + 69, h + 73, data.creator.begin());
    // Copied rather than moved, since the resource entry starts out from the same values.
    entries.push_back(data);
    if (resourceLength != 0) {
      Entry resource = data;
      resource.size = resourceLength;
      resource.kind = EntryKind::ResourceFork;
      resource.index = 1;
      // Only the data entry reports the type and creator, so they are not announced twice for one
      // file.
      resource.hasFinderInfo = false;
      entries.push_back(std::move(resource));
    }
    return std::make_unique<MacBinarySource>(std::move(blob), std::move(entries), ByteRange{dataOffset, dataLength},
                                             ByteRange{resourceOffset, resourceLength});
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return {};
  }
}

}  // namespace kvl::assets
