// Stand-in for the two system calls the file layer needs until the system calls are built.
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "host/tessel_system.h"

namespace NS_Tessel {

// Returns the path length without its terminator, copied or not. "/tmp/" gives 5 and needs a size
// of at least 6; with less room the buffer is left untouched.
DWORD GetTempPath(DWORD size, char* buffer) {
  std::error_code ec;
  std::string path = std::filesystem::temp_directory_path(ec).string();
  if (ec || path.empty()) path = "/tmp";
  if (path.back() != '/') path += '/';
  if (buffer && path.size() < size) std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so January 2000 becomes 100 and 0.
  fields.tm_year = time->wYear - 1900;
  fields.tm_mon = time->wMonth - 1;
  fields.tm_mday = time->wDay;
  fields.tm_hour = time->wHour;
  fields.tm_min = time->wMinute;
  fields.tm_sec = time->wSecond;
  // timegm reads the fields as UTC, so the host's time zone does not shift the result.
  const int64_t seconds = timegm(&fields);
  const uint64_t value = 95616284229632000ull + static_cast<uint64_t>(seconds) * 10000000ull;
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return 1;
}

}  // namespace NS_Tessel
