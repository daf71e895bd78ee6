/*
 * Writes small ride fixtures to disk, either as a content folder's ride or as a bonus CD. Both go
 * through one helper that makes parent folders, replaces an existing file and throws if the bytes
 * cannot be written.
 */
#include "tests/kit/content_rides.h"

#include <fstream>
#include <stdexcept>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::kit {

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  // The error code is not looked at: if the folder is missing, the stream fails to open and the
  // check after flush throws.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("kit: cannot write " + path.string());
}

}  // namespace

std::string ContentRideSam(int number, const std::string& name) {
  std::string text = "Info.DownloadedRideNumber " + std::to_string(number) + "\n";
  if (!name.empty()) text += "info.name \"" + name + "\"\n";
  return text;
}

fs::path WriteContentRide(const fs::path& contentFolder, const KitContentRide& ride) {
  const fs::path folder = contentFolder / "data" / "levels" / ride.world / ride.kind / ride.ride;
  WriteBytes(folder / (ride.samName.empty() ? ride.ride + ".sam" : ride.samName), ContentRideSam(ride.number, ride.name));
  // Written after the ".sam", so an entry of the same name replaces it.
  for (const auto& [name, bytes] : ride.files) WriteBytes(folder / name, bytes);
  return folder;
}

void WriteBonusCd(const fs::path& cd, const std::vector<KitBonusRide>& rides, bool list) {
  std::string config;
  for (const KitBonusRide& ride : rides) {
    const std::vector<uint8_t> wad =
        assets::BuildBkwWad({{ride.member, std::vector<uint8_t>(ride.fileName.begin(), ride.fileName.end())}});
    WriteBytes(cd / ride.fileName, std::string(wad.begin(), wad.end()));
    config += ride.fileName + "\r\n" + ride.folder + "\r\n";
  }
  // Without list, a "RideConfig.txt" already in the folder stays there.
  if (list) WriteBytes(cd / "RideConfig.txt", config);
}

}  // namespace kvl::kit
