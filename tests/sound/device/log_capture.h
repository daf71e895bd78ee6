// Points the log at a file of the test's own and reads back what reached it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/log.h"
#include "base/log_keeper.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {

class LogCapture {
 public:
  LogCapture() {
    kvl::FlushLogRepeats();  // no earlier line, of this test or another, counts as repeated here
    path_ = dir_ / "launcher.log";
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    kvl::gLogFileFd = fd_;
  }
  ~LogCapture() {
    kvl::gLogFileFd = -1;
    close(fd_);
  }
  std::string Text() const { return ReadFile(path_); }
  bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace kvl::test
