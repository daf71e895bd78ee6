/*
 * Converts V3E2 mesh bytes into an editable Md2Model and back, with numbers stored little-endian
 * and tables linked by absolute file offsets. ReadMd2 checks a table's range through Reader before
 * it reads the table, moves the root to index 0, turns parent and texture offsets into indices and
 * rejects parent loops. WriteMd2 goes the other way: it reserves the header, appends the data
 * blocks while noting where each node's runs start, works out record and name offsets, appends the
 * records and names, and fills in the header last. Both directions rely on the same record sizes
 * and field positions, so a layout change has to be made in both.
 */
#include "assets/formats/bkw_md2.h"

#include <cmath>
#include <cstring>
#include <map>
#include <span>

#include "assets/formats/md2_indices.h"

namespace kvl::assets::bkw_island {
namespace {

// Byte sizes of the file's records. A geometry record starts with the same 88 bytes as a mini
// record and adds counts, offsets and a box up to byte 160.
constexpr size_t kNodeRecord = 160;
constexpr size_t kMiniRecord = 88;
constexpr size_t kHeightFieldRecord = 48;

// Reads little-endian values at absolute offsets. U16, U32, F32 and Span do no range check, so the
// caller must have passed the range to Holds first; Text stops at the end of the file by itself.
// It keeps a reference, so the byte vector has to outlive it.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : b_(bytes) {}
  // 64-bit sums, so an offset near 4 GiB cannot wrap.
  bool Holds(uint64_t offset, uint64_t length) const { return offset + length <= b_.size(); }
  uint32_t U16(uint64_t at) const { return b_[at] | (uint32_t{b_[at + 1]} << 8); }
  uint32_t U32(uint64_t at) const {
    return b_[at] | (uint32_t{b_[at + 1]} << 8) | (uint32_t{b_[at + 2]} << 16) | (uint32_t{b_[at + 3]} << 24);
  }
  float F32(uint64_t at) const {
    const uint32_t bits = U32(at);
    float value;
    // Copying the bits is the defined way to reinterpret them; a pointer cast would break the
    // aliasing rules.
    memcpy(&value, &bits, 4);
    return value;
  }
  // Up to a NUL, the end of the file or limit characters.
  std::string Text(uint64_t at, size_t limit) const {
    std::string text;
    for (uint64_t i = at; i < b_.size() && text.size() < limit && b_[i] != 0; ++i) {
      text.push_back(static_cast<char>(b_[i]));
    }
    return text;
  }
  std::span<const uint8_t> Span(uint64_t at, uint64_t length) const {
    return std::span<const uint8_t>(b_.data() + at, length);
  }
  const uint8_t* Data() const { return b_.data(); }

 private:
  const std::vector<uint8_t>& b_;
};

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& error, const char* message) {
  error = message;
  return false;
}

// Number of four-wide groups that hold count entries, rounded up: 5 entries need (5 + 3) / 4 = 2
// groups, 0 entries need none.
uint64_t Groups(uint64_t count) { return (count + 3) / 4; }

// Every parent chain reaches the root; chains are followed at most once.
bool ParentsReachRoot(const std::vector<Md2Node>& nodes) {
  std::vector<uint8_t> reaches(nodes.size(), 0);
  std::vector<size_t> path;
  for (size_t start = 0; start < nodes.size(); ++start) {
    path.clear();
    size_t at = start;
    while (!reaches[at]) {
      // A path longer than the node count must have visited a node twice, which means a loop. With
      // two nodes that name each other as parent, the path grows to 0, 1, 0 and its length 3
      // exceeds 2. Parents must be negative or valid indices, which ReadMd2 ensures through its
      // offset lookup.
      if (path.size() > nodes.size()) return false;
      path.push_back(at);
      const int32_t parent = nodes[at].parent;
      if (parent < 0) break;
      at = static_cast<size_t>(parent);
    }
    if (path.size() > nodes.size()) return false;
    // Marking the whole path lets later walks stop at the first node already known to reach the
    // root.
    for (size_t n : path) reaches[n] = 1;
  }
  return true;
}

}  // namespace

bool ReadMd2(const std::vector<uint8_t>& bytes, Md2Model& model, std::string& error, bool keepExtras) {
  model = Md2Model();
  const Reader r(bytes);
  // The size test comes first, and once it passes every fixed header offset below can be read
  // without a further check.
  if (bytes.size() < kMd2HeaderSize || r.U32(0) != kMd2Magic) return Fail(error, "not an V3E2 mesh");
  if (r.U32(4) > kMd2Version) return Fail(error, "mesh version newer than the engine's");
  model.name = r.Text(24, 20);
  model.flags = r.U32(48);
  if ((model.flags & 1) == 0) return Fail(error, "mesh without geometry");

  const uint64_t nodeCount = r.U16(68);
  const uint64_t totalNodes = r.U16(66);
  const uint64_t textureCount = r.U16(54);
  const uint64_t textureTable = r.U32(80);
  const uint64_t textureInfo = r.U32(84);
  const uint64_t nodeTable = r.U32(112);
  const uint64_t miniTable = r.U32(116);
  const uint64_t rootOffset = r.U32(120);
  for (int i = 0; i < 6; ++i) model.box[i] = r.F32(128 + 4 * i);

  const char* tables = "mesh tables run past the end of the file";
  // At least one geometry record is required. The total counts both kinds, so the difference
  // between the two counts is the number of mini records and must not go negative.
  if (nodeCount < 1 || nodeCount > totalNodes) return Fail(error, tables);
  if (!r.Holds(nodeTable, kNodeRecord * nodeCount)) return Fail(error, tables);
  // With no mini records the mini table's offset is not looked at, so it may hold anything.
  if (nodeCount < totalNodes && !r.Holds(miniTable, kMiniRecord * (totalNodes - nodeCount))) return Fail(error, tables);
  if (!r.Holds(textureTable, 8 * textureCount) || !r.Holds(textureInfo, 16 * textureCount)) return Fail(error, tables);

  for (uint64_t i = 0; i < textureCount; ++i) {
    Md2Texture texture;
    texture.word0 = static_cast<uint16_t>(r.U16(textureTable + 8 * i));
    texture.word1 = static_cast<uint16_t>(r.U16(textureTable + 8 * i + 2));
    const uint64_t info = textureInfo + 16 * i;
    texture.infoWord0 = r.U32(info);
    texture.infoWord8 = static_cast<uint16_t>(r.U16(info + 8));
    const uint64_t frameCount = r.U16(info + 10);
    const uint64_t framesOffset = r.U32(info + 12);
    // The frame count is bounded to 1 through 64 and its 20-byte name slots are range-checked
    // before any name is read.
    if (frameCount < 1 || frameCount > 64 || !r.Holds(framesOffset, 20 * frameCount)) {
      return Fail(error, "mesh texture names run past the end of the file");
    }
    for (uint64_t k = 0; k < frameCount; ++k) texture.frames.push_back(r.Text(framesOffset + 20 * k, 20));
    model.textures.push_back(std::move(texture));
  }

  struct Record {
    uint64_t offset;
    bool mini;
  };
  // Both tables are joined into one list, geometry records first, so that a root or a parent can
  // be found in either by its offset.
  std::vector<Record> records;
  for (uint64_t k = 0; k < nodeCount; ++k) records.push_back({nodeTable + kNodeRecord * k, false});
  for (uint64_t k = 0; k < totalNodes - nodeCount; ++k) records.push_back({miniTable + kMiniRecord * k, true});
  // The list size serves as "not found", since no record has that index.
  size_t root = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].offset == rootOffset) root = i;
  }
  if (root == records.size()) return Fail(error, "mesh root node is not in its node tables");
  // The root moves to the front and the others keep their order: records A, B, C with root B
  // become B, A, C. The rest of the code relies on node 0 being the root.
  std::vector<Record> ordered;
  ordered.push_back(records[root]);
  for (size_t i = 0; i < records.size(); ++i) {
    if (i != root) ordered.push_back(records[i]);
  }
  // Several records may share an offset; the later one wins, as for the root.
  std::map<uint64_t, int32_t> indexAt;
  for (size_t i = 0; i < ordered.size(); ++i) indexAt[ordered[i].offset] = static_cast<int32_t>(i);
  // A record that shares the root's offset comes later in the list and would have overwritten the
  // entry, so the root's index 0 is put back.
  indexAt[rootOffset] = 0;

  for (size_t i = 0; i < ordered.size(); ++i) {
    const uint64_t at = ordered[i].offset;
    Md2Node node;
    node.mini = ordered[i].mini;
    node.flags = r.U32(at);
    const uint64_t parentOffset = r.U32(at + 4);
    // Only the parent link is used to build the tree. The sibling and child offsets at bytes 8 and
    // 12 are not read, because WriteMd2 derives them again from the parents.
    if (parentOffset != 0) {
      const auto found = indexAt.find(parentOffset);
      if (found == indexAt.end()) return Fail(error, "mesh node with an unknown parent");
      if (i == 0) return Fail(error, "mesh root node has a parent");
      node.parent = found->second;
    } else if (i != 0) {
      // Together with the check above, this leaves node 0 as the only node without a parent. Loops
      // among the other nodes are still possible here and are caught after the loop.
      return Fail(error, "mesh with more than one root node");
    }
    for (int k = 0; k < 16; ++k) node.matrix[k] = r.F32(at + 16 + 4 * k);
    node.word82 = static_cast<uint16_t>(r.U16(at + 82));
    const uint64_t nameOffset = r.U32(at + 84);
    // A zero offset or one past the end leaves the name empty instead of failing the read.
    if (nameOffset != 0 && nameOffset < bytes.size()) node.name = r.Text(nameOffset, 127);
    // A mini record ends at byte 88, so reading on would take bytes that belong to the next record
    // or table.
    if (node.mini) {
      model.nodes.push_back(std::move(node));
      continue;
    }

    const uint64_t vertexCount = r.U16(at + 88);
    const uint64_t faceSetCount = r.U16(at + 90);
    const uint64_t faceCount = r.U16(at + 92);
    const uint64_t uvCount = r.U16(at + 94);
    const uint64_t vertexOffset = r.U32(at + 96);
    const uint64_t normalOffset = r.U32(at + 100);
    const uint64_t uvOffset = r.U32(at + 104);
    const uint64_t faceSetOffset = r.U32(at + 108);
    const uint64_t faceOffset = r.U32(at + 112);
    const uint64_t uvIndexOffset = r.U32(at + 148);
    for (int k = 0; k < 6; ++k) node.box[k] = r.F32(at + 120 + 4 * k);
    node.boxExtra = r.U32(at + 144);

    const char* nodeTables = "mesh node tables run past the end of the file";
    // Offsets of empty lists are not checked, as nothing is read through them. Vertices and UVs
    // are checked for whole groups, because the last group is stored at full size even when partly
    // used.
    if (vertexCount && !r.Holds(vertexOffset, 48 * Groups(vertexCount))) return Fail(error, nodeTables);
    if (uvCount && (!r.Holds(uvOffset, 32 * Groups(uvCount)) || !r.Holds(uvIndexOffset, 2 * uvCount))) {
      return Fail(error, nodeTables);
    }
    if (faceSetCount && !r.Holds(faceSetOffset, 16 * faceSetCount)) return Fail(error, nodeTables);
    if (faceCount && !r.Holds(faceOffset, 8 * faceCount)) return Fail(error, nodeTables);

    for (uint64_t k = 0; k < vertexCount; ++k) {
      // A group stores four x values, then four y, then four z. Vertex 5 is lane 1 of group 1, so
      // its x is at 48 + 4 = 52 from the start, its y at 68 and its z at 84.
      const uint64_t x = vertexOffset + 48 * (k / 4) + 4 * (k % 4);
      node.vertices.push_back({r.F32(x), r.F32(x + 16), r.F32(x + 32)});
      const Vec3& v = node.vertices.back();
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        return Fail(error, "mesh vertex at a coordinate that is not a finite number");
      }
    }
    for (uint64_t k = 0; k < uvCount; ++k) {
      // UV groups hold four u values followed by four v values, 32 bytes in all. Entry 6 has its u
      // at 32 + 8 = 40 and its v at 56.
      const uint64_t u = uvOffset + 32 * (k / 4) + 4 * (k % 4);
      node.us.push_back(r.F32(u));
      node.vs.push_back(r.F32(u + 16));
      node.uvVertex.push_back(static_cast<uint16_t>(r.U16(uvIndexOffset + 2 * k)));
    }
    // The file has no per-node count of normals, so it is derived: one per UV-vertex and one per
    // face, raised when a face points further. With 6 UV-vertices and 2 faces it starts at 8, and
    // a normal word of 0x8009 has index 9 and raises it to 10.
    uint64_t normalCount = uvCount + faceCount;
    for (uint64_t k = 0; k < faceCount; ++k) {
      const uint64_t f = faceOffset + 8 * k;
      Md2Face face;
      face.normal = static_cast<uint16_t>(r.U16(f));
      for (int c = 0; c < 3; ++c) face.uv[c] = static_cast<uint16_t>(r.U16(f + 2 + 2 * c));
      normalCount = std::max<uint64_t>(normalCount, (face.normal & 0x7fffu) + 1u);
      node.faces.push_back(face);
    }
    if (normalCount && !r.Holds(normalOffset, 12 * normalCount)) {
      return Fail(error, "mesh node normals run past the end of the file");
    }
    for (uint64_t k = 0; k < normalCount; ++k) {
      const uint64_t n = normalOffset + 12 * k;
      node.normals.push_back({r.F32(n), r.F32(n + 4), r.F32(n + 8)});
    }
    for (uint64_t k = 0; k < faceSetCount; ++k) {
      const uint64_t s = faceSetOffset + 16 * k;
      Md2FaceSet set;
      const uint64_t textureRef = r.U32(s);
      if (textureRef != 0) {
        // A texture reference is the file offset of an 8-byte table entry. With the table at 184,
        // a reference of 200 gives (200 - 184) / 8 = 2. The lower bound is tested first so that
        // the unsigned subtraction cannot wrap.
        if (textureRef < textureTable || (textureRef - textureTable) % 8 != 0 ||
            textureRef >= textureTable + 8 * textureCount) {
          return Fail(error, "mesh face set with an unknown texture");
        }
        set.texture = static_cast<int32_t>((textureRef - textureTable) / 8);
      }
      set.firstFace = static_cast<uint16_t>(r.U16(s + 4));
      set.faceCount = static_cast<uint16_t>(r.U16(s + 6));
      set.firstUv = static_cast<uint16_t>(r.U16(s + 8));
      set.lastUv = static_cast<uint16_t>(r.U16(s + 10));
      set.extra = r.U32(s + 12);
      node.faceSets.push_back(set);
    }
    Md2NodeIndexData data;
    // The spans stay empty for empty lists, whose offsets were never checked and could point
    // outside the buffer.
    if (faceCount) data.faces = r.Span(faceOffset, 8 * faceCount);
    if (faceSetCount) data.faceSets = r.Span(faceSetOffset, 16 * faceSetCount);
    if (uvCount) data.uvIndex = r.Span(uvIndexOffset, 2 * uvCount);
    data.vertexCount = vertexCount;
    data.normalCount = normalCount;
    // The index check works on the raw file bytes and on the derived normal count, and a node is
    // added to the model only after it passes.
    if (!Md2NodeIndicesInRange(data)) return Fail(error, kMd2IndexOutOfRange);
    model.nodes.push_back(std::move(node));
  }
  if (!ParentsReachRoot(model.nodes)) return Fail(error, "mesh nodes whose parents form a loop");

  if (keepExtras) {
    // These fields are read last, so a bad height field fails the read with all nodes already in
    // the model.
    for (int i = 0; i < 3; ++i) model.headerWords[i] = r.U32(12 + 4 * i);
    model.word70 = static_cast<int32_t>(r.U16(70));
    const uint64_t hf = r.U32(108);
    if (hf != 0) {
      const char* field = "mesh height field runs past the end of the file";
      if (!r.Holds(hf, kHeightFieldRecord)) return Fail(error, field);
      const uint64_t countA = r.U16(hf + 4);
      const uint64_t countB = r.U16(hf + 6);
      const uint64_t arrayA = r.U32(hf + 40);
      const uint64_t arrayB = r.U32(hf + 44);
      if (!r.Holds(arrayA, 4 * countA) || !r.Holds(arrayB, 4 * countB)) return Fail(error, field);
      const uint8_t* data = r.Data();
      // The record and its two arrays are stored back to back: 48 bytes, then 4 * countA, then 4 *
      // countB. The offsets inside the copied record still refer to the source file until WriteMd2
      // replaces them.
      model.heightField.assign(data + hf, data + hf + kHeightFieldRecord);
      model.heightField.insert(model.heightField.end(), data + arrayA, data + arrayA + 4 * countA);
      model.heightField.insert(model.heightField.end(), data + arrayB, data + arrayB + 4 * countB);
    }
  }
  return true;
}

namespace {

// Builds the file as a growing byte vector. U16, U32, F32, Zeros, Pad4 and Text append at the end,
// while the Set methods overwrite bytes that must already exist. Values are cut to their field's
// width, so range checks are the caller's task.
class Writer {
 public:
  std::vector<uint8_t> out;
  size_t Size() const { return out.size(); }
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint64_t v) { Put(v, 4); }
  void F32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Zeros(size_t n) { out.insert(out.end(), n, 0); }
  // Appends 0 to 3 zeros: a size of 6 gets 2, and a size of 8 gets none because of the outer
  // remainder.
  void Pad4() { Zeros((4 - out.size() % 4) % 4); }
  // Writes exactly slot bytes and keeps at least one for the NUL, so a 20-byte slot holds 19
  // characters at most. The slot must be at least 1.
  void Text(const std::string& text, size_t slot) {
    const size_t n = std::min(text.size(), slot - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    Zeros(slot - n);
  }
  void Set16(size_t at, uint32_t v) { Set(at, v, 2); }
  void Set32(size_t at, uint64_t v) { Set(at, v, 4); }
  void SetF32(size_t at, float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    Set32(at, bits);
  }

 private:
  void Put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Set(size_t at, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

constexpr size_t kFits16 = 0xffff;

// Counts and sums that the file keeps in 16 bits, and face normals that need a 15-bit index.
bool FitsTheFile(const Md2Model& model) {
  if (model.textures.size() > kFits16 || model.nodes.size() > kFits16 || model.word70 > 0xffff) return false;
  for (const Md2Texture& texture : model.textures) {
    if (texture.frames.size() > kFits16) return false;
  }
  uint64_t vertexGroups = 0, uvGroups = 0, faceSets = 0, faces = 0;
  for (const Md2Node& node : model.nodes) {
    // Mini nodes write no geometry fields, so their lists are not counted.
    if (node.mini) continue;
    if (node.vertices.size() > kFits16 || node.faceSets.size() > kFits16 || node.faces.size() > kFits16 ||
        node.uvVertex.size() > kFits16) {
      return false;
    }
    // Face normals follow the UV-vertex normals; a face's normal word has 15 bits for the index.
    if (node.uvVertex.size() + node.faces.size() > 0x8000) return false;
    vertexGroups += Groups(node.vertices.size());
    uvGroups += Groups(node.us.size());
    faceSets += node.faceSets.size();
    faces += node.faces.size();
  }
  // The header stores these sums over all nodes in 16 bits as well, so many nodes that fit one by
  // one can still be refused together.
  return vertexGroups <= kFits16 && uvGroups <= kFits16 && faceSets <= kFits16 && faces <= kFits16;
}

}  // namespace

std::vector<uint8_t> WriteMd2(const Md2Model& model) {
  if (!FitsTheFile(model)) return {};
  Writer w;
  // The header is reserved as zeros first, because most of its offsets and totals are known only
  // after the rest has been laid out.
  w.Zeros(kMd2HeaderSize);
  w.Set32(0, kMd2Magic);
  w.Set32(4, kMd2Version);
  w.Set32(8, 203);
  for (int i = 0; i < 3; ++i) w.Set32(12 + 4 * i, model.headerWords[i]);
  // Stops at 19 characters so that the last byte of the 20-byte name field stays zero.
  for (size_t i = 0; i < std::min<size_t>(model.name.size(), 19); ++i) {
    w.out[24 + i] = static_cast<uint8_t>(model.name[i]);
  }
  w.Set32(48, model.flags & ~uint32_t{0x20});

  // The texture table must directly follow the header. Face set references and header word 80 both
  // take kMd2HeaderSize as its start.
  for (const Md2Texture& texture : model.textures) {
    w.U16(texture.word0);
    w.U16(texture.word1);
    w.U32(0);
  }
  const size_t infoTable = w.Size();
  w.Zeros(16 * model.textures.size());
  for (size_t i = 0; i < model.textures.size(); ++i) {
    const Md2Texture& texture = model.textures[i];
    const size_t info = infoTable + 16 * i;
    // A texture without frames still gets one blank slot, because ReadMd2 refuses a frame count of
    // zero.
    const size_t slots = std::max<size_t>(texture.frames.size(), 1);
    w.Set32(info, texture.infoWord0);
    w.Set16(info + 8, texture.infoWord8);
    w.Set16(info + 10, static_cast<uint32_t>(slots));
    // The current size is where this texture's names begin, so it has to be taken before they are
    // appended.
    w.Set32(info + 12, w.Size());
    if (texture.frames.empty()) w.Zeros(20);
    for (const std::string& frame : texture.frames) w.Text(frame, 20);
  }
  w.Pad4();
  size_t heightField = 0;
  // Data shorter than one record is left out, and the header offset then stays 0, which ReadMd2
  // takes as no height field.
  if (model.heightField.size() >= kHeightFieldRecord) {
    heightField = w.Size();
    w.out.insert(w.out.end(), model.heightField.begin(), model.heightField.end());
    const uint32_t countA = model.heightField[4] | (uint32_t{model.heightField[5]} << 8);
    // The copied record gets offsets that match its new place. With countA = 3 the first array
    // starts 48 bytes after the record and the second 48 + 12 = 60 bytes after it.
    w.Set32(heightField + 40, heightField + kHeightFieldRecord);
    w.Set32(heightField + 44, heightField + kHeightFieldRecord + 4 * uint64_t{countA});
    w.Pad4();
  }

  std::vector<size_t> geometry, mini;
  // Geometry nodes and mini nodes go to separate tables, each in model order. A model with a mini
  // node between geometry nodes therefore reads back in a different node order.
  for (size_t i = 0; i < model.nodes.size(); ++i) (model.nodes[i].mini ? mini : geometry).push_back(i);
  // File offsets of one node's lists; 0 stands for an empty list.
  struct Runs {
    size_t vertices = 0, normals = 0, faceSets = 0, faces = 0, uvIndex = 0, uvs = 0;
  };
  std::vector<Runs> runs(model.nodes.size());

  const size_t vertexBlock = w.Size();
  for (size_t i : geometry) {
    const std::vector<Vec3>& v = model.nodes[i].vertices;
    if (v.empty()) continue;
    runs[i].vertices = w.Size();
    for (size_t g = 0; g < v.size(); g += 4) {
      for (int axis = 0; axis < 3; ++axis) {
        for (size_t k = g; k < g + 4; ++k) {
          // The last group is filled up by repeating the last vertex, so with 5 vertices lanes 5
          // to 7 hold vertex 4 again.
          const Vec3& p = v[std::min(k, v.size() - 1)];
          w.F32(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
        }
      }
    }
  }
  const size_t normalBlock = w.Size();
  for (size_t i : geometry) {
    const std::vector<Vec3>& n = model.nodes[i].normals;
    if (n.empty()) continue;
    runs[i].normals = w.Size();
    for (const Vec3& v : n) {
      w.F32(v.x);
      w.F32(v.y);
      w.F32(v.z);
    }
  }
  const size_t faceSetBlock = w.Size();
  for (size_t i : geometry) {
    const std::vector<Md2FaceSet>& sets = model.nodes[i].faceSets;
    if (sets.empty()) continue;
    runs[i].faceSets = w.Size();
    for (const Md2FaceSet& set : sets) {
      w.U32(set.texture < 0 ? 0 : kMd2HeaderSize + 8 * uint64_t(set.texture));
      w.U16(set.firstFace);
      w.U16(set.faceCount);
      w.U16(set.firstUv);
      w.U16(set.lastUv);
      w.U32(set.extra);
    }
  }
  const size_t faceBlock = w.Size();
  for (size_t i : geometry) {
    const std::vector<Md2Face>& faces = model.nodes[i].faces;
    if (faces.empty()) continue;
    runs[i].faces = w.Size();
    for (const Md2Face& face : faces) {
      w.U16(face.normal);
      for (uint16_t uv : face.uv) w.U16(uv);
    }
  }
  for (size_t i : geometry) {
    const std::vector<uint16_t>& index = model.nodes[i].uvVertex;
    if (index.empty()) continue;
    runs[i].uvIndex = w.Size();
    for (uint16_t k : index) w.U16(k);
    // An odd number of 16-bit entries would leave the following data off a 4-byte boundary.
    w.Pad4();
  }
  const size_t uvBlock = w.Size();
  for (size_t i : geometry) {
    const Md2Node& node = model.nodes[i];
    if (node.us.empty()) continue;
    runs[i].uvs = w.Size();
    // Repeats the last value past the end of a list, which fills the last group and also covers a
    // v list shorter than the u list.
    auto at = [](const std::vector<float>& list, size_t k) {
      return list.empty() ? 0.0f : list[std::min(k, list.size() - 1)];
    };
    for (size_t g = 0; g < node.us.size(); g += 4) {
      for (size_t k = g; k < g + 4; ++k) w.F32(at(node.us, k));
      for (size_t k = g; k < g + 4; ++k) w.F32(at(node.vs, k));
    }
  }

  // Record and name offsets are computed before any record is written, since a record may refer to
  // parents, siblings and names that come later. Nothing may be appended between here and the
  // records, or these offsets would be wrong.
  const size_t nodeTable = w.Size();
  const size_t miniTable = nodeTable + kNodeRecord * geometry.size();
  const size_t namePool = miniTable + kMiniRecord * mini.size();
  std::vector<size_t> recordAt(model.nodes.size()), recordIndex(model.nodes.size());
  for (size_t k = 0; k < geometry.size(); ++k) {
    recordAt[geometry[k]] = nodeTable + kNodeRecord * k;
    recordIndex[geometry[k]] = k;
  }
  for (size_t k = 0; k < mini.size(); ++k) {
    recordAt[mini[k]] = miniTable + kMiniRecord * k;
    recordIndex[mini[k]] = geometry.size() + k;
  }
  std::vector<size_t> firstChild(model.nodes.size(), 0), nextSibling(model.nodes.size(), 0);
  // SIZE_MAX means no child seen yet; 0 would not do, as it is a valid node index.
  std::vector<size_t> lastChild(model.nodes.size(), SIZE_MAX);
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const int32_t parent = model.nodes[i].parent;
    if (parent < 0 || static_cast<size_t>(parent) >= model.nodes.size()) continue;
    const size_t p = static_cast<size_t>(parent);
    // The first child is linked from its parent, each later one from the child before it. If node
    // 0 has children 1, 2 and 3, it points to 1, 1 points to 2, 2 points to 3, and 3 keeps a
    // sibling offset of 0.
    if (lastChild[p] == SIZE_MAX) {
      firstChild[p] = recordAt[i];
    } else {
      nextSibling[lastChild[p]] = recordAt[i];
    }
    lastChild[p] = i;
  }
  std::vector<size_t> nameAt(model.nodes.size());
  size_t poolSize = 0;
  // Names are placed in table order with one NUL each; the loop that appends them below has to
  // walk the groups in the same order.
  for (const std::vector<size_t>* group : {&geometry, &mini}) {
    for (size_t i : *group) {
      nameAt[i] = namePool + poolSize;
      poolSize += model.nodes[i].name.size() + 1;
    }
  }

  // Appends one record field by field. It must come to exactly 88 bytes for a mini node and 160
  // for a geometry node, because recordAt was computed from those sizes.
  auto record = [&](size_t i) {
    const Md2Node& node = model.nodes[i];
    const int32_t parent = node.parent;
    const bool hasParent = parent >= 0 && static_cast<size_t>(parent) < model.nodes.size();
    w.U32(node.flags);
    w.U32(hasParent ? recordAt[static_cast<size_t>(parent)] : 0);
    w.U32(nextSibling[i]);
    w.U32(firstChild[i]);
    for (float f : node.matrix) w.F32(f);
    w.U16(static_cast<uint32_t>(recordIndex[i]));
    w.U16(node.word82);
    w.U32(nameAt[i]);
    if (node.mini) return;
    w.U16(static_cast<uint32_t>(node.vertices.size()));
    w.U16(static_cast<uint32_t>(node.faceSets.size()));
    w.U16(static_cast<uint32_t>(node.faces.size()));
    w.U16(static_cast<uint32_t>(node.uvVertex.size()));
    w.U32(runs[i].vertices);
    w.U32(runs[i].normals);
    w.U32(runs[i].uvs);
    w.U32(runs[i].faceSets);
    w.U32(runs[i].faces);
    w.U32(0);
    for (float f : node.box) w.F32(f);
    w.U32(node.boxExtra);
    w.U32(runs[i].uvIndex);
    w.Zeros(8);
  };
  for (size_t i : geometry) record(i);
  for (size_t i : mini) record(i);
  for (const std::vector<size_t>* group : {&geometry, &mini}) {
    for (size_t i : *group) {
      const std::string& name = model.nodes[i].name;
      w.out.insert(w.out.end(), name.begin(), name.end());
      w.out.push_back(0);
    }
  }
  w.Pad4();
  // Offsets were cut to 32 bits as they were written, so a file too large for them is discarded
  // here.
  if (w.Size() > 0xffffffffu) return {};

  uint64_t vertexGroups = 0, uvGroups = 0, faceSets = 0, faces = 0, normals = 0;
  for (size_t i : geometry) {
    const Md2Node& node = model.nodes[i];
    vertexGroups += Groups(node.vertices.size());
    uvGroups += Groups(node.us.size());
    faceSets += node.faceSets.size();
    faces += node.faces.size();
    normals += node.normals.size();
  }
  const size_t size = w.Size();
  w.Set32(44, size - 4);
  w.Set16(54, static_cast<uint32_t>(model.textures.size()));
  w.Set16(56, static_cast<uint32_t>(vertexGroups));
  w.Set16(58, static_cast<uint32_t>(uvGroups));
  w.Set16(60, static_cast<uint32_t>(faceSets));
  w.Set16(62, static_cast<uint32_t>(faces));
  w.Set16(66, static_cast<uint32_t>(model.nodes.size()));
  w.Set16(68, static_cast<uint32_t>(geometry.size()));
  w.Set16(70, model.word70 >= 0 ? static_cast<uint32_t>(model.word70) : static_cast<uint32_t>(geometry.size()));
  // FitsTheFile puts no limit on the sum of normals, so this field saturates: 70000 is stored as
  // 65535 and does not wrap.
  w.Set16(74, static_cast<uint32_t>(std::min<uint64_t>(normals, 0xffff)));
  w.Set32(80, kMd2HeaderSize);
  w.Set32(84, infoTable);
  w.Set32(88, vertexBlock);
  w.Set32(92, normalBlock);
  w.Set32(96, uvBlock);
  w.Set32(100, faceSetBlock);
  w.Set32(104, faceBlock);
  w.Set32(108, heightField);
  w.Set32(112, nodeTable);
  w.Set32(116, miniTable);
  w.Set32(120, model.nodes.empty() ? 0 : recordAt[0]);
  w.Set32(124, size);
  for (int i = 0; i < 6; ++i) w.SetF32(128 + 4 * i, model.box[i]);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // file would be copied.
  return std::move(w.out);
}

}  // namespace kvl::assets::bkw_island
