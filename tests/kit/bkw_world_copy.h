// The rest of a sibling-game world beside what BkwCopy and BkwIslandWorld write: its global and
// hoardings settings, an item wad in every item folder with the folders' own settings files, the park
// gate, facilities, a terrain mesh with a height field and an obstacle to bake into it, copied files
// and folders with sounds and park music; and the copy-wide "standard.sam". Together with the islands'
// files and the sprites archive this is a copy the conversion takes end to end. Test support only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/bkw_copy.h"

namespace kvl::kit {

// The copy's item ids of a world: its gate's, and the first of its other items (one apart each).
int BkwKitGateId(const std::string& world);
int BkwKitFirstItemId(const std::string& world);

struct BkwWorldRestSpec {
  int terrainSide = 8;   // quads a side of "base.md2" (one unit each)
  int obstacles = 1;     // "obstacles/rock<n>.wad"
  int extraRides = 0;    // further ride wads "rides/Ride<n>.wad" beside the fixed items
  bool sounds = true;    // sky, music and sound folders, lobby music sources
  // "rides/Boats.wad": a boat ride sailing one circle over cell (2, 2), its boat dragging a wake.
  bool lakeRide = false;
  // The first rock lies sunk in a pit under its cells, so its water holds the boats' circle.
  bool lakeWater = false;
};

// Adds the rest of one world below "<data>levels/<world>/"; the world's terrain.wad (as BkwCopy or
// BkwIslandWorld wrote it) gains "base.md2", "base.map", a texture and "<World>.tct".
BkwCopy& BkwWorldRest(BkwCopy& copy, const std::string& world, const BkwWorldRestSpec& spec = {},
                      const std::string& data = "Data/");
// "<data>levels/standard.sam": visitor types, weather effects and litter bin values of the whole copy.
BkwCopy& BkwCopyStandard(BkwCopy& copy, const std::string& data = "Data/");
// The islands' copy with the rest of every world, the copy-wide standard.sam and "Data/esprites.wad".
BkwCopy BkwConvertibleCopy(const BkwWorldRestSpec& spec = {});

// A sound map whose event 224 plays two sounds at volume 100 (the loud ambient sound).
std::vector<uint8_t> BkwAmbientMap();

}  // namespace kvl::kit
