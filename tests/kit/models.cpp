/*
 * Builds model and animation files in memory, byte by byte. A Mesh gathers textures, nodes and
 * extra tables; Model turns them into the program's own model structure, and Bytes has that
 * written out, then appends the extra tables and patches their counts and offsets into the header.
 * AnimationFile appends its block to the result of Bytes in the same way, while SlideAnimation
 * hands the file to the program's UV writer. Offsets count from the start of the file, so data is
 * only added at the end and earlier records are filled in by position.
 */
#include "tests/kit/models.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "assets/formats/bkw_uv_anim.h"
#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace island = assets::bkw_island;

namespace {

// Pads with zero bytes up to the next multiple of four: a size of 6 becomes 8, and 8 stays 8.
void Align4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}
// Room for `count` records of `bytes`; their offset, 0 when there are none.
size_t Reserve(std::vector<uint8_t>& out, size_t count, size_t bytes) {
  // Zero can mean "no table" because real tables lie behind a file header. The result is an offset
  // and not a pointer, since later appends may move the buffer; the zero fill makes a field nobody
  // sets read as 0.
  if (count == 0) return 0;
  Align4(out);
  const size_t at = out.size();
  out.resize(at + count * bytes, 0);
  return at;
}
// Throws on a count above 65535, which would otherwise lose its high bits in a 16-bit field.
uint32_t Count16(size_t count, const char* what) {
  if (count > 0xFFFF) throw std::invalid_argument(std::string("kit: too many ") + what);
  return static_cast<uint32_t>(count);
}
void PutPoint(std::vector<uint8_t>& out, const Vec3& p) {
  PutF32(out, p.x);
  PutF32(out, p.y);
  PutF32(out, p.z);
}

// A shape table and, behind it, each shape's points and pairs.
size_t PutShapes(std::vector<uint8_t>& out, const std::vector<Shape>& shapes) {
  // The whole table is reserved before any points are appended, so its records stay adjacent. With
  // two shapes the table takes 32 bytes and the first shape's points start right behind it.
  const size_t table = Reserve(out, shapes.size(), 16);
  for (size_t s = 0; s < shapes.size(); ++s) {
    const size_t record = table + 16 * s;
    Put32(out, record, shapes[s].flags);
    Put16(out, record + 4, Count16(shapes[s].points.size(), "shape points"));
    Put16(out, record + 6, Count16(shapes[s].pairs.size(), "shape pairs"));
    // An empty list leaves its offset word at 0. Points take 12 bytes and pairs 4, so the data
    // stays aligned without padding.
    if (!shapes[s].points.empty()) {
      Put32(out, record + 8, static_cast<uint32_t>(out.size()));
      for (const Vec3& p : shapes[s].points) PutPoint(out, p);
    }
    if (!shapes[s].pairs.empty()) {
      Put32(out, record + 12, static_cast<uint32_t>(out.size()));
      for (auto [a, b] : shapes[s].pairs) Put16(out, a), Put16(out, b);
    }
  }
  return table;
}

// A list of 16-bit values; its offset, 0 when empty.
template <typename T>
uint32_t PutList16(std::vector<uint8_t>& out, const std::vector<T>& values) {
  // Signed values keep their bit pattern, so -1 is stored as 0xFFFF. An odd number of values
  // leaves the end unaligned: three take 6 bytes, and whoever appends 32-bit data next has to call
  // Align4.
  if (values.empty()) return 0;
  Align4(out);
  const size_t at = out.size();
  for (T v : values) Put16(out, static_cast<uint16_t>(v));
  return static_cast<uint32_t>(at);
}

}  // namespace

// The check and its message read name_, because the parameter has already been moved from.
Mesh::Mesh(std::string name) : name_(std::move(name)) {
  if (name_.size() > 19) throw std::invalid_argument("kit: model name longer than 19 characters: " + name_);
}

// Returns the position in textures_, so the order of the calls decides the numbers that quads and
// grid cells use.
uint16_t Mesh::Texture(std::vector<std::string> frames) {
  if (frames.empty() || frames.size() > 64) throw std::invalid_argument("kit: a texture takes 1 to 64 frames");
  for (const std::string& frame : frames) {
    if (frame.empty() || frame.size() > 19) throw std::invalid_argument("kit: frame name of 1 to 19 characters");
  }
  island::Md2Texture texture;
  texture.infoWord0 = frames.size() > 1 ? 1 : 0;  // bit 0: frames shown in turn
  texture.frames = std::move(frames);
  textures_.push_back(std::move(texture));
  return static_cast<uint16_t>(textures_.size() - 1);
}

uint16_t Mesh::Texture(const TextureRecord& record) {
  // Without a made side the frame-list overload does the checks and the append; it leaves word0
  // alone, so the flags are filled in afterwards.
  if (!record.madeSide) {
    const uint16_t index = Texture(record.frames);
    textures_[index].word0 = record.flags;
    return index;
  }
  if (record.madeSide > 256 || record.frames.size() != 1 || record.frames[0].empty())
    throw std::invalid_argument("kit: a made texture takes one name and a side of 1 to 256");
  // The name ends at byte 5; bytes 6 and 7 carry the side, high byte first.
  std::string slot = record.frames[0].substr(0, 5);
  // Pads a short name with zeros and gives a five-character one its terminator, so the side always
  // lands at index 6 and 7. A side of 256 is stored as 1, 0 and a side of 128 as 0, 0x80.
  slot.resize(6, '\0');
  slot.push_back(static_cast<char>(record.madeSide >> 8));
  slot.push_back(static_cast<char>(record.madeSide & 0xFF));
  island::Md2Texture texture;
  texture.word0 = static_cast<uint16_t>(record.flags | 0x80);
  texture.frames.push_back(std::move(slot));
  textures_.push_back(std::move(texture));
  return static_cast<uint16_t>(textures_.size() - 1);
}

// Throws for an unknown name, so callers need no null check. The reference holds only until the
// next node is added, as items_ may then reallocate.
Mesh::Item& Mesh::Find(const std::string& name) {
  for (Item& part : items_) {
    if (part.name == name) return part;
  }
  throw std::invalid_argument("kit: no node " + name);
}

Mesh& Mesh::Node(const std::string& name, const std::string& parent, Vec3 at) {
  // The two sides differ when the first node names a parent or a later one names none; both cases
  // throw.
  if (items_.empty() != parent.empty()) throw std::invalid_argument("kit: the first node, and only it, is the root");
  // Called only for its exception. A parent must exist before its children, which also rules out
  // cycles.
  if (!parent.empty()) Find(parent);
  // Names must be unique because parents are found by name, here and in the index that Model
  // builds.
  for (const Item& part : items_) {
    if (part.name == name) throw std::invalid_argument("kit: second node " + name);
  }
  Item part;
  part.name = name;
  part.parent = parent;
  part.at = at;
  items_.push_back(std::move(part));
  return *this;
}

Mesh& Mesh::Mini(const std::string& name, const std::string& parent, Vec3 at) {
  // Checked before Node, which would accept an empty parent on an empty mesh and so make a mini
  // node the root.
  if (parent.empty()) throw std::invalid_argument("kit: a mini node needs a parent");
  Node(name, parent, at);
  items_.back().mini = true;
  return *this;
}

// The texture number is not checked here but in Model, so the texture may be registered after the
// quad.
Mesh& Mesh::Quad(const std::string& node, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, uint16_t texture) {
  Item& part = Find(node);
  if (part.mini) throw std::invalid_argument("kit: mini node " + node + " holds no geometry");
  part.builder.Quad(p0, p1, p2, p3, 0, 0, 1, 0, 1, 1, 0, 1, texture);
  return *this;
}

Mesh& Mesh::Box(const std::string& node, Vec3 lo, Vec3 hi, float textureScale, uint16_t texture) {
  Item& part = Find(node);
  if (part.mini) throw std::invalid_argument("kit: mini node " + node + " holds no geometry");
  part.builder.Box(lo, hi, textureScale, texture);
  return *this;
}

// Fills the height field's bytes from the grid and, if asked, adds the same surface as ordinary
// quads to the "terrain" node.
Mesh& Mesh::Land(const Terrain& t, bool groundNode) {
  const uint64_t quads = uint64_t{t.across} * t.down;
  const uint64_t corners = uint64_t{t.across + 1} * (t.down + 1);
  // The corner count goes into a 16-bit field. A grid of 255 x 254 quads has 65280 corners and
  // passes; 255 x 255 has 65536 and throws. The negated comparison also turns away a NaN quad
  // size.
  if (t.across < 1 || t.down < 1 || corners > 0xffff || !(t.quadSize > 0)) {
    throw std::invalid_argument("kit: a land grid of 1 or more quads a side, at most 65535 heights");
  }
  if ((!t.heights.empty() && t.heights.size() != corners) || (!t.quadFlags.empty() && t.quadFlags.size() != quads) ||
      (!t.quadTextures.empty() && t.quadTextures.size() != quads)) {
    throw std::invalid_argument("kit: a land grid's lists do not match its size");
  }
  // A row holds across + 1 heights, one more than its quads: with across = 2, corner (1, 1) is at
  // index 4.
  auto height = [&](uint32_t c, uint32_t r) { return t.heights.empty() ? 0.0f : t.heights[r * (t.across + 1) + c]; };
  std::vector<uint8_t>& hf = heightField_;
  hf.clear();
  // The fixed part up to the two link words takes 48 bytes. The heights follow it and then the
  // quad records, both row after row, so this order must be kept.
  Put32(hf, 0);
  Put16(hf, static_cast<uint32_t>(corners));
  Put16(hf, static_cast<uint32_t>(quads));
  PutF32(hf, t.originX);
  PutF32(hf, t.originZ);
  PutF32(hf, t.quadSize);
  PutF32(hf, t.quadSize);
  Put32(hf, t.across);
  Put32(hf, t.down);
  // The engine bounds its search for the visible ground, and scales the ground's normals, by the
  // grid's lowest and highest heights.
  float lowest = height(0, 0), highest = lowest;
  for (uint32_t r = 0; r <= t.down; ++r)
    for (uint32_t c = 0; c <= t.across; ++c) {
      lowest = std::min(lowest, height(c, r));
      highest = std::max(highest, height(c, r));
    }
  PutF32(hf, lowest);
  PutF32(hf, highest);
  Put32(hf, 0);  // the writer links both arrays
  Put32(hf, 0);
  for (uint32_t r = 0; r <= t.down; ++r) {
    for (uint32_t c = 0; c <= t.across; ++c) PutF32(hf, height(c, r));
  }
  // A quad's index is row * across + column, the same order in which the ground node below reads
  // its textures.
  for (uint64_t q = 0; q < quads; ++q) {
    Put16(hf, t.quadFlags.empty() ? 0 : t.quadFlags[q]);
    Put16(hf, t.quadTextures.empty() ? 0 : t.quadTextures[q]);
  }
  // A root is required even when no ground node is wanted.
  if (items_.empty()) throw std::invalid_argument("kit: land needs a root node first");
  if (!groundNode) return *this;
  bool made = false;
  // A "terrain" node that the caller has already added is used as it is, since Node would throw on
  // a second one.
  for (const Item& part : items_) made = made || part.name == "terrain";
  if (!made) Node("terrain", items_.front().name);
  // Looked up only after Node has run, because adding a node can move the items.
  Item& land = Find("terrain");
  for (uint32_t r = 0; r < t.down; ++r) {
    for (uint32_t c = 0; c < t.across; ++c) {
      // With an origin of 0 and a quad size of 10, column 2 spans x from 20 to 30.
      const float x0 = t.originX + c * t.quadSize, x1 = x0 + t.quadSize;
      const float z0 = t.originZ + r * t.quadSize, z1 = z0 + t.quadSize;
      const uint16_t texture = t.quadTextures.empty() ? 0 : t.quadTextures[r * t.across + c];
      // The corners run (x0, z0), (x0, z1), (x1, z1), (x1, z0), so u grows along x and v along z.
      // This differs from the corner mapping in Mesh::Quad, hence the direct call to the builder.
      land.builder.Quad({x0, height(c, r), z0}, {x0, height(c, r + 1), z1}, {x1, height(c + 1, r + 1), z1},
                        {x1, height(c + 1, r), z0}, 0, 0, 0, 1, 1, 1, 1, 0, texture);
    }
  }
  return *this;
}

// Builds a new model on each call and changes nothing in the mesh, so calls may be repeated and
// mixed with further additions.
island::Md2Model Mesh::Model() const {
  if (items_.empty()) throw std::invalid_argument("kit: a model needs a root node");
  island::Md2Model model;
  model.name = name_;
  model.textures = textures_;
  model.heightField = heightField_;
  model.flags |= headerFlags_;
  // Geometry nodes first, then mini nodes: the order in which the file keeps and reads them.
  std::vector<const Item*> order;
  for (const Item& part : items_) {
    if (!part.mini) order.push_back(&part);
  }
  for (const Item& part : items_) {
    if (part.mini) order.push_back(&part);
  }
  // Parent numbers must refer to the reordered list, not to items_. Adding "hut", mini "door" and
  // then "roof" gives hut 0, roof 1 and door 2.
  std::map<std::string, int32_t> index;
  for (size_t i = 0; i < order.size(); ++i) index[order[i]->name] = static_cast<int32_t>(i);
  for (const Item* each : order) {
    const Item& part = *each;
    island::Md2Node node = part.builder.Build(part.name);
    node.mini = part.mini;
    node.parent = part.parent.empty() ? -1 : index.at(part.parent);
    node.matrix = island::Translation(part.at.x, part.at.y, part.at.z);
    // Catches a texture number that was never registered; on a mesh without textures even number 0
    // throws.
    for (const island::Md2FaceSet& set : node.faceSets) {
      if (set.texture >= static_cast<int32_t>(textures_.size())) {
        throw std::invalid_argument("kit: node " + part.name + " names a texture the model lacks");
      }
    }
    model.nodes.push_back(std::move(node));
  }
  island::RecomputeBoxes(model);
  return model;
}

// Bits add up over several calls, and none can be cleared again.
Mesh& Mesh::HeaderFlags(uint32_t flags) {
  headerFlags_ |= flags;
  return *this;
}

Mesh& Mesh::AddShape(Shape shape) {
  shapes_.push_back(std::move(shape));
  return *this;
}

Mesh& Mesh::AddEmbedded(Embedded data) {
  embedded_.push_back(data);
  return *this;
}

// Bytes writes this number only when there are embedded records; without them it has no effect.
Mesh& Mesh::FirstDataNode(uint16_t number) {
  firstDataNode_ = number;
  return *this;
}

std::vector<uint8_t> Mesh::Bytes() const {
  std::vector<uint8_t> bytes = island::WriteMd2(Model());
  // An empty result is the writer's sign of failure, turned into an exception before anything is
  // patched into it.
  if (bytes.empty()) throw std::invalid_argument("kit: model " + name_ + " does not fit a V3E2 file");
  if (!shapes_.empty()) {
    Put16(bytes, 0x40, Count16(shapes_.size(), "shapes"));
    // The shapes are appended while the argument is evaluated, so the header is patched in the
    // buffer that has already grown.
    Put32(bytes, 0xAC, static_cast<uint32_t>(PutShapes(bytes, shapes_)));
  }
  if (!embedded_.empty()) {
    const size_t table = Reserve(bytes, embedded_.size(), 20);
    for (size_t e = 0; e < embedded_.size(); ++e) {
      const Embedded& data = embedded_[e];
      const size_t record = table + 20 * e;
      const bool extended = (data.flags & 0x40000) != 0;
      Put32(bytes, record, data.flags);
      Put32(bytes, record + 4, data.identifier);
      Put32(bytes, record + 8, data.disableCode);
      // The four extra words go out before the attachment's offset is taken. They fill the 16
      // bytes just ahead of it, which is the distance stored in the attachment's second word.
      if (extended)
        for (uint32_t word : data.extension) Put32(bytes, word);
      Put32(bytes, record + 12, static_cast<uint32_t>(bytes.size()));
      Put16(bytes, data.word);
      Put16(bytes, extended ? 16 : 0);  // back to the four words
      PutPoint(bytes, data.at);
      Put32(bytes, record + 16, static_cast<uint32_t>(bytes.size()));
      for (float f : data.floats) PutF32(bytes, f);
    }
    Put16(bytes, 0x46, firstDataNode_);
    Put16(bytes, 0x48, Count16(embedded_.size(), "embedded records"));
    Put32(bytes, 0x7C, static_cast<uint32_t>(table));
  }
  // The size field holds the file's length less 4, so 1000 bytes give 996. It is written last
  // because the tables above lengthen the file.
  Put32(bytes, 0x2C, static_cast<uint32_t>(bytes.size() - 4));
  return bytes;
}

std::vector<uint8_t> AnimationFile(const Mesh& mesh, const Animation& anim) {
  std::vector<uint8_t> out = mesh.Bytes();
  // The block's header is reserved first and filled in piece by piece as the tables behind it get
  // their offsets.
  const size_t header = Reserve(out, 1, 72);
  Put32(out, header, anim.flags);
  Put32(out, header + 4, anim.firstFrame);
  Put32(out, header + 8, anim.lastFrame);
  Put16(out, header + 0x0C, Count16(anim.shapes.size(), "shapes"));
  const size_t shapeTable = PutShapes(out, anim.shapes);
  Put32(out, header + 0x20, static_cast<uint32_t>(shapeTable));

  // The key tables of all node animations, each node's keys one run.
  std::vector<size_t> quatRun, scaleRun;
  size_t quats = 0, scales = 0;
  // The totals are needed up front, as the header stores one count for all rotation keys and one
  // for all scale keys.
  for (const NodeAnimation& node : anim.nodes) quats += node.quatKeys.size(), scales += node.scaleKeys.size();
  Put16(out, header + 0x10, Count16(quats, "rotation keys"));
  Put16(out, header + 0x0E, Count16(scales, "scale keys"));
  Align4(out);
  Put32(out, header + 0x28, quats ? static_cast<uint32_t>(out.size()) : 0);
  for (const NodeAnimation& node : anim.nodes) {
    // A start is noted even for a node without keys, so that the list lines up with anim.nodes.
    // Keys take 20 bytes: with 2, 0 and 1 keys the runs start at 0, 40 and 40 from the table.
    quatRun.push_back(out.size());
    for (const QuatKey& key : node.quatKeys) {
      Put16(out, key.frame);
      Put16(out, key.record);
      for (float q : key.quat) PutF32(out, q);
    }
  }
  Put32(out, header + 0x24, scales ? static_cast<uint32_t>(out.size()) : 0);
  for (const NodeAnimation& node : anim.nodes) {
    scaleRun.push_back(out.size());
    for (const ScaleKey& key : node.scaleKeys) {
      Put16(out, key.frame);
      // A filler that keeps the scale's floats on a multiple of four; each scale key takes 16
      // bytes.
      Put16(out, 0);
      PutPoint(out, key.scale);
    }
  }

  const size_t textures = Reserve(out, anim.textures.size(), 8);
  for (size_t t = 0; t < anim.textures.size(); ++t) {
    Put16(out, textures + 8 * t + 2, Count16(anim.textures[t].size(), "animated texture entries"));
    // Keeps the entries' start aligned; an empty list keeps a zero offset in its record.
    Align4(out);
    if (!anim.textures[t].empty()) Put32(out, textures + 8 * t + 4, static_cast<uint32_t>(out.size()));
    for (auto [a, b] : anim.textures[t]) Put16(out, a), Put16(out, b);
  }
  Put16(out, header + 0x18, Count16(anim.textures.size(), "animated textures"));
  Put32(out, header + 0x30, static_cast<uint32_t>(textures));
  Put16(out, header + 0x1A, Count16(anim.disabled.size(), "disabled nodes"));
  Put32(out, header + 0x38, PutList16(out, anim.disabled));

  // All node records are reserved in one run, 64 bytes apart; the data of each node is appended
  // behind them and linked by offset.
  const size_t records = Reserve(out, anim.nodes.size(), 64);
  Put16(out, header + 0x12, Count16(anim.nodes.size(), "node animations"));
  Put32(out, header + 0x2C, static_cast<uint32_t>(records));
  for (size_t n = 0; n < anim.nodes.size(); ++n) {
    const NodeAnimation& node = anim.nodes[n];
    const size_t record = records + 64 * n;
    // Bits for the parts found below gather in this copy, which is stored once at the end of the
    // loop.
    uint32_t flags = node.flags;
    // A negative index means no shape. Otherwise the record points straight at the shape's 16-byte
    // entry, so shape 2 lies 32 bytes into the table.
    if (node.shape >= 0) {
      if (static_cast<size_t>(node.shape) >= anim.shapes.size()) throw std::invalid_argument("kit: no such shape");
      flags |= 0x1;
      Put32(out, record + 0x18, static_cast<uint32_t>(shapeTable + 16 * node.shape));
    }
    Put16(out, record + 0x14, node.target);
    Put16(out, record + 0x10, Count16(node.quatKeys.size(), "rotation keys"));
    Put16(out, record + 0x12, Count16(node.scaleKeys.size(), "scale keys"));
    if (!node.quatKeys.empty()) flags |= 0x8, Put32(out, record + 0x1C, static_cast<uint32_t>(quatRun[n]));
    if (!node.scaleKeys.empty()) flags |= 0x80, Put32(out, record + 0x20, static_cast<uint32_t>(scaleRun[n]));
    Put16(out, record + 0x16, Count16(node.enable.size(), "enable frames"));
    if (!node.enable.empty()) flags |= 0x20000, Put32(out, record + 0x30, PutList16(out, node.enable));
    if (node.quatRecords) {
      Align4(out);
      Put32(out, record + 0x34, static_cast<uint32_t>(out.size()));
      // Bytes beyond the end of easeTables are filled with the low byte of their index: two
      // records and an empty list give 0 to 15. Surplus bytes in easeTables are not written.
      for (uint32_t b = 0; b < node.quatRecords * 8; ++b)
        out.push_back(b < node.easeTables.size() ? node.easeTables[b] : static_cast<uint8_t>(b));
    }
    if (node.path) {
      flags |= 0x200;
      // The 16-byte path record holds the first frame, the number of values and, at byte 12, their
      // offset, which stays 0 for an empty path.
      const size_t path = Reserve(out, 1, 16);
      Put32(out, path, node.path->first);
      Put32(out, path + 4, static_cast<uint32_t>(node.path->second.size()));
      if (!node.path->second.empty()) Put32(out, path + 12, static_cast<uint32_t>(out.size()));
      for (float v : node.path->second) PutF32(out, v);
      Put32(out, record + 0x24, static_cast<uint32_t>(path));
    }
    // The long morph comes first: if a node has both forms, the short one is ignored, as both use
    // the same offset field.
    if (node.morph) {
      flags |= 0x1000;
      const LongMorph& morph = *node.morph;
      const size_t set = Reserve(out, 1, 44);
      Put16(out, set + 2, Count16(morph.keys.size(), "morph keys"));
      Put16(out, set + 6, Count16(morph.pairs.size(), "morph pairs"));
      for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        // The floats are copied as raw bits so that they can be patched into the reserved set;
        // PutF32 is used here only for appending.
        memcpy(&bits, &morph.offset[i], 4);
        Put32(out, set + 0x14 + 4 * i, bits);
        memcpy(&bits, &morph.scale[i], 4);
        Put32(out, set + 0x20 + 4 * i, bits);
      }
      if (!morph.pairs.empty()) {
        Put32(out, set + 0x10, static_cast<uint32_t>(out.size()));
        for (auto [a, b] : morph.pairs) Put16(out, a), Put16(out, b);
      }
      const size_t keys = Reserve(out, morph.keys.size(), 20);
      Put32(out, set + 0x0C, static_cast<uint32_t>(keys));
      for (size_t k = 0; k < morph.keys.size(); ++k) {
        const MorphKey& key = morph.keys[k];
        // Three frames with four moved positions need exactly 12 words.
        if (key.words.size() != key.frames.size() * key.moved.size())
          throw std::invalid_argument("kit: a morph key holds frames x moved positions");
        const size_t at = keys + 20 * k;
        Put16(out, at, Count16(key.frames.size(), "morph frames"));
        Put16(out, at + 2, Count16(key.moved.size(), "moved positions"));
        Put32(out, at + 4, PutList16(out, key.moved));
        Put32(out, at + 8, PutList16(out, key.frames));
        // Either 16-bit list may have an odd length, so the 32-bit words need padding in front.
        Align4(out);
        if (!key.words.empty()) Put32(out, at + 12, static_cast<uint32_t>(out.size()));
        for (uint32_t w : key.words) Put32(out, w);
      }
      Put32(out, record + 0x28, static_cast<uint32_t>(set));
    } else if (node.shortMorph) {
      // The short form sets both bits, where the long one sets only 0x1000.
      flags |= 0x1000 | 0x4000;
      const size_t morph = Reserve(out, 1, 12);
      Put32(out, morph + 4, static_cast<uint32_t>(node.shortMorph->size()));
      if (!node.shortMorph->empty()) Put32(out, morph + 8, static_cast<uint32_t>(out.size()));
      for (const Vec3& p : *node.shortMorph) PutPoint(out, p);
      Put32(out, record + 0x28, static_cast<uint32_t>(morph));
    }
    // No flag bit is added for this part, so one that a test needs has to come in through
    // node.flags.
    if (node.uv) {
      const UvAnimation& uv = *node.uv;
      if (uv.bPairs.size() != uv.b.size()) throw std::invalid_argument("kit: one pair per entry of b");
      const size_t at = Reserve(out, 1, 20);
      Put32(out, at, static_cast<uint32_t>(uv.a.size()));
      Put32(out, at + 8, static_cast<uint32_t>(uv.b.size()));
      if (!uv.a.empty()) {
        Put32(out, at + 4, static_cast<uint32_t>(out.size()));
        for (auto [a, b] : uv.a) Put16(out, a), Put16(out, b);
      }
      Put32(out, at + 12, PutList16(out, uv.b));
      // An odd number of entries in b ends off a multiple of four, and the pairs that follow are
      // 32-bit values.
      Align4(out);
      if (!uv.bPairs.empty()) Put32(out, at + 16, static_cast<uint32_t>(out.size()));
      for (auto [a, b] : uv.bPairs) Put32(out, a), Put32(out, b);
      Put32(out, record + 0x2C, static_cast<uint32_t>(at));
    }
    Put32(out, record + 4, flags);
  }
  Align4(out);
  // This and the size below replace values that the mesh's own file already carried.
  Put32(out, 0x08, anim.version);
  // Reads the header's flag word back from its little-endian bytes to add 0x20 without losing bits
  // already set. The top byte is widened to unsigned first, so the shift by 24 cannot overflow an
  // int.
  Put32(out, 0x30, (out[0x30] | out[0x31] << 8 | out[0x32] << 16 | uint32_t{out[0x33]} << 24) | 0x20);
  Put32(out, 0x98, static_cast<uint32_t>(header));
  Put32(out, 0x2C, static_cast<uint32_t>(out.size() - 4));
  return out;
}

std::vector<uint8_t> SlideAnimation(const Mesh& mesh, const std::vector<std::string>& nodes,
                                    const std::vector<Slide>& keys, const std::string& name) {
  // Supplies the node order and the starting coordinates; Bytes builds the same model again below,
  // so the numbers found here fit that file.
  const island::Md2Model model = mesh.Model();
  island::UvAnim anim;
  for (const std::string& wanted : nodes) {
    size_t at = 0;
    while (at < model.nodes.size() && (model.nodes[at].name != wanted || model.nodes[at].mini)) ++at;
    if (at == model.nodes.size()) throw std::invalid_argument("kit: no geometry node " + wanted);
    const island::Md2Node& node = model.nodes[at];
    island::UvNodeAnim slide;
    slide.record[6] = 1;
    // The position in the model's list is converted to the number used in the file, then stored
    // low byte first: 300 becomes 44, 1.
    const uint32_t number = island::FileNodeIndex(model, at);
    slide.record[20] = static_cast<uint8_t>(number);
    slide.record[21] = static_cast<uint8_t>(number >> 8);
    // One track per UV-vertex, with absolute coordinates in its keys: a vertex at u = 0.25 and a
    // key with du = 0.5 gives 0.75.
    for (size_t k = 0; k < node.us.size(); ++k) {
      std::vector<island::UvKey> track;
      for (const Slide& key : keys) track.push_back({key.time, node.us[k] + key.du, node.vs[k] + key.dv});
      slide.tracks.push_back(std::move(track));
    }
    anim.nodeAnims.push_back(std::move(slide));
  }
  return island::WriteUvAnim(mesh.Bytes(), name, anim);
}

Terrain FlatTerrain(uint32_t across, uint32_t down, float height) {
  Terrain t;
  t.quadSize = 10;
  t.across = across;
  t.down = down;
  // One more sample than cells along each side: 3 x 2 cells take 12 heights.
  t.heights.assign((static_cast<size_t>(across) + 1) * (down + 1), height);
  return t;
}

Terrain SlopedTerrain(uint32_t across, uint32_t down, float rise, float riseZ) {
  Terrain t = FlatTerrain(across, down);
  // Overwrites the flat heights by corner: with rise 2 and riseZ 1, corner (3, 2) gets 8.
  for (uint32_t r = 0; r <= down; ++r)
    for (uint32_t c = 0; c <= across; ++c) t.heights[r * (across + 1) + c] = rise * c + riseZ * r;
  return t;
}

std::vector<uint8_t> TerrainModel(const Terrain& terrain) {
  Mesh mesh("Base");
  // Registered first and so number 0, which a grid without a texture list uses for all its cells.
  mesh.Texture({"grass.tga"});
  mesh.Node("root").Land(terrain);
  return mesh.Bytes();
}

std::vector<uint8_t> RideBaseTerrainModel(uint32_t across, uint32_t down,
                                          const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
  Terrain terrain = FlatTerrain(across, down);
  // Both lists are given their full size first, since the loop sets single cells and Land accepts
  // only a full or an empty list.
  terrain.quadFlags.assign(static_cast<size_t>(across) * down, 0);
  terrain.quadTextures.assign(static_cast<size_t>(across) * down, 0);
  for (const auto& [column, row] : cells) {
    if (column >= across || row >= down) throw std::invalid_argument("ride-base cell outside the terrain");
    // With across = 4, cell (1, 2) is index 9. A cell listed twice just gets the same values
    // again.
    terrain.quadFlags[row * across + column] = 0x280;
    terrain.quadTextures[row * across + column] = 1;
  }
  Mesh mesh("Base");
  // The order matters: grass becomes 0, the default of unlisted cells, and the ride base 1, the
  // number stored above.
  mesh.Texture({"grass.tga"});
  mesh.Texture({"ridebase.tga"});
  mesh.Node("root").Land(terrain);
  return mesh.Bytes();
}

std::vector<uint8_t> BoxRideModel(Vec3 size) {
  Mesh mesh("ride");
  const uint16_t paint = mesh.Texture({"paint.tga"});
  mesh.Node("ride").Box("ride", {0, 0, 0}, size, 1, paint);
  return mesh.Bytes();
}

}  // namespace kvl::kit
