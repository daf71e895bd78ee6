// The kit's PlayStation disc of the game: its ISO 9660 volume in 2048-byte or raw CD sectors, the boot
// files, the FOLIO.GAZ table archive with rides, symbols and texture atlases, and a KVL.BIN whose
// theme-table builder is made of the instruction patterns the disc reader looks for.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvl::kit {

struct Ps1DiscFile {
  std::string path;  // "NAME.EXT" at the root or "DIR/NAME.EXT"
  std::vector<uint8_t> bytes;
};

// A volume of 2048-byte blocks holding the files (directories one block each).
std::vector<uint8_t> Ps1IsoImage(const std::vector<Ps1DiscFile>& files, const std::string& systemId = "PLAYSTATION");
// The same blocks as raw CD sectors (2352 or 2448 bytes, mode 1 or mode 2 form 1) with sync, BCD address,
// sub-header copies and EDC; the 96 bytes after a 2448-byte sector stand for subchannel data.
std::vector<uint8_t> Ps1RawSectors(const std::vector<uint8_t>& iso, uint32_t sectorSize, int mode);
// The EDC a raw sector carries, computed bit by bit.
uint32_t Ps1Edc(const uint8_t* data, size_t size);

// An executable header with the licence text at offset 76.
std::vector<uint8_t> Ps1Exe(const std::string& licence);
std::vector<uint8_t> Ps1SystemCnf(const std::string& bootLine = "BOOT = cdrom:\\PSX.EXE;1");

// FOLIO.GAZ from its entries (each placed at the next 2048-byte boundary after a 4096-byte header).
std::vector<uint8_t> Ps1Folio(const std::vector<std::vector<uint8_t>>& entries, uint32_t extraRecords = 0);
// A string table: count, offsets, zero-terminated strings.
std::vector<uint8_t> Ps1StringTable(const std::vector<std::string>& strings);
// A ride record of one mesh whose face groups hold the given face counts (the first preceded by a zero
// word, the others back to back or, with a gap, after that word), and a trailer naming the symbol at
// the given index.
std::vector<uint8_t> Ps1RideRecord(const std::vector<uint32_t>& groups, uint32_t symbol,
                                   std::optional<uint32_t> gap = std::nullopt);
// A texture atlas of width x height pages: the first 8192-byte block plain, the others compressed.
std::vector<uint8_t> Ps1Atlas(uint16_t width, uint16_t height, uint8_t shade);

// One theme table the builder fills: its three atlas indices and the ride lists of its slots.
struct Ps1ThemeTable {
  std::array<uint32_t, 3> atlases{};
  std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> slots;  // first and second list
  std::vector<std::pair<uint32_t, uint32_t>> words;  // further (word, value) stores, made last
};
// KVL.BIN: one gp load, the builder with one clearing call and one copy per table, then the lists.
std::vector<uint8_t> Ps1ThemeCode(const std::vector<Ps1ThemeTable>& tables);

// The game's content as the kit writes it.
struct Ps1KitRide {
  uint32_t mesh;
  uint32_t themeAtlas;
  uint32_t listAtlas;
};
const std::map<std::string, Ps1KitRide>& Ps1KitRides();  // what recognition must find
std::vector<std::string> Ps1KitSymbols();  // folio entry 0; ride r of the key order names symbol 8 + r
std::vector<std::vector<uint8_t>> Ps1KitFolioEntries();  // 300 entries
std::vector<Ps1ThemeTable> Ps1KitThemes();               // eight tables, four distinct
std::vector<Ps1DiscFile> Ps1KitFiles(const std::string& licenceArea = "Europe area");
// The whole disc: sectorSize 2048, or 2352 / 2448 with mode 1 or 2.
std::vector<uint8_t> Ps1KitImage(uint32_t sectorSize = 2048, int mode = 2);

}  // namespace kvl::kit
