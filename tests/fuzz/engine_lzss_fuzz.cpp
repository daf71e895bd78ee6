// The engine's LZSS unpacker on outside bytes: the first byte sets the destination's size, the
// rest is the stream. The destination is a heap block of exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/engine_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const size_t capacity = static_cast<size_t>(data[0]) * 16;
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity ? capacity : 1]);
  const size_t written = LzssDecompress(data + 1, size - 1, out.get(), capacity);
  if (written > capacity) std::abort();
  return 0;
}
