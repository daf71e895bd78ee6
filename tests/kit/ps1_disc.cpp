/*
 * Builds a small PlayStation disc image in memory. Ps1KitImage takes the files of Ps1KitFiles,
 * lays them out with Ps1IsoImage and, for sector sizes other than 2048, wraps each block with
 * Ps1RawSectors. Inside the files, the folio holds string tables, ride records and atlases, and
 * the theme code is MIPS machine code that stores folio numbers into tables on the stack. Those
 * numbers tie Ps1KitRides, Ps1KitFolioEntries and Ps1KitThemes together, so a change to the
 * folio's order has to be made in all three.
 */
#include "tests/kit/ps1_disc.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "assets/ps1/ps1_disc.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ps1_ride.h"

namespace kvl::kit {
namespace {

constexpr uint32_t kBlock = 2048;
constexpr uint32_t kCodeBase = 0x80010000u;

// Rounds up: 2048 bytes take one block, 2049 take two and an empty file takes none.
uint32_t Blocks(size_t size) { return static_cast<uint32_t>((size + kBlock - 1) / kBlock); }

// Two decimal digits in one byte, 59 giving 0x59; the value must be below 100.
uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

void Pad(std::vector<uint8_t>& out, size_t multiple) {
  while (out.size() % multiple != 0) out.push_back(0);
}

// MIPS encodings the builder is made of.
uint32_t IType(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
constexpr uint32_t kSp = 29, kGp = 28, kA0 = 4, kT0 = 8, kT1 = 9;
uint32_t Lui(uint32_t rt, uint32_t imm) { return IType(15, 0, rt, imm); }
uint32_t Ori(uint32_t rt, uint32_t rs, uint32_t imm) { return IType(13, rs, rt, imm); }
// The mask in IType keeps the low half of a negative immediate, so -0x200 is encoded as 0xFE00 and
// the processor extends its sign again.
uint32_t Addiu(uint32_t rt, uint32_t rs, int32_t imm) { return IType(9, rs, rt, static_cast<uint32_t>(imm)); }
uint32_t Lw(uint32_t rt, uint32_t rs, int32_t imm) { return IType(35, rs, rt, static_cast<uint32_t>(imm)); }
uint32_t Sw(uint32_t rt, uint32_t rs, int32_t imm) { return IType(43, rs, rt, static_cast<uint32_t>(imm)); }
// The instruction holds 26 bits of the word address; the top four bits come from the program
// counter, so the target must lie in the same 256 MB region.
uint32_t Jal(uint32_t address) { return 3u << 26 | ((address >> 2) & 0x3FFFFFF); }
constexpr uint32_t kCopyMarker = 0x8DAF0000u;  // lw $t7, 0($t5)
constexpr uint32_t kReturn = 0x03E00008u;      // jr $ra
constexpr uint32_t kNop = 0;

}  // namespace

// A bit-reflected CRC, lowest bit first, that starts at zero and has no final inversion, so data
// of all zeros gives zero.
uint32_t Ps1Edc(const uint8_t* data, size_t size) {
  uint32_t edc = 0;
  for (size_t i = 0; i < size; ++i) {
    edc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0u);
  }
  return edc;
}

// Block 16 holds the primary descriptor, 17 the terminator, 18 onwards one block per folder, then
// the files in the order given. With root files only, the first file starts at block 19.
std::vector<uint8_t> Ps1IsoImage(const std::vector<Ps1DiscFile>& files, const std::string& systemId) {
  // Directories in the order first named, the root first; each takes one block after the descriptors.
  std::vector<std::string> folders{""};
  for (const Ps1DiscFile& file : files) {
    // Each slash ends one ancestor: "A/B/C.BIN" adds "A" and then "A/B", so a parent is listed
    // before its children.
    for (size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1)) {
      const std::string folder = file.path.substr(0, slash);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
  }
  const uint32_t firstFolder = 18;
  // The folder must be in the list: an unknown name would give the block just past the folders,
  // where the first file starts.
  auto folderExtent = [&](const std::string& folder) {
    return firstFolder + static_cast<uint32_t>(std::find(folders.begin(), folders.end(), folder) - folders.begin());
  };
  // Runs parallel to files. An empty file takes no block and so shares its extent with the file
  // after it.
  std::vector<uint32_t> extents;
  uint32_t next = firstFolder + static_cast<uint32_t>(folders.size());
  for (const Ps1DiscFile& file : files) {
    extents.push_back(next);
    next += Blocks(file.bytes.size());
  }
  test::IsoImage image(next);
  image.Primary(16, firstFolder);
  std::string id = systemId;
  // The field is 32 characters wide; a longer id is cut and a shorter one filled with spaces.
  id.resize(32, ' ');
  image.Put(16, id, 8);
  std::string volumeSize(8, '\0');
  // The size is stored in both byte orders, little-endian first: 300 blocks give 2C 01 00 00 00 00
  // 01 2C.
  for (int i = 0; i < 4; ++i) volumeSize[i] = volumeSize[7 - i] = static_cast<char>(next >> (8 * i));
  image.Put(16, volumeSize, 80);
  image.Terminator(17);
  for (const std::string& folder : folders) {
    std::vector<std::string> records;
    const size_t prefix = folder.empty() ? 0 : folder.size() + 1;
    for (const std::string& other : folders) {
      // Keeps what lies below the folder. The slash in the compared prefix stops "AB" from
      // counting as a child of "A".
      if (other.empty() || other.size() <= prefix || other.compare(0, prefix, folder.empty() ? "" : folder + "/") != 0) continue;
      const std::string rest = other.substr(prefix);
      // Direct children only: in folder "A", "A/B" leaves "B" and is recorded, while "A/B/C"
      // leaves "B/C" and waits for its own parent.
      if (rest.find('/') == std::string::npos) records.push_back(test::IsoImage::FolderRecord(rest, folderExtent(other)));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& path = files[i].path;
      const size_t slash = path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      if (parent != folder) continue;
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      // ISO 9660 file identifiers carry a version number after a semicolon. The length is the
      // exact byte count, not the padded one.
      records.push_back(test::IsoImage::Record(name + ";1", extents[i], static_cast<uint32_t>(files[i].bytes.size())));
    }
    const size_t up = folder.rfind('/');
    // The root is its own parent, and a folder without a slash in its path has the root as parent.
    const uint32_t parent = folder.empty() ? firstFolder : folderExtent(up == std::string::npos ? "" : folder.substr(0, up));
    image.Folder(folderExtent(folder), parent, records);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    image.Put(extents[i], std::string(files[i].bytes.begin(), files[i].bytes.end()));
  }
  return image.bytes();
}

// Bytes that are not set here, such as the error correction area after the checksum, stay zero. A
// trailing part of the input shorter than a block is dropped, and a mode other than 2 gets the
// mode 1 layout.
std::vector<uint8_t> Ps1RawSectors(const std::vector<uint8_t>& iso, uint32_t sectorSize, int mode) {
  static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  const size_t blocks = iso.size() / kBlock;
  std::vector<uint8_t> raw(blocks * sectorSize, 0);
  for (size_t s = 0; s < blocks; ++s) {
    uint8_t* sector = raw.data() + s * sectorSize;
    std::memcpy(sector, kSync, sizeof kSync);
    // Disc time runs at 75 sectors a second and the data starts two seconds in. Block 0 is
    // 00:02:00; block 4425 has address 4575, which is 01:01:00.
    const size_t address = s + 150;
    sector[12] = Bcd(static_cast<uint32_t>(address / 75 / 60));
    sector[13] = Bcd(static_cast<uint32_t>(address / 75 % 60));
    sector[14] = Bcd(static_cast<uint32_t>(address % 75));
    sector[15] = static_cast<uint8_t>(mode);
    uint32_t edc;
    size_t edcAt;
    if (mode == 2) {
      const uint8_t subHeader[4] = {0, 0, 0x08, 0};  // file, channel, sub-mode (data, form 1), coding
      std::memcpy(sector + 16, subHeader, 4);
      // The sub-header is stored twice in a row, which moves the data to byte 24.
      std::memcpy(sector + 20, subHeader, 4);
      std::memcpy(sector + 24, iso.data() + s * kBlock, kBlock);
      // Covers both sub-headers and the data, 8 + 2048 bytes, but not the sync and address.
      edc = Ps1Edc(sector + 16, 2056);
      edcAt = 2072;
    } else {
      std::memcpy(sector + 16, iso.data() + s * kBlock, kBlock);
      // Here the sync and address count too: 12 + 4 + 2048 bytes.
      edc = Ps1Edc(sector, 2064);
      edcAt = 2064;
    }
    for (int i = 0; i < 4; ++i) sector[edcAt + i] = static_cast<uint8_t>(edc >> (8 * i));
    // A sector of 2448 bytes has 96 bytes of subchannel after the usual 2352; the filler makes a
    // reader that takes them for data easy to spot.
    if (sectorSize == 2448) std::memset(sector + 2352, 0x5A, 96);
  }
  return raw;
}

std::vector<uint8_t> Ps1Exe(const std::string& licence) {
  // A header of one block, then 16 bytes of code left at zero, which MIPS runs as no-operations.
  std::vector<uint8_t> exe(kBlock + 16, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  Put32(exe, 16, kCodeBase);  // entry point
  Put32(exe, 24, kCodeBase);  // load address
  Put32(exe, 28, 16);         // code size
  // Cut so that a long licence text cannot run past the header into the code.
  std::memcpy(exe.data() + 76, licence.data(), std::min<size_t>(licence.size(), kBlock - 76));
  return exe;
}

std::vector<uint8_t> Ps1SystemCnf(const std::string& bootLine) {
  const std::string text = bootLine + "\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
  return {text.begin(), text.end()};
}

// The index is reserved at its full size first and filled in as the entries are appended, because
// an entry's offset is known only then. With 300 entries the index needs 2408 bytes, so the 4096
// minimum decides where the data starts.
std::vector<uint8_t> Ps1Folio(const std::vector<std::vector<uint8_t>>& entries, uint32_t extraRecords) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(entries.size()));
  Put32(out, extraRecords);
  out.resize(8 + 8 * entries.size() + 12 * size_t{extraRecords}, 0);
  out.resize(std::max<size_t>(out.size(), 4096), 0);
  Pad(out, kBlock);
  for (size_t i = 0; i < entries.size(); ++i) {
    Put32(out, 8 + 8 * i, static_cast<uint32_t>(out.size()));
    // The size leaves out the padding. An empty entry has size 0 and the same offset as the entry
    // after it.
    Put32(out, 12 + 8 * i, static_cast<uint32_t>(entries[i].size()));
    out.insert(out.end(), entries[i].begin(), entries[i].end());
    Pad(out, kBlock);
  }
  return out;
}

std::vector<uint8_t> Ps1StringTable(const std::vector<std::string>& strings) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(strings.size()));
  // Offsets count from the start of the table: for "AB" and "C" they are 12 and 15, in a table of
  // 17 bytes.
  uint32_t at = 4 + 4 * static_cast<uint32_t>(strings.size());
  for (const std::string& s : strings) {
    Put32(out, at);
    at += static_cast<uint32_t>(s.size()) + 1;
  }
  for (const std::string& s : strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  return out;
}

// The first group is built the same way with or without a gap. The optional keeps a gap word of
// zero distinct from no gap at all.
std::vector<uint8_t> Ps1RideRecord(const std::vector<uint32_t>& groups, uint32_t symbol, std::optional<uint32_t> gap) {
  Ps1RideModel model;
  model.symbol = symbol;
  for (size_t g = 0; g < groups.size(); ++g) {
    model.groups.push_back(Ps1Faces(groups[g], g > 0 && !gap));
    if (gap && g > 0) model.groups.back().zeroWord = *gap;
  }
  return Ps1RideBytes(model);
}

std::vector<uint8_t> Ps1Atlas(uint16_t width, uint16_t height, uint8_t shade) {
  std::vector<uint8_t> out;
  Put16(out, 1);  // one 12-byte record
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  Put16(out, 1);  // one 8-byte record
  Put32(out, 0);
  // The one twelve-byte record is a 16 x 16 ground tile at the page's corner, drawn with the first palette.
  out.resize(out.size() + 12 + 8, 0);
  // The records start after the 16-byte header, so these are bytes 6 and 7 of the twelve-byte one.
  out[16 + 6] = 16;
  out[16 + 7] = 16;
  // The first block is stored raw, rising by one every 64 bytes and wrapping past 255 for high
  // shades.
  for (int i = 0; i < 8192; ++i) out.push_back(static_cast<uint8_t>(shade + i / 64));
  const uint32_t blocks = 4u * width * height;
  // Starts at 1 because block 0 is the raw one: a 1 x 1 atlas has three packed blocks. Each needs
  // 33 copy tokens, 32 of 255 bytes and one of 31.
  for (uint32_t block = 1; block < blocks; ++block) {
    // One literal byte, then copies of the byte before: 8191 more bytes, then the end token.
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(shade + block));
    uint32_t left = 8191;
    while (left > 0) {
      const uint32_t n = std::min<uint32_t>(left, 255);
      out.push_back(255);
      out.push_back(static_cast<uint8_t>(n));
      left -= n;
    }
    out.push_back(0x80);
    out.push_back(0);
  }
  return out;
}

// The result has fixed places: code up to word 4094, the two-word clearing function there, and the
// lists from word 4096. Code and data grow in separate vectors, so addresses into the data can be
// encoded before the code's length is known.
std::vector<uint8_t> Ps1ThemeCode(const std::vector<Ps1ThemeTable>& tables) {
  constexpr uint32_t kDataWord = 4096;  // the ride lists and their pointers start here
  std::vector<uint32_t> code{kNop, Lui(kGp, 0x8002), Addiu(kGp, kGp, -0x7FF0), kNop};
  std::vector<uint32_t> data;
  const uint32_t clearAddress = kCodeBase + 4 * (kDataWord - 2);
  code.push_back(Addiu(kSp, kSp, -0x200));  // the builder's prologue
  // Stores a constant in a word of the table, which begins 16 bytes above the stack pointer. A
  // zero emits no instructions. Ori does not extend the sign, so the upper half needs no
  // correction.
  auto store = [&](uint32_t value, uint32_t word) {
    if (value == 0) return;
    code.push_back(Lui(kT0, value >> 16));
    code.push_back(Ori(kT0, kT0, value & 0xFFFF));
    code.push_back(Sw(kT0, kSp, static_cast<int32_t>(16 + 4 * word)));
  };
  for (const Ps1ThemeTable& table : tables) {
    code.push_back(Addiu(kA0, kSp, 16));
    code.push_back(Jal(clearAddress));
    // Fills the delay slot, which runs before the jump takes effect.
    code.push_back(kNop);
    // Slots past the eighth are ignored. A slot covers four words from word 2 on, two list
    // pointers and then two counts, so slot 1 has words 6 to 9.
    for (size_t slot = 0; slot < table.slots.size() && slot < 8; ++slot) {
      const auto lists = {&table.slots[slot].first, &table.slots[slot].second};
      uint32_t which = 0;
      for (const std::vector<uint32_t>* list : lists) {
        const uint32_t word = static_cast<uint32_t>(4 * slot + 2 + which);
        // Counted before the empty check, so a second list keeps its own word when the first is
        // empty.
        ++which;
        if (list->empty()) continue;
        // The list's address is loaded from a pointer word of the code file, as the game keeps them.
        const uint32_t listAddress = kCodeBase + 4 * (kDataWord + static_cast<uint32_t>(data.size()) + 1);
        // The pointer word sits right before its list: the first is at 0x80014000 and its list at
        // 0x80014004. Both addresses must be taken before data grows.
        const uint32_t pointer = kCodeBase + 4 * (kDataWord + static_cast<uint32_t>(data.size()));
        data.push_back(listAddress);
        data.insert(data.end(), list->begin(), list->end());
        // Lw extends the sign of its offset, so the upper half is rounded up when the lower half
        // is 0x8000 or more: 0x80018000 is loaded as 0x80020000 - 0x8000.
        code.push_back(Lui(kT1, (pointer + 0x8000) >> 16));
        code.push_back(Lw(kT0, kT1, static_cast<int16_t>(pointer & 0xFFFF)));
        code.push_back(Sw(kT0, kSp, static_cast<int32_t>(16 + 4 * word)));
        store(static_cast<uint32_t>(list->size()), word + 2);
      }
    }
    for (uint32_t k = 0; k < 3; ++k) store(table.atlases[k], 40 + k);
    // Stored last, so a nonzero word given here replaces a slot or atlas value at the same place.
    for (const auto& [word, value] : table.words) store(value, word);
    code.push_back(Addiu(13, kSp, 16));  // $t5 at the table
    code.push_back(kCopyMarker);
    code.push_back(kNop);
  }
  code.push_back(kReturn);
  // Sits in the return's delay slot, so the stack is restored before the caller goes on.
  code.push_back(Addiu(kSp, kSp, 0x200));
  // Has to come before the resize, which would otherwise cut off code without a word and still
  // leave the list addresses looking right.
  if (code.size() > kDataWord - 2) throw std::length_error("theme builder outgrows its place");
  code.resize(kDataWord - 2, kNop);
  code.push_back(kReturn);  // the clearing function, never followed
  code.push_back(kNop);
  code.insert(code.end(), data.begin(), data.end());
  std::vector<uint8_t> out;
  for (const uint32_t w : code) Put32(out, w);
  return out;
}

// Key order matters: Ps1RideKeyOf pairs row r of kKitRides with the r-th key here. A new ride
// shifts the rows and folio numbers after it.
const std::map<std::string, Ps1KitRide>& Ps1KitRides() {
  // Folio 1 to 10 hold the rides in key order; 11 + 3 t to 13 + 3 t the atlases of theme t
  // (hallow, jungle, space, fantasy). The tower takes the clown's theme with its second-list atlas.
  static const std::map<std::string, Ps1KitRide> rides = {
      {"FANTASY/FLYFISH", {1, 20, 21}}, {"FANTASY/SNAIL", {2, 20, 22}},    {"HALLOW/JACK", {3, 11, 12}},
      {"HALLOW/JUMPER", {4, 11, 12}},   {"HALLOW/OBVER", {5, 11, 13}},     {"HALLOW/SLIDE", {6, 11, 12}},
      {"JUNGLE/BUNGIE", {7, 14, 15}},   {"JUNGLE/DIPLODIP", {8, 14, 15}},  {"JUNGLE/INCAPOT", {9, 14, 16}},
      {"SPACE/JUMPER", {10, 17, 18}},
  };
  return rides;
}

namespace {

// The rides in key order: their symbolic names and face groups.
const std::pair<const char*, std::vector<uint32_t>> kKitRides[] = {
    {"STR_GRAPHICS_FANTASY_RIDES_FLYFISH_FLYFISH", {305}},
    {"STR_GRAPHICS_FANTASY_RIDES_SNAIL_SNAIL", {254}},
    {"STR_GRAPHICS_HALLOW_RIDES_JACK_JACK", {400, 272}},
    {"STR_GRAPHICS_HALLOW_RIDES_JUMPER_JUMPER", {260}},
    {"STR_GRAPHICS_HALLOW_RIDES_OBVER_OBVER", {202}},
    {"STR_GRAPHICS_HALLOW_RIDES_SLIDE_SLIDE", {275}},
    {"STR_GRAPHICS_JUNGLE_RIDES_BUNGIE_BUNGIE", {352}},
    {"STR_GRAPHICS_JUNGLE_RIDES_DIPLODIP_DIPLODIP", {200, 86}},
    {"STR_GRAPHICS_JUNGLE_RIDES_INCAPOT_INCAPOT", {268}},
    {"STR_GRAPHICS_SPACE_RIDES_JUMPER_JUMPER  ", {276}},
};

// How the rides the conversion takes are made: the Tower stands still, the two rides whose riders sit
// in their shells carry no seats here, the others seat their riders on the moving bone.
struct Ps1KitRideKind {
  bool moving;
  bool seated;
};
// A ride missing here, as the two FANTASY ones are, gets a plain record from Ps1RideRecord
// instead.
const std::map<std::string, Ps1KitRideKind> kKitRideKinds = {
    {"HALLOW/JACK", {true, false}},    {"HALLOW/JUMPER", {true, false}},  {"HALLOW/OBVER", {false, false}},
    {"HALLOW/SLIDE", {true, true}},    {"JUNGLE/BUNGIE", {true, true}},   {"JUNGLE/DIPLODIP", {true, true}},
    {"JUNGLE/INCAPOT", {true, true}},  {"SPACE/JUMPER", {true, true}},
};

// The ride key of row r of the rides in key order.
std::string Ps1RideKeyOf(uint32_t r) {
  // The row must be below the number of rides, as advancing past the end is undefined.
  auto it = Ps1KitRides().begin();
  std::advance(it, r);
  return it->first;
}

}  // namespace

// Eight fixed strings come first, so ride r has symbol 8 + r, the number its record is given in
// Ps1KitFolioEntries.
std::vector<std::string> Ps1KitSymbols() {
  std::vector<std::string> symbols = {"STR_NULL",          "STR_MENU_START",  "STR_MENU_OPTIONS", "STR_MENU_LOAD",
                                      "STR_PARK_ENTRANCE", "STR_SHOP_BURGER", "Korvoland",        "STR_GRAPHICS_FANTASY_RIDES_TEACUP_TEACUP"};
  for (const auto& ride : kKitRides) symbols.push_back(ride.first);
  return symbols;
}

std::vector<std::vector<uint8_t>> Ps1KitFolioEntries() {
  // Entries 24 to 299 stay empty; the hallow list in Ps1KitThemes names 299, one of these.
  std::vector<std::vector<uint8_t>> entries(300);
  entries[0] = Ps1StringTable(Ps1KitSymbols());
  for (uint32_t r = 0; r < 10; ++r) {
    const std::string key = Ps1RideKeyOf(r);
    if (kKitRideKinds.count(key) == 0) {
      entries[1 + r] = Ps1RideRecord(kKitRides[r].second, 8 + r);
      continue;
    }
    const Ps1KitRideKind kind = kKitRideKinds.at(key);
    entries[1 + r] = Ps1RideBytes(Ps1ConvertibleModel(kKitRides[r].second, 8 + r, kind.moving, kind.seated));
  }
  // Three atlases for each of four themes, with base shades 16 apart so that their first bytes
  // tell them apart.
  for (uint32_t a = 0; a < 12; ++a) entries[11 + a] = Ps1Atlas(1, 1, static_cast<uint8_t>(16 * a));
  std::vector<std::string> words;
  for (int i = 0; i < 20; ++i) words.push_back("Text number " + std::to_string(i));
  entries[23] = Ps1StringTable(words);  // a table of shown texts, not of symbols
  return entries;
}

// The first list of a slot goes with the theme's second atlas and the second list with its third:
// jungle's ride 7 has atlas 15 and ride 9 has 16, as in Ps1KitRides. Entry 5, the tower, is in no
// list.
std::vector<Ps1ThemeTable> Ps1KitThemes() {
  const Ps1ThemeTable hallow{{11, 12, 13}, {{{3, 4, 6, 299}, {}}, {{}, {}}}, {}};
  const Ps1ThemeTable jungle{{14, 15, 16}, {{{7}, {9}}, {{8}, {}}}, {}};
  const Ps1ThemeTable space{{17, 18, 19}, {{{10}, {}}}, {}};
  const Ps1ThemeTable fantasy{{20, 21, 22}, {{{1}, {2}}}, {}};
  // The four tables come twice, so a reader of the code meets each theme again.
  return {hallow, jungle, space, fantasy, hallow, jungle, space, fantasy};
}

std::vector<Ps1DiscFile> Ps1KitFiles(const std::string& licenceArea) {
  return {
      {"SYSTEM.CNF", Ps1SystemCnf()},
      {"PSX.EXE", Ps1Exe(std::string(assets::kPs1LicencePrefix) + licenceArea)},
      {"FOLIO.GAZ", Ps1Folio(Ps1KitFolioEntries())},
      {"KVL.BIN", Ps1ThemeCode(Ps1KitThemes())},
      {"KVL.OVL", std::vector<uint8_t>(3000, 0x11)},
  };
}

// A sector size of 2048 returns the plain image, and mode then has no effect.
std::vector<uint8_t> Ps1KitImage(uint32_t sectorSize, int mode) {
  const std::vector<uint8_t> iso = Ps1IsoImage(Ps1KitFiles());
  return sectorSize == kBlock ? iso : Ps1RawSectors(iso, sectorSize, mode);
}

}  // namespace kvl::kit
