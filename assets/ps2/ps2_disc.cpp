/*
 * Decides whether a folder or disc image is one of the supported discs and, if so, gathers its
 * character files in memory. RecognisePs2Path turns a path into a Source, and RecognisePs2 takes
 * the boot file's name from SYSTEM.CNF, looks up its region, checks the executable, unpacks the
 * link file's "Chars/" members through ReadPs2Wad and counts each character's triangles. The
 * helpers report trouble by throwing; ReadPs2Wad and RecognisePs2 catch it and turn it into an
 * error text. The region table is shared state, read here under RegionsLock().
 */
#include "assets/ps2/ps2_disc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

#include "assets/containers/cancel_point.h"
#include "assets/containers/folder_source.h"
#include "assets/containers/iso9660.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "assets/files/import_paths.h"
#include "assets/ps2/ps2_model.h"

namespace kvl::assets {

namespace {

using import_paths::Lower;

// Blank text gives an empty string; past that test a non-blank character exists, so
// find_last_not_of cannot fail.
std::string Trim(const std::string& text) {
  const char* blank = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(blank);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The message is built before the condition is tested, even when it holds, so a message must not
// read through a pointer that the same call checks for null.
void Require(bool condition, const std::string& message) {
  if (!condition) throw std::runtime_error(message);
}

// Compares whole paths without regard to case and takes the first match. The pointer leads into
// the source's own entry list, so it is of use only while that list stands.
const Entry* FindEntry(const Source& source, const std::string& name) {
  const std::string wanted = Lower(name);
  for (const Entry& entry : source.Entries())
    if (entry.kind == EntryKind::Data && Lower(entry.path) == wanted) return &entry;
  return nullptr;
}

// A file of the disc may be up to 256 MiB: it is read a MiB at a time, with a look at the cancel flag
// before each.
constexpr uint64_t kReadPiece = 1u << 20;
// Link-file entries walked between looks at the cancel flag.
constexpr uint64_t kEntriesBetweenCancelLooks = 1024;

void StopIfCancelled(const std::atomic<bool>* cancel) {
  if (CancelRequested(cancel)) throw std::runtime_error("cancelled");
}

// The size is held against the limit before any memory is taken. A read may give fewer bytes than
// asked, so the loop goes on from what came; 0 bytes before the full size is an error. An empty
// entry gives an empty vector without a read.
std::vector<uint8_t> ReadEntry(Source& source, const Entry& entry, uint64_t limit, const std::atomic<bool>* cancel) {
  std::string error;
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  if (!stream) throw std::runtime_error(entry.path + ": " + error);
  const uint64_t size = stream->Size();
  if (size > limit) throw std::runtime_error(entry.path + ": the entry is larger than the limit");
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    // Rethrown with the entry's name, so that the error text tells which file did not fit.
    throw std::runtime_error(entry.path + ": out of memory");
  }
  uint64_t done = 0;
  while (done < size) {
    StopIfCancelled(cancel);
    const int64_t got = stream->Read(bytes.data() + done, std::min(kReadPiece, size - done), error);
    if (got < 0) throw std::runtime_error(entry.path + ": " + error);
    if (got == 0) throw std::runtime_error(entry.path + ": the entry ended early");
    done += static_cast<uint64_t>(got);
  }
  return bytes;
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::mutex& RegionsLock() {
  static std::mutex lock;
  return lock;
}

// The link file's readers: every field must lie wholly inside the data.
uint32_t WadU32(const std::vector<uint8_t>& data, uint64_t offset) {
  // Testing the offset first keeps the subtraction from wrapping. With 24 bytes of data, offset 20
  // leaves 4 and passes, while 21 leaves 3 and is refused.
  if (offset > data.size() || data.size() - offset < 4)
    throw std::runtime_error("DATA.WAD: a field is past the end of the file");
  const uint8_t* p = data.data() + offset;
  // Put together low byte first, whatever the host's byte order: bytes 10 02 00 00 (hex) give
  // 0x210, or 528.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The search for the closing zero stops at the end of the data, so an unterminated name is refused
// instead of read past the buffer. An empty name is accepted.
std::string WadName(const std::vector<uint8_t>& data, uint64_t offset) {
  if (offset >= data.size()) throw std::runtime_error("DATA.WAD: a name is past the end of the file");
  const auto* start = reinterpret_cast<const char*>(data.data() + offset);
  const void* end = std::memchr(start, 0, data.size() - offset);
  if (!end) throw std::runtime_error("DATA.WAD: a name has no end");
  return std::string(start, static_cast<const char*>(end));
}

}  // namespace

// Folder names under "Chars/" with the triangle count each model must have. RecognisePs2 refuses a
// disc when one of these folders has no model or its count differs.
const std::vector<Ps2Character>& Ps2Characters() {
  static const std::vector<Ps2Character> rows = {
      {"alien", 369},     {"Boy1a", 260},       {"Boy2a", 276},    {"Boy3a", 250},     {"Boy4a", 250},
      {"Dino", 477},      {"Fantasykid", 242},  {"FatMechanic", 424}, {"Flower", 452}, {"Franky", 500},
      {"Girl1a", 274},    {"Girl2a", 254},      {"Girl3a", 274},   {"Girl4a", 256},    {"Gnome", 534},
      {"Guard", 328},     {"hallowkid", 224},   {"Handyman", 363}, {"Hunter", 400},    {"junglekid", 241},
      {"Researcher", 360}, {"spacekid", 232},   {"Spaceman", 384}, {"Vampire", 552},
  };
  return rows;
}

// Boot file name to region. Lookups use the name in upper case, without its path or ";" suffix, so
// keys must have that form. The table starts empty, and until it is filled no boot name has a
// region.
std::map<std::string, std::string>& Ps2Regions() {
  static std::map<std::string, std::string> regions;
  return regions;
}

std::string Ps2Supported() {
  static const struct {
    const char* title;
    const char* label;
    const char* region;
  } editions[] = {{"Quenmark", "USA", "US"}, {"Korvoland", "Europe", "European"}, {"Dawnridge", "Japan", "Japanese"}};
  std::string text;
  for (size_t i = 0; i < 3; ++i) {
    std::string code = "code unknown";
    {
      // Taken once per edition and not recursive: a caller that already holds RegionsLock() would
      // hang here.
      std::lock_guard<std::mutex> hold(RegionsLock());
      for (const auto& [boot, region] : Ps2Regions())
        if (region == editions[i].region) {
          // When several boot names share a region, the first in the map's key order is shown.
          code = boot;
          break;
        }
    }
    if (i == 1) text += ", ";
    if (i == 2) text += " or ";
    text += std::string(editions[i].title) + " (" + editions[i].label + ", " + code + ")";
  }
  return text;
}

// Walks the folders from a list of pending records instead of by recursion, so deep nesting cannot
// exhaust the stack. The order of the walk does not show in the result, as the map sorts by path.
// Folders outside the prefix are walked too, but only matching files are unpacked. A failure
// leaves the map empty.
bool ReadPs2Wad(const std::vector<uint8_t>& data, const std::string& prefix,
                std::map<std::string, std::vector<uint8_t>>& out, std::string& error,
                const std::atomic<bool>* cancel) {
  out.clear();
  error.clear();
  try {
    // 24 bytes is the least that holds the root record's offset, read from bytes 20 to 23.
    if (data.size() < 24 || std::memcmp(data.data(), "FKNL", 4) != 0)
      throw std::runtime_error("DATA.WAD is not an FKNL linkfile");
    const std::string wanted = Lower(prefix);
    std::vector<std::pair<uint32_t, std::string>> pending{{WadU32(data, 20), std::string()}};
    // A folder record reached a second time means a loop or a folder under two parents: either way the
    // walk would never end or would read the same members twice.
    std::set<uint32_t> seen;
    uint64_t keptBytes = 0;
    uint64_t entries = 0;
    while (!pending.empty()) {
      auto [record, path] = std::move(pending.back());
      pending.pop_back();
      if (!seen.insert(record).second || seen.size() >= 100000)
        throw std::runtime_error("DATA.WAD: its folders loop");
      // A folder record is four 32-bit fields: offset of the file table, offset of the folder
      // table, number of files, number of folders.
      const uint32_t fileTable = WadU32(data, uint64_t{record});
      const uint32_t folderTable = WadU32(data, uint64_t{record} + 4);
      const uint32_t files = WadU32(data, uint64_t{record} + 8);
      const uint32_t folders = WadU32(data, uint64_t{record} + 12);
      if (files > 99999 || folders > 99999) throw std::runtime_error("DATA.WAD: a folder has too many entries");
      // Summed over the whole walk and tested before this folder's tables are read, so many
      // folders pointing at one large table cannot multiply the work without bound.
      entries += uint64_t{files} + folders;
      if (entries > kPs2WadEntryLimit)
        throw std::runtime_error("DATA.WAD: it lists more than " + std::to_string(kPs2WadEntryLimit) + " entries");
      StopIfCancelled(cancel);
      for (uint32_t i = 0; i < files; ++i) {
        if (i % kEntriesBetweenCancelLooks == kEntriesBetweenCancelLooks - 1) StopIfCancelled(cancel);
        // A file entry is 16 bytes: name offset, data offset, stored size, unpacked size. The sum
        // is made in 64 bits, so a table offset near 4 GiB cannot wrap round to a valid place.
        const uint64_t entry = uint64_t{fileTable} + 16ull * i;
        const std::string name = WadName(data, WadU32(data, entry));
        const std::string filePath = path + name;
        const uint32_t at = WadU32(data, entry + 4);
        const uint32_t stored = WadU32(data, entry + 8);
        const uint32_t unpacked = WadU32(data, entry + 12);
        // Comes after the entry's fields are read, so a broken name or field fails the walk even
        // outside the prefix; the data range is tested only for files that are kept.
        if (Lower(filePath).compare(0, wanted.size(), wanted) != 0) continue;
        if (uint64_t{at} + stored > data.size())
          throw std::runtime_error("DATA.WAD: " + filePath + " is past the end of the file");
        // Tested on the size the entry claims, before anything is unpacked, so a false size cannot
        // make the total outgrow the limit.
        if (out.size() >= kPs2WadMemberLimit || keptBytes + unpacked > kPs2WadByteLimit)
          throw std::runtime_error("DATA.WAD: it holds more than " + std::to_string(kPs2WadMemberLimit) +
                                   " members or " + std::to_string(kPs2WadByteLimit >> 20) +
                                   " MiB under " + prefix);
        std::vector<uint8_t> bytes;
        // Differing sizes mark a RefPack-compressed member; equal sizes mean the bytes are stored
        // as they are and are copied.
        if (stored != unpacked) {
          StopIfCancelled(cancel);
          std::string why;
          if (!RefPackDecode(data.data() + at, stored, unpacked, bytes, why))
            throw std::runtime_error("DATA.WAD: " + filePath + ": " + why);
          if (bytes.size() != unpacked)
            throw std::runtime_error("DATA.WAD: " + filePath + " unpacks to another size than its entry gives");
        } else {
          bytes.assign(data.begin() + at, data.begin() + at + stored);
        }
        keptBytes += bytes.size();
        // A path listed twice keeps the later bytes, though both copies count towards the byte
        // limit.
        out[filePath] = std::move(bytes);
      }
      for (uint32_t i = 0; i < folders; ++i) {
        // A folder entry is 8 bytes: name offset, then the offset of the folder's record. The
        // trailing "/" lets file names be appended directly, as in "Chars/" + "Guard/" + name.
        const uint64_t entry = uint64_t{folderTable} + 8ull * i;
        const std::string name = WadName(data, WadU32(data, entry));
        pending.emplace_back(WadU32(data, entry + 4), path + name + "/");
      }
    }
    return true;
  } catch (const std::exception& e) {
    out.clear();
    error = e.what();
    return false;
  }
}

// The keys keep the disc's own case, so this scans the map instead of using its find. The pointer
// holds as long as that map entry does; no match gives null.
const std::vector<uint8_t>* FindPs2File(const std::map<std::string, std::vector<uint8_t>>& files,
                                        const std::string& name) {
  const std::string wanted = Lower(name);
  for (const auto& [path, bytes] : files)
    if (Lower(path) == wanted) return &bytes;
  return nullptr;
}

// Gives 2 for a recognised disc, 1 for one that looks like a supported disc but is refused, and 0
// for anything else. With 0 the error may be empty, as when there is no SYSTEM.CNF or no BOOT2
// line. The disc is filled only with 2.
int RecognisePs2(Source& source, Ps2Disc& disc, std::string& error, const std::atomic<bool>* cancel) {
  disc = Ps2Disc{};
  error.clear();
  const Entry* cnf = FindEntry(source, "SYSTEM.CNF");
  if (!cnf) return 0;
  // Chooses what the catch below returns: a failure while it is false gives 0, a later one gives
  // 1.
  bool refusing = false;
  try {
    const std::vector<uint8_t> cnfBytes = ReadEntry(source, *cnf, 65536, cancel);
    const std::string text(cnfBytes.begin(), cnfBytes.end());
    std::string boot;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      // Moved on before the tests below, so that a skipped line cannot be read again.
      start = end + 1;
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      if (Upper(Trim(line.substr(0, equals))) != "BOOT2") continue;
      // Worked through: "cdrom0:\abcd_123.45;1" becomes upper case, loses everything up to the
      // last separator, then the ";1", leaving "ABCD_123.45". Trim also drops the carriage return
      // of a CRLF line. If BOOT2 appears more than once, the last one counts.
      std::string value = Upper(Trim(line.substr(equals + 1)));
      const size_t last = value.find_last_of("\\/:");
      if (last != std::string::npos) value.erase(0, last + 1);
      const size_t version = value.find(';');
      if (version != std::string::npos) value.erase(version);
      boot = value;
    }
    if (boot.empty()) return 0;
    const Entry* wad = FindEntry(source, "DATA/DATA.WAD");
    std::string region;
    {
      // Released before Ps2Supported() is called below, since that takes the same lock.
      std::lock_guard<std::mutex> hold(RegionsLock());
      const auto found = Ps2Regions().find(boot);
      if (found != Ps2Regions().end()) region = found->second;
    }
    if (region.empty() && !wad) {
      error = "it is another PlayStation 2 game (SYSTEM.CNF boots " + boot + "), not " + Ps2Supported();
      return 0;
    }
    // From here the disc has a known boot name or a DATA.WAD, so what fails is reported as a
    // refusal.
    refusing = true;
    Require(!region.empty(), "SYSTEM.CNF boots " + boot + ", not a supported disc: " + Ps2Supported());
    const Entry* exe = FindEntry(source, boot);
    Require(exe != nullptr, boot + " is missing");
    {
      // The inner block frees the executable, up to 64 MiB, before the link file of up to 256 MiB
      // is read.
      const std::vector<uint8_t> elf = ReadEntry(source, *exe, 64ull << 20, cancel);
      Require(elf.size() > 3 && elf[0] == 0x7F && elf[1] == 'E' && elf[2] == 'L' && elf[3] == 'F',
              boot + " is not a PS2 executable");
    }
    Require(wad != nullptr, "DATA/DATA.WAD is missing");
    const std::vector<uint8_t> wadBytes = ReadEntry(source, *wad, 256ull << 20, cancel);
    Ps2Disc found;
    found.region = region;
    found.boot = boot;
    std::string why;
    const bool walked = ReadPs2Wad(wadBytes, "Chars/", found.files, why, cancel);
    Require(walked, why);
    for (const Ps2Character& character : Ps2Characters()) {
      const std::string prefix = std::string("Chars/") + character.name + "/";
      const std::string lowerPrefix = Lower(prefix);
      const std::vector<uint8_t>* model = nullptr;
      // There is no break, so with several .mps files in the folder the last in key order is the
      // one checked.
      for (const auto& [key, bytes] : found.files) {
        const std::string lower = Lower(key);
        if (lower.compare(0, lowerPrefix.size(), lowerPrefix) == 0 && lower.size() > 4 &&
            lower.compare(lower.size() - 4, 4, ".mps") == 0)
          model = &bytes;
      }
      Require(model != nullptr, prefix + " has no model (.mps)");
      Ps2Mps parsed;
      // Parsed in a statement of its own: inside the Require call the message could be built from
      // `why` before the parser had set it.
      const bool parses = ParsePs2Mps(*model, parsed, why);
      Require(parses, prefix + ": " + why);
      Require(parsed.triangleCount == static_cast<uint32_t>(character.triangles),
              prefix + "'s model has " + std::to_string(parsed.triangleCount) + " triangles, not " +
                  std::to_string(character.triangles));
    }
    // Handed over only after the last check, so the caller never sees a partly checked disc.
    disc = std::move(found);
    return 2;
  } catch (const std::exception& e) {
    disc = Ps2Disc{};
    error = OneLine(e.what());
    return refusing ? 1 : 0;
  }
}

// Takes a folder, a .cue sheet or an image file; anything that is neither a folder nor a .cue is
// opened as an ISO 9660 image. Returns as RecognisePs2 does, with 0 when the source cannot be
// opened.
int RecognisePs2Path(const std::string& path, Ps2Disc& disc, std::string& error) {
  disc = Ps2Disc{};
  error.clear();
  std::unique_ptr<Source> source;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    source = OpenFolder(path, error);
  } else {
    std::string image = path;
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot counts only after the last slash: "/discs.v1/game" has no extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension && Lower(path.substr(dot)) == ".cue") {
      // A sheet is a few lines: a regular file of at most 1 MiB is read, a pipe or a device in its
      // place is not waited on or read without end.
      std::string text;
      if (!import_paths::ReadSmallFile(path, text)) {
        error = "the .cue sheet cannot be read (not a file of at most 1 MiB)";
        return 0;
      }
      std::istringstream sheet(text);
      std::string line, named;
      // The first FILE line with a non-empty quoted name wins: FILE "game.bin" BINARY gives
      // game.bin. A name without quotes is passed over.
      while (named.empty() && std::getline(sheet, line)) {
        const size_t first = line.find('"');
        const size_t last = line.rfind('"');
        const std::string trimmed = Upper(Trim(line));
        if (trimmed.size() >= 5 && trimmed.compare(0, 5, "FILE ") == 0 && first != std::string::npos && last != first)
          named = line.substr(first + 1, last - first - 1);
      }
      if (named.empty()) {
        error = "the .cue sheet names no image file";
        return 0;
      }
      // The sheet comes with the disc: it may name only a file of its own folder, never a path elsewhere.
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
      image = folder + "/" + named;
      struct stat imageInfo {};
      // The tests on the name come first and short-circuit, so stat is not reached for a name that
      // holds a slash or backslash.
      if (named == "." || named == ".." || named.find_first_of("/\\") != std::string::npos ||
          ::stat(image.c_str(), &imageInfo) != 0 || !S_ISREG(imageInfo.st_mode)) {
        error = "the .cue sheet names " + named + ", not a file beside it";
        return 0;
      }
    }
    std::shared_ptr<Blob> blob = OpenFileBlob(image, error);
    if (blob) source = OpenIso9660(blob, error);
  }
  if (!source) return 0;
  const int result = RecognisePs2(*source, disc, error);
  // Keeps the path as the caller gave it, so for a sheet this is the .cue and not the image it
  // names.
  if (result == 2) disc.path = path;
  return result;
}

}  // namespace kvl::assets
