/*
 * Builds sprite archives in memory: each description is laid out by BkwEsp, AddBkwSprite puts it
 * into a member list with its picture files, and two fixed lists serve as the game's copy and a
 * player's edition. Only WriteBkwDonorEsprites touches the disk. It packs whatever members it is
 * given into one wad.
 */
#include "tests/kit/bkw_sprites.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kvl::kit {

std::vector<uint8_t> BkwEsp(const BkwSprite& sprite) {
  std::vector<uint8_t> out(sprite.size, 0);
  // Copies the 12 letters without the terminating zero, and fewer when the size is under 12.
  std::memcpy(out.data(), "ESP_FILE2.00", std::min<size_t>(12, out.size()));
  if (out.size() > 268) out[268] = sprite.fpc ? 1 : 0;
  // The table is 16 entries of 4 bytes from 270, so it ends at 334; action 15 has its presence
  // byte at 270 + 60 + 2 = 332.
  if (out.size() >= 334) {
    for (int a = 0; a < 16; ++a) {
      out[270 + 4 * a] = static_cast<uint8_t>(a + 1);
      out[270 + 4 * a + 3] = 0x5A;
    }
    for (int a : sprite.actions) out[270 + 4 * a + 2] = 1;
  }
  return out;
}

void AddBkwSprite(std::vector<assets::BkwWadMember>& members, const std::string& folder, const BkwSprite& sprite) {
  members.push_back({folder + "/" + sprite.stem + ".esp", BkwEsp(sprite)});
  if (!sprite.pictures) return;
  // tpcName replaces the whole file name, extension included, while the ".fpc" name keeps to the
  // stem.
  const std::string tpc = sprite.tpcName.empty() ? sprite.stem + ".tpc" : sprite.tpcName;
  members.push_back({folder + "/" + tpc, std::vector<uint8_t>(8, 'T')});
  if (sprite.fpc) members.push_back({folder + "/" + sprite.stem + ".fpc", std::vector<uint8_t>(8, 'F')});
}

std::vector<assets::BkwWadMember> BkwCopyEsprites() {
  std::vector<assets::BkwWadMember> m;
  for (const char* world : {"arabian", "water", "science"}) {
    const std::string w = world;
    for (const char* stem : {"Juggler", "Mime", "Clown"}) AddBkwSprite(m, w + "/Entertainers", {stem});
    AddBkwSprite(m, w + "/Costumes", {"Mascot", 334, true});
    AddBkwSprite(m, w + "/Costumeheads", {"MascotHead"});
  }
  for (const char* group : {"Kids", "Parents", "Grandparents"}) {
    AddBkwSprite(m, std::string("Generic/") + group, {std::string(group) + "A"});
  }
  for (const char* group : {"Kidsheads", "Parentsheads", "Grandparentsheads"}) {
    // The empty action list leaves all 16 presence bytes at zero, while the ".tpc" file is still
    // written.
    AddBkwSprite(m, std::string("Generic/") + group, {std::string(group) + "A", 334, false, {}});
  }
  AddBkwSprite(m, "Generic/Umbrellas", {"brolly"});
  m.push_back({"Generic/Umbrellas/deeper/skip.esp", {1}});
  return m;
}

std::vector<assets::BkwWadMember> BkwDonorEsprites(bool costumeHeads) {
  std::vector<assets::BkwWadMember> m;
  for (const char* world : {"jungle", "hallow", "space"}) {
    const std::string w = world;
    AddBkwSprite(m, w + "/Entertainers", {"Ape"});
    AddBkwSprite(m, w + "/Costumes", {"Suit"});
    if (costumeHeads) AddBkwSprite(m, w + "/Costumeheads", {"SuitHead"});
  }
  AddBkwSprite(m, "Generic/Kids", {"DonorKid"});
  return m;
}

void WriteBkwDonorEsprites(const std::filesystem::path& assets, const std::string& edition,
                           const std::vector<assets::BkwWadMember>& members) {
  const std::filesystem::path path = assets / edition / "Korvo Data" / "data" / "esprites.wad";
  std::filesystem::create_directories(path.parent_path());
  const std::vector<uint8_t> bytes = assets::BuildBkwWad(members);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed through write, so this check reports that too.
  if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

}  // namespace kvl::kit
