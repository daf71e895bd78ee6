/*
 * Ties settings file names to the game's description tables and loads the text of those files from
 * each edition's folder. LoadSamOriginals reads the files into lists that live for the whole run,
 * then RegisterSamOriginals hands the newest table to the registry. One lock guards the lists.
 * RegisterSamTables may run before or after a load, since it publishes whatever table is newest at
 * that moment.
 */
#include "launcher/sam_tables.h"

#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "assets/formats/sam_check.h"
#include "base/log.h"
#include "game/coasters/coaster_types.h"
#include "game/economy/advisor_scoring.h"
#include "game/economy/challenges.h"
#include "game/rides/ride_db.h"
#include "game/save/master_save.h"
#include "game/shell/shell_balance.h"
#include "host/game_paths.h"
#include "launcher/startup.h"

namespace kvl::launcher {

namespace {

// The registry keys on the base name alone, so one name here serves that file in each world
// folder. A name listed twice would end up with the rows of the later entry.
const SamRegistration kSamRegistrations[] = {
    {{"standard.sam", "easy_standard.sam", "online_standard.sam"},
     gMainBalanceDescriptions,
     std::size(gMainBalanceDescriptions)},
    {{"global.sam"}, gGlobalParkDataDescriptions, std::size(gGlobalParkDataDescriptions)},
    {{"hoardings.sam", "endhoardings.sam"},
     gHoardingsBalanceDescriptions,
     std::size(gHoardingsBalanceDescriptions)},
    {{"sound.sam"}, gSoundBalanceDescriptions, std::size(gSoundBalanceDescriptions)},
    {{"online.sam", "onlineoverride.sam"}, gOnlineBalanceDescriptions, std::size(gOnlineBalanceDescriptions)},
    {{"low.sam", "med.sam", "high.sam"}, gOptionsBalanceDescriptions, std::size(gOptionsBalanceDescriptions)},
    {{"_resolution.sam"}, gResolutionBalanceDescriptions, std::size(gResolutionBalanceDescriptions)},
    {{"challenges.sam"}, gChallengeBalanceDescription, std::size(gChallengeBalanceDescription)},
    {{"coaster.sam"}, gCoasterBalanceDescription, std::size(gCoasterBalanceDescription)},
    {{"rides.sam", "shops.sam", "sideshow.sam", "features.sam", "upgrades.sam", "online_rides.sam"},
     gRideBalanceDescription, std::size(gRideBalanceDescription)},
    {{"advisor.sam"}, gAdvisorBalanceDescription, static_cast<size_t>(gAdvisorBalanceDescriptionRows)},
};

struct EditionFolder {
  const char* edition;
  const char* gameFolder;  // in the data folder
};
const EditionFolder kSamEditions[] = {
    {"us-pc", "us-pc/Korvo Data"}, {"us", "us/Korvo Data"},   {"eur-pc", "eur-pc/Korvo Data"},
    {"eur", "eur/Korvo Data"},     {"saffron", "saffron"},
};

const char* const kSamTopPaths[] = {
    "data/_Resolution.sam", "data/Advisor/Advisor.sam", "data/Challenges.sam",        "data/high.sam",
    "data/med.sam",         "data/low.sam",             "data/sound.sam",             "data/online.sam",
    "data/onlineoverride.sam", "data/levels/Standard.sam", "data/levels/Online_Standard.sam",
    "data/levels/jungle/Easy_Standard.sam",
};
const char* const kSamWorlds[] = {"fantasy", "hallow", "jungle", "space"};
const char* const kSamWorldFiles[] = {
    "Standard.sam",      "Online_Standard.sam", "global.sam",           "Hoardings.sam",
    "EndHoardings.sam",  "features/Features.sam", "rides/Rides.sam",    "rides/Online_Rides.sam",
    "shops/Shops.sam",   "sideshow/SideShow.sam", "upgrades/Upgrades.sam",
};

// 4 MiB, or 4194304 bytes; a file of exactly that size is still read.
constexpr uintmax_t kSamOriginalLimit = 4u << 20;

// Texts handed out stay valid for the whole run: a reload adds, it never frees.
std::mutex gOriginalsLock;
// Lists, because adding to one never moves its elements: the rows hold c_str() pointers into these
// strings, and a growing vector would move short strings and leave those pointers dangling.
std::list<std::string> gOriginalTexts;
std::list<std::string> gOriginalPaths;
std::list<std::vector<assets::SamDefault>> gOriginalTables;

// Gives 12 top paths and 4 * 11 world paths, 56 for each edition, such as
// "data/levels/space/shops/Shops.sam".
std::vector<std::string> SamPaths() {
  std::vector<std::string> paths(std::begin(kSamTopPaths), std::end(kSamTopPaths));
  for (const char* world : kSamWorlds)
    for (const char* file : kSamWorldFiles) paths.push_back(std::string("data/levels/") + world + "/" + file);
  return paths;
}

}  // namespace

// Takes the registry's lock while holding this one. The registry never calls back here, so the
// order of the two locks stays the same.
void RegisterSamOriginals() {
  std::lock_guard<std::mutex> hold(gOriginalsLock);
  if (gOriginalTables.empty()) {
    assets::SetSamDefaults(nullptr, 0);
    return;
  }
  // Older tables stay in the list, so a row pointer fetched before a reload remains valid.
  assets::SetSamDefaults(gOriginalTables.back().data(), gOriginalTables.back().size());
}

size_t LoadSamOriginals(const std::filesystem::path& dataFolder) {
  std::vector<assets::SamDefault> rows;
  {
    std::lock_guard<std::mutex> hold(gOriginalsLock);
    const std::vector<std::string> paths = SamPaths();
    for (const EditionFolder& edition : kSamEditions) {
      const std::filesystem::path gameFolder = dataFolder / edition.gameFolder;
      std::error_code folderError;
      if (!std::filesystem::is_directory(gameFolder, folderError)) continue;  // none of its files is there
      for (const std::string& path : paths) {
        const std::filesystem::path file = FindUnder(gameFolder, SplitGamePath(path));
        if (file.empty()) continue;
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(file, sizeError);
        // A file that cannot be used is skipped without a message, and the rest still load.
        if (sizeError || size > kSamOriginalLimit) continue;  // no settings file of the game is near it
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        // An empty file sets the fail bit on the output stream, not on the input, so it still gets
        // a row, with length 0.
        text << in.rdbuf();
        if (!in.good() && !in.eof()) continue;
        const std::string& kept = gOriginalTexts.emplace_back(text.str());
        // Copied because the list of paths ends with this function, while the row keeps pointing
        // at the text.
        const std::string& keptPath = gOriginalPaths.emplace_back(path);
        rows.push_back({edition.edition, keptPath.c_str(), kept.c_str(), kept.size()});
      }
    }
    // Added even when no file was found: such a load replaces the earlier defaults with an empty
    // table.
    gOriginalTables.push_back(std::move(rows));
  }
  // Called after the block above has released the lock: it takes the same mutex, which is not
  // recursive, and would otherwise deadlock.
  RegisterSamOriginals();
  std::lock_guard<std::mutex> hold(gOriginalsLock);
  // The rows were moved into the list, so the count is taken from there.
  return gOriginalTables.back().size();
}

}  // namespace kvl::launcher

// Empty name slots are null and skipped. Calling this again replaces each table with the same
// rows.
void RegisterSamTables() {
  for (const kvl::launcher::SamRegistration& registration : kvl::launcher::kSamRegistrations)
    for (const char* name : registration.fileNames)
      if (name) kvl::assets::SetSamTable(name, registration.rows, registration.count);
  kvl::launcher::RegisterSamOriginals();
}
