/*
 * Splits the kit's playable park in two by path: files under the flat ride's folder go to the
 * content, the others to the game. On the way the ride's balance file gets the wanted front row
 * and a ride number.
 */
#include "tests/kit/console_ride_park.h"

#include <stdexcept>
#include <string_view>

#include "tests/kit/playable_park.h"

namespace kvl::kit {

namespace {

constexpr std::string_view kRideFolder = "data/levels/jungle/Rides/Twister/";
constexpr std::string_view kRideSam = "data/levels/jungle/Rides/Twister/Twister.sam";

}  // namespace

ConsoleRidePark PlayableParkWithConsoleRide(const std::string& frontRow) {
  if (frontRow.size() != std::string_view(kFlatRideFrontRow).size())
    throw std::invalid_argument("console ride: the front row is three cells wide");
  ConsoleRidePark park;
  const GameData whole = PlayablePark();
  bool found = false;
  // Binds a copy of each entry, so the edits to bytes below leave the source park as it was.
  for (auto [path, bytes] : whole.Files()) {
    if (path.compare(0, kRideFolder.size(), kRideFolder) != 0) {
      park.game.Put(path, bytes);
      continue;
    }
    if (path == kRideSam) {
      // The footprint's first text row, the one that holds the doors.
      const std::string row = "\n---\n" + std::string(kFlatRideFrontRow) + "\n";
      const size_t at = bytes.find(row);
      // Exactly one match is required, so the replacement cannot land on another row.
      if (at == std::string::npos || bytes.find(row, at + 1) != std::string::npos)
        throw std::logic_error("console ride: the flat ride's footprint is not as the kit writes it");
      // Skips the five characters of "\n---\n" to reach the row itself.
      bytes.replace(at + 5, frontRow.size(), frontRow);
      bytes += "Info.DownloadedRideNumber\t" + std::to_string(kConsoleRideNumber) + "\n";
      found = true;
    }
    park.content.Put(path, bytes);
  }
  // Folders are copied by name as well, since one without files would otherwise be lost.
  for (const std::string& folder : whole.Folders()) park.game.Folder(folder);
  if (!found) throw std::logic_error("console ride: the kit's park has no flat ride");
  return park;
}

std::filesystem::path ConsoleRidesFolder(const std::filesystem::path& dataFolder) {
  return dataFolder / "assets" / "ps1";
}

}  // namespace kvl::kit
