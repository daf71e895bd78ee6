// The queued files of an import read ahead of the matching on several threads. Each file is read
// once: hashed and, when asked, copied into a staging file in the same pass. The outcomes are handed
// out in the order the files were queued. Memory stays bounded: a small file is read whole into a
// ring of bytes kept for the whole run (1 MiB per buffer asked for), taking only its own size, and
// a large one streams through 1 MiB of it; the ring frees in queue order. Members that share a
// decoder (a cabinet folder's) are read by one thread in the source's order, so the folder is decoded
// once however many threads read.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/containers/types.h"
#include "assets/import/staged_sync.h"

namespace kvl::assets {

struct ReadOutcome {
  enum class Kind {
    Read,       // digest (and bytes or staged) are set
    Failed,     // the item's own error: message
    Fatal,      // a staging write failed: message, and the run must stop
    Cancelled,  // stopped before the end; no error, nothing staged
    OutOfMemory,  // memory ran out while reading
  };
  Kind kind = Kind::Cancelled;
  std::string message;
  Sha256Digest digest;
  std::string_view bytes;  // a small file's contents, valid until the item is released
  // The staging copy, when asked for: always made of a large file (or the run must stop), of a small
  // one when it is wanted, no other queued file with the same content has one, and the write
  // succeeds. Whoever takes it moves or removes it.
  std::string staged;
};

class ReadAhead {
 public:
  static constexpr uint64_t kBuffer = 1u << 20;

  // smallLimit: files up to this size (at most kBuffer) are held in memory, larger ones streamed.
  // stagingPath names a new staging file; wanted tells whether a small file with this content is
  // worth a staging copy (empty: always). Both are called from the reading threads.
  using Wanted = std::function<bool(const Entry&, const Sha256Digest&)>;
  ReadAhead(unsigned workers, unsigned buffersPerWorker, uint64_t smallLimit, const std::atomic<bool>& cancel,
            std::function<std::string()> stagingPath, Wanted wanted = {});
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // One thread per core, at least two, at most eight.
  static unsigned DefaultWorkers();
  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // Queues the next item, holding its part of the ring until it is released; false when the ring
  // has no room for it now (release the oldest first). With nothing queued there is always room.
  // stage: copy the file into a staging file in the same pass. The source and the entry must
  // outlive the item; the item keeps a share of the source only while it reads.
  bool Queue(std::shared_ptr<Source> source, const Entry* entry, bool stage);
  // The oldest queued item's outcome, once it has been read; while waiting, reached is called with
  // the number of bytes read of that item each time it grows.
  ReadOutcome& Oldest(const std::function<void(uint64_t)>& reached);
  // Drops the oldest item: its part of the ring is freed, a staging file left in its outcome is removed.
  void Release();
  // Makes the reading threads stop at their next buffer, as a cancel does.
  void Stop();
  // Waits until the staging files made so far are on the disk; false, with the reason, when a
  // write to the disk failed.
  bool FinishSyncs(std::string& error) { return synced_.Finish(error); }

 private:
  struct Slot {
    std::shared_ptr<Source> source;
    const Entry* entry = nullptr;
    bool stage = false;
    Source::ReadingPlace place;  // members of one group go to one reading thread, in their order
    bool taken = false;  // a reading thread has it, or has it waiting (assigned)
    bool done = false;
    uint64_t reached = 0;  // under the mutex
    uint64_t at = 0;  // its part of the ring
    uint64_t room = 0;
    bool claimed = false;  // its digest is in staged_
    bool hashing = false;  // a small file's bytes are read and wait to be hashed
    ReadOutcome outcome;
  };

  using GroupKey = std::pair<const Source*, uint64_t>;
  // Small files a thread reads before it hashes them together, at most.
  static constexpr size_t kBatchFiles = 32;
  static constexpr uint64_t kBatchBytes = 4u << 20;
  void Work(unsigned me);
  uint64_t NextFree();
  Slot* TakeLocked(unsigned me, bool smallOnly, size_t share);
  template <typename Read>
  void Guarded(Slot& slot, Read read);
  void ReadGuarded(Slot& slot);
  bool ReadSmallGuarded(Slot& slot);
  void ReadSmall(Slot& slot);
  void StageSmall(Slot& slot);
  void ReadLarge(Slot& slot);
  void Finish(std::vector<Slot*>& batch, std::vector<std::string_view>& messages, std::vector<Sha256Digest>& digests);
  bool Stopping() const { return cancel_.load() || stop_.load(); }
  bool Reserve(uint64_t count, uint64_t& at);
  void Reached(Slot& slot, uint64_t count);

  const uint64_t smallLimit_;
  const std::atomic<bool>& cancel_;
  std::function<std::string()> stagingPath_;
  Wanted wanted_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  // Each reading thread waits on its own: an item queued wakes the one thread that is to read it,
  // not every idle one.
  struct Waker {
    std::condition_variable wake;  // an item was queued for it, or the threads must end
    bool idle = false;  // waiting, under the mutex
    bool woken = false;  // already told of an item
  };
  std::vector<Waker> wakers_;
  std::condition_variable read_;  // an item moved on or was read
  const uint64_t ringSize_;
  std::unique_ptr<uint8_t[]> ring_;  // never zero-filled: a page costs only once it is used
  uint64_t ringStart_ = 0;  // where the oldest item's part begins
  uint64_t ringEnd_ = 0;  // one past the newest item's part
  std::set<std::array<uint8_t, 32>> staged_;  // contents of the small files staged and not yet released
  std::vector<Slot> slots_;  // a ring too
  uint64_t head_ = 0;  // the oldest queued item
  uint64_t next_ = 0;  // the next item to hand to a reading thread
  uint64_t tail_ = 0;  // one past the newest queued item
  bool closing_ = false;
  uint64_t sharers_ = 1;  // the reading threads asked for, among which free items are shared
  // Per reading thread: the items of its group waiting for it, and which thread reads each group now.
  std::vector<std::vector<uint64_t>> waiting_;
  std::map<GroupKey, unsigned> groupReader_;
  std::deque<std::vector<Slot*>> finishing_;  // batches read by one thread, left for another to hash
  StagedSync synced_;  // small staging files go to the disk while the run goes on
  std::vector<std::thread> threads_;
};

}  // namespace kvl::assets
