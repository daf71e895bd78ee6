/*
 * Builds, measures and unpacks wad archives held in byte vectors. BuildBkwWad lays out a header, a
 * table of fixed-size entries, the member data and the names, and each entry points to its data
 * and name by offset from the start of the file. Names are shortened against a running folder, so
 * entry order carries meaning: the builder sorts by folder to make use of this, and ReadBkwWad has
 * to go through the table from the front to restore full names. Before unpacking, the reader
 * compares the total from BkwWadHeldBytes with a limit.
 */
#include "assets/bkw_copy/bkw_wad.h"

#include <algorithm>
#include <cstring>

#include "assets/containers/wad.h"

namespace kvl::assets {
namespace {

using wad_layout::kDirEntrySize;
using wad_layout::kHeaderSize;
using wad_layout::kRefPackFlag;
using wad_layout::Le32;

constexpr uint32_t kVersion = 2;
constexpr uint64_t kUnsizedRefPackLimit = 1ull << 30;
void PutLe32(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool IsBkwWad(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= kHeaderSize && memcmp(bytes.data(), "DWMW", 4) == 0;
}

// Characters in a group of four weigh 1, 2, 4 and 8; the one to three left over count once each,
// and a to z are raised to capitals first. "abcde" gives 65 + 2*66 + 4*67 + 8*68 + 69 = 1078. The
// sum wraps at 32 bits, which is what lets 0xFFFFFFFF act as -1.
uint32_t BkwWadNameHash(const std::string& name) {
  auto upper = [&](size_t i) -> uint32_t {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    return c >= 'a' && c <= 'z' ? c - 32u : c;
  };
  // In the groups of four the game's reader counts the byte 0xFF as -1 (a signed byte); a name
  // hashed otherwise is missed by its exact lookups.
  auto grouped = [&](size_t i) -> uint32_t { return static_cast<uint8_t>(name[i]) == 0xFF ? 0xFFFFFFFFu : upper(i); };
  uint32_t hash = 0;
  size_t i = 0;
  for (; i + 4 <= name.size(); i += 4)
    hash += grouped(i) + 2 * grouped(i + 1) + 4 * grouped(i + 2) + 8 * grouped(i + 3);
  for (; i < name.size(); ++i) hash += upper(i);
  return hash;
}

std::string FolderOf(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

std::vector<uint8_t> BuildBkwWad(const std::vector<BkwWadMember>& members) {
  std::vector<const BkwWadMember*> order;
  order.reserve(members.size());
  for (const BkwWadMember& m : members) order.push_back(&m);
  // Members without a folder come first, since an empty folder compares lowest. They have to:
  // ReadBkwWad puts a bare name into the last folder it saw, and nothing sets that folder back to
  // empty.
  std::stable_sort(order.begin(), order.end(),
                   [](const BkwWadMember* a, const BkwWadMember* b) { return FolderOf(a->name) < FolderOf(b->name); });

  // A member of the folder last named in full is stored by its file name alone.
  std::vector<std::string> whole(order.size()), stored(order.size());
  std::string current;
  size_t dataSize = 0, namesSize = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    whole[i] = order[i]->name;
    std::replace(whole[i].begin(), whole[i].end(), '/', '\\');
    const std::string folder = FolderOf(whole[i]);
    // "a/x" followed by "a/y" is stored as "a\x" and "y".
    if (i == 0 || folder != current) {
      stored[i] = whole[i];
      current = folder;
    } else {
      const size_t cut = whole[i].find_last_of('\\');
      stored[i] = cut == std::string::npos ? whole[i] : whole[i].substr(cut + 1);
    }
    dataSize += order[i]->bytes.size();
    namesSize += stored[i].size() + 1;
  }

  const size_t dataStart = kHeaderSize + kDirEntrySize * order.size();
  const size_t namesStart = dataStart + dataSize;
  // The vector starts zeroed, so the flags at 20 and the unpacked size at 24 of each entry stay 0,
  // which the reader takes as plain stored bytes.
  std::vector<uint8_t> out(namesStart + namesSize);
  memcpy(out.data(), "DWMW", 4);
  PutLe32(&out[4], kVersion);
  PutLe32(&out[72], order.size());
  PutLe32(&out[76], namesStart);
  PutLe32(&out[80], namesSize);
  size_t data = dataStart, names = namesStart;
  for (size_t i = 0; i < order.size(); ++i) {
    uint8_t* e = &out[kHeaderSize + kDirEntrySize * i];
    const std::vector<uint8_t>& bytes = order[i]->bytes;
    // The hash covers the full name with backslashes, even where only the file name is stored.
    PutLe32(e + 0, BkwWadNameHash(whole[i]));
    PutLe32(e + 4, names);
    PutLe32(e + 8, stored[i].size());
    PutLe32(e + 12, data);
    PutLe32(e + 16, bytes.size());
    // An empty member's data pointer may be null, which memcpy must not be given even for a length
    // of 0.
    if (!bytes.empty()) memcpy(&out[data], bytes.data(), bytes.size());
    memcpy(&out[names], stored[i].data(), stored[i].size());  // the zero after it is already there
    data += bytes.size();
    names += stored[i].size() + 1;
  }
  return out;
}

uint64_t BkwWadHeldBytes(const std::vector<uint8_t>& bytes) {
  if (!IsBkwWad(bytes)) return 0;
  const uint64_t size = bytes.size();
  const uint64_t count = Le32(&bytes[72]);
  if (kHeaderSize + kDirEntrySize * count > size) return 0;
  // A stored member holds its stored bytes, a packed one the size its stream's header gives (the
  // stream must unpack to exactly that); an entry past the end is told by the reader.
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = &bytes[kHeaderSize + kDirEntrySize * i];
    const uint64_t dataOffset = Le32(e + 12), storedSize = Le32(e + 16);
    if (dataOffset + storedSize > size) break;
    const uint8_t* data = bytes.data() + dataOffset;
    if ((Le32(e + 20) & kRefPackFlag) && storedSize >= 2 && data[0] == 0x10 && data[1] == 0xFB) {
      // The unpacked size is three bytes, highest first, after the two signature bytes: 10 FB 01
      // 00 00 counts as 65536. A packed stream shorter than five bytes has no full size and adds
      // nothing.
      if (storedSize >= 5) total += (uint64_t{data[2]} << 16) | (uint64_t{data[3]} << 8) | data[4];
    } else {
      total += storedSize;
    }
  }
  return total;
}

bool ReadBkwWad(const std::vector<uint8_t>& bytes, std::vector<BkwWadMember>& out, std::string& error) {
  out.clear();
  if (!IsBkwWad(bytes)) {
    error = "not a wad";
    return false;
  }
  const uint64_t size = bytes.size();
  const uint64_t count = Le32(&bytes[72]);
  if (kHeaderSize + kDirEntrySize * count > size) {
    error = "wad: the entry table runs past the end";
    return false;
  }
  if (BkwWadHeldBytes(bytes) > kMostWadBytes) {
    error = "wad: its members hold more than " + std::to_string(kMostWadBytes) + " bytes";
    return false;
  }
  std::string folder;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = &bytes[kHeaderSize + kDirEntrySize * i];
    const uint64_t nameOffset = Le32(e + 4), nameLength = Le32(e + 8);
    const uint64_t dataOffset = Le32(e + 12), storedSize = Le32(e + 16);
    const uint32_t flags = Le32(e + 20);
    const uint64_t unpackedSize = Le32(e + 24);
    if (nameOffset + nameLength > size || dataOffset + storedSize > size) {
      error = "wad: an entry runs past the end";
      return false;
    }
    const char* namePtr = reinterpret_cast<const char*>(bytes.data() + nameOffset);
    std::string name(namePtr, strnlen(namePtr, nameLength));
    // Turning the slashes before the checks means a leading backslash is refused as well. Two dots
    // are refused anywhere in the name, even in "a..b".
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) {
      error = "wad: an entry has no usable name";
      return false;
    }
    const size_t slash = name.rfind('/');
    // A name with a slash is complete and sets the folder for the bare names after it:
    // "rides\a.rse" then "b.rse" gives "rides/a.rse" and "rides/b.rse".
    if (slash != std::string::npos) {
      folder = name.substr(0, slash);
    } else if (!folder.empty()) {
      name = folder + "/" + name;
    }

    BkwWadMember member;
    member.name = std::move(name);
    const uint8_t* data = bytes.data() + dataOffset;
    // The flag alone is not enough: without the signature bytes the data is copied as it stands.
    // BkwWadHeldBytes makes the same test, and the two must stay alike or the total checked above
    // would not describe what is unpacked here.
    if ((flags & kRefPackFlag) && storedSize >= 2 && data[0] == 0x10 && data[1] == 0xFB) {
      std::string why;
      const uint64_t limit = unpackedSize != 0 ? unpackedSize : kUnsizedRefPackLimit;
      if (!RefPackDecode(data, storedSize, limit, member.bytes, why)) {
        error = "wad member " + member.name + ": " + why;
        return false;
      }
    } else {
      member.bytes.assign(data, data + storedSize);
    }
    out.push_back(std::move(member));
  }
  return true;
}

}  // namespace kvl::assets
