// Content rides: ride folders of content folders laid out like the game folder, scanned, checked
// and laid over the game's files at play start; and the message naming the rides a park needs
// that this game has not got.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dir_listing.h"

namespace kvl {

// One usable ride folder of a content folder.
struct ContentRide {
  std::string key;    // "data/levels/<world>/<kind>/<ride>", lower case
  std::string name;   // the ".sam" file's info.name; may be empty
  int32_t number = 0;  // the downloaded-ride number, 201 to 256
  std::filesystem::path folder;  // the ride folder on disk, spelled as listed
};

// One content mod of the catalogue: its title and its content folder.
struct ContentMod {
  std::string name;
  std::filesystem::path folder;
};

// The rides of one content folder; notes (when given) get one line per ride folder left out.
// An empty game folder skips the check against the game's own folders.
std::vector<ContentRide> FindContentRides(const std::filesystem::path& contentFolder,
                                          const std::filesystem::path& gameFolder, std::vector<std::string>* notes);
// Replaces the process's content rides with those of the folders, earlier folders winning ties.
size_t UseContentRides(const std::vector<std::filesystem::path>& contentFolders,
                       const std::filesystem::path& gameFolder, std::vector<std::string>* notes);
const std::vector<ContentRide>& ContentRides();
// The ride folder standing for a prefix of the game path's parts, the parts after it in rest.
std::filesystem::path ContentRideFolder(const std::vector<std::string>& parts, std::vector<std::string>& rest);
// The folder entries the content rides add to the listing of a game folder.
std::vector<DirEntry> ContentEntries(const std::string& folder);

// Where the missing-rides message is shown; it picks the closing sentence.
enum class MissingRidesPlace : int32_t { Kept = 0, Visit = 1, Load = 2 };

void KnowContentMods(const std::vector<ContentMod>& mods);
// rides: 32 bytes, bit (n - 1) for ride-type number n. With rideType not 0 the message is about
// that one ride and the set is not read.
std::string MissingRidesText(const uint8_t* rides, MissingRidesPlace place, uint32_t rideType);

}  // namespace kvl
