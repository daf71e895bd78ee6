// The places the game keeps its icon in a user's copy, written by tests: Mac icon resources (classic
// 1-, 4- and 8-bit icons with masks, packed 32-bit elements, 'icns'), Windows bitmap icon images,
// .ico files and a small Windows program (32- or 64-bit) whose resources hold icon images; and a disc
// folder with one of each. Test support only; never part of the program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/icon.h"
#include "tests/kit/fork_builder.h"

namespace kvl::kit {

// A picture of the size with a colour gradient by position; the pixels for which `clear` (x, y) is
// true are fully transparent. The same arguments give the same bytes.
assets::IconImage IconPicture(int width, int height, uint8_t seed = 0, bool (*clear)(int x, int y) = nullptr);

// One bit per pixel, most significant first, rows from the top (an 'ICN#' half or an AND mask row run).
std::vector<uint8_t> IconBits(const std::vector<bool>& bits);
// The element of a 1-bit Mac icon: its icon bits, then its mask bits.
std::vector<uint8_t> IconWithMask(const std::vector<bool>& icon, const std::vector<bool>& mask);
// A 32-bit Mac element in its packed form: the red, then green, then blue plane of the picture, in runs.
std::vector<uint8_t> PackedIcon32(const assets::IconImage& picture);
// An 8-bit Mac mask element: the picture's alpha bytes.
std::vector<uint8_t> AlphaMask(const assets::IconImage& picture);
// An 'icns' resource: "icns", the total length, then each element's type, length and bytes.
std::vector<uint8_t> Icns(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& elements);

// A resource fork of `types` 'ICN#' type entries that all name one list of `references` references
// (at most 65,536), each of its own id and all aimed at one 32 x 32 icon: a fork of under 1 MB whose
// types x references entries a reader without bounds follows one by one.
std::vector<uint8_t> ForkOfSharedReferences(uint32_t types, uint32_t references);

// A Windows bitmap icon image (header, palette, colour rows bottom-up, AND mask).
struct Dib {
  int width = 0;
  int height = 0;
  int bits = 32;  // 1, 4, 8, 24 or 32
  uint32_t coloursUsed = 0;  // written as is (0: the whole palette)
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue; written as blue, green, red, 0
  std::vector<uint32_t> values;  // per pixel, rows from the top: an index, or 0xAARRGGBB
  std::vector<bool> masked;  // per pixel: the AND mask's bit; empty: all clear
  std::vector<uint8_t> Bytes() const;
};
// A 32-bit image of the picture; its AND mask set where the alpha is 0.
Dib DibOf(const assets::IconImage& picture);

// An .ico file holding the images (bitmaps or PNG files) in the given order.
std::vector<uint8_t> IcoFile(const std::vector<std::vector<uint8_t>>& images);

struct ProgramShape {
  bool wide = false;  // the 64-bit optional header
  bool resources = true;  // false: no resource table at all
  bool iconImages = true;  // false: only an icon-group directory, no icon images
};
// A Windows program with MZ and PE headers, one section and a resource table of the icon images.
std::vector<uint8_t> WindowsProgram(const std::vector<std::vector<uint8_t>>& iconImages, ProgramShape shape = {});

// A disc folder with the game's icon in three places: the Mac program "Korvoland" with its resource
// fork (a 128 x 128 'icns' with 'it32' and 't8mk', and 32 x 32 classic icons), "kv.ico" (16 x 16
// 4-bit and 32 x 32 32-bit) and "KORVOLAND.EXE" (48 x 48, 32-bit). The best is the fork's
// IconPicture(128, 128, kDiscIconSeed, DiscIconClear).
inline constexpr uint8_t kDiscIconSeed = 7;
bool DiscIconClear(int x, int y);
void WriteIconSources(const std::filesystem::path& disc);

}  // namespace kvl::kit
