/*
 * Lays ride files from a CD folder over the game's own folders without copying them.
 * UseSaffronRides takes the disc's list, or the built-in table if there is none, finds the files
 * on the host and rebuilds the overlay and its index. SaffronRideHostPath then answers single
 * lookups from the index, while SaffronRideEntries builds folder listings from the overlay. Both
 * share state held in function-local statics, so the index has to be rebuilt whenever the overlay
 * changes.
 */
#include "host/saffron_rides.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/game_paths.h"
#include "host/language_pack.h"
#include "host/path_index.h"

namespace fs = std::filesystem;

namespace kvl::assets {

// Each row is a file name, then its folder key. The keys skip FolderKey on their way to the
// overlay, so they have to be written in its form: lower case, single slashes, none at the ends.
const SaffronRideRow kSaffronRideTable[35] = {
    {"_cards_19.wad", "data/levels/fantasy/features"},   {"_coin_20.wad", "data/levels/fantasy/features"},
    {"_crayon_21.wad", "data/levels/fantasy/features"},  {"_sweet_22.wad", "data/levels/fantasy/features"},
    {"_acorn_23.wad", "data/levels/fantasy/rides"},      {"_bumpers_25.wad", "data/levels/fantasy/rides"},
    {"_flyfoun_39.wad", "data/levels/fantasy/rides"},    {"_puzzle_24.wad", "data/levels/fantasy/sideshow"},
    {"_finger_15.wad", "data/levels/hallow/features"},   {"_monhand_16.wad", "data/levels/hallow/features"},
    {"_tentacl_14.wad", "data/levels/hallow/features"},  {"_trident_17.wad", "data/levels/hallow/features"},
    {"_bellt_10.wad", "data/levels/hallow/rides"},       {"_devil_18.wad", "data/levels/hallow/rides"},
    {"_hhouse_11.wad", "data/levels/hallow/rides"},      {"_shakey_12.wad", "data/levels/hallow/rides"},
    {"_shooter_13.wad", "data/levels/hallow/sideshow"},  {"_bushiii_2.wad", "data/levels/jungle/features"},
    {"_bushiv_3.wad", "data/levels/jungle/features"},    {"_gidol_5.wad", "data/levels/jungle/features"},
    {"_rattle_6.wad", "data/levels/jungle/features"},    {"_dizzyd_8.wad", "data/levels/jungle/rides"},
    {"_king_7.wad", "data/levels/jungle/rides"},         {"_manic_9.wad", "data/levels/jungle/rides"},
    {"_snake_1.wad", "data/levels/jungle/rides"},        {"_morpher_27.wad", "data/levels/space/features"},
    {"_obelisk_28.wad", "data/levels/space/features"},   {"_pulsar_29.wad", "data/levels/space/features"},
    {"_robosta_30.wad", "data/levels/space/features"},   {"_tower_31.wad", "data/levels/space/features"},
    {"_gforce_35.wad", "data/levels/space/rides"},       {"_whirli_36.wad", "data/levels/space/rides"},
    {"_wormhol_33.wad", "data/levels/space/rides"},      {"_rshoot_37.wad", "data/levels/space/sideshow"},
    {"_strengt_34.wad", "data/levels/space/sideshow"},
};

}  // namespace kvl::assets

namespace kvl {

namespace {

// Holds the carriage return too, so lines ending in CR LF are trimmed to their text.
constexpr const char* kWhiteSpace = " \t\n\v\f\r";

std::vector<SaffronRide>& LaidRides() {
  static std::vector<SaffronRide> rides;
  return rides;
}

// Every game file the game opens asks the overlay first, so the laid rides are indexed once, when
// they are laid, by "folder key/lower-case file name".
content::PathIndex& LaidIndex() {
  static content::PathIndex index;
  return index;
}

void IndexLaidRides() {
  content::PathIndex& index = LaidIndex();
  index.Clear();
  for (const SaffronRide& ride : LaidRides()) index.Add(ride.folderKey + "/" + Lower(ride.fileName), ride.hostFile);
}

// Appends in place to avoid a temporary string. It has to fold letters as Lower does, because the
// index keys were made with Lower and a difference would make lookups miss.
void AppendLower(std::string& to, const std::string& text) {
  for (char c : text) to += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Turns the three separators into single slashes and drops them at both ends:
// ":Data:Levels//Jungle/" becomes "data/levels/jungle".
std::string FolderKey(const std::string& text) {
  std::string key;
  for (char c : Lower(text)) {
    if (c == '/' || c == '\\' || c == ':') {
      if (!key.empty() && key.back() != '/') key += '/';
    } else {
      key += c;
    }
  }
  if (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool IsRegular(const fs::path& path) {
  std::error_code ec;
  // The error code form makes a missing or unreadable path count as false instead of throwing.
  return fs::is_regular_file(path, ec);
}

// Tries the exact name first, then scans the folder ignoring case, for hosts whose file systems
// tell case apart. An empty path means no match or a folder that could not be read.
fs::path ChildNoCase(const fs::path& folder, const std::string& name) {
  if (IsRegular(folder / name)) return folder / name;
  const std::string wanted = Lower(name);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    if (!it->is_regular_file(statusError)) continue;
    if (Lower(it->path().filename().string()) == wanted) return it->path();
  }
  return {};
}

// The list file comes from a disc the player dropped, and its lines become paths under the CD
// folder and game-path keys: only a plain file name and a folder without "." or ".." parts are taken.
bool PlainFileName(const std::string& name) {
  // Refusing a leading dot covers "." and ".." along with hidden names.
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\:") == std::string::npos;
}

bool PlainFolderKey(const std::string& key) {
  if (key.empty()) return false;
  size_t start = 0;
  // Whole parts are compared, so "a/../b" is refused while "a/..b" passes. After the last part
  // start becomes size + 1, which ends the loop.
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string::npos) end = key.size();
    const std::string part = key.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool LessNoCase(const DirEntry& a, const DirEntry& b) { return Lower(a.name) < Lower(b.name); }

}  // namespace

// Lines pair up as a file name, then its folder; blank lines are skipped and a lone "x" discards a
// waiting name. "_king_7.wad" followed by "Data:Levels:Jungle:Rides" gives one ride with the key
// "data/levels/jungle/rides". A name left without a folder at the end is dropped, and hostFile
// stays empty for UseSaffronRides to fill.
std::vector<SaffronRide> ParseRideConfig(const std::string& text) {
  std::vector<SaffronRide> rides;
  std::string pending;
  bool hasPending = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(kWhiteSpace) - first + 1);
    if (Lower(line) == "x") {
      hasPending = false;
      continue;
    }
    if (!hasPending) {
      pending = line;
      hasPending = true;
    } else {
      rides.push_back({FolderKey(line), pending, {}});
      hasPending = false;
    }
  }
  return rides;
}

std::vector<SaffronRide> BuiltInSaffronRides() {
  std::vector<SaffronRide> rides;
  for (const assets::SaffronRideRow& row : assets::kSaffronRideTable) rides.push_back({row.folderKey, row.fileName, {}});
  return rides;
}

// Replaces whatever was laid before and answers how many rides are laid now. An empty folder path
// simply removes the overlay.
uint64_t UseSaffronRides(const fs::path& cdFolder, uint64_t* missing) {
  std::vector<SaffronRide>& overlay = LaidRides();
  overlay.clear();
  // Done before the early returns below, so lookups cannot still find rides of the previous
  // folder.
  IndexLaidRides();
  if (missing) *missing = 0;
  if (cdFolder.empty()) return 0;

  std::vector<SaffronRide> listed;
  if (const fs::path list = ChildNoCase(cdFolder, "RideConfig.txt"); !list.empty()) {
    // The list names a few dozen rides in a few kilobytes: what lies past its first megabyte is
    // no ride list of the disc's, and is not read.
    constexpr std::streamsize kMaxListBytes = std::streamsize{1} << 20;
    std::ifstream in(list, std::ios::binary);
    std::string text;
    if (in) {
      text.resize(static_cast<size_t>(kMaxListBytes));
      in.read(text.data(), kMaxListBytes);
      // Cuts the buffer to the bytes read, or zero bytes would be parsed as part of the last line.
      text.resize(static_cast<size_t>(in.gcount()));
    }
    listed = ParseRideConfig(text);
  } else {
    std::error_code ec;
    // Without this check a folder that does not exist would have the whole built-in table counted
    // as missing.
    if (!fs::is_directory(cdFolder, ec)) return 0;
    listed = BuiltInSaffronRides();
  }

  for (SaffronRide& ride : listed) {
    // Refused lines are passed over without being counted as missing.
    if (!PlainFolderKey(ride.folderKey) || !PlainFileName(ride.fileName)) continue;
    ride.hostFile = ChildNoCase(cdFolder, ride.fileName);
    if (ride.hostFile.empty()) {
      if (missing) ++*missing;
      continue;
    }
    const std::string lowered = Lower(ride.fileName);
    // The first ride under a folder and name wins, as in PathIndex::Add; without this the count
    // and the folder listing would include files that lookups cannot reach.
    const bool held = std::any_of(overlay.begin(), overlay.end(), [&](const SaffronRide& r) {
      return r.folderKey == ride.folderKey && Lower(r.fileName) == lowered;
    });
    if (!held) overlay.push_back(std::move(ride));
  }
  IndexLaidRides();
  return overlay.size();
}

// The reference stays good, but the next UseSaffronRides changes what it shows.
const std::vector<SaffronRide>& SaffronRides() { return LaidRides(); }

fs::path SaffronRideHostPath(const std::vector<std::string>& parts) {
  const content::PathIndex& index = LaidIndex();
  if (index.Empty() || parts.empty()) return {};
  // One buffer a thread, so a lookup allocates nothing once it has grown.
  thread_local std::string lookup;
  // Clearing keeps the buffer's capacity. The parts are joined with slashes to match the index
  // keys, so "Data", "X.wad" looks up "data/x.wad".
  lookup.clear();
  for (const std::string& part : parts) {
    if (!lookup.empty()) lookup += '/';
    AppendLower(lookup, part);
  }
  const fs::path* found = index.Find(lookup);
  return found ? *found : fs::path();
}

// Lists the rides directly in the folder and the next folder level on the way to deeper ones. For
// "data/levels", a ride in "data/levels/jungle/rides" adds the folder "jungle". An empty key has
// an empty prefix, so the top level shows the first part of the ride folders.
std::vector<DirEntry> SaffronRideEntries(const std::string& folder) {
  std::vector<DirEntry> entries;
  const std::vector<SaffronRide>& overlay = LaidRides();
  if (overlay.empty()) return entries;
  const std::string key = FolderKey(folder);
  const std::string prefix = key.empty() ? std::string() : key + "/";
  for (const SaffronRide& ride : overlay) {
    DirEntry entry;
    if (ride.folderKey == key) {
      entry.name = ride.fileName;
      std::error_code ec;
      const uintmax_t size = fs::file_size(ride.hostFile, ec);
      // A file whose size cannot be read is still listed, with size 0.
      entry.size = ec ? 0 : size;
      entry.time = FileTimeOf(ride.hostFile);
    } else if (ride.folderKey.compare(0, prefix.size(), prefix) == 0) {
      const size_t end = ride.folderKey.find('/', prefix.size());
      entry.name = ride.folderKey.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
      entry.folder = true;
      const std::string lowered = Lower(entry.name);
      // Several rides can lie below the same folder, which is to appear once.
      if (std::any_of(entries.begin(), entries.end(), [&](const DirEntry& e) { return Lower(e.name) == lowered; }))
        continue;
    } else {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), LessNoCase);
  return entries;
}

}  // namespace kvl
