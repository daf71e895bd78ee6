// One wad's members made into what the game loads: FSH textures as TGA, greyscale TGA as true
// colour, animated textures as one still frame, preload lists in step with the textures present,
// online settings and meshes among the textures left out, boat wakes hidden, settings filtered.
#pragma once

#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_worlds/bkw_convert.h"

namespace kvl::assets {

// table and options come together (an item's members) or are both absent (world and obstacle wads),
// and then no settings file is filtered. With coasterTable an item's "coaster.sam" is rewritten and
// filtered through it. label names the list in report lines. Raises the conversion error when a
// settings file cannot be filtered.
std::vector<BkwWadMember> ConvertMembers(const std::vector<BkwWadMember>& members, const std::vector<SamRow>* table,
                                         const BkwSamOptions* options, const std::vector<SamRow>* coasterTable,
                                         const std::string& label, Log& log, bool lakeRide);

// A fully opaque uncompressed 32-bit TGA becomes 24-bit; anything else stays as it is.
void OpaqueTgaTo24(std::vector<uint8_t>& bytes);

}  // namespace kvl::assets
