// Each island's gate, scaled and moved in its file bytes onto the island, and the widened lobby sea
// written once per build into data/lobby/bkwsea/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_island_zones.h"
#include "assets/formats/bkw_md2.h"

namespace kvl::assets::bkw_island {

// Scales by s and moves the root's geometry and its children by o, in place; every byte it does not
// touch stays. False when the header or a table does not fit (the bytes may then be partly changed).
bool ScaleMeshBytes(std::vector<uint8_t>& bytes, float s, const Vec3& o);
bool BuildGate(Zone& zone, BkwIslandFiles& files, const std::string& folder, std::string& error);
// Stores all the sea's files, or none.
bool WriteSea(const std::vector<BkwWadMember>& members, BkwIslandFiles& files, std::string& error);

}  // namespace kvl::assets::bkw_island
