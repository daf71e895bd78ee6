// The walk of what the player dropped: each path is told apart (folder, cue sheet, part of a split
// archive, disc image, container, loose file), opened and handed to the entry walk.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <sstream>

#include "assets/containers/cancel_point.h"
#include "assets/containers/folder_source.h"
#include "assets/containers/source.h"
#include "assets/containers/volume_set.h"
#include "assets/files/import_paths.h"
#include "assets/import/import_walk.h"
#include "assets/import/importer.h"
#include "base/errno_text.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

// Owns the file from construction on and closes it in the destructor, so copying is ruled out: two
// copies would close it twice. Size() repeats what the constructor was told and does not ask the
// file again.
class PlainFileStream final : public Stream {
 public:
  PlainFileStream(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~PlainFileStream() override { std::fclose(file_); }
  PlainFileStream(const PlainFileStream&) = delete;
  PlainFileStream& operator=(const PlainFileStream&) = delete;

  uint64_t Size() const override { return size_; }

  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    if (count == 0) return 0;
    const size_t got = std::fread(dest, 1, count, file_);
    // fread returns 0 both at the end and on failure; ferror tells them apart. Bytes got before a
    // failure are handed over first, and as the error flag stays set, a later call that gets
    // nothing returns -1.
    if (got == 0 && std::ferror(file_)) {
      error = "read failed";
      return -1;
    }
    return static_cast<int64_t>(got);
  }

 private:
  std::FILE* file_;
  uint64_t size_;
};

// Lets a loose file go through the same entry walk as a folder, as a source with one entry. The
// entry shows the base name, while paths_ holds the full path that Open uses.
class SingleFileSource final : public Source {
 public:
  SingleFileSource(const std::string& path, uint64_t size) : paths_{path} {
    Entry entry;
    entry.path = std::string(import_paths::BaseName(path));
    entry.size = size;
    entries_.push_back(std::move(entry));
  }

  const char* Kind() const override { return "folder"; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    if (entry.index >= paths_.size()) {
      error = "not an entry of this file";
      return {};
    }
    std::FILE* file = import_paths::OpenRegularFile(paths_[entry.index]);
    if (file == nullptr) {
      error = "cannot open " + entry.path + ": " + ErrnoText(errno);
      return {};
    }
    try {
      return std::make_unique<PlainFileStream>(file, entry.size);
    } catch (const std::bad_alloc&) {
      // No stream took the file over, as the allocation fails before the constructor runs, so it
      // is closed here.
      std::fclose(file);
      error = "out of memory";
      return {};
    }
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::string> paths_;
};

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

constexpr size_t kCueSheetLimit = 64u << 10;
// A disc's cue sheet names its track files, never another sheet; sheets that name sheets are
// followed this deep, so that a chain of them cannot use up the walk's stack.
constexpr int kCueSheetDepth = 8;

// The sheet's text, or false when it is not a regular file or larger than any disc's sheet.
bool ReadCueSheet(const std::string& path, std::string& text, bool& tooLarge) {
  tooLarge = false;
  std::FILE* file = import_paths::OpenRegularFile(path);
  if (file == nullptr) return false;
  text.clear();
  char piece[4096];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) {
    // Tested before the append, so text stays within the limit. A sheet of exactly 65536 bytes, 16
    // full pieces, passes; one more byte sets tooLarge.
    if (text.size() + got > kCueSheetLimit) {
      tooLarge = true;
      break;
    }
    text.append(piece, got);
  }
  const bool ok = !tooLarge && !std::ferror(file);
  std::fclose(file);
  return ok;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Gives one spelling per file, as run.visited needs: links in the part that exists are resolved,
// and a trailing slash is dropped except from the root. A path that does not exist still gets an
// answer, and on an error it comes back as given.
std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) return path;
  std::string text = canonical.generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::shared_ptr<Source> OpenSingleFile(const std::string& canonicalPath) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(canonicalPath, ec);
  if (ec) return {};
  return std::make_shared<SingleFileSource>(canonicalPath, size);
}

// FILE "Track 01.bin" BINARY gives Track 01.bin, and FILE a.bin BINARY gives a.bin. Blanks before
// FILE are passed over, but the word must be in capitals and followed by a space; other lines give
// an empty name.
std::string CueLineName(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, 5) != "FILE ") return {};
  const std::string_view rest = line.substr(start + 5);
  const size_t open = rest.find('"');
  if (open != std::string_view::npos) {
    const size_t close = rest.find('"', open + 1);
    if (close != std::string_view::npos) return std::string(rest.substr(open + 1, close - open - 1));
  }
  std::istringstream words{std::string(rest)};
  std::string word;
  words >> word;
  return word;
}

// Keeps a sheet to names in its own folder. The test for two dots is broad and also turns away
// a..b.bin; a NUL is refused because C file calls would end the path there.
bool PlainCueName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
         name != "." && name.find('\0') == std::string::npos;
}

// Tries the kinds in a fixed order: folder, cue sheet, split archive, disc image, container, loose
// file; the first that claims the path ends the call. A cue sheet calls this again for the files
// it names. Problems are noted through refuse and the method returns, so the caller can go on to
// the next path.
void Importer::EnumeratePath(Run& run, const std::string& path) {
  using import_paths::BaseName;
  const std::string c = CanonicalPath(path);
  const std::string base(BaseName(c));
  auto refuse = [&](const std::string& message) { Problem(run, base, message); };

  std::error_code ec;
  const fs::file_status status = fs::status(c, ec);
  if (ec || !fs::exists(status)) {
    refuse("cannot find " + path);
    return;
  }
  // A path dropped twice, or named by two sheets, is walked once. This also ends a loop of sheets,
  // since one that names itself is already in the set.
  if (!run.visited.insert(c).second) return;
  if (!canonicalAssets.empty() && import_paths::Under(c, canonicalAssets)) {
    refuse(path + " is inside the launcher's data folder; nothing was read from it");
    return;
  }
  // A pipe has no end until its writer closes it: reading one would hold the run for ever.
  if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
    const char* kind = SpecialFileKind(status);
    refuse(path + " is " + (kind != nullptr ? kind : "not a file") + ", not a file or a folder; it was skipped");
    return;
  }
  Push(ProgressKind::Note, base, {}, 0, run.works.size());

  std::string error;
  if (fs::is_directory(status)) {
    std::unique_ptr<Source> folder = OpenFolder(c, &cancel, error);
    if (!folder) {
      if (!cancel.load()) refuse(error);
      return;
    }
    Enumerate(run, std::shared_ptr<Source>(std::move(folder)), base, c, 0, {});
    return;
  }

  const std::string folder = FolderOf(c);
  if (Extension(c) == "cue") {
    // cueDepth goes up by one around each nested call, so a sheet at depth 8 is still read and one
    // at depth 9 is refused.
    if (run.cueDepth > kCueSheetDepth) {
      refuse(base + ": cue sheets name one another more than " + std::to_string(kCueSheetDepth) +
             " deep; it was not read");
      return;
    }
    std::vector<std::string> named;
    std::string sheet;
    bool tooLarge = false;
    if (!ReadCueSheet(c, sheet, tooLarge) && tooLarge) {
      refuse(base + ": this cue sheet is larger than 64 KB, which no disc's cue sheet is; it was not read");
      return;
    }
    std::istringstream lines(sheet);
    for (std::string line; std::getline(lines, line);) {
      std::string name = CueLineName(line);
      if (!name.empty()) named.push_back(std::move(name));
    }
    if (named.empty()) {
      ++run.report.filesLookedAt;
      ++run.report.ignoredFiles;
      const uintmax_t size = fs::file_size(c, ec);
      if (!ec) run.report.ignoredBytes += size;
      return;
    }
    for (const std::string& name : named) {
      // Each named file is walked as a dropped path is, so a cancel is heeded before each.
      if (CancelRequested(&cancel)) break;
      const std::string target = folder.empty() ? name : folder + name;
      if (!PlainCueName(name)) {
        refuse(base + ": the cue sheet names \"" + OneLine(name) +
               "\", which is not a plain file name beside it; it was not read");
        continue;
      }
      // Judged without following links: a link could lead the sheet to any file on the machine.
      std::error_code kindError;
      const fs::file_status kind = fs::symlink_status(target, kindError);
      if (!kindError && fs::is_symlink(kind)) {
        refuse(base + ": the cue sheet names " + name + ", which is a link; it was not read");
        continue;
      }
      // A name with nothing behind it passes both tests; the nested call then reports that it
      // cannot be found.
      if (!kindError && fs::exists(kind) && !fs::is_regular_file(kind)) {
        refuse(base + ": the cue sheet names " + name + ", which is not a file; it was not read");
        continue;
      }
      ++run.cueDepth;
      EnumeratePath(run, target);
      --run.cueDepth;
    }
    return;
  }

  std::vector<std::string> parts;
  std::string first;
  if (VolumeSet(base, [&](const std::string& name) { return IsRegularFile(folder + name); }, parts, first)) {
    if (parts.empty()) {
      refuse(base + ": " + MissingFirstPart(first));
      return;
    }
    bool walked = false;
    // The parts are marked visited too, so dropping them all walks the archive once. c is left out
    // because it was marked above, and the loop runs to the end so that the other parts are marked
    // even when one was seen before.
    for (const std::string& part : parts) {
      const std::string full = folder + part;
      if (full != c && !run.visited.insert(full).second) walked = true;
    }
    if (walked) return;
    std::vector<std::shared_ptr<Blob>> blobs;
    for (const std::string& part : parts) {
      std::shared_ptr<Blob> blob = OpenFileBlob(folder + part, error);
      if (!blob) {
        refuse(error);
        return;
      }
      blobs.push_back(std::move(blob));
    }
    // When the set does not open as volumes, c goes on below as a file of its own.
    if (OpenVolumes(run, blobs, first, 0)) return;
  }

  std::shared_ptr<Blob> blob = OpenFileBlob(c, error);
  if (!blob) {
    refuse(error);
    return;
  }
  if (PlayStationImage(run, blob, base, c)) return;
  if (const std::string unsupported = UnsupportedDiscFormat(c); !unsupported.empty()) {
    refuse(unsupported);
    return;
  }
  SniffStatus sniffed = SniffStatus::NotContainer;
  // The sniff takes the blob over, so a loose file is opened anew from its path below. A container
  // that failed to open is reported and not walked as a loose file.
  std::shared_ptr<Source> source = OpenSniffed(std::move(blob), run.sniff, 0, sniffed, error);
  if (source) {
    ++run.report.containersOpened;
    Enumerate(run, source, base, {}, 1, c);
    return;
  }
  if (sniffed == SniffStatus::Failed) {
    if (!cancel.load()) refuse(base + ": " + error);
    return;
  }
  std::shared_ptr<Source> single = OpenSingleFile(c);
  if (!single) {
    refuse("cannot read " + c);
    return;
  }
  Enumerate(run, single, {}, {}, 0, {});
}

}  // namespace kvl::assets
