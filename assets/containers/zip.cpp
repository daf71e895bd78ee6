/*
 * Reads a zip archive through a Blob and hands out its members as streams. OpenZip builds a
 * ZipSource and runs Load, which finds the end record at the back, follows zip64 data when
 * present, and turns the central directory into ZipItem values for reading and path-sorted entries
 * for callers. Open takes an entry back to its ZipItem, finds where the data starts and returns a
 * ZipStream, which copies or inflates on demand and checks size and CRC-32 as it goes. Streams
 * share ownership of the blob, so one can outlive its source.
 */
#include "assets/containers/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <vector>

#include "assets/containers/member_path.h"

namespace kvl::assets {
namespace {

constexpr uint64_t kEndRecordSize = 22;
// An archive comment has a 16-bit length, so the end record begins at most 22 + 65535 = 65557
// bytes before the end.
constexpr uint64_t kTailSize = kEndRecordSize + 65535;
constexpr uint64_t kMaxDirectory = 64ull << 20;
constexpr uint64_t kInputBuffer = 65536;
// zlib counts output space in a uInt; the cap keeps the cast in Read lossless for larger requests.
constexpr uint64_t kMaxInflate = 1ull << 30;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// A stored name as it may be shown in a message: control bytes become '_'.
std::string Printable(std::string name) {
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '_';
  }
  return name;
}

uint64_t U64(const uint8_t* p) { return static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32; }

struct ZipItem {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeader = 0;
};

// Read keeps two counts: consumed_, the compressed bytes taken from the blob, and delivered_, the
// bytes handed out. Bounding the first by compressedSize keeps reads out of whatever follows the
// member's data.
class ZipStream final : public Stream {
 public:
  ZipStream(std::shared_ptr<Blob> blob, uint64_t dataStart, const ZipItem& item, std::string path)
      : blob_(std::move(blob)), position_(dataStart), item_(item), path_(std::move(path)) {}
  ~ZipStream() override {
    if (inflating_) inflateEnd(&z_);
  }

  // Must succeed before the first Read of a deflated member. The negative window bits select raw
  // deflate with a 32 KiB window, since zip data has no zlib header.
  bool StartInflater(std::string& error) {
    if (inflateInit2(&z_, -15) != Z_OK) {
      error = "zlib could not start";
      return false;
    }
    inflating_ = true;
    input_.resize(kInputBuffer);
    return true;
  }

  uint64_t Size() const override { return item_.size; }

  int64_t Read(void* dest, uint64_t n, std::string& error) override {
    if (n == 0 || delivered_ >= item_.size) return 0;
    const uint64_t want = std::min(n, item_.size - delivered_);
    uint64_t got = 0;
    if (item_.method == 0) {
      const uint64_t k = std::min(want, item_.compressedSize - consumed_);
      // More bytes are due but the stored data is used up: with size 12 and compressedSize 10, the
      // read after the tenth byte comes here.
      if (k == 0) {
        error = "zip: " + path_ + " is shorter than its size";
        return -1;
      }
      const int64_t r = blob_->ReadAt(position_, dest, k, error);
      if (r < 0) return -1;
      if (r == 0) {
        error = "zip: " + path_ + " is cut off";
        return -1;
      }
      position_ += static_cast<uint64_t>(r);
      consumed_ += static_cast<uint64_t>(r);
      got = static_cast<uint64_t>(r);
    } else {
      const auto room = static_cast<uInt>(std::min(want, kMaxInflate));
      z_.next_out = static_cast<Bytef*>(dest);
      z_.avail_out = room;
      while (z_.avail_out > 0) {
        if (z_.avail_in == 0 && consumed_ < item_.compressedSize) {
          const uint64_t k = std::min(item_.compressedSize - consumed_, kInputBuffer);
          const int64_t r = blob_->ReadAt(position_, input_.data(), k, error);
          if (r < 0) return -1;
          if (r == 0) {
            error = "zip: " + path_ + " is cut off";
            return -1;
          }
          position_ += static_cast<uint64_t>(r);
          consumed_ += static_cast<uint64_t>(r);
          z_.next_in = input_.data();
          z_.avail_in = static_cast<uInt>(r);
        }
        const int result = inflate(&z_, Z_NO_FLUSH);
        // Output made before the stream's end is returned as a short count; if the member still
        // owes bytes, the next call gets Z_STREAM_END with no output and fails.
        if (result == Z_STREAM_END) {
          if (z_.avail_out == room) {
            error = "zip: " + path_ + " is shorter than its size";
            return -1;
          }
          break;
        }
        // No progress was possible. With all compressed bytes handed over, the data stops before
        // its end mark; otherwise the next round fetches more.
        if (result == Z_BUF_ERROR) {
          if (z_.avail_in == 0 && consumed_ >= item_.compressedSize) {
            error = "zip: " + path_ + " ends inside its data";
            return -1;
          }
          continue;
        }
        if (result != Z_OK) {
          error = "zip: bad deflate data in " + path_;
          return -1;
        }
      }
      got = room - z_.avail_out;
    }
    crc_ = crc32_z(crc_, static_cast<const Bytef*>(dest), static_cast<z_size_t>(got));
    delivered_ += got;
    // The sum is complete only with the last byte, so a mismatch replaces the final chunk with -1
    // after earlier chunks have gone out. Callers must read to the end before relying on the data.
    if (delivered_ >= item_.size && crc_ != item_.crc) {
      error = "zip: checksum mismatch in " + path_;
      return -1;
    }
    return static_cast<int64_t>(got);
  }

 private:
  std::shared_ptr<Blob> blob_;
  uint64_t position_;
  ZipItem item_;
  std::string path_;
  uint64_t consumed_ = 0;
  uint64_t delivered_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  // Zeroed, so that zlib uses its own allocator and starts with no input. zlib's state points back
  // to this struct, so it must not move once inflating.
  z_stream z_{};
  bool inflating_ = false;
  std::vector<uint8_t> input_;
};

class ZipSource final : public Source {
 public:
  explicit ZipSource(std::shared_ptr<Blob> blob) : blob_(std::move(blob)) {}

  const char* Kind() const override { return "zip"; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  bool Load(std::string& error);

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    try {
      // The index refers to items_, which stays in directory order, not to the entry's place in
      // the sorted list.
      if (entry.index >= items_.size()) {
        error = "not an entry of this zip";
        return {};
      }
      const ZipItem& item = items_[entry.index];
      if (item.flags & 1) {
        error = "zip: " + entry.path + " is encrypted";
        return {};
      }
      if (item.method != 0 && item.method != 8) {
        error = "zip: " + entry.path + " uses compression method " + std::to_string(item.method);
        return {};
      }
      // The fixed part of the header. Name and extra field follow it, with lengths at 26 and 28: a
      // header at 100 with a 5-byte name and no extra field puts the data at 135.
      uint8_t local[30];
      const int64_t r = blob_->ReadAt(item.localHeader, local, sizeof local, error);
      if (r < 0) return {};
      if (r < 30 || U32(local) != 0x04034B50) {
        error = "zip: bad local header for " + entry.path;
        return {};
      }
      // Only the data's start is taken from the local header: the sizes there may be zero when a
      // data descriptor follows the data.
      const uint64_t dataStart = item.localHeader + 30 + U16(local + 26) + U16(local + 28);
      const uint64_t size = blob_->Size();
      if (dataStart > size || item.compressedSize > size - dataStart) {
        error = "zip: " + entry.path + " runs past the end of the archive";
        return {};
      }
      auto stream = std::make_unique<ZipStream>(blob_, dataStart, item, entry.path);
      if (item.method == 8 && !stream->StartInflater(error)) return {};
      return stream;
    } catch (const std::exception&) {
      error = "out of memory";
      return {};
    }
  }

 private:
  std::shared_ptr<Blob> blob_;
  std::vector<ZipItem> items_;
  std::vector<Entry> entries_;
};

bool ZipSource::Load(std::string& error) {
  const uint64_t size = blob_->Size();
  if (size < kEndRecordSize) {
    error = "zip: too small";
    return false;
  }
  const uint64_t tailSize = std::min(size, kTailSize);
  const uint64_t tailStart = size - tailSize;
  std::vector<uint8_t> tail(tailSize);
  const int64_t got = blob_->ReadAt(tailStart, tail.data(), tailSize, error);
  if (got < 0) return false;
  if (static_cast<uint64_t>(got) < tailSize) {
    error = "zip: short read";
    return false;
  }
  int64_t found = -1;
  // Searched backwards, so the last record that fits wins. A signature inside other data is passed
  // over when the comment length it implies would run past the end.
  for (int64_t p = static_cast<int64_t>(tailSize - kEndRecordSize); p >= 0; --p) {
    const uint8_t* e = tail.data() + p;
    if (U32(e) == 0x06054B50 && p + kEndRecordSize + U16(e + 20) <= tailSize) {
      found = p;
      break;
    }
  }
  if (found < 0) {
    error = "zip: no end-of-central-directory record";
    return false;
  }
  const uint8_t* end = tail.data() + found;
  const uint64_t endOffset = tailStart + static_cast<uint64_t>(found);
  const uint16_t disk = U16(end + 4);
  const uint16_t directoryDisk = U16(end + 6);
  uint64_t count = U16(end + 10);
  uint64_t dirSize = U32(end + 12);
  uint64_t dirOffset = U32(end + 16);
  uint64_t expectedEnd = endOffset;
  if ((disk == 0 && directoryDisk != 0) || (disk != 0 && disk != 0xFFFF)) {
    error = "zip: split archives are not supported";
    return false;
  }
  // A field at its maximum means the value may be in the zip64 record, found through the 20-byte
  // locator just before the end record. Without a locator the value is taken literally, as with
  // exactly 65535 members.
  if ((count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) && endOffset >= 20) {
    uint8_t locator[20];
    const int64_t r = blob_->ReadAt(endOffset - 20, locator, sizeof locator, error);
    if (r < 0) return false;
    if (r == 20 && U32(locator) == 0x07064B50) {
      const uint64_t z = U64(locator + 8);
      uint8_t record[56];
      int64_t rr = 0;
      if (z <= size && size - z >= 56) {
        rr = blob_->ReadAt(z, record, sizeof record, error);
        if (rr < 0) return false;
      }
      if (rr != 56 || U32(record) != 0x06064B50) {
        error = "zip: bad zip64 end record";
        return false;
      }
      count = U64(record + 32);
      dirSize = U64(record + 40);
      dirOffset = U64(record + 48);
      // The zip64 record now follows the directory, so the directory's end is measured against it.
      expectedEnd = z;
    }
  }
  if (dirSize > kMaxDirectory) {
    error = "zip: central directory is too large";
    return false;
  }
  // Offsets are written as if the archive began at byte 0; a program in front of it moves them all.
  uint64_t startOffset = 0;
  // The directory should end at expectedEnd. With dirOffset 1000, dirSize 300 and expectedEnd
  // 1800, the gap is 500: the directory is read at 1500 and each local header offset grows by 500.
  if (dirOffset <= expectedEnd && dirSize < expectedEnd - dirOffset) {
    startOffset = expectedEnd - dirOffset - dirSize;
    dirOffset += startOffset;
  }
  if (dirOffset > size || dirSize > size - dirOffset) {
    error = "zip: central directory is past the end";
    return false;
  }
  std::vector<uint8_t> dir(dirSize);
  if (dirSize > 0) {
    const int64_t r = blob_->ReadAt(dirOffset, dir.data(), dirSize, error);
    if (r < 0) return false;
    if (static_cast<uint64_t>(r) < dirSize) {
      error = "zip: central directory is cut off";
      return false;
    }
  }
  if (count == 0) return true;
  if (dirSize < 46) {
    error = "zip: bad central directory";
    return false;
  }
  std::set<uint64_t> localHeaders;
  uint64_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t left = dirSize - at;
    const uint8_t* rec = dir.data() + at;
    if (left < 46 || U32(rec) != 0x02014B50) {
      error = "zip: bad central directory";
      return false;
    }
    const uint64_t nameLength = U16(rec + 28);
    const uint64_t extraLength = U16(rec + 30);
    const uint64_t recordSize = 46 + nameLength + extraLength + U16(rec + 32);
    if (recordSize > left) {
      error = "zip: bad central directory";
      return false;
    }
    ZipItem item;
    item.flags = U16(rec + 8);
    item.method = U16(rec + 10);
    item.crc = U32(rec + 16);
    item.compressedSize = U32(rec + 20);
    item.size = U32(rec + 24);
    uint64_t startDisk = U16(rec + 34);
    item.localHeader = U32(rec + 42);
    std::string name(reinterpret_cast<const char*>(rec + 46), nameLength);

    const uint8_t* extra = rec + 46 + nameLength;
    uint64_t e = 0;
    // Walks blocks of a 2-byte id, a 2-byte length and data. A block longer than the rest ends the
    // walk, so extraLength - e cannot wrap.
    while (extraLength - e >= 4) {
      const uint16_t id = U16(extra + e);
      const uint64_t length = U16(extra + e + 2);
      if (length > extraLength - e - 4) break;
      // The zip64 block holds values just for fields at their maximum, in this fixed order. If
      // only localHeader is 0xFFFFFFFF, its value is the first 8 bytes.
      if (id == 1) {
        const uint8_t* d = extra + e + 4;
        uint64_t used = 0;
        bool fieldsFit = true;
        auto take64 = [&](uint64_t& field) {
          // Once a value is missing, the position of later ones is unknown, so they keep their
          // 32-bit values.
          if (!fieldsFit) return;
          if (length - used < 8) {
            fieldsFit = false;
            return;
          }
          field = U64(d + used);
          used += 8;
        };
        if (item.size == 0xFFFFFFFF) take64(item.size);
        if (item.compressedSize == 0xFFFFFFFF) take64(item.compressedSize);
        if (item.localHeader == 0xFFFFFFFF) take64(item.localHeader);
        if (startDisk == 0xFFFF && length - used >= 4) startDisk = U32(d + used);
      }
      e += 4 + length;
    }
    if (startDisk != 0) {
      error = "zip: split archives are not supported";
      return false;
    }
    // Advanced before the checks below, so that each continue goes on to the next record.
    at += recordSize;

    // Must come before the name checks: ..\x is then judged as ../x.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/') continue;
    if (name.front() == '/' || HasDotDotComponent(name)) {
      refused_.push_back({Printable(name), "refused: a name that leaves its folder"});
      continue;
    }
    std::string path = TidyMemberPath(name);
    if (path.empty()) continue;
    if (item.localHeader > std::numeric_limits<uint64_t>::max() - startOffset) continue;
    item.localHeader += startOffset;
    // Records that share one member's data would make a small archive list and unpack it many times.
    if (!localHeaders.insert(item.localHeader).second) {
      refused_.push_back({std::move(path), "refused: its data belongs to another member"});
      continue;
    }
    items_.push_back(item);
    Entry entry;
    entry.path = std::move(path);
    entry.size = item.size;
    entry.index = items_.size() - 1;
    entries_.push_back(std::move(entry));
  }
  // Sorting moves entries but not items_; the index stored in each entry keeps the two linked.
  // Equal paths stay in directory order.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return true;
}

}  // namespace

std::unique_ptr<Source> OpenZip(std::shared_ptr<Blob> blob, std::string& error) {
  if (!blob) {
    error = "zip: no input";
    return {};
  }
  try {
    auto source = std::make_unique<ZipSource>(std::move(blob));
    if (!source->Load(error)) return {};
    return source;
  } catch (const std::exception&) {
    error = "zip: out of memory";
    return {};
  }
}

}  // namespace kvl::assets
