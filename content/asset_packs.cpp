#include "content/asset_packs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "assets/containers/source.h"
#include "assets/containers/zip.h"
#include "base/errno_text.h"
#include "base/log.h"
#include "base/new_file.h"
#include "host/game_paths.h"
#include "host/language_pack.h"

namespace fs = std::filesystem;

namespace kvl::launcher {

namespace {

constexpr size_t kCopyBuffer = 65536;
constexpr const char kTooLarge[] = "it unpacks to more than 8 GB";
// The zip reader's words for the members it passes over.
constexpr std::string_view kLeavesItsFolder = "refused: a name that leaves its folder";
constexpr std::string_view kRefusedPrefix = "refused: ";

// Size and modification time of the pack: a changed stamp means the pack must be unpacked again.
std::string StampOf(const fs::path& pack) {
  std::error_code ec;
  uint64_t size = fs::file_size(pack, ec);
  if (ec) size = std::numeric_limits<uint64_t>::max();
  int64_t time = std::numeric_limits<int64_t>::min();
  const fs::file_time_type written = fs::last_write_time(pack, ec);
  if (!ec) time = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
  return "rules 3 " + std::to_string(size) + " " + std::to_string(time);
}

// Only a folder directly inside the unpack root, with a name that is not hidden, is ever removed;
// a link there goes as a link, never what it points at.
void RemovePackFolder(const fs::path& root, const fs::path& folder) {
  const std::string name = folder.filename().string();
  if (folder.parent_path() != root || name.empty() || name[0] == '.') return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

struct Kept {
  const assets::Entry* entry;
  std::string path;
};

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool Clutter(const std::string& part) {
  return part == "__MACOSX" || part == ".DS_Store" || part.compare(0, 2, "._") == 0;
}

bool Unsafe(const std::string& packPath, const fs::path& folder) {
  if (packPath.empty() || packPath.find(':') != std::string::npos) return true;
  const fs::path relative(packPath);
  if (relative.has_root_name() || relative.has_root_directory()) return true;
  const fs::path target = (folder / relative).lexically_normal();
  const fs::path inside = target.lexically_relative(folder.lexically_normal());
  return inside.empty() || inside.begin()->string() == "..";
}

// Why a pack may not put a file at this path; empty when it may.
std::string WhyNot(const std::string& packPath) {
  size_t from = 0;
  for (size_t slash = packPath.find('/'); slash != std::string::npos; slash = packPath.find('/', slash + 1)) {
    if (packPath.substr(from, slash - from).find('.') != std::string::npos)
      return "a folder in its path has a dot in its name";
    if (IsGameFile(packPath.substr(0, slash))) return "a folder in its path is a file in the game folder";
    from = slash + 1;
  }
  if (!PackMayHold(packPath)) return "it is not a picture, sound, font, film or translation file the game keeps there";
  return {};
}

// Copies one member to its target; false with the reason on any failure.
bool CopyOut(assets::Source& source, const assets::Entry& entry, const fs::path& target, uint64_t limit,
             uint64_t& written, std::vector<char>& buffer, std::string& reason) {
  std::unique_ptr<assets::Stream> stream = source.Open(entry, reason);
  if (!stream) return false;
  const std::string cannot = "cannot write " + target.string();
  // A symbolic link there is refused; a hard link is replaced, so another file is never written
  // through it.
  const int fd = kvl::OpenReplacedFile(target.string(), O_WRONLY);
  if (fd < 0) {
    reason = cannot + ": " + ErrnoText(errno);
    return false;
  }
  for (;;) {
    const int64_t got = stream->Read(buffer.data(), buffer.size(), reason);
    if (got <= 0) {
      const bool closed = ::close(fd) == 0;
      if (got < 0) return false;
      if (!closed) reason = cannot + ": " + ErrnoText(errno);
      return closed;
    }
    written += static_cast<uint64_t>(got);
    if (written > limit) {
      ::close(fd);
      reason = kTooLarge;
      return false;
    }
    if (!WriteAll(fd, buffer.data(), static_cast<size_t>(got))) {
      const int failure = errno;
      ::close(fd);
      reason = cannot + ": " + ErrnoText(failure);
      return false;
    }
  }
}

bool Unpack(const fs::path& pack, const fs::path& root, const fs::path& folder, uint64_t limit, uint64_t& files,
            uint64_t& dataFiles, std::string& reason) {
  std::shared_ptr<assets::Blob> blob = assets::OpenFileBlob(pack.string(), reason);
  if (!blob) return false;
  std::unique_ptr<assets::Source> source = assets::OpenZip(blob, reason);
  if (!source) return false;
  const std::string name = pack.filename().string();

  std::vector<Kept> kept;
  for (const assets::Entry& entry : source->Entries()) {
    std::string cleaned;
    bool clutter = false;
    for (const std::string& part : Split(entry.path)) {
      if (part.empty() || part == ".") continue;
      clutter = clutter || Clutter(part);
      cleaned += (cleaned.empty() ? "" : "/") + part;
    }
    if (cleaned.empty() || clutter) continue;
    kept.push_back({&entry, cleaned});
  }

  // A pack whose files all lie in one wrapping folder unpacks as if that folder were not there.
  size_t dropped = 0;
  if (!kept.empty() && kept.front().path.find('/') != std::string::npos) {
    const std::string top = kept.front().path.substr(0, kept.front().path.find('/') + 1);
    if (Lower(top) != "data/" && std::all_of(kept.begin(), kept.end(), [&](const Kept& k) {
          return k.path.compare(0, top.size(), top) == 0;
        }))
      dropped = top.size();
  }

  uint64_t declared = 0;
  for (const Kept& k : kept) {
    declared += k.entry->size;
    if (declared > limit || declared < k.entry->size) {
      reason = kTooLarge;
      return false;
    }
  }

  RemovePackFolder(root, folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  uint64_t written = 0;
  std::vector<char> buffer(kCopyBuffer);
  // The zip reader itself passes over members whose names leave the archive's folder (a ".." part,
  // a leading "/") or that share another member's data; they are named here like every other
  // member left out, so the player can see why such a file never reaches the game.
  for (const assets::Refusal& refusal : source->Refused()) {
    if (refusal.reason == kLeavesItsFolder) {
      Log("asset pack: %s: \"%s\" left out, as its name reaches outside the pack", name.c_str(),
          refusal.path.c_str());
    } else {
      const std::string why = refusal.reason.compare(0, kRefusedPrefix.size(), kRefusedPrefix) == 0
                                  ? refusal.reason.substr(kRefusedPrefix.size())
                                  : refusal.reason;
      Log("asset pack: %s: \"%s\" left out, as %s", name.c_str(), refusal.path.c_str(), why.c_str());
    }
  }
  for (const Kept& k : kept) {
    std::string packPath = k.path.substr(dropped);
    if (k.entry->kind == assets::EntryKind::ResourceFork) packPath += ".rsrc";
    if (Unsafe(packPath, folder)) {
      Log("asset pack: %s: \"%s\" left out, as its name reaches outside the pack", name.c_str(),
          k.entry->path.c_str());
      continue;
    }
    const std::string why = WhyNot(packPath);
    if (!why.empty()) {
      Log("asset pack: %s: \"%s\" left out, as %s", name.c_str(), k.entry->path.c_str(), why.c_str());
      continue;
    }
    const fs::path target = (folder / packPath).lexically_normal();
    fs::create_directories(target.parent_path(), ec);
    if (!CopyOut(*source, *k.entry, target, limit, written, buffer, reason)) return false;
    ++files;
    if (Lower(packPath.substr(0, 5)) == "data/") ++dataFiles;
  }
  if (files > 0 && dataFiles == 0)
    Log("asset pack: %s: no file is under a \"data\" folder, so the game finds none of them: a pack's files go at "
        "their places in the game folder (\"data/init/640/Splash_American.tga\")",
        name.c_str());
  std::ofstream(folder / ".pack", std::ios::binary | std::ios::trunc) << StampOf(pack) << '\n';
  return true;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

}  // namespace

void UsePacks(const std::string& packsFolder, uint64_t limit) {
  const fs::path packs(packsFolder);
  std::error_code ec;
  fs::create_directories(packs, ec);

  std::vector<fs::path> found;
  for (fs::directory_iterator it(packs, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!fs::is_regular_file(it->path(), kind)) continue;
    const std::string name = it->path().filename().string();
    if (Lower(it->path().extension().string()) != ".zip") continue;
    if (name[0] == '.') {
      Log("asset pack: %s left out, as its name starts with a dot", name.c_str());
      continue;
    }
    found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  PackDirs().clear();
  const fs::path root = packs / ".unpacked";
  // The root is a cache this code owns: through a link, or over something else, it would remove
  // and write files elsewhere.
  const fs::file_status rootStatus = fs::symlink_status(root, ec);
  if (fs::exists(rootStatus) && !fs::is_directory(rootStatus)) {
    Log("asset pack: %s is not a folder of its own (a link or a file), so no pack is used", root.c_str());
    return;
  }

  // Two packs that differ only in the case of their extension would share one folder.
  std::vector<fs::path> used;
  for (const fs::path& pack : found) {
    const auto same = std::find_if(used.begin(), used.end(), [&](const fs::path& p) { return p.stem() == pack.stem(); });
    if (same != used.end()) {
      Log("asset pack: %s left out, as %s unpacks into the same folder", pack.filename().c_str(),
          same->filename().c_str());
      continue;
    }
    used.push_back(pack);
  }

  std::vector<fs::path> stale;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (std::none_of(used.begin(), used.end(), [&](const fs::path& p) { return p.stem() == name; }))
      stale.push_back(it->path());
  }
  for (const fs::path& entry : stale) RemovePackFolder(root, entry);

  for (const fs::path& pack : used) {
    const fs::path folder = root / pack.stem();
    const std::string name = pack.filename().string();
    const bool link = fs::is_symlink(fs::symlink_status(folder, ec));
    if (link || FirstLine(folder / ".pack") != StampOf(pack)) {
      uint64_t files = 0, dataFiles = 0;
      std::string reason;
      if (!Unpack(pack, root, folder, limit, files, dataFiles, reason)) {
        RemovePackFolder(root, folder);
        Log("asset pack: %s left out: %s", name.c_str(), reason.c_str());
        continue;
      }
      Log("asset pack: %s unpacked (%zu file%s)", name.c_str(), static_cast<size_t>(files), files == 1 ? "" : "s");
    }
    Log("asset pack: %s", name.c_str());
    PackDirs().insert(PackDirs().begin(), folder);
  }
}

}  // namespace kvl::launcher
