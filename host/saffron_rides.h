// The bonus CD's rides: its ride archives laid over the game's files, from the CD's "RideConfig.txt"
// or, without one, from the built-in list of the rides the CD carries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dir_listing.h"

namespace kvl {

struct SaffronRide {
  std::string folderKey;  // "data/levels/jungle/rides": lower case, '/' between parts
  std::string fileName;   // as listed; compared ignoring ASCII case
  std::filesystem::path hostFile;  // the CD's file; empty in a list not yet laid over
};

// The pairs of a "RideConfig.txt": a file name line, then its game folder line; "x" drops a pending name.
std::vector<SaffronRide> ParseRideConfig(const std::string& text);
std::vector<SaffronRide> BuiltInSaffronRides();

// Lays the CD folder's rides over the game; returns how many, and in missing (when given) how
// many listed rides the folder lacks.
uint64_t UseSaffronRides(const std::filesystem::path& cdFolder, uint64_t* missing);
const std::vector<SaffronRide>& SaffronRides();
// The CD's file a game path's parts name; empty when no bonus ride has it.
std::filesystem::path SaffronRideHostPath(const std::vector<std::string>& parts);
// The entries the bonus rides add to the listing of a game folder (any separators, any case).
std::vector<DirEntry> SaffronRideEntries(const std::string& folder);

}  // namespace kvl

namespace kvl::assets {

struct SaffronRideRow {
  const char* fileName;
  const char* folderKey;
};
// The bonus CD's ride archives, as the importer's manifest lists them for the saffron edition.
extern const SaffronRideRow kSaffronRideTable[35];

}  // namespace kvl::assets
