// Ride scripts written for converted items: the script file itself, the build-animation script of
// features, and the litter bin script carrying the sibling game's flies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::assets {

// "RSSE", the engine's instruction-set version, the variable count, the code words and the text.
std::vector<uint8_t> ScriptFile(uint32_t variables, const std::vector<uint32_t>& code, const std::string& text);
// Plays the item's build animation once, then idles.
std::vector<uint8_t> BuildAnimationScript(const std::string& itemName);
// Replaces the item's top-level scripts by "<itemName>.RSE", the litter bin script, with the flies
// effect of its old scripts spliced in when one is found whose operands stay inside the new script.
// True when the effect was found.
bool GiveLitterBinScript(std::vector<BkwWadMember>& files, const std::string& itemName);

}  // namespace kvl::assets
