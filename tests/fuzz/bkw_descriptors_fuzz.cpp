// The text of a terrain model's node name after its descriptor word, read as a tunnel top and as a
// block of shut cells: whatever parses lies on the 128 x 128 map and fits its masks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/save/bkw_shut_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero as a name does
  kvl::BkwTopDescriptor top;
  if (kvl::ParseBkwTop(text.c_str(), &top)) {
    if (top.x < 0 || top.y < 0 || top.x + top.width > 128 || top.y + top.height > 128) std::abort();
    if (top.originX < top.x || top.originY < top.y || top.originX + top.topWidth > top.x + top.width ||
        top.originY + top.topHeight > top.y + top.height || top.topWidth * top.topHeight > 64)
      std::abort();
  }
  kvl::BkwShutDescriptor shut;
  if (kvl::ParseBkwShut(text.c_str(), &shut)) {
    if (shut.width <= 0 || shut.height <= 0 || shut.x + shut.width > 128 || shut.y + shut.height > 128 ||
        shut.width * shut.height > 252)
      std::abort();
  }
  return 0;
}
