// WAD archives of the sibling game, taken apart and written in memory for its conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwWadMember {
  std::string name;  // '/' between folder and file names
  std::vector<uint8_t> bytes;  // unpacked
};

bool IsBkwWad(const std::vector<uint8_t>& bytes);
uint32_t BkwWadNameHash(const std::string& name);
// The text before the last '/' or backslash; empty without one.
std::string FolderOf(const std::string& name);
// Members in folder order, each folder's members in the caller's order, none compressed.
std::vector<uint8_t> BuildBkwWad(const std::vector<BkwWadMember>& members);
// The most the members of one wad may hold unpacked; a larger wad is refused before it is unpacked.
// Entries may share their data, so a small file could otherwise unpack to any size at all.
constexpr uint64_t kMostWadBytes = 1ull << 30;
// What the members of a wad hold once unpacked, added up from its entry table without unpacking any
// (0 when it is no wad or its table runs past the end).
uint64_t BkwWadHeldBytes(const std::vector<uint8_t>& bytes);
// Members in directory order; on failure out keeps those read before the failing entry.
bool ReadBkwWad(const std::vector<uint8_t>& bytes, std::vector<BkwWadMember>& out, std::string& error);

}  // namespace kvl::assets
