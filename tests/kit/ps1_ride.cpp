/*
 * Serialises a ride model into the PlayStation record layout and supplies ready-made models to
 * feed it. Ps1RideBytes appends the sections in a fixed order (header, mesh, vertices, faces,
 * bones, skin, poses, seats, trailer) and goes back to fill in offsets once they are known.
 * Ps1ConvertibleModel builds its groups with Ps1Faces and picks bones and skin so that the rest
 * pose reproduces the quad exactly.
 */
#include "tests/kit/ps1_ride.h"

#include "tests/kit/bytes.h"

namespace kvl::kit {

// Counts above two repeat the same two triangles: five faces give 0-1-2, 1-3-2, 0-1-2, 1-3-2,
// 0-1-2.
Ps1FaceGroup Ps1Faces(uint32_t count, bool backToBack) {
  Ps1FaceGroup group;
  group.flags = 0x0105;
  group.backToBack = backToBack;
  for (uint32_t j = 0; j < count; ++j) {
    // The quad's two triangles in turn.
    Ps1Face face;
    face.v = j % 2 == 0 ? std::array<uint16_t, 3>{0, 1, 2} : std::array<uint16_t, 3>{1, 3, 2};
    face.uv = {0, 0, 63, 0, 0, 63};
    face.palette = 0x1234;
    group.faces.push_back(face);
  }
  return group;
}

std::vector<uint8_t> Ps1RideBytes(const Ps1RideModel& m) {
  constexpr uint32_t kMesh = 40;
  std::vector<uint8_t> out(kMesh, 0);
  Put32(out, 0, m.type);
  Put32(out, 4, m.meshes);
  Put32(out, 28, 0);  // no section offsets: the mesh directory follows the header
  Put32(out, 32, kMesh);
  // The mesh header takes 72 bytes, so the vertices start at 40 + 72 = 112. Fields not set below
  // stay zero.
  out.resize(kMesh + 72, 0);
  Put32(out, kMesh + 0, m.frames);
  Put32(out, kMesh + 4, static_cast<uint32_t>(m.bones.size()));
  Put32(out, kMesh + 8, static_cast<uint32_t>(m.vertices.size()));
  Put32(out, kMesh + 12, static_cast<uint32_t>(m.skin.size()));
  Put32(out, kMesh + 28, static_cast<uint32_t>(m.poses.size()));
  Put32(out, kMesh + 40, static_cast<uint32_t>(m.seatCount));
  Put32(out, kMesh + 44, static_cast<uint32_t>(m.camera));
  for (const auto& v : m.vertices) {
    for (const int16_t c : v) Put16(out, static_cast<uint16_t>(c));
    Put16(out, 0);
  }
  out.resize(out.size() + 4 * m.vertices.size(), 0);  // per-vertex words the reader passes over

  for (const Ps1FaceGroup& g : m.groups) {
    if (!g.backToBack) {
      Put16(out, 0);  // the end of whatever primitive came before
      Put16(out, g.attributes);
      Put32(out, g.zeroWord);
    }
    // A group is a 4-byte head plus 14 bytes per face, so an odd face count ends two bytes off a
    // 4-byte boundary; the padding after the loop restores it for the sections that follow.
    Put16(out, static_cast<uint32_t>(g.faces.size()));
    Put16(out, g.flags);
    for (const Ps1Face& f : g.faces) {
      for (const uint16_t v : f.v) Put16(out, v);
      out.insert(out.end(), f.uv.begin(), f.uv.end());
      Put16(out, f.palette);
    }
  }
  while (out.size() % 4 != 0) out.push_back(0);

  // Each bone takes 40 bytes: four 16-bit links, the rotation, 8 zero bytes, the offset and 10
  // zero bytes.
  for (const Ps1KitBone& b : m.bones) {
    Put16(out, static_cast<uint16_t>(b.count));
    Put16(out, static_cast<uint16_t>(b.first));
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(b.parent));
    for (const int16_t c : b.rotation) Put16(out, static_cast<uint16_t>(c));
    out.resize(out.size() + 8, 0);
    for (const int16_t c : b.offset) Put16(out, static_cast<uint16_t>(c));
    out.resize(out.size() + 10, 0);
  }
  for (const Ps1KitSkin& s : m.skin) {
    Put16(out, s.vertex);
    Put16(out, 0);
    for (const int16_t c : s.offset) Put16(out, static_cast<uint16_t>(c));
    Put16(out, 0);
  }
  for (const Ps1PoseBlock& p : m.poses) {
    Put16(out, p.kind);
    Put16(out, 0);
    Put16(out, p.bone);
    // The block stores the index of the last key, not the count: two keys give 1, and both one key
    // and none give 0.
    Put16(out, p.keys.empty() ? 0 : static_cast<uint32_t>(p.keys.size() - 1));
    if (p.kind == 8) {
      out.resize(out.size() + 32, 0);
      continue;
    }
    for (const Ps1KitKey& k : p.keys) {
      // Only kind 262 keys carry a frame number, which makes them 20 bytes against 16 for the
      // other keyed kind.
      if (p.kind == 262) {
        Put16(out, k.frame);
        Put16(out, 0);
      }
      for (const int16_t c : k.offset) Put16(out, static_cast<uint16_t>(c));
      Put16(out, 0);
      for (const int16_t c : k.rotation) Put16(out, static_cast<uint16_t>(c));
    }
  }
  // The seat words come from the list and the header count from seatCount, so a test can make the
  // two disagree.
  for (const uint32_t seat : m.seats) Put32(out, seat);

  const uint32_t trailer = static_cast<uint32_t>(out.size());
  Put32(out, 20, trailer);
  // The fixed part is 192 bytes, followed by 4 bytes per ground tile; a 2 x 2 footprint gives 208.
  out.resize(trailer + 192 + 4u * m.width * m.depth, 0);
  Put32(out, trailer + 4, m.symbol);
  out[trailer + 8] = m.width;
  out[trailer + 10] = m.depth;
  Put16(out, trailer + 12, 0);           // exit column
  Put16(out, trailer + 14, 0);           // exit row
  Put16(out, trailer + 16, m.width - 1u);  // entrance column
  Put16(out, trailer + 18, 0);           // entrance row
  Put32(out, trailer + 24, m.excitement);
  for (uint32_t level = 0; level < 3; ++level) {
    const size_t block = trailer + 32 + 52 * level;
    Put32(out, block + 16, m.capacity[level]);
    Put32(out, block + 44, 1000 * (level + 1));  // research cost
    Put32(out, block + 48, 500 * (level + 1));   // upgrade cost
  }
  // Tiles beyond the footprint are ignored, and missing ones keep the zeros from the resize.
  for (size_t i = 0; i < m.tiles.size() && i < size_t{m.width} * m.depth; ++i) {
    std::copy(m.tiles[i].begin(), m.tiles[i].end(), out.begin() + static_cast<std::ptrdiff_t>(trailer + 192 + 4 * i));
  }
  return out;
}

Ps1RideModel Ps1ConvertibleModel(const std::vector<uint32_t>& groups, uint32_t symbol, bool moving, bool seated) {
  Ps1RideModel m;
  m.symbol = symbol;
  for (size_t g = 0; g < groups.size(); ++g) m.groups.push_back(Ps1Faces(groups[g], g > 0));
  m.capacity = {0, 0, 0};
  if (!moving) return m;
  // 21 frames cover the keys at frames 0 to 20.
  m.frames = 21;
  m.bones.assign(4, Ps1KitBone{});
  // Bone 1 owns three skin entries from index 0, so these numbers must follow the skin list below.
  m.bones[1] = {3, 0, 0, {0, 0, 0, 4096}, {256, 100, 256}};
  m.bones[2] = {0, 0, 1, {0, 0, 0, 4096}, {0, 50, 0}};
  m.bones[3] = {0, 0, 1, {0, 0, 0, 4096}, {0, 0, 50}};
  // Three corners of the quad ride on bone 1: the faces 1, 3, 2 form its shell, the faces 0, 1, 2
  // join it to the still corner.
  m.skin = {{1, {0, -100, -256}}, {2, {-256, -100, 0}}, {3, {0, -100, 0}}};
  // Rotations count 4096 as one. 2896 / 4096 is about 0.707, the sine and cosine of 45 degrees,
  // which as a quaternion is a 90 degree turn about y. Skin offsets add to the bone's place:
  // vertex 1 is (256, 100, 256) + (0, -100, -256) = (256, 0, 0).
  m.poses = {{262, 1, {{0, {256, 100, 256}, {0, 0, 0, 4096}}, {20, {256, 100, 256}, {0, 2896, 0, 2896}}}}};
  m.camera = 1;
  if (seated) {
    m.seatCount = 1;
    m.seats = {1};
    m.capacity = {2, 2, 2};
  }
  return m;
}

}  // namespace kvl::kit
