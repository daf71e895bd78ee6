// The PC edition's files that the PlayStation ride conversion builds over: a jungle ride's model,
// animation and sign, a Halloween ride's script and sign, a space ride's sign and a Halloween
// feature's script, packed into the edition's own ride archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"

namespace kvl::kit {

// A ride script: an RSSE header, a few code words, the name block and trailing blocks.
std::vector<uint8_t> Ps1DonorScript(const std::string& name, const std::vector<uint8_t>& trailing);
// A V3E2 model of one box (the model donor and, as its header, the animation donor).
std::vector<uint8_t> Ps1DonorModel(const std::string& name);
// Sign bytes that tell the three donors apart.
std::vector<uint8_t> Ps1DonorSign(const std::string& world);

// The trailing blocks of the pumpkin and rock scripts, which a converted script keeps.
std::vector<uint8_t> Ps1DonorScriptTrailer(const std::string& name);

// Lays the four donor archives into the game data: data/levels/jungle/rides/bouncy.wad ("bouncy.md2",
// "bouncym1.md2", "bouncy.sgn"), data/levels/hallow/rides/pumpkin.wad ("pumpkin.rse", "pumpkin.sgn"),
// data/levels/space/rides/bouncy.wad ("bouncy.sgn") and data/levels/hallow/features/5x5rck.wad
// ("5x5rck.rse").
void AddPs1Donors(GameData& data);

}  // namespace kvl::kit
