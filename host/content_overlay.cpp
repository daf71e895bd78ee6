/*
 * Finds add-on rides in content folders laid out as data/levels/world/kind/ride and answers path
 * lookups and folder listings for them. A scan walks the folders in sorted order, reads each
 * ride's ".sam" file and keeps the rides that pass its checks. UseContentRides puts them in a
 * process-wide list and rebuilds the path index from it; ContentRideFolder then looks paths up in
 * the index, and ContentEntries lists folders from the list. The list has no lock, so laying rides
 * must not overlap with lookups. MissingRidesText scans the known mods on its own to name what a
 * park lacks.
 */
#include "host/content_overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "base/small_file.h"
#include "host/language_pack.h"
#include "host/path_index.h"

namespace fs = std::filesystem;

namespace kvl {

namespace {

constexpr int32_t kFirstNumber = 201, kLastNumber = 256;
// Lower case is needed here: these go into ride keys unchanged, and lookups compare keys with
// lowered paths.
constexpr const char* kKinds[] = {"rides", "features", "sideshow"};
constexpr const char* kWhiteSpace = " \t\n\v\f\r";

// The two rides of the sibling game's bonus disk, named when a park needs one of its ride numbers.
constexpr const char* kBonusDiskRides[] = {"Tidal Twister", "Sky Lantern"};

constexpr size_t kMessageLimit = 500;

std::vector<ContentRide>& LaidRides() {
  static std::vector<ContentRide> rides;
  return rides;
}

// Every game file the game opens asks the overlay first, so the laid rides are indexed once, when
// they are laid, by key (the first ride laid wins a key).
content::PathIndex& LaidIndex() {
  static content::PathIndex index;
  return index;
}

// Has to follow each change to the list, since lookups go by the index and listings by the list.
void IndexLaidRides() {
  content::PathIndex& index = LaidIndex();
  index.Clear();
  for (const ContentRide& ride : LaidRides()) index.Add(ride.key, ride.folder);
}

std::vector<ContentMod>& KnownMods() {
  static std::vector<ContentMod> mods;
  return mods;
}

// Case-blind, a prefix first, and plain bytes between names equal case-blind (Data before data).
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string la = Lower(a), lb = Lower(b);
  if (la != lb) return la < lb;
  return a < b;
}

bool Skipped(const std::string& name) { return name.empty() || name[0] == '.'; }

// A read error ends the walk with what was found so far instead of throwing. The sort is more than
// looks: directory order is unspecified, and the order decides which of two clashing rides is
// kept.
std::vector<fs::path> Listed(const fs::path& folder, bool files) {
  std::vector<fs::path> found;
  if (folder.empty()) return found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Skipped(name)) continue;
    // Kept apart from ec, so an entry whose type cannot be read is skipped and the walk goes on.
    std::error_code statusError;
    if (files ? it->is_regular_file(statusError) : it->is_directory(statusError)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return LessNoCase(a.filename().string(), b.filename().string()); });
  return found;
}

std::vector<fs::path> Children(const fs::path& folder) { return Listed(folder, false); }

// Can give more than one path where the host file system tells case apart, for example "Data"
// beside "data".
std::vector<fs::path> ChildrenNoCase(const fs::path& folder, const std::string& name, bool files) {
  std::vector<fs::path> found;
  const std::string wanted = Lower(name);
  for (fs::path& child : Listed(folder, files))
    if (Lower(child.filename().string()) == wanted) found.push_back(std::move(child));
  return found;
}

fs::path ChildNoCase(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> found = ChildrenNoCase(folder, name, true);
  return found.empty() ? fs::path() : found.front();
}

// Tries each spelling at each level and backs out of dead ends: with "Data" lacking "levels" and
// "data" holding it, the search can still succeed through the second.
bool HasFoldersNoCase(const fs::path& folder, const std::vector<std::string>& names, size_t depth) {
  if (depth == names.size()) return true;
  for (const fs::path& child : ChildrenNoCase(folder, names[depth], false))
    if (HasFoldersNoCase(child, names, depth + 1)) return true;
  return false;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// A ride's settings file is a few hundred bytes: one past this is no settings file of a ride.
constexpr uint64_t kSamBytes = 1 << 20;

// The ride's number and name from its ".sam" file; an unreadable or oversized file reads as empty.
void ReadSam(const fs::path& file, int32_t& number, std::string& name) {
  std::string bytes;
  if (!kvl::ReadFileUpTo(file.string(), kSamBytes, bytes)) return;
  std::istringstream in(bytes);
  std::string line;
  // A later line overrides an earlier one with the same word, and a word that is absent leaves its
  // output as the caller set it.
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    const size_t gap = trimmed.find_first_of(kWhiteSpace);
    const std::string word = Lower(trimmed.substr(0, gap));
    const std::string value = gap == std::string::npos ? std::string() : Trim(trimmed.substr(gap));
    if (word == "info.downloadedridenumber") {
      // Read as wide as it is written and held at the ends of the 32-bit range, as a 32-bit read
      // holds it: a number past the range must not come round into the ride numbers.
      const long long read = std::strtoll(value.c_str(), nullptr, 10);
      // For example, 4294967497 is 2^32 + 201: cut to 32 bits it would read as ride 201, but held
      // it is 2147483647 and gets refused later.
      number = static_cast<int32_t>(std::clamp<long long>(read, INT32_MIN, INT32_MAX));
    } else if (word == "info.name") {
      // The length test keeps a lone quote mark from serving as both the opening and the closing
      // one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        name = value.substr(1, value.size() - 2);
      else
        name = value;
    }
  }
}

// The second name a folder such as "_wheel_12" may give its ".sam" file: "_wheel.sam".
std::string SecondSamName(const std::string& ride) {
  // Exactly two underscores, one of them leading: "_big_wheel_12" gives nothing for its third
  // underscore, and "_wheel_" nothing for its lack of digits.
  if (ride.size() <= 1 || ride[0] != '_' || std::count(ride.begin(), ride.end(), '_') != 2) return {};
  const size_t last = ride.rfind('_');
  const std::string digits = ride.substr(last + 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return ride.substr(0, last) + ".sam";
}

void Note(std::vector<std::string>* notes, const std::string& key, const std::string& reason) {
  if (notes) notes->push_back(key + ": " + reason);
}

// Appends one ride folder to target only when it passes all the checks; the first that fails
// leaves a note and ends the work. target already holds the rides accepted earlier, so clashes are
// found across worlds, kinds and content folders alike, and the earlier ride stays.
void HandleRide(const fs::path& world, const char* kind, const fs::path& rideFolder, const fs::path& gameFolder,
                std::vector<std::string>* notes, std::vector<ContentRide>& target) {
  const std::string worldName = world.filename().string();
  const std::string rideName = rideFolder.filename().string();
  ContentRide ride;
  // The key is lowered for lookups, while folder keeps the spelling on disk that opening its files
  // needs.
  ride.key = "data/levels/" + Lower(worldName) + "/" + kind + "/" + Lower(rideName);
  ride.folder = rideFolder;

  fs::path sam = ChildNoCase(rideFolder, rideName + ".sam");
  if (sam.empty()) {
    const std::string second = SecondSamName(rideName);
    if (!second.empty()) sam = ChildNoCase(rideFolder, second);
  }
  if (sam.empty()) return Note(notes, ride.key, "no " + rideName + ".sam");
  ReadSam(sam, ride.number, ride.name);

  if (ride.number < kFirstNumber || ride.number > kLastNumber)
    return Note(notes, ride.key,
                "Info.DownloadedRideNumber " + std::to_string(ride.number) + " is not " +
                    std::to_string(kFirstNumber) + " to " + std::to_string(kLastNumber));
  for (const ContentRide& other : target)
    if (other.number == ride.number)
      return Note(notes, ride.key,
                  "Info.DownloadedRideNumber " + std::to_string(ride.number) + " is " + other.key + "'s too");
  // Reached only when the numbers differ, so this catches one place filled by two folders under
  // different ride numbers.
  for (const ContentRide& other : target)
    if (other.key == ride.key) return Note(notes, ride.key, "another content folder has it");
  if (!gameFolder.empty() && HasFoldersNoCase(gameFolder, {"data", "levels", worldName, kind, rideName}, 0))
    return Note(notes, ride.key, "the game folder has a folder in its place");
  target.push_back(std::move(ride));
}

void ScanContent(const fs::path& contentFolder, const fs::path& gameFolder, std::vector<std::string>* notes,
                 std::vector<ContentRide>& target) {
  if (contentFolder.empty()) return;
  std::vector<fs::path> worlds;
  for (const fs::path& data : ChildrenNoCase(contentFolder, "data", false))
    for (const fs::path& levels : ChildrenNoCase(data, "levels", false)) {
      std::vector<fs::path> found = Children(levels);
      worlds.insert(worlds.end(), found.begin(), found.end());
    }
  // The worlds of all spellings of "data" and "levels" are gathered by now. Each is walked kind by
  // kind in table order, which settles who comes first when two rides share a number.
  for (const fs::path& world : worlds)
    for (const char* kind : kKinds)
      for (const fs::path& kindFolder : ChildrenNoCase(world, kind, false))
        for (const fs::path& rideFolder : Children(kindFolder))
          HandleRide(world, kind, rideFolder, gameFolder, notes, target);
}

std::string Count(size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string JoinAnd(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Three texts join as "a, b and c"; a single one stands alone, and none gives an empty string.
    if (i > 0) joined += i + 1 == texts.size() ? " and " : ", ";
    joined += texts[i];
  }
  return joined;
}

std::string OneRideText(MissingRidesPlace place, uint32_t number) {
  // advice is left without an ending so that each place can finish the sentence in its own way.
  std::string text, advice;
  if (number >= 5000 && number <= 7999) {
    text = "This park needs a Brackwell ride this game hasn't got (ride number " + std::to_string(number) +
           "), most likely one of the Rollmark Bonus Disk's: " + kBonusDiskRides[0] + " or " + kBonusDiskRides[1] +
           ". ";
    advice = "Add the Bonus Disk in the launcher";
  } else {
    text = "This park needs a ride this game hasn't got (ride number " + std::to_string(number) + "). ";
    advice = "Turn on or import the rides it was built with in the launcher";
  }
  switch (place) {
    case MissingRidesPlace::Visit: return text + advice + " to visit it.";
    case MissingRidesPlace::Load: return text + advice + " to load it.";
    case MissingRidesPlace::Kept: return text + "It has been kept as it was. " + advice + ", then play it again.";
  }
  return text;
}

}  // namespace

// Fills a list of its own, so looking into a folder does not disturb the rides already laid.
std::vector<ContentRide> FindContentRides(const fs::path& contentFolder, const fs::path& gameFolder,
                                          std::vector<std::string>* notes) {
  std::vector<ContentRide> rides;
  ScanContent(contentFolder, gameFolder, notes, rides);
  return rides;
}

size_t UseContentRides(const std::vector<fs::path>& contentFolders, const fs::path& gameFolder,
                       std::vector<std::string>* notes) {
  std::vector<ContentRide>& rides = LaidRides();
  rides.clear();
  // Empties the index along with the list, so the old rides are no longer found while the folders
  // are read.
  IndexLaidRides();
  // The folders add to one list, so an earlier folder wins a number or a key over a later one.
  for (const fs::path& folder : contentFolders) ScanContent(folder, gameFolder, notes, rides);
  IndexLaidRides();
  return rides.size();
}

const std::vector<ContentRide>& ContentRides() { return LaidRides(); }

fs::path ContentRideFolder(const std::vector<std::string>& parts, std::vector<std::string>& rest) {
  rest.clear();
  const content::PathIndex& index = LaidIndex();
  if (index.Empty() || parts.empty()) return {};
  // One buffer a thread, so a lookup allocates nothing once it has grown.
  thread_local std::string prefix;
  prefix.clear();
  // Grows the path by one part a turn and looks up each prefix. With the key
  // "data/levels/jungle/rides/wheel", the path "Data/Levels/Jungle/rides/Wheel/a.tga" matches at
  // its fifth part and leaves "a.tga" in rest. A path that ends at the ride's folder leaves rest
  // empty.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) prefix += '/';
    for (char c : parts[i]) prefix += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (index.PastEveryKey(prefix.size())) break;
    if (const fs::path* found = index.Find(prefix)) {
      rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(i + 1), parts.end());
      return *found;
    }
  }
  return {};
}

std::vector<DirEntry> ContentEntries(const std::string& folder) {
  std::vector<DirEntry> entries;
  const std::vector<ContentRide>& rides = LaidRides();
  if (rides.empty()) return entries;
  std::string normal;
  // Slash, colon and backslash count as one separator, runs are folded and leading ones dropped:
  // "Data:\Levels\" comes out as "data/levels".
  for (char c : Lower(folder)) {
    if (c == '/' || c == ':' || c == '\\') {
      if (!normal.empty() && normal.back() != '/') normal += '/';
    } else {
      normal += c;
    }
  }
  if (!normal.empty() && normal.back() == '/') normal.pop_back();
  // The closing slash keeps a folder named "jun" from matching the keys under "jungle".
  const std::string prefix = normal.empty() ? std::string() : normal + "/";
  for (const ContentRide& ride : rides) {
    if (ride.key.size() <= prefix.size() || ride.key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string tail = ride.key.substr(prefix.size());
    const size_t slash = tail.find('/');
    // For "data/levels/jungle", the key "data/levels/jungle/rides/wheel" leaves the tail
    // "rides/wheel" and adds "rides". For "data/levels/jungle/rides" the tail is "wheel", the ride
    // itself, and its name is taken as the disk spells it.
    const std::string name = slash == std::string::npos ? ride.folder.filename().string() : tail.substr(0, slash);
    const std::string lowered = Lower(name);
    if (std::any_of(entries.begin(), entries.end(), [&](const DirEntry& e) { return Lower(e.name) == lowered; }))
      continue;
    DirEntry entry;
    entry.name = name;
    entry.folder = true;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return LessNoCase(a.name, b.name); });
  return entries;
}

void KnowContentMods(const std::vector<ContentMod>& mods) { KnownMods() = mods; }

// A nonzero rideType asks about that one ride, and rides is not read. Otherwise rides is a field
// of 256 bits, so it must hold 32 bytes; null skips the reading.
std::string MissingRidesText(const uint8_t* rides, MissingRidesPlace place, uint32_t rideType) {
  if (rideType != 0) return OneRideText(place, rideType);

  const std::vector<ContentMod>& mods = KnownMods();
  std::vector<std::vector<ContentRide>> provided;
  // The empty game folder turns off the test for a folder in the ride's place, so such rides can
  // still be named. provided keeps the order of mods, as names does, and one index serves all
  // three.
  for (const ContentMod& mod : mods) provided.push_back(FindContentRides(mod.folder, {}, nullptr));

  size_t saffron = 0, console = 0;
  std::vector<std::vector<std::string>> names(mods.size());
  for (int32_t number = 1; rides && number <= kLastNumber; ++number) {
    // Ride 201 is bit 200, the lowest bit of byte 25.
    const int32_t bit = number - 1;
    if (!(rides[bit / 8] & (1u << (bit % 8)))) continue;
    if (number < kFirstNumber) {
      ++saffron;
      continue;
    }
    bool found = false;
    // The first mod that holds the number takes it, so a ride found in two mods is named once.
    for (size_t m = 0; m < mods.size() && !found; ++m)
      for (const ContentRide& ride : provided[m])
        if (ride.number == number) {
          names[m].push_back(ride.name.empty() ? "ride " + std::to_string(number) : ride.name);
          found = true;
          break;
        }
    if (!found) ++console;
  }

  std::vector<std::string> items;
  if (saffron != 0) items.push_back(Count(saffron, "Saffron Edition ride"));
  for (size_t m = 0; m < mods.size(); ++m) {
    if (names[m].empty()) continue;
    // Shows at most four names a mod: six become "a, b, c, d and 2 more".
    std::vector<std::string> shown(names[m].begin(), names[m].begin() + std::min<size_t>(names[m].size(), 4));
    if (names[m].size() > 4) shown.push_back(std::to_string(names[m].size() - 4) + " more");
    items.push_back(JoinAnd(shown) + " (" + mods[m].name + ")");
  }
  if (console != 0) items.push_back(Count(console, "ride") + " made from a PlayStation disc");

  std::string text = "This park needs rides this game hasn't got: " + JoinAnd(items) + ". ";
  switch (place) {
    case MissingRidesPlace::Visit: text += "Turn those rides on in the launcher to visit it."; break;
    case MissingRidesPlace::Load: text += "Turn those rides on in the launcher to load it."; break;
    case MissingRidesPlace::Kept:
      text += "It has been kept as it was. Turn those rides on in the launcher, then play it again.";
      break;
  }
  // 497 bytes and three dots make exactly the limit.
  if (text.size() > kMessageLimit) text = text.substr(0, kMessageLimit - 3) + "...";
  return text;
}

}  // namespace kvl
