// The sibling game's loose textures and lists: 8-bit greyscale and 32-bit TGA files, animated-texture
// lists (".ifl") and texture preload lists ("qickload.txt").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

// Uncompressed greyscale, 8 bits a pixel, rows as given; an image ID and trailing bytes when asked.
std::vector<uint8_t> BkwGreyTga(uint16_t width, uint16_t height, const std::vector<uint8_t>& greys,
                                uint8_t descriptor = 0x20, const std::string& imageId = "",
                                const std::vector<uint8_t>& after = {});
// Uncompressed true colour, 32 bits a pixel, each 0xAARRGGBB stored blue, green, red, alpha.
std::vector<uint8_t> BkwTga32(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb,
                              uint8_t descriptor = 0x28, const std::vector<uint8_t>& after = {});
// Frame names separated as the sibling game's tools write them: one a line, CR LF.
std::string BkwIflList(const std::vector<std::string>& frames);
// Texture names, each followed by lineEnd.
std::string BkwQickload(const std::vector<std::string>& names, const std::string& lineEnd = "\r\n");

}  // namespace kvl::kit
