/*
 * Turns game paths into ride keys and collects the keys of the rides that get a badge.
 * UseRideBadges drives it: it sets the switch, empties both badge lists and, when on, refills
 * them. Bonus rides are looked up in the game folder ignoring case, while content rides are
 * matched by the leading parts of their folder. Both results pass through RideKey, so that exact
 * comparison of keys works later.
 */
#include "content/ride_badges.h"

#include <algorithm>

#include "host/language_pack.h"

uint8_t gPortRideBadges = 0;
std::vector<std::string> gRideBadgeSaffron, gRideBadgePs1;
std::vector<std::string> gPs1SaveRepairRides, gPs1PickRotationRides;

namespace fs = std::filesystem;

namespace kvl {

namespace {

// A lexically normal path's parts, empty ones (a trailing separator) left out.
std::vector<std::string> PartsOf(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.lexically_normal())
    if (!part.empty()) parts.push_back(part.string());
  return parts;
}

}  // namespace

// Runs of separators become one slash and leading ones vanish, so "\Rides\\Foo.WAD" gives
// "rides/foo".
std::string RideKey(const std::string& path) {
  std::string key;
  for (char c : path) {
    if (c == '/' || c == '\\' || c == ':') {
      if (!key.empty() && key.back() != '/') key += '/';
    } else {
      key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".wad") == 0) key.resize(key.size() - 4);
  return key;
}

bool HasIgnoringCase(const fs::path& folder, const std::string& relative, uint64_t pos) {
  if (pos >= relative.size()) return true;
  const size_t start = relative.find_first_not_of('/', pos);
  if (start == std::string::npos) return true;
  size_t next = relative.find('/', start);
  if (next == std::string::npos) next = relative.size();
  const std::string part = relative.substr(start, next - start);
  std::error_code ec;
  // A part found as written can still lead nowhere further down, so the search goes on to siblings
  // that differ only in case.
  if (fs::exists(folder / part, ec) && HasIgnoringCase(folder / part, relative, next)) return true;
  const std::string lowered = Lower(part);
  fs::directory_iterator it(folder, ec);
  // With the error code, a missing or unreadable folder ends the loop and counts as not found
  // instead of throwing.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != part.size() || name == part || Lower(name) != lowered) continue;
    if (HasIgnoringCase(it->path(), relative, next)) return true;
  }
  return false;
}

std::vector<std::string> SaffronExtraRideKeys(const std::vector<SaffronRide>& rides, const fs::path& gameFolder) {
  std::vector<std::string> keys;
  // Without a game folder each ride would look absent, so none is listed.
  if (gameFolder.empty()) return keys;
  for (const SaffronRide& ride : rides) {
    if (ride.fileName.empty()) continue;
    const std::string relative = ride.folderKey + "/" + ride.fileName;
    if (!HasIgnoringCase(gameFolder, relative, 0)) keys.push_back(RideKey(relative));
  }
  return keys;
}

std::vector<std::string> ContentRideKeys(const std::vector<ContentRide>& rides, const std::vector<fs::path>& folders) {
  std::vector<std::string> keys;
  for (const ContentRide& ride : rides) {
    if (ride.key.empty()) continue;
    const std::vector<std::string> rideParts = PartsOf(ride.folder);
    for (const fs::path& folder : folders) {
      const std::vector<std::string> parts = PartsOf(folder);
      if (parts.empty() || parts.size() > rideParts.size()) continue;
      // Compares whole path parts, so a folder "ride" does not match "rides". The break below
      // keeps a ride in two overlapping folders from being listed twice.
      if (std::equal(parts.begin(), parts.end(), rideParts.begin())) {
        keys.push_back(RideKey(ride.key));
        break;
      }
    }
  }
  return keys;
}

void UseRideBadges(bool on, const fs::path& gameFolder, const std::vector<fs::path>& badgeFolders) {
  gPortRideBadges = on ? 1 : 0;
  gRideBadgeSaffron.clear();
  gRideBadgePs1.clear();
  if (!on) return;
  gRideBadgeSaffron = SaffronExtraRideKeys(SaffronRides(), gameFolder);
  gRideBadgePs1 = ContentRideKeys(ContentRides(), badgeFolders);
}

}  // namespace kvl
