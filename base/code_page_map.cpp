#include "base/code_page_map.h"

#include <cstring>

namespace kvl {

bool ReadCodePageMapHead(const uint8_t* bytes, size_t size, CodePageMapHead& head) {
  if (bytes == nullptr || size < kCodePageMapHead || std::memcmp(bytes, "WMMU", 4) != 0) return false;
  head.singleByteCount = static_cast<uint8_t>(255 - bytes[4]);
  // The code index of the lead and trail byte at 6 and 7, in 16 bits; a lead byte of 0 stands for 256.
  const uint16_t code = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  head.tableLength = static_cast<uint16_t>((code >> 8) + ((code - 1) & 0xFF) * 255 - 254 * head.singleByteCount - 1);
  return true;
}

bool CodePageMapLengthBytes(uint8_t leadCount, uint16_t length, uint8_t out[2]) {
  const uint32_t single = 255u - leadCount;
  // lead * 255 + trail - 254 * S - 256 = length, with lead from 1 to 256 and trail below 255.
  const uint32_t code = uint32_t{length} + 254 * single + 256;
  const uint32_t lead = code / 255, trail = code % 255;
  if (lead < 1 || lead > 256) return false;
  out[0] = static_cast<uint8_t>(lead);
  out[1] = static_cast<uint8_t>(trail);
  return true;
}

}  // namespace kvl
