// The console characters the game draws in place of its visitor and staff sprites: the reader of their
// converted model packs (".p2m").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/ps2_pack.h"

namespace kvl {

// Parses and checks one pack held in memory. A clip's offset comes back as the index of its first value
// in frameData.
bool ReadPs2Pack(const uint8_t* data, size_t size, Ps2Pack& pack, std::string& error);

}  // namespace kvl
