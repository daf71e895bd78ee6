// Arbitrary bytes split into a park music map and its bank (the first two bytes give the map's length)
// and made into lobby music; a built bank holds as many samples as there are picks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_lobby_music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t split = 2 + (size_t{data[0]} | (size_t{data[1]} << 8));
  if (split > size) split = size;
  const std::vector<uint8_t> map(data + 2, data + split);
  const std::vector<uint8_t> bank(data + split, data + size);
  kvl::assets::BkwLobbyMusic music;
  std::string error;
  if (kvl::assets::BuildBkwLobbyMusic(map, bank, music, error)) {
    if (music.picks.empty() || music.picks.size() > 3 || music.sdt.size() < 4 || music.sdt[0] != music.picks.size())
      __builtin_trap();
  }
  return 0;
}
