// A small file system of its own (tmpfs) mounted over a test's folder, to meet a full disk where the
// program writes. Mounting needs root; a test skips when it cannot mount.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kvl::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `size` (as mount's "size=" takes it, "16k") over the folder, made if missing.
  SmallDisk(const std::filesystem::path& folder, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& error() const { return error_; }
  // Fills it with one file until at most `leave` bytes are free; true when it got there.
  bool Fill(size_t leave = 0);
  // The bytes still free.
  size_t Free() const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace kvl::test
