/*
 * Decides whether a model file's offsets and counts can be followed without leaving the file.
 * V3E2TablesInFile tests the header's tables; V3E2NodesInFile runs it first, then tests each
 * node's links, name and shares of those tables. That order matters, because the node pass reads
 * records straight from tables the first pass has already bounded. Both only read the bytes and
 * answer false at the first mismatch.
 */
#include "engine/v3e2_check.h"

#include <cstring>
#include <span>

#include "assets/md2_indices.h"

namespace {

// Builds the value byte by byte as little-endian, so it works at any alignment and on any host.
uint32_t Word(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
uint32_t Half(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8; }

// The table at the offset stored at `field` with `count` records of `bytes` each.
bool TableInFile(const uint8_t* data, size_t size, size_t field, uint64_t count, uint64_t bytes) {
  const uint64_t offset = Word(data + field);
  if (offset == 0) return count == 0;
  // Comparing against size - offset, after offset <= size is known, avoids a sum that could wrap.
  // In a 1000-byte file, a table at 900 with three 48-byte records needs 144 bytes but has 100,
  // and fails.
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
  // This table is tested before the flag, so it must fit even in a model without geometry.
  if (!TableInFile(data, size, 0x7C, Half(data + 0x48), 20)) return false;
  const uint32_t animation = Word(data + 0x98);
  if (animation != 0 && animation >= size) return false;
  if ((Word(data + 0x30) & 1) == 0) return true;
  for (const Table& t : kGeometryTables) {
    const uint64_t count = t.countField ? Half(data + t.countField) : (Word(data + t.field) ? 1 : 0);
    if (!TableInFile(data, size, t.field, count, t.bytes)) return false;
  }
  const uint32_t allNodes = Half(data + 0x42), fullNodes = Half(data + 0x44);
  // The comparison must come first, since the unsigned subtraction would wrap if there were more
  // full nodes than nodes. Five nodes with three full leave two mini records, 176 bytes.
  return fullNodes <= allNodes && TableInFile(data, size, 0x74, allNodes - fullNodes, 88);
}

namespace {

struct Span {
  uint64_t start = 0, end = 0;
};

// A model-wide table: from its offset, count x record size bytes.
Span WideTable(const uint8_t* data, size_t field, uint64_t count, uint64_t bytes) {
  // Does no checking of its own; the span lies within the file only because V3E2TablesInFile has
  // passed.
  const uint64_t start = Word(data + field);
  return {start, start + count * bytes};
}

// A node's share of a model-wide table: `bytes` from `offset`, inside the table (nothing when empty).
bool Inside(uint64_t offset, uint64_t bytes, Span table) {
  // An empty share passes whatever its offset, so the offset of a zero count must not be relied
  // on.
  if (bytes == 0) return true;
  return offset != 0 && offset >= table.start && offset <= table.end && bytes <= table.end - offset;
}

// A link: 0, or the start of a full or mini node record.
bool NodeLink(uint32_t offset, Span full, Span mini) {
  if (offset == 0) return true;
  // A link into the middle of a record is refused: with full nodes from 1000, 1160 passes and 1100
  // does not.
  if (offset >= full.start && offset < full.end) return (offset - full.start) % 160 == 0;
  if (offset >= mini.start && offset < mini.end) return (offset - mini.start) % 88 == 0;
  return false;
}

}  // namespace

bool V3E2NodesInFile(const uint8_t* data, size_t size) {
  if (!V3E2TablesInFile(data, size)) return false;
  if ((Word(data + 0x30) & 1) == 0) return true;
  const uint32_t textureCount = Half(data + 0x36);
  const Span textures = WideTable(data, 0x50, textureCount, 8);
  const Span positions = WideTable(data, 0x58, Half(data + 0x38), 48);
  const Span normals = WideTable(data, 0x5C, Half(data + 0x4A), 12);
  const Span uvs = WideTable(data, 0x60, Half(data + 0x3A), 32);
  const Span faceSets = WideTable(data, 0x64, Half(data + 0x3C), 16);
  const Span faces = WideTable(data, 0x68, Half(data + 0x3E), 8);
  const uint32_t fullCount = Half(data + 0x44);
  const Span full = WideTable(data, 0x70, fullCount, 160);
  const Span mini = WideTable(data, 0x74, Half(data + 0x42) - fullCount, 88);
  const Span file{0, size};
  // The empty mini span means this link may reach only a full node, or be 0.
  if (!NodeLink(Word(data + 0x78), full, {})) return false;

  // Links and name: the part a mini node shares with a full one.
  auto linksAndName = [&](const uint8_t* node) {
    for (size_t link : {0x04, 0x08, 0x0C})
      if (!NodeLink(Word(node + link), full, mini)) return false;
    const uint32_t name = Word(node + 0x54);
    // The name needs a zero byte before the file ends, or reading it as a string would run past
    // the data.
    return name == 0 || (name < size && std::memchr(data + name, 0, size - name));
  };
  // The last shared field ends at 0x54 + 4 = 88, exactly a mini record's size, so the fields read
  // further down exist in full nodes only.
  for (uint64_t at = mini.start; at < mini.end; at += 88)
    if (!linksAndName(data + at)) return false;

  for (uint32_t n = 0; n < fullCount; ++n) {
    const uint8_t* node = data + full.start + 160ull * n;
    if (!linksAndName(node)) return false;

    const uint32_t vertexCount = Half(node + 0x58), faceSetCount = Half(node + 0x5A);
    const uint32_t faceCount = Half(node + 0x5C), renderCount = Half(node + 0x5E);
    const uint32_t normalsAt = Word(node + 0x64);
    // Positions and texture coordinates are stored in groups of four, so counts round up: five
    // vertices take two groups, 96 bytes of positions. The list at 0x94 is measured against the
    // whole file.
    if (!Inside(Word(node + 0x60), (vertexCount + 3) / 4 * 48ull, positions) ||
        !Inside(Word(node + 0x68), (renderCount + 3) / 4 * 32ull, uvs) ||
        !Inside(Word(node + 0x6C), faceSetCount * 16ull, faceSets) ||
        !Inside(Word(node + 0x70), faceCount * 8ull, faces) || !Inside(Word(node + 0x94), renderCount * 2ull, file))
      return false;
    // The node may use the normals from its own offset to the end of the model's.
    uint64_t normalCount = 0;
    if (normalsAt != 0) {
      // The offset must fall on a whole 12-byte normal. With the table ending at 1120, an offset
      // of 1060 leaves five.
      if (normalsAt < normals.start || normalsAt > normals.end || (normalsAt - normals.start) % 12) return false;
      normalCount = (normals.end - normalsAt) / 12;
    }
    // A node without a normals offset has a count of 0 here, so it passes only with no render
    // vertices.
    if (renderCount > normalCount) return false;

    kvl::assets::Md2NodeIndexData indices;
    indices.faces = std::span<const uint8_t>(data + Word(node + 0x70), faceCount ? faceCount * 8ull : 0);
    indices.faceSets = std::span<const uint8_t>(data + Word(node + 0x6C), faceSetCount ? faceSetCount * 16ull : 0);
    indices.uvIndex = std::span<const uint8_t>(data + Word(node + 0x94), renderCount ? renderCount * 2ull : 0);
    indices.vertexCount = vertexCount;
    indices.normalCount = normalCount;
    // Comes after the Inside tests, because the spans it is given must already lie within the
    // file.
    if (!kvl::assets::Md2NodeIndicesInRange(indices)) return false;

    for (uint32_t s = 0; s < faceSetCount; ++s) {
      const uint32_t texture = Word(data + Word(node + 0x6C) + 16ull * s);
      // A face set names either no texture, as 0, or the exact start of an 8-byte entry in the
      // texture table.
      if (texture != 0 && (texture < textures.start || texture >= textures.end || (texture - textures.start) % 8))
        return false;
    }
  }
  return true;
}
