/*
 * Gives an importer its file handling: hashing files against manifest records, replacing files
 * whole, clearing leftovers and comparing paths. ReplaceFile writes to a name from TemporaryName,
 * syncs it, renames it over the target and syncs the folder. If the process dies on the way,
 * RemoveStaleTemporaries can later read the process number back out of the name and delete the
 * file once that process is gone. The functions share no state but the counter in TemporaryName.
 */
#include "assets/files/import_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "assets/containers/cancel_point.h"
#include "assets/containers/source.h"
#include "base/errno_text.h"
#include "base/new_file.h"
#include "base/small_file.h"

namespace kvl::assets::import_paths {
namespace {

constexpr size_t kHashBuffer = 1 << 20;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Size and digest must match within the same hash entry; a size from one and a digest from another
// do not count.
bool Accepts(const ManifestRecord& record, uint64_t size, const Sha256Digest& digest) {
  for (unsigned i = 0; i < record.hashCount; ++i) {
    const ManifestHash& hash = RecordHash(record, i);
    if (hash.size == size && hash.digest == digest) return true;
  }
  return false;
}

// Cancelling is checked before each chunk of at most 1 MiB and returns false just as a failed read
// does; hex is set only on success.
bool HashPath(const std::string& path, std::string& hex, const std::atomic<bool>* cancel) {
  std::string error;
  const std::shared_ptr<Blob> blob = OpenFileBlob(path, error);
  if (!blob) return false;
  std::vector<uint8_t> buffer(kHashBuffer);
  Sha256 hasher;
  for (uint64_t offset = 0; offset < blob->Size();) {
    if (CancelRequested(cancel)) return false;
    const int64_t got = blob->ReadAt(offset, buffer.data(), buffer.size(), error);
    if (got <= 0) return false;
    hasher.Update(buffer.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  hex = hasher.Final().Hex();
  return true;
}

// Hashes exactly the first size bytes: a longer file's rest is ignored, a shorter file is an
// error.
bool HashFile(const std::string& path, uint64_t size, Sha256Digest& digest, std::string& error) {
  File file(fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path + ": " + ErrnoText(errno);
    return false;
  }
  std::vector<uint8_t> buffer(kHashBuffer);
  Sha256 hasher;
  for (uint64_t left = size; left > 0;) {
    const size_t want = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
    const size_t got = fread(buffer.data(), 1, want, file.get());
    if (got == 0) {
      error = ferror(file.get()) ? "cannot read " + path + ": " + ErrnoText(errno)
                                 : "cannot read " + path + " (it got shorter)";
      return false;
    }
    hasher.Update(buffer.data(), got);
    left -= got;
  }
  digest = hasher.Final();
  return true;
}

// Process 812 turns a.json into a.json.812-0.tmp on its first call. TemporaryWriter parses this
// form, so the two must change together. The name stays in the target's folder, which lets rename
// work without crossing file systems.
std::string TemporaryName(const std::string& path) {
  static std::atomic<uint32_t> counter{0};
  return path + "." + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

namespace {

// The writing process of "name.PID-N.tmp", or 0 when the name is not of that form.
pid_t TemporaryWriter(const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return 0;
  const std::string_view stem(name.data(), name.size() - kSuffix.size());
  const size_t dash = stem.rfind('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view counter = stem.substr(dash + 1);
  // For a.json.812-0.tmp the stem is a.json.812-0; the last dash ends the process number and the
  // last dot before it starts it, giving 812.
  const size_t dot = stem.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view pid = stem.substr(dot + 1, dash - dot - 1);
  auto digits = [](std::string_view text, size_t most) {
    return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Ten digits hold the largest 32-bit counter; nine digits keep the number within a 32-bit pid_t.
  if (!digits(counter, 10) || !digits(pid, 9)) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Signal 0 only asks whether the process exists. ESRCH alone means gone, as EPERM comes from a
// live process of another user; this process's own files may still be in use.
bool WriterGone(pid_t pid) { return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

size_t RemoveStaleTemporaries(const std::string& folder, bool subfolders) {
  size_t removed = 0;
  auto consider = [&](const std::filesystem::directory_entry& item) {
    std::error_code ec;
    // is_regular_file follows links, so links are ruled out separately.
    if (!item.is_regular_file(ec) || item.is_symlink(ec)) return;
    if (!WriterGone(TemporaryWriter(item.path().filename().string()))) return;
    if (std::filesystem::remove(item.path(), ec)) ++removed;
  };
  std::error_code ec;
  if (subfolders) {
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      consider(*it);
    }
  } else {
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
  }
  return removed;
}

// fflush must come first: fsync sees only what has left the stdio buffer.
bool SyncFile(std::FILE* file) { return fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncFileSystem(const std::string& folder, std::string& error) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    error = std::string("cannot write the imported files to the disk: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool ReplaceFile(const std::string& path, std::string_view contents, std::string& error) {
  const std::string temp = TemporaryName(path);
  FILE* file = OpenNewStream(temp);
  if (file == nullptr) {
    error = "cannot write " + temp + ": " + ErrnoText(errno);
    return false;
  }
  int reason = 0;
  // Keeps the first errno, since later calls may overwrite it.
  const auto failed = [&reason](bool ok) {
    if (!ok && reason == 0) reason = errno;
    return !ok;
  };
  bool ok = !failed(fwrite(contents.data(), 1, contents.size(), file) == contents.size());
  // The call stands before && ok so that it runs even after an earlier failure; the same order
  // below closes the stream in every case.
  ok = !failed(SyncFile(file)) && ok;
  ok = !failed(fclose(file) == 0) && ok;
  if (!ok || failed(rename(temp.c_str(), path.c_str()) == 0)) {
    remove(temp.c_str());
    error = "cannot write " + path + ": " + ErrnoText(reason);
    return false;
  }
  // Asks for the rename itself to reach the disk; the result does not change the answer, as the
  // new contents are already in place.
  SyncFolderOf(path);
  return true;
}

std::FILE* OpenRegularFile(const std::string& path) { return kvl::OpenRegularFile(path); }

bool ReadSmallFile(const std::string& path, std::string& bytes) { return ReadFileUpTo(path, kSmallFileLimit, bytes); }

bool ReadBoundedFile(const std::string& path, uint64_t limit, std::string& bytes) {
  return ReadFileUpTo(path, limit, bytes);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) { return ReadFileUpTo(path, UINT64_MAX, bytes); }

bool StampOf(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool Under(std::string_view path, std::string_view folder) {
  // The slash test keeps /a/bc from counting as under /a/b.
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

bool EndsWithDest(std::string_view path, std::string_view destination) {
  if (!path.ends_with(destination)) return false;
  // maps/x matches /d/maps/x but not /d/mymaps/x, since a match must start at a path component.
  return path.size() == destination.size() || path[path.size() - destination.size() - 1] == '/';
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // ASCII only and independent of the locale; the bytes of other UTF-8 characters stay as they
    // are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kvl::assets::import_paths
