// Builds small resource forks for tests, in the standard big-endian layout.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvl::test {

// The name's length is stored in one byte, so a name may have at most 255 bytes.
struct ForkEntry {
  uint32_t type;
  int16_t id;
  std::string name;  // empty: no name (offset 0xFFFF)
  std::vector<uint8_t> data;
};

// The array type admits just four characters and their terminator. Going through uint8_t keeps
// characters above 0x7F from spreading their sign into the other bytes. "snd " gives 0x736E6420.
inline uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// Types appear in the order of their first entry; entries keep their order within a type.
inline std::vector<uint8_t> BuildFork(const std::vector<ForkEntry>& entries) {
  // Writes big-endian into space that must already exist: 0x1234 in 2 bytes becomes 12 34.
  auto put = [](std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  };
  // The map sorts by type code, so this list is what keeps the order of first appearance.
  std::vector<uint32_t> types;
  std::map<uint32_t, std::vector<size_t>> byType;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!byType.count(entries[i].type)) types.push_back(entries[i].type);
    byType[entries[i].type].push_back(i);
  }
  // Each entry's data follows a 4-byte length. Offsets count from the start of this block and are
  // later stored in 3 bytes, so they must stay below 0x1000000.
  std::vector<uint8_t> data;
  std::vector<uint32_t> dataOffset(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    dataOffset[i] = static_cast<uint32_t>(data.size());
    data.resize(data.size() + 4 + entries[i].data.size());
    put(data, dataOffset[i], entries[i].data.size(), 4);
    std::copy(entries[i].data.begin(), entries[i].data.end(), data.begin() + dataOffset[i] + 4);
  }
  std::vector<uint8_t> names;
  std::vector<uint32_t> nameOffset(entries.size(), 0xFFFF);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name.empty()) continue;
    nameOffset[i] = static_cast<uint32_t>(names.size());
    names.push_back(static_cast<uint8_t>(entries[i].name.size()));
    names.insert(names.end(), entries[i].name.begin(), entries[i].name.end());
  }
  // Two entries of one type put the references at 28 + 2 + 8 = 38 and the names at 38 + 24 = 62.
  // The name list's offset is stored in 2 bytes, which limits how many entries fit.
  const size_t typeListAt = 28;
  const size_t refsAt = typeListAt + 2 + 8 * types.size();
  const size_t nameListAt = refsAt + 12 * entries.size();
  std::vector<uint8_t> map(nameListAt + names.size());
  put(map, 24, typeListAt, 2);
  put(map, 26, nameListAt, 2);
  // Counts are stored less one, so an empty fork holds 0xFFFF, which is -1 in 16 bits.
  put(map, typeListAt, types.empty() ? 0xFFFF : types.size() - 1, 2);
  size_t ref = refsAt;
  for (size_t t = 0; t < types.size(); ++t) {
    const std::vector<size_t>& list = byType[types[t]];
    size_t e = typeListAt + 2 + 8 * t;
    put(map, e, types[t], 4);
    put(map, e + 4, list.size() - 1, 2);
    // Reference offsets count from the type list, not from the start of the map.
    put(map, e + 6, ref - typeListAt, 2);
    for (size_t i : list) {
      put(map, ref, static_cast<uint16_t>(entries[i].id), 2);
      put(map, ref + 2, nameOffset[i], 2);
      // The attribute byte at ref + 4 and the last four bytes of the reference stay zero.
      put(map, ref + 5, dataOffset[i], 3);
      ref += 12;
    }
  }
  std::copy(names.begin(), names.end(), map.begin() + nameListAt);
  // The header gives the data and map offsets, then their lengths; the data starts right behind it
  // at 16.
  std::vector<uint8_t> fork(16);
  put(fork, 0, 16, 4);
  put(fork, 4, 16 + data.size(), 4);
  put(fork, 8, data.size(), 4);
  put(fork, 12, map.size(), 4);
  fork.insert(fork.end(), data.begin(), data.end());
  fork.insert(fork.end(), map.begin(), map.end());
  return fork;
}

}  // namespace kvl::test
