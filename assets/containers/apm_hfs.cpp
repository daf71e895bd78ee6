/*
 * Lists and opens the files of an HFS volume, found either through an Apple partition map or at
 * the very start of the blob. OpenHfs builds an HfsSource, whose Load has FindVolume and ReadMdb
 * fill in the volume's geometry, then reads the extents overflow tree and after it the catalog
 * tree. That order matters, since the catalog's own blocks may be recorded in the overflow tree.
 * LoadCatalog turns catalog records into sorted files and entries, and Open later maps an entry's
 * index back to its file and fork and collects the byte ranges to stream.
 */
#include "assets/containers/apm_hfs.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "assets/containers/macroman.h"
#include "assets/containers/member_path.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"

namespace kvl::assets {
namespace {

// The master directory block starts 1024 bytes into a volume. Its 162 bytes end with the catalog's
// three extents, which begin at byte 150 and take 12 bytes.
constexpr uint64_t kMdbOffset = 1024;
constexpr uint64_t kMdbSize = 162;
// Trees are read whole into memory, so their stated size is capped at 32 MiB before the buffer is
// allocated.
constexpr uint64_t kMaxBTree = 32ull << 20;
// WalkLeaves reads the first leaf and the node size from the header node before it knows how long
// a node is; this minimum keeps those reads inside the buffer.
constexpr uint64_t kMinBTree = 512;
constexpr uint32_t kMaxMapEntries = 255;
constexpr size_t kMaxNameLength = 31;
constexpr int kMaxFolderDepth = 101;
constexpr uint32_t kCatalogFileId = 4;

uint16_t B16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t B32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// Reads 12 bytes: three pairs of big-endian 16-bit numbers, the start block and then the block
// count.
void ReadExtents(const uint8_t* p, HfsExtent out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = {B16(p + 4 * i), B16(p + 4 * i + 2)};
}

// While the catalog is being walked, path holds only the file's own name; LoadCatalog puts the
// folders in front of it afterwards.
struct FileRec {
  std::string path;
  uint32_t fileId = 0;
  uint32_t dataLength = 0;
  uint32_t resourceLength = 0;
  HfsExtent dataExtents[3];
  HfsExtent resourceExtents[3];
  std::array<uint8_t, 4> fileType{};
  std::array<uint8_t, 4> creator{};
};

// Calls visit for every record of the leaf chain of a B-tree held whole in memory.
bool WalkLeaves(const std::vector<uint8_t>& file, const std::function<void(const uint8_t*, size_t)>& visit,
                std::string& error) {
  if (file.size() < kMinBTree) {
    error = "hfs: a B-tree is too small";
    return false;
  }
  const uint32_t nodeSize = B16(file.data() + 32);
  // The second test lets only powers of two through, as such a number shares no bit with the
  // number below it: 1024 & 1023 is 0, while 1536 & 1535 is not.
  if (nodeSize < 512 || (nodeSize & (nodeSize - 1)) != 0 || nodeSize > file.size()) {
    error = "hfs: bad B-tree node size";
    return false;
  }
  const uint64_t nodes = file.size() / nodeSize;
  uint64_t node = B32(file.data() + 24);
  // No first leaf means a tree without records, which is valid and visits nothing.
  if (node == 0) return true;
  if (node >= nodes) {
    error = "hfs: a B-tree link points outside the tree";
    return false;
  }
  for (uint64_t links = 0;;) {
    const uint8_t* n = file.data() + node * nodeSize;
    if (static_cast<int8_t>(n[8]) != -1) {
      error = "hfs: a leaf chain reaches a node that is not a leaf";
      return false;
    }
    const uint16_t records = B16(n + 10);
    for (uint32_t r = 1; r <= records; ++r) {
      // Record offsets are stored backwards from the node's end. In a 512-byte node the first
      // record's offset is at byte 510 and the next one's at 508, and the distance between the two
      // values is the record's length.
      const int64_t t = static_cast<int64_t>(nodeSize) - 2 * static_cast<int64_t>(r);
      if (t < 2) {
        error = "hfs: a B-tree record offset is bad";
        return false;
      }
      const uint16_t o = B16(n + t);
      const uint16_t e = B16(n + t - 2);
      // A record has to start behind the 14-byte node descriptor and end before the offset table,
      // so visit gets only bytes of this node.
      if (o < 14 || o >= t || o > e || e > t) {
        error = "hfs: a B-tree record offset is bad";
        return false;
      }
      visit(n + o, static_cast<size_t>(e - o));
    }
    const uint32_t link = B32(n);
    if (link == 0) return true;
    // A chain without a loop follows fewer links than there are nodes, so reaching that number
    // proves that a node has come round again.
    if (links >= nodes) {
      error = "hfs: the B-tree leaf chain loops";
      return false;
    }
    ++links;
    if (link >= nodes) {
      error = "hfs: a B-tree link points outside the tree";
      return false;
    }
    node = link;
  }
}

// The volume as a Source. Load fills the members once; after that Open only reads them, and each
// stream it makes shares the blob.
class HfsSource final : public Source {
 public:
  struct Rec3 {
    HfsExtent extents[3];
  };
  struct Dir {
    uint32_t parent = 0;
    std::string name;
  };

  explicit HfsSource(std::shared_ptr<Blob> blob) : blob_(std::move(blob)) {}
  const char* Kind() const override { return "hfs"; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  bool Load(std::string& error);
  bool LoadCatalog(const std::vector<uint8_t>& catalog, std::string& error);

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    try {
      // Each file owns two index values, the even one for its data fork and the odd one for its
      // resource fork: index 7 is the resource fork of files_[3].
      const uint64_t i = entry.index / 2;
      if (i >= files_.size()) {
        error = "not an entry of this volume";
        return {};
      }
      const FileRec& file = files_[i];
      const bool resource = entry.index % 2 == 1;
      const uint32_t length = resource ? file.resourceLength : file.dataLength;
      std::vector<ByteRange> ranges;
      // The overflow tree tells the forks of one file apart by this byte: 0x00 for data, 0xFF for
      // resource.
      if (!CollectFork(file.fileId, resource ? 0xFF : 0x00, length, resource ? file.resourceExtents : file.dataExtents,
                       ranges, error)) {
        return {};
      }
      return std::make_unique<RangeStream>(blob_, std::move(ranges), length);
    } catch (const std::exception& e) {
      error = FailureText(e, "hfs: ");
      return {};
    }
  }

 private:
  // Appends the extent's range and counts its blocks; false when it lies outside the volume.
  bool AddExtent(const HfsExtent& extent, std::vector<ByteRange>& ranges, uint64_t& blocks, std::string& error) const {
    if (extent.count == 0) return true;
    // The sum is taken in 64 bits, so start and count cannot wrap round past the check.
    if (static_cast<uint64_t>(extent.start) + extent.count > volume_.blockCount) {
      error = "hfs: an extent lies outside the volume";
      return false;
    }
    // With the volume at 0, firstBlock 8192 and blocks of 2048 bytes, an extent of 3 blocks from
    // block 10 gives 6144 bytes at 8192 + 20480 = 28672.
    ranges.push_back({volume_.offset + volume_.firstBlock + static_cast<uint64_t>(extent.start) * volume_.blockSize,
                      static_cast<uint64_t>(extent.count) * volume_.blockSize});
    blocks += extent.count;
    return true;
  }

  // The ranges of a fork's blocks: its first three extents, then the overflow file's records.
  bool CollectFork(uint32_t fileId, uint8_t fork, uint64_t length, const HfsExtent first[3],
                   std::vector<ByteRange>& ranges, std::string& error) const {
    // Rounded up to whole blocks: 5000 bytes in blocks of 2048 need 3. An empty fork needs 0, so
    // neither loop below runs.
    const uint64_t needed = (length + volume_.blockSize - 1) / volume_.blockSize;
    uint64_t blocks = 0;
    for (int i = 0; i < 3 && blocks < needed; ++i) {
      if (!AddExtent(first[i], ranges, blocks, error)) return false;
    }
    while (blocks < needed) {
      // An overflow record is keyed by the number of fork blocks that come before it. If the first
      // three extents hold 4, 2 and 6 blocks, the next record is looked up under 12.
      auto found = overflow_.find({fileId, fork, static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX))});
      if (found == overflow_.end()) {
        error = "hfs: a fork's extents are missing from the overflow file";
        return false;
      }
      const uint64_t before = blocks;
      for (int i = 0; i < 3 && blocks < needed; ++i) {
        if (!AddExtent(found->second.extents[i], ranges, blocks, error)) return false;
      }
      // Without progress the same key would be looked up for ever.
      if (blocks == before) {
        error = "hfs: an overflow record has no extents";
        return false;
      }
    }
    return true;
  }

  bool ReadBTree(const std::vector<ByteRange>& ranges, uint64_t size, std::vector<uint8_t>& out,
                 std::string& error) const {
    out.assign(size, 0);
    uint64_t have = 0;
    for (const ByteRange& range : ranges) {
      if (have >= size) break;
      // The ranges cover whole blocks, while the tree may end inside the last one, so the final
      // range is cut to what size still needs.
      const uint64_t take = std::min(range.length, size - have);
      // ReadAt may return fewer bytes than asked for, so each range is read until it is complete;
      // 0 bytes means the image ends too early.
      for (uint64_t done = 0; done < take;) {
        const int64_t r = blob_->ReadAt(range.offset + done, out.data() + have + done, take - done, error);
        if (r < 0) return false;
        if (r == 0) {
          error = "hfs: the image is cut off";
          return false;
        }
        done += static_cast<uint64_t>(r);
      }
      have += take;
    }
    if (have < size) {
      error = "hfs: a B-tree file is shorter than its size";
      return false;
    }
    return true;
  }

  std::shared_ptr<Blob> blob_;
  Volume volume_;
  // Keyed by file id, fork byte and first fork block, as CollectFork looks them up.
  std::map<std::tuple<uint32_t, uint8_t, uint32_t>, Rec3> overflow_;
  std::vector<FileRec> files_;
  std::vector<Entry> entries_;
};

bool HfsSource::Load(std::string& error) {
  if (!FindVolume(*blob_, volume_, error)) return false;
  if (volume_.wrappedHfsPlus) {
    error = "hfs: this is an HFS Plus volume, which is not supported";
    return false;
  }
  std::vector<ByteRange> ranges;
  uint64_t blocks = 0;
  // The overflow file cannot look up its own continuation, so its blocks are just the three
  // extents of the master directory block.
  for (const HfsExtent& extent : volume_.extentsExtents) {
    if (!AddExtent(extent, ranges, blocks, error)) return false;
  }
  if (volume_.extentsSize > kMaxBTree) {
    error = "hfs: a B-tree file is implausibly large";
    return false;
  }
  std::vector<uint8_t> tree;
  if (!ReadBTree(ranges, volume_.extentsSize, tree, error)) return false;
  // An empty overflow file is fine: it only means that no fork may need more than three extents.
  if (!tree.empty()) {
    const bool walked = WalkLeaves(
        tree,
        [this](const uint8_t* rec, size_t length) {
          // A usable record has a key length of 7, which puts its data at byte 8, and three
          // extents of 12 bytes in all, which makes 20.
          if (length < 20 || rec[0] != 7) return;
          Rec3 extents;
          ReadExtents(rec + 8, extents.extents);
          overflow_[{B32(rec + 2), rec[1], B16(rec + 6)}] = extents;
        },
        error);
    if (!walked) return false;
  }
  ranges.clear();
  // From here on overflow_ is filled, so a catalog in more than three pieces can be followed.
  if (!CollectFork(kCatalogFileId, 0, volume_.catalogSize, volume_.catalogExtents, ranges, error)) return false;
  if (volume_.catalogSize > kMaxBTree) {
    error = "hfs: a B-tree file is implausibly large";
    return false;
  }
  if (!ReadBTree(ranges, volume_.catalogSize, tree, error)) return false;
  return LoadCatalog(tree, error);
}

bool HfsSource::LoadCatalog(const std::vector<uint8_t>& catalog, std::string& error) {
  struct Found {
    uint32_t parent;
    FileRec file;
  };
  // Paths are built only after the whole walk, because a file's record may come before those of
  // the folders above it.
  std::map<uint32_t, Dir> folders;
  std::vector<Found> found;
  const bool walked = WalkLeaves(
      catalog,
      [&](const uint8_t* rec, size_t length) {
        const size_t k = rec[0];
        if (k < 6 || length < k + 1) return;
        const size_t nameLength = rec[6];
        // The key holds its length byte, a reserved byte, the parent's id in 4 bytes, the name's
        // length and the name from byte 7; the name has to end within the key.
        if (nameLength > kMaxNameLength || k + 1 < nameLength + 7) return;
        const uint32_t parent = B32(rec + 2);
        std::string name = MacRomanToUtf8(rec + 7, nameLength, true);
        // Data starts at the next even byte after the key. Key lengths of 10 and 11 both give 12.
        const size_t dataStart = (k + 2) & ~static_cast<size_t>(1);
        if (length < dataStart + 2) return;
        const uint8_t* data = rec + dataStart;
        const size_t dataLength = length - dataStart;
        // Type 1 is a folder, whose id fills bytes 6 to 9; type 2 is a file, whose resource
        // extents end at byte 97. The length tests cover exactly these reads.
        if (data[0] == 1 && dataLength > 9) {
          folders[B32(data + 6)] = Dir{parent, std::move(name)};
        } else if (data[0] == 2 && dataLength > 97) {
          Found f{parent, {}};
          f.file.path = std::move(name);
          memcpy(f.file.fileType.data(), data + 4, 4);
          memcpy(f.file.creator.data(), data + 8, 4);
          f.file.fileId = B32(data + 20);
          f.file.dataLength = B32(data + 26);
          f.file.resourceLength = B32(data + 36);
          ReadExtents(data + 74, f.file.dataExtents);
          ReadExtents(data + 86, f.file.resourceExtents);
          found.push_back(std::move(f));
        }
      },
      error);
  if (!walked) return false;

  for (Found& f : found) {
    std::string path = f.file.path.empty() ? "_" : f.file.path;
    uint32_t parent = f.parent;
    std::vector<uint32_t> above;  // the folders met on the way up
    bool loops = false;
    // Id 2 is the root folder and 1 is the root's parent. Stopping at either keeps the volume's
    // own name out of the path.
    for (int walkedUp = 0; parent != 1 && parent != 2; ++walkedUp) {
      // A folder met twice on the way up closes a loop. The folder bound below would end the walk
      // too, but by failing the whole volume; caught here, the loop costs only its own files, which
      // the import names, and the rest of the volume is listed.
      if (std::find(above.begin(), above.end(), parent) != above.end()) {
        loops = true;
        break;
      }
      above.push_back(parent);
      auto folder = folders.find(parent);
      if (folder == folders.end() || walkedUp == kMaxFolderDepth) {
        error = "hfs: the catalog has a file outside the folder tree";
        return false;
      }
      path = (folder->second.name.empty() ? std::string("_") : folder->second.name) + "/" + path;
      parent = folder->second.parent;
    }
    if (loops) {
      refused_.push_back({TidyMemberPath(path), "hfs: a folder refers to a folder listed before"});
      continue;
    }
    // The slashes added at both ends let the one search also find a "." component at the start or
    // the end.
    if (HasDotDotComponent(path) || ("/" + path + "/").find("/./") != std::string::npos) {
      refused_.push_back({TidyMemberPath(path), "refused: a name that leaves its folder"});
      continue;
    }
    f.file.path = TidyMemberPath(path);
    files_.push_back(std::move(f.file));
  }
  // Has to come before the loop below, since each entry's index is computed from the file's final
  // place in files_.
  std::sort(files_.begin(), files_.end(), [](const FileRec& a, const FileRec& b) { return a.path < b.path; });
  for (size_t i = 0; i < files_.size(); ++i) {
    const FileRec& file = files_[i];
    Entry data;
    data.path = file.path;
    data.size = file.dataLength;
    data.index = 2 * i;
    data.hasFinderInfo = true;
    data.fileType = file.fileType;
    data.creator = file.creator;
    entries_.push_back(data);
    // The resource fork is listed right after the data fork under the same path; kind and index
    // tell the two apart.
    if (file.resourceLength != 0) {
      Entry resource = data;
      resource.size = file.resourceLength;
      resource.kind = EntryKind::ResourceFork;
      resource.index = 2 * i + 1;
      resource.hasFinderInfo = false;
      entries_.push_back(std::move(resource));
    }
  }
  return true;
}

}  // namespace

bool ReadMdb(Blob& blob, uint64_t offset, uint64_t length, Volume& volume, std::string& error) {
  const uint64_t size = blob.Size();
  // Returning false without touching error means that no usable volume lies here; only a failed
  // read may leave a text. The subtraction is done after the offset test, so it cannot wrap.
  if (offset > size || size - offset < kMdbOffset + kMdbSize) return false;
  uint8_t m[kMdbSize];
  if (blob.ReadAt(offset + kMdbOffset, m, kMdbSize, error) != static_cast<int64_t>(kMdbSize)) return false;
  if (m[0] != 'B' || m[1] != 'D') return false;
  const uint32_t blockSize = B32(m + 20);
  if (blockSize == 0 || blockSize % 512 != 0) return false;
  const uint32_t blockCount = B16(m + 18);
  const uint64_t firstBlock = static_cast<uint64_t>(B16(m + 28)) * 512;
  // The allocation blocks have to fit the stated length, and that length has to fit the blob.
  // volume is written only after this, so a refused candidate leaves it as it was.
  if (length < static_cast<uint64_t>(blockCount) * blockSize + firstBlock || length > size - offset) return false;
  volume.offset = offset;
  volume.length = length;
  volume.blockSize = blockSize;
  volume.firstBlock = firstBlock;
  volume.blockCount = blockCount;
  volume.wrappedHfsPlus = m[124] == 'H' && m[125] == '+';
  volume.extentsSize = B32(m + 130);
  ReadExtents(m + 134, volume.extentsExtents);
  volume.catalogSize = B32(m + 146);
  ReadExtents(m + 150, volume.catalogExtents);
  return true;
}

bool FindVolume(Blob& blob, Volume& volume, std::string& error) {
  uint8_t ddm[512];
  const int64_t got = blob.ReadAt(0, ddm, sizeof ddm, error);
  if (got < 0) return false;
  // "ER" marks the driver descriptor at the start of a partitioned disc, with the disc's block
  // size in the two bytes after it.
  if (got == 512 && ddm[0] == 'E' && ddm[1] == 'R') {
    const uint32_t described = B16(ddm + 2);
    std::vector<uint32_t> candidates;
    if (described != 0) candidates.push_back(described);
    // The map may be laid out in steps of 512 bytes whatever the descriptor says, so 512 is tried
    // second. With a stated 2048, the first entry is looked for at byte 2048 and then at 512.
    if (described != 512) candidates.push_back(512);
    std::string ignored;
    for (uint32_t c : candidates) {
      uint8_t first[8];
      if (blob.ReadAt(c, first, sizeof first, ignored) != 8 || first[0] != 'P' || first[1] != 'M') continue;
      // Each map entry repeats the number of entries; the first one's is used, capped at 255.
      const uint32_t entries = std::min(B32(first + 4), kMaxMapEntries);
      for (uint32_t i = 1; i <= entries; ++i) {
        uint8_t e[80];
        if (blob.ReadAt(static_cast<uint64_t>(c) * i, e, sizeof e, ignored) != 80 || e[0] != 'P' || e[1] != 'M') break;
        const char* type = reinterpret_cast<const char*>(e + 48);
        // The type field is 32 bytes and need not end in a zero byte, so its length is measured
        // within that bound.
        if (strnlen(type, 32) != 9 || memcmp(type, "Apple_HFS", 9) != 0) continue;
        // Start and length are counted in the map's blocks: start 64 with blocks of 512 is byte
        // 32768.
        if (ReadMdb(blob, static_cast<uint64_t>(B32(e + 8)) * c, static_cast<uint64_t>(B32(e + 12)) * c, volume,
                    ignored)) {
          return true;
        }
      }
    }
    error = "hfs: the image has an Apple partition map but no Apple_HFS partition with a valid HFS volume in it";
    return false;
  }
  std::string readError;
  if (ReadMdb(blob, 0, blob.Size(), volume, readError)) return true;
  // A read error explains more than the general text, so it wins when there is one.
  error = readError.empty() ? "hfs: no HFS volume found (no partition map and no HFS header at byte 1024)" : readError;
  return false;
}

// Gives a source only when the whole catalog has loaded; otherwise it returns null with error set.
// Exceptions end here as an error text.
std::unique_ptr<Source> OpenHfs(std::shared_ptr<Blob> blob, std::string& error) {
  if (!blob) {
    error = "no blob";
    return {};
  }
  try {
    auto source = std::make_unique<HfsSource>(std::move(blob));
    if (!source->Load(error)) return {};
    return source;
  } catch (const std::exception& e) {
    error = FailureText(e, "hfs: ");
    return {};
  }
}

}  // namespace kvl::assets
