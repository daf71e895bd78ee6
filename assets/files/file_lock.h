// Advisory whole-file locks (flock) on a lock file, shared by the processes that use one data folder.
// Each lock opens the file afresh, so two locks of one process exclude each other as two processes'
// locks do. Also the converters' writes that never go through a link planted at the name they write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kvl::assets {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Outcome { Taken, Busy, Unavailable };
  // Creates the lock file when needed and takes the exclusive lock; with wait false a lock held
  // elsewhere gives Busy at once. Unavailable: the file cannot be opened or locked at all.
  Outcome Take(const std::string& path, bool wait);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// Writes bytes to an open file and closes it; false when writing or closing failed.
bool WriteAndClose(int fd, const void* data, size_t size);
// Writes bytes to a file made new at path (base/new_file.h), never through a link; false when opening,
// writing or closing failed.
bool WriteNoFollow(const std::filesystem::path& path, const void* data, size_t size);

}  // namespace kvl::assets
