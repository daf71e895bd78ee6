#include "assets/containers/folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "assets/containers/source.h"

namespace kvl::assets {

namespace fs = std::filesystem;

namespace {

constexpr const char kSideSuffix[] = ".rsrc";
constexpr size_t kSideSuffixLength = sizeof(kSideSuffix) - 1;

// O_NONBLOCK keeps the open from waiting on a pipe's writer; on a regular file it changes nothing,
// so it stays set rather than costing two more system calls per file.
std::FILE* OpenRegular(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE* file = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}


class FileStream final : public Stream {
 public:
  FileStream(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~FileStream() override { std::fclose(file_); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  uint64_t Size() const override { return size_; }

  // Reads to the file's real end, which may lie past the size seen when the folder was scanned.
  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    if (count == 0) return 0;
    const size_t got = std::fread(dest, 1, count, file_);
    if (got > 0 || !std::ferror(file_)) return static_cast<int64_t>(got);
    error = "read failed in a folder file";
    return -1;
  }

 private:
  std::FILE* file_;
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
    std::FILE* file = OpenRegular(hostPaths_[entry.index]);
    if (!file) {
      error = "cannot open " + entry.path;
      return {};
    }
    try {
      return std::make_unique<FileStream>(file, entry.size);
    } catch (const std::bad_alloc&) {
      std::fclose(file);
      error = "out of memory";
      return {};
    }
  }

  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    if (entry.kind != EntryKind::Data || entry.index >= hostPaths_.size()) return {};
    return OpenFileBlob(hostPaths_[entry.index], error);
  }

  bool Scan(const std::string& path, std::string& error);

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

bool FolderSource::Scan(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(fs::status(path, ec))) {
    error = "not a folder: " + path;
    return false;
  }
  const fs::path root(path);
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
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& item = *it;
    std::error_code itemError;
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
    const fs::file_status own = item.symlink_status(itemError);
    if (itemError) continue;
    // A pipe, socket or device has no contents to match; reading a pipe would wait for a writer.
    if (const char* special = SpecialFileKind(own)) {
      specials[keyOf()] = special;
      continue;
    }
    // A link is never followed (it may lead out of the folder or round in a loop), and is named.
    if (fs::is_symlink(own)) {
      links.insert(keyOf());
      continue;
    }
    fs::file_status linked = item.status(itemError);
    if (itemError || !fs::is_regular_file(linked)) continue;
    if (item.is_symlink(itemError) || itemError) continue;
    const uint64_t size = item.file_size(itemError);
    if (itemError) continue;
    found[keyOf()] = Found{item.path().string(), size};
  }
  if (ec) {
    error = "cannot read " + path + ": " + std::strerror(ec.value());
    return false;
  }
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
  try {
    auto source = std::make_unique<FolderSource>();
    if (!source->Scan(path, error)) return {};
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
