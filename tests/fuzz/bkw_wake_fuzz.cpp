// Arbitrary bytes offered as a boat mesh whose wake is to be hidden; a hidden wake keeps the size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/bkw_copy/bkw_wake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> mesh(data, data + size);
  std::vector<uint8_t> out;
  if (kvl::assets::HideWake(mesh, out) && out.size() != mesh.size()) __builtin_trap();
  return 0;
}
