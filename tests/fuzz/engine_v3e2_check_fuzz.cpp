// The model file checks on outside bytes, from a heap copy of exactly the input's size so that a
// read past the end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/models/v3e2_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  V3E2NodesInFile(copy.get(), size);
  V3E2FileSound(copy.get(), size);
  return 0;
}
