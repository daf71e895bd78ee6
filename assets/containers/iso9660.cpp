/*
 * Turns a disc image into a list of files whose bytes are read on demand. Detection settles the
 * sector layout and volume start, the descriptors give a root folder, and a recursive walk fills
 * two tables: entries with path and size, and the extents behind them, tied together by the
 * entry's index. Streams and blobs opened later map file offsets through those extents to logical
 * sectors. They share one sector reader and one mutex, held by shared pointer, so they stay usable
 * after the source is gone.
 */
#include "assets/containers/iso9660.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "assets/containers/cancel_point.h"
#include "assets/containers/entry_name.h"
#include "assets/containers/source.h"

namespace kvl::assets {

namespace {

constexpr uint64_t kLogical = 2048;
constexpr uint64_t kPregap = 150;
constexpr uint64_t kFirstDescriptor = 16;
// Descriptors are looked for in sectors 16 to 79, so a set without a terminator still comes to an
// end.
constexpr uint64_t kDescriptorLimit = 64;
// The root has depth 0, so folders down to depth 32 are read; this also bounds the recursion of
// Walk.
constexpr int kDepthLimit = 33;
constexpr uint32_t kFolderLimit = 16u << 20;
// A multiple of 2048, so that a refill following a full chunk starts on a sector boundary again.
constexpr uint64_t kStreamChunk = 128 * 1024;
// 33 fixed bytes and at least one byte of identifier; ParseRecord subtracts 33 from the length and
// relies on this minimum.
constexpr size_t kRecordMin = 34;
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Raw sector sizes and where the volume descriptor area may begin in them: sector 16 without a
// pregap, sector 166 with one whose sectors carry no sync (silence ripped as zeros).
constexpr uint32_t kRawSizes[] = {2352, 2448};
constexpr uint64_t kRawProbeSectors[] = {kFirstDescriptor, kPregap + kFirstDescriptor};

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsCd001(const uint8_t* sector) { return std::memcmp(sector + 1, "CD001", 5) == 0; }

// The image seen as 2048-byte logical sectors counted from the volume start.
struct Sectors {
  std::shared_ptr<Blob> blob;
  bool raw = false;
  uint32_t dataOffset = 0;
  uint32_t sectorSize = 2048;
  uint64_t sectorCount = 0;
  // The image sector where the volume begins, 0 or 150. Read adds it, so callers pass sector
  // numbers relative to the volume.
  uint64_t base = 0;
  // Raw sectors pass through here on every Read, which is why streams and blobs must hold the
  // shared mutex while reading.
  std::vector<uint8_t> scratch;

  bool Detect(std::string& error);
  // The first min(length, count * 2048) data bytes of count sectors from first.
  bool Read(uint64_t first, uint64_t count, uint8_t* dest, uint64_t length, std::string& error);
};

// Looks for a raw sync pattern at the likely descriptor positions, falls back to plain 2048-byte
// sectors, then tries both volume starts until a descriptor turns up.
bool Sectors::Detect(std::string& error) {
  for (uint32_t size : kRawSizes) {
    for (uint64_t sector : kRawProbeSectors) {
      uint8_t probe[32];
      const int64_t got = blob->ReadAt(uint64_t(size) * sector, probe, sizeof probe, error);
      if (got < 0) return false;
      // A short read only means the image is too small for this probe, so the next one is tried; a
      // failed read above ends the detection.
      if (got != int64_t(sizeof probe) || std::memcmp(probe, kSync, sizeof kSync) != 0) continue;
      const uint8_t mode = probe[15];
      if (mode != 1 && mode != 2) {
        error = "iso: raw sectors of mode " + std::to_string(mode) + " are not supported";
        return false;
      }
      raw = true;
      // Mode 1 data follows the 12-byte sync and 4-byte header; in Mode 2 an 8-byte subheader
      // comes in between as well.
      dataOffset = mode == 1 ? 16 : 24;
      sectorSize = size;
      goto detected;
    }
  }
detected:
  // An incomplete last sector is not counted.
  sectorCount = blob->Size() / sectorSize;
  const uint64_t available = sectorCount;
  for (uint64_t candidate : {uint64_t(0), kPregap}) {
    if (available < candidate + kFirstDescriptor + 1) continue;
    // Read depends on both fields, so they are set for the candidate before it is called.
    base = candidate;
    sectorCount = available - candidate;
    uint8_t head[8];
    std::string ignored;
    // A failed read only rejects this candidate: where a raw pregap was ripped as zeros, sector 16
    // has no sync and the loop moves on to 150.
    if (Read(kFirstDescriptor, 1, head, sizeof head, ignored) && IsCd001(head)) return true;
  }
  base = 0;
  sectorCount = available;
  error = "iso: no volume descriptor at sector 16";
  return false;
}

bool Sectors::Read(uint64_t first, uint64_t count, uint8_t* dest, uint64_t length, std::string& error) {
  if (count == 0) return true;
  // Subtracting after the first test keeps a huge sector number from wrapping a sum. With 100
  // sectors, first 98 and count 3 fails because only 2 are left.
  if (first > sectorCount || sectorCount - first < count) {
    error = "iso: sector " + std::to_string(first + count - 1) + " is past the end of the image";
    return false;
  }
  if (!raw) {
    const uint64_t n = std::min(length, count * kLogical);
    const int64_t got = blob->ReadAt((base + first) * kLogical, dest, n, error);
    if (got < 0) return false;
    if (uint64_t(got) != n) {
      error = "iso: the image is cut off";
      return false;
    }
    return true;
  }
  const uint64_t whole = count * sectorSize;
  scratch.resize(whole);
  const int64_t got = blob->ReadAt((base + first) * sectorSize, scratch.data(), whole, error);
  if (got < 0) return false;
  if (uint64_t(got) != whole) {
    error = "iso: the image is cut off";
    return false;
  }
  // For 3 sectors and a length of 5000 the copies are 2048, 2048 and 904 bytes, so dest never
  // receives more than length.
  for (uint64_t j = 0; j < count && j * kLogical < length; ++j) {
    const uint8_t* sector = scratch.data() + j * sectorSize;
    if (std::memcmp(sector, kSync, sizeof kSync) != 0) {
      error = "iso: sector " + std::to_string(base + first + j) + " has no sync";
      return false;
    }
    std::memcpy(dest + j * kLogical, sector + dataOffset, std::min(kLogical, length - j * kLogical));
  }
  return true;
}

// The lba already skips any extended attribute blocks, and the length is in bytes and need not
// fill its last sector.
struct Extent {
  uint64_t lba = 0;
  uint64_t length = 0;
};

using Extents = std::vector<Extent>;

// Random access to one file. It keeps no read position, so each call finds its extent anew and
// uses a buffer of its own.
class IsoBlob final : public Blob {
 public:
  IsoBlob(std::shared_ptr<Sectors> sectors, std::shared_ptr<std::mutex> lock, Extents extents, uint64_t size)
      : sectors_(std::move(sectors)), lock_(std::move(lock)), extents_(std::move(extents)), size_(size) {}

  uint64_t Size() const override { return size_; }

  // One call never crosses the end of an extent.
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    if (offset >= size_ || count == 0) return 0;
    uint64_t start = 0;
    const Extent* extent = nullptr;
    for (const Extent& e : extents_) {
      // Here start is the file offset at which e begins. With extents of 4096 and 1000 bytes,
      // offset 5000 falls into the second one, 904 bytes in. Empty extents never match.
      if (offset - start < e.length) {
        extent = &e;
        break;
      }
      start += e.length;
      if (start > offset) break;
    }
    if (!extent) {
      error = "iso: the file ended early";
      return -1;
    }
    const uint64_t within = offset - start;
    const uint64_t length = std::min({count, size_ - offset, extent->length - within});
    const uint64_t first = extent->lba + within / kLogical;
    // Counts the sectors touched, not just the length: 100 bytes from position 2000 of a sector
    // need (2000 + 100 + 2047) / 2048 = 2.
    const uint64_t count2 = (within % kLogical + length + kLogical - 1) / kLogical;
    std::vector<uint8_t> buffer;
    try {
      buffer.assign(count2 * kLogical, 0);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return -1;
    }
    {
      std::lock_guard<std::mutex> hold(*lock_);
      if (!sectors_->Read(first, count2, buffer.data(), buffer.size(), error)) return -1;
    }
    std::memcpy(dest, buffer.data() + within % kLogical, length);
    return int64_t(length);
  }

 private:
  std::shared_ptr<Sectors> sectors_;
  std::shared_ptr<std::mutex> lock_;
  Extents extents_;
  uint64_t size_;
};

// Sequential reading of one file through a buffer. Only the sector read is locked; position and
// buffer are not, so a stream serves one reader at a time.
class IsoStream final : public Stream {
 public:
  IsoStream(std::shared_ptr<Sectors> sectors, std::shared_ptr<std::mutex> lock, Extents extents, uint64_t size)
      : sectors_(std::move(sectors)), lock_(std::move(lock)), extents_(std::move(extents)), size_(size) {}

  uint64_t Size() const override { return size_; }

  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    if (count == 0 || position_ >= size_) return 0;
    // A call hands out what is left in the buffer and may return less than asked; callers go on
    // until 0.
    if (bufferPos_ >= buffered_ && !Refill(error)) return -1;
    const uint64_t n = std::min(count, buffered_ - bufferPos_);
    std::memcpy(dest, buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    position_ += n;
    return int64_t(n);
  }

 private:
  // Whole sectors from a sector boundary of the extent, at most 128 KiB; the last refill of an
  // extent takes all of its rest.
  bool Refill(std::string& error) {
    // Moves past finished extents, and past empty ones, which would otherwise give a refill of no
    // bytes.
    while (extentIndex_ < extents_.size() && extentOffset_ >= extents_[extentIndex_].length) {
      ++extentIndex_;
      extentOffset_ = 0;
    }
    if (extentIndex_ >= extents_.size()) {
      error = "iso: the file ended early";
      return false;
    }
    const Extent& extent = extents_[extentIndex_];
    const uint64_t remaining = extent.length - extentOffset_;
    uint64_t chunk = kStreamChunk;
    // Rounds a short rest up to whole sectors: 5000 bytes left give a chunk of 6144, or 3 sectors,
    // of which only 5000 bytes are filled and counted.
    if (remaining + kLogical - 1 < kStreamChunk) chunk = (remaining + kLogical - 1) / kLogical * kLogical;
    const uint64_t bytes = std::min(chunk, remaining);
    try {
      buffer_.resize(chunk);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return false;
    }
    {
      std::lock_guard<std::mutex> hold(*lock_);
      if (!sectors_->Read(extent.lba + extentOffset_ / kLogical, chunk / kLogical, buffer_.data(), bytes, error))
        return false;
    }
    // Advanced only after a successful read, so a failed refill leaves the stream at the same
    // place.
    extentOffset_ += bytes;
    buffered_ = bytes;
    bufferPos_ = 0;
    return true;
  }

  std::shared_ptr<Sectors> sectors_;
  std::shared_ptr<std::mutex> lock_;
  Extents extents_;
  uint64_t size_;
  uint64_t position_ = 0;
  size_t extentIndex_ = 0;
  uint64_t extentOffset_ = 0;
  std::vector<uint8_t> buffer_;
  uint64_t buffered_ = 0;
  uint64_t bufferPos_ = 0;
};

struct Record {
  uint32_t extent = 0;
  uint32_t size = 0;
  uint8_t flags = 0;
  uint8_t xattrLength = 0;
  std::string name;
  bool dot = false;
};

constexpr uint8_t kFlagFolder = 0x02;
constexpr uint8_t kFlagMoreExtents = 0x80;

// Decodes one folder record, or the root record inside a descriptor. The caller guarantees at
// least 34 readable bytes; the numbers are stored in both byte orders and the little-endian copy
// is used.
Record ParseRecord(const uint8_t* p, size_t length, bool joliet) {
  Record r;
  r.xattrLength = p[1];
  r.extent = Le32(p + 2);
  r.size = Le32(p + 10);
  r.flags = p[25];
  size_t idLength = p[32];
  // Keeps an identifier length that exceeds the record from reading beyond it.
  if (idLength > length - 33) idLength = length - 33;
  const uint8_t* id = p + 33;
  // The one-byte identifiers 0 and 1 stand for the folder itself and its parent; following them
  // would lead the walk back up.
  if (idLength == 1 && (id[0] == 0 || id[0] == 1)) {
    r.dot = true;
  } else if (joliet) {
    r.name = Utf16BeToUtf8(id, idLength);
  } else {
    r.name.assign(reinterpret_cast<const char*>(id), idLength);
  }
  return r;
}

class IsoSource final : public Source {
 public:
  const char* Kind() const override { return "iso9660"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::shared_ptr<Blob> ImageBlob() const override { return sectors_ ? sectors_->blob : nullptr; }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    if (entry.index >= files_.size()) {
      error = "not an entry of this image";
      return {};
    }
    try {
      return std::make_unique<IsoStream>(sectors_, lock_, files_[entry.index], entry.size);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return {};
    }
  }

  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    if (entry.index >= files_.size()) return {};
    try {
      return std::make_shared<IsoBlob>(sectors_, lock_, files_[entry.index], entry.size);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return {};
    }
  }

  bool Load(std::shared_ptr<Blob> image, const std::atomic<bool>* cancel, std::string& error);

 private:
  struct Pending {
    std::string name;
    uint64_t size = 0;
    Extents extents;
  };

  bool Walk(const Record& folder, const std::string& prefix, int depth, std::set<uint64_t>& visited,
            std::string& error);
  void Emit(const std::string& prefix, Pending& pending);
  // Reads no further folder, naming the one where that began.
  void TooMany(const std::string& prefix);

  std::shared_ptr<Sectors> sectors_;
  std::shared_ptr<std::mutex> lock_;
  const std::atomic<bool>* cancel_ = nullptr;
  bool joliet_ = false;
  // Sums the folder lengths over the whole walk, not per folder.
  uint64_t folderSectors_ = 0;
  bool stopped_ = false;
  // Entry::index points into this table, which keeps its order when entries_ is sorted.
  std::vector<Extents> files_;
  std::vector<Entry> entries_;
};

// Detection has to come first, since every later read uses its layout. One tree is walked: the
// Joliet one if present, else the primary.
bool IsoSource::Load(std::shared_ptr<Blob> image, const std::atomic<bool>* cancel, std::string& error) {
  cancel_ = cancel;
  sectors_ = std::make_shared<Sectors>();
  sectors_->blob = std::move(image);
  lock_ = std::make_shared<std::mutex>();
  if (!sectors_->Detect(error)) return false;

  bool havePrimary = false;
  bool haveJoliet = false;
  Record primaryRoot;
  Record jolietRoot;
  std::vector<uint8_t> descriptor(kLogical);
  for (uint64_t s = kFirstDescriptor; s < kFirstDescriptor + kDescriptorLimit; ++s) {
    if (!sectors_->Read(s, 1, descriptor.data(), descriptor.size(), error)) return false;
    const uint8_t* d = descriptor.data();
    // The set ends at the terminator, type 255, or at the first sector that is no descriptor.
    if (!IsCd001(d) || d[0] == 255) break;
    if (d[0] == 1 && !havePrimary) {
      if ((uint32_t(d[128]) | uint32_t(d[129]) << 8) != kLogical) {
        error = "iso: logical block size is not 2048";
        return false;
      }
      primaryRoot = ParseRecord(d + 156, kRecordMin, false);
      havePrimary = true;
    } else if (d[0] == 2 && !haveJoliet && d[88] == 0x25 && d[89] == 0x2F) {
      jolietRoot = ParseRecord(d + 156, kRecordMin, true);
      haveJoliet = true;
    }
  }
  if (!havePrimary) {
    error = "iso: no primary volume descriptor";
    return false;
  }
  joliet_ = haveJoliet;
  std::set<uint64_t> visited;
  if (!Walk(joliet_ ? jolietRoot : primaryRoot, "", 0, visited, error)) return false;
  // Entries with equal paths keep the order in which the walk found them.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return true;
}

std::string FolderPath(const std::string& prefix) {
  return prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
}

void IsoSource::TooMany(const std::string& prefix) {
  refused_.push_back({FolderPath(prefix), "iso: the folders list more entries than the image can hold", false});
  stopped_ = true;
}

void IsoSource::Emit(const std::string& prefix, Pending& pending) {
  // An empty name means nothing is pending, so Walk may call this whenever a run of records could
  // have ended.
  if (pending.name.empty()) return;
  Entry entry;
  entry.path = prefix + CleanEntryName(pending.name);
  entry.size = pending.size;
  entry.index = files_.size();
  files_.push_back(std::move(pending.extents));
  entries_.push_back(std::move(entry));
  pending = Pending{};
}

// Reads a folder in one piece and descends into subfolders as they appear. False abandons the
// whole image; a refused folder returns true, and its siblings are still listed.
bool IsoSource::Walk(const Record& folder, const std::string& prefix, int depth, std::set<uint64_t>& visited,
                     std::string& error) {
  if (depth >= kDepthLimit) {
    error = "iso: folders nest too deeply";
    return false;
  }
  if (stopped_) return true;  // the files of folders already read are still listed
  if (CancelRequested(cancel_)) {
    error = "cancelled";
    return false;
  }
  // A folder's extent is listed once per image: records that all name one folder, or name an
  // ancestor, would otherwise list it again under every name, without end.
  if (!visited.insert(uint64_t(folder.extent) + folder.xattrLength).second) {
    refused_.push_back({FolderPath(prefix), "iso: a folder refers to a folder listed before", false});
    return true;
  }
  if (folder.size > kFolderLimit) {
    error = "iso: a folder is too large";
    return false;
  }
  const uint64_t sectorCount = (uint64_t(folder.size) + kLogical - 1) / kLogical;
  // Folders of a sound image lie in sectors of their own, so all of them together are no longer than
  // the volume; overlapping ones are read no further than that. Each entry takes a record of at
  // least 34 bytes of folder data, so the listing stays within the volume's length / 34.
  folderSectors_ += sectorCount;
  if (folderSectors_ > sectors_->sectorCount) {
    TooMany(prefix);
    return true;
  }
  // Rounded up to whole sectors, so the size also covers every position below folder.size.
  std::vector<uint8_t> data(sectorCount * kLogical, 0);
  if (!sectors_->Read(uint64_t(folder.extent) + folder.xattrLength, sectorCount, data.data(), data.size(), error))
    return false;

  Pending pending;
  uint64_t position = 0;
  while (position < folder.size) {
    const uint8_t length = data[position];
    if (length == 0) {
      // Records do not cross sectors and a zero length marks the unused rest: from position 2010
      // the walk continues at 2048.
      position = (position / kLogical + 1) * kLogical;
      continue;
    }
    if (length < kRecordMin) break;
    const uint8_t* at = data.data() + position;
    position += length;
    // Checked before parsing, so that a record reaching past the folder's end is never decoded.
    if (position > folder.size) break;
    Record record = ParseRecord(at, length, joliet_);
    if (record.dot || record.name.empty()) continue;
    if (record.flags & kFlagFolder) {
      Emit(prefix, pending);
      if (!Walk(record, prefix + CleanEntryName(record.name) + "/", depth + 1, visited, error)) return false;
      continue;
    }
    std::string name = std::move(record.name);
    // Drops the version, so "README.TXT;1" becomes "README.TXT".
    const size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos) name.resize(semicolon);
    // Primary names keep the dot even without an extension: "README.;1" ends up as "README".
    // Joliet names may really end in a dot.
    if (!joliet_ && name.size() > 1 && name.back() == '.') name.pop_back();
    if (name.empty()) continue;
    // Successive records of one name are the pieces of one file, joined until a record lacks the
    // more-extents flag. Comparing names also closes a run whose last piece never came.
    if (pending.name != name) {
      Emit(prefix, pending);
      pending.name = std::move(name);
    }
    pending.extents.push_back(Extent{uint64_t(record.extent) + record.xattrLength, record.size});
    pending.size += record.size;
    if (!(record.flags & kFlagMoreExtents)) Emit(prefix, pending);
  }
  Emit(prefix, pending);
  return true;
}

void AppendUtf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text.push_back(char(c));
  } else if (c < 0x800) {
    text.push_back(char(0xC0 | (c >> 6)));
    text.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(char(0xE0 | (c >> 12)));
    text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(char(0x80 | (c & 0x3F)));
  } else {
    text.push_back(char(0xF0 | (c >> 18)));
    text.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string Utf16BeToUtf8(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i + 1 < count; i += 2) {
    const uint32_t unit = uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < count) {
      const uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step then
        // skips the low half.
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(text, unit);
  }
  return text;
}

std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> image, std::string& error) {
  return OpenIso9660(std::move(image), nullptr, error);
}

std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> image, const std::atomic<bool>* cancel, std::string& error) {
  if (!image) {
    error = "iso: no input";
    return {};
  }
  // Failures thrown while loading become an error message and an empty pointer, and the half-built
  // source is released.
  try {
    auto source = std::make_unique<IsoSource>();
    if (!source->Load(std::move(image), cancel, error)) return {};
    return source;
  } catch (const std::bad_alloc&) {
    error = "iso: out of memory";
    return {};
  } catch (const std::exception& e) {
    error = FailureText(e, "iso: ");
    return {};
  } catch (...) {
    error = "iso: unexpected error";
    return {};
  }
}

}  // namespace kvl::assets
