/*
 * Checks ReadAhead, which reads queued entries on worker threads and hands the outcomes back one
 * at a time in queue order. Each reading test runs the same cycle: Queue until it refuses, take
 * Oldest, check the outcome, Release, then top up again. The bytes come from a pattern worked out
 * from a seed and an offset, so an expected digest can be built without keeping the input.
 * Cancellation, staged files left behind, resident memory and the default worker count are checked
 * as well.
 */
#include "assets/import/read_ahead.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include "assets/containers/folder_source.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1 << 20;

// The shift sets neighbouring 2048-byte stretches apart; without it the pattern would repeat every
// 256 bytes. With seed 1, offset 0 gives 17 and offset 2048 gives 18, as 2048 * 131 is a multiple
// of 256.
uint8_t PatternByte(uint64_t seed, uint64_t i) { return static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 11)) & 0xFF); }

std::string Pattern(uint64_t seed, uint64_t size) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(seed, i));
  return bytes;
}

// Entries of any size whose bytes are made as they are read; every byte delivered is counted.
// An entry may refuse to open, or end before its listed size.
class CountingSource final : public Source {
 public:
  // `size` is what the entry lists and `delivers` is where the stream really ends. Setting them
  // apart makes a file that stops early: {100, 40} lists 100 bytes and runs dry after 40.
  struct Member {
    uint64_t size;
    uint64_t delivers;
    bool opens = true;
    uint64_t streamSize = 0;  // what the stream claims, when not the listed size
    enum { kNoThrow, kThrowsError, kRunsOutOfMemory, kThrowsWhileReading } throws = kNoThrow;
  };

  explicit CountingSource(const std::vector<Member>& members) : members_(members) {
    for (size_t i = 0; i < members.size(); ++i) {
      Entry entry;
      entry.path = "m" + std::to_string(i);
      entry.size = members[i].size;
      // The index picks the member in Open and is also the seed of its bytes, so an outcome that
      // belongs to another entry shows up as a wrong digest.
      entry.index = i;
      entries_.push_back(entry);
    }
  }
  const char* Kind() const override { return "test"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    const Member& member = members_[entry.index];
    // Thrown before any stream exists, so these two cases test a failure of Open itself and not of
    // Read.
    if (member.throws == Member::kThrowsError) throw std::runtime_error("the disc was taken out");
    if (member.throws == Member::kRunsOutOfMemory) throw std::bad_alloc();
    if (!member.opens) {
      error = "cannot open " + entry.path;
      return {};
    }
    return std::make_unique<MemberStream>(*this, entry.index, member);
  }

  // Atomic because streams on several workers add to it while the cancel test reads it from its
  // progress callback.
  std::atomic<uint64_t> delivered{0};

 private:
  class MemberStream final : public Stream {
   public:
    MemberStream(CountingSource& owner, uint64_t seed, const Member& member)
        : owner_(owner), seed_(seed), member_(member) {}
    uint64_t Size() const override { return member_.streamSize != 0 ? member_.streamSize : member_.size; }
    int64_t Read(void* dest, uint64_t count, std::string&) override {
      // The first read succeeds, so the failure comes once part of the entry has been delivered.
      if (member_.throws == Member::kThrowsWhileReading && at_ > 0) throw std::runtime_error("the drive stopped");
      // Once `at_` reaches `delivers` this is 0, and Read returns 0 as the end of the stream,
      // whatever Size claimed.
      const uint64_t n = std::min(count, member_.delivers - at_);
      owner_.delivered.fetch_add(n);
      auto* out = static_cast<uint8_t*>(dest);
      for (uint64_t i = 0; i < n; ++i) out[i] = PatternByte(seed_, at_ + i);
      at_ += n;
      return static_cast<int64_t>(n);
    }

   private:
    CountingSource& owner_;
    uint64_t seed_;
    Member member_;
    uint64_t at_ = 0;
  };

  std::vector<Member> members_;
  std::vector<Entry> entries_;
};

struct Staging {
  kvl::test::TempDir dir;
  std::atomic<int> counter{0};
  // The returned function holds a pointer to this object, so a Staging must outlive the ReadAhead
  // that uses it; the tests declare it first. The atomic counter gives each call its own name,
  // even when workers ask at once.
  std::function<std::string()> Namer() {
    return [this] { return (dir / ("import-" + std::to_string(counter++) + ".part")).string(); };
  }
  size_t Left() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), {})); }
};

uint64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line gives kilobytes after the label: "VmRSS: 2048 kB" becomes 2048 * 1024 bytes. stoull
    // skips the blanks before the number and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

TEST(ReadAhead, OutcomesComeInQueueOrderWithStagingAndTheReadersTexts) {
  struct Case {
    CountingSource::Member member;
    bool stage;
    ReadOutcome::Kind kind;
    const char* message;
  };
  // A row's position is its entry index, hence its name and seed: "cannot open m3" holds only
  // while that row is the fourth.
  const Case cases[] = {
      {{5000, 5000}, false, ReadOutcome::Kind::Read, ""},
      {{3 * kMiB + 7, 3 * kMiB + 7}, true, ReadOutcome::Kind::Read, ""},
      {{0, 0, false}, false, ReadOutcome::Kind::Read, ""},  // an empty file that cannot be opened is empty
      {{10, 10, false}, false, ReadOutcome::Kind::Failed, "cannot open m3"},
      {{2 * kMiB, kMiB + 5}, true, ReadOutcome::Kind::Failed, "the file is shorter than its listed size"},
      {{kMiB, kMiB}, true, ReadOutcome::Kind::Read, ""},  // held in memory and staged
      {{2 * kMiB, 2 * kMiB}, false, ReadOutcome::Kind::Read, ""},
      {{100, 40}, false, ReadOutcome::Kind::Failed, "the entry ended early"},
      {{10, 20, true, 20}, false, ReadOutcome::Kind::Failed, "the file is shorter than its listed size"},
      {{10, 10, true, 2 * kMiB}, false, ReadOutcome::Kind::Failed, "the entry is larger than the limit"},
      // A reader's own failure keeps its text; only an allocation failure is one of memory.
      {{10, 10, true, 0, CountingSource::Member::kThrowsError}, false, ReadOutcome::Kind::Failed,
       "the disc was taken out"},
      {{3 * kMiB, 3 * kMiB, true, 0, CountingSource::Member::kThrowsWhileReading}, true, ReadOutcome::Kind::Failed,
       "the drive stopped"},
      {{10, 10, true, 0, CountingSource::Member::kRunsOutOfMemory}, false, ReadOutcome::Kind::OutOfMemory, ""},
  };
  std::vector<CountingSource::Member> members;
  for (const Case& c : cases) members.push_back(c.member);
  auto source = std::make_shared<CountingSource>(members);
  Staging staging;
  std::atomic<bool> cancel{false};
  {
    ReadAhead ahead(3, 1, kMiB, cancel, staging.Namer());
    size_t queued = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Topping up comes before Oldest so that there is an item to wait for; the loop ends when
      // Queue refuses or the cases run out.
      while (queued < std::size(cases) && ahead.Queue(source, &source->Entries()[queued], cases[queued].stage)) {
        ++queued;
      }
      SCOPED_TRACE("item " + std::to_string(i));
      uint64_t last = 0;
      ReadOutcome& outcome = ahead.Oldest([&](uint64_t reached) { last = reached; });
      const Case& c = cases[i];
      ASSERT_EQ(outcome.kind, c.kind);
      EXPECT_EQ(outcome.message, c.message);
      if (c.kind == ReadOutcome::Kind::Read) {
        const std::string expected = Pattern(i, c.member.size);
        EXPECT_EQ(outcome.digest, Sha256::Of(expected.data(), expected.size()));
        // The limit itself still counts as small: the case of exactly 1 MiB comes back in `bytes`,
        // while 2 MiB leaves `bytes` empty and only its digest is checked. Progress is reported
        // for large files only, so `last` stays 0 for the others.
        const bool large = c.member.size > kMiB;
        EXPECT_EQ(outcome.bytes.size(), large ? 0 : c.member.size);
        if (!large) {
          EXPECT_EQ(outcome.bytes, expected);
        }
        EXPECT_EQ(last, large ? c.member.size : 0);
        if (c.stage) {
          ASSERT_FALSE(outcome.staged.empty());
          // Must be read before Release, which deletes the copy.
          EXPECT_EQ(kvl::test::ReadFile(outcome.staged), expected);
        } else {
          EXPECT_TRUE(outcome.staged.empty());
        }
      } else {
        EXPECT_TRUE(outcome.staged.empty());
      }
      ahead.Release();  // removes a staged copy nobody took
    }
  }
  EXPECT_EQ(staging.Left(), 0u);
}

TEST(ReadAhead, CancelStopsEveryWorkerWithinOneBufferAndLeavesNoStagingFile) {
  constexpr unsigned kWorkers = 4;
  std::vector<CountingSource::Member> members(12, {64 * kMiB, 64 * kMiB});
  auto source = std::make_shared<CountingSource>(members);
  Staging staging;
  std::atomic<bool> cancel{false};
  uint64_t atCancel = 0;
  ReadOutcome::Kind headKind = ReadOutcome::Kind::Read;
  {
    ReadAhead ahead(kWorkers, 2, kMiB, cancel, staging.Namer());
    size_t queued = 0;
    while (queued < members.size() && ahead.Queue(source, &source->Entries()[queued], queued % 2 == 0)) {
      ++queued;
    }
    ReadOutcome& outcome = ahead.Oldest([&](uint64_t reached) {
      // The flag is set before the count is taken. The other way round, workers could deliver
      // several more buffers between the two steps, and the bound below would not hold. The test
      // on `cancel` keeps a later callback from moving the baseline.
      if (reached >= 8 * kMiB && !cancel.load()) {
        cancel.store(true);
        atCancel = source->delivered.load();
      }
    });
    headKind = outcome.kind;
  }
  ASSERT_TRUE(cancel.load());
  EXPECT_EQ(headKind, ReadOutcome::Kind::Cancelled);
  // A worker may finish the read it had begun when the flag went up, so one buffer for each of the
  // four is allowed.
  EXPECT_LE(source->delivered.load() - atCancel, kWorkers * ReadAhead::kBuffer);
  EXPECT_EQ(staging.Left(), 0u);
}

TEST(ReadAhead, ManySmallFilesKeepMemoryToTheBuffersAndEveryDigestIsRight) {
  constexpr unsigned kWorkers = 4;
  constexpr unsigned kBuffersPerWorker = 2;
  constexpr int kFiles = 1500;
  kvl::test::TempDir drop;
  uint64_t total = 0;
  for (int i = 0; i < kFiles; ++i) {
    // Sizes run from 1 to 100000, so no file is empty and each is under the 1 MiB limit: file 1
    // has 7920 bytes, file 13 has 2948.
    const uint64_t size = 1 + (static_cast<uint64_t>(i) * 7919) % 100000;
    std::ofstream(drop / ("f" + std::to_string(i)), std::ios::binary) << Pattern(i, size);
    total += size;
  }
  std::string error;
  std::shared_ptr<Source> folder = OpenFolder(drop.path().string(), error);
  ASSERT_TRUE(folder) << error;
  ASSERT_EQ(folder->Entries().size(), static_cast<size_t>(kFiles));

  Staging staging;
  std::atomic<bool> cancel{false};
  // Taken before the ReadAhead is built, so its buffers and threads count towards the growth.
  // Starting `peak` here keeps the unsigned difference below from wrapping.
  const uint64_t before = ResidentBytes();
  uint64_t peak = before;
  int right = 0;
  {
    ReadAhead ahead(kWorkers, kBuffersPerWorker, kMiB, cancel, staging.Namer());
    const std::vector<Entry>& entries = folder->Entries();
    size_t queued = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      while (queued < entries.size() && ahead.Queue(folder, &entries[queued], false)) {
        ++queued;
      }
      ReadOutcome& outcome = ahead.Oldest(nullptr);
      // The seed comes from the name ("f12" gives 12) and not from `i`, so the check does not
      // depend on the order in which the folder lists its files.
      const int seed = std::stoi(entries[i].path.substr(1));
      const std::string expected = Pattern(seed, 1 + (static_cast<uint64_t>(seed) * 7919) % 100000);
      if (outcome.kind == ReadOutcome::Kind::Read && outcome.digest == Sha256::Of(expected.data(), expected.size()) &&
          outcome.bytes == expected) {
        ++right;
      }
      ahead.Release();
      if (i % 50 == 0) peak = std::max(peak, ResidentBytes());
    }
    // Still inside the block, so the last sample is taken while the ReadAhead is alive.
    peak = std::max(peak, ResidentBytes());
  }
  EXPECT_EQ(right, kFiles);
  ASSERT_GT(total, 64 * kMiB);  // holding the files would show
  // The buffers, and a generous allowance for the threads and the allocator.
  EXPECT_LT(peak - before, kWorkers * kBuffersPerWorker * ReadAhead::kBuffer + 24 * kMiB);
}

// A launcher kept to fewer cores (taskset, a container's share) starts a reader for each of those
// cores only; on one core, the two the pipeline needs.
TEST(ReadAhead, DefaultWorkersFollowTheCoresTheProcessMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&all));
  EXPECT_EQ(ReadAhead::DefaultWorkers(), std::clamp(allowed, 2u, 8u));
  // A process always has at least one allowed core, so this search ends.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  for (const int cores : {1, 3}) {
    cpu_set_t some;
    CPU_ZERO(&some);
    int taken = 0;
    // Takes only cores the process already had. With fewer than three of them `taken` stays below
    // `cores`, which is why the expectation uses `taken`: 1 gives 2 workers, 3 gives 3.
    for (int cpu = first; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const unsigned workers = ReadAhead::DefaultWorkers();
    // The full mask is put back before the result is checked, so a wrong count does not leave
    // later tests on fewer cores.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(workers, std::clamp(static_cast<unsigned>(taken), 2u, 8u)) << cores << " cores";
  }
}

}  // namespace
}  // namespace kvl::assets
