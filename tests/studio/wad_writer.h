// Builds small WAD archives for tests: header, entry table, names (one block in version 2), data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studio/XnWadStorageAccess.h"

namespace kvl::test {

// The stored bytes are written as they stand, so a caller who wants a packed member must pack it
// and set flags and unpackedSize to match.
struct WadMember {
  std::string name;
  std::string stored;  // the bytes as they lie in the archive
  uint32_t flags = 0;
  uint32_t unpackedSize = 0;
  std::optional<uint32_t> hash = std::nullopt;  // the rule's hash when empty
};

// The four bytes must already exist in out, since nothing grows here; 0x10000000 is written as 00
// 00 00 10.
inline void PutLe(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

// Header and table are reserved as zeros and patched later, because offsets are known only as
// names and data are appended. With members a and b the table ends at 88 + 80 = 168, the names
// take 4 bytes and the data starts at 172.
inline std::string BuildWad(const std::vector<WadMember>& members, uint32_t version = 2) {
  const size_t count = members.size();
  std::string out(88 + 40 * count, '\0');
  out.replace(0, 4, "DWMW");
  PutLe(out, 4, version);
  PutLe(out, 72, static_cast<uint32_t>(count));
  const size_t namesOffset = out.size();
  std::vector<size_t> nameAt;
  for (const WadMember& m : members) {
    nameAt.push_back(out.size());
    out += m.name;
    out += '\0';
  }
  PutLe(out, 76, static_cast<uint32_t>(namesOffset));
  PutLe(out, 80, static_cast<uint32_t>(out.size() - namesOffset));
  for (size_t i = 0; i < count; ++i) {
    const WadMember& m = members[i];
    const size_t entry = 88 + 40 * i;
    std::string hashed = m.name;
    PutLe(out, entry, m.hash ? *m.hash : wml::FileSystem::WadNameHash(hashed.c_str()));
    PutLe(out, entry + 4, static_cast<uint32_t>(nameAt[i]));
    PutLe(out, entry + 8, static_cast<uint32_t>(m.name.size()));
    // Must be taken before the data is appended, as the current end is where it will start.
    PutLe(out, entry + 12, static_cast<uint32_t>(out.size()));
    PutLe(out, entry + 16, static_cast<uint32_t>(m.stored.size()));
    PutLe(out, entry + 20, m.flags);
    PutLe(out, entry + 24, m.unpackedSize);
    out += m.stored;
  }
  return out;
}

}  // namespace kvl::test
