/*
 * Merges what several root folders hold for one game folder into a single listing, and runs
 * Win32-style file searches over it. ListGameFolder collects the roots in order of precedence,
 * reads each one's matching folder and drops names an earlier root already gave; entries borrowed
 * from a donor world come last. FindFirstFile takes a snapshot of that listing, filtered by the
 * mask, and hands it out as the search handle. FindNextFile steps through the snapshot, so later
 * changes on disk do not show, and FindClose frees it.
 */
#include "host/dir_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "base/config.h"
#include "host/code_pages.h"
#include "host/content_overlay.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"
#include "host/language_pack.h"
#include "host/saffron_rides.h"

namespace fs = std::filesystem;

namespace kvl {

namespace {

// Tells AddChild and ListGameFolder which rules apply to a root. Precedence comes from the order
// in which ListGameFolder pushes the roots, not from these values.
enum Root { kUser = 0, kLanguagePack = 1, kAssetPack = 2, kContentRide = 3, kGame = 4, kBkwContent = 5 };

// Host side files of an existing file; they are not entries of their own.
constexpr const char* kSideExtensions[] = {".finfo", ".rsrc"};

bool HeldAlready(const std::vector<DirEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const DirEntry& e) { return EqualNoCase(e.name, name); });
}

bool LessNoCase(const DirEntry& a, const DirEntry& b) {
  // The casts to unsigned char matter: tolower is undefined for negative values, which code-page
  // letters above 0x7F give where char is signed.
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool IsSideFile(const fs::path& path) {
  const std::string extension = path.extension().native();
  for (const char* side : kSideExtensions) {
    std::error_code ec;
    // Dropping the extension gives the owner's name, so "a.txt.rsrc" is hidden only while "a.txt"
    // exists; without its owner it is listed like any other file.
    if (extension == side && fs::exists(fs::path(path).replace_extension(), ec)) return true;
  }
  return false;
}

// The entry for one child of a root's folder, unless the root may not show it. One status call
// (following links) gives its kind, size and time.
void AddChild(Root kind, const fs::path& child, const PathParts& parts, const std::string& joined,
              const std::vector<DirEntry>& result, std::vector<DirEntry>& entries) {
  const std::string name = GameNameOf(child.filename());
  if (name.empty() || name[0] == '.') return;
  if (IsSideFile(child)) return;
  struct stat info;
  // When the status call fails, as for a dangling link, the child still counts as a file with size
  // and time 0, except in an asset pack, which shows regular files only.
  const bool known = stat(child.c_str(), &info) == 0;
  const bool isFolder = known && S_ISDIR(info.st_mode);
  if (kind == kAssetPack) {
    if (!known || !S_ISREG(info.st_mode)) return;
    if (!PackMayHold(joined.empty() ? name : joined + "/" + name)) return;
  }
  if (kind == kLanguagePack && !LanguagePackLists(parts, name)) return;
  // The check covers earlier roots only, because result does not yet hold this root's own entries.
  if (HeldAlready(result, name)) return;
  DirEntry entry;
  entry.name = name;
  entry.folder = isFolder;
  if (!isFolder && known) entry.size = static_cast<uint64_t>(info.st_size);
  entry.time = known ? FileTimeOfSeconds(info.st_mtime) : 0;
  entries.push_back(std::move(entry));
}

// A root folder's entries; with `only` named, just the child of that name as a lookup finds it,
// so asking after one file costs a lookup, not a listing of a large folder.
std::vector<DirEntry> ListRoot(Root kind, const fs::path& folder, const PathParts& parts, const std::string& joined,
                               const std::vector<DirEntry>& result, const std::string& only) {
  std::vector<DirEntry> entries;
  std::error_code ec;
  if (!only.empty()) {
    const fs::path child = FindChild(folder, only);
    if (!child.empty()) AddChild(kind, child, parts, joined, result, entries);
    return entries;
  }
  fs::directory_iterator it(folder, ec);
  // A read error ends the loop and keeps the entries gathered so far; a folder that cannot be
  // opened gives an empty list.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) AddChild(kind, it->path(), parts, joined, result, entries);
  return entries;
}

}  // namespace

std::vector<DirEntry> ListGameFolder(const std::string& folderGamePath, const std::string& only) {
  const PathParts parts = SplitGamePath(folderGamePath);
  const std::string joined = JoinParts(parts);

  struct RootFolder {
    Root kind;
    fs::path folder;
  };
  // The order of the pushes is the precedence: for a name held by several roots, the first root's
  // entry is kept and the later ones are dropped.
  std::vector<RootFolder> roots;
  roots.push_back({kUser, config().userFolder});
  if (!gWithoutPacks && (LanguagePackCovers(parts) || LanguagePackLists(parts, LanguagePackName())))
    roots.push_back({kLanguagePack, LanguagePackFolder()});
  if (!gWithoutPacks)
    for (const fs::path& pack : PackDirs()) roots.push_back({kAssetPack, pack});
  PathParts rest;
  const fs::path contentFolder = ContentRideFolder(parts, rest);
  if (!contentFolder.empty()) roots.push_back({kContentRide, contentFolder});
  roots.push_back({kGame, config().gameFolder});
  if (const fs::path bkw = BkwContentRoot(); !bkw.empty()) roots.push_back({kBkwContent, bkw});

  std::vector<DirEntry> result;
  for (const RootFolder& root : roots) {
    std::vector<DirEntry> extra;
    if (root.kind == kGame) {
      // These added entries join the game root's block, so they rank below the user folder, the
      // packs and a content ride's folder.
      extra = SaffronRideEntries(joined);
      std::vector<DirEntry> content = ContentEntries(joined);
      extra.insert(extra.end(), content.begin(), content.end());
      if (!only.empty())
        extra.erase(std::remove_if(extra.begin(), extra.end(), [&](const DirEntry& x) { return !EqualNoCase(x.name, only); }),
                    extra.end());
    }
    // A content ride's folder already stands for the front part of the path, so only the remaining
    // parts are looked up below it.
    const fs::path found = FindUnder(root.folder, root.kind == kContentRide ? rest : parts);
    std::error_code ec;
    const bool isFolder = !found.empty() && fs::is_directory(found, ec);
    // Added entries alone are enough to go on, so a folder missing from the game root can still
    // list them.
    if (!isFolder && extra.empty()) continue;
    std::vector<DirEntry> entries;
    if (isFolder) entries = ListRoot(root.kind, found, parts, joined, result, only);
    for (DirEntry& x : extra) {
      if (HeldAlready(result, x.name)) continue;
      // Within the block an added file replaces the root's entry of the same name, while an added
      // folder gives way to it. The block is sorted only after this merge.
      auto same = std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return EqualNoCase(e.name, x.name); });
      if (same == entries.end())
        entries.push_back(std::move(x));
      else if (!x.folder)
        *same = std::move(x);
    }
    std::sort(entries.begin(), entries.end(), LessNoCase);
    result.insert(result.end(), entries.begin(), entries.end());
  }

  PathParts donor;
  if (!BkwContentRoot().empty() && BkwDonorParts(parts, donor)) {
    const auto lowered = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    auto entry = std::find_if(kBkwWorlds.begin(), kBkwWorlds.end(),
                              [&](const BkwWorld& w) { return lowered(w.folder) == lowered(parts[2]); });
    if (entry != kBkwWorlds.end()) {
      // The donor folder is listed in full even when one name is wanted, because that name is the
      // renamed one and can only be compared after BkwWorldName has run.
      for (const DirEntry& e : ListGameFolder(JoinParts(donor))) {
        DirEntry renamed = e;
        renamed.name = BkwWorldName(*entry, e.name);
        PathParts named = parts;
        named.push_back(renamed.name);
        PathParts ignored;
        if (!only.empty() && !EqualNoCase(renamed.name, only)) continue;
        // An entry is kept only if its renamed path itself maps to a donor and no root, nor an
        // earlier donor entry, gave that name. These entries follow the sorted blocks in the
        // donor's order.
        if (BkwDonorParts(named, ignored) && !HeldAlready(result, renamed.name)) result.push_back(renamed);
      }
    }
  }
  return result;
}

}  // namespace kvl

namespace NS_Tessel {

namespace {

// What a search handle points to: the matches, fixed when the search starts, and the index of the
// next one to hand out.
struct Search {
  std::vector<kvl::DirEntry> entries;
  size_t next = 0;
};

bool IsNoHandle(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// Iterative, with one backtrack point at the last "*": linear in practice, never exponential.
bool WildcardMatch(const char* pattern, const char* name) {
  const auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (!*pattern) return true;
      star = pattern;
      resume = name;
    } else if (*pattern && (*pattern == '?' || fold(*pattern) == fold(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // On a mismatch the last star takes in one more character and matching restarts after it.
      // With "a*bc" and "abbc", the first try pairs "b" and then fails on "b" against "c"; the
      // retry one character on matches "bc".
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so the rest of the pattern must be empty once trailing stars, which match
  // nothing, are skipped.
  return !*pattern;
}

void Fill(const kvl::DirEntry& entry, WIN32_FIND_DATAA* data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = entry.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // The low half comes first in FILETIME, and the cast keeps just the lower 32 bits.
  const FILETIME time = {static_cast<DWORD>(entry.time), static_cast<DWORD>(entry.time >> 32)};
  data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = time;
  // A size of 0x140000000 bytes is split into high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  // Copies at most 259 bytes; the zero fill above supplies the terminator, so a longer name is
  // cut.
  std::memcpy(data->cFileName, entry.name.data(), std::min(entry.name.size(), sizeof data->cFileName - 1));
}

}  // namespace

HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  const std::string text = pattern;
  const size_t cut = text.find_last_of(":\\/");
  // The folder part keeps its separator: "data\levels\*.sam" splits into "data\levels\" and
  // "*.sam". Without a separator the folder is empty and the whole text is the mask.
  const std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  const std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
  auto* search = new Search;
  // A mask without wildcards names one entry: look it up rather than list the whole folder.
  const bool oneName = mask.find_first_of("*?") == std::string::npos;
  for (kvl::DirEntry& entry : kvl::ListGameFolder(folder, oneName ? mask : std::string()))
    if (WildcardMatch(mask.c_str(), entry.name.c_str())) search->entries.push_back(std::move(entry));
  // No handle is given out when nothing matches, so the search must be freed here; FindClose would
  // never see it.
  if (search->entries.empty()) {
    delete search;
    return INVALID_HANDLE_VALUE;
  }
  Fill(search->entries[0], data);
  search->next = 1;
  return reinterpret_cast<HANDLE>(search);
}

BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAA* data) {
  if (IsNoHandle(h)) return 0;
  auto* search = reinterpret_cast<Search*>(h);
  // At the end data is left untouched and the search stays open until FindClose.
  if (search->next >= search->entries.size()) return 0;
  Fill(search->entries[search->next++], data);
  return 1;
}

BOOL FindClose(HANDLE h) {
  if (IsNoHandle(h)) return 0;
  // The handle is the Search pointer itself, so it must come from FindFirstFile and must not be
  // used again after this call.
  delete reinterpret_cast<Search*>(h);
  return 1;
}

}  // namespace NS_Tessel
