// A sibling-game sound map's volumes turned down for one event, only when the whole map reads
// cleanly and the event holds exactly the volumes expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwSfxVolumePatch {
  uint32_t event = 0;
  uint8_t from = 0;  // the volume every sound of the event must have now
  uint8_t to = 0;
};

// The map changes only on success; otherwise every byte stays and the error says why.
bool PatchBkwSfxVolume(std::vector<uint8_t>& map, const BkwSfxVolumePatch& patch, std::string& error);

}  // namespace kvl::assets
