// Writers of the rides laid over the game at play start: a content folder's ride folders
// (data/levels/<world>/<kind>/<ride>/ with its ".sam") and the bonus CD's top folder (ride WADs and
// "RideConfig.txt"). Test support only.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kvl::kit {

struct KitContentRide {
  std::string world = "space";
  std::string kind = "rides";  // "rides", "features" or "sideshow"
  std::string ride{};          // the ride folder's name as written
  int number = 201;            // "Info.DownloadedRideNumber"
  std::string name{};          // "info.name", written in double quotes; no line when empty
  std::string samName{};       // the ".sam" file's name; ride + ".sam" when empty
  std::map<std::string, std::string> files{};  // more files of the ride folder
};

// The ".sam" lines of a downloaded ride.
std::string ContentRideSam(int number, const std::string& name);
// Writes the ride folder under the content folder; returns the ride folder.
std::filesystem::path WriteContentRide(const std::filesystem::path& contentFolder, const KitContentRide& ride);

struct KitBonusRide {
  std::string fileName{};  // "_snake_1.wad"
  std::string folder{};    // its game folder as the list file writes it ("data\\levels\\jungle\\rides")
  std::string member = "ride.sam";  // one member of the WAD, its bytes the file name
};

// The bonus CD's top folder: one WAD per ride, and with list "RideConfig.txt" pairing each with
// its folder, lines ending in CR LF.
void WriteBonusCd(const std::filesystem::path& cd, const std::vector<KitBonusRide>& rides, bool list = true);

}  // namespace kvl::kit
