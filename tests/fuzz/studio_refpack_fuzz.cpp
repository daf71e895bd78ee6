// The studio's RefPack decoder with an output bound: never reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "studio/CRefpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using wml::compress::CRefpack;
  const int64_t declared = CRefpack::HeaderSize(data, static_cast<uint32_t>(size));
  if (declared < 0) return 0;
  std::vector<uint8_t> out(static_cast<size_t>(declared < (1 << 20) ? declared : (1 << 20)));
  CRefpack::Decode(data, static_cast<uint32_t>(size), out.data(), static_cast<uint32_t>(out.size()));
  return 0;
}
