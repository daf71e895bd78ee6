#include "assets/containers/folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "assets/containers/cancel_point.h"
#include "assets/containers/source.h"
#include "base/errno_text.h"

namespace kvl::assets {

namespace fs = std::filesystem;

namespace {

constexpr const char kSideSuffix[] = ".rsrc";
constexpr size_t kSideSuffixLength = sizeof(kSideSuffix) - 1;
constexpr uint64_t kItemsBetweenCancelLooks = 1024;

// O_NONBLOCK keeps the open from waiting on a pipe's writer; on a regular file it changes nothing,
// so it stays set rather than costing two more system calls per file. A plain descriptor, not a stdio
// stream: that would cost two more calls and a buffer per file, for reads that are large anyway.
int OpenRegular(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
  close(fd);
  errno = reason;
  return -1;
}

// Why this process may not list a folder or reach what it holds (an errno value), or 0 when it may.
// Asked with the process's own rights, as the walk will meet them.
int Unreadable(const std::string& folder) {
  if (faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) == 0) return 0;
  return errno == EACCES || errno == EPERM ? errno : 0;
}

class FileStream final : public Stream {
 public:
  FileStream(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileStream() override { close(fd_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  uint64_t Size() const override { return size_; }

  // Reads to the file's real end, which may lie past the size seen when the folder was scanned; fills
  // dest unless the end comes first.
  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    uint64_t done = 0;
    while (done < count) {
      const ssize_t got = read(fd_, static_cast<uint8_t*>(dest) + done, std::min<uint64_t>(count - done, 1u << 30));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        if (done > 0) break;  // what was read counts; the next call reports the failure
        error = "read failed in a folder file";
        return -1;
      }
      if (got == 0) break;
      done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
  }

 private:
  int fd_;
  uint64_t size_;
};

class FolderSource final : public Source {
 public:
  const char* Kind() const override { return "folder"; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    if (entry.index >= hostPaths_.size()) {
      error = "not an entry of this folder";
      return {};
    }
    // Listed as a regular file, but it may have been swapped for a pipe since: never wait on one.
    const int fd = OpenRegular(hostPaths_[entry.index]);
    if (fd < 0) {
      error = "cannot open " + entry.path + ": " + ErrnoText(errno);
      return {};
    }
    try {
      return std::make_unique<FileStream>(fd, entry.size);
    } catch (const std::bad_alloc&) {
      close(fd);
      error = "out of memory";
      return {};
    }
  }

  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    if (entry.kind != EntryKind::Data || entry.index >= hostPaths_.size()) return {};
    return OpenFileBlob(hostPaths_[entry.index], error);
  }

  bool Scan(const std::string& path, const std::atomic<bool>* cancel, std::string& error);

 private:
  struct Found {
    std::string hostPath;
    uint64_t size = 0;
  };

  void Add(const std::string& name, uint64_t size, EntryKind kind, const std::string& hostPath) {
    Entry entry;
    entry.path = name;
    entry.size = size;
    entry.kind = kind;
    entry.index = hostPaths_.size();
    hostPaths_.push_back(hostPath);
    entries_.push_back(std::move(entry));
  }

  std::vector<Entry> entries_;
  std::vector<std::string> hostPaths_;
};

bool FolderSource::Scan(const std::string& path, const std::atomic<bool>* cancel, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(path, ec))) {
    error = "not a folder: " + path;
    return false;
  }
  const fs::path root(path);
  // A folder this user may not list or enter is named and counted like a file it may not read, not
  // passed over in silence: a drop of one would otherwise end as "nothing new" without a reason.
  // The walk itself still skips a folder that became unreadable after it was looked at.
  if (const int reason = Unreadable(path)) {
    refused_.push_back({{}, "cannot read " + path + ": " + ErrnoText(reason)});
    return true;
  }
  // Links to folders are not followed: no loops, and nothing outside the folder is listed.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    error = "cannot read " + path + ": " + std::strerror(ec.value());
    return false;
  }
  // std::string orders by unsigned bytes, a prefix before the longer key it begins.
  std::map<std::string, Found> found;
  std::map<std::string, const char*> specials;  // named in path order, whatever order the folder lists
  std::set<std::string> links;
  std::map<std::string, int> unreadable;  // folders, with the reason
  uint64_t items = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (++items % kItemsBetweenCancelLooks == 0 && CancelRequested(cancel)) {
      error = "cancelled";
      return false;
    }
    const fs::directory_entry& item = *it;
    auto keyOf = [&] {
      const fs::path relative = item.path().lexically_relative(root);
      std::string key;
      for (const fs::path& part : relative) {
        if (part.empty()) continue;
        if (!key.empty()) key += '/';
        key += part.string();
      }
      return key;
    };
    // One lstat gives the kind and the size: a thousand small files cost a thousand calls, not three.
    struct stat own {};
    if (lstat(item.path().c_str(), &own) != 0) continue;
    const fs::file_type type = S_ISREG(own.st_mode)    ? fs::file_type::regular
                               : S_ISDIR(own.st_mode)  ? fs::file_type::directory
                               : S_ISLNK(own.st_mode)  ? fs::file_type::symlink
                               : S_ISFIFO(own.st_mode) ? fs::file_type::fifo
                               : S_ISSOCK(own.st_mode) ? fs::file_type::socket
                               : S_ISCHR(own.st_mode)  ? fs::file_type::character
                               : S_ISBLK(own.st_mode)  ? fs::file_type::block
                                                       : fs::file_type::unknown;
    // A pipe, socket or device has no contents to match; reading a pipe would wait for a writer.
    if (const char* special = SpecialFileKind(fs::file_status(type))) {
      specials[keyOf()] = special;
      continue;
    }
    // A link is never followed (it may lead out of the folder or round in a loop), and is named.
    if (type == fs::file_type::symlink) {
      links.insert(keyOf());
      continue;
    }
    if (type == fs::file_type::directory) {
      if (const int reason = Unreadable(item.path().string())) {
        unreadable[keyOf()] = reason;
        it.disable_recursion_pending();
      }
      continue;
    }
    if (type != fs::file_type::regular) continue;
    found[keyOf()] = Found{item.path().string(), static_cast<uint64_t>(own.st_size)};
  }
  if (ec) {
    error = "cannot read " + path + ": " + std::strerror(ec.value());
    return false;
  }
  for (const auto& [key, reason] : unreadable)
    refused_.push_back({key, "cannot read " + key + ": " + ErrnoText(reason)});
  for (const auto& [key, kind] : specials) {
    refused_.push_back({key, std::string("refused: ") + kind + ", not a file or a folder"});
  }
  for (const std::string& key : links) refused_.push_back({key, "refused: a link, which is not followed"});
  for (const auto& [key, file] : found) {
    if (key.size() > kSideSuffixLength && key.ends_with(kSideSuffix) &&
        found.count(key.substr(0, key.size() - kSideSuffixLength)) != 0)
      continue;
    Add(key, file.size, EntryKind::Data, file.hostPath);
    const auto side = found.find(key + kSideSuffix);
    if (side != found.end()) Add(key, side->second.size, EntryKind::ResourceFork, side->second.hostPath);
  }
  return true;
}

}  // namespace

std::unique_ptr<Source> OpenFolder(const std::string& path, std::string& error) {
  return OpenFolder(path, nullptr, error);
}

std::unique_ptr<Source> OpenFolder(const std::string& path, const std::atomic<bool>* cancel, std::string& error) {
  try {
    auto source = std::make_unique<FolderSource>();
    if (!source->Scan(path, cancel, error)) return {};
    return source;
  } catch (...) {
    error = "cannot read " + path;
    return {};
  }
}

const char* SpecialFileKind(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return nullptr;
  }
}

}  // namespace kvl::assets
