/*
 * Turns a PlayerProfile into the files of a local player's folder. WritePlayerProfile checks the
 * slot and name, empties the folder, makes the subfolders, then writes the master save from
 * MasterSaveFile beside the address book and outbox index. The save has no field tags, so the
 * order of the writes in MasterSaveFile is the format.
 */
#include "tests/kit/player_profile.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace {

// A theme's record: six local tickets, four awards with their scores, the two sign lines of 33
// units side by side, the name-changed and research-completed flags.
constexpr size_t kThemeRecordBytes = 6 + 4 * (1 + 4) + 33 * (2 + 2) + 1 + 1;

// Eight bytes: the flag widened to four with zeros, then the volume. On at 80 gives 01 00 00 00 50
// 00 00 00.
void PutVolume(std::string& out, const PlayerProfile::Volume& v) {
  out.push_back(static_cast<char>(v.on));
  out.append(3, '\0');
  Put32(out, static_cast<uint32_t>(v.volume));
}

}  // namespace

std::string MasterSaveFile(const PlayerProfile& p) {
  std::string out;
  Put32(out, 12);
  out.append(4, '\0');  // the global awards' tickets
  out.append(2, '\0');  // the secret tickets
  Put32(out, 0);        // tickets spent
  Put32(out, 0);        // extra keys
  out.push_back(static_cast<char>(p.easyMode));
  out.push_back(static_cast<char>(p.swearFilter));
  out.push_back(static_cast<char>(p.firstTimePlayer));
  // Sorted and stripped of duplicates on a copy before the count is written, so the count matches
  // the records that follow.
  std::vector<std::string> themes = p.themes;
  std::sort(themes.begin(), themes.end());
  themes.erase(std::unique(themes.begin(), themes.end()), themes.end());
  Put32(out, static_cast<uint32_t>(themes.size()));
  for (const std::string& theme : themes) {
    Put32(out, static_cast<uint32_t>(theme.size()));
    out += theme;
    // 6 + 20 + 132 + 2 = 160 zero bytes.
    out.append(kThemeRecordBytes, '\0');
  }
  for (const PlayerProfile::Volume* v : {&p.sfx, &p.music, &p.speech, &p.movie}) PutVolume(out, *v);
  for (uint8_t flag : {p.advisor, p.tutorial, p.tooltips, p.confirmDelete, p.rmbScroll, p.rmbCancel, p.isometric})
    out.push_back(static_cast<char>(flag));
  // The same treatment as the themes: {5, 3, 5} is written as count 2, then 3 and 5.
  std::vector<uint16_t> rides = p.boughtRides;
  std::sort(rides.begin(), rides.end());
  rides.erase(std::unique(rides.begin(), rides.end()), rides.end());
  Put32(out, static_cast<uint32_t>(rides.size()));
  for (uint16_t ride : rides) Put16(out, ride);
  return out;
}

std::filesystem::path WritePlayerProfile(const std::filesystem::path& usersFolder, const PlayerProfile& p) {
  namespace fs = std::filesystem;
  // Checked before anything is deleted, so a bad profile leaves the disk untouched.
  if (p.slot < 1 || p.slot > 4 || p.name.empty()) throw std::runtime_error("kit: no player slot " + std::to_string(p.slot));
  const fs::path folder = usersFolder / (std::to_string(p.slot) + p.name);
  // Whatever the folder held is lost, including files of an earlier run.
  fs::remove_all(folder);
  fs::create_directories(folder / "outbox");
  for (const std::string& theme : p.themes) fs::create_directories(folder / theme);
  std::vector<std::string> addresses = p.addressBook;
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  std::string book;
  for (const std::string& address : addresses) book += address + "\n";
  // The outbox's index: the queue, the delete list and the send list, all empty.
  const std::pair<fs::path, std::string> files[] = {
      {"gms.dat", MasterSaveFile(p)}, {"addrbook.dat", book}, {fs::path("outbox") / "outbox.dat", "\n\n"}};
  for (const auto& [name, bytes] : files) {
    // Binary mode keeps "\n" a single byte on Windows. The flush below also catches a failed open,
    // since the stream stays in its failed state.
    std::ofstream out(folder / name, std::ios::binary);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("kit: cannot write " + (folder / name).string());
  }
  return folder;
}

std::filesystem::path UsersFolder(const std::filesystem::path& dataFolder, Edition edition) {
  return dataFolder / "saves" / assets::EditionName(edition) / "save" / "users";
}

}  // namespace kvl::kit
