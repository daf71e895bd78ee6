#include "host/game_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "base/config.h"
#include "host/code_pages.h"
#include "host/content_overlay.h"
#include "host/content_overlays.h"
#include "host/language_pack.h"
#include "host/saffron_rides.h"
#include "host/tessel_system.h"

namespace fs = std::filesystem;

namespace kvl {

thread_local bool gWithoutPacks = false;

namespace {

bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// A name that stays one entry of the folder it is joined to.
bool SafeHostName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !HasControlByte(name);
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

bool IsRegular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Whether the path, with every link resolved, lies under the root; links may not lead out.
bool Inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  return std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end()).first == base.end();
}

bool BeginsWithNoCase(const std::string& path, const char* prefix) {
  const std::string head(prefix);
  return path.size() >= head.size() && EqualNoCase(path.substr(0, head.size()), head);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Which further condition an extension needs before an asset pack may replace the file.
enum class PackRule { kAlways, kSoundBank, kLanguageFolder, kLipSync };

struct PackExtension {
  const char* extension;
  PackRule rule;
};

constexpr PackExtension kPackExtensions[] = {
    {".tga", PackRule::kAlways},         {".wct", PackRule::kAlways},         {".ani", PackRule::kAlways},
    {".cur", PackRule::kAlways},         {".sf2", PackRule::kAlways},         {".ttf", PackRule::kAlways},
    {".wm4", PackRule::kAlways},         {".mov", PackRule::kAlways},         {".sdt", PackRule::kSoundBank},
    {".map", PackRule::kSoundBank},      {".str", PackRule::kLanguageFolder}, {".txt", PackRule::kLanguageFolder},
    {".md2", PackRule::kLanguageFolder}, {".dat", PackRule::kLanguageFolder}, {".lip", PackRule::kLipSync},
};

// Whole files a pack may replace whatever their extension.
constexpr const char* kPackFiles[] = {"data/global/speech/lips.wad", "data/ui.wad"};

constexpr const char* kSoundBankLevelFolders[] = {"sound", "music", "speech"};

bool PackRulePasses(PackRule rule, const std::string& folder) {
  switch (rule) {
    case PackRule::kAlways:
      return true;
    case PackRule::kSoundBank:
      return IsSoundBankFolder(folder);
    case PackRule::kLanguageFolder: {
      const std::string prefix = "data/language/";
      return folder.size() >= 15 && folder.compare(0, prefix.size(), prefix) == 0 &&
             folder.find('/', prefix.size()) == std::string::npos;
    }
    case PackRule::kLipSync:
      return folder.size() > 12 && EndsWith(folder, "/speech/lips") &&
             IsSoundBankFolder(folder.substr(0, folder.size() - 5));
  }
  return false;
}

}  // namespace

PathParts SplitGamePath(const std::string& gamePath) {
  size_t start = 0;
  if (BeginsWithNoCase(gamePath, kProjectDirMac))
    start = std::char_traits<char>::length(kProjectDirMac);
  else if (BeginsWithNoCase(gamePath, kRemoteDirMac))
    start = std::char_traits<char>::length(kRemoteDirMac);

  PathParts parts;
  std::string part;
  auto finish = [&] {
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  };
  for (size_t i = start; i < gamePath.size(); ++i) {
    const char c = gamePath[i];
    if (IsGameLeadByte(static_cast<uint8_t>(c)) && i + 1 < gamePath.size()) {
      part += c;
      part += gamePath[++i];  // a trail byte is never a separator
    } else if (IsSeparator(c)) {
      finish();
    } else {
      part += c;
    }
  }
  finish();
  return parts;
}

std::string JoinParts(const PathParts& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += '/';
    joined += parts[i];
  }
  return joined;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    if (IsGameLeadByte(static_cast<uint8_t>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      // The "C" locale's tolower: ASCII letters only.
      const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
      if (fold(a[i]) != fold(b[i])) return false;
      ++i;
    }
  }
  return true;
}

bool SafeParts(const PathParts& parts) {
  return std::none_of(parts.begin(), parts.end(),
                      [](const std::string& part) { return part == ".." || HasControlByte(part); });
}

namespace {

bool IsAsciiName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The folder's path and one entry name, as the path library would join them. The walk below builds
// its paths as plain text: a level resolves hundreds of files, and a path object splits itself into
// components on every join.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined += folder;
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// Whether the entry is there, and whether it is a link; a link counts only when it leads somewhere.
bool Present(const std::string& path, bool& link) {
  struct stat own;
  if (lstat(path.c_str(), &own) != 0) return false;
  link = S_ISLNK(own.st_mode);
  struct stat target;
  return !link || stat(path.c_str(), &target) == 0;
}

struct ListedEntry {
  std::string name;
  bool link;
};

// One folder's entries in the order the host lists them, and where each exact name sits.
struct Listing {
  bool read = false;
  std::vector<ListedEntry> entries;
  std::unordered_map<std::string, size_t> at;
};

struct Listings {
  int depth = 0;
  uint64_t generation = 0;
  std::unordered_map<std::string, Listing> folders;
};

std::atomic<uint64_t> gListingGeneration{0};
thread_local Listings gListings;
// Writing lookups always look at the disc: they run just before the change they prepare.
thread_local bool gListingsPaused = false;

// Whether a listed entry is a link: the listing says so, or (on a file system that does not) the
// entry's own status.
bool ListedLink(const dirent& entry, const std::string& path) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  struct stat own;
  return lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
}

// The folder's listing while a scope lives on this thread; null otherwise or when it cannot be read.
const Listing* ListingOf(const std::string& folder) {
  if (gListings.depth == 0 || gListingsPaused) return nullptr;
  const uint64_t generation = gListingGeneration.load(std::memory_order_acquire);
  if (gListings.generation != generation) {
    gListings.folders.clear();
    gListings.generation = generation;
  }
  Listing& listing = gListings.folders[folder];
  if (listing.read) return &listing;
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) {
    gListings.folders.erase(folder);  // looked at entry by entry instead
    return nullptr;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.entries.push_back({name, ListedLink(*entry, Joined(folder, name))});
    listing.at.emplace(name, listing.entries.size() - 1);
  }
  closedir(dir);
  listing.read = true;
  return &listing;
}

// The entry of a listing whose name is the given one letter case aside; empty when there is none.
std::string FindListedSpeltOtherwise(const Listing& listing, const std::string& folder, const std::string& name,
                                     bool& link) {
  for (const ListedEntry& entry : listing.entries) {
    if (EqualNoCase(GameNameOf(entry.name), name)) {
      link = entry.link;
      return Joined(folder, entry.name);
    }
  }
  link = false;
  return {};
}

// The same answer as the walk below, from the folder's listing.
std::string FindListedChild(const Listing& listing, const std::string& folder, const std::string& name,
                            const std::string& host, bool& link) {
  auto present = [&](const std::string& entry) {
    const auto it = listing.at.find(entry);
    if (it == listing.at.end()) return false;
    link = listing.entries[it->second].link;
    struct stat target;
    return !link || stat(Joined(folder, entry).c_str(), &target) == 0;
  };
  if (present(host)) return Joined(folder, host);
  link = false;
  if (host != name && present(name)) return Joined(folder, name);
  return FindListedSpeltOtherwise(listing, folder, name, link);
}

// The entry of the folder whose name is the given one letter case aside, read off the folder itself;
// empty when there is none. The listing is read with the directory calls themselves, without the path
// library's extra calls and objects per entry: a cache folder holds an entry per ride.
std::string FindSpeltOtherwise(const std::string& folder, const std::string& name, bool& link) {
  link = false;
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const char* entryName = entry->d_name;
    if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
    if (!EqualNoCase(GameNameOf(fs::path(entryName)), name)) continue;
    found = Joined(folder, entryName);
    link = ListedLink(*entry, found);
    break;
  }
  closedir(dir);
  return found;
}

// The child of the folder the name stands for (letter case aside), and whether it is a link; empty
// when there is none. One status call when the name is spelt as on the disc. A writing lookup may
// give the folder's listing (read while nothing changed it through the file layer) to find another
// spelling in, instead of the folder itself.
std::string FindChildEntry(const std::string& folder, const std::string& name, bool& link,
                           const Listing* spellings = nullptr) {
  link = false;
  if (!SafeHostName(name)) return {};
  const std::string host = IsAsciiName(name) ? name : HostNameOf(name).native();
  if (!SafeHostName(host)) return {};
  if (const Listing* listing = ListingOf(folder)) return FindListedChild(*listing, folder, name, host, link);
  if (std::string path = Joined(folder, host); Present(path, link)) return path;
  link = false;
  if (host != name) {
    if (std::string path = Joined(folder, name); Present(path, link)) return path;
    link = false;
  }
  if (spellings) {
    // The listing may be older than the entry: whether it is still there, and a link, is read off
    // the disc, as a writer may follow it.
    std::string path = FindListedSpeltOtherwise(*spellings, folder, name, link);
    if (path.empty() || Present(path, link)) return path;
    link = false;
  }
  return FindSpeltOtherwise(folder, name, link);
}

}  // namespace

fs::path FindChild(const fs::path& folder, const std::string& name) {
  bool link = false;
  return FindChildEntry(folder.native(), name, link);
}

fs::path FindUnder(const fs::path& root, const PathParts& parts) {
  if (root.empty() || !SafeParts(parts)) return {};
  std::string current = root.native();
  // Without a link among the entries walked (none is "." or ".."), the path stays under the root
  // and each step has shown its entry exists; only a path through a link needs the costly
  // resolved check.
  bool throughLink = false;
  for (const std::string& part : parts) {
    bool link = false;
    current = FindChildEntry(current, part, link);
    if (current.empty()) return {};
    throughLink = throughLink || link;
  }
  if (parts.empty() && !Exists(current)) return {};
  if (throughLink && (!Exists(current) || !Inside(root, current))) return {};
  return current;
}

fs::path FindHostPathUnder(const fs::path& root, const PathParts& parts) { return FindUnder(root, parts); }

fs::path FindHostPathOf(const PathParts& parts) {
  if (!SafeParts(parts)) return {};
  if (fs::path found = FindUnder(config().userFolder, parts); !found.empty()) return found;
  if (!gWithoutPacks && LanguagePackCovers(parts)) {
    if (fs::path found = FindUnder(LanguagePackFolder(), parts); !found.empty()) return found;
  }
  if (!gWithoutPacks && PackMayHold(JoinParts(parts))) {
    for (const fs::path& pack : PackDirs()) {
      fs::path found = FindUnder(pack, parts);
      if (!found.empty() && IsRegular(found)) return found;  // a pack's folder never stands for a file
    }
  }
  if (fs::path found = SaffronRideHostPath(parts); !found.empty()) return found;
  PathParts rest;
  if (fs::path folder = ContentRideFolder(parts, rest); !folder.empty()) {
    if (fs::path found = FindUnder(folder, rest); !found.empty()) return found;
  }
  if (fs::path found = FindUnder(config().gameFolder, parts); !found.empty()) return found;
  if (fs::path root = BkwContentRoot(); !root.empty()) {
    if (fs::path found = FindUnder(root, parts); !found.empty()) return found;
    PathParts donor;
    if (BkwDonorParts(parts, donor)) return FindHostPathOf(donor);
  }
  return {};
}

std::string FindHostPath(const std::string& gamePath) {
  PathParts parts = SplitGamePath(gamePath);
  fs::path found = FindHostPathOf(parts);
  if (found.empty() && !parts.empty()) {
    // Films are named ".mov" by the game code but kept as ".tgq" by some editions.
    std::string& last = parts.back();
    if (last.size() > 4 && EqualNoCase(last.substr(last.size() - 4), ".mov")) {
      last.replace(last.size() - 4, 4, ".tgq");
      found = FindHostPathOf(parts);
    }
  }
  return found.string();
}

ListingScope::ListingScope() { ++gListings.depth; }

ListingScope::~ListingScope() {
  if (--gListings.depth == 0) gListings.folders.clear();
}

void ForgetListings() { gListingGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::string HostPathForWriting(const std::string& gamePath) {
  // Whether this thread's listings were still current: the last part's folder may then be looked
  // into through its listing for another spelling of the name.
  const bool listingsCurrent =
      gListings.depth > 0 && !gListingsPaused &&
      gListings.generation == gListingGeneration.load(std::memory_order_acquire);
  // It may make folders; and the entry it names is about to change.
  ForgetListings();
  const bool paused = gListingsPaused;
  gListingsPaused = true;
  struct Resume {
    bool paused;
    ~Resume() { gListingsPaused = paused; }
  } resume{paused};
  const PathParts parts = SplitGamePath(gamePath);
  const fs::path user = config().userFolder;
  if (user.empty() || !SafeParts(parts)) return {};
  std::error_code ec;
  if (parts.empty()) {
    fs::create_directories(user, ec);
    return user.string();
  }
  fs::path current = user;
  // As in FindUnder: entries walked without a link (none is "." or "..") stay under the user folder,
  // so only a path through a link needs the costly resolved check.
  bool throughLink = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const Listing* spellings = nullptr;
    if (last && listingsCurrent) {
      const auto listed = gListings.folders.find(current.native());
      if (listed != gListings.folders.end() && listed->second.read) spellings = &listed->second;
    }
    bool link = false;
    fs::path found = FindChildEntry(current.native(), parts[i], link, spellings);
    // Only a folder not found is made: one found is there already (a link only when it leads somewhere).
    const bool make = found.empty();
    if (make) {
      const fs::path host = HostNameOf(parts[i]);
      if (!SafeHostName(host.native())) return {};
      found = current / host;
      link = false;
    }
    current = found;
    throughLink = throughLink || link;
    // Checked before anything is made, so a link can never lead the folders out of the user folder.
    if (throughLink && !Inside(user, current)) return {};
    if (make && !last) {
      fs::create_directories(current, ec);  // the user folder too when it is not there
    } else if (make && i == 0) {
      fs::create_directories(user, ec);  // the entry's folder is the user folder
    }
  }
  return current.string();
}

void NoteFileMade(const std::string& hostPath) {
  const uint64_t before = gListingGeneration.fetch_add(1, std::memory_order_acq_rel);
  // Only this thread's writing lookup has come between its listings and now, and that lookup made
  // no folder this thread had listed: the file joins its folder's listing and the rest stay.
  if (gListings.depth == 0 || before != gListings.generation + 1) return;
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const auto listed = gListings.folders.find(hostPath.substr(0, slash));
  if (listed == gListings.folders.end() || !listed->second.read) return;
  Listing& listing = listed->second;
  const std::string name = hostPath.substr(slash + 1);
  if (const auto at = listing.at.find(name); at != listing.at.end()) {
    listing.entries[at->second].link = false;
  } else {
    listing.entries.push_back({name, false});
    listing.at.emplace(name, listing.entries.size() - 1);
  }
  gListings.generation = before + 1;
}

std::string GamePathForReading(const char* gamePath) {
  std::string found = FindHostPath(gamePath);
  return found.empty() ? std::string(gamePath) : found;
}

std::string GamePathForWriting(const char* gamePath) { return HostPathForWriting(gamePath); }

std::vector<fs::path>& PackDirs() {
  static std::vector<fs::path> folders;
  return folders;
}

bool PackMayHold(const std::string& slashJoined) {
  std::string lowered = Lowered(slashJoined);
  if (lowered.size() > 5 && EndsWith(lowered, ".rsrc")) lowered.resize(lowered.size() - 5);
  const size_t slash = lowered.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : lowered.substr(0, slash);
  const std::string name = slash == std::string::npos ? lowered : lowered.substr(slash + 1);
  if (folder.find('.') != std::string::npos || name.empty() || name[0] == '.' ||
      name.find('.') == std::string::npos)
    return false;
  for (const char* file : kPackFiles)
    if (lowered == file) return true;
  const std::string extension = name.substr(name.rfind('.'));
  for (const PackExtension& row : kPackExtensions)
    if (extension == row.extension) return PackRulePasses(row.rule, folder);
  return false;
}

bool IsSoundBankFolder(const std::string& folder) {
  if (folder == "data/global/sound" || folder == "data/global/speech") return true;
  const std::string prefix = "data/levels/";
  if (folder.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t slash = folder.find('/', prefix.size());
  if (slash == std::string::npos || slash == prefix.size()) return false;
  const std::string kind = folder.substr(slash + 1);
  return std::any_of(std::begin(kSoundBankLevelFolders), std::end(kSoundBankLevelFolders),
                     [&](const char* name) { return kind == name; });
}

bool IsGameFile(const std::string& gamePath) {
  const fs::path found = FindUnder(config().gameFolder, SplitGamePath(gamePath));
  return !found.empty() && IsRegular(found);
}

std::string EditionOf(const fs::path& gameFolder) {
  const fs::path language = FindUnder(gameFolder, {"data", "Language"});
  return !language.empty() && !FindChild(language, "American").empty() ? "vla" : "kvl";
}

uint64_t FileTimeOf(const fs::path& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) return 0;
  return FileTimeOfSeconds(info.st_mtime);
}

uint64_t FileTimeOfSeconds(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local;
  if (!localtime_r(&when, &local)) return 0;
  NS_Tessel::SYSTEMTIME fields{};
  fields.wYear = static_cast<NS_Tessel::WORD>(local.tm_year + 1900);
  fields.wMonth = static_cast<NS_Tessel::WORD>(local.tm_mon + 1);
  fields.wDay = static_cast<NS_Tessel::WORD>(local.tm_mday);
  fields.wHour = static_cast<NS_Tessel::WORD>(local.tm_hour);
  fields.wMinute = static_cast<NS_Tessel::WORD>(local.tm_min);
  fields.wSecond = static_cast<NS_Tessel::WORD>(local.tm_sec);
  // A time some thirty thousand years on has no FILETIME value: the conversion refuses it.
  NS_Tessel::FILETIME time{};
  if (!NS_Tessel::SystemTimeToFileTime(&fields, &time)) return 0;
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace kvl
