/*
 * Holds an exclusive flock through an open descriptor, so Release drops the lock by closing it and
 * leaves the lock file in place, and writes whole buffers to new files.
 */
#include "assets/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "base/new_file.h"

namespace kvl::assets {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::Outcome FileLock::Take(const std::string& path, bool wait) {
  Release();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Outcome::Unavailable;
  int result;
  do {
    // A waiting flock can be interrupted by a signal; EINTR just means asking again.
    result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? Outcome::Busy : Outcome::Unavailable;
  }
  fd_ = fd;
  return Outcome::Taken;
}

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool WriteAndClose(int fd, const void* data, size_t size) {
  const bool ok = WriteAll(fd, data, size);
  // close comes first in the expression so that it runs even after a failed write.
  return ::close(fd) == 0 && ok;
}

bool WriteNoFollow(const std::filesystem::path& path, const void* data, size_t size) {
  const int fd = OpenNewFile(path.string(), O_WRONLY);
  return fd >= 0 && WriteAndClose(fd, data, size);
}

}  // namespace kvl::assets
