// The sibling game's FSH textures ("SHPI"): the first image of a file, when it is 8-bit paletted,
// decoded into plain 32-bit pixels, and such pixels written as an uncompressed 32-bit TGA file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x (blue, green, red, alpha), rows from the top
};

// At least 16 bytes beginning with "SHPI".
bool IsBkwFsh(const std::vector<uint8_t>& bytes);
// False with one message, the image untouched, when the file is not an 8-bit paletted texture it can read.
bool DecodeBkwFsh(const std::vector<uint8_t>& bytes, BkwImage& image, std::string& error);
// An 18-byte header, then the rows bottom first; the image's pixel bytes must hold width x height x 4.
std::vector<uint8_t> EncodeBkwTga32(const BkwImage& image);
// tga is replaced only on success.
bool BkwFshToTga(const std::vector<uint8_t>& fsh, std::vector<uint8_t>& tga, std::string& error);

}  // namespace kvl::assets
