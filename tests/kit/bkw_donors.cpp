/*
 * Fills game data with donor worlds whose wads, key prices and ticket thresholds are worked out
 * from the edition, world and file or field, so a test can get the expected value from the same
 * functions. WriteBkwDonorEditions starts from fresh game data for each edition, so nothing
 * carries over between them.
 */
#include "tests/kit/bkw_donors.h"

#include <cstring>
#include <iterator>

#include "tests/kit/wad.h"

namespace kvl::kit {

int32_t BkwDonorKeys(const std::string& world) {
  if (world == "jungle") return 5;
  if (world == "hallow") return 3;
  if (world == "space") return 1;
  return 0;
}

int32_t BkwDonorTicket(const std::string& edition, const std::string& world, int field) {
  const int32_t editionPart = edition == "us" ? 1000 : edition == "eur" ? 2000 : 3000;
  // The thousands give the edition, the hundreds the world's key price and the rest the field plus
  // 1: us, jungle, field 0 is 1501; eur, space, field 6 is 2107.
  return editionPart + BkwDonorKeys(world) * 100 + field + 1;
}

std::string BkwDonorWad(const std::string& edition, const std::string& world, const std::string& file) {
  return Wad({{"kit.txt", "kit donor " + file + " of the " + world + " world, " + edition + " edition\n"}});
}

void AddBkwDonors(GameData& data, const std::string& edition) {
  for (const char* world : kBkwDonorWorlds) {
    const std::string level = std::string("data/levels/") + world + "/";
    for (const char* file : kBkwDonorFiles) data.Put(level + file, BkwDonorWad(edition, world, file));
    data.Sam(level + "global.sam").Set("Keys.CostToEnter", BkwDonorKeys(world));
    SamText& standard = data.Sam(level + "Standard.sam");
    for (int field = 0; field < static_cast<int>(std::size(kBkwTicketFields)); ++field) {
      standard.Set(std::string("GoldenTicketLocal.") + kBkwTicketFields[field], BkwDonorTicket(edition, world, field));
    }
  }
}

void WriteBkwDonorEditions(const std::filesystem::path& dataFolder) {
  for (const auto& [edition, name] : {std::pair{Edition::Us, "us"}, std::pair{Edition::Eur, "eur"}}) {
    GameData data;
    AddBkwDonors(data, name);
    data.WriteDataFolder(dataFolder, edition);
  }
}

}  // namespace kvl::kit
