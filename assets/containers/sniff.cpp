/*
 * Recognises containers by their first bytes and opens them with the matching reader. Classify
 * lists the kinds a blob could be, in order of preference, and OpenCandidates tries them until one
 * reader accepts. Paths, multi-part archives and members of an already open source each have an
 * entry point that obtains the blob, classifies it and checks the nesting depth around these two
 * steps. Large members of zip and cabinet sources are first copied to a temporary file, which
 * SpillBlob deletes when the nested reader lets go of it. Failures, exceptions among them, come
 * back as an empty result with an error text and, where asked for, a status.
 */
#include "assets/containers/sniff.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "assets/containers/apm_hfs.h"
#include "assets/containers/cab.h"
#include "assets/containers/cancel_point.h"
#include "assets/containers/folder_source.h"
#include "assets/containers/iso9660.h"
#include "assets/containers/macbinary.h"
#include "assets/containers/source.h"
#include "assets/containers/zip.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {
namespace {

// Just enough for a descriptor in sector 16 at the largest sector size: 16 * 2448 + 32 = 39200,
// where 32 is what Descriptor needs of a raw sector.
constexpr uint64_t kWindow = 39200;
constexpr int kMaxDepth = 5;
// A MacBinary file only wraps one file's forks, so one is still opened a level past the limit for
// other containers; not further, or files that each wrap the next would be opened without end, every
// level's reads passing through all the levels around it.
constexpr int kMaxMacBinaryDepth = kMaxDepth + 1;
// Room left free on the disk beyond the size of the member being unpacked: 64 MiB.
constexpr uint64_t kSpillSpare = 64ull << 20;
constexpr size_t kCopyBuffer = 1 << 20;

// The 12 bytes that open each raw CD sector.
constexpr std::array<uint8_t, 12> sync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Where a volume descriptor may lie: sector 16, or sector 166 behind a 150-sector lead-in whose
// sectors may carry no sync (silence ripped as zeros), in plain or raw sectors of either size.
constexpr uint64_t kSectorSizes[] = {2048, 2352, 2448};
constexpr uint64_t kDescriptorSector = 16;
constexpr uint64_t kLeadInSector = 166;
// In mode 1, 12 sync bytes, 4 header bytes and the descriptor's type byte come first, which makes
// 17; mode 2 has 8 subheader bytes more, which makes 25.
constexpr uint64_t kRawPlaces[] = {17, 25};  // of "CD001" in a raw sector: mode 1, then mode 2

// Keeps the names of spill files apart when two are made at the same clock reading.
std::atomic<uint32_t> counter{0};

bool RawSync(const uint8_t* bytes) { return memcmp(bytes, sync.data(), sync.size()) == 0; }

// The first bytes of a sector of the given size hold a volume descriptor.
bool Descriptor(const uint8_t* sector, uint64_t got, uint64_t sectorSize) {
  // A plain sector has just the type byte before "CD001", so 6 bytes are enough. A raw one is
  // compared up to byte 25 + 5 = 30, which the test for 32 covers.
  if (sectorSize == 2048) return got >= 6 && memcmp(sector + 1, "CD001", 5) == 0;
  if (got < 32 || !RawSync(sector)) return false;
  for (uint64_t place : kRawPlaces) {
    if (memcmp(sector + place, "CD001", 5) == 0) return true;
  }
  return false;
}

// A disc image whose volume starts behind a lead-in lies beyond the window: one small read per layout.
bool LeadInDescriptor(Blob& blob) {
  // Reads at 166 times each sector size, the first at byte 339968. Read errors are dropped on
  // purpose: a blob too short for the place simply has no descriptor there.
  for (uint64_t size : kSectorSizes) {
    uint8_t sector[32];
    std::string ignored;
    const int64_t got = blob.ReadAt(kLeadInSector * size, sector, sizeof sector, ignored);
    if (got > 0 && Descriptor(sector, static_cast<uint64_t>(got), size)) return true;
  }
  return false;
}

struct Candidates {
  std::vector<Container> kinds;
  // Where the cabinet starts; above 0 when it sits inside a program. Has a meaning just when kinds
  // holds Cab.
  uint64_t cabOffset = 0;
};

// MacBinary has no signature and is a guess, so it does not count as a recognised container for
// the depth limit or for spilling.
bool AnyReal(const std::vector<Container>& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](Container k) { return k != Container::MacBinary; });
}

// The order of the tests is the order in which the readers are tried. An empty list without an
// error means a plain file, while a failed read or cabinet search reports through error, which
// callers must check first. MacBinary is listed only when nothing else is, on three zero bytes of
// a 128-byte header, so its reader has the final say.
Candidates Classify(Blob& blob, const SniffOptions& options, std::string& error) {
  Candidates out;
  std::vector<uint8_t> window(kWindow, 0);
  const int64_t got = blob.ReadAt(0, window.data(), kWindow, error);
  // Covers a failed read as well, which gives a negative count.
  if (got < 2) return out;
  const auto n = static_cast<uint64_t>(got);
  const uint8_t* w = window.data();
  // Compares inside the bytes really read, so a short file fails the test instead of matching the
  // zeros that fill the window.
  auto at = [&](uint64_t offset, const void* bytes, uint64_t count) {
    return offset + count <= n && memcmp(w + offset, bytes, count) == 0;
  };
  std::vector<Container>& kinds = out.kinds;
  if (at(0, "\x37\x7A\xBC\xAF\x27\x1C", 6)) kinds.push_back(Container::SevenZip);
  if (at(0, "Rar!\x1A\x07\x00", 7) || at(0, "Rar!\x1A\x07\x01\x00", 8)) kinds.push_back(Container::Rar);
  // The second signature is the end record, with which a zip without members begins.
  if (at(0, "PK\x03\x04", 4) || at(0, "PK\x05\x06", 4)) kinds.push_back(Container::Zip);
  // A program may carry a cabinet further in, so it is searched up to the caller's limit. When
  // none is found the program gets no archive kind.
  if (at(0, "MZ", 2)) {
    const int64_t offset = FindCabinet(blob, options.cabinetScanLimit, error, options.cancel);
    if (offset >= 0) {
      out.cabOffset = static_cast<uint64_t>(offset);
      kinds.push_back(Container::Cab);
    }
  } else if (at(0, "MSCF", 4)) {
    kinds.push_back(Container::Cab);
  }
  // Noted before the disc tests: an archive signature spares the three lead-in reads below, but an
  // HFS one must not, as a disc can hold both an HFS and an ISO 9660 volume. HFS is then tried
  // first.
  const bool archive = !kinds.empty();
  if (at(0, "ER", 2) || at(1024, "BD", 2)) kinds.push_back(Container::Hfs);
  bool iso = false;
  for (uint64_t size : kSectorSizes) {
    // offset must be below n before the subtraction, which is unsigned and would wrap to a huge
    // count for a short file.
    const uint64_t offset = kDescriptorSector * size;
    if (offset < n && Descriptor(w + offset, n - offset, size)) iso = true;
  }
  if (!iso && !archive) iso = LeadInDescriptor(blob);
  if (iso) kinds.push_back(Container::Iso9660);
  // A zip is known by its first bytes alone. One behind other bytes (a program that unpacks itself, a
  // MacBinary file wrapping a zip, any file that ends in one) is no container here: such a program is
  // named as one to unpack first, and a MacBinary file keeps its forks.
  if (kinds.empty() && n >= 128 && w[0] == 0 && w[74] == 0 && w[82] == 0) kinds.push_back(Container::MacBinary);
  return out;
}

std::shared_ptr<Source> OpenCandidates(const std::shared_ptr<Blob>& blob, const Candidates& candidates,
                                       const SniffOptions& options, SniffStatus& status, std::string& error) {
  if (candidates.kinds.empty()) {
    status = SniffStatus::NotContainer;
    error = "not a folder, archive, disc image or installer this program can read";
    return {};
  }
  // A recognised kind whose reader fails makes the result Failed, with the last such reader's
  // message. If just the MacBinary guess failed, the blob is an ordinary file and the status is
  // NotContainer.
  std::string last;
  std::string lastReal;
  bool realFailed = false;
  for (Container kind : candidates.kinds) {
    // A fresh text for each reader, so the message of one that failed does not reach the caller
    // when a later one succeeds.
    std::string local;
    std::unique_ptr<Source> source;
    switch (kind) {
      case Container::Zip: source = OpenZip(blob, local); break;
      case Container::Iso9660: source = OpenIso9660(blob, options.cancel, local); break;
      case Container::Hfs: source = OpenHfs(blob, local); break;
      case Container::MacBinary: source = OpenMacBinary(blob, local); break;
      case Container::Cab: source = OpenCab(blob, candidates.cabOffset, options.cancel, local); break;
      case Container::SevenZip:
      case Container::Rar: source = OpenArchive({blob}, ArchiveOptionsOf(options), local); break;
      case Container::None: break;
    }
    if (source) {
      status = SniffStatus::Opened;
      return std::shared_ptr<Source>(std::move(source));
    }
    last = local;
    if (kind != Container::MacBinary) {
      lastReal = local;
      realFailed = true;
    }
  }
  status = realFailed ? SniffStatus::Failed : SniffStatus::NotContainer;
  error = realFailed ? lastReal : last;
  return {};
}

// A spill file read as a blob; the file goes with the blob.
class SpillBlob final : public Blob {
 public:
  SpillBlob(std::shared_ptr<Blob> file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  // The blob is released before the file is deleted, since some systems refuse to delete a file
  // that is still open.
  ~SpillBlob() override {
    file_.reset();
    std::remove(path_.c_str());
  }
  uint64_t Size() const override { return file_->Size(); }
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    return file_->ReadAt(offset, dest, count, error);
  }

 private:
  std::shared_ptr<Blob> file_;
  std::string path_;
};

// Unpacks a whole member into a new file in folder and returns it as a blob that can be read at
// any offset. Once the file is created, each way out either deletes it or hands it to the
// SpillBlob.
std::shared_ptr<Blob> Spill(Source& source, const Entry& entry, const std::string& folder,
                            const std::atomic<bool>* cancel, std::string& error) {
  std::error_code spaceError;
  const std::filesystem::space_info space = std::filesystem::space(folder, spaceError);
  if (spaceError) {
    error = "cannot check the free space in " + folder;
    return {};
  }
  // A member of 100 MiB needs 164 MiB free. Checking first avoids a long copy that would end on a
  // full disk.
  const uint64_t needed = entry.size + kSpillSpare;
  if (space.available < needed) {
    error = "not enough free space in " + folder + ": " + std::to_string(needed / 1048576) +
            " MB are needed to unpack " + entry.path;
    return {};
  }
  // Opened before the file is created, so a member that cannot be read leaves nothing to delete.
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  if (!stream) return {};
  const uint32_t number = counter.fetch_add(1);
  const std::string name = folder + "/kvl-spill-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                           std::to_string(number) + ".tmp";
  FILE* file = OpenNewStream(name);
  if (!file) {
    error = "cannot create " + name + ": " + ErrnoText(errno);
    return {};
  }
  // Works with the file open or already closed; file is set to null after closing so that it
  // cannot be closed twice.
  auto discard = [&] {
    if (file) fclose(file);
    file = nullptr;
    std::remove(name.c_str());
  };
  try {
    std::vector<uint8_t> buffer(kCopyBuffer);
    for (;;) {
      // A member worth spilling is a large one: the copy may take long.
      if (CancelRequested(cancel)) {
        discard();
        error = "cancelled";
        return {};
      }
      // A negative count is a failure that the stream has described in error; 0 is the end of the
      // member.
      const int64_t r = stream->Read(buffer.data(), buffer.size(), error);
      if (r < 0) {
        discard();
        return {};
      }
      if (r == 0) break;
      if (fwrite(buffer.data(), 1, static_cast<size_t>(r), file) != static_cast<size_t>(r)) {
        // Saved first, because closing and deleting the file in discard may change errno.
        const int reason = errno;
        discard();
        error = "cannot write " + name + ": " + ErrnoText(reason);
        return {};
      }
    }
    stream.reset();
    // Closing writes out what is still buffered, so a full disk may show up only here. The stream
    // is gone even when fclose fails, hence file becomes null before the result is tested.
    const int closed = fclose(file);
    const int reason = errno;
    file = nullptr;
    if (closed != 0) {
      discard();
      error = "cannot write " + name + ": " + ErrnoText(reason);
      return {};
    }
    // Opened anew for reading, after the close has put all the bytes in the file.
    std::shared_ptr<Blob> blob = OpenFileBlob(name, error);
    if (!blob) {
      discard();
      return {};
    }
    return std::make_shared<SpillBlob>(std::move(blob), name);
  } catch (const std::exception&) {
    discard();
    error = "out of memory";
    return {};
  }
}

// Goes by the text each reader gives as its kind, so a change to those names would silently turn
// spilling off.
bool SpillsMembers(const Source& source) {
  return strcmp(source.Kind(), "zip") == 0 || strcmp(source.Kind(), "cab") == 0;
}

// Only the MacBinary guess is left to try past the limit for other containers; a file it took for
// MacBinary too deep is refused, one it did not take stays a plain file.
std::shared_ptr<Source> Bounded(std::shared_ptr<Source> source, int depth, SniffStatus& status, std::string& error) {
  // With the limits above, depth 6 still passes and 7 is refused. The source is already open at
  // this point, so the Opened status has to be replaced as well.
  if (source && depth > kMaxMacBinaryDepth) {
    status = SniffStatus::Failed;
    error = "containers are nested too deeply";
    return {};
  }
  return source;
}

}  // namespace

const char* ContainerName(Container container) {
  switch (container) {
    case Container::Zip: return "zip";
    case Container::Iso9660: return "iso9660";
    case Container::Hfs: return "hfs";
    case Container::MacBinary: return "macbinary";
    case Container::Cab: return "cab";
    case Container::SevenZip: return "7z";
    case Container::Rar: return "rar";
    default: return "none";
  }
}

ArchiveOptions ArchiveOptionsOf(const SniffOptions& options) {
  ArchiveOptions out;
  out.folder = options.spillFolder;
  out.cancel = options.cancel;
  out.note = options.note;
  return out;
}

// Names the first candidate without opening it, so a reader may still reject the blob. cabOffset
// is written just for Cab and otherwise keeps the caller's value. None can mean a plain file or a
// failure, told apart by error.
Container SniffContainer(Blob& blob, const SniffOptions& options, uint64_t& cabOffset, std::string& error) {
  try {
    const Candidates candidates = Classify(blob, options, error);
    if (candidates.kinds.empty()) return Container::None;
    if (candidates.kinds.front() == Container::Cab) cabOffset = candidates.cabOffset;
    return candidates.kinds.front();
  } catch (const std::exception&) {
    error = "out of memory";
    return Container::None;
  }
}

std::shared_ptr<Source> OpenSniffed(std::shared_ptr<Blob> blob, const SniffOptions& options, int depth,
                                    SniffStatus& status, std::string& error) {
  // Set at the start so that each early return below reports a failure.
  status = SniffStatus::Failed;
  try {
    if (!blob) {
      error = "no blob";
      return {};
    }
    std::string local;
    const Candidates candidates = Classify(*blob, options, local);
    // An error during classification ends the attempt even if some kinds were already found, as a
    // cancelled or failed search leaves the list incomplete.
    if (!local.empty()) {
      error = local;
      return {};
    }
    // Recognised containers are refused past depth 5 before any reader runs. A plain file or a
    // MacBinary guess goes on, so that files lying this deep can still be reported as
    // NotContainer.
    if (depth > kMaxDepth && AnyReal(candidates.kinds)) {
      error = "containers are nested too deeply";
      return {};
    }
    return Bounded(OpenCandidates(blob, candidates, options, status, error), depth, status, error);
  } catch (const std::exception&) {
    status = SniffStatus::Failed;
    error = "out of memory";
    return {};
  }
}

std::shared_ptr<Source> OpenSniffed(std::shared_ptr<Blob> blob, const SniffOptions& options, int depth,
                                    std::string& error) {
  SniffStatus status;
  return OpenSniffed(std::move(blob), options, depth, status, error);
}

std::shared_ptr<Source> OpenPathSniffed(const std::string& path, const SniffOptions& options, SniffStatus& status,
                                        std::string& error) {
  status = SniffStatus::Failed;
  try {
    // An error while testing for a folder counts as "not a folder"; opening the path as a file
    // then gives the message.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      std::unique_ptr<Source> folder = OpenFolder(path, options.cancel, error);
      if (!folder) return {};
      status = SniffStatus::Opened;
      return std::shared_ptr<Source>(std::move(folder));
    }
    std::shared_ptr<Blob> blob = OpenFileBlob(path, error);
    if (!blob) return {};
    return OpenSniffed(std::move(blob), options, 0, status, error);
  } catch (const std::exception&) {
    status = SniffStatus::Failed;
    error = "out of memory";
    return {};
  }
}

std::shared_ptr<Source> OpenPathSniffed(const std::string& path, const SniffOptions& options, std::string& error) {
  SniffStatus status;
  return OpenPathSniffed(path, options, status, error);
}

// The kind is judged from the first part alone, since the archive's signature stands at its start.
// A single part is handled like any other blob and may be of any kind; several parts are accepted
// for 7-Zip and RAR only.
std::shared_ptr<Source> OpenVolumesSniffed(const std::vector<std::shared_ptr<Blob>>& parts,
                                           const SniffOptions& options, int depth, SniffStatus& status,
                                           std::string& error) {
  status = SniffStatus::Failed;
  try {
    if (parts.empty() || !parts[0]) {
      error = "no blob";
      return {};
    }
    if (parts.size() == 1) return OpenSniffed(parts[0], options, depth, status, error);
    std::string local;
    const Candidates candidates = Classify(*parts[0], options, local);
    if (!local.empty()) {
      error = local;
      return {};
    }
    if (candidates.kinds.empty() ||
        (candidates.kinds.front() != Container::SevenZip && candidates.kinds.front() != Container::Rar)) {
      status = SniffStatus::NotContainer;
      error = "the first part is not a 7-Zip or RAR archive";
      return {};
    }
    // The stricter limit applies without exception here, as MacBinary cannot reach this point.
    if (depth > kMaxDepth) {
      error = "containers are nested too deeply";
      return {};
    }
    std::unique_ptr<Source> source = OpenArchive(parts, ArchiveOptionsOf(options), error);
    if (!source) return {};
    status = SniffStatus::Opened;
    return std::shared_ptr<Source>(std::move(source));
  } catch (const std::exception&) {
    status = SniffStatus::Failed;
    error = "out of memory";
    return {};
  }
}

std::shared_ptr<Source> OpenEntrySniffed(std::shared_ptr<Source> source, const Entry& entry,
                                         const SniffOptions& options, int depth, SniffStatus& status,
                                         std::string& error) {
  status = SniffStatus::Failed;
  try {
    if (!source) {
      error = "no source";
      return {};
    }
    // Classifying through this blob needs little more than the start of the member, so a member
    // that is no container is not unpacked to disk just to find that out.
    std::shared_ptr<Blob> blob = OpenEntryBlob(source, entry, error, options.cancel);
    if (!blob) return {};
    std::string local;
    const Candidates candidates = Classify(*blob, options, local);
    if (!local.empty()) {
      error = local;
      return {};
    }
    // A mere MacBinary guess does not justify a spill: many ordinary files have zeros in the three
    // places tested.
    const bool worthSpilling = AnyReal(candidates.kinds);
    if (depth > kMaxDepth && worthSpilling) {
      error = "containers are nested too deeply";
      return {};
    }
    // A large zip or cabinet member can only be decoded forward; the nested reader gets a file instead.
    if (depth <= kMaxDepth && worthSpilling && SpillsMembers(*source) && !options.spillFolder.empty() &&
        entry.size > options.spillAbove) {
      // Lets go of the first view of the member before the copy starts. The candidates stay valid,
      // as the file holds the same bytes.
      blob.reset();
      blob = Spill(*source, entry, options.spillFolder, options.cancel, error);
      if (!blob) return {};
    }
    return Bounded(OpenCandidates(blob, candidates, options, status, error), depth, status, error);
  } catch (const std::exception&) {
    status = SniffStatus::Failed;
    error = "out of memory";
    return {};
  }
}

std::shared_ptr<Source> OpenEntrySniffed(std::shared_ptr<Source> source, const Entry& entry,
                                         const SniffOptions& options, int depth, std::string& error) {
  SniffStatus status;
  return OpenEntrySniffed(std::move(source), entry, options, depth, status, error);
}

// Gives a member's bytes for reading at any offset, by the first way that applies: the source's
// own blob, a spill file for a large zip or cabinet member, or the general entry blob. Unlike
// OpenEntrySniffed it does not look at the content, so size alone decides about spilling.
std::shared_ptr<Blob> OpenEntryBlobSpilled(std::shared_ptr<Source> source, const Entry& entry,
                                           const SniffOptions& options, std::string& error) {
  try {
    if (!source) {
      error = "no source";
      return {};
    }
    std::string local;
    if (std::shared_ptr<Blob> own = source->OpenBlob(entry, local)) return own;
    // No blob and no message means that the source has no direct view of this member, and the
    // other ways are tried; a message is a real failure.
    if (!local.empty()) {
      error = local;
      return {};
    }
    if (SpillsMembers(*source) && !options.spillFolder.empty() && entry.size > options.spillAbove) {
      return Spill(*source, entry, options.spillFolder, options.cancel, error);
    }
    return OpenEntryBlob(std::move(source), entry, error, options.cancel);
  } catch (const std::exception&) {
    error = "out of memory";
    return {};
  }
}

}  // namespace kvl::assets
