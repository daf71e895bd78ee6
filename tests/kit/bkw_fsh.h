// The sibling game's FSH textures: an 8-bit paletted first image with a palette of each stored form,
// its pixels plain or RefPack-compressed with literal-only commands, and blocks of other kinds between.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::kit {

enum class BkwPaletteForm : uint8_t {
  Bgra32 = 0x2A,  // an entry 0xAARRGGBB is stored blue, green, red, alpha
  Packed16 = 0x2D,  // the entry's low 16 bits, little-endian
  Rgb24 = 0x24,  // an entry 0xRRGGBB is stored red, green, blue
};

struct BkwFshSpec {
  uint16_t width = 1;
  uint16_t height = 1;
  std::vector<uint8_t> indexes;  // rows from the top; written as given, even when shorter than the size
  uint8_t code = 0x7B;  // bit 7 is set by compressed
  bool compressed = false;
  BkwPaletteForm form = BkwPaletteForm::Bgra32;
  std::vector<uint32_t> palette;
  bool withPalette = true;  // without one, the image block runs to the end of the file
  // Whole blocks (their 16-byte headers included) written between the image and the palette.
  std::vector<std::vector<uint8_t>> between;
};

std::vector<uint8_t> BkwFsh(const BkwFshSpec& spec);
// A block of another kind with its body: code, distance to the next block, then the body.
std::vector<uint8_t> BkwFshBlock(uint8_t code, const std::vector<uint8_t>& body);
// A width x height texture of one colour (0xAARRGGBB) through a one-entry 32-bit palette.
std::vector<uint8_t> BkwFshSolid(uint16_t width, uint16_t height, uint32_t argb);

}  // namespace kvl::kit
