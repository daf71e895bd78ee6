// The model loader on outside bytes, as a master (with and without single-frame textures) and as an
// animation file, then a walk over every face, vertex and animation record it fixed up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/engine/v3e2_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  kvl::test::MemoryModels models;
  models.Add("fuzz.md2", std::vector<uint8_t>(data, data + size));
  for (uint32_t flags : {0u, 2u, 6u}) {
    tag_sV3E2Header* model = LoadV3E2Header("fuzz.md2", flags);
    if (model) kvl::test::WalkModel(model);
    FreeV3E2Header(model);
  }
  return 0;
}
