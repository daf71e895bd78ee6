// Lobby music for a converted world, made from its park music: one sound of the park music's map
// with up to three samples of about the same length, 15 to 25 seconds, in a bank of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwLobbyPick {
  int32_t group = 0;  // the chosen sound's number in the park music map, from 1
  uint32_t number = 0;  // the sample's number in the park music bank
  uint32_t length = 0;  // ms
  std::string name;
};

struct BkwLobbyMusic {
  std::vector<uint8_t> sdt;
  std::vector<uint8_t> bankMap;
  std::vector<uint8_t> sfxMap;
  std::vector<BkwLobbyPick> picks;  // in their order in the lobby's bank
  int32_t missing = 0;  // sample entries of the park music that are no whole bank entry
};

// Appends the value's low 16 bits, low byte first.
void Put16(std::vector<uint8_t>& bytes, uint32_t value);

// On false the result is empty and the error says why.
bool BuildBkwLobbyMusic(const std::vector<uint8_t>& musicMap, const std::vector<uint8_t>& musicBank,
                        BkwLobbyMusic& out, std::string& error);

}  // namespace kvl::assets
