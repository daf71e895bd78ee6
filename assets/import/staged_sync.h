// Staging files synced to the disk on a thread of their own while the import goes on decoding and
// hashing: their bytes are written, and the disk's cache emptied, as the run goes, so the run's
// closing sync of the whole file system finds little left to wait for. The waiting holds up no
// reading thread, which counts most when the run has one core.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvl::assets {

class StagedSync {
 public:
  // At most `most` files wait at once (each holds a descriptor); the thread starts on them once
  // `step` bytes of them wait, so that the file system's journal is not committed for each file.
  StagedSync(size_t most, uint64_t step);
  ~StagedSync();  // syncs and closes whatever is still waiting
  StagedSync(const StagedSync&) = delete;
  StagedSync& operator=(const StagedSync&) = delete;

  // Takes a file of `bytes` just written and still open: it is synced and closed on the syncing
  // thread. False, the file left with the caller to close, when `most` files already wait or there
  // is no thread; the run's closing sync covers such a file.
  bool Take(int fd, uint64_t bytes);
  // Waits until every file taken is synced and closed; false, with the text of the first failure of
  // a sync or a close, when any failed.
  bool Finish(std::string& error);

 private:
  void Run();
  bool Ready() const;  // under the mutex: a batch is to be synced now

  const size_t most_;
  const uint64_t step_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a file waits, or the thread must end
  std::condition_variable drained_;  // nothing waits and nothing is being synced
  std::vector<int> waiting_;
  uint64_t waitingBytes_ = 0;
  bool finishing_ = false;  // Finish waits: whatever waits goes now
  size_t syncing_ = 0;  // files taken off waiting_ and not yet closed
  bool idle_ = false;  // the thread waits for files
  bool closing_ = false;
  int failure_ = 0;  // errno of the first failed sync or close
  std::thread thread_;
};

}  // namespace kvl::assets
