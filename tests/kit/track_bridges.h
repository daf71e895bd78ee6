// The bridge pieces of the kit's kart and water tracks: where a path runs under a track, its
// pieces there are raised over the path, and the track mesh set shows one of four bridge pieces
// ("<set>_trckH" a single raised piece, "_trckH_U" the piece before a bridge, "_trckH_A" a piece
// between two, "_trckH_D" the piece after one). Each stands a deck over its 2 x 2 block with a
// lamp in the middle, in a colour of its own; its running animation (the "M" file) lifts the lamp
// and lets it down again, so a frame shows where a bridge stands and whether it runs. Test support
// only; never part of the program.
//
//   kvl::kit::AddTrackBridges(data, "data:levels:jungle:rides:gokarts:", "gk", "track.tga");
#pragma once

#include <string>

#include "tests/kit/pictures.h"

namespace kvl::kit {

class GameData;

Rgba BridgeLampColour();

// The set's bridge pieces and their running animations in FOLDER (ending in ':'), their decks in
// the folder's DECK texture, their lamp in "textures:lamp.tga" (written here). Replaces pieces of
// the same names written before.
void AddTrackBridges(GameData& data, const std::string& folder, const std::string& set, const std::string& deck);

}  // namespace kvl::kit
