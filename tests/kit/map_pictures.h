// The park map's pictures and the ride buying panel's preview ride types, as a world's data holds
// them: the theme's overview picture "2dmap.tga", the six sprite pictures of "data:2dmap", and
// ride types 100 (an unbought golden-ticket ride), 101 (the hoarding tool) and 102 (land clearing).
#pragma once

#include <string>
#include <string_view>

#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

inline constexpr int kMapPictureWidth = 512, kMapPictureHeight = 480;
// The six sprite names under "data:2dmap", by image index.
inline constexpr const char* kMapSpriteNames[6] = {"vsprite.tga", "rsprite.tga", "ssprite.tga",
                                                   "lsprite.tga", "esprite.tga", "gsprite.tga"};

// "<theme folder>:2dmap.tga", 24 bits, every pixel the colour; the sprites, 16 x 16 at 32 bits,
// white with the image index in the red byte of the top-left pixel.
void AddParkMapPictures(GameData& data, std::string_view themeFolder, Rgba colour,
                        int width = kMapPictureWidth, int height = kMapPictureHeight);

// Ride types 100 to 102 under the list folder ("data:levels:jungle:Rides"), kept out of the lists.
void AddPreviewRideTypes(GameData& data, std::string_view listFolder);

}  // namespace kvl::kit
