// The converted worlds' lobby islands: for each world its gate, island mesh (slab, pieces and, with
// the sibling game's lobby.wad, a wave band with two texture animations), textures, quickload lists
// and lobby descriptor, and once per build the widened lobby sea.
#pragma once

#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_island_zones.h"

namespace kvl::assets {

using bkw_island::BkwIslandFiles;

// In memory. On false, error holds the reason and out what was stored before the failure.
bool BuildBkwIslandFiles(const BkwDisc& disc, BkwIslandFiles& out, std::string& error,
                         const std::vector<BkwWadMember>* lobby);
// What a build tells beside its files, for the conversion's report and the import's lines: its notes
// in the order they arose, and, when a lobby was given but its sea could not be widened, why.
struct BkwIslandNotes {
  std::vector<std::string> notes;
  std::string seaLeft;
};
// Builds, then writes every file under root in key order; notes, when given, gets the build's notes.
bool BuildBkwIslands(const BkwDisc& disc, const std::string& root, std::string& error,
                     const std::vector<BkwWadMember>* lobby, BkwIslandNotes* notes = nullptr);

}  // namespace kvl::assets
