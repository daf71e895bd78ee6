// What the lobby islands of the converted worlds are built from, as the sibling game holds it: each
// world's terrain.wad and sharetex.wad with pictures, its features/Gates.wad and the piece wads the
// island recipes name; and the lobby's own lobby.wad with its sea, its island with a wave band, their
// animations and ".wct" pictures. Test support only; never part of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/formats/bkw_md2.h"
#include "tests/kit/bkw_copy.h"

namespace kvl::kit {

// A 32-bit TGA picture of one colour (blue, green, red, alpha).
std::vector<uint8_t> BkwTga(uint16_t width, uint16_t height, std::array<uint8_t, 4> bgra);

// A gate mesh: one box from lo to hi with the texture frame "Gate_A.TGA" (root matrix `root`), and
// a texture-slide animation of it.
std::vector<uint8_t> BkwGateMesh(assets::bkw_island::Vec3 lo, assets::bkw_island::Vec3 hi,
                                 const assets::bkw_island::Matrix& root = assets::bkw_island::kIdentity);
std::vector<uint8_t> BkwGateSlides(assets::bkw_island::Vec3 lo, assets::bkw_island::Vec3 hi, const std::string& name);

// A piece mesh: a box of the size standing on the origin with the texture "<name>.tga"; with sign,
// a second box face-set textured with the single frame "Sign.tga".
std::vector<uint8_t> BkwPieceMesh(const std::string& name, assets::bkw_island::Vec3 size, bool sign = false);
// A wad holding "<name>.md2" (BkwPieceMesh) and its picture "textures/<name>.tga".
std::vector<uint8_t> BkwPieceWad(const std::string& name, assets::bkw_island::Vec3 size);

struct BkwIslandWorldSpec {
  bool sharetex = true;  // "sharetex.wad" with "textures/<top>.tga"
  bool gates = true;     // "features/Gates.wad"
  bool gateAnimations = true;
  bool gateSign = true;
  bool pieces = true;    // one wad per named pick of the world's recipe
  assets::bkw_island::Vec3 gateLo{-1, 0, -0.5f}, gateHi{1, 4, 0.5f};
};
// Replaces the world's terrain.wad by one holding "terrain/<world>.md2" and the pictures of its
// slab's textures ("Textures/<STEM>.TGA", the rock's as the FSH texture of the colour 0xFF102030),
// and adds the other files that `spec` asks for.
BkwCopy& BkwIslandWorld(BkwCopy& copy, const std::string& world, const BkwIslandWorldSpec& spec = {},
                        const std::string& data = "Data/");
// A complete copy whose three worlds carry their island files.
BkwCopy BkwIslandCopy();

struct BkwLobbySpec {
  bool island = true;        // terrain/jun_isle.md2 with jun_islem1.md2 and jun_islem2.md2
  bool bandPictures = true;  // terrain/textures/ripple01.wct
  bool bandSPicture = true;  // terrain/stexture/ripple01.wct
  bool sea = true;           // terrain/base.md2, basem1.md2 and the sea's pictures
  float waveWidth = 6;
  float waveLength = 12;
  uint16_t endTime1 = 60, endTime2 = 90;
  float drift1 = 0.5f, drift2 = -0.25f;  // in v
  uint16_t seaRecords = 2;  // embedded records of base.md2
  float seaRadius = 1000;   // of its eight-cornered edge
  std::string seaFrame = "Sea01.TGA";
  bool seaHeightGrid = true;  // base.md2 carries the lobby's height grid
  bool seaGridMarked = true;  // and its header marks the grid as its height field (flag 0x2)
};
// The flat sea disc of base.md2: node "sea", eight triangles round its origin facing up, one texture
// of the frame given mapped as u = x / 200, v = z / 200; with a flat height grid of 2 x 2 quads over
// the disc, marked as the model's height field (header flag 0x2), unless `heightGrid` is false.
assets::bkw_island::Md2Model BkwSeaModel(float radius, const std::string& frame = "Sea01.TGA",
                                         bool heightGrid = true);
// Its file, ending with that many embedded records that point to nothing more.
std::vector<uint8_t> BkwSeaMesh(float radius, uint16_t records, const std::string& frame = "Sea01.TGA",
                                bool heightGrid = true);
// A slide of every UV-vertex of the sea's node by (0.25, 0) over 100 time units.
std::vector<uint8_t> BkwSeaSlides(float radius);
std::vector<assets::BkwWadMember> BkwLobbyMembers(const BkwLobbySpec& spec = {});
std::vector<uint8_t> BkwLobbyWad(const BkwLobbySpec& spec = {});

}  // namespace kvl::kit
