// What a kart track looks like in the kit park: the theme's go-kart track pieces (one flat slab
// over a 2 x 2 block for every piece file the track's mesh set loads) and the karts' car as a
// larger box, each painted in a colour of its own, so a frame shows where the track lies and where
// the karts are. The junction, straight and end pieces also have walls across their sides, each a
// part that a piece laid where its track goes on that way does not show. Test support only; never
// part of the program.
//
//   kvl::kit::GameData data = kvl::kit::PlayablePark();
//   kvl::kit::AddKartLooks(data);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

class GameData;
class Mesh;

// The piece files of the theme's go-kart track set, as its folder holds them.
const std::vector<std::string>& KartTrackPieceFiles();

Rgba KartTrackColour();
Rgba KartColour();

// A track piece: a slab over its 2 x 2 block in the texture, and a low wall along each side whose
// bit is in `sides`, each a part of its own: a data node whose disable code is its side's direction
// bit in the piece's own frame (1 along +z, 4 along +x, 16 along -z, 64 along -x), painted
// "side<bit>.tga".
Mesh TrackPiece(const std::string& name, const std::string& texture, uint32_t sides);
// The sides of a piece file ("gk_trckS", "wr_trckX2", ...) that carry a wall: those its cell mesh
// set's entries hide where the track goes on that way. A junction has all four, a straight the two
// across its way (1 and 16), an end the one toward the track it ends (1); the others none.
uint32_t TrackPieceSides(const std::string& name);
// The colour of a piece's wall on the side of that bit; the textures in the pieces' folder.
Rgba TrackSideColour(uint32_t side);
void PutTrackSideTextures(GameData& data, const std::string& folder);

// The pieces in "data:levels:jungle:rides:gokarts" with their textures, and the "Karts" ride's car
// "KartsCar.md2" (replacing the plain one the park's items give it) with its texture.
void AddKartLooks(GameData& data);

}  // namespace kvl::kit
