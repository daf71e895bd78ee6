/*
 * Makes a uniquely named folder per test and reads back the files that runs leave.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kvl::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvl-test.XXXXXX").string();
  // mkdtemp rewrites the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as empty text, so TakeLauncherLog returns empty when nothing
// was logged.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TakeLauncherLog(const std::filesystem::path& data) {
  const std::filesystem::path file = data / "logs" / "launcher.log";
  std::string log = ReadFile(file);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return log;
}

}  // namespace kvl::test
