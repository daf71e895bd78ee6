// The converted worlds' lobby islands: for each world its gate, island mesh (slab, pieces and, with
// the sibling game's lobby.wad, a wave band with two texture animations), textures, quickload lists
// and lobby descriptor, and once per build the widened lobby sea.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_island_zones.h"

namespace kvl::assets {

using bkw_island::BkwIslandFiles;

// In memory. On false, error holds the reason and out what was stored before the failure. A set cancel
// flag, looked at before each island and each wad read, fails the build with "cancelled".
bool BuildBkwIslandFiles(const BkwDisc& disc, BkwIslandFiles& out, std::string& error,
                         const std::vector<BkwWadMember>* lobby, const std::atomic<bool>* cancel = nullptr);
// What a build tells beside its files, for the conversion's report and the import's lines: its notes
// in the order they arose, and, when a lobby was given but its sea could not be widened, why.
struct BkwIslandNotes {
  std::vector<std::string> notes;
  std::string seaLeft;
};
// Builds, then writes every file under root in key order; notes, when given, gets the build's notes.
// A cancel seen before the writing begins fails it with "cancelled" and writes nothing.
bool BuildBkwIslands(const BkwDisc& disc, const std::string& root, std::string& error,
                     const std::vector<BkwWadMember>* lobby, BkwIslandNotes* notes = nullptr,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace kvl::assets
