// A level's ground and sky made by tests: landscape files ("base.lnd", version 3: ramps, control
// map, three tilesets) and the theme's three sky pictures. Test support only; never part of the
// program.
//
//   kvl::kit::LandscapeFile land = kvl::kit::PlainLandscape(8, 8);
//   land.control.Set(2, 3, {255, 10, 20, 30});
//   std::vector<uint8_t> bytes = kvl::kit::Landscape(land);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kvl::kit {

struct LandPicture {
  uint32_t width = 0, height = 0, bpp = 0;
  std::vector<uint8_t> pixels;  // row-major, width x height x bpp

  // A picture of one value in every pixel (bpp bytes of `value`, lowest first).
  static LandPicture Flat(uint32_t width, uint32_t height, uint32_t bpp, std::array<uint8_t, 4> value);
  void Set(uint32_t x, uint32_t y, std::array<uint8_t, 4> value);
};

// Slots: 0, 1 bottom colours; 2 bottom mix; 3, 4 middle colours; 5 middle mix; 6, 7 middle covers;
// 8, 9 top colours; 10 top mix; 11, 12 top covers (colours 4 bytes a pixel, masks 1).
struct LandTileset {
  uint32_t tileSize = 64;
  uint8_t index = 0;
  std::array<LandPicture, 13> slots;
};

struct LandscapeFile {
  uint8_t version = 3;
  // Centre and width - 1 of the ramps: bottom mix, middle mix, middle cover, top mix, top cover.
  std::array<uint8_t, 10> ramps = {128, 63, 128, 63, 128, 63, 128, 63, 128, 63};
  LandPicture control;  // 4 bytes a pixel: inside mark (255), controls 1 to 3; 4 pixels a cell plus one
  std::array<LandTileset, 3> tilesets;  // tile sizes 64, 32, 16
};

// Cells across x down, every cell inside, controls 128; each colour slot one flat colour (slot n:
// bytes 0, 10n, 100 + n, 200 - n), masks 255, covers 0; pictures 8 texels larger than the tile.
LandscapeFile PlainLandscape(uint32_t across, uint32_t down);

// The file's bytes: the tilesets' pictures in the file's own order.
std::vector<uint8_t> Landscape(const LandscapeFile& land);

// The sky pictures of a theme folder: "sky/sky.tga" (clouds, 32 x 32), "sky/sky_rgb.tga" (the
// colour picture, 32 x 32: pixel (x, y) is red 8x, green 8y, blue 99) and "sky/sky_cyl.tga" (the
// ring, 32 x 16).
void WriteSkyPictures(const std::filesystem::path& themeFolder);
// The same three pictures by file name, the ring 32 x 32 when it is to be square.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SkyPictures(bool squareRing);

}  // namespace kvl::kit
