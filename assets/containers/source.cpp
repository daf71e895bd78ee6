/*
 * Gives random access to the bytes of a file, of a buffer in memory or of one container member,
 * and reads whole streams into memory or a hash. A member whose source offers no blob of its own
 * is served by pulling its forward-only stream up to the wanted offset. The file and member blobs
 * have positions that move with each read, so a mutex holds each read together as one step; the
 * memory blob never changes and needs none. Failures come back as an empty pointer, -1 or false.
 */
#include "assets/containers/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "assets/containers/cancel_point.h"
#include "base/errno_text.h"

namespace kvl::assets {
namespace {

constexpr size_t kWholeReadBuffer = 1 << 20;
constexpr size_t kSkipBuffer = 1 << 16;

// Takes over the FILE and closes it when the last share of the blob goes. The size is the one
// measured at opening, so bytes appended to the file later are not seen.
class FileBlob final : public Blob {
 public:
  FileBlob(FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~FileBlob() override { fclose(file_); }
  FileBlob(const FileBlob&) = delete;
  FileBlob& operator=(const FileBlob&) = delete;

  uint64_t Size() const override { return size_; }

  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    if (count == 0 || offset >= size_) return 0;
    // Seek and read move the one position of the FILE, so another thread coming between them would
    // make this read return bytes from the wrong place.
    std::lock_guard lock(mutex_);
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
      error = "seek failed in the file";
      return -1;
    }
    // offset is below size_ here, so the subtraction cannot wrap: with 100 bytes, offset 90 and
    // count 50, 10 are read.
    if (count > size_ - offset) count = size_ - offset;
    const size_t got = fread(dest, 1, count, file_);
    if (got < count && ferror(file_)) {
      clearerr(file_);
      error = "read failed in the file";
      return -1;
    }
    clearerr(file_);  // a file that shrank leaves end-of-file set; the next read seeks anyway
    return static_cast<int64_t>(got);
  }

 private:
  FILE* file_;
  uint64_t size_;
  std::mutex mutex_;
};

class MemoryBlob final : public Blob {
 public:
  explicit MemoryBlob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string&) override {
    if (offset >= bytes_.size()) return 0;
    const uint64_t n = count < bytes_.size() - offset ? count : bytes_.size() - offset;
    if (n > 0) memcpy(dest, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  const std::vector<uint8_t> bytes_;
};

// Keeps up to four streams of the member open at different positions. A stream belongs to no
// particular reader: whichever read finds it nearest moves it forward, and a read before all of
// them has to start a new stream from byte 0.
class EntryBlob final : public Blob {
 public:
  EntryBlob(std::shared_ptr<Source> source, Entry entry, const std::atomic<bool>* cancel)
      : source_(std::move(source)), entry_(std::move(entry)), cancel_(cancel) {}

  uint64_t Size() const override { return entry_.size; }

  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    if (offset >= entry_.size || count == 0) return 0;
    std::lock_guard lock(mutex_);
    Cursor& cursor = Nearest(offset);
    // Stamped before the read, so failed ones count too, and the smallest value marks the stream
    // that has been idle longest.
    cursor.used = ++clock_;
    try {
      return ReadFrom(cursor, offset, dest, count, error);
    } catch (const std::bad_alloc&) {
      // The skip buffer, or a reader's own memory, could not be had: a failure like any other, after
      // which the stream is dropped and the next read starts afresh.
      cursor.stream.reset();
      error = "out of memory";
      return -1;
    }
  }

 private:
  // Several readers moving forward through different parts (the members of a container inside
  // this entry, read on several threads) each keep a stream of their own instead of restarting one.
  static constexpr size_t kCursors = 4;
  struct Cursor {
    std::unique_ptr<Stream> stream;
    uint64_t position = 0;
    uint64_t used = 0;
  };

  int64_t ReadFrom(Cursor& cursor, uint64_t offset, void* dest, uint64_t count, std::string& error) {
    if (!cursor.stream) {
      // A new stream stands at byte 0, whatever position the slot had before; an offset further on
      // is reached by the skip below.
      cursor.stream = source_->Open(entry_, error);
      cursor.position = 0;
      if (!cursor.stream) return -1;
    }
    if (cursor.position < offset) {
      if (skip_.empty()) skip_.resize(kSkipBuffer);
      // A skip over a large member is long work of its own: the cancel flag is looked at every few MiB.
      uint64_t sinceLook = 0;
      while (cursor.position < offset) {
        // With full 64 KiB reads the flag is looked at after 64 of them. The count starts anew for
        // each call, so a skip of 4 MiB or less goes without a look.
        if (sinceLook >= kCancelLookBytes) {
          sinceLook = 0;
          if (CancelRequested(cancel_)) {
            // The stream is kept here: position has counted every byte taken from it, so a later
            // read can go on from that point.
            error = "cancelled";
            return -1;
          }
        }
        const uint64_t want = offset - cursor.position < kSkipBuffer ? offset - cursor.position : kSkipBuffer;
        const int64_t got = cursor.stream->Read(skip_.data(), want, error);
        if (got <= 0) {
          cursor.stream.reset();
          if (got == 0) error = "the entry ended early";
          return -1;
        }
        cursor.position += static_cast<uint64_t>(got);
        sinceLook += static_cast<uint64_t>(got);
      }
    }
    if (count > entry_.size - offset) count = entry_.size - offset;
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint64_t done = 0;
    // A stream may deliver less than asked, but a blob should fall short only at its end, so the
    // pieces are joined here.
    while (done < count) {
      const int64_t got = cursor.stream->Read(out + done, count - done, error);
      if (got < 0) {
        cursor.stream.reset();
        return -1;
      }
      if (got == 0) break;
      done += static_cast<uint64_t>(got);
      cursor.position += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
  }

  // The open stream nearest at or before the offset; else a slot for a new one: an empty slot, or
  // the least recently used stream, which is closed.
  Cursor& Nearest(uint64_t offset) {
    Cursor* best = nullptr;
    for (Cursor& cursor : cursors_) {
      // With streams at 10, 50 and 90, offset 60 takes the one at 50 and skips 10 bytes; offset 5
      // finds none, since a stream cannot go back.
      if (cursor.stream && cursor.position <= offset && (!best || cursor.position > best->position)) best = &cursor;
    }
    if (best) return *best;
    best = &cursors_[0];
    for (Cursor& cursor : cursors_) {
      if (!cursor.stream) {
        best = &cursor;
        break;
      }
      if (cursor.used < best->used) best = &cursor;
    }
    best->stream.reset();
    return *best;
  }

  std::shared_ptr<Source> source_;
  const Entry entry_;
  const std::atomic<bool>* cancel_;
  std::mutex mutex_;
  // Declared after the source, so the streams go before the share of the source they read.
  std::array<Cursor, kCursors> cursors_;
  uint64_t clock_ = 0;
  std::vector<uint8_t> skip_;
};

}  // namespace

std::shared_ptr<Blob> OpenFileBlob(const std::string& path, std::string& error) {
  // Without O_NONBLOCK a named pipe would block the open until some writer came.
  FILE* file = nullptr;
  int reason = 0;
  if (const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "rb");
    if (file == nullptr) {
      reason = errno;
      close(fd);
    }
  } else {
    reason = errno;
  }
  struct stat status;
  // A folder opens too, but has no bytes: it would claim a size of 8 EiB and fail every read.
  if (file && (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))) {
    reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
    fclose(file);
    file = nullptr;
  }
  if (!file) {
    error = "cannot open " + path + ": " + ErrnoText(reason);
    return {};
  }
  // Something that cannot seek, such as a pipe, keeps size at -1 and is refused, since ReadAt
  // depends on seeking.
  off_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
  if (size < 0) {
    fclose(file);
    error = "cannot size " + path;
    return {};
  }
  try {
    return std::make_shared<FileBlob>(file, static_cast<uint64_t>(size));
  } catch (const std::bad_alloc&) {
    // The allocation fails before the FileBlob constructor runs, so nothing else owns the FILE yet
    // and it is closed just once.
    fclose(file);
    error = "out of memory";
    return {};
  }
}

std::shared_ptr<Blob> MakeMemoryBlob(std::vector<uint8_t> bytes) {
  try {
    return std::make_shared<MemoryBlob>(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::shared_ptr<Blob> OpenEntryBlob(std::shared_ptr<Source> source, const Entry& entry, std::string& error,
                                    const std::atomic<bool>* cancel) {
  if (!source) {
    error = "no source";
    return {};
  }
  // error may hold an earlier text, which would look like a failure of OpenBlob. A fresh string
  // tells a source that offers no blob, where it stays empty, from one that failed.
  std::string own;
  if (std::shared_ptr<Blob> blob = source->OpenBlob(entry, own)) return blob;
  if (!own.empty()) {
    error = own;
    return {};
  }
  try {
    return std::make_shared<EntryBlob>(std::move(source), entry, cancel);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return {};
  }
}

// Hashes from where the stream stands to its end. digest is written only on success. The flag is
// looked at between reads once 4 MiB have passed, so a shorter stream is hashed without a look.
bool HashStream(Stream& stream, Sha256Digest& digest, std::string& error, const std::atomic<bool>* cancel) {
  try {
    std::vector<uint8_t> buffer(kWholeReadBuffer);
    Sha256 hasher;
    uint64_t sinceLook = 0;
    for (;;) {
      if (sinceLook >= kCancelLookBytes) {
        sinceLook = 0;
        if (CancelRequested(cancel)) {
          error = "cancelled";
          return false;
        }
      }
      const int64_t got = stream.Read(buffer.data(), buffer.size(), error);
      if (got < 0) return false;
      if (got == 0) break;
      hasher.Update(buffer.data(), static_cast<size_t>(got));
      sinceLook += static_cast<uint64_t>(got);
    }
    digest = hasher.Final();
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
}

// The size is checked and the whole buffer allocated before the first read, so limit bounds the
// memory. After a read that fails, bytes still has its full length, so callers must go by the
// result.
bool ReadAll(Stream& stream, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const uint64_t size = stream.Size();
  if (size > limit) {
    error = "the entry is larger than the limit";
    return false;
  }
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  } catch (const std::length_error&) {
    error = "out of memory";
    return false;
  }
  uint64_t done = 0;
  while (done < size) {
    const int64_t got = stream.Read(bytes.data() + done, size - done, error);
    if (got < 0) return false;
    if (got == 0) {
      error = "the entry ended early";
      return false;
    }
    done += static_cast<uint64_t>(got);
  }
  return true;
}

bool ReadAll(Stream& stream, uint64_t limit, uint8_t* dest, uint64_t& size, std::string& error) {
  // size stays 0 on failure, even though dest may by then hold some of the bytes.
  size = 0;
  const uint64_t want = stream.Size();
  if (want > limit) {
    error = "the entry is larger than the limit";
    return false;
  }
  uint64_t done = 0;
  while (done < want) {
    const int64_t got = stream.Read(dest + done, want - done, error);
    if (got < 0) return false;
    if (got == 0) {
      error = "the entry ended early";
      return false;
    }
    done += static_cast<uint64_t>(got);
  }
  size = done;
  return true;
}

std::string FailureText(const std::exception& e, const std::string& prefix) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  const char* what = e.what();
  return prefix + (what != nullptr && *what != '\0' ? what : "unexpected error");
}

}  // namespace kvl::assets
