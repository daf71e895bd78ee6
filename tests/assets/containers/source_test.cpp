/*
 * Tests random-access blobs, front-to-back streams and the calls that turn one into the other.
 * Small fake sources hand out streams of known bytes; a test reads through a blob built over them,
 * then checks the bytes, the error text and how often the source was opened. Expected bytes come
 * from one formula, so a byte can be checked from its offset alone. The out-of-memory test shares
 * failAllocationOf with the replaced operator new at the end, and must arm it just before the call
 * under test and clear it right after.
 */
#include "assets/containers/source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

#include "tests/support/cancel_points.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

// The next allocation of exactly this many bytes on this thread fails, as it would with the memory
// spent; 0: none fails. Read by the program's operator new below.
thread_local size_t failAllocationOf = 0;

// Byte i is i * 7 + 3 cut to 8 bits: 3, 10, 17 and so on. Since 7 is odd, the values repeat only
// after 256 bytes, so a read that lands a few bytes off shows up as a mismatch.
std::vector<uint8_t> SourcePattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// Delivers its bytes a few at a time, then fails or ends as told.
class PieceStream : public Stream {
 public:
  // The size is what Size() reports and is not checked against the bytes, so a stream can claim 20
  // bytes and hold 10.
  PieceStream(std::vector<uint8_t> bytes, uint64_t size, bool failAtEnd)
      : bytes_(std::move(bytes)), size_(size), failAtEnd_(failAtEnd) {}
  uint64_t Size() const override { return size_; }
  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    // The end is looked at before anything is copied, so with failAtEnd_ the bytes held are
    // delivered first and the failure comes on the read after them.
    if (at_ == bytes_.size()) {
      if (!failAtEnd_) return 0;
      error = "the member broke";
      return -1;
    }
    // No read gives more than 4099 bytes, whatever is asked, so a caller has to loop: 10000 bytes
    // come as 4099, 4099 and 1802.
    const size_t n = std::min<uint64_t>({count, 4099, bytes_.size() - at_});
    memcpy(dest, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t size_;
  bool failAtEnd_;
  size_t at_ = 0;
};

// One member whose stream may deliver fewer bytes than its entry says; counts how often it is opened.
class OneMemberSource : public Source {
 public:
  OneMemberSource(std::vector<uint8_t> bytes, uint64_t entrySize) : bytes_(std::move(bytes)) {
    Entry e;
    e.path = "dir/member.bin";
    e.size = entrySize;
    e.index = 0;
    entries_.push_back(e);
  }
  const char* Kind() const override { return "test"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    // Counted before the failure check, so a refused open counts too.
    ++opens;
    if (failOpen) {
      error = "cannot open the member";
      return {};
    }
    // The stream gets its own copy of the bytes and starts at offset 0, so several can be open at
    // different positions.
    return std::make_unique<PieceStream>(bytes_, entry.size, false);
  }
  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    // A null blob has two meanings, told apart by the error: left alone, the source has no blob of
    // its own and the member is read through its stream; set, the member cannot be had.
    if (!blobError.empty()) error = blobError;
    return ownBlob;
  }

  int opens = 0;
  bool failOpen = false;
  std::shared_ptr<Blob> ownBlob;
  std::string blobError;

 private:
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
};

// Leaves ImageBlob and OpenBlob alone, so that a test can run the base class's versions.
class BareSource : public Source {
 public:
  const char* Kind() const override { return "bare"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry&, std::string&) override { return {}; }

 private:
  std::vector<Entry> entries_;
};

// Hands back just the bytes delivered, while got keeps the raw result: after a failure (-1) or a
// read at the end (0) the vector is empty.
std::vector<uint8_t> ReadAt(Blob& blob, uint64_t offset, uint64_t count, int64_t& got, std::string& error) {
  std::vector<uint8_t> out(count);
  got = blob.ReadAt(offset, out.data(), count, error);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

TEST(Blobs, ReadsAtTheEdgesOfEveryKind) {
  const std::vector<uint8_t> bytes = SourcePattern(5000);
  kvl::test::TempDir dir;
  // The temporary ofstream is closed at the end of this statement, so the bytes are in the file
  // before the blob opens it.
  std::ofstream(dir / "file.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string error;
  std::shared_ptr<Blob> file = OpenFileBlob((dir / "file.bin").string(), error);
  ASSERT_TRUE(file) << error;
  auto source = std::make_shared<OneMemberSource>(bytes, bytes.size());
  std::shared_ptr<Blob> entry = OpenEntryBlob(source, source->Entries()[0], error);
  ASSERT_TRUE(entry) << error;
  std::shared_ptr<Blob> memory = MakeMemoryBlob(bytes);

  for (Blob* blob : {file.get(), memory.get(), entry.get()}) {
    EXPECT_EQ(blob->Size(), 5000u);
    int64_t got = 0;
    ReadAt(*blob, 5000, 10, got, error);
    EXPECT_EQ(got, 0);
    ReadAt(*blob, 9000, 10, got, error);
    EXPECT_EQ(got, 0);
    ReadAt(*blob, 100, 0, got, error);
    EXPECT_EQ(got, 0);
    // Only 10 bytes are left at 4990, so a request for 100 is cut short and is no error.
    std::vector<uint8_t> tail = ReadAt(*blob, 4990, 100, got, error);
    EXPECT_EQ(tail, std::vector<uint8_t>(bytes.begin() + 4990, bytes.end()));
    // Starts before the last read's offset and is longer than the 4099 bytes a PieceStream gives
    // at once, so the entry blob must go back and then join several pieces into one full read.
    std::vector<uint8_t> middle = ReadAt(*blob, 123, 4500, got, error);
    EXPECT_EQ(middle, std::vector<uint8_t>(bytes.begin() + 123, bytes.begin() + 4623));
  }
  EXPECT_EQ(error, "");
}

TEST(Blobs, FileFailuresNameThePath) {
  kvl::test::TempDir dir;
  std::string error = "earlier";
  const std::string missing = (dir / "no such file").string();
  EXPECT_FALSE(OpenFileBlob(missing, error));
  EXPECT_EQ(error, "cannot open " + missing + ": No such file or directory");
  // POSIX lets a directory be opened for reading and fails only the reads, so the blob has to find
  // this out while opening.
  EXPECT_FALSE(OpenFileBlob(dir.path().string(), error));
  EXPECT_EQ(error, "cannot open " + dir.path().string() + ": Is a directory");
}

TEST(Blobs, OneFileBlobServesSeveralThreads) {
  const std::vector<uint8_t> bytes = SourcePattern(1 << 16);
  kvl::test::TempDir dir;
  std::ofstream(dir / "file.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string error;
  std::shared_ptr<Blob> blob = OpenFileBlob((dir / "file.bin").string(), error);
  ASSERT_TRUE(blob) << error;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the rest can go
    // by reference, since the threads are joined before those variables go.
    threads.emplace_back([&, t] {
      std::string threadError;
      uint8_t buffer[100];
      for (uint64_t i = 0; i < 2000; ++i) {
        // The remainder is at most 65435, so the 100 bytes end within the 65536 of the file and a
        // short count is never right here. The term with t starts the threads at different places:
        // 0 for the first, 39293 for the second.
        const uint64_t offset = (i * 7919 + t * 104729) % (bytes.size() - sizeof buffer);
        // The comparison is unsigned, so a result of -1 becomes a huge number and still counts as
        // wrong.
        if (blob->ReadAt(offset, buffer, sizeof buffer, threadError) != sizeof buffer ||
            memcmp(buffer, bytes.data() + offset, sizeof buffer) != 0) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(EntryBlob, ReopensOnlyForBackwardMoves) {
  auto source = std::make_shared<OneMemberSource>(SourcePattern(200000), 200000);
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error);
  uint8_t buffer[16];
  ASSERT_EQ(blob->ReadAt(10, buffer, 16, error), 16);
  ASSERT_EQ(blob->ReadAt(150000, buffer, 16, error), 16);  // a forward skip of more than one skip buffer
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(150000 * 7 + 3));
  EXPECT_EQ(source->opens, 1);
  // Offset 1000 lies behind the stream, which stands at 150016, and a stream cannot go back.
  ASSERT_EQ(blob->ReadAt(1000, buffer, 16, error), 16);
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(1000 * 7 + 3));
  EXPECT_EQ(source->opens, 2);
}

TEST(EntryBlob, ReadersTakingTurnsForwardKeepAStreamEach) {
  // Three members of a container inside the entry, read a piece at a time in turns, as the reading
  // threads of an import do.
  auto source = std::make_shared<OneMemberSource>(SourcePattern(200000), 200000);
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error);
  // The offsets descend, so in the first round no open stream can serve the next reader and three
  // are opened. After 40 rounds they end at 160000, 100000 and 40000, each reader having gone on
  // where its own stream stood. With one shared stream the first round would take 3 opens and the
  // other 39 two each, 81 in all.
  uint64_t at[] = {120000, 60000, 0};
  uint8_t buffer[1000];
  for (int round = 0; round < 40; ++round) {
    for (uint64_t& offset : at) {
      ASSERT_EQ(blob->ReadAt(offset, buffer, sizeof buffer, error), 1000) << error;
      EXPECT_EQ(buffer[999], static_cast<uint8_t>((offset + 999) * 7 + 3));
      offset += sizeof buffer;
    }
  }
  EXPECT_EQ(source->opens, 3);
}

TEST(EntryBlob, MemberShorterThanItsEntry) {
  auto source = std::make_shared<OneMemberSource>(SourcePattern(100), 300);
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error);
  uint8_t buffer[64];
  EXPECT_EQ(blob->ReadAt(80, buffer, 64, error), 20);  // starts inside the real data: a short count
  EXPECT_EQ(error, "");
  // Offset 200 is within the 300 bytes the entry claims, but the stream ends at 100, so the skip
  // itself fails.
  EXPECT_EQ(blob->ReadAt(200, buffer, 10, error), -1);  // must skip past the real end
  EXPECT_EQ(error, "the entry ended early");
  error.clear();
  EXPECT_EQ(blob->ReadAt(0, buffer, 10, error), 10);  // dropped stream: opened again
  EXPECT_EQ(buffer[1], 10);
}

// The 64 KiB buffer of a forward skip cannot be had: the read fails with "out of memory" instead of
// throwing out of the blob, and the next read, with memory back, starts the member afresh.
TEST(EntryBlob, ASkipBufferThatCannotBeHadIsOutOfMemory) {
  auto source = std::make_shared<OneMemberSource>(SourcePattern(200000), 200000);
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error);
  uint8_t byte = 0;
  // The match is on the exact size, so the stream's own copy of 200000 bytes is still allocated.
  failAllocationOf = 65536;
  const int64_t got = blob->ReadAt(100000, &byte, 1, error);
  // The operator sets the variable back to 0 when it fires, so 0 here proves that the allocation
  // was asked for. It is then cleared in either case, before a failing assertion could allocate
  // with it armed.
  const bool failed = failAllocationOf == 0;
  failAllocationOf = 0;
  ASSERT_TRUE(failed) << "no allocation of 64 KiB was asked for";
  EXPECT_EQ(got, -1);
  EXPECT_EQ(error, "out of memory");
  error.clear();
  EXPECT_EQ(blob->ReadAt(100000, &byte, 1, error), 1) << error;
  EXPECT_EQ(byte, static_cast<uint8_t>(100000 * 7 + 3));
  // One open for the read that failed and one for the read after it, so the first stream was not
  // used again.
  EXPECT_EQ(source->opens, 2);
}

TEST(EntryBlob, OpenFailureAndTheSourcesOwnBlob) {
  auto source = std::make_shared<OneMemberSource>(SourcePattern(100), 100);
  std::string error;
  source->failOpen = true;
  // The blob is made although the source refuses to open; the refusal shows at the first read.
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error);
  uint8_t buffer[8];
  EXPECT_EQ(blob->ReadAt(0, buffer, 8, error), -1);
  EXPECT_EQ(error, "cannot open the member");

  std::shared_ptr<Blob> own = MakeMemoryBlob(SourcePattern(3));
  source->ownBlob = own;
  error = "earlier";
  // The source's own blob comes back as the same object, not wrapped, and the error is left as it
  // was.
  EXPECT_EQ(OpenEntryBlob(source, source->Entries()[0], error), own);
  EXPECT_EQ(error, "earlier");

  source->ownBlob.reset();
  source->blobError = "the member is damaged";
  // Now the null blob comes with an error, so there is no falling back to the stream.
  EXPECT_FALSE(OpenEntryBlob(source, source->Entries()[0], error));
  EXPECT_EQ(error, "the member is damaged");

  EXPECT_FALSE(OpenEntryBlob(nullptr, source->Entries()[0], error));
  EXPECT_EQ(error, "no source");
}

TEST(Sources, BaseOffersNoImageAndNoBlob) {
  BareSource source;
  std::string error = "untouched";
  EXPECT_FALSE(source.ImageBlob());
  EXPECT_FALSE(source.OpenBlob(Entry{}, error));
  EXPECT_EQ(error, "untouched");
}

TEST(ReadAll, LimitsAndShortStreams) {
  // Old contents, to show that ReadAll replaces the vector and does not append to it.
  std::vector<uint8_t> out = {9, 9, 9};
  std::string error;
  PieceStream exact(SourcePattern(10000), 10000, false);
  EXPECT_TRUE(ReadAll(exact, 10000, out, error));
  EXPECT_EQ(out, SourcePattern(10000));

  PieceStream over(SourcePattern(10000), 10000, false);
  // One byte under the stream's size: the limit is inclusive, so 10000 passed above and 9999 does
  // not.
  EXPECT_FALSE(ReadAll(over, 9999, out, error));
  EXPECT_EQ(error, "the entry is larger than the limit");
  EXPECT_TRUE(out.empty());

  PieceStream empty({}, 0, false);
  out = {1};
  EXPECT_TRUE(ReadAll(empty, 0, out, error));
  EXPECT_TRUE(out.empty());

  PieceStream shortOne(SourcePattern(10), 20, false);
  EXPECT_FALSE(ReadAll(shortOne, 100, out, error));
  EXPECT_EQ(error, "the entry ended early");

  // Ends as early as the stream before it, but with a failure of its own, and that message must
  // win over "ended early".
  PieceStream broken(SourcePattern(10), 20, true);
  EXPECT_FALSE(ReadAll(broken, 100, out, error));
  EXPECT_EQ(error, "the member broke");

  // Size and limit are both the largest 64-bit number, so the limit lets it through and the memory
  // is what fails, as an error and not as an exception.
  PieceStream huge({}, ~0ull, false);
  EXPECT_FALSE(ReadAll(huge, ~0ull, out, error));
  EXPECT_EQ(error, "out of memory");
}

TEST(HashStream, WholeStreamsAndFailures) {
  Sha256Digest digest;
  std::string error;
  PieceStream empty({}, 0, false);
  ASSERT_TRUE(HashStream(empty, digest, error));
  EXPECT_EQ(digest.Hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // 3 MiB takes at least 768 reads of 4099 bytes or fewer, and the digest must equal that of the
  // same bytes hashed in one go.
  const std::vector<uint8_t> bytes = SourcePattern(3 << 20);
  PieceStream big(bytes, bytes.size(), false);
  ASSERT_TRUE(HashStream(big, digest, error));
  EXPECT_EQ(digest, Sha256::Of(bytes.data(), bytes.size()));

  // All ten bytes of the claimed size arrive, and the failure comes on the read after them, so the
  // hash must read on until the stream says it has ended.
  PieceStream broken(SourcePattern(10), 10, true);
  EXPECT_FALSE(HashStream(broken, digest, error));
  EXPECT_EQ(error, "the member broke");
}

// A stream of the given size that makes its bytes up as it goes, holding none of them.
class MadeUpStream : public Stream {
 public:
  explicit MadeUpStream(uint64_t size) : size_(size) {}
  uint64_t Size() const override { return size_; }
  int64_t Read(void* dest, uint64_t count, std::string&) override {
    // The position never passes the size, so the subtraction cannot wrap, and at the end this
    // gives 0, the sign of the end.
    const uint64_t n = std::min(count, size_ - at_);
    memset(dest, 0x5a, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }
  uint64_t at_ = 0;

 private:
  uint64_t size_;
};

class MadeUpSource : public Source {
 public:
  explicit MadeUpSource(uint64_t size) {
    Entry e;
    e.path = "large.bin";
    e.size = size;
    entries_.push_back(e);
  }
  const char* Kind() const override { return "test"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string&) override {
    auto stream = std::make_unique<MadeUpStream>(entry.size);
    // The caller owns the stream; this bare pointer is good only while that stream lives.
    last = stream.get();
    return stream;
  }
  MadeUpStream* last = nullptr;

 private:
  std::vector<Entry> entries_;
};

// Inside one large member the import's cancel is looked at every few MiB: a forward skip through a
// member's stream and a whole-stream hash both stop at the first look after the flag is set, having
// gone no more than one stretch past it, where they went to the end of the member before.
TEST(CancelInsideAMember, ASkipAndAHashStopWithinAFewMiB) {
  constexpr uint64_t kSize = 1ull << 30;
  std::atomic<bool> cancel{false};
  int looks = 0;
  // Runs at the cancel points and sets the flag at the second one, which makes the stop repeatable
  // without a second thread or a timer.
  kvl::test::AtCancelPoints hold([&] {
    if (++looks == 2) cancel = true;
  });

  auto source = std::make_shared<MadeUpSource>(kSize);
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, source->Entries()[0], error, &cancel);
  ASSERT_TRUE(blob) << error;
  uint8_t byte = 0;
  // The last byte of 1 GiB, so nearly the whole member has to be skipped to reach it.
  EXPECT_EQ(blob->ReadAt(kSize - 1, &byte, 1, error), -1);
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(looks, 2);
  ASSERT_NE(source->last, nullptr);
  EXPECT_LE(source->last->at_, 3 * kCancelLookBytes);

  // The hook is still in place, so both are reset: with looks left at 2 it would never set the
  // flag again, and with the flag left set the hash would stop too soon.
  looks = 0;
  cancel = false;
  MadeUpStream stream(kSize);
  Sha256Digest digest;
  EXPECT_FALSE(HashStream(stream, digest, error, &cancel));
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(looks, 2);
  EXPECT_LE(stream.at_, 3 * kCancelLookBytes);
}

}  // namespace
}  // namespace kvl::assets

// This program's allocations come from the C heap, as they would without it, but for the one a test
// asks to fail.
void* operator new(std::size_t size) {
  // The variable is 0 when nothing is to fail, so without the test for 0 a request for no bytes
  // would match it and throw.
  if (size != 0 && size == kvl::assets::failAllocationOf) {
    // Cleared before the throw, so one request fails and those made while handling the failure
    // succeed.
    kvl::assets::failAllocationOf = 0;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, but operator new must return a real pointer even for size 0, so one
  // byte is asked for.
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
