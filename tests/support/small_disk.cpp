/*
 * Gives a test a tiny tmpfs over a folder and fills it on demand. The constructor does not throw
 * when the mount fails but records the reason, so callers check mounted() first; Fill measures its
 * progress with Free, and the destructor unmounts.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kvl::test {

SmallDisk::SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const std::string options = "size=" + size + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    error_ = "cannot mount a tmpfs over " + folder_.string() + ": " + std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files there are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

size_t SmallDisk::Free() const {
  struct statvfs s {};
  if (::statvfs(folder_.c_str(), &s) != 0) return 0;
  return static_cast<size_t>(s.f_bavail) * s.f_frsize;
}

// Refuses without a mount, since the filler would otherwise go to the real disk.
bool SmallDisk::Fill(size_t leave) {
  if (!mounted_) return false;
  const int fd = ::open((folder_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'f');
  bool full = false;
  // A tmpfs of a few pages: a bounded number of blocks fills it.
  for (int i = 0; i < 65536 && Free() > leave; ++i) {
    // With 4096-byte pages, 12288 free and leave 5000, it writes 4096, then 3192, which takes a
    // whole page and leaves 4096.
    const size_t want = std::min(block.size(), Free() - leave);
    const ssize_t n = ::write(fd, block.data(), want);
    if (n < 0 && errno == ENOSPC) {
      full = true;
      break;
    }
    if (n <= 0) break;
  }
  ::close(fd);
  return full || Free() <= leave;
}

}  // namespace kvl::test
