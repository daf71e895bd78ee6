#include "assets/import/read_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "assets/containers/cancel_point.h"
#include "assets/containers/source.h"
#include "assets/files/import_paths.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {
namespace {

// Items in flight per reading thread; small files need few bytes, so the ring's bytes bound memory.
constexpr size_t kSlotsPerWorker = 32;
constexpr uint64_t kWriteStep = 8u << 20;
// Staging files waiting to be synced, each holding a descriptor, and the bytes synced together.
constexpr size_t kSyncWaiting = 96;
constexpr uint64_t kSyncStep = 8u << 20;

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

ReadAhead::ReadAhead(unsigned workers, unsigned buffersPerWorker, uint64_t smallLimit,
                     const std::atomic<bool>& cancel, std::function<std::string()> stagingPath, Wanted wanted)
    : smallLimit_(smallLimit < kBuffer ? smallLimit : kBuffer),
      cancel_(cancel),
      stagingPath_(std::move(stagingPath)),
      wanted_(std::move(wanted)),
      ringSize_(static_cast<uint64_t>(workers == 0 ? 1 : workers) * (buffersPerWorker == 0 ? 1 : buffersPerWorker) *
                kBuffer),
      ring_(new uint8_t[ringSize_]),
      synced_(kSyncWaiting, kSyncStep) {
  if (workers == 0) workers = 1;
  slots_.resize(static_cast<size_t>(workers) * kSlotsPerWorker);
  waiting_.resize(workers);
  wakers_ = std::vector<Waker>(workers);
  sharers_ = workers;
  for (unsigned i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this, i] { Work(i); });
    } catch (const std::system_error&) {
      break;  // fewer threads; with none, Oldest reads on the caller's thread
    }
  }
}

ReadAhead::~ReadAhead() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  for (Waker& waker : wakers_) waker.wake.notify_one();
  for (std::thread& thread : threads_) thread.join();
  for (uint64_t i = head_; i < tail_; ++i) {
    Slot& slot = slots_[i % slots_.size()];
    if (!slot.outcome.staged.empty()) RemoveQuietly(slot.outcome.staged);
  }
}

unsigned ReadAhead::DefaultWorkers() {
  // The cores this process may run on, not all the machine has: a launcher kept to one core (taskset,
  // a container's share) would otherwise start a reader for every core and switch between them.
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  return cores < 2 ? 2 : (cores > 8 ? 8 : cores);
}

// Parts are taken at the end and freed at the start, in the same order, so the used bytes are one
// run from ringStart_ to ringEnd_, or two when they wrap around.
bool ReadAhead::Reserve(uint64_t count, uint64_t& at) {
  if (head_ == tail_) ringStart_ = ringEnd_ = 0;
  const bool wrapped = head_ != tail_ && ringEnd_ <= ringStart_;
  if (!wrapped) {
    if (ringSize_ - ringEnd_ >= count) {
      at = ringEnd_;
    } else if (ringStart_ >= count) {
      at = 0;
    } else {
      return false;
    }
  } else if (ringStart_ - ringEnd_ >= count) {
    at = ringEnd_;
  } else {
    return false;
  }
  ringEnd_ = at + count;
  return true;
}

bool ReadAhead::Queue(std::shared_ptr<Source> source, const Entry* entry, bool stage) {
  const Source::ReadingPlace place = source->PlaceOf(*entry);
  Waker* wake = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (tail_ - head_ >= slots_.size()) return false;
    // Never empty, so that a full ring is told from an empty one.
    const uint64_t room = entry->size < smallLimit_ ? (entry->size > 0 ? entry->size : 1) : kBuffer;
    uint64_t at = 0;
    if (!Reserve(room, at)) return false;
    Slot& slot = slots_[tail_ % slots_.size()];
    slot.at = at;
    slot.room = room;
    slot.source = std::move(source);
    slot.entry = entry;
    slot.stage = stage;
    slot.place = place;
    slot.taken = false;
    slot.done = false;
    slot.reached = 0;
    slot.hashing = false;
    slot.outcome = ReadOutcome{};
    // A group some thread is reading now goes on with that thread, which is woken only if it waits;
    // any other item wakes one waiting thread, if there is one. (A thread at work looks for more
    // before it waits.)
    bool toReader = false;
    if (place.group != 0) {
      const auto reader = groupReader_.find({slot.source.get(), place.group});
      if (reader != groupReader_.end()) {
        slot.taken = true;
        waiting_[reader->second].push_back(tail_);
        toReader = true;
        if (wakers_[reader->second].idle) wake = &wakers_[reader->second];
      }
    }
    if (!toReader) {
      for (Waker& waker : wakers_) {
        if (waker.idle && !waker.woken) {
          wake = &waker;
          break;
        }
      }
    }
    if (wake != nullptr) wake->woken = true;
    ++tail_;
  }
  if (wake != nullptr) wake->wake.notify_one();
  return true;
}

ReadOutcome& ReadAhead::Oldest(const std::function<void(uint64_t)>& reached) {
  Slot& slot = slots_[head_ % slots_.size()];
  if (threads_.empty()) {
    bool mine = false;
    {
      std::lock_guard lock(mutex_);
      if (next_ == head_ && next_ < tail_) {
        slots_[next_ % slots_.size()].taken = true;
        ++next_;
        mine = true;
      }
    }
    if (mine) {
      ReadGuarded(slot);
      slot.source.reset();
      std::lock_guard lock(mutex_);
      slot.done = true;
    }
  }
  uint64_t seen = 0;
  for (;;) {
    bool done = false;
    uint64_t now = 0;
    {
      std::unique_lock lock(mutex_);
      read_.wait(lock, [&] { return slot.done || slot.reached != seen; });
      done = slot.done;
      now = slot.reached;
    }
    if (now != seen) {
      seen = now;
      if (reached) reached(now);
    }
    if (done) return slot.outcome;
  }
}

void ReadAhead::Release() {
  Slot& slot = slots_[head_ % slots_.size()];
  if (!slot.outcome.staged.empty()) RemoveQuietly(slot.outcome.staged);
  const std::array<uint8_t, 32> content = slot.outcome.digest.bytes;
  slot.outcome = ReadOutcome{};
  slot.source.reset();
  slot.entry = nullptr;
  std::lock_guard lock(mutex_);
  if (slot.claimed) staged_.erase(content);
  slot.claimed = false;
  ++head_;
  if (head_ != tail_) ringStart_ = slots_[head_ % slots_.size()].at;
}

void ReadAhead::Stop() { stop_.store(true); }

// The first queued item no thread has yet.
uint64_t ReadAhead::NextFree() {
  while (next_ < tail_ && slots_[next_ % slots_.size()].taken) ++next_;
  return next_;
}

// The next item for this thread: a member of its group that comes first in the source, else the
// first free item (whose group, if it has one, this thread then reads). smallOnly leaves a large one
// where it is; share caps how many free items a thread takes while others may want some.
ReadAhead::Slot* ReadAhead::TakeLocked(unsigned me, bool smallOnly, size_t share) {
  std::vector<uint64_t>& mine = waiting_[me];
  auto small = [&](const Slot& slot) { return slot.entry->size <= smallLimit_; };
  if (!mine.empty()) {
    auto first = std::min_element(mine.begin(), mine.end(), [&](uint64_t a, uint64_t b) {
      return slots_[a % slots_.size()].place.order < slots_[b % slots_.size()].place.order;
    });
    Slot* slot = &slots_[*first % slots_.size()];
    if (smallOnly && !small(*slot)) return nullptr;
    mine.erase(first);
    return slot;
  }
  const uint64_t at = NextFree();
  if (at >= tail_) return nullptr;
  Slot* slot = &slots_[at % slots_.size()];
  if (smallOnly) {
    if (!small(*slot)) return nullptr;
    // The free items are shared out among the threads: a thread takes no more than its part of them.
    uint64_t free = 0;
    for (uint64_t i = at; i < tail_; ++i) free += slots_[i % slots_.size()].taken ? 0 : 1;
    if (share >= (free + share + sharers_ - 1) / sharers_) return nullptr;
  }
  slot->taken = true;
  ++next_;
  if (slot->place.group != 0) {
    // This thread reads the group now: its members queued already wait for it.
    const GroupKey key{slot->source.get(), slot->place.group};
    groupReader_[key] = me;
    for (uint64_t later = at + 1; later < tail_; ++later) {
      Slot& other = slots_[later % slots_.size()];
      if (!other.taken && other.place.group == key.second && other.source.get() == key.first) {
        other.taken = true;
        mine.push_back(later);
      }
    }
  }
  return slot;
}

// Hashes a batch of small files read whole, several side by side, stages those wanted, and marks
// them read.
void ReadAhead::Finish(std::vector<Slot*>& batch, std::vector<std::string_view>& messages,
                       std::vector<Sha256Digest>& digests) {
  messages.clear();
  for (Slot* read : batch) {
    if (read->hashing) messages.push_back(read->outcome.bytes);
  }
  digests.resize(messages.size());
  Sha256::OfEach(messages.data(), messages.size(), digests.data());
  size_t d = 0;
  for (Slot* read : batch) {
    if (!read->hashing) continue;
    read->hashing = false;
    read->outcome.digest = digests[d++];
    Guarded(*read, [&] { StageSmall(*read); });
  }
  {
    std::lock_guard lock(mutex_);
    for (Slot* read : batch) read->done = true;
  }
  read_.notify_all();
}

void ReadAhead::Work(unsigned me) {
  std::vector<uint64_t>& mine = waiting_[me];
  std::vector<Slot*> batch;
  std::vector<std::string_view> messages;
  std::vector<Sha256Digest> digests;
  std::vector<GroupKey> groups;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      Waker& waker = wakers_[me];
      waker.idle = true;
      waker.wake.wait(lock, [&] { return closing_ || !mine.empty() || !finishing_.empty() || NextFree() < tail_; });
      waker.idle = false;
      waker.woken = false;
      if (closing_) return;
      // A thread's own group first, which only it reads; then a batch another thread read and left
      // to be hashed; then a free item.
      if (mine.empty() && !finishing_.empty()) {
        batch = std::move(finishing_.front());
        finishing_.pop_front();
      } else {
        slot = TakeLocked(me, false, 0);
      }
    }
    if (slot == nullptr) {
      Finish(batch, messages, digests);
      continue;
    }
    batch.assign(1, slot);
    bool finished = true;
    if (slot->entry->size > smallLimit_) {
      Guarded(*slot, [&] { ReadLarge(*slot); });
    } else {
      // Small files are read a few at a time and hashed together, several side by side.
      bool more = ReadSmallGuarded(*slot);
      uint64_t bytes = slot->entry->size;
      while (more && batch.size() < kBatchFiles && bytes < kBatchBytes && !Stopping()) {
        Slot* next = nullptr;
        {
          std::lock_guard lock(mutex_);
          next = TakeLocked(me, true, batch.size());
        }
        if (next == nullptr) break;
        batch.push_back(next);
        bytes += next->entry->size;
        ReadSmallGuarded(*next);
      }
      finished = false;
    }
    groups.clear();
    for (Slot* read : batch) {
      if (read->place.group != 0) groups.emplace_back(read->source.get(), read->place.group);
      read->source.reset();  // a container closes as soon as its last file is read
    }
    Waker* helper = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (const GroupKey& key : groups) {
        if (!mine.empty()) break;
        const auto reader = groupReader_.find(key);
        if (reader != groupReader_.end() && reader->second == me) groupReader_.erase(reader);
      }
      // A thread that decodes a folder goes on decoding while an idle thread hashes and stages what
      // it read: the folder's one decoder is the run's slowest part.
      if (!finished && !mine.empty()) {
        for (Waker& waker : wakers_) {
          if (waker.idle && !waker.woken) {
            helper = &waker;
            break;
          }
        }
        if (helper != nullptr) {
          helper->woken = true;
          finishing_.push_back(std::move(batch));
          batch.clear();
        }
      }
      if (finished) {
        for (Slot* read : batch) read->done = true;
      }
    }
    if (helper != nullptr) {
      helper->wake.notify_one();
    } else if (!finished) {
      Finish(batch, messages, digests);
    } else {
      read_.notify_all();
    }
  }
}

// Only an allocation failure is one of memory; anything else a reader throws is this file's failure,
// with its own text.
template <typename Read>
void ReadAhead::Guarded(Slot& slot, Read read) {
  try {
    read();
  } catch (const std::bad_alloc&) {
    slot.hashing = false;
    slot.outcome.kind = ReadOutcome::Kind::OutOfMemory;
    slot.outcome.bytes = {};
  } catch (const std::exception& e) {
    const char* what = e.what();
    slot.hashing = false;
    slot.outcome.kind = ReadOutcome::Kind::Failed;
    slot.outcome.message = what != nullptr && *what != '\0' ? what : "unexpected error";
    slot.outcome.bytes = {};
  }
}

bool ReadAhead::ReadSmallGuarded(Slot& slot) {
  Guarded(slot, [&] { ReadSmall(slot); });
  return slot.hashing;
}

// One item read, hashed and staged on its own (with no reading threads, on the caller's).
void ReadAhead::ReadGuarded(Slot& slot) {
  if (slot.entry->size > smallLimit_) return Guarded(slot, [&] { ReadLarge(slot); });
  if (!ReadSmallGuarded(slot)) return;
  slot.hashing = false;
  slot.outcome.digest = Sha256::Of(slot.outcome.bytes.data(), slot.outcome.bytes.size());
  Guarded(slot, [&] { StageSmall(slot); });
}

void ReadAhead::Reached(Slot& slot, uint64_t count) {
  {
    std::lock_guard lock(mutex_);
    slot.reached = count;
  }
  read_.notify_all();
}

// A small file read whole into its part of the ring; hashing is left to the caller, which may hash
// several at once. Sets hashing when the bytes are there to be hashed.
void ReadAhead::ReadSmall(Slot& slot) {
  ReadOutcome& out = slot.outcome;
  const Entry& entry = *slot.entry;
  // A reader may give up because the run was cancelled: that is no failure of the file.
  auto fail = [&](ReadOutcome::Kind kind, std::string message) {
    out.kind = kind == ReadOutcome::Kind::Failed && Stopping() ? ReadOutcome::Kind::Cancelled : kind;
    out.message = std::move(message);
  };
  if (Stopping()) return fail(ReadOutcome::Kind::Cancelled, {});
  uint8_t* const buffer = ring_.get() + slot.at;
  std::string error;
  std::unique_ptr<Stream> stream = slot.source->Open(entry, error);
  // An empty file that cannot be opened counts as empty.
  uint64_t length = 0;
  if (stream || entry.size != 0) {
    if (!stream) return fail(ReadOutcome::Kind::Failed, error);
    if (stream->Size() > slot.room) {
      // The stream disagrees with the listing: read it aside, only for the texts of the failure.
      std::vector<uint8_t> aside;
      if (!ReadAll(*stream, smallLimit_, aside, error)) return fail(ReadOutcome::Kind::Failed, error);
      return fail(ReadOutcome::Kind::Failed, "the file is shorter than its listed size");
    }
    if (!ReadAll(*stream, smallLimit_, buffer, length, error)) return fail(ReadOutcome::Kind::Failed, error);
    if (length != entry.size) return fail(ReadOutcome::Kind::Failed, "the file is shorter than its listed size");
  }
  out.bytes = std::string_view(reinterpret_cast<const char*>(buffer), length);
  slot.hashing = true;
}

// A hashed small file: read, and staged when its content is wanted and no other queued file with
// the same content is staged.
void ReadAhead::StageSmall(Slot& slot) {
  ReadOutcome& out = slot.outcome;
  const Entry& entry = *slot.entry;
  out.kind = ReadOutcome::Kind::Read;
  bool claimed = false;
  if (slot.stage && (!wanted_ || wanted_(entry, out.digest))) {
    std::lock_guard lock(mutex_);
    claimed = staged_.insert(out.digest.bytes).second;
  }
  if (!claimed) return;
  slot.claimed = true;
  // A copy made here saves the matching thread a write; when it fails, that thread writes the
  // bytes itself and reports what goes wrong then.
  std::string staged = stagingPath_();
  // Synced on the syncing thread while the next files are read (or, when too many wait, by the run's
  // sync of the whole file system before its state files name it).
  const int fd = OpenNewFile(staged, O_WRONLY);
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.bytes.data());
  bool ok = fd >= 0 && WriteAll(fd, bytes, out.bytes.size());
  // The disk starts on it now, while the next files are read, rather than all at the run's sync.
  if (ok) StartWriting(fd, 0, 0);
  if (fd >= 0 && !(ok && synced_.Take(fd, out.bytes.size()))) ok = close(fd) == 0 && ok;
  if (ok) {
    out.staged = std::move(staged);
  } else if (fd >= 0) {
    RemoveQuietly(staged);
  }
}

// A large file streamed through its part of the ring: hashed and, when asked, staged in one pass.
void ReadAhead::ReadLarge(Slot& slot) {
  ReadOutcome& out = slot.outcome;
  const Entry& entry = *slot.entry;
  // A reader may give up because the run was cancelled: that is no failure of the file.
  auto fail = [&](ReadOutcome::Kind kind, std::string message) {
    out.kind = kind == ReadOutcome::Kind::Failed && Stopping() ? ReadOutcome::Kind::Cancelled : kind;
    out.message = std::move(message);
  };
  if (Stopping()) return fail(ReadOutcome::Kind::Cancelled, {});
  uint8_t* const buffer = ring_.get() + slot.at;
  std::string error;
  std::unique_ptr<Stream> stream = slot.source->Open(entry, error);
  if (!stream) return fail(ReadOutcome::Kind::Failed, error);
  std::string staged;
  std::FILE* file = nullptr;
  if (slot.stage) {
    staged = stagingPath_();
    file = std::fopen(staged.c_str(), "wbx");
    if (file == nullptr) return fail(ReadOutcome::Kind::Fatal, "cannot create " + staged + ": " + ErrnoText(errno));
  }
  auto discard = [&] {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    if (!staged.empty()) RemoveQuietly(staged);
  };
  Sha256 hasher;
  uint64_t done = 0;
  uint64_t handedToDisk = 0;  // bytes of the staging file the disk was asked to start on
  try {
    for (;;) {
      if (CancelRequested(&cancel_) || Stopping()) {
        discard();
        return fail(ReadOutcome::Kind::Cancelled, {});
      }
      const int64_t got = stream->Read(buffer, kBuffer, error);
      if (got < 0) {
        discard();
        return fail(ReadOutcome::Kind::Failed, error.empty() ? "read failed" : error);
      }
      if (got == 0) break;
      hasher.Update(buffer, static_cast<size_t>(got));
      if (file != nullptr && std::fwrite(buffer, 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
        const int reason = errno;
        discard();
        return fail(ReadOutcome::Kind::Fatal, "cannot write " + staged + ": " + ErrnoText(reason));
      }
      done += static_cast<uint64_t>(got);
      // The disk starts on each few megabytes while the rest is read, rather than all at the run's sync.
      if (file != nullptr && done - handedToDisk >= kWriteStep && std::fflush(file) == 0) {
        StartWriting(fileno(file), handedToDisk, done - handedToDisk);
        handedToDisk = done;
      }
      Reached(slot, done);
    }
  } catch (...) {
    discard();  // no open file or half-written staging file outlives a reader that threw
    throw;
  }
  stream.reset();
  if (file != nullptr) {
    // Not synced here: the run syncs the whole file system once before its state files name it.
    const bool closed = std::fclose(file) == 0;
    const int reason = errno;
    file = nullptr;
    if (!closed) {
      RemoveQuietly(staged);
      return fail(ReadOutcome::Kind::Fatal, "cannot write " + staged + ": " + ErrnoText(reason));
    }
  }
  if (done != entry.size) {
    if (!staged.empty()) RemoveQuietly(staged);
    return fail(ReadOutcome::Kind::Failed, "the file is shorter than its listed size");
  }
  out.digest = hasher.Final();
  out.staged = std::move(staged);
  out.kind = ReadOutcome::Kind::Read;
}

}  // namespace kvl::assets
