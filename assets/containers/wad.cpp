/*
 * Reads a DWMW wad as a Source and unpacks its RefPack-compressed items. OpenWad hands the source
 * out only after Load has read and checked the whole entry table. Opening an entry then gives
 * either a RangeStream, which reads the stored bytes from the blob as they are asked for, or a
 * MemoryStream over an item decoded in full. The items stay in table order while the entries are
 * sorted by path, and the index in each entry ties the two together.
 */
#include "assets/containers/wad.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kvl::assets {
namespace {

using wad_layout::kDirEntrySize;
using wad_layout::kHeaderSize;
using wad_layout::kRefPackFlag;
using wad_layout::Le32;

constexpr uint64_t kMostEntries = 65536;
constexpr uint64_t kLongestName = 1024;

// No command yields more than 257 bytes per input byte (a 4-byte copy of 1,028), so no stream can
// produce more than that; the output starts small and grows up to that bound and the header's size.
constexpr uint64_t kRefPackLargestRatio = 257;
constexpr uint64_t kRefPackFirstReserve = 1 << 20;

struct WadItem {
  uint64_t dataOffset = 0;
  uint64_t storedSize = 0;
  bool refPack = false;
};

class WadSource final : public Source {
 public:
  explicit WadSource(std::shared_ptr<Blob> blob) : blob_(std::move(blob)) {}

  bool Load(std::string& error);
  const char* Kind() const override { return "wad"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override;

 private:
  std::unique_ptr<Stream> OpenItem(const Entry& entry, std::string& error);

  std::shared_ptr<Blob> blob_;
  std::vector<WadItem> items_;
  std::vector<Entry> entries_;
};

// A read of exactly count bytes; a short one sets fallback unless the blob left its own message.
bool ReadExactly(Blob& blob, uint64_t offset, void* dest, uint64_t count, const char* fallback,
                 std::string& error) {
  std::string own;
  const int64_t got = blob.ReadAt(offset, dest, count, own);
  if (got == static_cast<int64_t>(count)) return true;
  error = got < 0 && !own.empty() ? own : fallback;
  return false;
}

bool WadSource::Load(std::string& error) {
  Blob& blob = *blob_;
  uint8_t header[kHeaderSize];
  std::string ignored;
  if (blob.ReadAt(0, header, kHeaderSize, ignored) != static_cast<int64_t>(kHeaderSize) ||
      memcmp(header, "DWMW", 4) != 0) {
    error = "wad: not a DWMW wad";
    return false;
  }
  const uint64_t count = Le32(header + 72);
  if (count > kMostEntries || kHeaderSize + kDirEntrySize * count > blob.Size()) {
    error = "wad: the entry table runs past the end of the file";
    return false;
  }
  if (count == 0) return true;

  std::vector<uint8_t> dir(kDirEntrySize * count);
  if (!ReadExactly(blob, kHeaderSize, dir.data(), dir.size(), "wad: the entry table is cut off", error)) return false;
  items_.reserve(count);
  entries_.reserve(count);
  std::vector<char> name;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = dir.data() + kDirEntrySize * i;
    // Kept in 64 bits so that an offset plus a length does not wrap at 32 bits and slip past the
    // check below.
    const uint64_t nameOffset = Le32(e + 4), nameLength = Le32(e + 8);
    const uint64_t dataOffset = Le32(e + 12), storedSize = Le32(e + 16);
    const uint32_t flags = Le32(e + 20);
    const uint64_t unpackedSize = Le32(e + 24);
    if (nameLength < 1 || nameLength > kLongestName || nameOffset + nameLength > blob.Size() ||
        dataOffset + storedSize > blob.Size()) {
      error = "wad: an entry runs past the end of the file";
      return false;
    }
    name.resize(nameLength);
    if (!ReadExactly(blob, nameOffset, name.data(), nameLength, "wad: a name is cut off", error)) return false;
    // A name may be padded with zero bytes and need not end in one, so it is cut at the first zero
    // or at nameLength.
    std::string path(name.data(), strnlen(name.data(), nameLength));
    std::replace(path.begin(), path.end(), '\\', '/');
    // Backslashes are already slashes here, so a leading one is caught too. Two dots in a row are
    // refused wherever they stand, even in a..b, and one bad name fails the whole wad.
    if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) {
      error = "wad: an entry has no usable name";
      return false;
    }
    WadItem item{dataOffset, storedSize, false};
    if (storedSize > 1 && (flags & kRefPackFlag)) {
      uint8_t magic[2] = {0, 0};
      std::string unused;
      // If nothing can be read the zeros stay. Unless the flag and both bytes agree, the item is
      // given out as stored, at its stored size.
      blob.ReadAt(dataOffset, magic, 2, unused);
      item.refPack = magic[0] == 0x10 && magic[1] == 0xFB;
    }
    Entry entry;
    entry.path = std::move(path);
    entry.size = item.refPack ? unpackedSize : storedSize;
    entry.index = i;
    items_.push_back(item);
    entries_.push_back(std::move(entry));
  }
  // Sorting comes after index has been set, so each entry still points at its own item. Entries
  // with equal paths are all kept, in no fixed order between them.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return true;
}

std::unique_ptr<Stream> WadSource::Open(const Entry& entry, std::string& error) {
  try {
    return OpenItem(entry, error);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  error = "out of memory";
  return {};
}

std::unique_ptr<Stream> WadSource::OpenItem(const Entry& entry, std::string& error) {
  if (entry.index >= items_.size()) {
    error = "not an entry of this wad";
    return {};
  }
  const WadItem& item = items_[entry.index];
  if (!item.refPack) {
    return std::make_unique<RangeStream>(blob_, std::vector<ByteRange>{{item.dataOffset, item.storedSize}},
                                         item.storedSize);
  }
  std::vector<uint8_t> packed(item.storedSize);
  std::string ignored;
  if (blob_->ReadAt(item.dataOffset, packed.data(), packed.size(), ignored) != static_cast<int64_t>(packed.size())) {
    error = "wad: " + entry.path + " is cut off";
    return {};
  }
  std::vector<uint8_t> unpacked;
  std::string why;
  if (!RefPackDecode(packed.data(), packed.size(), kWadRefPackLimit, unpacked, why)) {
    error = "wad: " + entry.path + ": " + why;
    return {};
  }
  // The decoder has checked the size in the stream's own header; this checks the one in the entry
  // table, which is what entry.size promised.
  if (unpacked.size() != entry.size) {
    error = "wad: " + entry.path + " unpacks to another size than its entry gives";
    return {};
  }
  return std::make_unique<MemoryStream>(std::move(unpacked));
}

}  // namespace

bool RefPackDecode(const uint8_t* in, size_t count, uint64_t limit, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const uint64_t n = count;
  // The mask leaves out bits 7 and 0, which choose the header layout: 0x10 has a 3-byte size at
  // byte 2 and commands from byte 5, while 0x91 has a 4-byte size at byte 6, after a skipped field
  // of 4, and commands from byte 10.
  if (n < 2 || (in[0] & 0x3E) != 0x10 || in[1] != 0xFB) {
    error = "not a RefPack stream";
    return false;
  }
  const uint64_t width = (in[0] & 0x80) ? 4 : 3;
  const uint64_t sizeAt = (in[0] & 0x01) ? 2 + width : 2;
  uint64_t p = sizeAt + width;
  if (n < p) {
    error = "the RefPack header is cut off";
    return false;
  }
  uint64_t size = 0;  // big-endian
  for (uint64_t i = 0; i < width; ++i) size = (size << 8) | in[sizeAt + i];
  if (size > limit) {
    error = "the RefPack stream unpacks to more than the limit";
    return false;
  }
  // The header's size alone is not trusted with memory: a few damaged bytes may claim gigabytes.
  const uint64_t bound = std::min(size, n * kRefPackLargestRatio);
  out.resize(std::min(bound, kRefPackFirstReserve));
  // Bytes produced so far. out can be longer, as working space, so each return below trims it to
  // length first.
  uint64_t length = 0;

  for (;;) {
    if (p >= n) {
      out.resize(length);
      error = "the RefPack stream ends without its stop code";
      return false;
    }
    const uint8_t b0 = in[p];
    uint64_t commandBytes, literals, copyLength = 0, distance = 0;
    bool stop = false;
    if (b0 < 0x80) {
      commandBytes = 2;
    } else if (b0 < 0xC0) {
      commandBytes = 3;
    } else if (b0 < 0xE0) {
      commandBytes = 4;
    } else {
      commandBytes = 1;
    }
    if (p + commandBytes > n) {
      out.resize(length);
      error = "the RefPack stream is cut off";
      return false;
    }
    const uint8_t* c = in + p;
    if (b0 < 0x80) {
      // 0x25 0x10 means 1 literal, then a copy of 4 bytes from 273 back.
      literals = b0 & 3;
      copyLength = ((b0 >> 2) & 7) + 3;
      distance = ((b0 & 0x60) << 3) + c[1] + 1;
    } else if (b0 < 0xC0) {
      literals = c[1] >> 6;
      copyLength = (b0 & 0x3F) + 4;
      distance = ((c[1] & 0x3F) << 8) + c[2] + 1;
    } else if (b0 < 0xE0) {
      literals = b0 & 3;
      copyLength = ((b0 & 0x0C) << 6) + c[3] + 5;
      distance = ((b0 & 0x10) << 12) + (c[1] << 8) + c[2] + 1;
    } else if (b0 <= 0xFB) {
      // Literals alone, in fours from 4 (0xE0) to 112 (0xFB); a remainder of 1 to 3 goes with a
      // copy command or the stop code.
      literals = ((b0 & 0x1F) << 2) + 4;
    } else {
      literals = b0 & 3;
      stop = true;
    }
    p += commandBytes;
    // Both ends are checked before this command writes anything, so its copies stay inside the
    // input and within size.
    if (p + literals > n || length + literals + copyLength > size) {
      out.resize(length);
      error = "the RefPack stream runs past its end or its size";
      return false;
    }
    const uint64_t needed = length + literals + copyLength;
    // Doubles up to bound: for 5 MiB the sizes are 1, 2, 4 and 5 MiB. The pointer is taken after
    // this, since resize may move the bytes.
    if (needed > out.size()) out.resize(std::max(needed, std::min(bound, 2 * out.size())));
    uint8_t* o = out.data();
    if (literals > 0) memcpy(o + length, in + p, literals);
    p += literals;
    length += literals;
    if (copyLength > 0) {
      // Checked after the literals are counted, so a copy may reach into them. A distance of 1
      // with a length of 5 repeats the last byte five times.
      if (distance > length) {
        out.resize(length);
        error = "the RefPack stream refers back before its start";
        return false;
      }
      // Byte by byte: the copy may overlap what it writes.
      for (uint64_t i = 0; i < copyLength; ++i, ++length) o[length] = o[length - distance];
    }
    if (stop) break;
  }
  out.resize(length);
  if (length != size) {
    error = "the RefPack stream unpacks to another size than its header gives";
    return false;
  }
  return true;
}

std::unique_ptr<Source> OpenWad(std::shared_ptr<Blob> blob, std::string& error) {
  if (!blob) {
    error = "no blob";
    return {};
  }
  try {
    auto source = std::make_unique<WadSource>(std::move(blob));
    if (!source->Load(error)) return {};
    return source;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  error = "out of memory";
  return {};
}

RangeStream::RangeStream(std::shared_ptr<Blob> blob, std::vector<ByteRange> ranges, uint64_t size)
    : blob_(std::move(blob)), ranges_(std::move(ranges)), size_(size) {}

int64_t RangeStream::Read(void* dest, uint64_t count, std::string& error) {
  if (count == 0 || delivered_ >= size_) return 0;
  // A loop rather than a single step, so ranges of length 0 are passed over.
  while (range_ < ranges_.size() && inRange_ >= ranges_[range_].length) {
    ++range_;
    inRange_ = 0;
  }
  if (range_ >= ranges_.size()) {
    error = "the entry's data runs out before its size";
    return -1;
  }
  const ByteRange& r = ranges_[range_];
  // One call stays within one range: over ranges of 100 and 50 bytes, a read of 120 returns at
  // most 100 and a later call continues in the second.
  const uint64_t n = std::min({count, size_ - delivered_, r.length - inRange_});
  const int64_t got = blob_->ReadAt(r.offset + inRange_, dest, n, error);
  if (got < 0) return -1;
  if (got == 0) {
    error = "the image is cut off";
    return -1;
  }
  delivered_ += static_cast<uint64_t>(got);
  inRange_ += static_cast<uint64_t>(got);
  return got;
}

int64_t MemoryStream::Read(void* dest, uint64_t count, std::string&) {
  // position_ moves by at most what is left, so the subtraction cannot wrap and n is 0 once
  // everything is read.
  const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
  if (n > 0) memcpy(dest, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<int64_t>(n);
}

}  // namespace kvl::assets
