// The game's WAD archives as a source, the RefPack decoder, and streams over byte ranges and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/types.h"

namespace kvl::assets {

constexpr uint64_t kWadRefPackLimit = 64ull << 20;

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
