// The game's WAD archives as a source, the RefPack decoder, and streams over byte ranges and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

constexpr uint64_t kWadRefPackLimit = 64ull << 20;

// What the WAD readers and the writer share of the layout: an 88-byte header, then 40-byte
// directory entries; numbers are little-endian.
namespace wad_layout {
constexpr uint64_t kHeaderSize = 88;
constexpr uint64_t kDirEntrySize = 40;
constexpr uint32_t kRefPackFlag = 4;  // with data that begins 0x10 0xFB
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
}  // namespace wad_layout

// Decodes a whole RefPack stream into out (emptied first); true only when it yields exactly the size
// its header gives, which must not pass limit.
bool RefPackDecode(const uint8_t* input, size_t count, uint64_t limit, std::vector<uint8_t>& out, std::string& error);

std::unique_ptr<Source> OpenWad(std::shared_ptr<Blob> blob, std::string& error);

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The ranges of a blob one after the other, cut at size (which may be less than their total).
class RangeStream final : public Stream {
 public:
  RangeStream(std::shared_ptr<Blob> blob, std::vector<ByteRange> ranges, uint64_t size);
  uint64_t Size() const override { return size_; }
  // One call never spans two ranges.
  int64_t Read(void* dest, uint64_t count, std::string& error) override;

 private:
  std::shared_ptr<Blob> blob_;
  std::vector<ByteRange> ranges_;
  uint64_t size_;
  uint64_t delivered_ = 0;
  size_t range_ = 0;
  uint64_t inRange_ = 0;
};

class MemoryStream final : public Stream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  int64_t Read(void* dest, uint64_t count, std::string& error) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace kvl::assets
