#include "engine/v3e2_check.h"

namespace {

uint32_t Word(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
uint32_t Half(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8; }

// The table at the offset stored at `field` with `count` records of `bytes` each.
bool TableInFile(const uint8_t* data, size_t size, size_t field, uint64_t count, uint64_t bytes) {
  const uint64_t offset = Word(data + field);
  if (offset == 0) return count == 0;
  return offset <= size && count * bytes <= size - offset;
}

struct Table {
  size_t field;
  size_t countField;  // 0: one record when the offset is set
  uint64_t bytes;
};

// Geometry tables: textures and their information share the texture count.
constexpr Table kGeometryTables[] = {
    {0x50, 0x36, 8},  {0x54, 0x36, 16}, {0x58, 0x38, 48}, {0x5C, 0x4A, 12}, {0x60, 0x3A, 32},
    {0x64, 0x3C, 16}, {0x68, 0x3E, 8},  {0x6C, 0, 48},    {0x70, 0x44, 160}, {0x78, 0, 160}, {0xAC, 0x40, 16},
};

}  // namespace

bool V3E2TablesInFile(const uint8_t* data, size_t size) {
  if (!data || size < kV3E2HeaderBytes) return false;
  if (!TableInFile(data, size, 0x7C, Half(data + 0x48), 20)) return false;
  const uint32_t animation = Word(data + 0x98);
  if (animation != 0 && animation >= size) return false;
  if ((Word(data + 0x30) & 1) == 0) return true;
  for (const Table& t : kGeometryTables) {
    const uint64_t count = t.countField ? Half(data + t.countField) : (Word(data + t.field) ? 1 : 0);
    if (!TableInFile(data, size, t.field, count, t.bytes)) return false;
  }
  const uint32_t allNodes = Half(data + 0x42), fullNodes = Half(data + 0x44);
  return fullNodes <= allNodes && TableInFile(data, size, 0x74, allNodes - fullNodes, 88);
}
