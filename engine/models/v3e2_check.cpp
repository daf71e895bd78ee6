/*
 * Checks the raw bytes of a V3E2 file before its offsets are relied on, in three stages that each
 * begin with the one before. V3E2TablesInFile bounds the model-wide tables, V3E2NodesInFile then
 * follows every node's links, table shares and indices, and V3E2FileSound finally covers the
 * embedded, geometry and animation records. The last stage shares one Claims map among its
 * helpers, so records of different kinds cannot overlap either. Later stages read through offsets
 * without testing them again, so the order of the stages and of the tests inside them matters.
 * Nothing here changes the file, and the first failed test refuses it.
 */
#include "engine/models/v3e2_check.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "assets/formats/md2_indices.h"

namespace {

// Assembles a little-endian value byte by byte, so it works at any alignment. Each byte is widened
// before its shift because a top byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Word(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
uint32_t Half(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8; }

// The table at the offset stored at `field` with `count` records of `bytes` each.
bool TableInFile(const uint8_t* data, size_t size, size_t field, uint64_t count, uint64_t bytes) {
  // Offset 0 means no table, which is acceptable only with a count of 0. The offset is compared
  // with the size first so that the subtraction cannot wrap, and the product is 64-bit so that a
  // large count cannot wrap either.
  const uint64_t offset = Word(data + field);
  if (offset == 0) return count == 0;
  return offset <= size && count * bytes <= size - offset;
}

// One row of the table list: where in the header the offset and the 16-bit count are stored, and
// the size of one record.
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

// First stage. The embedded table and the animation offset are tested before the geometry flag,
// since a file without geometry may still have them. Only the start of the animation block is
// bounded here; AnimationSound measures the rest.
bool V3E2TablesInFile(const uint8_t* data, size_t size) {
  if (!data || size < kV3E2HeaderBytes) return false;
  if (!TableInFile(data, size, 0x7C, Half(data + 0x48), 20)) return false;
  const uint32_t animation = Word(data + 0x98);
  if (animation != 0 && animation >= size) return false;
  if ((Word(data + 0x30) & 1) == 0) return true;
  for (const Table& t : kGeometryTables) {
    // A row without a count field, the height field or the root node, counts as one record when
    // its offset is set and as none otherwise.
    const uint64_t count = t.countField ? Half(data + t.countField) : (Word(data + t.field) ? 1 : 0);
    if (!TableInFile(data, size, t.field, count, t.bytes)) return false;
  }
  const uint32_t allNodes = Half(data + 0x42), fullNodes = Half(data + 0x44);
  // The header counts full and mini nodes together, so the mini table holds the difference: 10
  // nodes of which 4 are full leave 6 records of 88 bytes. The comparison must come first, or the
  // unsigned subtraction would wrap.
  return fullNodes <= allNodes && TableInFile(data, size, 0x74, allNodes - fullNodes, 88);
}

namespace {

// A half-open range of file offsets; the default one is empty and contains nothing.
struct Span {
  uint64_t start = 0, end = 0;
};

// A model-wide table: from its offset, count x record size bytes.
Span WideTable(const uint8_t* data, size_t field, uint64_t count, uint64_t bytes) {
  // Does no checking of its own: the range lies inside the file only because V3E2TablesInFile has
  // already accepted the same table.
  const uint64_t start = Word(data + field);
  return {start, start + count * bytes};
}

// A node's share of a model-wide table: `bytes` from `offset`, inside the table (nothing when empty).
bool Inside(uint64_t offset, uint64_t bytes, Span table) {
  if (bytes == 0) return true;
  // The start is tested before the subtraction, which would wrap for an offset beyond the table's
  // end.
  return offset != 0 && offset >= table.start && offset <= table.end && bytes <= table.end - offset;
}

// A link: 0, or the start of a full or mini node record.
bool NodeLink(uint32_t offset, Span full, Span mini) {
  // Being inside a node table is not enough, as an offset into the middle of a record would be
  // read as a node. With full nodes at 0x200, 0x2A0 is the second record and passes, while 0x2A4
  // is refused.
  if (offset == 0) return true;
  if (offset >= full.start && offset < full.end) return (offset - full.start) % 160 == 0;
  if (offset >= mini.start && offset < mini.end) return (offset - mini.start) % 88 == 0;
  return false;
}

}  // namespace

// Second stage. It checks that each node's share lies within the model-wide tables and that its
// links, normals and textures land on record boundaries. A file without geometry passes as soon as
// its tables do.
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
  // The root is given an empty mini range, so it must be a full node or 0.
  if (!NodeLink(Word(data + 0x78), full, {})) return false;

  // Links and name: the part a mini node shares with a full one.
  auto linksAndName = [&](const uint8_t* node) {
    for (size_t link : {0x04, 0x08, 0x0C})
      if (!NodeLink(Word(node + link), full, mini)) return false;
    const uint32_t name = Word(node + 0x54);
    // The name has no stored length, so its terminator must be found before the end of the file.
    return name == 0 || (name < size && std::memchr(data + name, 0, size - name));
  };
  for (uint64_t at = mini.start; at < mini.end; at += 88)
    if (!linksAndName(data + at)) return false;

  for (uint32_t n = 0; n < fullCount; ++n) {
    const uint8_t* node = data + full.start + 160ull * n;
    if (!linksAndName(node)) return false;

    const uint32_t vertexCount = Half(node + 0x58), faceSetCount = Half(node + 0x5A);
    const uint32_t faceCount = Half(node + 0x5C), renderCount = Half(node + 0x5E);
    const uint32_t normalsAt = Word(node + 0x64);
    // The engine reads a node's tables as records in place: each starts where its record type may.
    if (Word(node + 0x60) % 4 || Word(node + 0x68) % 4 || Word(node + 0x6C) % 4 || Word(node + 0x70) % 2 ||
        Word(node + 0x94) % 2)
      return false;
    // Positions and UVs are stored in blocks of four, so counts round up: 5 positions need 2
    // blocks, 96 bytes, and 5 render vertices need 2 UV blocks, 64 bytes. The list of position
    // indices has no model-wide table, so it is bounded by the whole file.
    if (!Inside(Word(node + 0x60), (vertexCount + 3) / 4 * 48ull, positions) ||
        !Inside(Word(node + 0x68), (renderCount + 3) / 4 * 32ull, uvs) ||
        !Inside(Word(node + 0x6C), faceSetCount * 16ull, faceSets) ||
        !Inside(Word(node + 0x70), faceCount * 8ull, faces) || !Inside(Word(node + 0x94), renderCount * 2ull, file))
      return false;
    // The node may use the normals from its own offset to the end of the model's.
    uint64_t normalCount = 0;
    if (normalsAt != 0) {
      if (normalsAt < normals.start || normalsAt > normals.end || (normalsAt - normals.start) % 12) return false;
      normalCount = (normals.end - normalsAt) / 12;
    }
    // Each render vertex needs a normal, so a node with render vertices but no normal offset is
    // refused here.
    if (renderCount > normalCount) return false;

    kvl::assets::Md2NodeIndexData indices;
    indices.faces = std::span<const uint8_t>(data + Word(node + 0x70), faceCount ? faceCount * 8ull : 0);
    indices.faceSets = std::span<const uint8_t>(data + Word(node + 0x6C), faceSetCount ? faceSetCount * 16ull : 0);
    indices.uvIndex = std::span<const uint8_t>(data + Word(node + 0x94), renderCount ? renderCount * 2ull : 0);
    indices.vertexCount = vertexCount;
    indices.normalCount = normalCount;
    if (!kvl::assets::Md2NodeIndicesInRange(indices)) return false;

    // A face set's texture is 0 for none or the exact start of an 8-byte record in the texture
    // table.
    for (uint32_t s = 0; s < faceSetCount; ++s) {
      const uint32_t texture = Word(data + Word(node + 0x6C) + 16ull * s);
      if (texture != 0 && (texture < textures.start || texture >= textures.end || (texture - textures.start) % 8))
        return false;
    }
  }
  return true;
}

namespace {

// The records the loader will write, byte by byte: two records that share a byte would be fixed
// twice. Every record lies inside the file at a multiple of 4.
class Claims {
 public:
  // Keeps one mark per byte of the file and borrows the data, which must outlive the object.
  Claims(const uint8_t* data, size_t size) : data_(data), size_(size), taken_(size, 0) {}

  // Claims a range for one writer. After a table of two 16-byte records at 0x200 is claimed, a
  // record at 0x21C is refused because bytes 0x21C to 0x21F are taken. A refusal may leave some
  // bytes marked, so the caller must give up on the file, as the callers here do.
  bool Record(uint64_t offset, uint64_t bytes) {
    if (offset == 0 || offset % 4 || offset > size_ || bytes > size_ - offset) return false;
    for (uint64_t i = offset; i < offset + bytes; ++i) {
      if (taken_[i]) return false;
      taken_[i] = 1;
    }
    return true;
  }
  // Must run before any other claim, so that no record can lie over the header. The file must
  // already be known to hold a whole header.
  void Header() { std::fill(taken_.begin(), taken_.begin() + kV3E2HeaderBytes, 1); }
  // An empty table passes whatever its offset.
  bool Table(uint64_t offset, uint64_t count, uint64_t bytes) { return count == 0 || Record(offset, count * bytes); }
  // Plain data the loader only reads: inside the file, 2-byte aligned for 16-bit lists.
  bool Data(uint64_t offset, uint64_t bytes, uint64_t align = 1) const {
    // Nothing is marked, so several records may share one list.
    if (bytes == 0) return true;
    return offset != 0 && offset % align == 0 && offset <= size_ && bytes <= size_ - offset;
  }
  // Reads without a bounds test: claim or check the record first. The leading colons reach the
  // file-level reader that this member's name hides.
  uint32_t Word(uint64_t at) const { return ::Word(data_ + at); }
  uint32_t Half(uint64_t at) const { return ::Half(data_ + at); }

 private:
  const uint8_t* data_;
  size_t size_;
  std::vector<uint8_t> taken_;
};

// Requires each face's three corners to lie in the vertex run of its face set, both ends included:
// a run of 10 to 13 refuses corner 14. It reads the node's tables unchecked, so V3E2NodesInFile
// must have passed.
bool FaceCornersInRuns(const Claims& c, uint64_t node) {
  const uint32_t sets = c.Word(node + 0x6C), faces = c.Word(node + 0x70);
  for (uint32_t s = 0; s < c.Half(node + 0x5A); ++s) {
    const uint64_t set = sets + 16ull * s;
    const uint32_t first = c.Half(set + 8), last = c.Half(set + 10);
    for (uint32_t f = c.Half(set + 4); f < c.Half(set + 4) + c.Half(set + 6); ++f) {
      for (int k = 1; k <= 3; ++k) {
        // The face record begins with its normal, so corner k is at byte 2k for k from 1 to 3.
        const uint32_t corner = c.Half(faces + 8ull * f + 2 * k);
        if (corner < first || corner > last) return false;
      }
    }
  }
  return true;
}

// Claims the geometry tables whole, then checks the lists their records point to. A table must be
// claimed before its records are read, since the claim also proves it lies in the file.
bool GeometrySound(Claims& c, const uint8_t* data) {
  const uint32_t textures = Half(data + 0x36);
  if (!c.Table(Word(data + 0x50), textures, 8) || !c.Table(Word(data + 0x54), textures, 16)) return false;
  for (uint32_t t = 0; t < textures; ++t) {
    const uint64_t info = Word(data + 0x54) + 16ull * t;
    const uint32_t names = c.Half(info + 10), at = c.Word(info + 12);
    // At least one name: keeping the first frame makes every count 1.
    if (names == 0 || !c.Data(at, names * 20ull)) return false;
    // When this flag bit is set the first 20-byte name needs no terminator; the remaining names
    // still do.
    const bool generated = (c.Half(Word(data + 0x50) + 8ull * t) & 0x80) != 0;
    for (uint32_t n = generated ? 1 : 0; n < names; ++n)
      if (!std::memchr(data + at + 20ull * n, 0, 20)) return false;
  }
  if (const uint32_t field = Word(data + 0x6C)) {
    if (!c.Record(field, 48)) return false;
    const uint32_t samples = c.Half(field + 4), cells = c.Half(field + 6);
    const int64_t across = static_cast<int32_t>(c.Word(field + 0x18)), down = static_cast<int32_t>(c.Word(field + 0x1C));
    // Samples sit on cell corners, so a field of 4 by 3 cells needs 5 x 4 = 20 samples and 12
    // cells. The 64-bit type keeps the products from overflowing for large dimensions.
    if (across < 0 || down < 0 || (across + 1) * (down + 1) > samples || across * down > cells) return false;
    if (!c.Data(c.Word(field + 0x28), samples * 4ull, 4) || !c.Data(c.Word(field + 0x2C), cells * 4ull, 2)) return false;
  }
  const uint32_t shapes = Half(data + 0x40);
  if (!c.Table(Word(data + 0xAC), shapes, 16)) return false;
  for (uint32_t s = 0; s < shapes; ++s) {
    const uint64_t shape = Word(data + 0xAC) + 16ull * s;
    if (!c.Data(c.Word(shape + 8), c.Half(shape + 4) * 12ull, 4) || !c.Data(c.Word(shape + 12), c.Half(shape + 6) * 4ull, 2))
      return false;
  }
  // Face sets and faces are claimed once for the whole model. Claiming each node's share as well
  // would collide with this claim.
  if (!c.Table(Word(data + 0x64), Half(data + 0x3C), 16) || !c.Table(Word(data + 0x68), Half(data + 0x3E), 8))
    return false;
  const uint32_t full = Half(data + 0x44);
  if (!c.Table(Word(data + 0x70), full, 160) || !c.Table(Word(data + 0x74), Half(data + 0x42) - full, 88)) return false;
  for (uint32_t n = 0; n < full; ++n)
    if (!FaceCornersInRuns(c, Word(data + 0x70) + 160ull * n)) return false;
  return true;
}

// Checks each record's attachment and its optional 24 bytes of floats.
bool EmbeddedSound(Claims& c, const uint8_t* data) {
  const uint32_t count = Half(data + 0x48);
  if (!c.Table(Word(data + 0x7C), count, 20)) return false;
  for (uint32_t e = 0; e < count; ++e) {
    const uint64_t record = Word(data + 0x7C) + 20ull * e;
    const uint32_t attachment = c.Word(record + 12);
    if (attachment) {
      if (!c.Data(attachment, 16, 2)) return false;
      const uint32_t back = c.Half(attachment + 2);
      // An extended attachment stores at byte 2 the distance back to another 16-byte block: an
      // attachment at 0x400 with distance 0x20 names the block at 0x3E0. A distance beyond the
      // file's start would wrap, and one that lands on offset 0 is refused by Data.
      if ((c.Word(record) & 0x40000) && (back > attachment || !c.Data(attachment - back, 16))) return false;
    }
    if (const uint32_t floats = c.Word(record + 16); floats && !c.Data(floats, 24, 4)) return false;
  }
  return true;
}

// A shape a node animation follows: a record of the block's or, when the model's geometry is fixed
// too, of the model's shape table.
bool ShapeRecord(uint32_t at, uint64_t table, uint64_t count) {
  return table && at >= table && at < table + 16 * count && (at - table) % 16 == 0;
}

// The two forms have different layouts, so the caller's flag decides how the same offset is read.
bool MorphSound(Claims& c, uint32_t morph, bool shortForm) {
  if (shortForm) {
    if (!c.Record(morph, 12)) return false;
    const uint32_t other = c.Word(morph);
    // The first offset has no known length here, so it need only point at a byte inside the file.
    return (other == 0 || c.Data(other, 1)) && c.Data(c.Word(morph + 8), c.Word(morph + 4) * 12ull, 4);
  }
  if (!c.Record(morph, 44)) return false;
  const uint32_t keys = c.Half(morph + 2), pairs = c.Half(morph + 6);
  if (!c.Data(c.Word(morph + 0x10), pairs * 4ull, 2) || !c.Table(c.Word(morph + 0x0C), keys, 20)) return false;
  for (uint32_t k = 0; k < keys; ++k) {
    const uint64_t key = c.Word(morph + 0x0C) + 20ull * k;
    const uint64_t frames = c.Half(key), moved = c.Half(key + 2);
    // A key holds one packed word per frame and moved point: 3 frames and 5 points make 15 words,
    // 60 bytes. The words are claimed, unlike the index and frame lists, because the loader
    // rearranges them in place and a shared word would be rearranged twice.
    if (!c.Data(c.Word(key + 4), moved * 2, 2) || !c.Data(c.Word(key + 8), frames * 2, 2) ||
        !c.Table(c.Word(key + 12), frames * moved, 4))
      return false;
  }
  return true;
}

// Checks one node animation. Its path, morph and UV records are claimed, so two node animations
// cannot share one; the key lists are only read and may be shared.
bool NodeAnimSound(Claims& c, const uint8_t* data, uint64_t record, uint64_t animShapes, uint64_t animShapeCount) {
  const uint32_t flags = c.Word(record + 4);
  const uint32_t quats = c.Half(record + 0x10), scales = c.Half(record + 0x12), enables = c.Half(record + 0x16);
  if (const uint32_t shape = c.Word(record + 0x18);
      shape && !ShapeRecord(shape, animShapes, animShapeCount) &&
      !((Word(data + 0x30) & 1) && ShapeRecord(shape, Word(data + 0xAC), Half(data + 0x40))))
    return false;
  if (!c.Data(c.Word(record + 0x1C), quats * 20ull, 4) || !c.Data(c.Word(record + 0x20), scales * 16ull, 4) ||
      !c.Data(c.Word(record + 0x30), enables * 2ull, 2))
    return false;
  // The 8-byte records the rotation keys name.
  uint32_t records = 0;
  // The list has no stored length, so the highest index named gives it: keys naming 0, 4 and
  // 0xFFFF (none) need 5 records, 40 bytes. Without a list, no key may name a record.
  for (uint32_t q = 0; q < quats; ++q) {
    const uint32_t index = c.Half(c.Word(record + 0x1C) + 20ull * q + 2);
    if (index != 0xFFFF && index + 1 > records) records = index + 1;
  }
  if (const uint32_t list = c.Word(record + 0x34); list ? !c.Data(list, records * 8ull) : records != 0) return false;
  if (const uint32_t path = c.Word(record + 0x24)) {
    if (!c.Record(path, 16) || !c.Data(c.Word(path + 12), c.Word(path + 4) * 4ull, 4)) return false;
  }
  if (const uint32_t morph = c.Word(record + 0x28); morph && !MorphSound(c, morph, flags & 0x4000)) return false;
  if (const uint32_t uv = c.Word(record + 0x2C)) {
    if (!c.Record(uv, 20)) return false;
    const uint64_t a = c.Word(uv), b = c.Word(uv + 8);
    // The first count sizes one list of 4-byte pairs; the second sizes both a 16-bit list and a
    // list of 8-byte pairs.
    if (!c.Data(c.Word(uv + 4), a * 4, 2) || !c.Data(c.Word(uv + 12), b * 2, 2) || !c.Data(c.Word(uv + 16), b * 8, 4))
      return false;
  }
  return true;
}

// Claims the animation header first, as its counts and offsets can be read only once all 72 bytes
// are known to be in the file.
bool AnimationSound(Claims& c, const uint8_t* data) {
  const uint32_t anim = Word(data + 0x98);
  if (!c.Record(anim, 72)) return false;
  const uint32_t shapes = c.Half(anim + 0x0C), nodeAnims = c.Half(anim + 0x12), textures = c.Half(anim + 0x18);
  if (!c.Table(c.Word(anim + 0x20), shapes, 16) || !c.Data(c.Word(anim + 0x24), c.Half(anim + 0x0E) * 16ull, 4) ||
      !c.Data(c.Word(anim + 0x28), c.Half(anim + 0x10) * 20ull, 4) || !c.Table(c.Word(anim + 0x2C), nodeAnims, 64) ||
      !c.Table(c.Word(anim + 0x30), textures, 8) || !c.Data(c.Word(anim + 0x38), c.Half(anim + 0x1A) * 2ull, 2))
    return false;
  for (size_t other : {0x34, 0x3C})
    if (const uint32_t at = c.Word(anim + other); at && !c.Data(at, 1)) return false;
  for (uint32_t s = 0; s < shapes; ++s) {
    const uint64_t shape = c.Word(anim + 0x20) + 16ull * s;
    if (!c.Data(c.Word(shape + 8), c.Half(shape + 4) * 12ull, 4) || !c.Data(c.Word(shape + 12), c.Half(shape + 6) * 4ull, 2))
      return false;
  }
  for (uint32_t t = 0; t < textures; ++t) {
    const uint64_t texture = c.Word(anim + 0x30) + 8ull * t;
    if (!c.Data(c.Word(texture + 4), c.Half(texture + 2) * 4ull, 2)) return false;
  }
  // Runs after the shape table is claimed, because the node animations' shape offsets are compared
  // with it.
  for (uint32_t n = 0; n < nodeAnims; ++n)
    if (!NodeAnimSound(c, data, c.Word(anim + 0x2C) + 64ull * n, c.Word(anim + 0x20), shapes)) return false;
  return true;
}

}  // namespace

// Final stage. The node check comes first because the helpers rely on its bounds, and the header
// is claimed before any record.
bool V3E2FileSound(const uint8_t* data, size_t size) {
  if (!V3E2NodesInFile(data, size)) return false;
  Claims claims(data, size);
  claims.Header();
  if (!EmbeddedSound(claims, data)) return false;
  if ((Word(data + 0x30) & 1) && !GeometrySound(claims, data)) return false;
  // An animation block whose version is not 203 is not examined beyond its start offset, so a true
  // result says nothing about its contents.
  if (Word(data + 0x98) && Word(data + 0x08) == 203 && !AnimationSound(claims, data)) return false;
  return true;
}
