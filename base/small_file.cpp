#include "base/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kvl {

std::FILE* OpenRegularFile(const std::string& path) {
  // Opened without waiting, so that a pipe in the file's place is seen for what it is.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    errno = reason;  // the caller names the cause
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int reason = errno;
    close(fd);
    errno = reason;
  }
  return file;
}

bool ReadFileUpTo(const std::string& path, uint64_t limit, std::string& bytes) {
  std::FILE* file = OpenRegularFile(path);
  if (file == nullptr) return false;
  std::string out;
  char piece[16384];
  for (;;) {
    const size_t got = std::fread(piece, 1, sizeof piece, file);
    if (got == 0) break;
    if (out.size() + got > limit) {
      std::fclose(file);
      errno = EFBIG;  // the caller names the cause
      return false;
    }
    out.append(piece, got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (ok) bytes = std::move(out);
  return ok;
}

}  // namespace kvl
