// The 18-byte head of an uncompressed true-colour Targa picture, which every converter that writes
// textures for the game starts its file with.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::assets {

// Type 2 (uncompressed true colour), no identifier or colour map, the size in little-endian words,
// `bits` per pixel and the descriptor byte (alpha bits, and 0x20 for rows from the top).
inline std::vector<uint8_t> TgaHead(uint32_t width, uint32_t height, uint8_t bits, uint8_t descriptor) {
  std::vector<uint8_t> head(18, 0);
  head[2] = 2;
  head[12] = static_cast<uint8_t>(width);
  head[13] = static_cast<uint8_t>(width >> 8);
  head[14] = static_cast<uint8_t>(height);
  head[15] = static_cast<uint8_t>(height >> 8);
  head[16] = bits;
  head[17] = descriptor;
  return head;
}

}  // namespace kvl::assets
