// The sibling game's sprite groups: sprite descriptions (".esp") with their picture files (".tpc" and,
// when byte 268 asks for it, ".fpc"), gathered in an "esprites.wad" as the copy or an edition of the
// game holds it: "<world>/<group>/<file>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::kit {

struct BkwSprite {
  std::string stem;
  size_t size = 334;  // 268 is too short to read, 269 has no action table, 334 a whole one
  bool fpc = false;  // byte 268: the sprite has a ".fpc" picture
  std::vector<int> actions = {0, 1, 15};  // those present, 0 to 15, when the table fits
  bool pictures = true;  // write ".tpc" (and ".fpc" when asked)
  std::string tpcName{};  // the ".tpc" file's name when not the stem's (such as capitals)
};

// The description alone: "ESP_FILE2.00", zeros, byte 268, the action table; entry a has 16-bit a + 1,
// its presence byte and 0x5A.
std::vector<uint8_t> BkwEsp(const BkwSprite& sprite);
// The sprite's files into the archive's members below folder ("arabian/Entertainers").
void AddBkwSprite(std::vector<assets::BkwWadMember>& members, const std::string& folder, const BkwSprite& sprite);
// The groups of every world and generic folder the conversion reads, each with one or more sprites.
std::vector<assets::BkwWadMember> BkwCopyEsprites();
// A player's edition: the donor worlds' entertainers, costumes and (unless without) costume heads.
std::vector<assets::BkwWadMember> BkwDonorEsprites(bool costumeHeads = true);
// "<assets>/<edition>/Korvo Data/data/esprites.wad".
void WriteBkwDonorEsprites(const std::filesystem::path& assets, const std::string& edition,
                           const std::vector<assets::BkwWadMember>& members);

}  // namespace kvl::kit
