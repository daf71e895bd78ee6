/*
 * Reads node visibility, turns and final poses straight from the bytes of a mesh and its animation
 * file. ReadTables finds the mesh's node records and ReadBlock the animation's header; the public
 * functions then walk the 64-byte node animations, each of which names its node by file number.
 * NodeTables::ModelIndex translates that number into the model's order, where the root comes
 * first. ShownAtStart reports damaged tables as errors, while Turns and PoseAtEnd, which have no
 * error to give, return nothing or leave the model alone.
 */
#include "assets/bkw_land/bkw_node_poses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvl::assets {
namespace {

// Little-endian reads in which a value reaching past the end comes back as 0, so a damaged offset
// cannot cause a read outside the file. It keeps a reference, so the vector must outlive it.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
  bool Holds(uint64_t offset, uint64_t length) const { return offset + length <= b_.size(); }
  uint64_t Size() const { return b_.size(); }
  uint32_t U8(uint64_t at) const { return at < b_.size() ? b_[at] : 0; }
  uint32_t U16(uint64_t at) const { return Holds(at, 2) ? b_[at] | (uint32_t{b_[at + 1]} << 8) : 0; }
  int32_t S16(uint64_t at) const { return static_cast<int16_t>(static_cast<uint16_t>(U16(at))); }
  uint32_t U32(uint64_t at) const {
    return Holds(at, 4)
               ? b_[at] | (uint32_t{b_[at + 1]} << 8) | (uint32_t{b_[at + 2]} << 16) | (uint32_t{b_[at + 3]} << 24)
               : 0;
  }
  float F32(uint64_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }

 private:
  const std::vector<uint8_t>& b_;
};

struct NodeTables {
  uint64_t count = 0;      // N
  uint64_t first = 0;      // B
  uint64_t firstAt = 0;
  uint64_t secondAt = 0;
  uint64_t root = 0;       // file node number of the root
  // The first B records take 160 bytes each and the rest 88, in a table of their own: with B = 3,
  // node 5 lies 176 bytes into the second.
  uint64_t RecordAt(uint64_t k) const { return k < first ? firstAt + 160 * k : secondAt + 88 * (k - first); }
  // The root moves to the front and the nodes before it shift up by one. With root 2, file nodes
  // 0, 1, 2, 3 become 1, 2, 0, 3.
  int32_t ModelIndex(uint64_t k) const {
    return static_cast<int32_t>(k == root ? 0 : k < root ? k + 1 : k);
  }
};

bool ReadTables(const Bytes& m, NodeTables& t, std::string& error) {
  if (m.Size() < 124) {
    error = "mesh nodes past the end of the file";
    return false;
  }
  t.count = m.U16(66);
  t.first = m.U16(68);
  t.firstAt = m.U32(112);
  t.secondAt = m.U32(116);
  const uint64_t rootAt = m.U32(120);
  // The count is compared first, because count - first would wrap round if first were larger.
  if (t.count < t.first || !m.Holds(t.firstAt, 160 * t.first) || !m.Holds(t.secondAt, 88 * (t.count - t.first))) {
    error = "mesh nodes past the end of the file";
    return false;
  }
  for (uint64_t k = 0; k < t.count; ++k) {
    // The header gives the root as a file offset, so its number is found by comparing record
    // positions. A mesh with no nodes therefore fails as well.
    if (t.RecordAt(k) == rootAt) {
      t.root = k;
      return true;
    }
  }
  error = "mesh root node is not in its node tables";
  return false;
}

// The animation block and its node animations, when the file holds them whole.
struct Block {
  uint64_t at = 0;
  uint32_t firstFrame = 0, lastFrame = 0;
  uint64_t nodeCount = 0, nodesAt = 0;
  uint64_t hiddenCount = 0, hiddenAt = 0;
};

// 0: no animation; 1: block read; -1: block past the end; -2: node animations past the end.
int ReadBlock(const Bytes& a, Block& block) {
  // The pointer at 152 ends at byte 155, so a shorter file has no room for one and counts as
  // having no animation.
  if (a.Size() <= 155) return 0;
  block.at = a.U32(152);
  if (block.at == 0) return 0;
  if (!a.Holds(block.at, 72)) return -1;
  block.firstFrame = a.U32(block.at + 4);
  block.lastFrame = a.U32(block.at + 8);
  block.nodeCount = a.U16(block.at + 18);
  block.hiddenCount = a.U16(block.at + 26);
  block.nodesAt = a.U32(block.at + 44);
  block.hiddenAt = a.U32(block.at + 56);
  // Checked last, so on -2 the block's fields are already filled. The hidden list is not checked
  // here; its user has to do that.
  if (!a.Holds(block.nodesAt, 64 * block.nodeCount)) return -2;
  return 1;
}

// The last key index whose frame is at most t, key 0 whatever its frame.
uint64_t LastKeyAt(const Bytes& a, uint64_t keys, uint64_t count, uint64_t stride, uint32_t t) {
  uint64_t chosen = 0;
  // Frames 0, 10, 20 at t = 15 give index 1. A count of 0 also returns 0, so callers make sure
  // there is a key before reading it.
  for (uint64_t k = 1; k < count; ++k) {
    if (a.U16(keys + stride * k) <= t) chosen = k;
  }
  return chosen;
}

float Unpacked(uint32_t word, int shift) {
  int32_t v = static_cast<int32_t>((word >> shift) & 0x3ff);
  // Extends the sign of a ten-bit field: 0x1ff stays 511, 0x200 becomes -512 and 0x3ff becomes -1.
  if (v & 0x200) v -= 0x400;
  return static_cast<float>(v);
}

}  // namespace

bool RecordNodes(const std::vector<uint8_t>& mesh, std::vector<int32_t>& modelIndex, std::string& error) {
  NodeTables t;
  if (!ReadTables(Bytes(mesh), t, error)) return false;
  modelIndex.resize(t.count);
  for (uint64_t k = 0; k < t.count; ++k) modelIndex[k] = t.ModelIndex(k);
  return true;
}

bool ShownAtStart(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>* animation, std::vector<bool>& shown,
                  std::string& error, bool atEnd) {
  const Bytes m(mesh);
  NodeTables t;
  if (!ReadTables(m, t, error)) return false;
  // Nodes start as shown, the hidden list then switches some off, and visibility keys have the
  // last word. The state is kept in file order until the end.
  std::vector<bool> state(t.count, true);
  if (animation) {
    const Bytes a(*animation);
    Block block;
    const int read = ReadBlock(a, block);
    if (read == -1) {
      error = "animation past the end of the file";
      return false;
    }
    if (read != 0) {
      const uint32_t frame = atEnd ? block.lastFrame : block.firstFrame;
      if (block.hiddenAt != 0 && block.hiddenCount != 0 && a.Holds(block.hiddenAt, 2 * block.hiddenCount)) {
        for (uint64_t h = 0; h < block.hiddenCount; ++h) {
          const uint32_t id = a.U16(block.hiddenAt + 2 * h);
          for (uint64_t k = 0; k < t.count; ++k) {
            // The list names nodes by the id at offset 80 of their record, not by file number, and
            // the first node with that id is the one hidden.
            if (m.U16(t.RecordAt(k) + 80) == id) {
              state[k] = false;
              break;
            }
          }
        }
      }
      if (read == -2) {
        error = "node animations past the end of the file";
        return false;
      }
      for (uint64_t n = 0; n < block.nodeCount; ++n) {
        const uint64_t r = block.nodesAt + 64 * n;
        const uint32_t flags = a.U32(r + 4);
        const uint64_t node = a.U16(r + 20), keys = a.U16(r + 22), keysAt = a.U32(r + 48);
        if (!(flags & (1u << 17)) || keysAt == 0 || node >= t.count || !a.Holds(keysAt, 2 * keys)) continue;
        // A key's size is its frame and its sign the state, positive for shown. Searching from the
        // end finds the latest key in force: for 1, -10, 20 at frame 15 it is -10, so the node is
        // hidden. If no key has come yet, the earlier state stands.
        for (uint64_t k = keys; k-- > 0;) {
          const int32_t v = a.S16(keysAt + 2 * k);
          const int64_t at = v < 0 ? -int64_t{v} : v;
          if (at <= int64_t{frame}) {
            state[node] = v > 0;
            break;
          }
        }
      }
    }
  }
  shown.assign(t.count, true);
  for (uint64_t k = 0; k < t.count; ++k) shown[static_cast<size_t>(t.ModelIndex(k))] = state[k];
  return true;
}

std::map<int32_t, Turn> Turns(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& animation) {
  std::map<int32_t, Turn> turns;
  const Bytes m(mesh), a(animation);
  NodeTables t;
  std::string error;
  Block block;
  if (!ReadTables(m, t, error) || ReadBlock(a, block) != 1) return turns;
  for (uint64_t n = 0; n < block.nodeCount; ++n) {
    const uint64_t r = block.nodesAt + 64 * n;
    const uint32_t flags = a.U32(r + 4);
    const uint64_t node = a.U16(r + 20), keys = a.U16(r + 16), keysAt = a.U32(r + 28);
    // Takes nodes with rotation keys but no position or vertex keys. The mask wants bit 8 set and
    // bits 1, 0x200 and 0x1000 clear, so 0x88 passes and 0x9 does not.
    if (node >= t.count || (flags & 0x1209) != 8 || a.U32(r + 24) != 0 || a.U32(r + 40) != 0 || keys < 2 ||
        !a.Holds(keysAt, 20 * keys)) {
      continue;
    }
    Turn turn;
    for (int i = 0; i < 4; ++i) {
      turn.from[i] = a.F32(keysAt + 4 + 4 * i);
      turn.to[i] = a.F32(keysAt + 20 * (keys - 1) + 4 + 4 * i);
    }
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += double{turn.from[i]} * turn.to[i];
    // A quaternion and its negative are the same rotation, hence the absolute value. For unit
    // quaternions 0.9999 is a turn of about 1.6 degrees; smaller ones are left out.
    if (std::fabs(dot) < 0.9999) turns[t.ModelIndex(node)] = turn;
  }
  return turns;
}

void PoseAtEnd(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& animation, bkw_island::Md2Model& model) {
  const Bytes m(mesh), a(animation);
  NodeTables t;
  std::string error;
  Block block;
  if (!ReadTables(m, t, error) || ReadBlock(a, block) != 1 || block.nodeCount == 0) return;
  const uint32_t frame = block.lastFrame;
  for (uint64_t n = 0; n < block.nodeCount; ++n) {
    const uint64_t r = block.nodesAt + 64 * n;
    const uint32_t flags = a.U32(r + 4);
    const uint64_t fileNode = a.U16(r + 20);
    if (fileNode >= t.count) continue;
    const size_t index = static_cast<size_t>(t.ModelIndex(fileNode));
    // The model may hold fewer nodes than the file's tables, so the index is checked before use.
    if (index >= model.nodes.size()) continue;
    bkw_island::Md2Node& node = model.nodes[index];

    // Vertex keys.
    const uint64_t vertexAt = a.U32(r + 40);
    if ((flags & 0x5000) == 0x1000 && vertexAt != 0 && a.Holds(vertexAt, 44)) {
      const uint64_t channels = a.U16(vertexAt + 2), tableAt = a.U32(vertexAt + 12);
      const bool firstUnblended = (a.U8(vertexAt) & 2) != 0;
      float bias[3], scale[3];
      for (int i = 0; i < 3; ++i) bias[i] = a.F32(vertexAt + 20 + 4 * i), scale[i] = a.F32(vertexAt + 32 + 4 * i);
      if (channels >= 2 && a.Holds(tableAt, 20 * channels)) {
        for (uint64_t ch = 1; ch < channels; ++ch) {
          const uint64_t c = tableAt + 20 * ch;
          const uint64_t keys = a.U16(c), vertices = a.U16(c + 2);
          const uint64_t numbersAt = a.U32(c + 4), framesAt = a.U32(c + 8), packedAt = a.U32(c + 12);
          if (keys < 1 || !a.Holds(numbersAt, 2 * vertices) || !a.Holds(framesAt, 2 * keys) ||
              !a.Holds(packedAt, 4 * keys * vertices)) {
            continue;
          }
          uint64_t key = 0;
          float g = 0;
          // A first channel marked as unblended keeps key 0 and g = 0, whatever the frame.
          if (!(ch == 1 && firstUnblended)) {
            while (!(key + 1 == keys || frame < a.U16(framesAt + 2 * (key + 1)))) ++key;
            const uint32_t f0 = a.U16(framesAt + 2 * key);
            // The frames must rise, or the division below would be by zero or by a wrapped
            // difference. With keys at 0, 10 and 20, frame 15 gives key 1 and g = 0.5.
            if (key + 1 < keys && f0 < a.U16(framesAt + 2 * (key + 1))) {
              const uint32_t f1 = a.U16(framesAt + 2 * (key + 1));
              g = (static_cast<float>(frame) - static_cast<float>(f0)) / static_cast<float>(f1 - f0);
              // A frame before the first key gives a negative g, which becomes 0 and so holds that
              // key.
              g = std::clamp(g, 0.0f, 1.0f);
            }
          }
          // Each word packs x, y and z in ten bits apiece, with the vertices of one key stored
          // together. A field of 100 with scale 0.01 and bias 5 unpacks to 6.
          auto unpack = [&](uint64_t k, uint64_t j) {
            const uint32_t w = a.U32(packedAt + 4 * (k * vertices + j));
            return bkw_island::Vec3{Unpacked(w, 0) * scale[0] + bias[0], Unpacked(w, 10) * scale[1] + bias[1],
                                    Unpacked(w, 20) * scale[2] + bias[2]};
          };
          for (uint64_t j = 0; j < vertices; ++j) {
            const uint32_t number = a.U16(numbersAt + 2 * j);
            if (number >= node.vertices.size()) continue;
            bkw_island::Vec3 p = unpack(key, j);
            // At the last key g is 0, so the key after it is not read.
            if (g > 0) {
              const bkw_island::Vec3 q = unpack(key + 1, j);
              p = {p.x * (1 - g) + q.x * g, p.y * (1 - g) + q.y * g, p.z * (1 - g) + q.z * g};
            }
            node.vertices[number] = p;
          }
        }
      }
    }

    // Position keys.
    const uint64_t positionAt = a.U32(r + 24);
    if ((flags & 1) && positionAt != 0 && a.Holds(positionAt, 16)) {
      const uint64_t values = a.U16(positionAt + 4), keys = a.U16(positionAt + 6);
      const uint64_t valuesAt = a.U32(positionAt + 8), keysAt = a.U32(positionAt + 12);
      if (values && keys && a.Holds(valuesAt, 12 * values) && a.Holds(keysAt, 4 * keys)) {
        uint64_t b = LastKeyAt(a, keysAt, keys, 4, frame);
        // With this bit set there are three values per key and the middle one is used: key 2 reads
        // value 7. The min below keeps the index inside the table.
        if (a.U8(positionAt) & 2) b = 3 * b + 1;
        const uint64_t v = valuesAt + 12 * std::min(b, values - 1);
        for (int i = 0; i < 3; ++i) node.matrix[12 + i] = a.F32(v + 4 * i);
      }
    }

    // Rotation keys.
    const uint64_t rotations = a.U16(r + 16), rotationsAt = a.U32(r + 28);
    if ((flags & 8) && rotations && a.Holds(rotationsAt, 20 * rotations)) {
      const uint64_t k = rotationsAt + 20 * LastKeyAt(a, rotationsAt, rotations, 20, frame);
      const float x = a.F32(k + 4), y = a.F32(k + 8), z = a.F32(k + 12), w = a.F32(k + 16);
      // Rows are the turned axes, with the translation in elements 12 to 14. A quarter turn about
      // y (y = w = 0.7071) makes the first row 0, 0, -1.
      const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                                {2 * (x * y - z * w), 1 - 2 * (z * z + x * x), 2 * (y * z + x * w)},
                                {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) node.matrix[4 * row + col] = rows[row][col];
      }
    }

    // Scale keys.
    const uint64_t scales = a.U16(r + 18), scalesAt = a.U32(r + 32);
    // Must follow the rotation, which overwrites these nine elements and would wipe out the scale.
    // Without rotation keys the factors multiply the rows the model already had.
    if ((flags & 0x80) && scales && a.Holds(scalesAt, 16 * scales)) {
      const uint64_t k = scalesAt + 16 * LastKeyAt(a, scalesAt, scales, 16, frame);
      for (int row = 0; row < 3; ++row) {
        const float s = a.F32(k + 4 + 4 * row);
        for (int col = 0; col < 3; ++col) node.matrix[4 * row + col] *= s;
      }
    }
  }
}

}  // namespace kvl::assets
