/*
 * Supplies a converted world with what it borrows from the player's installed game: four wads
 * copied byte for byte into the staging folder, and threshold lines handed back as text. Both
 * functions try the edition folders in their fixed order, look names up with letter case ignored,
 * and stop at the first level folder that fits. A search that finds nothing ends in Fail, which
 * throws, so no caller goes on without the borrowed data.
 */
#include "assets/bkw_worlds/bkw_donors.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kvl::assets {

namespace fs = std::filesystem;

namespace {

// Copied in this order, each under the same path in the converted world.
const std::array<std::string, 4> kDonorItems = {"rides/mystery.wad", "features/ground.wad", "features/groundc.wad",
                                                "advisor.wad"};
// The game's worlds whose thresholds may serve, in the order they are tried.
const std::array<std::string, 4> kKvlWorlds = {"jungle", "hallow", "fantasy", "space"};
// Their order is the order of the lines handed back; a Standard.sam must state all seven to serve.
const std::array<std::string, 7> kTicketFields = {"Visitors",   "PeopleInPark",   "Happiness",
                                                  "AtLeastThisManyHappyPeople",   "ProfitYear",
                                                  "RecentVisitors", "RecentVisitorMonths"};

fs::path LevelFolder(const fs::path& assets, const std::string& gameFolder, const std::string& world) {
  return FindNoCase(assets / gameFolder, "data/levels/" + world);
}

}  // namespace

void CopyDonorItems(const fs::path& assets, const WorldSpec& world, const Writer& writer, Log& log) {
  fs::path source;
  for (const std::string& folder : kGameFolders) {
    const fs::path level = LevelFolder(assets, folder, world.donorWorld);
    if (!level.empty() && !FindNoCase(level, kDonorItems[0]).empty()) {
      source = level;
      break;
    }
  }
  if (source.empty()) {
    Fail("no Korvoland data to take the " + world.donorWorld + " world's mystery item from (" + kDonorItems[0] +
         " under <data folder>/assets/<edition>/Korvo Data/data/levels/" + world.donorWorld +
         "): import Korvoland first");
  }
  // The mystery wad alone settled the edition; when another wad is missing here the conversion
  // fails and no later edition is tried.
  for (const std::string& item : kDonorItems) {
    const fs::path file = FindNoCase(source, item);
    if (file.empty()) Fail("the " + world.donorWorld + " world of the player's Korvoland data has no " + item);
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (!ReadWhole(file, bytes, ignored)) Fail("cannot read " + file.string());
    if (!IsBkwWad(bytes)) Fail(file.string() + " is not a wad");
    // Written under the list's own spelling, so the converted world's names do not depend on the
    // installation's letter case.
    writer.file(item, bytes);
    log.text << "    " << item << ": copied from the " << world.donorWorld << " world of " << file.string() << "\n";
  }
}

std::vector<std::string> TicketThresholds(const fs::path& assets, const WorldSpec& world, Log& log) {
  for (const std::string& folder : kGameFolders) {
    for (const std::string& kvlWorld : kKvlWorlds) {
      const fs::path level = LevelFolder(assets, folder, kvlWorld);
      if (level.empty()) continue;
      int32_t keys = 0;
      // Price decides, not name: for 3 keys, the first world whose Keys.CostToEnter is 3 is a
      // candidate, jungle before space, and one edition's worlds before the next edition's.
      if (!BkwSamInteger(ReadText(FindNoCase(level, "global.sam")), "Keys", "CostToEnter", keys) ||
          keys != world.keysToEnter) {
        continue;
      }
      const fs::path standard = FindNoCase(level, "Standard.sam");
      const std::string text = ReadText(standard);
      std::vector<std::string> lines;
      std::ostringstream summary;
      for (const std::string& field : kTicketFields) {
        int32_t value = 0;
        if (!BkwSamInteger(text, "GoldenTicketLocal", field, value)) break;
        lines.push_back("GoldenTicketLocal." + field + "\t\t" + std::to_string(value));
        summary << (lines.size() == 1 ? "" : ", ") << field << " " << value;
      }
      // A file without ProfitYear stops the loop after 4 lines; 4 is not 7, so the partial list is
      // dropped and the next world tried.
      if (lines.size() != kTicketFields.size()) continue;
      log.text << "    Standard.sam: golden ticket thresholds of the " << kvlWorld << " world (" << world.keysToEnter
               << " keys to enter, as this world) from " << standard.string() << ": " << summary.str() << "\n";
      return lines;
    }
  }
  Fail("no Korvoland world costing " + std::to_string(world.keysToEnter) +
       " keys to enter with its golden ticket thresholds (GoldenTicketLocal.* in <data folder>/assets/<edition>/Korvo "
       "Data/data/levels/<world>/Standard.sam) for " +
       world.title + ": import Korvoland first");
}

}  // namespace kvl::assets
