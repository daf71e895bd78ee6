// The MPEG audio decoder over arbitrary bytes held in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/CMpegBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  std::vector<uint8_t> stream(data, data + size);
  CMpegBase decoder;
  if (decoder.Open(stream.data(), static_cast<uint32_t>(stream.size())) != 0) return 0;
  std::vector<uint8_t> out(5000);
  // Odd request sizes split frames between calls; the total is bounded by the stream's frames.
  for (int i = 0; i < 400; ++i)
    if (decoder.Read(out.data(), 1000 + static_cast<uint32_t>(i % 7) * 577) == 0) break;
  decoder.Reset();
  decoder.Read(out.data(), 3000);
  return 0;
}
