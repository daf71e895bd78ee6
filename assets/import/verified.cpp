// verified.tsv and the start-up check: installed files are re-hashed only when their size or time
// changed since they were last verified, the player's settings files always.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>
#include <set>
#include <unordered_map>

#include "assets/files/file_lock.h"
#include "assets/files/import_paths.h"
#include "assets/import/importer.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using namespace import_paths;

// The leading '#' makes ReadVerified pass this line over, so a file of the header alone reads as a
// record with no entries.
const char kVerifiedHeader[] =
    "# verified files: edition, destination, size, modification time in ns (the launcher's startup check)\n";

// Notice indexes this with the positions of OpenCheck::removed, which CheckChanged fills by
// EditionIndex, so the names must stay in that order.
constexpr const char* kEditionLongNames[] = {"the US edition",     "the European edition",
                                             "the Saffron bonus rides", "the language packs",
                                             "the US edition (Windows)", "the European edition (Windows)"};

// Size and modification time by "edition\tdestination".
using Record = std::map<std::string, std::pair<uint64_t, int64_t>>;

// Must build the same text that ReadVerified cuts from a line, since the two are compared as map
// keys.
std::string StampKey(Edition edition, const ManifestRecord& record) {
  return std::string(EditionName(edition)) + "\t" + record.destination;
}

// The most the file can hold: the header and a line for each record in each edition, of the longest
// edition name and destination and two 20-digit numbers.
uint64_t VerifiedByteLimit() {
  static const uint64_t limit = [] {
    size_t longest = 0;
    for (size_t i = 0; i < ManifestRecordCount(); ++i)
      longest = std::max(longest, std::string_view(ManifestRecords()[i].destination).size());
    size_t edition = 0;
    for (Edition e : kFileEditions) edition = std::max(edition, std::string_view(EditionName(e)).size());
    // The 4 stands for three tabs and the newline. Twenty characters hold the largest uint64_t and
    // also the lowest int64_t, whose 19 digits follow a minus sign.
    const uint64_t line = edition + longest + 2 * 20 + 4;
    return sizeof kVerifiedHeader + uint64_t{ManifestRecordCount()} * std::size(kFileEditions) * line;
  }();
  return limit;
}

// Lines of edition, destination, size and time; malformed lines are passed over one by one.
bool ReadVerified(const std::string& path, Record& out) {
  std::string text;
  // False means no usable record, which CheckChanged treats unlike an empty one: without a record
  // it hashes the settings files alone, with an empty one it hashes each file stamped.
  if (!ReadBoundedFile(path, VerifiedByteLimit(), text)) return false;

  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The numbers are cut off from the right. With fields A, b/c, 120 and 99, last is the tab
    // before 99, second the tab before 120, and the key is A, tab, b/c. A tab at 0 is turned away
    // because last - 1 would wrap round.
    const size_t last = line.rfind('\t');
    if (last == std::string_view::npos || last == 0) continue;
    const size_t second = line.rfind('\t', last - 1);
    if (second == std::string_view::npos) continue;
    std::pair<uint64_t, int64_t> recorded;
    const char* sizeEnd = line.data() + last;
    const auto sized = std::from_chars(line.data() + second + 1, sizeEnd, recorded.first);
    if (sized.ec != std::errc() || sized.ptr != sizeEnd) continue;
    const char* timeEnd = line.data() + line.size();
    const auto timed = std::from_chars(line.data() + last + 1, timeEnd, recorded.second);
    if (timed.ec != std::errc() || timed.ptr != timeEnd) continue;
    out[std::string(line.substr(0, second))] = recorded;
  }
  return true;
}

std::string JoinParts(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += (i + 1 == parts.size()) ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

// Takes presence from size and hashes nothing; CheckChanged does that with the stamps collected
// here. The new tables are built in locals and moved in together under the lock, so an exception
// while they are built leaves the old ones whole.
bool Importer::ScanInstalled(std::vector<Stamp>* stamps, std::string& error) {
  try {
    const ManifestRecord* records = ManifestRecords();
    const auto count = static_cast<uint32_t>(ManifestRecordCount());
    std::vector<uint8_t> found(count, 0);
    std::multimap<std::string, uint32_t> byPath;
    std::map<uint64_t, std::vector<uint32_t>> bySize;
    // A new or partly filled data folder lacks whole folders: each folder is looked at once, and the
    // files of a missing one are not looked for one by one.
    std::unordered_map<std::string, bool> folders;
    auto inFolder = [&folders](const std::string& path) {
      auto [known, fresh] = folders.try_emplace(path.substr(0, path.rfind('/')), false);
      if (fresh) {
        std::error_code ec;
        known->second = fs::is_directory(known->first, ec);
      }
      return known->second;
    };
    // An edition whose folder is not there has none of its files: its paths are not even made.
    EditionSet withFolder = 0;
    for (Edition edition : kFileEditions) {
      std::error_code ec;
      if (fs::is_directory(GameFolder(edition), ec)) withFolder |= Bit(edition);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const ManifestRecord& record = records[i];
      if ((record.editions & config.editions) != 0) {
        for (unsigned h = 0; h < record.hashCount; ++h) {
          std::vector<uint32_t>& list = bySize[RecordHash(record, h).size];
          // A record whose hashes share a size is listed once under it: i only rises, so looking
          // at the last entry is enough.
          if (list.empty() || list.back() != i) list.push_back(i);
        }
        byPath.emplace(Lower(record.destination), i);
      }
      for (Edition edition : kFileEditions) {
        if ((record.editions & withFolder & Bit(edition)) == 0) continue;
        const std::string path = DestinationPath(edition, i);
        FileStamp stamp;
        if (!inFolder(path) || !StampOf(path, stamp)) continue;
        bool sizeFits = PlayerEditable(record);
        for (unsigned h = 0; h < record.hashCount && !sizeFits; ++h) sizeFits = RecordHash(record, h).size == stamp.size;
        if (!sizeFits) continue;
        found[i] |= Bit(edition);
        if (stamps != nullptr) stamps->push_back({Bit(edition), i, stamp.size, stamp.mtimeNs});
      }
    }
    std::lock_guard lock(mutex);
    present = std::move(found);
    edited.assign(count, 0);
    repaired.assign(count, 0);
    pathIndex = std::move(byPath);
    sizeIndex = std::move(bySize);
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

// Each stamp ends as kept, edited settings file, unreadable or mismatched. Deleting waits until
// all are judged, because several stamps may name one path. On return stamps holds just the kept
// ones; edited and unreadable files stay on disk but are left out of it.
void Importer::CheckChanged(std::vector<Stamp>& stamps) {
  OpenCheck check;
  Record record;
  check.had_record = ReadVerified(VerifiedPath(), record);

  struct Hashed {
    bool ok = false;
    Sha256Digest digest;
    std::string reason;
  };
  std::unordered_map<std::string, Hashed> hashed;
  std::set<std::string> keepOnDisk;  // kept stamps, edited settings files and unreadable files
  std::vector<Stamp> kept;

  if (check.had_record || !stamps.empty()) {
    const ManifestRecord* records = ManifestRecords();
    for (const Stamp& stamp : stamps) {
      const auto edition = static_cast<Edition>(stamp.edition);
      const ManifestRecord& manifest = records[stamp.record];
      const bool editable = PlayerEditable(manifest);
      // With no record there is nothing to compare with, so a file whose size fitted the scan is
      // kept unhashed; settings files are still hashed.
      if (!check.had_record && !editable) {
        kept.push_back(stamp);
        keepOnDisk.insert(DestinationPath(edition, stamp.record));
        continue;
      }
      if (check.had_record) {
        ++check.compared;
        const auto found = record.find(StampKey(edition, manifest));
        // Size and time must both match the record to spare the hashing. A settings file gets no
        // such shortcut, so an edit that leaves both as they were is still found.
        if (!editable && found != record.end() && found->second.first == stamp.size &&
            found->second.second == stamp.mtime_ns) {
          kept.push_back(stamp);
          keepOnDisk.insert(DestinationPath(edition, stamp.record));
          continue;
        }
      }

      const std::string path = DestinationPath(edition, stamp.record);
      // Stamps that share a path share one hash, judged against each stamp's own manifest record.
      // So compared counts stamps and rehashed counts paths: two stamps on one file can give 2 and
      // 1.
      auto [entry, fresh] = hashed.try_emplace(path);
      Hashed& outcome = entry->second;
      if (fresh) {
        ++check.rehashed;
        outcome.ok = HashFile(path, stamp.size, outcome.digest, outcome.reason);
      }
      const std::string name = std::string(EditionName(edition)) + "/" + manifest.destination;
      if (outcome.ok && Accepts(manifest, stamp.size, outcome.digest)) {
        kept.push_back(stamp);
        keepOnDisk.insert(path);
        if (editable) SetSamRepaired(edition, stamp.record, {}, false);
      } else if (outcome.ok && editable) {
        // A settings file that was read but does not match the manifest is the player's own: it is
        // marked, validated and left on disk, but its stamp is not kept, so it is not recorded as
        // verified.
        MarkEdited(edition, stamp.record);
        std::string ignored;
        ValidatePlayerSam(edition, stamp.record, ignored);
        {
          std::lock_guard lock(mutex);
          if (HasBit(repaired, stamp.record, edition)) check.repaired.push_back(name);
        }
        check.kept.push_back(name);
        keepOnDisk.insert(path);
      } else if (!outcome.ok) {
        // Only a proven mismatch removes a file; one that cannot be read now is left for a later check.
        MarkPresent(edition, stamp.record, false);
        check.unreadable.push_back(name + ": " + outcome.reason);
        keepOnDisk.insert(path);
      } else {
        MarkPresent(edition, stamp.record, false);
        ++check.removed[EditionIndex(edition)];
      }
    }
    // A path goes only when no stamp put it in keepOnDisk. If two records share a file and one
    // accepts its bytes, the file stays, though the other record is marked absent.
    for (const auto& [path, outcome] : hashed) {
      if (keepOnDisk.count(path) == 0) {
        std::error_code ignored;
        fs::remove(path, ignored);
      }
    }
    stamps = std::move(kept);
  }
  std::lock_guard lock(mutex);
  openCheck = std::move(check);
  knownRecord = std::move(record);
}

// The caller holds mutex. First drops the bits of files that are gone, then takes in files that
// another process has recorded since knownRecord was set. When given, seen gets a stamp for each
// file still or newly present.
void Importer::FollowDiskLocked(std::vector<Stamp>* seen) {
  const ManifestRecord* records = ManifestRecords();
  const auto count = static_cast<uint32_t>(std::min(present.size(), ManifestRecordCount()));
  // A file that is gone loses its edited and repaired marks too, so they cannot cling to one
  // installed later.
  auto clear = [&](uint32_t index, uint8_t bit) {
    present[index] &= static_cast<uint8_t>(~bit);
    if (index < edited.size()) edited[index] &= static_cast<uint8_t>(~bit);
    if (index < repaired.size()) repaired[index] &= static_cast<uint8_t>(~bit);
  };
  for (uint32_t i = 0; i < count; ++i) {
    for (Edition edition : kFileEditions) {
      if ((present[i] & Bit(edition)) == 0) continue;
      FileStamp stamp;
      if (!StampOf(DestinationPath(edition, i), stamp)) {
        clear(i, Bit(edition));
      } else if (seen != nullptr) {
        seen->push_back({Bit(edition), i, stamp.size, stamp.mtimeNs});
      }
    }
  }

  Record disk;
  if (!ReadVerified(VerifiedPath(), disk)) return;
  for (const auto& [key, recorded] : disk) {
    const auto known = knownRecord.find(key);
    // A line already known is no news: without this test, a file this process has marked absent
    // could come back through an old line.
    if (known != knownRecord.end() && known->second == recorded) continue;
    const size_t tab = key.find('\t');
    Edition edition;
    if (tab == std::string::npos || !EditionFromName(std::string_view(key).substr(0, tab), edition)) continue;
    const ManifestRecord* record = FindByDest(Bit(edition), std::string_view(key).substr(tab + 1));
    if (record == nullptr) continue;
    const auto index = static_cast<uint32_t>(record - records);
    if (index >= count || (present[index] & Bit(edition)) != 0) continue;
    FileStamp stamp;
    // The other process's hash is relied on instead of a new one, so the file must still have
    // exactly the size and time that were recorded.
    if (!StampOf(DestinationPath(edition, index), stamp) || stamp.size != recorded.first ||
        stamp.mtimeNs != recorded.second)
      continue;
    // A recorded file is not an edited one, so marks left from before are cleared; clear drops the
    // present bit as well, hence the order of these two lines.
    clear(index, Bit(edition));
    present[index] |= Bit(edition);
    if (seen != nullptr) seen->push_back({Bit(edition), index, stamp.size, stamp.mtimeNs});
  }
  knownRecord = std::move(disk);
}

bool Importer::RecordStamps(const std::vector<Stamp>* stamps) { return RecordStamps(stamps, nullptr); }

// Locks are taken in the order recordMutex, file lock, mutex: the first keeps this process's
// threads apart, the second other processes, the third guards the tables. Null stamps mean the
// list is made by following the disk.
bool Importer::RecordStamps(const std::vector<Stamp>* stamps, const std::function<void()>& followed) {
  try {
    std::lock_guard recordLock(recordMutex);
    // Writers in other processes wait here too; what they recorded is taken in before the rewrite.
    FileLock fileLock;
    fileLock.Take(VerifiedPath() + ".lock", true);
    std::vector<Stamp> built;
    if (stamps == nullptr) {
      // Following the disk stats every present file once; those stamps are the record (edited
      // settings files excepted), so no file is looked at twice.
      std::vector<Stamp> seen;
      {
        std::lock_guard lock(mutex);
        FollowDiskLocked(&seen);
        for (const Stamp& stamp : seen) {
          if (!HasBit(edited, stamp.record, static_cast<Edition>(stamp.edition))) built.push_back(stamp);
        }
        // Runs with mutex still held, so it sees the followed state before another thread can
        // change it; whatever it does holds up those waiting for the lock.
        if (followed) followed();
      }
      // In record order, then edition (bit) order, as the file has always listed them.
      std::sort(built.begin(), built.end(), [](const Stamp& a, const Stamp& b) {
        return a.record != b.record ? a.record < b.record : a.edition < b.edition;
      });
      stamps = &built;
    }
    const std::string path = VerifiedPath();
    if (stamps->empty()) {
      std::error_code ec;
      // With nothing to record, a missing file is not created. One that exists is still rewritten,
      // down to its header, so that old lines do not outlive their files.
      if (!fs::exists(fs::status(path, ec)) || ec) {
        std::lock_guard lock(mutex);
        knownRecord.clear();
        return true;
      }
    }
    std::string text = kVerifiedHeader;
    text.reserve(text.size() + stamps->size() * 64);
    const ManifestRecord* records = ManifestRecords();
    // Holds what ReadVerified would parse from text. It becomes knownRecord only after the file is
    // replaced, so this process does not take its own lines for another's news.
    Record written;
    for (const Stamp& stamp : *stamps) {
      written[StampKey(static_cast<Edition>(stamp.edition), records[stamp.record])] = {stamp.size, stamp.mtime_ns};
      text += EditionName(static_cast<Edition>(stamp.edition));
      text += '\t';
      text += records[stamp.record].destination;
      text += '\t';
      text += std::to_string(stamp.size);
      text += '\t';
      text += std::to_string(stamp.mtime_ns);
      text += '\n';
    }
    std::string ignored;
    if (!ReplaceFile(path, text, ignored)) return false;
    std::lock_guard lock(mutex);
    knownRecord = std::move(written);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Leaves a header-only file where there is none. That changes the next start-up check:
// ReadVerified then succeeds with no entries, and CheckChanged hashes each stamped file instead of
// keeping it on its size.
bool Importer::EnsureRecord() {
  try {
    std::lock_guard recordLock(recordMutex);
    FileLock fileLock;
    fileLock.Take(VerifiedPath() + ".lock", true);
    const std::string path = VerifiedPath();
    std::error_code ec;
    if (fs::exists(fs::status(path, ec)) && !ec) return true;
    std::string ignored;
    return ReplaceFile(path, kVerifiedHeader, ignored);
  } catch (const std::exception&) {
    return false;
  }
}

OpenCheck Importer::LastOpenCheck() const {
  std::lock_guard lock(mutex);
  return openCheck;
}

// The verb follows the number of files, the disc wording the number of editions. Counts of 1, 0, 2
// name the US edition and the Saffron bonus rides and end "were removed; drop their discs to
// restore them."; a lone 3 ends "drop its disc to restore them."
std::string OpenCheck::Notice() const {
  std::vector<std::string> parts;
  uint64_t total = 0;
  for (size_t i = 0; i < removed.size(); ++i) {
    if (removed[i] == 0) continue;
    total += removed[i];
    parts.push_back(std::to_string(removed[i]) + (removed[i] == 1 ? " file of " : " files of ") + kEditionLongNames[i]);
  }
  if (parts.empty()) return {};
  std::string text = JoinParts(parts);
  text += total == 1 ? " had changed and was removed; " : " had changed and were removed; ";
  text += parts.size() == 1 ? "drop its disc to restore " : "drop their discs to restore ";
  text += total == 1 ? "it." : "them.";
  return text;
}

std::string OpenCheck::Kept() const {
  if (kept.empty()) return {};
  std::string text = "kept " + std::to_string(kept.size()) +
                     (kept.size() == 1 ? " edited .sam file" : " edited .sam files") + ", which the game reads: ";
  for (size_t i = 0; i < kept.size(); ++i) text += (i > 0 ? ", " : "") + kept[i];
  // The launcher lists each edited file with its restore button under Settings, in the Editions group.
  return text + " (\"Put the original back\" under Settings, Editions restores an original).";
}

std::string OpenCheck::Unreadable() const {
  if (unreadable.empty()) return {};
  std::string text = unreadable.size() == 1
                         ? "1 installed file could not be read to check it; it was left in place and counts as "
                           "missing until it can be read: "
                         : std::to_string(unreadable.size()) +
                               " installed files could not be read to check them; they were left in place and count "
                               "as missing until they can be read: ";
  // Each entry already holds a name, a colon and a reason, so semicolons part them more clearly
  // than commas.
  for (size_t i = 0; i < unreadable.size(); ++i) text += (i > 0 ? "; " : "") + unreadable[i];
  return text;
}

}  // namespace kvl::assets
