// Stand-in for the log file until its real opener (lock, folding, cutting, run headers) and the
// scrubbing of personal data are built: opens the file for appending and writes bytes unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "launcher/log.h"
#include "launcher/log_file.h"

namespace kvl {

namespace {
std::string gPath;
std::string gRunTag;
}  // namespace

bool OpenLogFile(const std::filesystem::path& folder, const std::string& /*versionText*/, int /*argc*/,
                 char** /*argv*/, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = folder / "launcher.log";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string("cannot open ") + path.string() + ": " + strerror(errno);
    return false;
  }
  gPath = path.string();
  const int old = gLogFileFd.exchange(fd);
  if (old >= 0) close(old);
  return true;
}

void CloseLogFile() {
  const int fd = gLogFileFd.exchange(-1);
  if (fd >= 0) close(fd);
  gPath.clear();
  gRunTag.clear();
}

const std::string& LogFilePath() { return gPath; }

int LogRunNumber() { return 0; }

const std::string& LogRunTag() { return gRunTag; }

void EnsureScrubIdentity() {}

void WriteScrubbed(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // errors of the log itself are not reported anywhere
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace kvl
