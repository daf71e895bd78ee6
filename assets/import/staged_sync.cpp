#include "assets/import/staged_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/errno_text.h"

namespace kvl::assets {

StagedSync::StagedSync(size_t most, uint64_t step) : most_(most == 0 ? 1 : most), step_(step) {
  waiting_.reserve(most_);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: every file stays with its writer, and the run's closing sync covers it.
  }
}

StagedSync::~StagedSync() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool StagedSync::Take(int fd, uint64_t bytes) {
  bool wake = false;
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || closing_) return false;
    // A file refused because too many wait still counts towards the next batch: the sync that ends
    // the batch empties the disk's cache of its bytes too, once they are written.
    waitingBytes_ += bytes;
    taken = waiting_.size() < most_;
    if (taken) waiting_.push_back(fd);
    // A thread already at work takes the files with its next batch: it is woken only when it waits
    // and a batch is ready.
    wake = idle_ && Ready();
    if (wake) idle_ = false;
  }
  if (wake) wake_.notify_one();
  return taken;
}

bool StagedSync::Finish(std::string& error) {
  std::unique_lock lock(mutex_);
  finishing_ = true;
  wake_.notify_one();
  drained_.wait(lock, [this] { return waiting_.empty() && syncing_ == 0; });
  finishing_ = false;
  if (failure_ == 0) return true;
  error = ErrnoText(failure_);
  return false;
}

bool StagedSync::Ready() const {
  return !waiting_.empty() && (closing_ || finishing_ || waitingBytes_ >= step_);
}

void StagedSync::Run() {
  std::vector<int> batch;
  batch.reserve(most_);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!Ready()) {
      if (closing_) return;
      idle_ = true;
      wake_.wait(lock, [this] { return Ready() || closing_; });
      idle_ = false;
      continue;
    }
    // The files written meanwhile go together: each one's bytes are waited for, and one sync of the
    // last then commits the file system's journal and empties the disk's cache for all of them.
    batch.swap(waiting_);
    waitingBytes_ = 0;
    syncing_ = batch.size();
    lock.unlock();
    int failed = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
      const int fd = batch[i];
      const bool written = i + 1 < batch.size()
                               ? sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                               SYNC_FILE_RANGE_WAIT_AFTER) == 0
                               : fdatasync(fd) == 0;
      if (!written && failed == 0) failed = errno;
      if (close(fd) != 0 && failed == 0) failed = errno;
    }
    batch.clear();
    lock.lock();
    syncing_ = 0;
    if (failed != 0 && failure_ == 0) failure_ = failed;
    if (waiting_.empty()) drained_.notify_all();
  }
}

}  // namespace kvl::assets
