// The compressed-block readers: in memory with and without the checked sizes, and buffered.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "studio/QdZLib.h"

namespace {

// Gives one input to three decompressors in turn, all writing to the same output buffer, which is
// sized from the 32-bit value at offset 4. The first two take the whole block from memory; the
// third pulls it in pieces through Fill, with Feed keeping the position between calls.
struct Feed {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void Fill(void* buffer, uint32_t n, void* user) {
  Feed* feed = static_cast<Feed*>(user);
  // Since at never passes size, the subtraction cannot wrap. A 100-byte input asked for 64 twice
  // gives 64 bytes, then 36 and 28 zeros.
  const size_t count = n < feed->size - feed->at ? n : feed->size - feed->at;
  std::memcpy(buffer, feed->data + feed->at, count);
  std::memset(static_cast<uint8_t*>(buffer) + count, 0, n - count);
  feed->at += count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 28 || size > (1 << 20)) return 0;
  std::vector<uint8_t> block(data, data + size);
  uint32_t unpacked;
  std::memcpy(&unpacked, data + 4, 4);
  if (unpacked > (1 << 22)) return 0;
  std::vector<uint8_t> out(unpacked ? unpacked : 1);
  QdZLib_PortMemDecompressChecked(block.data(), static_cast<uint32_t>(size), out.data(), unpacked);
  // The first decoder had a writable pointer to block, so the second starts from a fresh copy.
  block.assign(data, data + size);
  QdZLib_MemDecompress(block.data(), out.data(), nullptr, static_cast<uint32_t>(size));
  Feed feed{data, size, 0};
  std::vector<uint8_t> buffer(64);
  QdZLib_BufferedDecompress(out.data(), buffer.data(), 64, Fill, &feed, nullptr);
  return 0;
}
