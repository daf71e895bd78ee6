/*
 * Creates files that must be new, as a descriptor or a stdio stream, and gets their bytes onto the
 * disk. OpenNewFile does the exclusive creation, and the other two openers put a check before it
 * or a stream around it. Failures are reported through errno, so clean-up that could change it
 * saves the value first. A whole file is written, synced with SyncPath and only then renamed.
 */
#include "base/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvl {

int OpenNewFile(const std::string& path, int access, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Made at once when the name is free, as a fresh temporary name nearly always is; whatever has it
  // otherwise goes first.
  int fd = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) ::unlink(path.c_str());
    do {
      fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // Only a taken name earns the second try. If another process takes it again between the unlink
    // and the open, that second EEXIST goes to the caller.
    if (fd >= 0 || errno != EEXIST) break;
  }
  return fd;
}

int OpenReplacedFile(const std::string& path, int access, mode_t mode) {
  struct stat status;
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  return OpenNewFile(path, access, mode);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::FILE* OpenNewStream(const std::string& path, const char* mode) {
  if (mode == nullptr || mode[0] != 'w') {
    errno = EINVAL;
    return nullptr;
  }
  // A "+" in the mode needs a descriptor that can also read, since fdopen cannot widen its access.
  const int fd = OpenNewFile(path, std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int reason = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = reason;
  }
  return stream;
}

void StartWriting(int fd, uint64_t from, uint64_t count) {
  sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
}

bool SyncPath(const std::string& path, bool folder) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

}  // namespace kvl
