#include "host/file_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/config.h"
#include "host/code_pages.h"
#include "host/game_paths.h"
#include "host/host_hooks.h"
#include "host/tessel_system.h"

namespace fs = std::filesystem;

namespace NS_Tessel {

namespace {

struct Handle {
  enum class Kind : int32_t { kFile = 0, kMapping = 1 };
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  Kind kind;
};

struct FileHandle : Handle {
  enum class Last { kNone, kRead, kWrite };
  FileHandle(FILE* s, int32_t r) : Handle(Kind::kFile), stream(s), reference(r) {
    // Given its buffer before the first read or write, stdio neither allocates one nor asks the
    // file's block size for it: one status call less for each of the hundreds of small files a
    // level reads.
    if (stream) setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  }
  ~FileHandle() override {
    if (stream) fclose(stream);
  }
  char buffer[4096];  // the usual block size, which stdio would pick itself
  FILE* const stream;
  const int32_t reference;
  // Held by every call that moves or measures the position, so one call's seek and read or
  // write are never split by another thread's call on the same handle.
  std::mutex use;
  Last last = Last::kNone;  // stdio needs a seek between a read and a write; Win32 callers do not
  int64_t size = -1;  // measured once (a measure drops stdio's buffer), then kept by the writes
};

struct MappingHandle : Handle {
  MappingHandle() : Handle(Kind::kMapping) {}
  std::vector<uint8_t> bytes;
};

std::atomic<int32_t> gNextReference{1};

// Handles are made, used and closed from several threads (file layer, outbox, sound). The table
// shares ownership with every call in progress: a handle closed while another thread reads it is
// destroyed when that read ends.
struct Live {
  std::mutex lock;
  std::unordered_map<Handle*, std::shared_ptr<Handle>> handles;
};

Live& LiveHandles() {
  static Live* live = new Live;  // never destroyed: handles may be closed during exit
  return *live;
}

template <typename T>
std::shared_ptr<T> Find(HANDLE h, Handle::Kind kind) {
  Live& live = LiveHandles();
  std::lock_guard<std::mutex> guard(live.lock);
  const auto it = live.handles.find(reinterpret_cast<Handle*>(h));
  if (it == live.handles.end() || it->second->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(it->second);
}

std::shared_ptr<FileHandle> FindFile(HANDLE h) { return Find<FileHandle>(h, Handle::Kind::kFile); }
std::shared_ptr<MappingHandle> FindMapping(HANDLE h) { return Find<MappingHandle>(h, Handle::Kind::kMapping); }

HANDLE Enter(std::shared_ptr<Handle> handle) {
  Live& live = LiveHandles();
  Handle* key = handle.get();
  std::lock_guard<std::mutex> guard(live.lock);
  live.handles.emplace(key, std::move(handle));
  return reinterpret_cast<HANDLE>(key);
}

void Switch(FileHandle* file, FileHandle::Last next) {
  if (file->last != FileHandle::Last::kNone && file->last != next) fseeko(file->stream, 0, SEEK_CUR);
  file->last = next;
}

int64_t MeasureSize(FILE* stream) {
  const off_t here = ftello(stream);
  fseeko(stream, 0, SEEK_END);
  const off_t end = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return end;
}

int64_t KnownSize(FileHandle* file) {
  if (file->size < 0) file->size = MeasureSize(file->stream);
  return file->size;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The name itself when it lies in the host's temporary folder (its canonical parent inside it);
// empty otherwise.
std::string TempHostPath(const std::string& name) {
  char buffer[1024];
  const DWORD length = GetTempPath(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer || name.compare(0, length, buffer, length) != 0) return {};
  const fs::path path(name);
  const std::string last = path.filename().native();
  if (last.empty() || last == "." || last == "..") return {};
  std::error_code ec;
  const fs::path temp = fs::canonical(buffer, ec);
  if (ec) return {};
  const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
  if (ec) return {};
  auto [t, p] = std::mismatch(temp.begin(), temp.end(), parent.begin(), parent.end());
  return t == temp.end() ? name : std::string();
}

// For moving and copying: an existing entry, or empty.
std::string FoundForReading(const std::string& name) {
  const std::string temp = TempHostPath(name);
  if (temp.empty()) return kvl::FindHostPath(name);
  return Exists(temp) ? temp : std::string();
}

std::string PathForWriting(const std::string& name) {
  const std::string temp = TempHostPath(name);
  return temp.empty() ? kvl::HostPathForWriting(name) : temp;
}

// Held by each call that makes, removes or renames entries: lookup listings are dropped once the
// change is done, whether or not it succeeded.
struct Changing {
  Changing() = default;
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;
  ~Changing() { kvl::ForgetListings(); }
};

// Copies through a hidden temporary name beside the target and renames it into place only when
// complete, so a failed copy never leaves a cut file behind.
bool CopyHostFile(const fs::path& from, const fs::path& to, bool replace) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) return false;
  std::string temp = (to.parent_path() / ".kvl-copy-XXXXXX").string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    fclose(in);
    return false;
  }
  fchmod(fd, 0644);
  bool ok = true;
  char block[65536];
  for (;;) {
    const size_t got = fread(block, 1, sizeof block, in);
    for (size_t done = 0; ok && done < got;) {
      const ssize_t put = write(fd, block + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += static_cast<size_t>(put);
    }
    if (!ok || got < sizeof block) break;
  }
  if (ferror(in)) ok = false;
  fclose(in);
  if (close(fd) != 0) ok = false;
  if (ok) ok = replace ? rename(temp.c_str(), to.c_str()) == 0
                       : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

FILE* Create(const char* name, bool exclusive) {
  const std::string path = kvl::HostPathForWriting(name);
  return path.empty() ? nullptr : kvl::OpenWithoutFollowing(path, "w+b", exclusive);
}

FILE* OpenFound(const char* name, const std::string& found, DWORD access) {
  if (!(access & GENERIC_WRITE)) return fopen(found.c_str(), "rb");
  const std::string writable = kvl::HostPathForWriting(name);
  if (writable.empty()) return nullptr;
  if (!Exists(writable) && !CopyHostFile(found, writable, false)) return nullptr;
  return kvl::OpenWithoutFollowing(writable, "r+b");
}

// A found file opened only for reading. One status call on the open file refuses a folder and
// gives the size, where a look at the path first and a measure by seeking later took four: a
// level reads hundreds of small files this way.
HANDLE OpenForReading(const std::string& found) {
  FILE* stream = fopen(found.c_str(), "rb");
  if (!stream) return INVALID_HANDLE_VALUE;
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    fclose(stream);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileHandle>(stream, gNextReference++);
  if (S_ISREG(info.st_mode)) file->size = static_cast<int64_t>(info.st_size);
  return Enter(std::move(file));
}

}  // namespace

HANDLE CreateFile(const char* name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  if (!name) return INVALID_HANDLE_VALUE;
  const std::string found = kvl::FindHostPath(name);
  FILE* stream = nullptr;
  if (!found.empty()) {
    if (disposition == CREATE_NEW) return INVALID_HANDLE_VALUE;
    if (!(access & GENERIC_WRITE) && disposition != CREATE_ALWAYS) return OpenForReading(found);
    if (IsFolder(found)) return INVALID_HANDLE_VALUE;
    stream = disposition == CREATE_ALWAYS ? Create(name, false) : OpenFound(name, found, access);
  } else if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS) {
    stream = Create(name, disposition == CREATE_NEW);
  }
  if (!stream) return INVALID_HANDLE_VALUE;
  kvl::ForgetListings();  // opened for writing: the file may be new, or a copy in the user folder
  return Enter(std::make_shared<FileHandle>(stream, gNextReference++));
}

BOOL CloseHandle(HANDLE h) {
  std::shared_ptr<Handle> handle;
  {
    Live& live = LiveHandles();
    std::lock_guard<std::mutex> guard(live.lock);
    const auto it = live.handles.find(reinterpret_cast<Handle*>(h));
    if (it == live.handles.end()) return 0;
    handle = std::move(it->second);
    live.handles.erase(it);
  }
  // Destroyed here, or by the last call still using it.
  return 1;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* done, LPOVERLAPPED) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return 0;
  std::lock_guard<std::mutex> hold(file->use);
  Switch(file.get(), FileHandle::Last::kRead);
  const size_t got = fread(buffer, 1, count, file->stream);
  kvl::host_hooks::StartupRead(got);
  if (done) *done = static_cast<DWORD>(got);
  return got == count;
}

BOOL WriteFile(HANDLE h, const void* data, DWORD count, DWORD* done, LPOVERLAPPED) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return 0;
  std::lock_guard<std::mutex> hold(file->use);
  Switch(file.get(), FileHandle::Last::kWrite);
  const size_t put = fwrite(data, 1, count, file->stream);
  if (put > 0 && file->size >= 0) {
    const off_t end = ftello(file->stream);
    if (end > file->size) file->size = end;
  }
  if (done) *done = static_cast<DWORD>(put);
  return put == count;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG*, DWORD moveMethod) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return INVALID_SET_FILE_POINTER;
  std::lock_guard<std::mutex> hold(file->use);
  const int64_t size = static_cast<uint32_t>(KnownSize(file.get()));
  int64_t base = size;
  if (moveMethod == FILE_BEGIN) base = 0;
  if (moveMethod == FILE_CURRENT) base = ftello(file->stream);
  const int64_t target = base + distance;
  if (target < 0) return INVALID_SET_FILE_POINTER;
  file->last = FileHandle::Last::kNone;
  if (target > size) {
    fseeko(file->stream, 0, SEEK_END);
    return INVALID_SET_FILE_POINTER;
  }
  fseeko(file->stream, target, SEEK_SET);
  return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE h, DWORD* sizeHigh) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return INVALID_FILE_SIZE;
  std::lock_guard<std::mutex> hold(file->use);
  if (sizeHigh) *sizeHigh = 0;
  return static_cast<DWORD>(KnownSize(file.get()));
}

BOOL FlushFileBuffers(HANDLE h) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return 0;
  std::lock_guard<std::mutex> hold(file->use);
  return fflush(file->stream) == 0;
}

int32_t GetMacFileReference(HANDLE h) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  return file ? file->reference : 0;
}

HANDLE CreateFileMapping(HANDLE h, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, const char*) {
  const std::shared_ptr<FileHandle> file = FindFile(h);
  if (!file) return nullptr;
  std::lock_guard<std::mutex> hold(file->use);
  auto mapping = std::make_shared<MappingHandle>();
  const off_t here = ftello(file->stream);
  const int64_t size = static_cast<uint32_t>(KnownSize(file.get()));
  mapping->bytes.resize(static_cast<size_t>(size));
  fseeko(file->stream, 0, SEEK_SET);
  const size_t got = fread(mapping->bytes.data(), 1, mapping->bytes.size(), file->stream);
  fseeko(file->stream, here, SEEK_SET);
  file->last = FileHandle::Last::kNone;
  kvl::host_hooks::StartupRead(got);
  if (got < mapping->bytes.size()) return nullptr;
  return Enter(std::move(mapping));
}

// The view stays valid until the mapping is closed; a caller must not close a mapping it still
// reads through.
void* MapViewOfFileEx(HANDLE h, DWORD, DWORD, DWORD offsetLow, DWORD count, void*) {
  const std::shared_ptr<MappingHandle> mapping = FindMapping(h);
  if (!mapping || mapping->bytes.empty()) return nullptr;
  const size_t size = mapping->bytes.size();
  if (offsetLow > size || size - offsetLow < count) return nullptr;
  return mapping->bytes.data() + offsetLow;
}

BOOL UnmapViewOfFile(const void*) { return 1; }

void GetSystemInfo(SYSTEM_INFO* info) {
  std::memset(info, 0, sizeof *info);
  info->dwPageSize = 4096;
  info->dwAllocationGranularity = 65536;
}

BOOL DeleteFile(const char* name) {
  const Changing changing;
  if (!name) return 0;
  const std::string path = kvl::HostPathForWriting(name);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return 0;
  return fs::remove(path, ec) && !ec;
}

BOOL RemoveDirectory(const char* name) {
  const Changing changing;
  if (!name) return 0;
  const std::string path = kvl::HostPathForWriting(name);
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return 0;
  return fs::remove(path, ec) && !ec;
}

BOOL MoveFile(const char* from, const char* to) {
  const Changing changing;
  if (!from || !to) return 0;
  const std::string source = PathForWriting(from);
  if (source.empty() || !Exists(source)) return 0;
  if (!FoundForReading(to).empty()) return 0;
  const std::string target = PathForWriting(to);
  if (target.empty()) return 0;
  if (rename(source.c_str(), target.c_str()) == 0) return 1;
  if (TempHostPath(from).empty()) return 0;
  // Across file systems the temporary folder's file is copied, then removed.
  return CopyHostFile(source, target, false) && unlink(source.c_str()) == 0;
}

BOOL CopyFile(const char* from, const char* to, BOOL failIfExists) {
  const Changing changing;
  if (!from || !to) return 0;
  const std::string source = FoundForReading(from);
  if (source.empty() || IsFolder(source)) return 0;
  if (failIfExists && !FoundForReading(to).empty()) return 0;
  const std::string target = PathForWriting(to);
  return !target.empty() && CopyHostFile(source, target, true);
}

BOOL SetFileAttributes(const char* name, DWORD) { return name && !kvl::FindHostPath(name).empty(); }

DWORD GetFileAttributes(const char* name) {
  if (!name) return INVALID_FILE_ATTRIBUTES;
  const std::string found = kvl::FindHostPath(name);
  if (found.empty()) return INVALID_FILE_ATTRIBUTES;
  return IsFolder(found) ? 0x10 : 0x80;
}

BOOL CreateDirectory(const char* name, LPSECURITY_ATTRIBUTES) {
  const Changing changing;
  if (!name || !kvl::FindHostPath(name).empty()) return 0;
  const std::string path = kvl::HostPathForWriting(name);
  std::error_code ec;
  return !path.empty() && fs::create_directory(path, ec);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const auto seconds = [](const FILETIME* t) {
    const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime);
    return (value - 95616284229632000LL) / 10000000LL;
  };
  const int64_t x = seconds(a);
  const int64_t y = seconds(b);
  return x == y ? 0 : (x > y ? 1 : -1);
}

}  // namespace NS_Tessel

namespace kvl {

FILE* OpenWithoutFollowing(const std::string& hostPath, const char* mode, bool exclusive) {
  if (!mode) return nullptr;
  const bool update = strchr(mode, '+') != nullptr;
  int flags = O_NOFOLLOW | O_CLOEXEC;
  switch (mode[0]) {
    case 'r':
      flags |= update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return nullptr;
  }
  if (exclusive) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    fd = open(hostPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) close(fd);
  return stream;
}

uint32_t ReadFileReference(int32_t reference, uint32_t offset, void* buffer, uint32_t count) {
  using NS_Tessel::FileHandle;
  using NS_Tessel::Handle;
  NS_Tessel::Live& live = NS_Tessel::LiveHandles();
  std::shared_ptr<FileHandle> file;
  {
    std::lock_guard<std::mutex> guard(live.lock);
    for (const auto& [key, handle] : live.handles) {
      if (handle->kind != Handle::Kind::kFile) continue;
      auto* candidate = static_cast<FileHandle*>(key);
      if (reference == candidate->reference || reference == static_cast<int16_t>(candidate->reference & 0xFFFF)) {
        file = std::static_pointer_cast<FileHandle>(handle);
        break;
      }
    }
  }
  if (!file) return 0xFFFFFFFF;
  std::lock_guard<std::mutex> hold(file->use);
  file->last = FileHandle::Last::kNone;
  if (fseeko(file->stream, offset, SEEK_SET) != 0 || count == 0) return 0;
  const size_t got = fread(buffer, 1, count, file->stream);
  if (got > 0) kvl::host_hooks::StartupRead(got);
  return static_cast<uint32_t>(got);
}

}  // namespace kvl

namespace outboxdel_callee {

void Unlink(const char* name) {
  if (!name) return;
  // Only a postcard's own file: a regular file in an "outbox" folder inside the user folder.
  const fs::path found = kvl::FindUnder(kvl::config().userFolder, kvl::SplitGamePath(name));
  if (found.empty()) return;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(found, ec))) return;
  if (!kvl::EqualNoCase(kvl::GameNameOf(found.parent_path().filename()), "outbox")) return;
  fs::remove(found, ec);
}

}  // namespace outboxdel_callee
