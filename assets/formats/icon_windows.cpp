// Icon pictures of the Windows editions: the images of .ico files and the icon resources of programs.
// Only bitmap images are read; an image stored as PNG fails the bitmap checks and is passed over.
#include "assets/formats/icon_windows.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "assets/formats/icon_budget.h"

namespace kvl::assets {

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Usable(const IconImage& image) { return image.width > 0 && image.height > 0 && !image.pixels.empty(); }

bool HandOut(IconImage& best, IconImage& image) {
  if (!Usable(best)) return false;
  image = std::move(best);
  return true;
}

// The first two fields place the section in memory, the last two in the file.
struct Section {
  uint32_t address;
  uint32_t virtualSize;
  uint32_t rawAt;
  uint32_t rawSize;
};

// A program's address and size to a file offset: the first section that holds the whole range decides.
bool MapAddress(const std::vector<Section>& sections, uint64_t size, uint32_t address, uint32_t length,
                uint64_t& offset) {
  for (const Section& s : sections) {
    // Either size may be the larger, so the wider one decides whether the section holds the range;
    // the file's own size is checked afterwards. With address 0x3000 and rawAt 0x1200, address
    // 0x3010 maps to 0x1210.
    const uint64_t extent = std::max(s.virtualSize, s.rawSize);
    if (s.address > address || uint64_t{address} + length > uint64_t{s.address} + extent) continue;
    offset = uint64_t{s.rawAt} + (address - s.address);
    return offset <= size && offset + length <= size;
  }
  return false;
}

struct DirectoryEntry {
  uint32_t name;
  uint32_t offset;  // from the resource table's start; the top bit marks a subdirectory
};

// Reads a directory whole or not at all. A 16-byte header ends in two counts, of named and of
// numbered entries, and the 8-byte entries of both kinds follow one another. The list passed in is
// emptied first, even on failure.
bool ReadDirectory(const uint8_t* bytes, uint64_t tableEnd, uint64_t at,
                   std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (at + 16 > tableEnd) return false;
  const uint64_t count = uint64_t{Le16(bytes + at + 12)} + Le16(bytes + at + 14);
  if (at + 16 + 8 * count > tableEnd) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + at + 16 + 8 * i;
    entries.push_back({Le32(e), Le32(e + 4)});
  }
  return true;
}

constexpr uint32_t kSubdirectory = 0x80000000u;
// The resource type of the single icon images. The icon groups, which only refer to these images,
// have another type and are passed over.
constexpr uint32_t kIconImages = 3;
constexpr uint32_t kLargestImage = 64u << 20;

// DecodeDib gives up, when it does, having looked at the image's 40-byte header alone.
constexpr uint64_t kDibHeaderBytes = 40;

// The image at [at, at + length) of the file, unless it was decoded already or the budget is spent.
void Decode(IconSourceBudget& budget, IconImage& best, const uint8_t* bytes, uint64_t at, uint64_t length) {
  // The caller must have checked that the range lies inside the file. Admit comes before any
  // decoding and Decoded after it, as the charge depends on whether a picture came out.
  if (!budget.Admit(at, length)) return;
  IconImage image = DecodeDib(bytes + at, static_cast<size_t>(length));
  budget.Decoded(image, length, kDibHeaderBytes);
  Consider(best, std::move(image));
}

}  // namespace

// Failure is told by an image without pixels. All the checks come before the first field is set,
// so a refused image also has no size or depth.
IconImage DecodeDib(const uint8_t* bytes, size_t size) {
  IconImage image;
  if (bytes == nullptr || size < 40) return image;
  // Longer headers are accepted: the fields read here lie in the first 40 bytes, and the palette
  // is taken to start after the declared size.
  const uint64_t headerSize = Le32(bytes);
  if (headerSize < 40) return image;
  const int32_t width = static_cast<int32_t>(Le32(bytes + 4));
  const int32_t heightField = static_cast<int32_t>(Le32(bytes + 8));
  const int bits = Le16(bytes + 14);
  // The height field counts the picture's rows and the mask's, so it must be even, and 2048 stands
  // for a picture 1024 high.
  if (width < 1 || width > 1024 || heightField < 2 || heightField > 2048 || heightField % 2 != 0) return image;
  // Only uncompressed rows, marked 0, are read.
  if (Le32(bytes + 16) != 0) return image;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return image;
  const int height = heightField / 2;

  uint64_t colours = 0;
  if (bits <= 8) {
    const uint64_t most = 1u << bits;
    const uint64_t used = Le32(bytes + 32);
    // A count of 0, or one beyond what the bits can index, means a full palette: 16 colours at 4
    // bits.
    colours = used != 0 && used <= most ? used : most;
  }
  const uint64_t paletteAt = headerSize;
  const uint64_t rowsAt = paletteAt + 4 * colours;
  // Rows are padded to four bytes: 17 pixels of 24 bits are 408 bits, which take 52 bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t maskAt = rowsAt + rowBytes * height;
  // The end of the colour rows lies past the palette too, so this one check covers both. The sums
  // are in 64 bits, so a huge headerSize cannot wrap them.
  if (maskAt > size) return image;
  const uint64_t maskRowBytes = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  // A 32-bit image takes its opacity from its fourth byte and its mask is not read. In the other
  // depths a mask that does not fit whole is ignored and the picture is opaque.
  const bool masked = bits != 32 && maskAt + maskRowBytes * height <= size;

  image.width = width;
  image.height = height;
  image.depth = bits;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const uint64_t stored = height - 1 - y;  // rows are kept bottom-up
    const uint8_t* row = bytes + rowsAt + stored * rowBytes;
    const uint8_t* maskRow = masked ? bytes + maskAt + stored * maskRowBytes : nullptr;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
      uint8_t alpha = 255;
      if (bits <= 8) {
        uint32_t index = 0;
        // The leftmost pixel sits in the high bits: at 4 bits, the byte 0xA3 holds index 10 and
        // then 3.
        if (bits == 8) index = row[x];
        else if (bits == 4) index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
        else index = (row[x / 8] >> (7 - x % 8)) & 1;
        // The palette may be shorter than the bits allow; an index past it takes the first colour
        // instead of reading pixel rows as colours.
        if (index >= colours) index = 0;
        const uint8_t* c = bytes + paletteAt + 4 * index;
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
      } else {
        const uint8_t* c = row + static_cast<size_t>(x) * (bits / 8);
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
        if (bits == 32) alpha = c[3];
      }
      // A set mask bit makes the pixel clear, whatever its colour.
      if (maskRow != nullptr && ((maskRow[x / 8] >> (7 - x % 8)) & 1)) alpha = 0;
      p[3] = alpha;
    }
  }
  return image;
}

bool DecodeIcoFile(const uint8_t* bytes, size_t size, IconImage& image, IconBudget& importBudget) {
  if (size < 6 || Le16(bytes) != 0 || Le16(bytes + 2) != 1) return false;
  const uint32_t count = Le16(bytes + 4);
  if (count == 0 || 6 + 16ull * count > size) return false;
  IconImage best;
  IconSourceBudget budget(importBudget, size);
  // Stopped is asked first, so no further entry is charged once decoding has ended.
  for (uint32_t i = 0; i < count && !budget.Stopped() && budget.Visit(); ++i) {
    const uint8_t* entry = bytes + 6 + 16 * i;
    const uint64_t length = Le32(entry + 8), at = Le32(entry + 12);
    // at is checked first so that size - at cannot wrap. An entry pointing outside the file is
    // passed over and the others still count.
    if (at > size || length > size - at) continue;
    Decode(budget, best, bytes, at, length);
  }
  return HandOut(best, image);
}

bool DecodeProgramIcons(const uint8_t* bytes, size_t size, IconImage& image, IconBudget& importBudget) {
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const uint64_t pe = Le32(bytes + 60);
  if (pe + 24 > size || bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0)
    return false;
  const uint32_t sectionCount = Le16(bytes + pe + 6);
  const uint64_t optionalSize = Le16(bytes + pe + 20);
  const uint64_t optional = pe + 24;
  if (optionalSize < 104 || optional + optionalSize > size) return false;
  // The magic 0x20b marks a 64-bit program, whose optional header has 16 more bytes before its
  // data directories. The resource table is the third of these 8-byte entries, hence the 16 and 20
  // below.
  const uint64_t directories = optional + (Le16(bytes + optional) == 0x20b ? 112 : 96);
  if (directories + 24 > size) return false;
  const uint32_t resourceAddress = Le32(bytes + directories + 16), resourceSize = Le32(bytes + directories + 20);
  if (resourceAddress == 0 || resourceSize == 0) return false;
  const uint64_t sectionTable = optional + optionalSize;
  if (sectionTable + 40ull * sectionCount > size) return false;
  std::vector<Section> sections;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* s = bytes + sectionTable + 40 * i;
    sections.push_back({Le32(s + 12), Le32(s + 8), Le32(s + 20), Le32(s + 16)});
  }
  uint64_t tableAt = 0;
  // The table must lie whole in the file, since ReadDirectory and the data entries are checked
  // against tableEnd alone.
  if (!MapAddress(sections, size, resourceAddress, resourceSize, tableAt)) return false;
  const uint64_t tableEnd = tableAt + resourceSize;

  // One list for each of the three levels: ReadDirectory refills the inner one while the outer
  // loops still walk theirs.
  std::vector<DirectoryEntry> root, ids, languages;
  if (!ReadDirectory(bytes, tableEnd, tableAt, root)) return false;
  IconImage best;
  IconSourceBudget budget(importBudget, size);
  // A directory named again (by another type or id entry) is read once.
  for (const DirectoryEntry& type : root) {
    // Entries are charged even when they are then skipped. Once the entries are spent Visit keeps
    // returning false, so a break in an inner loop ends the outer ones at their next entry.
    if (!budget.Visit()) break;
    if (type.name != kIconImages || !(type.offset & kSubdirectory)) continue;
    const uint64_t idsAt = tableAt + (type.offset & ~kSubdirectory);
    if (!budget.NewDirectory(idsAt) || !ReadDirectory(bytes, tableEnd, idsAt, ids)) continue;
    for (const DirectoryEntry& id : ids) {
      if (!budget.Visit()) break;
      if (!(id.offset & kSubdirectory)) continue;
      const uint64_t languagesAt = tableAt + (id.offset & ~kSubdirectory);
      if (!budget.NewDirectory(languagesAt) || !ReadDirectory(bytes, tableEnd, languagesAt, languages)) continue;
      for (const DirectoryEntry& language : languages) {
        if (!budget.Visit()) break;
        if (language.offset & kSubdirectory) continue;
        // A leaf's offset counts from the table, but the address kept there is one of the loaded
        // program, so it goes through MapAddress again.
        const uint64_t dataEntry = tableAt + language.offset;
        if (dataEntry + 16 > tableEnd) continue;
        const uint32_t address = Le32(bytes + dataEntry), length = Le32(bytes + dataEntry + 4);
        if (length < 1 || length > kLargestImage) continue;
        uint64_t at = 0;
        if (!MapAddress(sections, size, address, length, at)) continue;
        Decode(budget, best, bytes, at, length);
      }
    }
  }
  return HandOut(best, image);
}

}  // namespace kvl::assets
