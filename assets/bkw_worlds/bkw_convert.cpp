/*
 * Converts the sibling game's disc into world data under assets/bkw, and keeps bonus-disk files
 * there for later runs. A run indexes the level files by lower-case path, takes a lock, has the
 * injected steps build everything in a fresh staging folder, swaps the result in by rename, then
 * writes the report and, last, the stamp. One Log goes through the steps and gathers counts,
 * written files, held bytes and the cancel flag. Helpers report trouble by throwing, which the
 * conversion and the bonus-disk store turn into false with a message.
 */
#include "assets/bkw_worlds/bkw_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "assets/bkw_land/bkw_islands.h"
#include "assets/bkw_worlds/bkw_sprites.h"
#include "assets/bkw_worlds/bkw_world.h"
#include "assets/containers/cancel_point.h"
#include "assets/containers/folder_source.h"
#include "assets/containers/source.h"
#include "assets/files/file_lock.h"
#include "base/errno_text.h"
#include "base/new_file.h"
#include "base/small_file.h"

namespace kvl::assets {

namespace fs = std::filesystem;
using namespace bkw;

namespace {

// 256 MiB, the cap on one entry read from a source and on one file read whole from disk, so a bad
// size cannot claim memory without bound.
constexpr uint64_t kLargestEntry = 268435456;
const char kFailed[] = "Rollmark AKA Brackwell conversion failed: ";
const char kStampName[] = "Rollmark AKA Brackwell converter stamp";
const char kNoBank[] = "no Data/Language/English or American with OBJECT_NAMES.str and MBToUni.dat";

// compare cuts the range to the text's length, so a text shorter than head is unequal rather than
// an error.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Looks at the link itself, so a link whose target is gone still counts as present. Any error
// reads as absent.
bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool IsFileEntry(const Entry& e) { return e.kind == EntryKind::Data && !e.unreadable; }


// Makes each missing folder of relative below base; false when one of them is a link or no folder.
bool MakeFolders(const fs::path& base, const std::string& relative) {
  fs::path at = base;
  size_t start = 0;
  // For "a/b" this makes a, then a/b. An empty relative makes nothing and succeeds, which is the
  // case for a name without a folder.
  while (start < relative.size()) {
    const size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    at /= part;
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // EEXIST does not say what is there. lstat does not follow a link, so a link to a folder is
    // refused too and nothing gets written outside base.
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;  // a link or a file in a folder's place
      return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

// ---- Conversion error, log and world table

void Fail(const std::string& message) { throw BkwConversionError(message); }

// Throws a type of its own, so that ConvertBkwWith can tell a cancel from a failure and give the
// cancel message without the failure prefix.
void StopIfCancelled(const Log& log) {
  if (CancelRequested(log.cancel)) throw BkwCancelled();
}

const std::array<WorldSpec, 3> kWorlds = {{
    {"arabian", 5000, "jungle", "Sultan Sands", 5},
    {"water", 6000, "hallow", "Frost Reach", 3},
    {"science", 7000, "space", "Realm of Gears", 1},
}};

// In order of preference: the first of these that has a data/lobby.wad is used, and the later ones
// are not tried even when that wad cannot be read.
const std::array<std::string, 4> kGameFolders = {"eur/Korvo Data", "us/Korvo Data", "eur-pc/Korvo Data",
                                                 "us-pc/Korvo Data"};

// ---- Workspace

const Entry* Levels::find(const std::string& key) const {
  // A binary search, so sort() must have run after the last entry was added. Keys are lower case,
  // and so must the key asked for be. Of equal keys the first is returned.
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const auto& pair, const std::string& k) { return pair.first < k; });
  return it != entries.end() && it->first == key ? it->second : nullptr;
}

// Keys with a common prefix lie side by side once sorted, so the walk starts at the first and
// stops at the first key without it. With prefix "a/", the key "a/x.wad" comes out as "x.wad".
// Needs sort() first; the result stays in key order.
LevelPairs Levels::under(const std::string& prefix) const {
  LevelPairs out;
  auto it = std::lower_bound(entries.begin(), entries.end(), prefix,
                             [](const auto& pair, const std::string& k) { return pair.first < k; });
  for (; it != entries.end() && StartsWith(it->first, prefix); ++it) {
    out.emplace_back(it->first.substr(prefix.size()), it->second);
  }
  return out;
}

// Needs source to be set and to own the entry. Failure is thrown, so a returned vector is the
// complete entry; an empty one means an empty entry.
std::vector<uint8_t> Levels::read(const Entry& entry) const {
  std::string message;
  std::unique_ptr<Stream> stream = source->Open(entry, message);
  if (!stream) Fail("cannot open " + entry.path + ": " + message);
  std::vector<uint8_t> bytes;
  if (!ReadAll(*stream, kLargestEntry, bytes, message)) Fail("cannot read " + entry.path + ": " + message);
  return bytes;
}

// Paths that differ only in case share one key. The stable sort keeps them in the order they were
// added, so which one find() returns does not vary between runs.
void Levels::sort() {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Compares with the room left instead of adding first, so a huge size cannot wrap around. With a
// limit of 100 and 60 held, 40 passes and 41 fails. This relies on worldBytes not being above the
// limit, which the check itself keeps.
void HoldWorldBytes(Log& log, const std::string& path, uint64_t bytes) {
  if (bytes > kMostWorldBytes - log.worldBytes) {
    Fail(path + ": the world's files would hold more than " + std::to_string(kMostWorldBytes) +
         " bytes in memory");
  }
  log.worldBytes += bytes;
}

// The unpacked size is charged to the world's budget before ReadBkwWad runs, so a world that is
// too large is stopped before its memory is claimed.
std::vector<BkwWadMember> ReadWorldWad(const Levels& levels, const Entry& entry, Log& log) {
  const std::vector<uint8_t> bytes = levels.read(entry);
  const uint64_t held = BkwWadHeldBytes(bytes);
  // A wad too large on its own is refused as such by the reader, before it unpacks anything.
  if (held <= kMostWadBytes) HoldWorldBytes(log, entry.path, held);
  std::vector<BkwWadMember> members;
  std::string error;
  if (!ReadBkwWad(bytes, members, error)) Fail(entry.path + ": " + error);
  return members;
}

// Each file written here is also recorded in the log, and ConvertBkwWith checks that record before
// it publishes. A step that wrote past this method would escape the name check, the counts and
// that last check.
void Writer::file(const std::string& name, const std::vector<uint8_t>& bytes) const {
  StopIfCancelled(log);
  // Checked before any folder is made, so a refused name leaves nothing behind.
  if (!bkw::SafeRelativeName(name)) Fail(name + ": not a name the converter writes");
  fs::create_directories(root);
  if (!MakeFolders(root, Dir(name))) {
    throw fs::filesystem_error("cannot create the folder of " + name, root / Dir(name),
                               std::error_code(errno == 0 ? ENOTDIR : errno, std::generic_category()));
  }
  const fs::path target = root / name;
  // A symbolic link there is refused; a hard link is replaced, so another file is never written
  // through it.
  const int fd = kvl::OpenReplacedFile(target.string(), O_WRONLY);
  if (fd < 0) Fail("cannot create " + name + ": " + ErrnoText(errno));
  if (!WriteAndClose(fd, bytes.data(), bytes.size())) Fail("cannot write " + name + ": " + ErrnoText(errno));
  // Counted after the close has succeeded, so the log holds complete files and no half-written
  // ones.
  ++log.filesWritten;
  log.bytesWritten += bytes.size();
  log.written.push_back(target);
}

void Writer::text(const std::string& name, const std::string& text) const {
  file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Matches one path part at a time without regard to case. An empty path means not found, and so
// does an unreadable folder on the way. Of names that differ only in case the first one listed is
// taken, with no going back to try the other.
fs::path FindNoCase(const fs::path& folder, const std::string& relative) {
  fs::path at = folder;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string part =
        Lower(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    // An empty relative, a doubled slash or a trailing slash ends here as not found.
    if (part.empty()) return {};
    std::error_code ec;
    fs::path found;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      if (Lower(it->path().filename().string()) == part) {
        found = it->path();
        break;
      }
    }
    if (found.empty()) return {};
    at = found;
    if (slash == std::string::npos) return at;
    start = slash + 1;
  }
}

// Removes a tree from the leaves up. The status is that of the path itself, so a link is removed
// and what it points to is left alone. A failed remove is ignored, but a folder that cannot be
// listed throws, so callers that must not throw need a catch.
void ClearTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return;
  if (fs::is_directory(status)) {
    // The listing is finished before anything is deleted, since changing a folder during iteration
    // may or may not show in the iterator.
    std::vector<fs::path> children;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) children.push_back(entry.path());
    for (const fs::path& child : children) ClearTree(child);
  }
  fs::remove(path, ec);
}

// Reads as many bytes as the file had when it was opened. On false the vector is empty, so no
// caller sees part of a file; an empty file succeeds with no bytes.
bool ReadWhole(const fs::path& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // Opened without waiting, so a pipe or a device in a file's place is refused rather than waited
  // for or read without end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the type and size belong to the very file that
  // is read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a file";
    ::close(fd);
    return false;
  }
  if (uint64_t(st.st_size) > kLargestEntry) {
    error = "larger than " + std::to_string(kLargestEntry) + " bytes";
    ::close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A signal can interrupt a read before any data arrives; that is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Kept before close, which may change errno.
  const int reason = errno;
  ::close(fd);
  // Reached when a read failed or when the file became shorter after its size was taken.
  if (done != bytes.size()) {
    error = done < bytes.size() && reason != 0 ? ErrnoText(reason) : "read error";
    bytes.clear();
    return false;
  }
  return true;
}

// A missing, unreadable or empty file all give an empty text, so FindNoCase's result can be passed
// in without a check.
std::string ReadText(const fs::path& path) {
  if (path.empty()) return {};
  std::vector<uint8_t> bytes;
  std::string ignored;
  if (!ReadWhole(path, bytes, ignored)) return {};
  return std::string(bytes.begin(), bytes.end());
}

std::map<int32_t, std::map<std::string, int32_t>> SamIndexed(const std::string& text, const std::string& name) {
  std::map<int32_t, std::map<std::string, int32_t>> out;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    // The last line may lack a newline; lineStart then ends up past the text and the loop stops.
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;

    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, name.size(), name) != 0) continue;
    p += name.size();
    // The bracket must follow at once, so "Tiers[2]" does not match the name "Tier".
    if (p >= line.size() || line[p] != '[') continue;
    const size_t close = line.find(']', p + 1);
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '.') continue;
    const std::string indexText = line.substr(p + 1, close - p - 1);
    if (indexText.empty() || indexText.find_first_not_of("0123456789") != std::string::npos) continue;
    int64_t index = 0;
    bool fits = true;
    for (char c : indexText) {
      index = index * 10 + (c - '0');
      // Tested after each digit, so the 64-bit sum cannot overflow however many digits there are.
      // 2147483647 is taken and 2147483648 is skipped.
      if (index > INT32_MAX) {
        fits = false;  // no index of the format is that long
        break;
      }
    }
    if (!fits) continue;
    const size_t fieldStart = close + 2;
    const size_t fieldEnd = line.find_first_of(" \t\r", fieldStart);
    // The field ends at white space. A line that stops right after the field has no value and is
    // skipped.
    if (fieldEnd == std::string::npos) continue;
    const std::string field = line.substr(fieldStart, fieldEnd - fieldStart);
    const size_t valueStart = line.find_first_not_of(" \t", fieldEnd + 1);
    if (valueStart == std::string::npos) continue;
    const char* begin = line.c_str() + valueStart;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    // strtol leaves end at begin when it finds no number, so a text value is skipped instead of
    // being stored as 0.
    if (end == begin) continue;
    // A repeated index and field overwrites the earlier one, so the last line wins.
    out[static_cast<int32_t>(index)][field] = static_cast<int32_t>(value);
  }
  return out;
}

// ---- Converted items

const BkwWadMember* ItemSam(const Item& item) {
  // The file must bear the item's own name, in any case: item "Foo" matches "foo.SAM". The pointer
  // goes into item.members and ends with that vector's contents.
  const std::string wanted = Lower(item.name) + ".sam";
  for (const BkwWadMember& member : item.members) {
    if (Lower(member.name) == wanted) return &member;
  }
  return nullptr;
}

std::string FolderSamText(const ItemFolderMap& folders, const std::string& gameFolder) {
  // The slash keeps folder "shop" from matching "shops/x". Of several entries below the folder the
  // first in key order is used.
  const std::string prefix = gameFolder + "/";
  const auto it = folders.lower_bound(prefix);
  if (it == folders.end() || !StartsWith(it->first, prefix)) return {};
  return std::string(it->second.begin(), it->second.end());
}

// A missing statement and a stated 0 look the same to the caller.
int32_t UiType(const std::string& samText) {
  int32_t type = 0;
  return BkwSamInteger(samText, "Info", "WhichUIType", type) ? type : 0;
}

// Adds a RipOffOK line when the shop's starting price is too high for the value it would otherwise
// have. Returns the value that was too low, or -1 when nothing was added; required is set in both
// cases.
int32_t RaiseShopRipOffOK(const std::string& itemText, const std::string& folderText, BkwSamOptions& options,
                          int32_t& required) {
  // Each field is looked up on its own, so the price may come from the item and the cost from its
  // folder.
  auto usage = [&](const std::string& field, int32_t& value) {
    return BkwSamInteger(itemText, "UsageInfo", field, value) || BkwSamInteger(folderText, "UsageInfo", field, value);
  };
  int32_t price = 0, cost = 0;
  required = 100;
  if (usage("InitPricePerUse", price) && usage("InitCostOfGoods", cost) && price >= 1 && cost >= 1) {
    // The price as a percentage of three quarters of the cost, rounded up. Price 30 and cost 10
    // give (12000 + 29) / 30 = 400, so required becomes 300. Price 10 and cost 10 give 134, an
    // excess of 34, and required stays at 100.
    const int64_t r = (400 * int64_t(price) + 3 * int64_t(cost) - 1) / (3 * int64_t(cost));
    // 100 is the floor. A large price over a cost of 1 exceeds 32 bits, hence the 64-bit sums and
    // the cut to INT32_MAX.
    if (r - 100 > 100) required = static_cast<int32_t>(std::min<int64_t>(r - 100, INT32_MAX));
  }
  // The item's own statement counts at any value, even below 100. The folder's counts from 100 up,
  // and with neither of them 100 stands.
  int32_t current = 100;
  int32_t stated = 0;
  if (BkwSamInteger(itemText, "UsageInfo", "RipOffOK", stated)) {
    current = stated;
  } else if (BkwSamInteger(folderText, "UsageInfo", "RipOffOK", stated) && stated >= 100) {
    current = stated;
  }
  if (current >= required) return -1;
  options.extraLines.push_back("UsageInfo.RipOffOK\t\t\t" + std::to_string(required));
  return current;
}

// Gives items new ids in list order and records copy id to new id in ids. With firstId 5000, the
// copy ids 1600, 1700, 1701 become 1600, 5000, 5010. An item left out uses up no number, and a
// change in the order of items changes their ids.
void AssignIds(std::vector<Item>& items, int32_t firstId, BkwIdMap& ids, Log& log) {
  int32_t counter = firstId;
  std::vector<Item> kept;
  for (Item& item : items) {
    const BkwWadMember* sam = ItemSam(item);
    int32_t copyId = 0;
    if (sam == nullptr || !BkwSamInteger(std::string(sam->bytes.begin(), sam->bytes.end()), "Info", "Id", copyId)) {
      log.text << "    left out: " << item.folder << "/" << item.name << " (no " << item.name
               << ".sam with an Info.Id)\n";
      ++log.itemsLeftOut;
      if (item.fromAddOn) log.addOnLeftOut.push_back(item.name + ": no " + item.name + ".sam with an Info.Id");
      continue;
    }
    item.copyId = copyId;
    // ids may already hold entries from before this call, and they count as used too. The item
    // that came first keeps the id.
    if (ids.count(copyId) != 0) {
      log.text << "    left out: " << item.folder << "/" << item.name << " (Info.Id " << copyId << " used twice)\n";
      ++log.itemsLeftOut;
      if (item.fromAddOn) {
        log.addOnLeftOut.push_back(item.name + ": its Info.Id " + std::to_string(copyId) + " is the copy's");
      }
      continue;
    }
    // These two keep their own id and do not advance the counter.
    if (copyId == 1600 || copyId == 1605) {
      item.id = copyId;
    } else {
      item.id = counter;
      counter += 10;
    }
    ids[copyId] = item.id;
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
  // Checked after the drops, so items left out do not count toward the limit.
  if (items.size() > size_t(kMostItemsAWorld)) {
    Fail("more items than the game holds (" + std::to_string(items.size()) + ")");
  }
}

// ---- Converter stamp and add-on store

fs::path BkwConverterStampPath(const fs::path& root) { return root / "assets" / "bkw" / "converter.txt"; }

// Beside assets/bkw/data and not inside it, so replacing the converted worlds leaves the kept
// files in place.
fs::path BkwAddOnFolder(const fs::path& root) { return root / "assets" / "bkw" / "bonus"; }

// Gives 0 for a missing, unreadable or malformed stamp. The first line must be a number with
// nothing but white space after it: "12 " reads as 12, "12a" as 0.
int32_t ReadBkwConverterStamp(const fs::path& root) {
  // A regular file of at most 1 MiB: a pipe or a device linked in its place is not waited on or read
  // without end.
  constexpr uint64_t kStampBytes = 1 << 20;
  std::string text;
  if (!kvl::ReadFileUpTo(BkwConverterStampPath(root).string(), kStampBytes, text)) return 0;
  const std::string line = text.substr(0, text.find('\n'));
  if (line.empty()) return 0;
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0) return 0;
  if (line.find_first_not_of(" \t\r", digits) != std::string::npos) return 0;
  // Nine digits are at most 999999999, which fits int32_t, so stol cannot throw and the cast loses
  // nothing.
  if (digits > 9) return 0;
  return static_cast<int32_t>(std::stol(line.substr(0, digits)));
}

bool WriteBkwConverterStamp(const fs::path& root, std::string& error) {
  const fs::path stamp = BkwConverterStampPath(root);
  if (IsLink(stamp)) {
    error = std::string(kStampName) + " is a symbolic link";
    return false;
  }
  try {
    fs::create_directories(stamp.parent_path());
    // Written beside the stamp and renamed over it, so a reader finds the old stamp or the new one
    // and no partial one.
    fs::path part = stamp;
    part += ".part";
    const std::string text = std::to_string(kConverterVersion) + "\n";
    if (!WriteNoFollow(part, text.data(), text.size())) {
      error = std::string("cannot write the ") + kStampName;
      return false;
    }
    fs::rename(part, stamp);
  } catch (const std::exception& e) {
    error = std::string("cannot write the ") + kStampName + ": " + e.what();
    return false;
  }
  return true;
}

// Report writes this line and BkwAddOnConverted looks for it letter by letter. After a change in
// the wording, reports already on disk no longer match and their add-ons count as not converted.
std::string AddOnFileLine(const std::string& path, uint64_t size) {
  return "add-on file: " + path + " (" + std::to_string(size) + " bytes)";
}

namespace {

// Why a bonus-disk file is not kept, or empty when its name passes.
bool BadAddOnName(const std::string& rel) {
  // True means the name is refused. The length and character tests look at the last part of the
  // path; the folders before it are covered by the check at the end.
  const std::string name = Base(rel);
  if (name.empty() || name[0] == '.' || name.size() > 128) return true;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters, and those that Windows does not allow in file names.
    if (u < 32 || u == 127 || std::strchr("\\/:*?\"<>|", c) != nullptr) return true;
  }
  // Windows drops a trailing dot or space, so such a name would not be found again as written.
  if (name.back() == '.' || name.back() == ' ') return true;
  // Folders are joined below the add-on folder as well, so they must keep inside it.
  return !bkw::SafeRelativeName(rel);
}

bool SameFile(const fs::path& target, const std::vector<uint8_t>& bytes) {
  struct stat st {};
  // lstat makes a link count as different, and comparing sizes first avoids reading a file that
  // cannot match.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != bytes.size()) {
    return false;
  }
  std::vector<uint8_t> stored;
  std::string ignored;
  return ReadWhole(target, stored, ignored) && stored == bytes;
}

}  // namespace

// Works file by file: on failure or cancel the files already renamed stay, and the lists in store
// tell what was done so far. A repeated run finds those files unchanged and goes on with the rest.
bool StoreBkwAddOn(const BkwDisc& disc, const fs::path& root, BkwAddOnStore& store, std::string& error,
                   const std::atomic<bool>* cancel) {
  store = BkwAddOnStore();
  try {
    if (!disc.source) Fail("the Rollmark Bonus Disk has no source");
    const fs::path folder = BkwAddOnFolder(root);
    // Checks the add-on folder and each folder above it up to root, which is itself left out. The
    // break ends the walk at the top of the file system when root is not met on the way.
    for (fs::path at = folder; !at.empty() && at != root; at = at.parent_path()) {
      if (IsLink(at)) Fail("the add-on folder is a symbolic link");
      if (at == at.parent_path()) break;
    }
    Levels reader;
    reader.source = disc.source.get();
    for (const Entry& entry : disc.source->Entries()) {
      if (CancelRequested(cancel)) throw BkwCancelled();
      if (!IsFileEntry(entry) || !StartsWith(entry.path, "Data/")) continue;
      // Drops the five characters of "Data/". The spelling of the rest is kept for the stored
      // name, while the tests below use the lower-case form.
      const std::string rel = entry.path.substr(5);
      const std::string low = Lower(rel);
      const std::string name = Base(rel);
      const bool coaster = StartsWith(low, "my coasters/") && EndsWith(low, ".cos");
      const bool wad = StartsWith(low, "levels/") && EndsWith(low, ".wad");
      if (!coaster && !wad) continue;
      std::string reason;
      std::vector<uint8_t> bytes;
      if (BadAddOnName(rel)) {
        reason = "a file name the launcher does not write";
      } else if (entry.size == 0) {
        reason = "an empty file";
      } else if (entry.size > kLargestEntry) {
        reason = "too big";
      } else {
        bytes = reader.read(entry);
      }
      // The wad is opened now to apply the demand AssignIds makes later, a .sam of the item's name
      // with an Info.Id, so a file that could not become an item is refused with a reason instead
      // of being kept.
      if (reason.empty() && wad) {
        std::vector<BkwWadMember> members;
        std::string message;
        if (!ReadBkwWad(bytes, members, message)) {
          reason = "not a wad the converter reads: " + message;
        } else {
          Item item;
          // Takes off ".wad"; ItemSam needs the bare name.
          item.name = name.substr(0, name.size() - 4);
          item.members = std::move(members);
          const BkwWadMember* sam = ItemSam(item);
          int32_t id = 0;
          if (sam == nullptr || !BkwSamInteger(std::string(sam->bytes.begin(), sam->bytes.end()), "Info", "Id", id)) {
            reason = "no " + item.name + ".sam with an Info.Id";
          }
        }
      }
      if (!reason.empty()) {
        store.refused.push_back(rel + ": " + reason);
        continue;
      }
      const fs::path target = folder / "Data" / rel;
      if (SameFile(target, bytes)) {
        store.unchanged.push_back(rel);
        continue;
      }
      fs::create_directories(folder);
      // Looked at again because the folder may not have existed at the first check.
      if (IsLink(folder)) Fail("the add-on folder is a symbolic link");
      // ListAddOn skips names that end in .part, so what an interrupted write leaves here is not
      // taken for an add-on file.
      fs::path part = target;
      part += ".part";
      if (!MakeFolders(folder, "Data/" + Dir(rel)) || !WriteNoFollow(part, bytes.data(), bytes.size())) {
        Fail("cannot write " + rel + ": " + ErrnoText(errno));
      }
      fs::rename(part, target);
      store.written.push_back(rel);
    }
  } catch (const BkwCancelled&) {
    error = kBkwCancelled;
    return false;
  } catch (const std::exception& e) {
    error = std::string("the Rollmark Bonus Disk could not be kept: ") + e.what();
    return false;
  }
  return true;
}

// ---- Conversion driver

AddOnFiles ListAddOn(const fs::path& root, const std::atomic<bool>* cancel) {
  // The entry pointers in files belong to listing.source, so the listing must outlive any Levels
  // filled from it.
  AddOnFiles listing;
  const fs::path folder = BkwAddOnFolder(root);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  // No add-on folder is the normal case without a bonus disk, and gives an empty listing rather
  // than an error.
  if (ec || !fs::is_directory(status)) return listing;
  std::string message;
  listing.source = OpenFolder(folder.string(), cancel, message);
  // Asked before the failure below, since a cancel also makes the opening come back without a
  // source.
  if (!listing.source && cancel != nullptr && cancel->load()) throw BkwCancelled();
  if (!listing.source) Fail("cannot read the add-on folder: " + message);
  for (const Entry& entry : listing.source->Entries()) {
    if (IsFileEntry(entry) && !EndsWith(entry.path, ".part")) listing.files.emplace_back(entry.path, &entry);
  }
  // Sorted so that the report and the order of items do not depend on how the folder happens to be
  // listed.
  std::sort(listing.files.begin(), listing.files.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return listing;
}

BkwConvertSteps DefaultBkwSteps() {
  BkwConvertSteps steps;
  steps.world = ConvertWorld;
  steps.sprites = ConvertSprites;
  steps.islands = BuildBkwIslands;
  // The steady clock is not moved by changes to the system time, so the difference of two readings
  // is true elapsed time.
  steps.nanoseconds = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  return steps;
}

namespace {

// Tries the English and then the American bank; true with the bank when one is the object names.
bool ReadNamesBank(const BkwDisc& disc, Log& log, BkwStrings& bank) {
  // A missing, damaged or unknown bank is no failure: the next language is tried, and the last
  // reason ends up in the log. An entry that cannot be read at all does throw. On false the bank
  // may still hold strings that were refused, so callers must go by the return value.
  Levels reader;
  reader.source = disc.source.get();
  std::string note = kNoBank;
  for (const char* language : {"english", "american"}) {
    const std::string folder = Lower(disc.root) + "data/language/" + language + "/";
    const Entry* names = nullptr;
    const Entry* map = nullptr;
    for (const Entry& entry : disc.source->Entries()) {
      StopIfCancelled(log);
      if (!IsFileEntry(entry)) continue;
      const std::string low = Lower(entry.path);
      if (low == folder + "object_names.str") names = &entry;
      if (low == folder + "mbtouni.dat") map = &entry;
    }
    // Both are needed, as the bank holds codes that mean nothing without the character map.
    if (names == nullptr || map == nullptr) continue;
    const std::vector<uint8_t> mapBytes = reader.read(*map);
    const std::vector<uint8_t> bankBytes = reader.read(*names);
    std::string reason;
    if (!DecodeBkwStrings(bankBytes, mapBytes, bank, reason)) {
      note = names->path + ": " + reason;
      continue;
    }
    if (!IsBkwObjectNames(bank, reason)) {
      note = names->path + " is not the object names bank the converter knows: " + reason;
      continue;
    }
    log.text << "names: " << names->path << " (" << bank.strings.size() << " strings)\n";
    return true;
  }
  log.text << "names: the items' own working names in title case (" << note << ")\n";
  return false;
}

// Moves the staged worlds over the converted ones, keeping the old ones aside until the new are in place.
void MoveIntoPlace(const fs::path& root, const fs::path& staging) {
  const fs::path bkw = root / "assets" / "bkw";
  const fs::path target = bkw / "data";
  const fs::path previous = bkw / ".bkw-previous-data";
  const fs::path staged = staging / "data";
  if (IsLink(target)) Fail("the converted worlds folder is a symbolic link");
  fs::create_directories(bkw);
  // A folder left here comes from a run that stopped midway. Without a target it is the one set of
  // old worlds left, so it goes back; with a target the swap had been made and it is leftover.
  if (Present(previous)) {
    if (!Present(target)) {
      fs::rename(previous, target);
    } else {
      ClearTree(previous);
    }
    // ClearTree ignores failed removes, and the rename below needs this name to be free.
    if (Present(previous)) Fail("the previous converted worlds need recovery");
  }
  if (!Present(target)) {
    fs::rename(staged, target);
  } else {
    // A rename cannot replace a folder that has files in it, so the old worlds step aside first.
    fs::rename(target, previous);
    std::error_code ec;
    fs::rename(staged, target, ec);
    if (ec) {
      // Puts the old worlds back, so a failed swap leaves the game with what it had.
      fs::rename(previous, target);
      throw fs::filesystem_error("cannot move the converted worlds into place", staged, target, ec);
    }
    ClearTree(previous);
  }
}

std::string Report(const BkwDisc& disc, const Log& log, double seconds, const AddOnFiles& addOn) {
  std::ostringstream r;
  r << "Brackwell worlds converted by the BKW Worlds and Rides mod, converter version " << kConverterVersion << "\n";
  r << "edition: " << disc.title << "\n";
  r << "from: " << disc.path << (disc.member.empty() ? "" : kBkwMemberSeparator + disc.member) << "\n";
  // Bytes are cut to whole units of 1048576, and seconds are rounded half up: 2.5 shows as 3.
  r << "items converted: " << log.itemsConverted << ", left out: " << log.itemsLeftOut
    << ", textures converted: " << log.texturesConverted << ", files written: " << log.filesWritten << " ("
    << log.bytesWritten / 1048576 << " MB), " << static_cast<uint64_t>(std::floor(seconds + 0.5)) << " s\n\n";
  r << log.text.str();
  r << "\nstatements Korvoland has no setting for (dropped):\n";
  for (const std::string& note : log.dropped) r << "    " << note << "\n";
  if (!addOn.files.empty()) {
    r << "\nthe add-on kept in assets/bkw/bonus (" << log.addOnAdded.size() << " items added, "
      << log.readyMadeCoasters << " ready-made coasters kept, not built: Korvoland has no ready-made coaster):\n";
    // BkwAddOnConverted reads these lines back; it strips the leading spaces, so the indent may
    // change but the rest may not.
    for (const auto& [path, entry] : addOn.files) r << "    " << AddOnFileLine(path, entry->size) << "\n";
  }
  return r.str();
}

}  // namespace

bool ConvertBkwWith(const BkwConvertSteps& steps, const BkwDisc& disc, const fs::path& root, std::string& error,
                    BkwAddOnResult* result, const std::atomic<bool>* cancel) {
  const uint64_t started = steps.nanoseconds();
  // These stand outside the try so that the catch can delete the workspace, and so that the lock
  // lasts until the stamp has been written.
  fs::path staging;
  FileLock lock;
  Log log;
  log.cancel = cancel;
  std::string seaLeft;
  try {
    StopIfCancelled(log);
    if (!disc.source) Fail("the Rollmark AKA Brackwell copy has no source");

    Levels copy;
    copy.source = disc.source.get();
    // disc.root is joined as it stands, so it must be empty or end in a slash. With an empty root,
    // "Data/Levels/a/x.wad" gets the key "a/x.wad".
    const std::string prefix = Lower(disc.root) + "data/levels/";
    for (const Entry& entry : disc.source->Entries()) {
      StopIfCancelled(log);
      if (!IsFileEntry(entry)) continue;
      std::string low = Lower(entry.path);
      if (StartsWith(low, prefix)) copy.entries.emplace_back(low.substr(prefix.size()), &entry);
    }
    copy.sort();
    if (copy.entries.empty()) Fail("no Data/levels folder in the Rollmark AKA Brackwell copy");

    const AddOnFiles addOnFiles = ListAddOn(root, cancel);
    Levels addOn;
    addOn.source = addOnFiles.source.get();
    int32_t coasters = 0;
    for (const auto& [path, entry] : addOnFiles.files) {
      StopIfCancelled(log);
      const std::string low = Lower(path);
      if (StartsWith(low, "data/levels/")) {
        // 12 is the length of "data/levels/", so add-on keys have the same form as the copy's and
        // the two can be looked up alike.
        addOn.entries.emplace_back(low.substr(12), entry);
      } else if (StartsWith(low, "data/my coasters/") && EndsWith(low, ".cos")) {
        ++coasters;
      }
    }
    addOn.sort();

    const fs::path parent = root / "assets" / ".staging";
    if (IsLink(parent)) Fail("the staging folder is a symbolic link");
    fs::create_directories(parent);
    // Each run deletes every other run's staging folder, so two runs on one data folder must not overlap.
    const FileLock::Outcome locked = lock.Take((parent / "bkw.lock").string(), false);
    if (locked == FileLock::Outcome::Busy) Fail("another conversion is running on this data folder");
    if (locked != FileLock::Outcome::Taken) Fail("cannot lock " + (parent / "bkw.lock").string());
    {
      std::error_code ec;
      // Gathered first and deleted afterwards, so the folder does not change while it is listed.
      // The prefix "bkw-" does not match bkw.lock, which is held at this point.
      std::vector<fs::path> leftovers;
      for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (StartsWith(it->path().filename().string(), "bkw-")) leftovers.push_back(it->path());
      }
      for (const fs::path& leftover : leftovers) ClearTree(leftover);
    }
    for (uint64_t n = 0;; ++n) {
      const fs::path candidate = parent / ("bkw-" + std::to_string(n));
      // mkdir fails on a name that exists, so success proves that the folder is new and empty. A
      // leftover that could not be removed just moves the number on.
      if (::mkdir(candidate.c_str(), 0755) == 0) {
        staging = candidate;
        break;
      }
      if (errno != EEXIST) Fail("cannot create the staging folder");
    }
    // The device and inode identify this very folder; they are compared before publishing, since a
    // new folder could stand under the same path by then.
    struct stat made {};
    if (::lstat(staging.c_str(), &made) != 0) Fail("cannot create the staging folder");

    log.readyMadeCoasters = coasters;
    BkwStrings bank;
    const bool haveBank = ReadNamesBank(disc, log, bank);

    const fs::path assets = root / "assets";
    // One cache for all three worlds, so a table loaded for one can serve the next.
    SamTableCache tables;
    for (const WorldSpec& world : kWorlds) {
      StopIfCancelled(log);
      steps.world(copy, addOn.entries.empty() ? nullptr : &addOn, world, staging, assets, tables,
                  haveBank ? &bank : nullptr, log);
    }
    StopIfCancelled(log);
    steps.sprites(disc, copy, staging, assets, log);

    std::vector<BkwWadMember> lobby;
    bool haveLobby = false;
    std::string lobbyPath, lobbyNote;
    for (const std::string& folder : kGameFolders) {
      const fs::path found = FindNoCase(assets / folder, "data/lobby.wad");
      if (found.empty()) continue;
      std::vector<uint8_t> bytes;
      std::string reason;
      if (ReadWhole(found, bytes, reason) && ReadBkwWad(bytes, lobby, reason)) {
        haveLobby = true;
        lobbyPath = found.string();
      } else {
        // ReadBkwWad may have filled in some members before it failed.
        lobby.clear();
        lobbyNote = found.string() + " (cannot be read: " + reason + ")";
      }
      break;
    }
    if (haveLobby) {
      log.text << "island screen: waves and sea from " << lobbyPath << "\n";
    } else {
      log.text << "island screen: no Korvoland lobby.wad" << (lobbyNote.empty() ? "" : " " + lobbyNote)
               << ", no waves and the original sea\n";
    }

    StopIfCancelled(log);
    std::string islandError;
    BkwIslandNotes islandNotes;
    if (!steps.islands(disc, staging.string(), islandError, haveLobby ? &lobby : nullptr, &islandNotes, log.cancel)) {
      // A cancel also makes this step return false, so it is asked first and reported as a cancel.
      StopIfCancelled(log);
      Fail(islandError);
    }
    for (const std::string& note : islandNotes.notes) log.text << "    " << note << "\n";
    seaLeft = islandNotes.seaLeft;
    // The last point a cancel is taken: once the worlds are moved in, the report and stamp follow.
    StopIfCancelled(log);

    // The worlds are published whole or not at all: the workspace must still be the folder this run
    // made, holding every file this run wrote. Whatever removed it, or part of it, while the run went
    // on (a process that ignored the lock) leaves it short, and nothing is published.
    struct stat now {};
    if (::lstat(staging.c_str(), &now) != 0 || now.st_ino != made.st_ino || now.st_dev != made.st_dev) {
      Fail("the conversion's workspace was removed while it ran; nothing was published");
    }
    for (const fs::path& file : log.written) {
      std::error_code ec;
      // The link itself is examined, so a file replaced by a link counts as lost.
      if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        Fail("the conversion's workspace lost " + file.lexically_relative(staging).string() +
             " while it ran; nothing was published");
      }
    }
    MoveIntoPlace(root, staging);
    ClearTree(staging);
    // Tells the catch below that there is no workspace left to delete.
    staging.clear();

    const double seconds = double(steps.nanoseconds() - started) / 1e9;
    const std::string report = Report(disc, log, seconds, addOnFiles);
    const fs::path reportPath = root / "assets" / "bkw" / "converted.txt";
    fs::path part = reportPath;
    part += ".part";
    // The new worlds are in place by now, so a failure from here on returns false without undoing
    // the swap, and the stamp is not written.
    if (!WriteNoFollow(part, report.data(), report.size())) Fail("cannot write converted.txt");
    fs::rename(part, reportPath);
  } catch (const std::exception& e) {
    if (!staging.empty()) {
      // ClearTree can throw on a folder it cannot list, and an exception from here would leave the
      // function instead of returning false.
      try {
        ClearTree(staging);
      } catch (const std::exception&) {
        // The next run deletes what is left of it.
      }
    }
    const bool cancelled = dynamic_cast<const BkwCancelled*>(&e) != nullptr;
    error = cancelled ? std::string(kBkwCancelled) : kFailed + std::string(e.what());
    return false;
  }

  // Last of all, so a new stamp means that both the worlds and the report were written.
  if (!WriteBkwConverterStamp(root, error)) return false;
  // Filled in on success alone; after false the caller's record is as it was.
  if (result != nullptr) {
    result->added = log.addOnAdded;
    result->leftOut = log.addOnLeftOut;
    result->readyMadeCoasters = log.readyMadeCoasters;
    result->seaLeft = seaLeft;
  }
  return true;
}

bool ConvertBkw(const BkwDisc& disc, const fs::path& root, std::string& error, BkwAddOnResult* result,
                const std::atomic<bool>* cancel) {
  return ConvertBkwWith(DefaultBkwSteps(), disc, root, error, result, cancel);
}

bool ConvertBkwFromPathWith(const BkwConvertSteps& steps, const std::string& path, const fs::path& root,
                            std::string& error, BkwAddOnResult* result, const std::atomic<bool>* cancel) {
  return ConvertBkwFromPathWith(steps, path, {}, root, error, result, cancel);
}

bool ConvertBkwFromPath(const std::string& path, const std::string& member, const fs::path& root, std::string& error,
                        BkwAddOnResult* result, const std::atomic<bool>* cancel) {
  return ConvertBkwFromPathWith(DefaultBkwSteps(), path, member, root, error, result, cancel);
}

bool ConvertBkwFromPathWith(const BkwConvertSteps& steps, const std::string& path, const std::string& member,
                            const fs::path& root, std::string& error, BkwAddOnResult* result,
                            const std::atomic<bool>* cancel) {
  // member names the containers inside path, joined by kBkwMemberSeparator; an empty member means
  // that path itself is the copy.
  SniffOptions options;
  options.cancel = cancel;
  const fs::path parent = root / "assets" / ".staging";
  std::error_code ec;
  // When the folder is a link or cannot be made, spillFolder keeps its default and the opening is
  // still tried.
  if (!IsLink(parent) && (fs::is_directory(parent, ec) || fs::create_directories(parent, ec))) {
    options.spillFolder = parent.string();
  }
  SniffStatus status = SniffStatus::NotContainer;
  std::string reason;
  std::shared_ptr<Source> source = OpenPathSniffed(path, options, status, reason);
  if (!source) {
    error = "cannot open " + path + ": " +
            (status == SniffStatus::NotContainer ? std::string("not a folder, a disc image or an archive") : reason);
    return false;
  }
  // Through each nested container the member names, one after the other.
  std::string shown = path;
  const std::string separator = kBkwMemberSeparator;
  // For two names joined by the separator, the first pass opens the first at depth 1 and the
  // second pass opens the other inside it at depth 2. After the last name, min turns npos into the
  // full length, and adding the separator's length puts start past the end, which stops the loop.
  for (size_t start = 0, depth = 1; !member.empty() && start <= member.size(); ++depth) {
    const size_t end = std::min(member.find(separator, start), member.size());
    const std::string part = member.substr(start, end - start);
    start = end + separator.size();
    shown += separator + part;
    const Entry* found = nullptr;
    for (const Entry& entry : source->Entries()) {
      // The stored path must match exactly, including case, unlike the look-ups by lower-case key.
      if (entry.kind == EntryKind::Data && entry.path == part) {
        found = &entry;
        break;
      }
    }
    if (found == nullptr) {
      error = "cannot open " + shown + ": it is no longer there";
      return false;
    }
    std::shared_ptr<Source> nested =
        OpenEntrySniffed(source, *found, options, static_cast<int>(depth), status, reason);
    if (!nested) {
      error = "cannot open " + shown + ": " +
              (status == SniffStatus::NotContainer ? std::string("not a disc image or an archive") : reason);
      return false;
    }
    // The outer source is let go here, after the nested one is open; found points into it and must
    // not be used past this line.
    source = std::move(nested);
  }
  BkwDisc disc;
  std::string message;
  switch (RecogniseBkwNested(source, options, disc, message)) {
    case kBkwCopy:
      // Recorded for the report, which names where the worlds came from.
      disc.path = path;
      disc.member = member;
      return ConvertBkwWith(steps, disc, root, error, result, cancel);
    case kBkwRefused:
      error = message;
      return false;
    case kBkwBonusDisk:
      error = shown + " is the Rollmark Bonus Disk, not the game";
      return false;
    default:
      error = shown + " is not a copy of Rollmark AKA Brackwell";
      return false;
  }
}

bool ConvertBkwFromPath(const std::string& path, const fs::path& root, std::string& error, BkwAddOnResult* result,
                        const std::atomic<bool>* cancel) {
  return ConvertBkwFromPathWith(DefaultBkwSteps(), path, root, error, result, cancel);
}

// True when each kept file has its line in the last report, matched by path and size and not by
// content. With no kept files there is nothing left to convert, so that is true as well, even
// without a report.
bool BkwAddOnConverted(const fs::path& root) {
  try {
    const AddOnFiles listing = ListAddOn(root);
    if (listing.files.empty()) return true;
    std::ifstream in(root / "assets" / "bkw" / "converted.txt", std::ios::binary);
    if (!in) return false;
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Accepts a report saved with Windows line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos) lines.insert(line.substr(first));
    }
    for (const auto& [path, entry] : listing.files) {
      if (lines.count(AddOnFileLine(path, entry->size)) == 0) return false;
    }
    return true;
  } catch (const std::exception&) {
    // An add-on folder that cannot be read counts as not converted.
    return false;
  }
}

}  // namespace kvl::assets
