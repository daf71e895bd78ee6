/*
 * Recognises a PlayStation disc image and collects the records the ride converter works from.
 * RecognisePs1 drives it: it finds the sector layout, walks the ISO directory, settles the boot
 * file and region, checks the sectors of the two data files it reads, splits FOLIO.GAZ into
 * entries and has FindTables match each expected ride to its mesh and atlases. DiscReader holds
 * the state, so the layout must be set before the descriptor is read, and the tree walked before
 * files are asked for by name. Damage is reported by throwing through Require or Fail, and
 * ReadPs1Folio and RecognisePs1 turn that into a message.
 */
#include "assets/ps1/ps1_disc.h"

#include <algorithm>
#include <array>
#include <regex>
#include <tuple>

#include "assets/containers/cancel_point.h"

namespace kvl::assets {

using namespace console;

namespace {

constexpr uint32_t kBlock = 2048;
constexpr uint64_t kDirectoryLimit = 16u << 20;
// The whole tree is held to what one directory may hold: distinct directories may still overlap on the
// image, and without this a small image names thousands of them, each read at full size.
constexpr uint64_t kTreeLimit = 16u << 20;
constexpr int kDepthLimit = 32;
constexpr uint64_t kCnfLimit = 65536;
constexpr uint64_t kExeLimit = 16u << 20;
constexpr uint64_t kFolioLimit = 256u << 20;
constexpr uint64_t kCodeLimit = 16u << 20;
constexpr uint64_t kRideRecordLimit = 4u << 20;
// Large files are read, and their sectors checked, a MiB at a time, with a look at the cancel flag
// before each: a file may be up to 256 MiB.
constexpr uint64_t kBlocksBetweenCancelLooks = 512;

// Sector size and the offset of the 2048 user-data bytes inside it, in the order they are tried.
constexpr std::array<std::pair<uint32_t, uint32_t>, 5> kLayouts{{{2048, 0}, {2352, 24}, {2352, 16}, {2448, 24}, {2448, 16}}};

const std::pair<const char*, const char*> kLicenceAreas[] = {
    {"North America area", "USA"}, {"Europe area", "Europe"}, {"Japan area", "Japan"}};

// The twelve bytes that open each raw CD sector. CheckSectors compares them before it relies on
// the header behind them.
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Rounds up to whole blocks: 2048 bytes take 1, 2049 take 2, and an empty file takes none.
uint64_t Blocks(uint64_t size) { return (size + kBlock - 1) / kBlock; }

// One entry per byte value for the CD error-detection code, with the polynomial in reflected form
// to match the right shift in CdEdc. Built on first use and then shared.
const std::array<uint32_t, 256>& EdcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int bit = 0; bit < 8; ++bit) v = (v >> 1) ^ ((v & 1) ? 0xD8018001u : 0u);
      t[i] = v;
    }
    return t;
  }();
  return table;
}

// Two decimal digits packed in one byte: 0x59 gives 59.
int Bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// Reads as much of count as the blob gives, looping over short reads; false on an error or the end.
bool ReadFull(Blob& blob, uint64_t offset, uint8_t* dest, uint64_t count, std::string& error) {
  uint64_t done = 0;
  while (done < count) {
    const int64_t got = blob.ReadAt(offset + done, dest + done, count - done, error);
    // Zero is taken as the end of the image and a negative value as an error. Without this stop, a
    // zero would loop for ever.
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Table of symbolic names; throws when there is not exactly one.
std::vector<std::string> SymbolTable(const std::vector<std::vector<uint8_t>>& folio) {
  std::vector<std::string> found;
  int tables = 0;
  for (const std::vector<uint8_t>& entry : folio) {
    if (entry.size() < 16) continue;
    const uint64_t count = U32(entry, 0);
    // A table is a count, then that many offsets, then the strings, so the first offset must point
    // just past the offsets: 100 strings need 404. The check rules out most other entries before
    // any string is read.
    if (count < 16 || count > 20000 || entry.size() < 4 * count + 4 || U32(entry, 4) != 4 * count + 4) continue;
    std::vector<std::string> strings;
    bool sound = true;
    for (uint64_t i = 0; i < count && sound; ++i) {
      const uint64_t begin = U32(entry, 4 + 4 * i);
      // A string's span runs to the next offset, and the last one's to the end of the entry.
      // Offsets that go backwards or past the end disqualify the entry without failing the disc.
      const uint64_t end = i + 1 < count ? U32(entry, 8 + 4 * i) : entry.size();
      if (end < begin || end > entry.size()) {
        sound = false;
        break;
      }
      const auto first = entry.begin() + static_cast<std::ptrdiff_t>(begin);
      // The text stops at the first zero byte, so padding within the span is dropped.
      const auto last = std::find(first, entry.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0});
      strings.emplace_back(first, last);
    }
    if (!sound) continue;
    const uint64_t symbolic = static_cast<uint64_t>(
        std::count_if(strings.begin(), strings.end(), [](const std::string& s) { return StartsWith(s, "STR_"); }));
    // More than half the strings must start with STR_. Of 17 strings, 9 are enough and 8 are not.
    if (symbolic > count / 2) {
      ++tables;
      found = std::move(strings);
    }
  }
  Require(tables == 1, "expected one symbolic string-ID table");
  return found;
}

// Face records of one ride record's meshes, counted by the face-group scan.
uint64_t CountFaces(const std::vector<uint8_t>& record) {
  const uint64_t meshes = U32(record, 4);
  const uint64_t trailer = U32(record, 20);
  const uint64_t lastEnd = U32(record, 24);
  // The mesh directory follows the 32-byte header and a list of words whose count is at offset 28.
  const uint64_t directory = 32 + 4 * uint64_t{U32(record, 28)};
  Require(meshes <= 1000 && directory + 8 * meshes <= record.size(), "ride mesh sub-table is damaged");
  uint64_t faces = 0;
  for (uint64_t k = 0; k < meshes; ++k) {
    const uint64_t start = U32(record, directory + 8 * k);
    // A mesh ends where the next begins. The last one ends at the trailer, or at the offset in
    // word 24 if there is no trailer.
    const uint64_t end = k + 1 < meshes ? U32(record, directory + 8 * (k + 1)) : trailer != 0 ? trailer : lastEnd;
    Require(end >= start && U32(record, directory + 8 * k + 4) == 0 && end <= record.size() && end - start >= 72,
            "ride mesh sub-table is damaged");
    const uint64_t vertices = U32(record, start + 8);
    // Each mesh has a 72-byte header and then 12 bytes per vertex; face groups are looked for in
    // what remains.
    const uint64_t area = start + 72 + 12 * vertices;
    Require(area <= end, "ride mesh vertices are damaged");
    uint64_t p = area;
    // No position equals this value, so the first group has to be found by the zero word in front
    // of it.
    uint64_t groupEnd = UINT64_MAX;
    while (p + 4 <= end) {
      const uint32_t count = U16(record, p);
      const uint32_t flags = U16(record, p + 2);
      // A group is a count, flags and 14 bytes per face. It must fit in the mesh and either follow
      // the last group directly or have a zero word before it. Reading at p - 4 stays inside the
      // record, as p is past the 72-byte header.
      const bool candidate = flags < 16384 && count >= 1 && count <= 4999 && p + 4 + 14 * uint64_t{count} <= end &&
                             (p == groupEnd || U32(record, p - 4) == 0);
      bool accepted = candidate;
      for (uint32_t j = 0; accepted && j < count; ++j) {
        const uint64_t face = p + 4 + 14 * uint64_t{j};
        const uint32_t a = U16(record, face), b = U16(record, face + 2), c = U16(record, face + 4);
        // Each face must name three different vertices that exist. One bad face rejects the whole
        // group, which keeps chance matches out of the count.
        accepted = a < vertices && b < vertices && c < vertices && a != b && b != c && a != c;
      }
      if (accepted) {
        faces += count;
        // An accepted group is skipped whole, 46 bytes for 3 faces, so its faces are not counted
        // again. Otherwise the scan moves on by 2 bytes.
        p += 4 + 14 * uint64_t{count};
        groupEnd = p;
      } else {
        p += 2;
      }
    }
  }
  return faces;
}

// Proves one texture atlas record decodable without keeping what it decodes to.
void CheckAtlas(const std::vector<std::vector<uint8_t>>& folio, uint64_t index) {
  Require(index < folio.size(), "theme atlas index runs past FOLIO directory");
  const std::vector<uint8_t>& atlas = folio[index];
  Require(atlas.size() >= 16, "texture atlas header is damaged");
  const uint64_t blocks = 4 * uint64_t{U16(atlas, 6)} * U16(atlas, 8);
  // The header, two tables and the first block of 8192 bytes are stored uncompressed, which is why
  // the loop below starts at block 1.
  const uint64_t plain = 16 + 12 * uint64_t{U16(atlas, 0)} + 8 * uint64_t{U16(atlas, 10)} + 8192;
  Require(blocks >= 1 && blocks <= 256 && atlas.size() >= plain, "texture atlas header is damaged");
  const uint64_t size = atlas.size();
  uint64_t p = plain;
  for (uint64_t block = 1; block < blocks; ++block) {
    uint64_t n = 0;
    bool ended = false;
    while (p < size) {
      const uint32_t c = atlas[p];
      // A control byte of 128 or more is a copy from 256 - c bytes back, with its length in the
      // next byte; 254 means 2 back. A length of zero closes the block.
      if (c >= 128) {
        Require(p + 1 < size, "texture atlas stream is truncated");
        const uint32_t count = atlas[p + 1];
        p += 2;
        if (count == 0) {
          ended = true;
          break;
        }
        // n restarts at zero for each block, so a copy may not reach back before the start of its
        // own block. The sum may not pass 8192 either.
        Require(n >= 256 - c && n + count <= 8192, "texture atlas back-reference is damaged");
        n += count;
      } else {
        // A control byte below 128 announces c + 1 literal bytes: 5 is followed by 6, and p moves
        // on by 7.
        Require(size - p - 1 >= c + 1 && n + c + 1 <= 8192, "texture atlas literal is damaged");
        n += c + 1;
        p += c + 2;
      }
    }
    // The closing mark and the full size are both needed. A stream that just runs out leaves ended
    // false and fails here.
    Require(ended && n == 8192, "texture atlas does not decode");
  }
}

std::string FlatLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

namespace console {

void Fail(const std::string& message) { throw std::runtime_error(message); }

// Little-endian read, as for U32. The offset is compared with the size first, so the subtraction
// cannot wrap round for an offset past the end.
uint32_t U16(const std::vector<uint8_t>& bytes, uint64_t offset) {
  Require(offset <= bytes.size() && bytes.size() - offset >= 2, "table runs past its entry");
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8;
}

uint32_t U32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  Require(offset <= bytes.size() && bytes.size() - offset >= 4, "table runs past its entry");
  return U16(bytes, offset) | U16(bytes, offset + 2) << 16;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Starts from zero and applies no final inversion; CheckSectors compares the result directly with
// the value stored in the sector.
uint32_t CdEdc(const uint8_t* data, size_t size) {
  const std::array<uint32_t, 256>& table = EdcTable();
  uint32_t edc = 0;
  for (size_t i = 0; i < size; ++i) edc = (edc >> 8) ^ table[(edc ^ data[i]) & 0xFF];
  return edc;
}

}  // namespace console

const char kPs1LicencePrefix[] = "Sony Computer Entertainment Inc. for ";

// One list shared by the whole program and returned for changing. RecognisePs1 searches it for the
// boot file, so entries must be in it before a disc is examined.
std::vector<Ps1ProductCode>& Ps1ProductCodes() {
  static std::vector<Ps1ProductCode> codes;
  return codes;
}

// Makes the key that Ps1ExpectedRides uses: STR_GRAPHICS_HALLOW_RIDES_JACK_JACK gives HALLOW/JACK.
// A symbol of another shape gives an empty string, which FindTables skips.
std::string Ps1RideKey(const std::string& symbol) {
  // The world, then the ride's name twice (the shortest name that repeats), then nothing but blanks.
  static const std::regex pattern("STR_GRAPHICS_([A-Z]+)_RIDES_([A-Z0-9_]+?)_\\2 *");
  std::smatch match;
  if (!std::regex_match(symbol, match, pattern)) return {};
  return match[1].str() + "/" + match[2].str();
}

// Ride keys with the exact number of faces CountFaces must find. This is also the list of rides a
// disc must have, since FindTables refuses one where any is absent.
const std::map<std::string, uint32_t>& Ps1ExpectedRides() {
  static const std::map<std::string, uint32_t> rides = {
      {"FANTASY/FLYFISH", 305}, {"FANTASY/SNAIL", 254},   {"HALLOW/JACK", 672},    {"HALLOW/JUMPER", 260},
      {"HALLOW/OBVER", 202},    {"HALLOW/SLIDE", 275},    {"JUNGLE/BUNGIE", 352},  {"JUNGLE/DIPLODIP", 286},
      {"JUNGLE/INCAPOT", 268},  {"SPACE/JUMPER", 276},
  };
  return rides;
}

// ---- DiscReader

namespace console {

// Looks for the ISO primary volume descriptor in sector 16 under the present layout; with
// 2352-byte sectors and data at 24 that is byte 37656. It returns false instead of throwing, so
// that the caller can try the next layout, and stores the block only when it matches.
bool DiscReader::ReadDescriptor() {
  std::vector<uint8_t> block(kBlock);
  std::string error;
  if (!ReadFull(*image_, 16 * uint64_t{sectorSize_} + dataOffset_, block.data(), kBlock, error)) return false;
  if (block[0] != 1 || std::string(block.begin() + 1, block.begin() + 6) != "CD001") return false;
  descriptor_ = std::move(block);
  return true;
}

void DiscReader::ReadExactly(uint64_t offset, uint8_t* dest, uint64_t count) {
  std::string error;
  // An empty message means the image simply ended, as opposed to a read that failed.
  if (!ReadFull(*image_, offset, dest, count, error)) Fail(error.empty() ? "image is truncated" : error);
}

void DiscReader::StopIfCancelled() const {
  if (CancelRequested(cancel_)) Fail("cancelled");
}

std::vector<uint8_t> DiscReader::Read(uint32_t extent, uint32_t size) {
  // Checked before the buffer is made, so a damaged size cannot ask for more memory than the image
  // could fill.
  Require(ImageBlocks() >= uint64_t{extent} + Blocks(size), "file runs past the end of the image");
  std::vector<uint8_t> data(size);
  // Plain 2048-byte sectors lie end to end and can be read 512 at a time. In raw layouts other
  // bytes come between the data, so each sector is read by itself.
  const uint64_t step = sectorSize_ == kBlock ? kBlocksBetweenCancelLooks : 1;
  for (uint64_t k = 0; k * kBlock < size; k += step) {
    if (k % kBlocksBetweenCancelLooks == 0) StopIfCancelled();
    // The last piece is cut to what is left: a 5000-byte file in raw sectors is read as 2048, 2048
    // and 904 bytes.
    const uint64_t count = std::min<uint64_t>(step * kBlock, size - k * kBlock);
    ReadExactly((extent + k) * sectorSize_ + (sectorSize_ == kBlock ? 0 : dataOffset_), data.data() + k * kBlock, count);
  }
  return data;
}

// Names are full paths in upper case without a version number, as Walk stores them. The limit is
// tested before anything is read.
std::vector<uint8_t> DiscReader::File(const std::string& name, uint64_t limit) {
  const auto found = files_.find(name);
  Require(found != files_.end(), name + " is missing");
  Require(found->second.size <= limit, name + " is too large");
  return Read(found->second.extent, found->second.size);
}

// Reads one directory, files its entries under their path and calls itself for each subdirectory.
// Limits on depth, on each directory and on the running total keep a damaged image from using up
// stack or memory.
void DiscReader::Walk(uint32_t extent, uint32_t size, const std::string& prefix, int depth) {
  Require(size <= kDirectoryLimit && depth <= kDepthLimit, "ISO directory is too large or deeply nested");
  // Each directory block may be entered once, so a directory that leads back to itself fails here
  // instead of recursing.
  Require(visited_.insert(extent).second, "ISO directory contains a loop");
  StopIfCancelled();
  walked_ += size;
  Require(walked_ <= kTreeLimit, "ISO directory tree is too large");
  const std::vector<uint8_t> data = Read(extent, size);
  size_t p = 0;
  while (p < data.size()) {
    const size_t length = data[p];
    // Records do not cross a sector boundary; a zero length means the rest is padding. From 1900
    // the scan jumps to 2048.
    if (length == 0) {
      p = (p / kBlock + 1) * kBlock;
      continue;
    }
    // The order matters: the record is known to fit in the data before its name length at byte 32
    // is read.
    Require(length >= 34 && length <= data.size() - p && length >= 33u + data[p + 32], "ISO directory record is damaged");
    const size_t nameLength = data[p + 32];
    std::string name(data.begin() + static_cast<std::ptrdiff_t>(p + 33),
                     data.begin() + static_cast<std::ptrdiff_t>(p + 33 + nameLength));
    // These two names stand for the directory itself and its parent. Following them would trip the
    // loop check above.
    if (nameLength == 1 && (name[0] == '\0' || name[0] == '\1')) {
      p += length;
      continue;
    }
    // Drops the version, so SYSTEM.CNF;1 is stored as SYSTEM.CNF.
    name = Upper(name.substr(0, name.find(';')));
    const uint32_t childExtent = U32(data, p + 2);
    const uint32_t childSize = U32(data, p + 10);
    Require(ImageBlocks() >= uint64_t{childExtent} + Blocks(childSize), name + " runs past the end of the image");
    const uint8_t flags = data[p + 25];
    // Refuses extended attribute records and files split over several extents, as Read takes a
    // file to be one unbroken run from its first block.
    Require(data[p + 1] == 0 && (flags & 0x80) == 0, "unsupported ISO file extent");
    if (flags & 0x02) {
      Walk(childExtent, childSize, prefix + name + "/", depth + 1);
    } else {
      // Names are compared after the change to upper case, so two that differ in case alone are
      // also duplicates.
      Require(files_.emplace(prefix + name, IsoFile{childExtent, childSize}).second,
              "ISO directory has duplicate file names");
    }
    p += length;
  }
}

void DiscReader::CheckSectors(const std::string& name) {
  // Sectors of 2048 bytes hold user data alone, with no header or checksum to test.
  if (sectorSize_ == kBlock) return;
  const IsoFile file = files_.at(name);
  std::vector<uint8_t> sector(sectorSize_);
  for (uint64_t i = file.extent; (i - file.extent) * kBlock < file.size; ++i) {
    if ((i - file.extent) % kBlocksBetweenCancelLooks == 0) StopIfCancelled();
    const std::string prefix = name + " has a damaged sector " + std::to_string(i) + ": ";
    std::string error;
    Require(ReadFull(*image_, i * sectorSize_, sector.data(), sectorSize_, error), prefix + "truncated");
    Require(std::equal(std::begin(kSync), std::end(kSync), sector.begin()), prefix + "no sync");
    // The header gives minutes, seconds and frames, 75 frames to a second, counted from 150 before
    // the first sector. 00:02:16 gives 2 * 75 + 16 - 150 = 16. A mismatch shows that sectors are
    // lost or out of order even where each one is intact.
    const int64_t address = (int64_t{Bcd(sector[12])} * 60 + Bcd(sector[13])) * 75 + Bcd(sector[14]) - 150;
    Require(address == static_cast<int64_t>(i), prefix + "wrong address");
    uint32_t edc;
    uint32_t stored;
    if (sector[15] == 2) {
      Require(dataOffset_ == 24, prefix + "sector mode changed");
      // Mode 2 stores its four sub-header bytes twice. They must agree before the Form 2 bit in
      // them is believed.
      Require(std::equal(sector.begin() + 16, sector.begin() + 20, sector.begin() + 20), prefix + "sub-header copies differ");
      Require((sector[18] & 0x20) == 0, prefix + "Form 2 sector inside a data file");
      // Covers the 8 sub-header bytes and 2048 data bytes from 16 on, so the stored code is at 16
      // + 2056 = 2072. Mode 1 below covers the sector from its first byte, with the code at 2064.
      edc = CdEdc(sector.data() + 16, 2056);
      stored = U32(sector, 2072);
    } else {
      Require(sector[15] == 1 && dataOffset_ == 16, prefix + "sector mode changed");
      edc = CdEdc(sector.data(), 2064);
      stored = U32(sector, 2064);
    }
    Require(edc == stored, prefix + "EDC mismatch");
  }
}

}  // namespace console

// ---- FOLIO.GAZ

bool ReadPs1Folio(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& entries, std::string& error) {
  entries.clear();
  error.clear();
  try {
    const uint64_t count = U32(bytes, 0);
    const uint64_t extra = U32(bytes, 4);
    const uint64_t header = 8 + 8 * count + 12 * extra;
    // The header limit is the tighter one: even with no extra records, 511 entries give 8 + 8 *
    // 511 = 4096 bytes, the most allowed.
    Require(count >= 300 && count <= 1000 && header <= 4096 && bytes.size() >= header,
            "FOLIO.GAZ directory is not the expected shape");
    uint64_t running = header;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t offset = U32(bytes, 8 + 8 * i);
      const uint64_t size = U32(bytes, 12 + 8 * i);
      // Entries must start on a block boundary and not before the end of the previous one, so they
      // cannot overlap. The sums are in 64 bits and do not wrap.
      Require(offset >= running && offset % kBlock == 0 && offset + size <= bytes.size(),
              "FOLIO.GAZ directory entry is out of order or out of bounds");
      running = offset + size;
      spans.emplace_back(offset, size);
    }
    entries.reserve(spans.size());
    // Bytes are copied once the whole directory has passed, and entries are cleared again on
    // failure, so the caller never gets a partial folio.
    for (const auto& [offset, size] : spans) {
      entries.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
    return true;
  } catch (const std::exception& e) {
    entries.clear();
    error = e.what();
    return false;
  }
}

// ---- Theme tables

std::vector<ThemeTable> ThemeFrames(const std::vector<uint8_t>& code) {
  // ThemeFrames finds the MIPS function that builds the theme tables and runs its instructions in
  // a very small interpreter, taking a copy of the table on the stack at each copy marker. The
  // code counts as loaded at kBase, so an address less kBase is an offset into it.
  constexpr uint32_t kBase = 0x80010000u;
  constexpr uint32_t kCopyMarker = 0x8DAF0000u;
  constexpr uint32_t kReturn = 0x03E00008u;
  const size_t wordCount = code.size() / 4;
  auto word = [&](size_t i) { return U32(code, 4 * i); };

  size_t gpLoads = 0, gpAt = 0;
  std::vector<size_t> markers;
  for (size_t i = 0; i < wordCount; ++i) {
    const uint32_t w = word(i);
    // The pair that loads the global pointer: its upper half, then an add of the lower half. There
    // must be just one, or the value would be in doubt.
    if ((w >> 16) == 0x3C1C && i + 1 < wordCount && (word(i + 1) >> 16) == 0x279C) {
      ++gpLoads;
      gpAt = i;
    }
    if (w == kCopyMarker) markers.push_back(i);
  }
  Require(gpLoads == 1, "expected one gp load in theme tables");

  size_t groups = 0, first = 0, last = 0;
  for (size_t k = 0; k + 8 <= markers.size(); ++k) {
    // Eight markers within 1024 words form a group. Nine that close together would make two
    // overlapping groups and be refused.
    if (markers[k + 7] - markers[k] <= 1024) {
      ++groups;
      first = markers[k];
      last = markers[k + 7];
    }
  }
  Require(groups == 1, "expected one group of eight theme table copies");

  size_t start = 0;
  for (size_t i = first; i >= 1 && start == 0; --i) {
    const uint32_t w = word(i);
    // Going back from the first marker, the nearest instruction that lowers the stack pointer is
    // the start of the function. A start of 0 means none was found.
    if ((w >> 16) == 0x27BD && (w & 0x8000)) start = i;
  }
  size_t end = wordCount;
  for (size_t i = last; i < wordCount; ++i) {
    if (word(i) == kReturn) {
      end = i;
      break;
    }
  }
  // On MIPS the instruction after the return still runs, so end + 1 must exist and is included in
  // the loops below.
  Require(start != 0 && end != wordCount && end + 1 < wordCount, "theme table builder bounds not found");
  Require(end - start <= 16384, "theme table builder is too large");

  // The call made most often is the one that clears the stack table before each theme is filled in.
  std::vector<std::pair<uint32_t, size_t>> calls;
  for (size_t i = start; i <= end + 1; ++i) {
    const uint32_t w = word(i);
    // Opcode 3 is a call. Equal words are calls to the same function, so counting words counts
    // calls per target.
    if ((w >> 26) != 3) continue;
    auto it = std::find_if(calls.begin(), calls.end(), [w](const auto& c) { return c.first == w; });
    if (it == calls.end()) {
      calls.emplace_back(w, 1);
    } else {
      ++it->second;
    }
  }
  bool clearing = false;
  uint32_t clearingCall = 0;
  size_t most = 0;
  for (const auto& [w, n] : calls) {
    // On a tie the target seen first is kept.
    if (n > most) {
      most = n;
      clearingCall = w;
      clearing = true;
    }
  }

  std::array<uint32_t, 32> reg{};
  const uint32_t gpHigh = word(gpAt) & 0xFFFF;
  // The lower half is signed: 0x8002 with 0xFFF0 gives 0x80020000 - 16 = 0x8001FFF0.
  const int32_t gpLow = static_cast<int16_t>(word(gpAt + 1) & 0xFFFF);
  reg[28] = (gpHigh << 16) + static_cast<uint32_t>(gpLow);
  reg[29] = 0x80200000u;
  std::map<uint32_t, uint32_t> memory;
  // A value stored during the run comes before the one in the binary, and an address found in
  // neither reads as zero.
  auto load = [&](uint32_t a) -> uint32_t {
    const auto found = memory.find(a);
    if (found != memory.end()) return found->second;
    if (a >= kBase && uint64_t{a} - kBase + 4 <= code.size()) return U32(code, (a - kBase) & ~3u);
    return 0;
  };

  std::vector<ThemeTable> tables;
  // Runs straight through from start to end: branches are not followed, and instructions not
  // listed below change nothing.
  for (size_t i = start; i <= end + 1; ++i) {
    const uint32_t w = word(i);
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    const uint32_t imm = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w & 0xFFFF)));
    const uint32_t address = reg[rs] + imm;
    if (w == kCopyMarker) {
      ThemeTable table(43);
      // The table begins 16 bytes above the stack pointer and is copied as it stands at this
      // moment, since the function fills the same place again for the next theme.
      for (uint32_t k = 0; k < 43; ++k) table[k] = memory[reg[29] + 16 + 4 * k];
      tables.push_back(std::move(table));
      reg[rt] = load(address);
    } else if (op == 0 && (w & 0x3F) == 0x21) {
      reg[rd] = reg[rs] + reg[rt];
    } else if (op == 9) {
      reg[rt] = reg[rs] + imm;
    } else if (op == 13) {
      reg[rt] = reg[rs] | (w & 0xFFFF);
    } else if (op == 15) {
      reg[rt] = (w & 0xFFFF) << 16;
    } else if (op == 35) {
      reg[rt] = load(address);
    } else if (op == 43) {
      memory[address] = reg[rt];
    } else if (clearing && w == clearingCall) {
      // The call is not entered; its effect is applied here, with the address taken from register
      // 4, the first argument. Otherwise slots filled for one theme would show up in the next.
      for (uint32_t k = 0; k < 43; ++k) memory[reg[4] + 4 * k] = 0;
    }
  }
  return tables;
}

// Fills disc.rides from disc.folio, which must already be loaded, and from the game's code. Throws
// unless each expected ride ends up with one mesh and one pair of atlases.
void FindTables(Ps1Disc& disc, const std::vector<uint8_t>& code) {
  constexpr uint32_t kBase = 0x80010000u;
  const std::vector<std::vector<uint8_t>>& folio = disc.folio;
  const std::map<std::string, uint32_t>& expected = Ps1ExpectedRides();

  // First half: the rides by their symbolic names, each proved to hold its number of faces.
  const std::vector<std::string> symbols = SymbolTable(folio);
  std::map<std::string, std::vector<uint64_t>> meshesByKey;
  for (uint64_t index = 0; index < folio.size(); ++index) {
    const std::vector<uint8_t>& entry = folio[index];
    // Ride records start with 150 and keep the number of their symbolic name in the second word of
    // the trailer. Entries that do not fit this are passed over, as the folio holds other kinds
    // too.
    if (entry.size() < 32 || U32(entry, 0) != 150) continue;
    const uint64_t trailer = U32(entry, 20);
    if (trailer == 0 || entry.size() < trailer + 8) continue;
    const uint64_t symbol = U32(entry, trailer + 4);
    if (symbol >= symbols.size()) continue;
    const std::string key = Ps1RideKey(symbols[symbol]);
    if (!key.empty()) meshesByKey[key].push_back(index);
  }
  for (const auto& [key, faces] : expected) {
    const auto found = meshesByKey.find(key);
    // Two records under one key are refused as well as none, since nothing here could choose
    // between them.
    Require(found != meshesByKey.end() && found->second.size() == 1, "ride " + key + " was not found exactly once");
    const std::vector<uint8_t>& record = folio[found->second.front()];
    Require(record.size() >= 32 && record.size() <= kRideRecordLimit && U32(record, 0) == 150,
            "ride mesh is missing or oversized");
    Require(CountFaces(record) == faces, "ride " + key + " has an unexpected face count");
  }

  // Second half: each ride's atlases, from the theme tables the game's code builds.
  std::map<uint64_t, std::string> indexToKey;
  for (const auto& [key, faces] : expected) indexToKey[meshesByKey[key].front()] = key;
  using Triple = std::tuple<uint64_t, uint64_t, uint64_t>;
  std::map<std::string, std::set<Triple>> rideAtlases;
  std::set<Triple> themes;
  for (const ThemeTable& table : ThemeFrames(code)) {
    const Triple theme{table[40], table[41], table[42]};
    // Snapshots that repeat the same three atlases are skipped, so the check at the end counts
    // distinct themes.
    if (!themes.insert(theme).second) continue;
    for (const uint32_t atlas : {table[40], table[41], table[42]}) CheckAtlas(folio, atlas);
    for (uint32_t slot = 0; slot < 8; ++slot) {
      for (uint32_t list = 0; list < 2; ++list) {
        // Each slot has four words from word 2 on, two list addresses and then their two lengths.
        // Slot 3, list 1 has its address in word 15 and its length in word 17.
        const uint32_t address = table[4 * slot + 2 + list];
        const uint64_t length = table[4 * slot + 4 + list];
        // A slot without a usable address or length is taken as empty and skipped, but a list that
        // starts in the binary and runs past its end is an error.
        if (address < kBase || address % 4 != 0 || address - kBase >= code.size() || length > 500) continue;
        const uint64_t offset = address - kBase;
        Require(offset + 4 * length <= code.size(), "theme ride list runs past binary");
        for (uint64_t i = 0; i < length; ++i) {
          const auto key = indexToKey.find(U32(code, offset + 4 * i));
          if (key != indexToKey.end()) {
            // The first list goes with the atlas in word 41 and the second with word 42; word 40
            // is common to both. A set is used, so a ride listed twice with the same atlases still
            // counts once.
            rideAtlases[key->second].insert({key->first, table[40], list == 0 ? table[41] : table[42]});
          }
        }
      }
    }
  }
  Require(themes.size() == 4, "expected four theme tables");

  const std::set<Triple>& clown = rideAtlases["HALLOW/JACK"];
  Require(clown.size() == 1, "clown ride has no unique texture atlas");
  const Triple jack = *clown.begin();
  for (const Triple& theme : themes) {
    // Picks the theme in which JACK is on the first list and gives OBVER that theme's second-list
    // atlas. Adding a triple that is already there changes nothing.
    if (std::get<0>(theme) == std::get<1>(jack) && std::get<1>(theme) == std::get<2>(jack)) {
      rideAtlases["HALLOW/OBVER"].insert({meshesByKey["HALLOW/OBVER"].front(), std::get<0>(theme), std::get<2>(theme)});
    }
  }
  for (const auto& [key, faces] : expected) {
    const std::set<Triple>& triples = rideAtlases[key];
    // A ride in no list has an empty set and fails here, as does one listed with different
    // atlases.
    Require(triples.size() == 1, "ride " + key + " has no unique texture atlas");
    const auto& [mesh, themeAtlas, listAtlas] = *triples.begin();
    disc.rides[key] = Ps1RideEntry{mesh, themeAtlas, listAtlas};
  }
}

// ---- Recognition

int RecognisePs1(const std::shared_ptr<Blob>& image, Ps1Disc& disc, std::string& error,
                 const std::atomic<bool>* cancel) {
  // Returns 0 if the image is not a PlayStation disc, 1 if it is one but cannot be used, with the
  // reason in error, and 2 if disc is filled in. A cancel during reading comes back as 1 with the
  // message "cancelled".
  disc = Ps1Disc{};
  error.clear();
  if (!image) return 0;
  DiscReader reader(image, cancel);
  bool found = false;
  for (const auto& [sectorSize, dataOffset] : kLayouts) {
    reader.SetLayout(sectorSize, dataOffset);
    if (reader.ReadDescriptor()) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  const std::vector<uint8_t>& descriptor = reader.Descriptor();
  // Bytes 8 to 39 of the descriptor name the system and are padded with blanks. Up to here a
  // mismatch is no error, as the image may be some other disc.
  if (Trim(std::string(descriptor.begin() + 8, descriptor.begin() + 40)) != "PLAYSTATION") return 0;

  try {
    Require(reader.ImageBlocks() >= U32(descriptor, 80), "image is truncated: shorter than its volume");
    Require(U16(descriptor, 128) == kBlock, "ISO logical block size is not 2048");
    // The root directory's record is inside the descriptor at byte 156, with its extent at 158 and
    // its size at 166.
    reader.Walk(U32(descriptor, 158), U32(descriptor, 166), "", 0);

    std::string bootFile;
    if (reader.Has("SYSTEM.CNF")) {
      const std::vector<uint8_t> cnf = reader.File("SYSTEM.CNF", kCnfLimit);
      const std::string text(cnf.begin(), cnf.end());
      bool sawBoot2 = false;
      for (size_t at = 0; at < text.size();) {
        size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Upper(Trim(line.substr(0, equals)));
        sawBoot2 = sawBoot2 || key == "BOOT2";
        if (key != "BOOT") continue;
        std::string value = Upper(Trim(line.substr(equals + 1)));
        // Keeps the bare file name: cdrom:\NAME.EXE;1 becomes NAME.EXE. Boot files inside a folder
        // lose the folder as well.
        const size_t slash = value.rfind('\\');
        if (slash != std::string::npos) value.erase(0, slash + 1);
        bootFile = value.substr(0, value.find(';'));
        break;
      }
      // BOOT2 without BOOT marks a PlayStation 2 disc, which is reported as not ours rather than
      // as damaged.
      if (bootFile.empty() && sawBoot2) return 0;
    } else if (reader.Has("PSX.EXE")) {
      bootFile = "PSX.EXE";
    } else {
      Fail("neither SYSTEM.CNF nor PSX.EXE is on the disc, so it has no program to start");
    }

    std::string region;
    for (const Ps1ProductCode& code : Ps1ProductCodes()) {
      if (code.bootFile == bootFile) {
        region = code.region;
        break;
      }
    }
    // PSX.EXE is a name many discs share, so it is let through without a region, which must then
    // come from the licence text below.
    Require(!region.empty() || bootFile == "PSX.EXE",
            "SYSTEM.CNF does not name a supported PlayStation version of this game");
    const std::vector<uint8_t> exe = reader.File(bootFile, kExeLimit);
    Require(exe.size() >= 8 && std::string(exe.begin(), exe.begin() + 8) == "PS-X EXE",
            bootFile + " is not a PS1 executable");
    if (region.empty()) {
      std::string licence;
      // The licence text starts at byte 76 of the program's 2048-byte header and ends at the first
      // zero. At least one byte of it must be there.
      if (exe.size() >= 77) {
        const auto from = exe.begin() + 76;
        const auto to = exe.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(exe.size(), 2048));
        licence = Trim(std::string(from, std::find(from, to, uint8_t{0})));
      }
      if (StartsWith(licence, kPs1LicencePrefix)) {
        // sizeof counts the closing zero of the prefix, hence the 1. What remains, such as "Europe
        // area", must match a table entry in full.
        const std::string area = licence.substr(sizeof kPs1LicencePrefix - 1);
        for (const auto& [name, value] : kLicenceAreas) {
          if (area == name) region = value;
        }
      }
      Require(!region.empty(), bootFile + " is not marked for North America, Europe or Japan");
    }

    for (const char* name : {"FOLIO.GAZ", "KVL.BIN", "KVL.OVL"}) Require(reader.Has(name), std::string(name) + " is missing");
    // Both files are checked sector by sector before they are read for use, so a bad copy is
    // reported with the damaged sector instead of as a strange table error.
    reader.CheckSectors("FOLIO.GAZ");
    reader.CheckSectors("KVL.BIN");

    // Results are gathered in a separate object and moved to disc at the end, so the caller does
    // not see a half-filled one.
    Ps1Disc made;
    made.region = region;
    made.bootFile = bootFile;
    std::string folioError;
    Require(ReadPs1Folio(reader.File("FOLIO.GAZ", kFolioLimit), made.folio, folioError), folioError);
    // Must come after the folio is read, because the rides are looked up in made.folio.
    FindTables(made, reader.File("KVL.BIN", kCodeLimit));
    disc = std::move(made);
    return 2;
  } catch (const std::exception& e) {
    disc = Ps1Disc{};
    error = FlatLine(e.what());
    return 1;
  }
}

}  // namespace kvl::assets
