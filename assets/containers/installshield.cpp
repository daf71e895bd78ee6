/*
 * Reads the file table of an InstallShield cabinet into memory and decodes single files from the
 * numbered volumes on demand. OpenInstallShield loads the header and Parse turns it into records,
 * groups and sorted entries, which stay fixed from then on. Open resolves links and hands out a
 * ChunkStream, which pulls stored bytes through StoredBytes, inflates compressed files chunk by
 * chunk and compares the MD5 if there is one. StoredBytes gets its volumes from
 * Reader::VolumeBlob, whose cache the streams share under a mutex. Streams hold the reader by
 * shared_ptr because they refer to its records.
 */
#include "assets/containers/installshield.h"

#include <nettle/md5.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "assets/containers/entry_name.h"

namespace kvl::assets {

namespace {

constexpr uint32_t kSignature = 0x28635349;  // "ISc("
constexpr size_t kCommonHeader = 20;
constexpr uint64_t kHeaderLimit = 0x4000000;
constexpr uint32_t kFileCountLimit = 0x3FFFFF;
constexpr uint32_t kDirectoryCountLimit = 0xFFFFF;
constexpr int kGroupSlots = 71;
constexpr uint32_t kChainLimit = 100000;
// Names are copied into several lists; a damaged table whose entries share one huge name must not
// make those copies exhaust memory.
constexpr uint64_t kTextBudget = 512ull << 20;
constexpr int kVolumeLimit = 999;
constexpr int kLinkLimit = 65;
constexpr size_t kVolumeHeader = 84;
constexpr uint64_t kVolumeSlice = 0x40000;
constexpr uint64_t kRefill = 65536;
constexpr uint32_t kMd5Size = 16;

constexpr uint16_t kFlagSplit = 1;
constexpr uint16_t kFlagObfuscated = 2;
constexpr uint16_t kFlagCompressed = 4;
constexpr uint16_t kFlagInvalid = 8;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// The top byte picks the layout. Under 1 the major is bits 12 to 15, with 0 read as 5: 0x01006000
// gives 6. Under 2 or 4 it is the low 16 bits, divided by 100 when above 99: 0x020007D0 holds 2000
// and gives 20. Anything else gives 0.
int MajorOf(uint32_t version) {
  const uint32_t top = version >> 24;
  if (top == 1) {
    const int nibble = int((version >> 12) & 0xF);
    return nibble == 0 ? 5 : nibble;
  }
  if (top == 2 || top == 4) {
    uint32_t major = version & 0xFFFF;
    if (major > 99) major /= 100;
    return int(major);
  }
  return 0;
}

std::string VolumeName(int volume) { return "data" + std::to_string(volume) + ".cab"; }

struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bounds-checked access to the header. Offsets are 64-bit so that sums of 32-bit table fields do
// not wrap before the check. It borrows the vector, which must outlive it and the views GetString
// returns.
struct Bytes {
  const std::vector<uint8_t>& data;

  // Subtracts instead of adding, since offset + count could overflow: of 100 bytes, offset 98
  // leaves 2, so a count of 4 fails.
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= data.size() && data.size() - offset >= count;
  }
  uint32_t Get32(uint64_t offset) const {
    if (!Has(offset, 4)) throw ParseError("the file table runs past the end of the header");
    return Le32(data.data() + offset);
  }
  uint64_t Get64(uint64_t offset) const {
    if (!Has(offset, 8)) throw ParseError("the file table runs past the end of the header");
    return Le64(data.data() + offset);
  }
  std::string_view GetString(uint64_t offset) const {
    if (offset > data.size()) throw ParseError("a name lies past the end of the header");
    const auto* start = reinterpret_cast<const char*>(data.data() + offset);
    const void* nul = std::memchr(start, 0, data.size() - offset);
    if (!nul) throw ParseError("a name runs past the end of the header");
    return std::string_view(start, static_cast<const char*>(nul) - start);
  }
};

struct FileRecord : InstallShieldFile {
  uint64_t compressedSize = 0;
  uint64_t dataOffset = 0;
  uint32_t linkPrevious = 0;
  uint8_t linkFlags = 0;
  uint8_t md5[kMd5Size] = {};
  bool hasMd5 = false;
};

// Where the volume's first and last files lie. OpenVolume takes the piece of a split file from
// here, not from the file's record.
struct VolumeHeader {
  uint64_t dataOffset = 0;
  uint32_t firstFileIndex = 0;
  uint32_t lastFileIndex = 0;
  uint64_t firstFileOffset = 0;
  uint64_t firstFileSizeExpanded = 0;
  uint64_t firstFileSizeCompressed = 0;
  uint64_t lastFileOffset = 0;
  uint64_t lastFileSizeExpanded = 0;
  uint64_t lastFileSizeCompressed = 0;
};

struct Volume {
  std::shared_ptr<Blob> blob;
  VolumeHeader header;
};

// Must be owned by a shared_ptr, since Open calls shared_from_this. After Parse only volumes_
// changes, so lock_ guards that alone and records are read without it.
class Reader final : public InstallShieldSource, public std::enable_shared_from_this<Reader> {
 public:
  explicit Reader(InstallShieldVolumeOpener opener) : opener_(std::move(opener)) {}

  const char* Kind() const override { return "installshield"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override;
  int MajorVersion() const override { return major_; }
  const std::vector<std::string>& Groups() const override { return groups_; }
  const std::vector<InstallShieldFile>& Files() const override { return files_; }
  bool VolumesOf(const std::string& group, std::vector<int>& volumes, std::string& error) override;

  void Parse(const std::vector<uint8_t>& header);
  std::shared_ptr<Blob> VolumeBlob(int volume, VolumeHeader& header, std::string& error);
  const FileRecord& Record(size_t index) const { return records_[index]; }
  const std::string& ListedGroup(size_t index) const { return listedGroups_[index]; }

 private:
  // The total runs on through all of Parse, so names, groups and paths draw on one budget.
  void Charge(uint64_t bytes) {
    spent_ += bytes;
    if (spent_ > kTextBudget) throw ParseError("the cabinet's table is absurdly large");
  }

  InstallShieldVolumeOpener opener_;
  int major_ = 0;
  std::vector<std::string> groups_;
  // In table order with invalid records included, so that an index here is also the index used by
  // links, group ranges and volume headers. Streams keep references into it, so it must not grow
  // after Parse.
  std::vector<FileRecord> records_;
  std::vector<std::string> listedGroups_;  // the group component of each record's entry path
  std::vector<InstallShieldFile> files_;
  std::vector<Entry> entries_;
  std::mutex lock_;
  // Holds only volumes that opened; after a failure the opener is asked again next time.
  std::map<int, Volume> volumes_;
  uint64_t spent_ = 0;
};

// Throws ParseError on a damaged table and leaves the lists half filled, so the reader must then
// be dropped, as OpenInstallShield does.
void Reader::Parse(const std::vector<uint8_t>& header) {
  const Bytes b{header};
  if (b.Get32(0) != kSignature) throw ParseError("not an InstallShield cabinet header");
  major_ = MajorOf(b.Get32(4));
  // Also catches 0, MajorOf's answer for a version it does not know.
  if (major_ <= 4) throw ParseError("an InstallShield cabinet of an unknown version");
  const bool form5 = major_ == 5;
  const uint64_t desc = b.Get32(12);
  if (b.Get32(16) == 0) throw ParseError("the cabinet's file table is not in this file");
  // Two bases are in use: directories, names and file descriptors are relative to table, groups
  // and their nodes to desc.
  const uint64_t table = desc + b.Get32(desc + 12);
  const uint32_t directoryCount = b.Get32(desc + 28);
  const uint32_t fileCount = b.Get32(desc + 40);
  const uint64_t secondTable = form5 ? 0 : b.Get32(desc + 44);
  if (fileCount > kFileCountLimit || directoryCount > kDirectoryCountLimit)
    throw ParseError("the cabinet's table is absurdly large");

  std::vector<std::string_view> directories(directoryCount);
  for (uint32_t i = 0; i < directoryCount; ++i) directories[i] = b.GetString(table + b.Get32(table + 4ull * i));

  // Grown record by record: a count the header has no room for fails at its first missing
  // descriptor instead of reserving records for it.
  records_.reserve(std::min<uint64_t>(fileCount, header.size() / 4));
  for (uint32_t i = 0; i < fileCount; ++i) {
    FileRecord& r = records_.emplace_back();
    uint16_t flags = 0;
    uint32_t nameOffset = 0;
    uint32_t directory = 0;
    if (form5) {
      // The files' offsets follow the directories' offsets directly: with 3 directories, the
      // offset of file 2 is at table + 12 + 8.
      const uint64_t s = table + b.Get32(table + 4ull * directoryCount + 4ull * i);
      if (!b.Has(s, 58)) throw ParseError("the file descriptors run past the end of the header");
      const uint8_t* d = header.data() + s;
      nameOffset = Le32(d);
      directory = Le32(d + 4);
      flags = Le16(d + 8);
      r.size = Le32(d + 10);
      r.compressedSize = Le32(d + 14);
      r.dataOffset = Le32(d + 38);
      // Only a starting point: OpenVolume and VolumesOf walk on from volume 1 to the one that
      // holds the file.
      r.volume = 1;
    } else {
      // Descriptors are fixed 87-byte records in a row, so file 2 starts 174 bytes into them.
      const uint64_t s = table + secondTable + 87ull * i;
      if (!b.Has(s, 87)) throw ParseError("the file descriptors run past the end of the header");
      const uint8_t* d = header.data() + s;
      flags = Le16(d);
      r.size = Le64(d + 2);
      r.compressedSize = Le64(d + 10);
      r.dataOffset = Le64(d + 18);
      std::memcpy(r.md5, d + 26, kMd5Size);
      // All zeros counts as no checksum, and ChunkStream then compares nothing.
      r.hasMd5 = std::any_of(r.md5, r.md5 + kMd5Size, [](uint8_t x) { return x != 0; });
      nameOffset = Le32(d + 58);
      directory = Le16(d + 62);
      r.linkPrevious = Le32(d + 76);
      r.linkFlags = d[84];
      r.volume = Le16(d + 85);
    }
    r.split = flags & kFlagSplit;
    r.obfuscated = flags & kFlagObfuscated;
    r.compressed = flags & kFlagCompressed;
    r.valid = !(flags & kFlagInvalid);
    // An invalid record keeps its slot so that later indexes still match, but its name is not read
    // and it gets no entry.
    if (!r.valid) continue;
    if (directory >= directoryCount) throw ParseError("a file names a directory the table does not have");
    const std::string_view name = b.GetString(table + nameOffset);
    const std::string_view folder = directories[directory];
    std::string raw;
    Charge(folder.size() + name.size() + 1);
    if (!folder.empty()) {
      raw.assign(folder);
      raw += '\\';
    }
    raw += name;
    std::replace(raw.begin(), raw.end(), '\\', '/');
    size_t start = 0;
    // Splits before cleaning, because CleanEntryName would turn the separators into "_". Folder
    // "bin\.." with name "a.dll" gives "bin/_/a.dll", and a doubled separator gives a "_"
    // component.
    for (;;) {
      const size_t slash = raw.find('/', start);
      const size_t end = slash == std::string::npos ? raw.size() : slash;
      if (!r.path.empty() || start > 0) r.path += '/';
      r.path += CleanEntryName(raw.substr(start, end - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }

  // The first claim wins; claimed records are skipped through next-unclaimed links, so overlapping
  // ranges of a long chain cost no more than the table itself.
  std::vector<uint32_t> nextFree(fileCount + 1);
  // The extra slot at fileCount is never claimed, so a search that runs off the table stops there,
  // past any valid last index.
  for (uint32_t i = 0; i <= fileCount; ++i) nextFree[i] = i;
  // Finds the first unclaimed index at or after i, then points the links it walked straight at it
  // to shorten later searches.
  auto findFree = [&](uint32_t i) {
    uint32_t root = i;
    while (nextFree[root] != root) root = nextFree[root];
    while (nextFree[i] != root) i = std::exchange(nextFree[i], root);
    return root;
  };
  std::vector<int64_t> claim(fileCount, -1);
  std::vector<std::string> rawGroups;
  // Each group node is read once: a chain that leads back to a node read before (in any slot) ends.
  std::set<uint64_t> nodesRead;
  for (int slot = 0; slot < kGroupSlots; ++slot) {
    const uint32_t head = b.Get32(desc + 62 + 4ull * slot);
    if (head == 0) continue;
    uint64_t node = desc + head;
    for (uint32_t count = 1;; ++count) {
      if (!nodesRead.insert(node).second) break;
      if (!b.Has(node, 12)) throw ParseError("the file table runs past the end of the header");
      const std::string_view name = b.GetString(desc + b.Get32(node));
      // Pays for two copies, the raw and the cleaned name. Both lists grow together, so one claim
      // index serves both.
      Charge(2 * name.size() + 2);
      rawGroups.emplace_back(name);
      groups_.push_back(CleanEntryName(std::string(name)));
      const uint64_t g = desc + b.Get32(node + 4) + (form5 ? 72 : 18);
      const uint32_t first = b.Get32(g + 4);
      const uint32_t last = b.Get32(g + 8);
      // A reversed or out-of-table range claims no files, yet its group stays in groups_.
      if (last >= first && last < fileCount) {
        // With ranges 0 to 4 and then 2 to 6, the second search starts at 2, lands on 5 and claims
        // only 5 and 6.
        for (uint32_t i = findFree(first); i <= last; i = findFree(i + 1)) {
          claim[i] = int64_t(groups_.size() - 1);
          nextFree[i] = i + 1;
        }
      }
      const uint32_t next = b.Get32(node + 8);
      if (next == 0 || count >= kChainLimit) break;
      node = desc + next;
    }
  }
  files_.reserve(fileCount);
  listedGroups_.resize(fileCount);
  for (uint32_t i = 0; i < fileCount; ++i) {
    FileRecord& r = records_[i];
    if (claim[i] >= 0) {
      r.group = rawGroups[size_t(claim[i])];
      listedGroups_[i] = groups_[size_t(claim[i])];
    } else {
      // No group claimed this file: it is listed under "_" while its raw group stays empty.
      listedGroups_[i] = "_";
    }
    Charge(2 * r.group.size() + 2 * r.path.size() + listedGroups_[i].size());
    // Copies only the public base part. Invalid records are copied too, so Files() keeps the
    // table's indexes while Entries() leaves them out.
    files_.push_back(static_cast<const InstallShieldFile&>(r));
    if (!r.valid) continue;
    Entry entry;
    entry.path = listedGroups_[i] + "/" + r.path;
    entry.size = r.size;
    // Open finds the record by this index, so sorting the entries does no harm.
    entry.index = i;
    entries_.push_back(std::move(entry));
  }
  // Stable, so that entries with equal paths keep their table order.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& x, const Entry& y) { return x.path < y.path; });
}

// Opens a volume on first use and caches it with its decoded header. The lock is held across the
// opener call, so two streams cannot open one volume twice, and the opener must not come back here
// on the same thread.
std::shared_ptr<Blob> Reader::VolumeBlob(int volume, VolumeHeader& header, std::string& error) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto cached = volumes_.find(volume);
  if (cached != volumes_.end()) {
    header = cached->second.header;
    return cached->second.blob;
  }
  if (volume < 1 || volume > kVolumeLimit) {
    error = "the cabinet names volume " + std::to_string(volume);
    return {};
  }
  std::string message;
  std::shared_ptr<Blob> blob = opener_(volume, message);
  if (!blob) {
    error = message.empty() ? VolumeName(volume) + " is missing" : message;
    return {};
  }
  uint8_t h[kVolumeHeader];
  message.clear();
  if (blob->ReadAt(0, h, kVolumeHeader, message) != int64_t(kVolumeHeader)) {
    error = message.empty() ? VolumeName(volume) + " is too short to be a cabinet volume" : message;
    return {};
  }
  if (Le32(h) != kSignature) {
    error = VolumeName(volume) + " is not an InstallShield cabinet volume";
    return {};
  }
  VolumeHeader v;
  v.firstFileIndex = Le32(h + 28);
  v.lastFileIndex = Le32(h + 32);
  // Major 5 has 32-bit offsets and sizes, the others 64-bit, so the fields after the two file
  // indexes sit at different places. The indexes are at 28 and 32 in both.
  if (major_ == 5) {
    v.dataOffset = Le32(h + 20);
    v.firstFileOffset = Le32(h + 36);
    v.firstFileSizeExpanded = Le32(h + 40);
    v.firstFileSizeCompressed = Le32(h + 44);
    v.lastFileOffset = Le32(h + 48);
    v.lastFileSizeExpanded = Le32(h + 52);
    v.lastFileSizeCompressed = Le32(h + 56);
  } else {
    v.dataOffset = Le64(h + 20);
    v.firstFileOffset = Le64(h + 36);
    v.firstFileSizeExpanded = Le64(h + 44);
    v.firstFileSizeCompressed = Le64(h + 52);
    v.lastFileOffset = Le64(h + 60);
    v.lastFileSizeExpanded = Le64(h + 68);
    v.lastFileSizeCompressed = Le64(h + 76);
  }
  volumes_[volume] = Volume{blob, v};
  header = v;
  return blob;
}

// The stored bytes of one file, across the volumes it spans, with the obfuscation undone.
class StoredBytes {
 public:
  StoredBytes(std::shared_ptr<Reader> reader, const FileRecord& record, uint32_t index)
      : reader_(std::move(reader)),
        record_(record),
        index_(index),
        storedSize_(record.compressed ? record.compressedSize : record.size),
        volume_(record.volume) {}

  int64_t ReadExactly(uint8_t* dest, uint64_t n, std::string& error);

 private:
  bool OpenVolume(uint64_t fetched, std::string& error);

  std::shared_ptr<Reader> reader_;
  const FileRecord& record_;
  uint32_t index_;
  // Length of the file as stored, over all its volumes: the packed size when compressed, otherwise
  // the plain size.
  uint64_t storedSize_;
  uint64_t consumed_ = 0;
  // Position within the masked bytes; it runs on across calls and volumes and must not restart
  // with a chunk.
  uint64_t byteCount_ = 0;
  int volume_;
  std::shared_ptr<Blob> volumeBlob_;
  uint64_t volumeOffset_ = 0;
  // Bytes of this file's piece in the current volume that are not yet in buffer_.
  uint64_t volumeLeft_ = 0;
  bool volumeOpen_ = false;
  std::vector<uint8_t> buffer_;
  size_t bufferPos_ = 0;
};

// Aims volumeOffset_ and volumeLeft_ at the file's piece in volume_. The caller passes as fetched
// the stored bytes already taken, which must be fewer than storedSize_.
bool StoredBytes::OpenVolume(uint64_t fetched, std::string& error) {
  VolumeHeader v;
  volumeBlob_ = reader_->VolumeBlob(volume_, v, error);
  if (!volumeBlob_) return false;
  // A major 5 file starts in the first volume whose last index reaches it: index 7 with last
  // indexes 4 and 9 starts in volume 2. Later pieces skip this, as ReadExactly advances volume_
  // itself.
  if (reader_->MajorVersion() == 5 && fetched == 0 && v.lastFileIndex < index_) {
    for (int step = 0; step < kVolumeLimit && v.lastFileIndex < index_; ++step) {
      ++volume_;
      volumeBlob_ = reader_->VolumeBlob(volume_, v, error);
      if (!volumeBlob_) return false;
    }
  }
  if (!record_.split) {
    volumeOffset_ = record_.dataOffset;
    volumeLeft_ = storedSize_;
  } else if (index_ == v.lastFileIndex) {
    volumeOffset_ = v.lastFileOffset;
    volumeLeft_ = record_.compressed ? v.lastFileSizeCompressed : v.lastFileSizeExpanded;
  } else if (index_ == v.firstFileIndex) {
    volumeOffset_ = v.firstFileOffset;
    volumeLeft_ = record_.compressed ? v.firstFileSizeCompressed : v.firstFileSizeExpanded;
  } else {
    error = VolumeName(volume_) + " does not hold the rest of " + record_.path;
    return false;
  }
  // A piece size of zero, or one beyond what is missing, becomes the rest of the file: with 1000
  // stored and 600 fetched, 700 becomes 400. So an opened volume has at least one byte to give,
  // and ReadExactly's loop moves on.
  if (volumeLeft_ == 0 || volumeLeft_ > storedSize_ - fetched) volumeLeft_ = storedSize_ - fetched;
  buffer_.clear();
  bufferPos_ = 0;
  volumeOpen_ = true;
  return true;
}

// Delivers all n bytes or returns -1, never a short count, so callers test only for a negative
// result.
int64_t StoredBytes::ReadExactly(uint8_t* dest, uint64_t n, std::string& error) {
  if (n == 0) return 0;
  // consumed_ never passes storedSize_, so this subtraction cannot wrap.
  if (n > storedSize_ - consumed_) {
    error = record_.path + " in the cabinet ends early";
    return -1;
  }
  uint64_t done = 0;
  while (done < n) {
    if (!volumeOpen_ && !OpenVolume(consumed_ + done, error)) return -1;
    if (bufferPos_ >= buffer_.size()) {
      if (volumeLeft_ == 0) {
        if (!record_.split) {
          error = record_.path + " in the cabinet ends early";
          return -1;
        }
        // The piece is used up but the file is not: the next pass opens the following volume.
        ++volume_;
        volumeOpen_ = false;
        continue;
      }
      const uint64_t want = std::min(volumeLeft_, kVolumeSlice);
      buffer_.resize(want);
      std::string message;
      const int64_t got = volumeBlob_->ReadAt(volumeOffset_, buffer_.data(), want, message);
      if (got <= 0) {
        error = message.empty() ? VolumeName(volume_) + " ends before " + record_.path + " does" : message;
        buffer_.clear();
        return -1;
      }
      // ReadAt may return less than asked; the buffer shrinks to what came, and a later pass
      // fetches the rest.
      buffer_.resize(size_t(got));
      bufferPos_ = 0;
      volumeOffset_ += uint64_t(got);
      volumeLeft_ -= uint64_t(got);
    }
    const uint64_t m = std::min<uint64_t>(n - done, buffer_.size() - bufferPos_);
    std::memcpy(dest + done, buffer_.data() + bufferPos_, m);
    bufferPos_ += m;
    done += m;
  }
  // Each byte is xored with 0xD5, rotated right by 2 and lowered by its position modulo 71: 0xD1
  // at position 0 becomes 0x04, then 0x01. Chunk lengths pass through here as well and count as
  // positions.
  if (record_.obfuscated) {
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t x = dest[i] ^ 0xD5;
      dest[i] = uint8_t(uint8_t((x >> 2) | (x << 6)) - uint8_t(byteCount_ % 71));
      ++byteCount_;
    }
  }
  consumed_ += n;
  return int64_t(n);
}

class ChunkStream final : public Stream {
 public:
  ChunkStream(std::shared_ptr<Reader> reader, uint32_t index)
      : record_(reader->Record(index)), bytes_(reader, record_, index), size_(record_.size) {
    md5_init(&md5_);
  }

  uint64_t Size() const override { return size_; }
  int64_t Read(void* dest, uint64_t count, std::string& error) override;

 private:
  enum class Inflated { Done, Failed, Retry };
  bool NextChunk(std::string& error);
  Inflated Inflate(int windowBits, uint64_t remaining, std::string& error);

  // Refers into the reader that bytes_ keeps alive. It must stay declared before bytes_, whose
  // constructor uses it.
  const FileRecord& record_;
  StoredBytes bytes_;
  uint64_t size_;
  // Counts bytes handed out, not decoded. Refills happen only once output_ is used up, so at that
  // moment size_ - produced_ is exactly what is still to be made.
  uint64_t produced_ = 0;
  md5_ctx md5_;
  bool md5Done_ = false;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
  size_t outputPos_ = 0;
};

// Decodes the whole of input_ as one stream of its own; no window carries over between chunks.
// Retry means the data was rejected before it gave a byte, so the other wrapping may fit.
ChunkStream::Inflated ChunkStream::Inflate(int windowBits, uint64_t remaining, std::string& error) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) {
    error = "zlib failed to start";
    return Inflated::Failed;
  }
  output_.resize(size_t(std::min(remaining, kRefill)));
  z.next_in = input_.data();
  z.avail_in = uInt(input_.size());
  Inflated result = Inflated::Failed;
  for (;;) {
    // Set anew on each pass, because the resize below can move the buffer.
    z.next_out = output_.data() + z.total_out;
    z.avail_out = uInt(output_.size() - z.total_out);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const uint64_t made = z.total_out;
    if (rc == Z_STREAM_END) {
      output_.resize(size_t(made));
      result = Inflated::Done;
      break;
    }
    if (rc == Z_OK || rc == Z_BUF_ERROR) {
      if (made < output_.size()) {
        if (z.avail_in > 0) continue;
        error = "a chunk in the cabinet ends early";
        break;
      }
      // The buffer is full and already as large as the file allows, but the chunk has not ended.
      if (made >= remaining) {
        error = "the cabinet holds more bytes than the file's size";
        break;
      }
      // Doubles up to the file's remainder: for 200000 bytes the sizes are 65536, 131072 and
      // 200000.
      output_.resize(size_t(std::min(remaining, 2 * uint64_t(output_.size()))));
      continue;
    }
    error = "a damaged chunk in the cabinet";
    if (rc == Z_DATA_ERROR && made == 0) result = Inflated::Retry;
    break;
  }
  inflateEnd(&z);
  return result;
}

// A chunk is a 2-byte little-endian length and that many bytes: 34 12 announces 4660. Read has
// reset outputPos_ before the call, and the decoded bytes replace output_.
bool ChunkStream::NextChunk(std::string& error) {
  uint8_t length[2];
  if (bytes_.ReadExactly(length, 2, error) < 0) return false;
  const uint16_t l = Le16(length);
  if (l == 0) {
    error = "an empty chunk in the cabinet";
    return false;
  }
  input_.resize(l);
  if (bytes_.ReadExactly(input_.data(), l, error) < 0) return false;
  const uint64_t remaining = size_ - produced_;
  // Some chunks are stored with the zlib wrapper instead of as raw deflate.
  std::string message;
  // Negative window bits mean raw deflate, positive ones the zlib wrapper. input_ is left
  // untouched, so the second try starts from its first byte.
  Inflated result = Inflate(-15, remaining, message);
  if (result == Inflated::Retry) result = Inflate(15, remaining, message);
  if (result != Inflated::Done) {
    error = result == Inflated::Retry ? "a damaged chunk in the cabinet" : message;
    return false;
  }
  return true;
}

// Returns fewer bytes than count only at the end of the file. An error returns -1 even if part of
// dest is already filled.
int64_t ChunkStream::Read(void* dest, uint64_t count, std::string& error) {
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(dest);
  uint64_t copied = 0;
  try {
    while (copied < count) {
      if (outputPos_ >= output_.size()) {
        if (produced_ >= size_) break;
        outputPos_ = 0;
        if (!record_.compressed) {
          output_.resize(size_t(std::min(size_ - produced_, kRefill)));
          if (bytes_.ReadExactly(output_.data(), output_.size(), error) < 0) {
            output_.clear();
            return -1;
          }
        } else if (!NextChunk(error)) {
          output_.clear();
          return -1;
        }
        // A chunk may decode to nothing while bytes are still due; that is an error here.
        if (output_.empty()) {
          error = "the cabinet holds fewer bytes than the file's size";
          return -1;
        }
      }
      const uint64_t m = std::min<uint64_t>(count - copied, output_.size() - outputPos_);
      std::memcpy(out + copied, output_.data() + outputPos_, m);
      if (record_.hasMd5) md5_update(&md5_, m, output_.data() + outputPos_);
      outputPos_ += m;
      produced_ += m;
      copied += m;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return -1;
  }
  // Compared once, in the call that reaches the end, so a bad checksum shows only after earlier
  // calls delivered data. md5_digest resets the context, so without md5Done_ another call at the
  // end would compare the digest of no data.
  if (record_.hasMd5 && !md5Done_ && produced_ >= size_) {
    uint8_t digest[kMd5Size];
    md5_digest(&md5_, kMd5Size, digest);
    md5Done_ = true;
    if (std::memcmp(digest, record_.md5, kMd5Size) != 0) {
      error = record_.path + " in the cabinet is damaged (its checksum does not match)";
      return -1;
    }
  }
  return int64_t(copied);
}

// entry.index is the record's table index, not its position in Entries(). If record 9 links to 5
// and 5 to 2, which is no link, the stream reads record 2.
std::unique_ptr<Stream> Reader::Open(const Entry& entry, std::string& error) {
  const uint64_t count = records_.size();
  if (entry.index >= count || !records_[entry.index].valid) {
    error = "not an entry of this cabinet";
    return {};
  }
  uint64_t target = entry.index;
  if (records_[target].linkFlags & 1) {
    uint64_t n = records_[target].linkPrevious;
    bool found = false;
    if (n < count && n != target) {
      for (int examined = 1; examined <= kLinkLimit; ++examined) {
        if (!(records_[n].linkFlags & 1)) {
          found = true;
          break;
        }
        const uint64_t next = records_[n].linkPrevious;
        // The limit also ends links that run in a circle; a link to itself or outside the table
        // stops at once.
        if (examined == kLinkLimit || next == n || next >= count) break;
        n = next;
      }
    }
    if (!found) {
      error = "a file link in the cabinet's table leads nowhere";
      return {};
    }
    target = n;
  }
  try {
    return std::make_unique<ChunkStream>(shared_from_this(), uint32_t(target));
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return {};
  }
}

// Takes the cleaned group name, as in Groups() or "_", and returns sorted volume numbers without
// duplicates. On failure the list may be partly filled.
bool Reader::VolumesOf(const std::string& group, std::vector<int>& volumes, std::string& error) {
  volumes.clear();
  // Kept between records for major 5: file indexes rise, so the search for a file's volume never
  // has to go back.
  int v = 1;
  for (size_t i = 0; i < records_.size(); ++i) {
    const FileRecord& r = records_[i];
    if (!r.valid || listedGroups_[i] != group) continue;
    VolumeHeader h;
    if (major_ > 5) {
      v = r.volume;
      if (!VolumeBlob(v, h, error)) return false;
    } else {
      if (!VolumeBlob(v, h, error)) return false;
      for (int step = 0; step < kVolumeLimit && h.lastFileIndex < i; ++step)
        if (!VolumeBlob(++v, h, error)) return false;
    }
    volumes.push_back(v);
    if (!r.split || i != h.lastFileIndex) continue;
    // Follows a split file by adding up its pieces: of 1000 bytes, 300 here, then 500 and 200, add
    // two more volumes.
    uint64_t s = r.compressed ? h.lastFileSizeCompressed : h.lastFileSizeExpanded;
    const uint64_t t = r.compressed ? r.compressedSize : r.size;
    if (s == 0 || s >= t) continue;
    for (int w = v + 1; w <= v + kVolumeLimit; ++w) {
      VolumeHeader next;
      if (!VolumeBlob(w, next, error)) return false;
      if (next.firstFileIndex != i) {
        error = VolumeName(w) + " does not hold the rest of " + r.path;
        return false;
      }
      volumes.push_back(w);
      const uint64_t p = r.compressed ? next.firstFileSizeCompressed : next.firstFileSizeExpanded;
      // OpenVolume would take the whole rest from such a volume, so no further one is needed.
      if (p == 0 || p > t - s) break;
      s += p;
      if (s >= t) break;
    }
  }
  std::sort(volumes.begin(), volumes.end());
  volumes.erase(std::unique(volumes.begin(), volumes.end()), volumes.end());
  return true;
}

}  // namespace

// True means only that the signature fits; major can still be 0 for an unknown version. hasTable
// tests the field that Parse requires to be non-zero.
bool SniffInstallShield(Blob& blob, int& major, bool& hasTable) {
  major = 0;
  hasTable = false;
  uint8_t h[kCommonHeader];
  std::string ignored;
  if (blob.ReadAt(0, h, kCommonHeader, ignored) != int64_t(kCommonHeader)) return false;
  if (Le32(h) != kSignature) return false;
  major = MajorOf(Le32(h + 4));
  hasTable = Le32(h + 16) != 0;
  return true;
}

std::shared_ptr<InstallShieldSource> OpenInstallShield(std::shared_ptr<Blob> header,
                                                       InstallShieldVolumeOpener opener, std::string& error) {
  if (!header || !opener) {
    error = "no header";
    return {};
  }
  const uint64_t n = header->Size();
  if (n < kCommonHeader) {
    error = "not an InstallShield cabinet header";
    return {};
  }
  if (n > kHeaderLimit) {
    error = "the cabinet header is too large";
    return {};
  }
  try {
    // The bytes are dropped on return, which works because Parse copies each name it keeps.
    std::vector<uint8_t> bytes(n);
    for (uint64_t have = 0; have < n;) {
      std::string message;
      const int64_t got = header->ReadAt(have, bytes.data() + have, n - have, message);
      if (got <= 0) {
        error = message.empty() ? "the cabinet header ends early" : message;
        return {};
      }
      have += uint64_t(got);
    }
    // The shared_ptr must exist before Open is called, which hands shares of it to the streams.
    auto reader = std::make_shared<Reader>(std::move(opener));
    reader->Parse(bytes);
    return reader;
  } catch (const ParseError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::length_error&) {
    error = "out of memory";
  }
  return {};
}

// Hashes one block in a single call; digest must have room for 16 bytes.
void InstallShieldMd5(const void* data, size_t length, uint8_t digest[16]) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, length, static_cast<const uint8_t*>(data));
  md5_digest(&context, kMd5Size, digest);
}

}  // namespace kvl::assets
