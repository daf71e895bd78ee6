/*
 * Finds a cabinet inside a blob, lists its members and unpacks them on demand, either stored or
 * MSZIP. FindCabinet supplies an offset, OpenCab builds a CabSource there, and Load checks the
 * header and fills the folder, file and entry tables before the source is handed out. Opening an
 * entry pairs a CabStream with a FolderDecoder, which decodes the blocks of one folder strictly
 * forwards. Streams give their decoder back to a DecoderPark shared with the source, so the next
 * member can continue instead of decoding the folder again. Failures come back as text in error
 * with -1, false or an empty pointer.
 */
#include "assets/containers/cab.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "assets/containers/cancel_point.h"
#include "assets/containers/member_path.h"
#include "assets/containers/source.h"

namespace kvl::assets {
namespace {

constexpr uint64_t kHeaderSize = 36;
// Load allocates the file table in one piece, so this bounds the memory a cabinet header can ask
// for.
constexpr uint64_t kMaxFileTable = 16ull << 20;
constexpr uint32_t kMaxBlock = 32768;
constexpr uint64_t kWindowStarts = 1ull << 20;
// Three bytes more than the starts tested, so a four-byte signature that begins at the last start
// still lies whole inside the window.
constexpr uint64_t kWindowRead = kWindowStarts + 3;
constexpr uint64_t kScratch = 65536;
constexpr uint64_t kSkipsBetweenCancelLooks = 16;  // a look at the cancel flag each MiB skipped
constexpr uint64_t kInputChunk = 256u << 10;
constexpr size_t kParkedDecoders = 4;  // each holds about 360 KB

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift; p[3] << 24 on a plain int could reach the sign bit.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The offset counts from the start of the cabinet, not of the blob, so Open adds base_. The low
// four bits of compression hold the method.
struct CabFolder {
  uint32_t offset = 0;
  uint16_t blocks = 0;
  uint16_t compression = 0;
};

// folderOffset counts unpacked bytes from the start of the folder. In files_ the folder index is
// below the folder count, because Load leaves out the records where it is not.
struct CabFile {
  uint32_t size = 0;
  uint32_t folderOffset = 0;
  uint16_t folder = 0;
};

// Method 0 is stored and 1 is MSZIP; Open passes the same low bits on to choose between them.
bool Readable(const CabFolder& folder) { return (folder.compression & 0xF) <= 1; }

// The cabinet format's block checksum: little-endian words, a last partial word with its first byte
// highest.
uint32_t BlockChecksum(const uint8_t* data, size_t n, uint32_t seed) {
  // The seed lets sums be chained over separate pieces. For the seven bytes 10 00 00 00 01 02 03
  // and seed 0, the first word gives 0x10, the tail gives 0x010203, and the result is 0x010213.
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) sum ^= U32(data + i);
  uint32_t last = 0;
  for (; i < n; ++i) last = last << 8 | data[i];
  return sum ^ last;
}

// Unpacks one folder from front to back with no way to rewind. It shares ownership of the blob, so
// it can outlive the source that made it. It has no lock; one stream owns it at a time.
class FolderDecoder {
 public:
  FolderDecoder(std::shared_ptr<Blob> blob, uint64_t next, uint32_t blocks, bool mszip, uint8_t reserve)
      : blob_(std::move(blob)), next_(next), blocks_(blocks), mszip_(mszip), reserve_(reserve) {}
  ~FolderDecoder() {
    if (inflating_) inflateEnd(&z_);
  }
  // zlib's inflate state points back to its z_stream, so a copied or moved object would break it.
  // Owners pass the decoder around by unique_ptr instead.
  FolderDecoder(const FolderDecoder&) = delete;
  FolderDecoder& operator=(const FolderDecoder&) = delete;

  // Hands out at most the rest of the current block, so callers loop for more. Returns 0 at the
  // end of the folder and -1 on failure; n must not be 0, or the result would look like the end.
  int64_t Read(uint8_t* dest, uint64_t n, std::string& error) {
    while (position_ >= current_.size()) {
      if (blocks_ == 0) return 0;
      if (!NextBlock(error)) return -1;
    }
    const uint64_t k = std::min<uint64_t>(n, current_.size() - position_);
    memcpy(dest, current_.data() + position_, k);
    position_ += k;
    delivered_ += k;
    return static_cast<int64_t>(k);
  }

  // Bytes of the folder handed out so far.
  uint64_t Delivered() const { return delivered_; }

 private:
  // The bytes [at, at + n) of the cabinet, read a chunk at a time: a folder's blocks lie one after
  // another, so one read serves many of them.
  const uint8_t* Fetch(uint64_t at, uint64_t n, std::string& error) {
    // The differences are taken after at >= inputAt_ is known, so nothing wraps. The pointer
    // returned holds until the next Fetch, which may move or overwrite the buffer.
    if (at < inputAt_ || at - inputAt_ > inputSize_ || n > inputSize_ - (at - inputAt_)) {
      // What is left of the last chunk moves to the front, so no byte of the cabinet is read twice.
      uint64_t kept = 0;
      if (at >= inputAt_ && at - inputAt_ <= inputSize_) {
        kept = inputSize_ - (at - inputAt_);
        // With 262144 bytes held from offset 0 and a request for 1000 at 262000, the last 144
        // bytes move to the front and reading goes on at 262144. The ranges may overlap, hence
        // memmove.
        memmove(input_.data(), input_.data() + (at - inputAt_), kept);
      }
      if (input_.size() < std::max<uint64_t>(n, kInputChunk)) input_.resize(std::max<uint64_t>(n, kInputChunk));
      const int64_t r = blob_->ReadAt(at + kept, input_.data() + kept, input_.size() - kept, error);
      if (r < 0) return nullptr;
      inputAt_ = at;
      inputSize_ = kept + static_cast<uint64_t>(r);
      // ReadAt is asked once; a short result is accepted as long as it covers the n bytes wanted,
      // as happens near the end of the blob.
      if (inputSize_ < n) {
        error = "cab: the cabinet is cut off";
        return nullptr;
      }
    }
    return input_.data() + (at - inputAt_);
  }

  // Decodes the block at next_ into current_. A block is an eight-byte header (checksum, packed
  // size, unpacked size), then reserve_ bytes, then the packed data.
  bool NextBlock(std::string& error) {
    uint8_t header[8];
    const uint8_t* at = Fetch(next_, sizeof header, error);
    if (at == nullptr) return false;
    // Copied out because the Fetch for the data may shift the buffer that at points into.
    memcpy(header, at, sizeof header);
    const uint32_t checksum = U32(header);
    const uint16_t packed = U16(header + 4);
    const uint16_t unpacked = U16(header + 6);
    if (packed == 0 || unpacked == 0 || unpacked > kMaxBlock) {
      error = "cab: a data block is empty, continued in another cabinet or too large";
      return false;
    }
    // No Fetch may come between this one and the last use of raw, since inflate reads straight
    // from the input buffer.
    const uint8_t* raw = Fetch(next_ + 8 + reserve_, packed, error);
    if (raw == nullptr) return false;
    // A stored checksum of 0 means none was recorded. Otherwise the sum of the data seeds the sum
    // over the two size fields.
    if (checksum != 0 && BlockChecksum(header + 4, 4, BlockChecksum(raw, packed, 0)) != checksum) {
      error = "cab: a data block fails its checksum";
      return false;
    }
    // The last block's output becomes the dictionary for this one, and the older buffer is reused.
    // On the first block both are empty.
    previous_.swap(current_);
    current_.resize(unpacked);  // every byte is written below; after the first blocks no fill
    position_ = 0;
    --blocks_;
    // With next_ at 100, a reserve of 4 and 50 packed bytes, the data starts at 112 and the next
    // header at 162.
    next_ += 8 + reserve_ + packed;
    if (!mszip_) {
      if (packed != unpacked) {
        error = "cab: a stored block has two different sizes";
        return false;
      }
      current_.assign(raw, raw + packed);
      return true;
    }
    // The length is tested first so that raw[0] and raw[1] exist.
    if (packed < 2 || raw[0] != 'C' || raw[1] != 'K') {
      error = "cab: an MSZIP block lacks its CK header";
      return false;
    }
    // One inflater serves the whole folder, reset for each block rather than made again.
    if (!inflating_) {
      z_ = z_stream{};
      // Negative window bits select raw deflate without a zlib header; 15 gives a 32 KB window, as
      // large as the biggest block allowed.
      if (inflateInit2(&z_, -15) != Z_OK) {
        error = "cab: zlib could not start";
        return false;
      }
      inflating_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      error = "cab: bad MSZIP data";
      return false;
    }
    // Each block is a deflate stream of its own whose matches may reach into the block before it.
    int result = Z_OK;
    // inflateReset forgets the history, so the previous block has to be supplied again each time.
    if (!previous_.empty()) result = inflateSetDictionary(&z_, previous_.data(), static_cast<uInt>(previous_.size()));
    if (result == Z_OK) {
      z_.next_in = const_cast<uint8_t*>(raw) + 2;
      z_.avail_in = packed - 2;
      z_.next_out = current_.data();
      z_.avail_out = unpacked;
      result = inflate(&z_, Z_SYNC_FLUSH);
    }
    // The block must yield exactly the size its header states. Z_OK is accepted too, because
    // inflate can fill the output before it has seen the end of the stream.
    const bool filled = z_.avail_out == 0;
    if ((result != Z_OK && result != Z_STREAM_END) || !filled) {
      error = "cab: bad MSZIP data";
      return false;
    }
    return true;
  }

  std::shared_ptr<Blob> blob_;
  // Offset in the blob, not in the cabinet, of the next block header.
  uint64_t next_;
  // Blocks still to be decoded.
  uint32_t blocks_;
  bool mszip_;
  uint8_t reserve_;
  std::vector<uint8_t> input_;  // bytes of the cabinet from inputAt_
  uint64_t inputAt_ = 0;
  uint64_t inputSize_ = 0;
  std::vector<uint8_t> current_;
  size_t position_ = 0;
  std::vector<uint8_t> previous_;
  // Skipped bytes count as well, since skipping goes through Read. That makes this the position in
  // the unpacked folder, comparable with a file's folderOffset.
  uint64_t delivered_ = 0;
  z_stream z_{};
  bool inflating_ = false;
};

// Decoders that finished streams left behind, by folder: a member that starts at or after where one
// stopped goes on from there, so a folder whose members are read in order is decoded once.
class DecoderPark {
 public:
  // Moves the decoder out of the list, so two streams cannot share one. A decoder that has passed
  // start is left alone: one at 100 serves a member at 100 or 250, but not one at 80. Empty means
  // the caller must begin the folder anew.
  std::unique_ptr<FolderDecoder> Take(uint16_t folder, uint64_t start) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
      if (it->first == folder && it->second->Delivered() <= start) {
        std::unique_ptr<FolderDecoder> decoder = std::move(it->second);
        parked_.erase(it);
        return decoder;
      }
    }
    return {};
  }

  void Leave(uint16_t folder, std::unique_ptr<FolderDecoder> decoder) {
    std::lock_guard<std::mutex> hold(lock_);
    // At most one decoder stays per folder, the latest. Dropping the old one first also means a
    // replacement does not push out another folder's decoder.
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
      if (it->first == folder) {
        parked_.erase(it);
        break;
      }
    }
    if (parked_.size() >= kParkedDecoders) parked_.erase(parked_.begin());
    parked_.emplace_back(folder, std::move(decoder));
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<uint16_t, std::unique_ptr<FolderDecoder>>> parked_;  // oldest first
};

// One member as a stream: it first discards the unpacked bytes before the member, then delivers
// its size. It holds the park by shared ownership, so it may outlive the source; the cancel flag
// is a bare pointer and has to outlive the stream.
class CabStream final : public Stream {
 public:
  CabStream(std::unique_ptr<FolderDecoder> decoder, std::shared_ptr<DecoderPark> park, const CabFile& file,
            const std::atomic<bool>* cancel)
      : decoder_(std::move(decoder)),
        park_(std::move(park)),
        folder_(file.folder),
        skip_(file.folderOffset - decoder_->Delivered()),
        size_(file.size),
        left_(file.size),
        cancel_(cancel) {}
  // Covers streams dropped before their end; after a complete read the decoder is already gone and
  // this does nothing.
  ~CabStream() override { Park(); }
  uint64_t Size() const override { return size_; }
  int64_t Read(void* dest, uint64_t n, std::string& error) override {
    if (n == 0 || left_ == 0) return 0;
    const int64_t r = Next(static_cast<uint8_t*>(dest), n, error);
    if (r < 0) failed_ = true;  // a failed decoder is never handed on
    // Parking at the last byte, not at destruction, lets the next member continue while this
    // stream still exists. Later reads return 0 above without touching the empty decoder_.
    if (left_ == 0) Park();
    return r;
  }

 private:
  // The skip waits for the first read, so opening a member decodes nothing.
  int64_t Next(uint8_t* dest, uint64_t n, std::string& error) {
    if (skip_ > 0 && scratch_.empty()) scratch_.resize(kScratch);
    // A file late in a large folder is reached by decoding up to two gigabytes before it.
    for (uint64_t chunk = 1; skip_ > 0; ++chunk) {
      if (chunk % kSkipsBetweenCancelLooks == 0 && CancelRequested(cancel_)) {
        error = "cancelled";
        return -1;
      }
      const int64_t r = decoder_->Read(scratch_.data(), std::min<uint64_t>(skip_, kScratch), error);
      if (r < 0) return -1;
      // Without this test a folder that ends early would keep the loop running forever.
      if (r == 0) {
        error = "cab: the folder ends before the file starts";
        return -1;
      }
      skip_ -= static_cast<uint64_t>(r);
    }
    const int64_t r = decoder_->Read(dest, std::min<uint64_t>(n, left_), error);
    if (r < 0) return -1;
    // Returning 0 here would pass a truncated member off as complete.
    if (r == 0) {
      error = "cab: the folder ends inside the file";
      return -1;
    }
    left_ -= static_cast<uint32_t>(r);
    return r;
  }

  // Hands the decoder on where the next member of the folder may go on from.
  void Park() {
    // A failed block can leave current_ partly written, so such a decoder is destroyed with its
    // stream.
    if (decoder_ && !failed_) park_->Leave(folder_, std::move(decoder_));
  }

  std::unique_ptr<FolderDecoder> decoder_;
  std::shared_ptr<DecoderPark> park_;
  uint16_t folder_;
  uint64_t skip_;
  uint32_t size_;
  uint32_t left_;
  bool failed_ = false;
  const std::atomic<bool>* cancel_;
  std::vector<uint8_t> scratch_;
};

// ISO 8859-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& in) {
  std::string out;
  for (char c : in) {
    // Plain char may be signed, which would spoil the comparison and the shift. 0xE9 becomes 0xC3
    // 0xA9.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Holds the tables that Load fills once; afterwards Open changes nothing but the park.
// Entry::index points into files_, because entries_ is sorted by path and has another order.
class CabSource final : public Source {
 public:
  CabSource(std::shared_ptr<Blob> blob, uint64_t base, const std::atomic<bool>* cancel)
      : blob_(std::move(blob)), base_(base), cancel_(cancel) {}
  const char* Kind() const override { return "cab"; }
  const std::vector<Entry>& Entries() const override { return entries_; }
  bool Load(std::string& error);

  // A compressed folder is decoded from its start: its members are read in folder order by one reader.
  ReadingPlace PlaceOf(const Entry& entry) const override {
    if (entry.index >= files_.size()) return {};
    const CabFile& file = files_[entry.index];
    // Members of one folder share the first number and are ordered by the second. Adding 1 keeps
    // folder 0 from yielding 0.
    return {static_cast<uint64_t>(file.folder) + 1, file.folderOffset};
  }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    try {
      if (entry.index >= files_.size()) {
        error = "not an entry of this cabinet";
        return {};
      }
      const CabFile& file = files_[entry.index];
      const CabFolder& folder = folders_[file.folder];
      if (!Readable(folder)) {
        error = "cab: " + entry.path + " uses compression type " + std::to_string(folder.compression & 0xF) +
                " (only stored and MSZIP are read)";
        return {};
      }
      // A parked decoder at or before the member saves decoding the folder from its first block.
      std::unique_ptr<FolderDecoder> decoder = park_->Take(file.folder, file.folderOffset);
      if (!decoder) {
        decoder = std::make_unique<FolderDecoder>(blob_, base_ + folder.offset, folder.blocks,
                                                  (folder.compression & 0xF) == 1, blockReserve_);
      }
      return std::make_unique<CabStream>(std::move(decoder), park_, file, cancel_);
    } catch (const std::exception& e) {
      error = FailureText(e, "cab: ");
      return {};
    }
  }

 private:
  // A short read that left no message of the blob's own is a cut-off cabinet.
  static bool CutOff(int64_t got, uint64_t want, std::string& error) {
    if (got < 0) return true;
    if (static_cast<uint64_t>(got) < want) {
      error = "cab: the cabinet is cut off";
      return true;
    }
    return false;
  }

  std::shared_ptr<Blob> blob_;
  uint64_t base_;
  const std::atomic<bool>* cancel_;
  std::shared_ptr<DecoderPark> park_ = std::make_shared<DecoderPark>();
  uint8_t blockReserve_ = 0;
  std::vector<CabFolder> folders_;
  std::vector<CabFile> files_;
  std::vector<Entry> entries_;
};

bool CabSource::Load(std::string& error) {
  uint8_t header[40] = {};
  const int64_t got = blob_->ReadAt(base_, header, sizeof header, error);
  if (got < 0) return false;
  // Forty bytes are asked for but 36 suffice, the size of the fixed header.
  if (got < 36 || memcmp(header, "MSCF", 4) != 0) {
    error = "cab: no cabinet header";
    return false;
  }
  const uint32_t cabinetSize = U32(header + 8);
  const uint32_t fileTable = U32(header + 16);
  const uint8_t minor = header[24];
  const uint8_t major = header[25];
  const uint16_t folderCount = U16(header + 26);
  const uint16_t fileCount = U16(header + 28);
  const uint16_t flags = U16(header + 30);
  const uint64_t blobSize = blob_->Size();
  // base_ is compared before it is subtracted, so the difference cannot wrap. From here on
  // cabinetSize bounds the offsets read from the tables.
  if (major != 1 || minor > 3 || base_ > blobSize || cabinetSize > blobSize - base_ || fileTable < kHeaderSize ||
      fileTable >= cabinetSize || folderCount == 0) {
    error = "cab: the cabinet header is not consistent";
    return false;
  }
  // Bits 1 and 2 mark a preceding and a following cabinet. Refusing both also means no neighbour
  // names stand between the header and the folder table.
  if (flags & 3) {
    error = "cab: this cabinet continues in another cabinet, which is not supported";
    return false;
  }
  uint64_t folderTable = kHeaderSize;
  uint64_t folderEntry = 8;
  // Bit 4 announces reserved areas: two bytes give the header's, one each folder entry's, one each
  // block's. With 6, 2 and 4 the folder table starts at 46, its entries are 10 bytes apart, and 4
  // bytes follow each block header.
  if (flags & 4) {
    uint8_t reserve[4];
    if (CutOff(blob_->ReadAt(base_ + kHeaderSize, reserve, 4, error), 4, error)) return false;
    folderTable = 40 + U16(reserve);
    folderEntry = 8 + reserve[2];
    blockReserve_ = reserve[3];
  }
  const uint64_t folderBytes = folderEntry * folderCount;
  if (folderTable + folderBytes > cabinetSize) {
    error = "cab: the cabinet is cut off";
    return false;
  }
  std::vector<uint8_t> folders(folderBytes);
  if (CutOff(blob_->ReadAt(base_ + folderTable, folders.data(), folderBytes, error), folderBytes, error)) return false;
  // The header gives no length for the file table, so it is taken to end where the earliest folder
  // data begins.
  uint32_t firstData = cabinetSize;
  for (uint16_t i = 0; i < folderCount; ++i) {
    const uint8_t* f = folders.data() + i * folderEntry;
    CabFolder folder{U32(f), U16(f + 4), U16(f + 6)};
    if (folder.offset >= cabinetSize) {
      error = "cab: a folder starts outside the cabinet";
      return false;
    }
    firstData = std::min(firstData, folder.offset);
    folders_.push_back(folder);
  }
  if (firstData <= fileTable || firstData - fileTable > kMaxFileTable) {
    error = "cab: the file table is not consistent";
    return false;
  }
  const uint64_t tableSize = firstData - fileTable;
  std::vector<uint8_t> table(tableSize);
  if (CutOff(blob_->ReadAt(base_ + fileTable, table.data(), tableSize, error), tableSize, error)) return false;
  // A cabinet without files is valid and gives an empty listing.
  if (fileCount == 0) return true;
  if (tableSize < 16) {
    error = "cab: the file table is cut off";
    return false;
  }
  std::vector<std::pair<std::string, size_t>> names;
  uint64_t at = 0;
  for (uint16_t i = 0; i < fileCount; ++i) {
    // at never passes tableSize, since each name's terminator was found inside the table, so the
    // subtraction cannot wrap.
    if (tableSize - at < 16) {
      error = "cab: the file table is cut off";
      return false;
    }
    const uint8_t* f = table.data() + at;
    CabFile file{U32(f), U32(f + 4), U16(f + 8)};
    const uint16_t attributes = U16(f + 14);
    const uint8_t* nameStart = f + 16;
    const auto* nameEnd = static_cast<const uint8_t*>(memchr(nameStart, 0, tableSize - at - 16));
    if (!nameEnd) {
      error = "cab: a file name is not terminated";
      return false;
    }
    std::string name(reinterpret_cast<const char*>(nameStart), static_cast<size_t>(nameEnd - nameStart));
    // Advances before any of the skips below, or the next record would be read from the wrong
    // place. A record named a.txt takes 16 + 5 + 1 = 22 bytes.
    at += 16 + name.size() + 1;
    // Indexes from 0xFFFD up are the format's marks for files that span cabinets, not real
    // folders.
    if (file.folder >= 0xFFFD || file.folder >= folderCount) continue;
    // Attribute 0x80 says the name is already UTF-8; other names are read as ISO 8859-1.
    if (!(attributes & 0x80)) name = Latin1ToUtf8(name);
    // Must precede the check for "..", so that ..\x is caught like ../x.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (HasDotDotComponent(name)) {
      refused_.push_back({name, "refused: a name that leaves its folder"});
      continue;
    }
    std::string path = TidyMemberPath(name);
    if (path.empty()) continue;
    files_.push_back(file);
    names.emplace_back(std::move(path), files_.size() - 1);
  }
  // Pairs compare by path, then by index, so members with equal paths are both kept, in cabinet
  // order.
  std::sort(names.begin(), names.end());
  for (auto& [path, index] : names) {
    Entry entry;
    entry.path = std::move(path);
    entry.size = files_[index].size;
    entry.index = index;
    // Members with another compression method are still listed; Open refuses them with a message
    // naming the method.
    entry.unreadable = !Readable(folders_[files_[index].folder]);
    entries_.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

// Returns the offset of the first plausible cabinet, or -1. A plain miss leaves error untouched,
// while cancelling or a failed window read sets it. The limit is tested between windows, so the
// last window is searched whole.
int64_t FindCabinet(Blob& blob, uint64_t limit, std::string& error, const std::atomic<bool>* cancel) {
  try {
    const uint64_t size = blob.Size();
    limit = std::min(size, limit);
    // A cabinet needs a file table after its 36-byte header, so it is at least 37 bytes long.
    if (limit == 0 || size <= kHeaderSize) return -1;
    std::vector<uint8_t> window;
    for (uint64_t start = 0;;) {
      // The search reads a MiB a window, as far as the caller lets it into a program of any size.
      if (CancelRequested(cancel)) {
        error = "cancelled";
        return -1;
      }
      const uint64_t want = std::min(kWindowRead, size - start);
      window.resize(want);
      const int64_t got = blob.ReadAt(start, window.data(), want, error);
      if (got < 0) return -1;
      const auto n = static_cast<uint64_t>(got);
      // Starts beyond kWindowStarts belong to the next window. The bound on n covers a short read.
      for (uint64_t i = 0; i + 4 <= n && i < kWindowStarts; ++i) {
        if (memcmp(window.data() + i, "MSCF", 4) != 0) continue;
        const uint64_t at = start + i;
        uint8_t h[36];
        std::string ignored;
        // Read separately because the header may run past the window. A failure here just rules
        // out this candidate, so its message is dropped.
        if (blob.ReadAt(at, h, sizeof h, ignored) != 36) continue;
        const uint32_t cabinetSize = U32(h + 8);
        const uint32_t fileTable = U32(h + 16);
        // The signature can occur by chance in other data, so the reserved fields must be zero and
        // the sizes must fit. Load's consistency test on the header asks nothing beyond these
        // conditions.
        if (U32(h + 4) == 0 && U32(h + 12) == 0 && U32(h + 20) == 0 && h[24] <= 3 && h[25] == 1 &&
            cabinetSize >= kHeaderSize && cabinetSize <= size - at && fileTable >= kHeaderSize &&
            fileTable < cabinetSize && U16(h + 26) != 0) {
          return static_cast<int64_t>(at);
        }
      }
      // Stops when fewer than 36 bytes would remain at the next start. Otherwise start stays below
      // size, and size - start cannot wrap.
      if (size - start < kWindowStarts + kHeaderSize) return -1;
      start += kWindowStarts;
      if (start >= limit) return -1;
    }
  } catch (const std::exception& e) {
    error = FailureText(e, "cab: ");
    return -1;
  }
}

std::unique_ptr<Source> OpenCab(std::shared_ptr<Blob> blob, uint64_t base, std::string& error) {
  return OpenCab(std::move(blob), base, nullptr, error);
}

// base is the cabinet's offset in the blob, such as FindCabinet returns. The cancel flag may be
// null; otherwise it must outlive the source and its streams.
std::unique_ptr<Source> OpenCab(std::shared_ptr<Blob> blob, uint64_t base, const std::atomic<bool>* cancel,
                                std::string& error) {
  if (!blob) {
    error = "no blob";
    return {};
  }
  try {
    auto source = std::make_unique<CabSource>(std::move(blob), base, cancel);
    if (!source->Load(error)) return {};
    return source;
  } catch (const std::exception& e) {
    error = FailureText(e, "cab: ");
    return {};
  }
}

}  // namespace kvl::assets
