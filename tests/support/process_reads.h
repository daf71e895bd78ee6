// What this process has read so far: a test that cancels or bounds a reader measures the bytes read
// after the moment it watches for.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace kvl::test {

// Bytes this process has read so far, all threads together (the kernel's count, files and pipes).
inline uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

}  // namespace kvl::test
