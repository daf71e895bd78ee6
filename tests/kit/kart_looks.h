// What a kart track looks like in the kit park: the theme's go-kart track pieces (one flat slab
// over a 2 x 2 block for every piece file the track's mesh set loads) and the karts' car as a
// larger box, each painted in a colour of its own, so a frame shows where the track lies and where
// the karts are. Test support only; never part of the program.
//
//   kvl::kit::GameData data = kvl::kit::PlayablePark();
//   kvl::kit::AddKartLooks(data);
#pragma once

#include <string>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

class GameData;

// The piece files of the theme's go-kart track set, as its folder holds them.
const std::vector<std::string>& KartTrackPieceFiles();

Rgba KartTrackColour();
Rgba KartColour();

// The pieces in "data:levels:jungle:rides:gokarts" with their texture, and the "Karts" ride's car
// "KartsCar.md2" (replacing the plain one the park's items give it) with its texture.
void AddKartLooks(GameData& data);

}  // namespace kvl::kit
