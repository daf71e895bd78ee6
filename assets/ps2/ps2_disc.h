// The game's PlayStation 2 disc: its boot file, its link file DATA/DATA.WAD and the 24 character models
// inside it, read and proved sound before any character is converted from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

struct Ps2Disc {
  std::string region;  // "US", "European" or "Japanese"
  std::string boot;    // the boot file's name, upper case, as SYSTEM.CNF names it
  std::string path;    // where the disc was read from; set by the importer or RecognisePs2Path
  std::map<std::string, std::vector<uint8_t>> files;  // the link file's members under "Chars/", unpacked
};

struct Ps2Character {
  const char* name;  // the folder under "Chars/", spelled as the disc spells it
  int32_t triangles;  // what the character's model header must declare
};

// The game's 24 characters, ascending by name (letter case ignored).
const std::vector<Ps2Character>& Ps2Characters();

// Boot file name to region word ("US", "European", "Japanese"). The product codes of the game's three
// editions are not known to this program, so the table ships empty; set it before recognising, never
// during.
std::map<std::string, std::string>& Ps2Regions();

// The editions the recognition accepts, for its messages.
std::string Ps2Supported();

// 0 not this game's disc (an error text only when it is another PlayStation 2 game or SYSTEM.CNF is
// unreadable), 1 this game's disc refused (reason in error, one line), 2 recognised (disc filled).
// A cancel seen while the disc is read ends it as refused, with "cancelled".
int RecognisePs2(Source& source, Ps2Disc& disc, std::string& error, const std::atomic<bool>* cancel = nullptr);
// The same for a folder, a disc image or a ".cue" sheet naming one.
int RecognisePs2Path(const std::string& path, Ps2Disc& disc, std::string& error);

// Extracts every member of a DATA.WAD link file whose path begins with the prefix (letter case
// ignored), packed members unpacked. On failure out is empty and error says why.
bool ReadPs2Wad(const std::vector<uint8_t>& data, const std::string& prefix,
                std::map<std::string, std::vector<uint8_t>>& out, std::string& error,
                const std::atomic<bool>* cancel = nullptr);

// The member whose whole path equals name, letter case ignored; null when there is none.
const std::vector<uint8_t>* FindPs2File(const std::map<std::string, std::vector<uint8_t>>& files,
                                        const std::string& name);

// What one walk of a link file keeps at most: members and unpacked bytes.
constexpr uint64_t kPs2WadMemberLimit = 100000;
constexpr uint64_t kPs2WadByteLimit = 1ull << 30;
// File and subfolder entries one walk reads in all: folders may share one table, so the size of the
// file does not bound them.
constexpr uint64_t kPs2WadEntryLimit = 1000000;

}  // namespace kvl::assets
