/*
 * Encodes sprite rows as control bytes: 1 to 127 starts an opaque run of that length, 128 to 255
 * is a skip and 0 ends the row.
 */
#include "tests/kit/sprite_rows.h"

#include <algorithm>

namespace kvl::kit {

// A run of 130 becomes 127 and 3. An empty run writes nothing, which matters because a length of 0
// would read as a row end.
SpriteRows& SpriteRows::Run(const std::vector<uint8_t>& indices) {
  for (size_t at = 0; at < indices.size();) {
    const size_t n = std::min<size_t>(127, indices.size() - at);
    bytes_.push_back(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), indices.begin() + static_cast<std::ptrdiff_t>(at),
                  indices.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return *this;
}

SpriteRows& SpriteRows::Skip(uint32_t count) {
  while (count > 0) {
    const uint32_t n = std::min<uint32_t>(128, count);
    // Skips of 1 to 128 become 0xFF down to 0x80, clear of the run lengths.
    bytes_.push_back(static_cast<uint8_t>(256 - n));
    count -= n;
  }
  return *this;
}

SpriteRows& SpriteRows::End() {
  bytes_.push_back(0);
  ++rows_;
  return *this;
}

SpriteRows& SpriteRows::Pixels(const std::vector<int>& row) {
  size_t end = row.size();
  while (end > 0 && row[end - 1] < 0) --end;
  for (size_t at = 0; at < end;) {
    size_t next = at;
    if (row[at] < 0) {
      while (next < end && row[next] < 0) ++next;
      Skip(static_cast<uint32_t>(next - at));
    } else {
      std::vector<uint8_t> run;
      while (next < end && row[next] >= 0) run.push_back(static_cast<uint8_t>(row[next++]));
      Run(run);
    }
    at = next;
  }
  return End();
}

}  // namespace kvl::kit
