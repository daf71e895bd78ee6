/*
 * Reads a character's model and animation set from bytes in memory and computes where the vertices
 * stand at a given time. ParsePs2Mps loads the bones first, then has ReadMesh append the meshes'
 * skin vertices and triangles to shared lists; ParsePs2Aps turns the animation tables into clips
 * with either bone tracks or vertex tracks. Ps2Pose takes both results and gives three floats per
 * skin vertex, in the order of model.skin. A read past the end throws through Need, and the two
 * parsers turn that into false, an error text and an emptied result.
 */
#include "assets/ps2/ps2_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

namespace kvl::assets {

namespace ps2 {

// The offset is compared before the subtraction, so data.size() - offset cannot wrap, and no sum
// is formed that could overflow. With 100 bytes, offset 98 and count 4, the test 2 < 4 throws.
// Callers build table offsets in 64 bits, so a large 32-bit address plus an index does not wrap
// either.
void Need(const std::vector<uint8_t>& data, uint64_t offset, uint64_t count) {
  if (offset > data.size() || data.size() - offset < count)
    throw std::runtime_error("a field is past the end of the file");
}

uint16_t U16(const std::vector<uint8_t>& data, uint64_t offset) {
  Need(data, offset, 2);
  return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
}

// Assembles the value byte by byte, low byte first, so the offset needs no alignment and the
// host's byte order does not matter.
uint32_t U32(const std::vector<uint8_t>& data, uint64_t offset) {
  Need(data, offset, 4);
  const uint8_t* p = data.data() + offset;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string CStr(const std::vector<uint8_t>& data, uint64_t offset) {
  Need(data, offset, 1);
  const auto* start = reinterpret_cast<const char*>(data.data() + offset);
  // The search stops at the end of the file, so a name without a terminator is refused instead of
  // read past the buffer.
  const void* end = std::memchr(start, 0, data.size() - offset);
  if (!end) throw std::runtime_error("a name has no end");
  return std::string(start, static_cast<const char*>(end));
}

namespace {

int16_t I16(const std::vector<uint8_t>& data, uint64_t offset) { return static_cast<int16_t>(U16(data, offset)); }

float F32(const std::vector<uint8_t>& data, uint64_t offset) {
  const uint32_t bits = U32(data, offset);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// For words whose lowest bit is a flag: ReadMesh clears the bit while the value is still an
// integer, then turns it into a float here.
float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void Require(bool condition, const char* message) {
  if (!condition) throw std::runtime_error(message);
}

// Transposes the matrix and turns the negated translation by it. This is the inverse only while
// the matrix is a pure rotation, which is what Sample builds from a unit quaternion; a scaled
// matrix would need more.
Xform Inverse(const Xform& x) {
  Xform r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.m[3 * row + col] = x.m[3 * col + row];
  for (int j = 0; j < 3; ++j) r.t[j] = -(x.t[0] * x.m[3 * j] + x.t[1] * x.m[3 * j + 1] + x.t[2] * x.m[3 * j + 2]);
  return r;
}

// Multiplies a row vector by the matrix and then adds the translation. Then, Inverse and the
// matrix in Sample all depend on this convention.
void Apply(const Xform& x, const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * x.m[c] + in[1] * x.m[3 + c] + in[2] * x.m[6 + c] + x.t[c];
}

// The key pair and blend a time falls in: i and i + 1 with the blend s, or one key alone (s < 0).
template <typename Key>
std::pair<size_t, float> Span(const std::vector<Key>& keys, float time) {
  // Ends on the last key whose time is not after the given one. Keys at 0, 10 and 20 with time 15
  // give i = 1 and s = 0.5; time 20 gives key 2 alone. The keys must be in ascending time and not
  // empty, which Sample checks before calling.
  size_t i = 0;
  while (i + 1 < keys.size() && !(keys[i + 1].time > time)) ++i;
  if (i + 1 >= keys.size()) return {keys.front().time < time ? keys.size() - 1 : 0, -1.0f};
  if (!(time > keys.front().time)) return {0, -1.0f};
  // Cannot be zero: key i + 1 is later than the time, and key i is not.
  const float span = static_cast<float>(keys[i + 1].time) - static_cast<float>(keys[i].time);
  return {i, (time - static_cast<float>(keys[i].time)) / span};
}

// The first matching track wins if a bone is listed twice. The pointer goes into clip.tracks, so
// it holds only while that list is unchanged.
const Ps2BoneTrack* TrackFor(const Ps2Clip& clip, uint32_t bone) {
  for (const Ps2BoneTrack& track : clip.tracks)
    if (track.bone == bone) return &track;
  return nullptr;
}

}  // namespace

// Applies a first and b second: a point goes through a's matrix and translation, then through b's.
// Swapping the arguments gives a different transform.
Xform Then(const Xform& a, const Xform& b) {
  Xform r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.m[3 * row + k] * b.m[3 * k + col];
      r.m[3 * row + col] = sum;
    }
  for (int col = 0; col < 3; ++col) {
    float sum = b.t[col];
    for (int k = 0; k < 3; ++k) sum += a.t[k] * b.m[3 * k + col];
    r.t[col] = sum;
  }
  return r;
}

// Rotation and position are looked up separately, as their keys may lie at different times. A
// track without rotation keys gets the identity quaternion (0, 0, 0, 1).
Xform Sample(const Ps2BoneTrack& track, float time) {
  float q[4] = {0, 0, 0, 1};
  if (!track.rotations.empty()) {
    const auto [i, s] = Span(track.rotations, time);
    std::copy(track.rotations[i].q, track.rotations[i].q + 4, q);
    if (s >= 0) {
      float next[4];
      std::copy(track.rotations[i + 1].q, track.rotations[i + 1].q + 4, next);
      // q and -q are the same rotation. Negating the second key when the dot product is negative
      // makes the blend take the shorter way round.
      if (q[0] * next[0] + q[1] * next[1] + q[2] * next[2] + q[3] * next[3] < 0)
        for (float& c : next) c = -c;
      for (int c = 0; c < 4; ++c) q[c] += (next[c] - q[c]) * s;
      // A straight blend of two unit quaternions is shorter than one, and the matrix below would
      // then scale as well as turn. The zero check avoids a division by zero.
      const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      if (length > 0)
        for (float& c : q) c /= length;
    }
  }
  Xform x;
  if (!track.positions.empty()) {
    const auto [i, s] = Span(track.positions, time);
    for (int c = 0; c < 3; ++c) {
      x.t[c] = track.positions[i].p[c];
      if (s >= 0) x.t[c] += (track.positions[i + 1].p[c] - track.positions[i].p[c]) * s;
    }
  }
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  // With Apply's row vectors this turns a point opposite to the usual column-vector reading: a
  // quarter turn about z, q = (0, 0, 0.707, 0.707), takes (1, 0, 0) to (0, -1, 0).
  const float m[9] = {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw),     2 * (qx * qz + qy * qw),
                      2 * (qx * qy + qz * qw),     1 - 2 * (qz * qz + qx * qx), 2 * (qy * qz - qx * qw),
                      2 * (qx * qz - qy * qw),     2 * (qy * qz + qx * qw),     1 - 2 * (qy * qy + qx * qx)};
  std::copy(m, m + 9, x.m);
  return x;
}

}  // namespace ps2

using namespace ps2;

namespace {

// One strip while a mesh is read.
struct Part {
  // File offsets, not indices: positions leads to 12-byte records and uvs to 4-byte pairs, count
  // of each.
  uint32_t positions = 0;
  uint32_t uvs = 0;
  uint32_t count = 0;
  std::string texture;
};

// Lower-cases ASCII letters and cuts from the last dot, so "Body.TGA" becomes "body".
std::string TextureName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The strips of a model are 16-byte records of its file, so a sound file holds no more of them than its
// size allows; tables that name one another's records over and over would otherwise make a small file
// list billions of them.
void ReadMesh(const std::vector<uint8_t>& data, uint64_t node, const std::map<uint32_t, std::string>& names,
              Ps2Mps& model, uint64_t& stripsRead) {
  std::vector<Part> parts;
  const uint32_t groups = U16(data, node + 100);
  const uint32_t groupTable = U32(data, node + 104);
  for (uint32_t gi = 0; gi < groups; ++gi) {
    const uint64_t g = uint64_t{groupTable} + 32ull * gi;
    const uint32_t key = U32(data, g);
    const uint32_t stripTable = U32(data, g + 4);
    Need(data, g + 8, 2);
    const uint32_t strips = data[g + 8];
    const auto named = names.find(key);
    // The total runs across all meshes, since the caller owns stripsRead, and is checked before
    // this group's strips are stored.
    stripsRead += strips;
    Require(stripsRead <= data.size() / 16, "the model lists more strips than its file holds");
    for (uint32_t si = 0; si < strips; ++si) {
      const uint64_t s = uint64_t{stripTable} + 16ull * si;
      Part part;
      part.positions = U32(data, s);
      part.uvs = U32(data, s + 4);
      Need(data, s + 12, 4);
      part.count = U16(data, s + 12);
      // Checks both arrays whole, which lets the triangle loop below index the position bytes
      // directly.
      Need(data, part.positions, 12ull * part.count);
      Need(data, part.uvs, 4ull * part.count);
      // A group whose key is not in the texture table keeps an empty texture name.
      if (named != names.end()) part.texture = named->second;
      parts.push_back(std::move(part));
    }
  }

  const uint32_t header = U32(data, node + 144);
  const uint32_t deform = U32(data, node + 152);
  const uint32_t vertices = U16(data, header);
  const uint32_t vertexTable = U32(data, uint64_t{header} + 4);
  const uint32_t boneBytes = U32(data, uint64_t{header} + 8);
  const uint32_t weights = U32(data, uint64_t{header} + 12);
  const uint32_t offsets = U32(data, uint64_t{header} + 16);
  // All meshes share model.skin, so this mesh's vertex numbers must be shifted by first. Ps2Pose
  // uses the same value to place vertex tracks.
  const uint32_t first = static_cast<uint32_t>(model.skin.size());
  model.meshFirst.push_back(first);
  model.meshVertices.push_back(vertices);
  for (uint32_t k = 0; k < vertices; ++k) {
    const uint64_t entry = uint64_t{vertexTable} + 4ull * k;
    const uint32_t i0 = U16(data, entry);
    Need(data, entry + 2);
    const uint32_t n = data[entry + 2];
    Ps2SkinVertex vertex;
    // Entries i0 to i0 + n - 1 index three parallel arrays: one byte for the bone, one float for
    // the weight and three floats for the offset.
    for (uint32_t j = i0; j < i0 + n; ++j) {
      Need(data, uint64_t{boneBytes} + j);
      Ps2Influence influence;
      influence.bone = data[uint64_t{boneBytes} + j];
      // Needs model.bones to be filled already, so the bones must be read before any mesh.
      Require(static_cast<size_t>(influence.bone) < model.bones.size(),
              "a skin influence names a bone the model does not have");
      influence.weight = F32(data, uint64_t{weights} + 4ull * j);
      for (int c = 0; c < 3; ++c) influence.offset[c] = F32(data, uint64_t{offsets} + 12ull * j + 4ull * c);
      vertex.influences.push_back(influence);
    }
    model.skin.push_back(std::move(vertex));
  }

  // Strips may share position records, so the checks above do not bound this sum. With no strip
  // vertices, the deform address is not checked at all.
  uint64_t total = 0;
  for (const Part& part : parts) total += part.count;
  if (total != 0) Need(data, deform, 2 * total);  // before the list is held in memory
  std::vector<uint16_t> values(total);
  for (uint64_t r = 0; r < total; ++r) values[r] = U16(data, uint64_t{deform} + 2 * r);
  std::vector<uint16_t> keys(total);
  for (uint64_t r = 0; r < total; ++r) keys[r] = static_cast<uint16_t>(values[r] >> 2);
  // The sorted keys are paired with strip vertices in strip order: the lowest key is vertex 0 of
  // the first strip, and so on. For two strips of three vertices and keys 10, 11, 12, 20, 21, 22,
  // key 20 means strip 1, vertex 0.
  std::sort(keys.begin(), keys.end());
  std::map<uint16_t, std::pair<uint32_t, uint32_t>> keyToStrip;
  {
    uint64_t r = 0;
    for (uint32_t p = 0; p < parts.size(); ++p)
      for (uint32_t v = 0; v < parts[p].count; ++v) keyToStrip[keys[r++]] = {p, v};
  }

  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<std::vector<uint32_t>> table(parts.size());
  for (size_t p = 0; p < parts.size(); ++p) table[p].assign(parts[p].count, kNone);
  std::vector<bool> placed(vertices, false);
  uint32_t c = 0;
  // The list is walked in its original order, which is skin vertex order. Bit 1 set means the next
  // entry belongs to the same skin vertex. With the keys above, 42 (key 10, bit set) followed by
  // 80 (key 20, bit clear) ties both strip vertices to one skin vertex, and only then does c
  // advance.
  for (const uint16_t d : values) {
    Require(c < vertices, "the deform list names more vertices than the skin has");
    const auto [p, v] = keyToStrip.at(static_cast<uint16_t>(d >> 2));
    table[p][v] = first + c;
    // Strip vertices sharing a skin vertex take the rest position from the first one listed.
    if (!placed[c]) {
      placed[c] = true;
      const uint64_t record = uint64_t{parts[p].positions} + 12ull * v;
      float* rest = model.skin[first + c].rest;
      // The low bits of the first two words are strip flags, so they are cleared before use as
      // floats. The second and third components change places on the way into rest.
      rest[0] = FromBits(U32(data, record) & ~1u);
      rest[1] = FromBits(U32(data, record + 8));
      rest[2] = FromBits(U32(data, record + 4) & ~1u);
    }
    if (!(d & 2)) ++c;
  }

  for (size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    for (uint32_t s = 2; s < part.count; ++s) {
      const uint64_t record = uint64_t{part.positions} + 12ull * s;
      // The low bit of the first word means no triangle ends at this vertex, which is how one
      // strip can hold separate runs.
      if (data[record] & 1) continue;
      // The winding comes from the flag in the second word, not from whether s is odd or even. For
      // s = 4 the corners are 2, 4, 3, or 2, 3, 4 when the bit is set.
      uint32_t order[3] = {s - 2, s, s - 1};
      if (data[record + 4] & 1) order[1] = s - 1, order[2] = s;
      Ps2Triangle triangle;
      for (int k = 0; k < 3; ++k) {
        const uint32_t skin = table[p][order[k]];
        // Only vertices that a drawn triangle uses must have been reached by the deform list.
        Require(skin != kNone, "a strip vertex has no skin vertex");
        triangle.corners[k].vertex = skin;
        // Signed fixed point with 4096 as one: 2048 becomes 0.5, and the range runs from -8 to
        // just under 8.
        triangle.corners[k].u = I16(data, uint64_t{part.uvs} + 4ull * order[k]) / 4096.0f;
        triangle.corners[k].v = I16(data, uint64_t{part.uvs} + 4ull * order[k] + 2) / 4096.0f;
      }
      triangle.texture = part.texture;
      model.triangles.push_back(std::move(triangle));
    }
  }
}

}  // namespace

// On failure the model is emptied, so no half-read meshes remain. The header's triangle count is
// only stored here, not compared with the triangles built.
bool ParsePs2Mps(const std::vector<uint8_t>& data, Ps2Mps& model, std::string& error) {
  model = Ps2Mps{};
  error.clear();
  try {
    const uint32_t textures = U16(data, 34);
    model.triangleCount = U16(data, 42);
    const uint32_t nodes = U16(data, 46);
    const uint32_t meshes = U16(data, 48);
    // nodes >= meshes also keeps the bone loop and its subtraction valid.
    Require(nodes >= meshes && textures <= 1023 && nodes <= 1023, "the model's node table is not valid");
    const uint32_t firstKey = U32(data, 60);
    const uint32_t textureTable = U32(data, 64);
    const uint32_t nodeTable = U32(data, 72);

    std::map<uint32_t, std::string> names;
    for (uint32_t i = 0; i < textures; ++i) {
      const uint64_t e = uint64_t{textureTable} + 16ull * i;
      std::string name;
      if (U16(data, e + 10) != 0) name = TextureName(CStr(data, U32(data, e + 12)));
      // Groups refer to textures by key, in steps of 8 from firstKey: texture 2 has firstKey + 16.
      // A texture without a name still gets an entry, with an empty string.
      names[firstKey + 8 * i] = std::move(name);
    }

    // Mesh records of 160 bytes come first, then bone records of 96. A table at 1000 with two
    // meshes puts nodes at 1000, 1160, 1320 and 1416. Parents are stored as file addresses, so
    // nodeIndex maps an address back to a node number.
    std::vector<uint64_t> nodeAt(nodes);
    std::map<uint64_t, uint32_t> nodeIndex;
    uint64_t at = nodeTable;
    for (uint32_t k = 0; k < nodes; ++k) {
      nodeAt[k] = at;
      nodeIndex[at] = k;
      at += k < meshes ? 160 : 96;
    }
    Need(data, nodeTable, at - nodeTable);
    model.meshCount = meshes;

    for (uint32_t k = meshes; k < nodes; ++k) {
      model.bones.push_back(CStr(data, U32(data, nodeAt[k] + 84)));
      const auto parent = nodeIndex.find(U32(data, nodeAt[k] + 4));
      // An address that is no node, or is a mesh, makes the bone a root. Otherwise the mesh count
      // is taken off: with two meshes, node 3 is bone 1.
      model.parents.push_back(parent == nodeIndex.end() || parent->second < meshes
                                  ? -1
                                  : static_cast<int32_t>(parent->second - meshes));
    }
    uint64_t stripsRead = 0;
    for (uint32_t m = 0; m < meshes; ++m) ReadMesh(data, nodeAt[m], names, model, stripsRead);
    return true;
  } catch (const std::exception& e) {
    model = Ps2Mps{};
    error = std::string("model: ") + e.what();
    return false;
  }
}

bool ParsePs2Aps(const std::vector<uint8_t>& data, Ps2Aps& set, std::string& error) {
  set.clips.clear();
  error.clear();
  // Clips, tracks and keys are records of the file, and tables may name the same records again: a few
  // kilobytes could list billions of keys. Records may be shared, so the bytes of all the records read
  // may be many times the file's size, but not without end.
  const uint64_t budget = kPs2ApsRecordsPerByte * data.size();
  uint64_t read = 0;
  // Called before the records are stored, so an oversized list fails before its memory is used.
  auto take = [&](uint64_t bytes) {
    read += bytes;
    Require(read <= budget, "the animation set lists more than its file holds");
  };
  try {
    Need(data, 28);
    const uint32_t groups = data[28];
    const uint32_t groupTable = U32(data, 32);
    const float unit = 1.0f / 32767.0f;
    for (uint32_t g = 0; g < groups; ++g) {
      const uint64_t entry = uint64_t{groupTable} + 8ull * g;
      const uint32_t clips = U32(data, entry);
      const uint32_t clipTable = U32(data, entry + 4);
      // The group count is a single byte, so this holds the whole set to 65,025 clips.
      Require(clips <= 255, "an animation group has too many clips");
      for (uint32_t c = 0; c < clips; ++c) {
        const uint64_t record = uint64_t{clipTable} + 28ull * c;
        Ps2Clip clip;
        clip.group = static_cast<int32_t>(g);
        clip.index = static_cast<int32_t>(c);
        clip.flags = U32(data, record);
        clip.length = U32(data, record + 4);
        Require(clip.length <= 9999, "a clip is too long");
        const uint32_t tracks = U16(data, record + 8);
        const uint32_t trackTable = U32(data, record + 16);
        clip.skeletal = (clip.flags & 0x20) != 0;
        // A skeletal clip without a track table is kept and marked, with no tracks of its own.
        // Ps2Pose leaves the vertices of such a clip at rest.
        if (clip.skeletal && trackTable == 0) {
          clip.shared = true;
        } else if (clip.skeletal) {
          for (uint32_t t = 0; t < tracks; ++t) {
            const uint64_t r = uint64_t{trackTable} + 20ull * t;
            take(20);
            Ps2BoneTrack track;
            track.bone = U16(data, r);
            Need(data, r + 8, 2);
            const uint32_t rotations = data[r + 8];
            const uint32_t positions = data[r + 9];
            const uint32_t rotationAt = U32(data, r + 12);
            const uint32_t positionAt = U32(data, r + 16);
            if (rotationAt != 0) take(10ull * rotations);
            if (positionAt != 0) take(8ull * positions);
            if (rotationAt != 0 && rotations != 0)
              for (uint32_t k = 0; k < rotations; ++k) {
                const uint64_t key = uint64_t{rotationAt} + 10ull * k;
                Need(data, key, 10);
                Ps2RotKey rot;
                rot.time = U16(data, key);
                // Rotations are scaled so that 32767 becomes 1; the positions below stay in the
                // file's integer units.
                for (int i = 0; i < 4; ++i) rot.q[i] = static_cast<float>(I16(data, key + 2 + 2 * i)) * unit;
                track.rotations.push_back(rot);
              }
            if (positionAt != 0 && positions != 0)
              for (uint32_t k = 0; k < positions; ++k) {
                const uint64_t key = uint64_t{positionAt} + 8ull * k;
                Need(data, key, 8);
                Ps2PosKey pos;
                pos.time = U16(data, key);
                for (int i = 0; i < 3; ++i) pos.p[i] = static_cast<float>(I16(data, key + 2 + 2 * i));
                track.positions.push_back(pos);
              }
            clip.tracks.push_back(std::move(track));
          }
        } else if (trackTable != 0 && tracks != 0) {
          for (uint32_t t = 0; t < tracks; ++t) {
            const uint64_t r = uint64_t{trackTable} + 48ull * t;
            take(48);
            Ps2NodeTrack track;
            track.mesh = U32(data, r);
            const uint32_t header = U32(data, r + 32);
            const uint32_t samples = U32(data, header);
            const uint32_t count = U16(data, uint64_t{header} + 4);
            track.vertexCount = U16(data, uint64_t{header} + 6);
            // count covers all frames together: 30 samples for 10 vertices are 3 frames. The zero
            // test must come first, as it guards the remainder.
            Require(track.vertexCount != 0 && count % track.vertexCount == 0,
                    "a vertex animation's sizes do not agree");
            Need(data, samples, 6ull * count);
            take(6ull * count);
            track.values.resize(3ull * count);
            for (uint64_t i = 0; i < 3ull * count; ++i) track.values[i] = I16(data, uint64_t{samples} + 2 * i);
            clip.vertexTracks.push_back(std::move(track));
          }
        }
        set.clips.push_back(std::move(clip));
      }
    }
    return true;
  } catch (const std::exception& e) {
    set.clips.clear();
    error = std::string("animation set: ") + e.what();
    return false;
  }
}

std::vector<float> Ps2Bind(const Ps2Mps& model) {
  std::vector<float> out;
  out.reserve(model.skin.size() * 3);
  for (const Ps2SkinVertex& vertex : model.skin) out.insert(out.end(), vertex.rest, vertex.rest + 3);
  return out;
}

// Returns the bind pose with whatever the clip moves written over it. rigid, if given, is set only
// for skeletal clips, to the number of bones that found no reference clip.
std::vector<float> Ps2Pose(const Ps2Mps& model, const Ps2Clip& clip, const std::vector<const Ps2Clip*>& references,
                           float time, int32_t* rigid) {
  std::vector<float> out = Ps2Bind(model);
  if (!clip.skeletal) {
    for (const Ps2NodeTrack& track : clip.vertexTracks) {
      // A track that does not fit the model is skipped and its mesh stays at rest. The last test
      // guarantees at least one full frame, without which frames - 1 would wrap.
      if (track.mesh >= model.meshCount || track.mesh >= model.meshVertices.size() ||
          track.mesh >= model.meshFirst.size() || track.vertexCount != model.meshVertices[track.mesh] || track.vertexCount == 0 ||
          track.vertexCount > track.values.size() / 3)
        continue;
      const size_t frames = track.values.size() / 3 / track.vertexCount;
      const size_t last = frames - 1;
      size_t a = 0, b = 0;
      float s = 0;
      // One unit of time is one frame here. Time 1.25 blends a quarter of the way from frame 1 to
      // frame 2; times outside the range hold the first or last frame.
      if (time < 0) {
        b = std::min<size_t>(1, last);
      } else if (time > static_cast<float>(last)) {
        a = b = last;
      } else {
        a = static_cast<size_t>(time);
        b = std::min(a + 1, last);
        s = time - static_cast<float>(a);
      }
      const size_t first = model.meshFirst[track.mesh];
      for (size_t v = 0; v < track.vertexCount && first + v < model.skin.size(); ++v)
        for (int c = 0; c < 3; ++c) {
          const float va = track.values[(a * track.vertexCount + v) * 3 + c];
          const float vb = track.values[(b * track.vertexCount + v) * 3 + c];
          out[(first + v) * 3 + c] = va + (vb - va) * s;
        }
    }
    return out;
  }

  const size_t n = model.bones.size();
  std::vector<Xform> xf(n);
  std::vector<bool> posed(n, false), used(n, false);
  for (const Ps2SkinVertex& vertex : model.skin)
    for (const Ps2Influence& influence : vertex.influences)
      if (influence.bone >= 0 && static_cast<size_t>(influence.bone) < n) used[influence.bone] = true;
  // Sampled transforms are used as they are, without chaining through parents, so tracks already
  // place bones in model space.
  for (size_t j = 0; j < n; ++j)
    if (const Ps2BoneTrack* track = TrackFor(clip, static_cast<uint32_t>(j))) {
      xf[j] = Sample(*track, time);
      posed[j] = true;
    }
  int32_t moved = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!used[i] || posed[i] || i >= model.parents.size() || model.parents[i] < 0) continue;
    int64_t a = model.parents[i];
    const Ps2BoneTrack* keyed = nullptr;
    // Climbs to the nearest ancestor with a track in this clip. The parent table is not checked
    // for loops when parsed, so the count of tries ends the climb.
    for (size_t tried = 1; a >= 0 && static_cast<size_t>(a) < n; ++tried) {
      keyed = TrackFor(clip, static_cast<uint32_t>(a));
      if (keyed || tried == n + 1) break;
      a = static_cast<size_t>(a) < model.parents.size() ? model.parents[a] : -1;
    }
    if (!keyed) continue;
    Xform reference;
    bool found = false;
    for (const Ps2Clip* other : references) {
      if (!other || other->tracks.empty()) continue;
      const Ps2BoneTrack* ancestor = TrackFor(*other, static_cast<uint32_t>(a));
      const Ps2BoneTrack* own = TrackFor(*other, static_cast<uint32_t>(i));
      if (own && ancestor) {
        // The bone's place relative to the ancestor, taken at time 0 of the first reference clip
        // that has tracks for both. Applying the ancestor's current transform after it carries the
        // bone along.
        reference = Then(Sample(*own, 0), Inverse(Sample(*ancestor, 0)));
        found = true;
        break;
      }
    }
    if (!found) ++moved;
    xf[i] = Then(reference, Sample(*keyed, time));
    posed[i] = true;
  }
  for (size_t k = 0; k < model.skin.size(); ++k) {
    const Ps2SkinVertex& vertex = model.skin[k];
    if (vertex.influences.empty()) continue;
    float sum[3] = {0, 0, 0}, weights = 0;
    for (const Ps2Influence& influence : vertex.influences) {
      float point[3] = {vertex.rest[0], vertex.rest[1], vertex.rest[2]};
      // The offset is the vertex as seen from the bone. A bone without a pose contributes the rest
      // position instead.
      if (influence.bone >= 0 && static_cast<size_t>(influence.bone) < n && posed[influence.bone])
        Apply(xf[influence.bone], influence.offset, point);
      for (int c = 0; c < 3; ++c) sum[c] += point[c] * influence.weight;
      weights += influence.weight;
    }
    // Dividing by the sum means weights need not add up to one: x values 2 and 5 with weights 0.5
    // and 0.25 give 2.25 / 0.75 = 3. A sum of zero or less keeps the bind position.
    if (weights > 0)
      for (int c = 0; c < 3; ++c) out[k * 3 + c] = sum[c] / weights;
  }
  if (rigid) *rigid = moved;
  return out;
}

}  // namespace kvl::assets
