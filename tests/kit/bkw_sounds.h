// The sibling game's park music: a sound map whose sounds list samples with their lengths, and a
// sample bank whose samples are MPEG Layer III frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"

namespace kvl::kit {

// Silent MPEG-2 Layer III frames: 22050 Hz, mono, 32 kbit/s, 104 bytes each.
std::vector<uint8_t> BkwMp3Frames(int frames);
// A music sample as the sibling game's bank holds it: 22050 Hz, 16 bits, flag bit 0, Layer III data.
BankSample BkwMusicSample(const std::string& name, int frames = 2);

// One music sound: its sample entries, each a sample number in the bank and a length in ms.
using BkwMusicSound = std::vector<std::pair<uint32_t, uint32_t>>;
// A park music map of one category and one event holding the sounds in order.
SfxMap BkwMusicMap(const std::vector<BkwMusicSound>& sounds);

}  // namespace kvl::kit
