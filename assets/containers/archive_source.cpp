/*
 * Opens 7z and RAR archives by unpacking every accepted member into a temporary folder first and
 * serving the files from there. OpenArchive makes the folder and hands it to Unpack, which drives
 * libarchive through callbacks over one VolumeCursor per volume, writes numbered files and lists
 * them by member path in an ArchiveSource. The source and each blob opened from it share ownership
 * of the folder, which is deleted when the last of them goes. When Unpack fails, its share ends as
 * well, so a partly filled folder is removed.
 */
#include "assets/containers/archive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>

#include "assets/containers/cancel_point.h"
#include "assets/containers/member_path.h"
#include "assets/containers/source.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {
namespace {

constexpr size_t kBuffer = 1 << 20;
// Disc space that has to stay free on top of what a member needs, 64 MiB.
constexpr uint64_t kSpareSpace = 64ull << 20;
// One below 8 MiB because it is compared with >: a gap of exactly 8 MiB already triggers, and
// kNoteEvery + 1 is the full step.
constexpr uint64_t kNoteEvery = (8ull << 20) - 1;

// Keeps folder names apart when two archives are opened within the same clock tick; atomic, so
// that they may be opened from different threads.
std::atomic<uint32_t> openCounter{0};

// Rounds down: 1572864 bytes give "1".
std::string Megabytes(uint64_t bytes) { return std::to_string(bytes / 1048576); }

// Only an allocation failure is "out of memory"; a file system error says what it was.
std::string ExceptionText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return e.what();
}

// Owns the folder on disc and deletes it with its contents. A failed deletion is ignored, as a
// destructor has no way to report it.
class TempDir {
 public:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An unpacked file; the folder it lies in stays until the file is closed.
class HeldBlob final : public Blob {
 public:
  HeldBlob(std::shared_ptr<TempDir> dir, std::shared_ptr<Blob> file) : dir_(std::move(dir)), file_(std::move(file)) {}
  ~HeldBlob() override { file_.reset(); }
  uint64_t Size() const override { return file_->Size(); }
  int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) override {
    return file_->ReadAt(offset, dest, count, error);
  }

 private:
  std::shared_ptr<TempDir> dir_;  // declared first, so it goes last
  std::shared_ptr<Blob> file_;
};

class BlobStream final : public Stream {
 public:
  explicit BlobStream(std::shared_ptr<Blob> blob) : blob_(std::move(blob)) {}
  uint64_t Size() const override { return blob_->Size(); }
  int64_t Read(void* dest, uint64_t count, std::string& error) override {
    const int64_t r = blob_->ReadAt(position_, dest, count, error);
    // The position moves only by what was really read, so after an error it still stands at the
    // first unread byte.
    if (r > 0) position_ += static_cast<uint64_t>(r);
    return r;
  }

 private:
  std::shared_ptr<Blob> blob_;
  uint64_t position_ = 0;
};

class ArchiveSource final : public Source {
 public:
  ArchiveSource(const char* kind, std::shared_ptr<TempDir> dir) : kind_(kind), dir_(std::move(dir)) {}
  const char* Kind() const override { return kind_; }
  const std::vector<Entry>& Entries() const override { return entries_; }

  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    try {
      // The index counts unpacked files, not entries, so two entries made by a hard link may carry
      // the same one.
      if (entry.index >= files_.size()) {
        error = "no such entry in the archive";
        return {};
      }
      std::shared_ptr<Blob> file = OpenFileBlob(files_[entry.index], error);
      if (!file) return {};
      return std::make_shared<HeldBlob>(dir_, std::move(file));
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      return {};
    }
  }

  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override {
    try {
      std::shared_ptr<Blob> blob = OpenBlob(entry, error);
      if (!blob) return {};
      return std::make_unique<BlobStream>(std::move(blob));
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      return {};
    }
  }

  using Source::refused_;
  const char* kind_;
  std::shared_ptr<TempDir> dir_;
  // Paths in the order of unpacking; the number in each file's name is its index here.
  std::vector<std::string> files_;
  std::vector<Entry> entries_;
};

// Read state of one volume. The buffer belongs to the cursor because the library goes on using the
// bytes after ReadVolume has returned.
struct VolumeCursor {
  std::shared_ptr<Blob> blob;
  uint64_t position = 0;
  std::vector<uint8_t> buffer;
};

// Gives the library the next block of the current volume. A return of 0 ends that volume, and the
// library then moves on to the next one. Exceptions are turned into library errors here, since
// they must not pass through C code.
la_ssize_t ReadVolume(struct archive* a, void* data, const void** out) {
  auto* cursor = static_cast<VolumeCursor*>(data);
  try {
    // Allocated at the first read, so a volume that is never reached costs no buffer.
    if (cursor->buffer.empty()) cursor->buffer.resize(kBuffer);
    std::string error;
    const int64_t r = cursor->blob->ReadAt(cursor->position, cursor->buffer.data(), kBuffer, error);
    if (r < 0) {
      // The text goes through "%s" because it may itself hold percent signs.
      archive_set_error(a, EIO, "%s", error.c_str());
      return -1;
    }
    cursor->position += static_cast<uint64_t>(r);
    *out = cursor->buffer.data();
    return static_cast<la_ssize_t>(r);
  } catch (const std::exception& e) {
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    archive_set_error(a, memory ? ENOMEM : EIO, "%s", ExceptionText(e).c_str());
    return -1;
  }
}

la_int64_t SkipVolume(struct archive*, void* data, la_int64_t request) {
  auto* cursor = static_cast<VolumeCursor*>(data);
  if (request <= 0) return 0;
  const uint64_t size = cursor->blob->Size();
  // Skips no further than the volume's end and reports the real distance: at 900 of 1000 bytes, a
  // request for 500 moves 100.
  const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(request), size - std::min(cursor->position, size));
  cursor->position += skip;
  return static_cast<la_int64_t>(skip);
}

la_int64_t SeekVolume(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* cursor = static_cast<VolumeCursor*>(data);
  const auto size = static_cast<la_int64_t>(cursor->blob->Size());
  // The offset counts from the start for SEEK_SET, from the cursor for SEEK_CUR and from the end
  // otherwise. A target past the end is pulled back to the end; one before the start is an error.
  la_int64_t target = offset;
  if (whence == SEEK_CUR) target = static_cast<la_int64_t>(cursor->position) + offset;
  else if (whence != SEEK_SET) target = size + offset;
  if (target < 0) return ARCHIVE_FATAL;
  cursor->position = static_cast<uint64_t>(std::min(target, size));
  return static_cast<la_int64_t>(cursor->position);
}

int SwitchVolume(struct archive*, void*, void* next) {
  // The library may have read or sought in this volume already, so it begins again at byte 0.
  if (next) static_cast<VolumeCursor*>(next)->position = 0;
  return ARCHIVE_OK;
}

std::string LibError(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "";
}

// The library turns member names into text through the thread's character set, and under the C
// locale (the program never sets one) it cannot: non-ASCII names came back empty. A UTF-8 character
// set is taken for this thread only, while the reader runs.
class Utf8Names {
 public:
  Utf8Names() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      // Systems name their UTF-8 locales differently, so the first one that exists is taken. If
      // none does, the thread's locale stays as it is.
      locale_ = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
      if (locale_) break;
    }
    if (locale_) previous_ = uselocale(locale_);
  }
  ~Utf8Names() {
    if (!locale_) return;
    // The old locale has to be back in place before the other is freed, as a locale in use must
    // not be freed.
    uselocale(previous_);
    freelocale(locale_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t locale_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

// Frees the library's reader on every way out of Unpack.
struct Reader {
  struct archive* a = archive_read_new();
  ~Reader() {
    if (a) archive_read_free(a);
  }
};

// The file's name, from a member name: its UTF-8 form when the library has one.
const char* MemberName(const char* utf8, const char* plain) { return utf8 ? utf8 : plain; }

std::unique_ptr<Source> Unpack(const std::vector<std::shared_ptr<Blob>>& volumes, const ArchiveOptions& options,
                               std::shared_ptr<TempDir> dir, std::string& error) {
  // The library keeps pointers to these cursors, so the vector gets its full size here and must
  // not grow later. Declared before the reader, it also outlives it.
  std::vector<VolumeCursor> cursors(volumes.size());
  for (size_t i = 0; i < volumes.size(); ++i) cursors[i].blob = volumes[i];
  const Utf8Names names;  // outlives the reader
  Reader reader;
  struct archive* a = reader.a;
  if (!a) {
    error = "out of memory";
    return {};
  }
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_set_read_callback(a, ReadVolume);
  archive_read_set_seek_callback(a, SeekVolume);
  archive_read_set_skip_callback(a, SkipVolume);
  archive_read_set_switch_callback(a, SwitchVolume);
  // The first volume is set and the others are appended in the caller's order, which has to be the
  // order of the archive's parts.
  archive_read_set_callback_data(a, &cursors[0]);
  for (size_t i = 1; i < cursors.size(); ++i) archive_read_append_callback_data(a, &cursors[i]);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    error = Explain(LibError(a), false);
    return {};
  }
  std::vector<char> buffer(kBuffer);
  std::unique_ptr<ArchiveSource> source;
  std::map<std::string, size_t> paths;
  auto cancelled = [&] { return CancelRequested(options.cancel); };
  for (;;) {
    if (cancelled()) {
      error = "cancelled";
      return {};
    }
    struct archive_entry* member = nullptr;
    const int result = archive_read_next_header(a, &member);
    if (result == ARCHIVE_EOF) break;
    // Warnings still give a usable header and are let through; only worse results end the
    // unpacking.
    if (result < ARCHIVE_WARN) {
      error = Explain(LibError(a), archive_read_has_encrypted_entries(a) > 0);
      return {};
    }
    // The format is known only once a header has been read, so the source is made at the first
    // member. Anything that is not 7z is RAR here, as no other format is enabled.
    if (!source) {
      const bool sevenZip = (archive_format(a) & 0xFF0000) == ARCHIVE_FORMAT_7ZIP;
      source = std::make_unique<ArchiveSource>(sevenZip ? "7z" : "rar", dir);
    }
    const char* rawName = MemberName(archive_entry_pathname_utf8(member), archive_entry_pathname(member));
    const std::string path = EntryPath(rawName);
    // A member passed over is named in the report, by its raw name when it has no usable one.
    auto refuse = [&](const char* reason) {
      source->refused_.push_back({path.empty() && rawName ? std::string(rawName) : path, reason});
    };
    const char* link = MemberName(archive_entry_hardlink_utf8(member), archive_entry_hardlink(member));
    if (link) {
      // A hard link gets the index of the file it names, without a second copy on disc. The target
      // has to come earlier in the archive, since paths holds only members already handled.
      auto target = paths.find(EntryPath(link));
      if (target != paths.end() && !path.empty()) {
        paths[path] = target->second;
      } else {
        refuse("refused: a link to a file that is not in the archive");
      }
      continue;
    }
    const auto type = archive_entry_filetype(member);
    if (type == AE_IFDIR) continue;
    if (type == AE_IFLNK) {
      refuse("refused: a symbolic link");
      continue;
    }
    if (type != AE_IFREG) {
      refuse("refused: not an ordinary file");
      continue;
    }
    if (path.empty()) {
      refuse(rawName && *rawName ? "refused: a name that leaves its folder" : "refused: a name that cannot be read");
      continue;
    }
    // One encrypted member fails the whole archive instead of being passed over.
    if (archive_entry_is_encrypted(member)) {
      error = Explain("", true);
      return {};
    }
    const bool sized = archive_entry_size_is_set(member) && archive_entry_size(member) >= 0;
    const uint64_t stated = sized ? static_cast<uint64_t>(archive_entry_size(member)) : 0;
    std::error_code spaceError;
    const std::filesystem::space_info space = std::filesystem::space(dir->path(), spaceError);
    if (spaceError) {
      error = "cannot check the free space in " + options.folder;
      return {};
    }
    // Checked anew for each member, because the ones before it have used up space. A stated 100
    // MiB needs 164 MiB free; a member without a stated size needs the 64 MiB reserve.
    if (space.available < stated + kSpareSpace) {
      error = "not enough free space in " + options.folder + ": " + Megabytes(stated + kSpareSpace) +
              " MB are needed to unpack " + path;
      return {};
    }
    // Files are named by number, so a member's name never becomes a path on disc: the first is
    // 0.tmp.
    const std::string name = dir->path() + "/" + std::to_string(source->files_.size()) + ".tmp";
    FILE* file = OpenNewStream(name);
    if (!file) {
      error = "cannot create " + name + ": " + ErrnoText(errno);
      return {};
    }
    source->files_.push_back(name);
    if (options.note) options.note("unpacking " + path);
    uint64_t unpacked = 0;
    uint64_t lastNote = 0;
    // Unpacked bytes the free space is known to hold: the stated size, or for a member that states none
    // its first 8 MiB, as the reserve checked above allows.
    uint64_t spaceChecked = sized ? stated : kNoteEvery + 1;
    for (;;) {
      // Asked again for each block, so a large member can be stopped halfway.
      if (cancelled()) {
        fclose(file);
        error = "cancelled";
        return {};
      }
      const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        fclose(file);
        error = Explain(LibError(a), archive_entry_is_encrypted(member));
        return {};
      }
      // A member never grows past the size it states: the library would otherwise go on for as long
      // as a damaged or crafted member gives data. One whose size is not stated is held to the free
      // space, looked at again every 8 MiB, so that the disc is never filled.
      if (sized && unpacked + static_cast<uint64_t>(n) > stated) {
        fclose(file);
        // Worded as Explain words a damaged archive, without its sorting by words a member's name may hold.
        error = "this archive is damaged or incomplete (" + path + " unpacks to more than the " +
                std::to_string(stated) + " bytes it states). Download it again, or unpack it and drop the files "
                "instead.";
        return {};
      }
      // With reads of 1 MiB, the first eight pass. The ninth would make 9 MiB, so 72 MiB have to
      // be free, and the mark moves from 8 to 16 MiB.
      if (!sized && unpacked + static_cast<uint64_t>(n) > spaceChecked) {
        const std::filesystem::space_info room = std::filesystem::space(dir->path(), spaceError);
        if (spaceError || room.available < kNoteEvery + 1 + kSpareSpace) {
          fclose(file);
          error = spaceError ? "cannot check the free space in " + options.folder
                             : "not enough free space in " + options.folder + ": more than " +
                                   Megabytes(unpacked + kNoteEvery + 1 + kSpareSpace) + " MB are needed to unpack " +
                                   path;
          return {};
        }
        spaceChecked = unpacked + kNoteEvery + 1;
      }
      if (fwrite(buffer.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
        // Saved first, because fclose may change errno.
        const int reason = errno;
        fclose(file);
        error = "cannot write " + name + ": " + ErrnoText(reason);
        return {};
      }
      unpacked += static_cast<uint64_t>(n);
      if (options.note && unpacked - lastNote > kNoteEvery) {
        lastNote = unpacked;
        options.note("unpacking " + path + " (" + Megabytes(unpacked) +
                     (stated ? " of " + Megabytes(stated) : std::string()) + " MB)");
      }
    }
    // fclose writes out what is still buffered, so a full disc may show up only here.
    if (fclose(file) != 0) {
      error = "cannot write " + name + ": " + ErrnoText(errno);
      return {};
    }
    // Set only after the file is complete. A later member with the same path takes the entry over,
    // and the earlier file stays on disc without that name.
    paths[path] = source->files_.size() - 1;
  }
  // An archive without members never reached the line that makes the source; it opens as an empty
  // one.
  if (!source) return std::make_unique<ArchiveSource>("7z", dir);
  // The entries come out sorted by path, because the map is ordered.
  for (const auto& [path, index] : paths) {
    std::error_code sizeError;
    // Measured on disc, since a member may have stated no size.
    const uintmax_t size = std::filesystem::file_size(source->files_[index], sizeError);
    if (sizeError) {
      error = "cannot read back " + source->files_[index];
      return {};
    }
    Entry entry;
    entry.path = path;
    entry.size = size;
    entry.index = index;
    source->entries_.push_back(std::move(entry));
  }
  return source;
}

}  // namespace

// Turns a member name into a relative path with forward slashes. Empty, "." and ".." parts are
// dropped, not resolved: "a\..\b" is joined as "a/b", and "../.." leaves nothing. Null gives an
// empty path.
std::string EntryPath(const char* name) {
  if (!name) return {};
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string kept;
  size_t start = 0;
  // The <= gives the part behind the last slash its turn as well; for a name that ends in a slash
  // this part is empty and is dropped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") kept += (kept.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return TidyMemberPath(kept);
}

// Only text is lowered, and only its ASCII letters, so word has to be given in lower case.
bool Contains(const std::string& text, const char* word) {
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.find(word) != std::string::npos;
}

// Sorts a library message into one of three causes and adds what the user can do. The password
// test comes first, so a message that also says "unsupported" still counts as a password problem;
// whatever matches nothing is called damaged.
std::string Explain(const std::string& m, bool encrypted) {
  const std::string d = m.empty() ? "" : " (" + m + ")";
  if (encrypted || Contains(m, "encrypt") || Contains(m, "passphrase") || Contains(m, "password")) {
    return "this archive is protected by a password, which this program cannot open" + d +
           ". Unpack it with its password and drop the files instead.";
  }
  if (Contains(m, "unsupported") || Contains(m, "not supported") || Contains(m, "no support")) {
    return "this archive uses a compression method this program cannot read" + d +
           ". Unpack it with 7-Zip or WinRAR and drop the files instead.";
  }
  return "this archive is damaged or incomplete" + d + ". Download it again, or unpack it and drop the files instead.";
}

std::unique_ptr<Source> OpenArchive(const std::vector<std::shared_ptr<Blob>>& volumes, const ArchiveOptions& options,
                                    std::string& error) {
  try {
    // Every volume is read by the library's callbacks, so an empty one later in the list is refused too.
    if (volumes.empty() || std::find(volumes.begin(), volumes.end(), nullptr) != volumes.end()) {
      error = "no archive";
      return {};
    }
    if (options.folder.empty()) {
      error = "there is no folder to unpack the archive into";
      return {};
    }
    const uint32_t count = openCounter.fetch_add(1);
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string path = options.folder + "/kvl-archive-" + std::to_string(clock) + "-" + std::to_string(count);
    std::error_code made;
    // create_directories returns false without an error when the folder already exists. That
    // counts as a failure too, so that two archives never share a folder.
    const bool created = std::filesystem::create_directories(path, made);
    if (!created || made) {
      error = "cannot create " + path + (made ? ": " + made.message() : std::string());
      return {};
    }
    // Made only after the folder was created here, as its destructor deletes whatever lies at the
    // path.
    auto dir = std::make_shared<TempDir>(path);
    return Unpack(volumes, options, std::move(dir), error);
  } catch (const std::exception& e) {
    error = ExceptionText(e);
    return {};
  }
}

}  // namespace kvl::assets
