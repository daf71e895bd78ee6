/*
 * Builds landscape and sky test data in memory. PlainLandscape fills a LandscapeFile with pictures
 * from LandPicture::Flat, a test may then change single pixels with Set, and Landscape turns the
 * result into file bytes. SkyPictures encodes three generated pictures as TGA, and
 * WriteSkyPictures saves them through WriteFile, which throws if the stream has failed.
 */
#include "tests/kit/ground_sky.h"

#include <fstream>
#include <stdexcept>

#include "tests/kit/bytes.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

namespace {

// Entry n is the slot written n-th: first the 4-byte colour slots, then the mixes 2, 5 and 10,
// then the covers. It must stay a permutation of 0 to 12, or one slot is written twice and another
// is lost.
constexpr int kFileOrder[13] = {0, 1, 3, 4, 8, 9, 2, 5, 10, 6, 7, 11, 12};
constexpr bool kColourSlot[13] = {true, true, false, true, true, false, false, false, true, true, false, false, false};

void PutPicture(std::vector<uint8_t>& out, const LandPicture& p) {
  Put32(out, p.width);
  Put32(out, p.height);
  Put32(out, p.bpp);
  out.insert(out.end(), p.pixels.begin(), p.pixels.end());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

}  // namespace

LandPicture LandPicture::Flat(uint32_t width, uint32_t height, uint32_t bpp, std::array<uint8_t, 4> value) {
  LandPicture p{width, height, bpp, {}};
  p.pixels.resize(size_t{width} * height * bpp);
  // The index i % bpp restarts at each pixel: with bpp 4 the four bytes repeat, with bpp 1
  // value[0] fills the picture. A bpp above 4 would read past `value`.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = value[i % bpp];
  return p;
}

void LandPicture::Set(uint32_t x, uint32_t y, std::array<uint8_t, 4> value) {
  // Without this check an x equal to width would land on the first pixel of the next row.
  if (x >= width || y >= height) throw std::invalid_argument("kit: landscape pixel outside the picture");
  for (uint32_t b = 0; b < bpp; ++b) pixels[(size_t{y} * width + x) * bpp + b] = value[b];
}

LandscapeFile PlainLandscape(uint32_t across, uint32_t down) {
  LandscapeFile land;
  land.control = LandPicture::Flat(4 * across + 1, 4 * down + 1, 4, {255, 128, 128, 128});
  for (uint32_t i = 0; i < 3; ++i) {
    LandTileset& set = land.tilesets[i];
    // Gives tiles of 64, 32 and 16, and so pictures of 72, 40 and 24 texels a side.
    set.tileSize = 64 >> i;
    set.index = static_cast<uint8_t>(i);
    const uint32_t side = set.tileSize + 8;
    for (int s = 0; s < 13; ++s) {
      const uint8_t n = static_cast<uint8_t>(s);
      if (kColourSlot[s])
        set.slots[s] = LandPicture::Flat(side, side, 4, {0, uint8_t(10 * n), uint8_t(100 + n), uint8_t(200 - n)});
      else
        set.slots[s] = LandPicture::Flat(side, side, 1, {uint8_t(s == 6 || s == 7 || s == 11 || s == 12 ? 0 : 255)});
    }
  }
  return land;
}

std::vector<uint8_t> Landscape(const LandscapeFile& land) {
  std::vector<uint8_t> out;
  out.push_back(land.version);
  out.insert(out.end(), land.ramps.begin(), land.ramps.end());
  PutPicture(out, land.control);
  for (const LandTileset& set : land.tilesets) {
    Put32(out, set.tileSize);
    out.push_back(set.index);
    for (int slot : kFileOrder) PutPicture(out, set.slots[slot]);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SkyPictures(bool squareRing) {
  std::vector<Rgba> clouds(32 * 32), colours(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      clouds[y * 32 + x] = {200, 200, 210, static_cast<uint8_t>((x * 8) ^ (y * 8))};
      colours[y * 32 + x] = {static_cast<uint8_t>(8 * x), static_cast<uint8_t>(8 * y), 99, 255};
    }
  const int ringHigh = squareRing ? 32 : 16;
  std::vector<Rgba> ring(static_cast<size_t>(32 * ringHigh));
  // Blue rises by one every two pixels and reaches 255 at the end of row 15; in the square ring
  // the cast wraps, so rows 16 to 31 repeat rows 0 to 15.
  for (int i = 0; i < 32 * ringHigh; ++i) ring[i] = {90, 120, static_cast<uint8_t>(i / 2), 255};
  return {{"sky.tga", Tga(32, 32, 32, true, clouds)},
          {"sky_rgb.tga", Tga(32, 32, 24, true, colours)},
          {"sky_cyl.tga", Tga(32, ringHigh, 24, true, ring)}};
}

void WriteSkyPictures(const std::filesystem::path& themeFolder) {
  for (const auto& [name, bytes] : SkyPictures(false)) WriteFile(themeFolder / "sky" / name, bytes);
}

}  // namespace kvl::kit
