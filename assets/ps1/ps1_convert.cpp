/*
 * Turns a PS1 ride record into the skeleton, animation, mesh, floor and textures a converter can
 * emit. The MeshEntry constructor parses and checks the whole record once, and the later functions
 * read that result without changing it. Bone poses come from world(), on which vertex(), moving(),
 * refine(), partition() and the rider placement all build. Coordinates stay in record units until
 * gamePosition, gameDirection and gameRotation convert them, except in floorTris, which writes
 * game units directly. Damaged input is reported by need(), which throws, so callers must expect
 * std::runtime_error from parsing and from several of the geometry helpers.
 */
#include "assets/ps1/ps1_convert.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kvl::assets::ps1 {

// A row must match its record: the constructor compares the row's face count with the number of
// triangles it finds and throws when they differ.
const std::vector<Spec> specs = {
    {"jack", "HALLOW/JACK", 140, 672, "hallow", 201, 2134, "Crazy Clown", "Crazy", "Clown", -1, {0, 0, 0}, true, false},
    {"skulls", "HALLOW/JUMPER", 141, 260, "hallow", 202, 2135, "Jumping Skulls", "Jumping", "Skulls", -1, {0, 0, 0}, true,
     false},
    {"eyesld", "HALLOW/SLIDE", 147, 275, "hallow", 204, 2136, "Eye Slide", "Eye", "Slide", 3, {0, 0, 0}, false, false},
    {"aztec", "JUNGLE/BUNGIE", 218, 352, "jungle", 205, 1187, "Aztec Bounce", "Aztec", "Bounce", -1, {0, 0, 0}, false,
     false},
    {"diplo", "JUNGLE/DIPLODIP", 221, 286, "jungle", 206, 1130, "Diplo-Dip", "Diplo", "Dip", -1, {0, 0, 0}, false, false},
    {"incapot", "JUNGLE/INCAPOT", 224, 268, "jungle", 207, 1189, "Inca Pot", "Inca", "Pot", -1, {0, 0, 0}, false, false},
    {"romper", "SPACE/JUMPER", 369, 276, "space", 208, 3130, "Romper Stomper", "Romper", "Stomper", 2, {0, 0, 1}, false,
     true},
    {"obver", "HALLOW/OBVER", 142, 202, "hallow", 203, 2450, "Tower", "Tower", "", -1, {0, 0, 0}, false, false},
};

namespace {

// Rotations are stored as signed 16-bit fixed point, where a raw 4096 stands for 1.0.
constexpr double kFixed = 1.0 / 4096;
// This is 10 / 256, so a footprint tile of 256 record units becomes 10 game units, the same
// spacing floorTris uses for its corners.
constexpr double kGameUnit = 0.0390625;
constexpr uint32_t kBoneSize = 40;
constexpr uint32_t kSkinSize = 12;

// The cast restores the sign that u16 drops, so 0xFFFF reads as -1. Range checking is left to u16.
int S16(const std::vector<uint8_t>& bytes, uint64_t offset) { return static_cast<int16_t>(u16(bytes, offset)); }
int I32(const std::vector<uint8_t>& bytes, uint64_t offset) { return static_cast<int32_t>(u32(bytes, offset)); }
uint32_t U8(const std::vector<uint8_t>& bytes, uint64_t offset) {
  need(offset < bytes.size(), "short PS1 record");
  return bytes[offset];
}

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double QDot(const Quat& a, const Quat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }

// Components are stored in the order x, y, z, w. The result is not normalised, and an all-zero
// rotation must be caught before qnorm, which throws on it.
Quat Rotation(const std::vector<uint8_t>& record, uint64_t at) {
  return {S16(record, at) * kFixed, S16(record, at + 2) * kFixed, S16(record, at + 4) * kFixed,
          S16(record, at + 6) * kFixed};
}
Vec3 Triple(const std::vector<uint8_t>& record, uint64_t at) {
  return {double(S16(record, at)), double(S16(record, at + 2)), double(S16(record, at + 4))};
}

// The local offset is turned by the parent before the parent's offset is added. Normalising here
// keeps rounding from building up along a long bone chain.
Pose Compose(const Pose& parent, const Pose& local) {
  Pose out;
  out.frame = local.frame;
  out.rotation = qnorm(mul(parent.rotation, local.rotation));
  out.offset = Add(rot(parent.rotation, local.offset), parent.offset);
  return out;
}

// The frame number is not set, so callers must not read it from the result. u runs from 0 at a to
// 1 at b.
Pose Between(const Pose& a, const Pose& b, double u) {
  Pose out;
  out.rotation = slerp(a.rotation, b.rotation, u);
  for (int i = 0; i < 3; ++i) out.offset[i] = a.offset[i] + (b.offset[i] - a.offset[i]) * u;
  return out;
}

// A quaternion and its negative are the same turn, hence the absolute dot product. The limit of
// 0.9999 tolerates a turn of about 1.6 degrees, and offsets may differ by less than half a record
// unit on each axis.
bool SamePose(const Pose& a, const Pose& b) {
  if (std::fabs(QDot(a.rotation, b.rotation)) <= 0.9999) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(a.offset[i] - b.offset[i]) >= 0.5) return false;
  }
  return true;
}

}  // namespace

// Failure is an exception and not a return value, so a MeshEntry whose record fails a check is
// never constructed.
void need(bool condition, const char* message) {
  if (!condition) throw std::runtime_error(message);
}

// Values are little-endian: bytes 34 12 read as 0x1234. The size is compared by subtraction
// because offset + 2 could wrap for a huge offset.
uint32_t u16(const std::vector<uint8_t>& bytes, uint64_t offset) {
  need(offset <= bytes.size() && bytes.size() - offset >= 2, "short PS1 record");
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8;
}

// The full four bytes are checked before either half is read. u16 returns an unsigned 32-bit
// value, so the shift by 16 cannot touch a sign bit.
uint32_t u32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  need(offset <= bytes.size() && bytes.size() - offset >= 4, "short PS1 record");
  return u16(bytes, offset) | u16(bytes, offset + 2) << 16;
}

// ---- the ride record

MeshEntry::MeshEntry(const Spec& rideSpec, const std::vector<uint8_t>& bytes) : spec(rideSpec), record(bytes) {
  need(u32(record, 0) == 150 && u32(record, 4) == 1, "unsupported PS1 mesh");
  // The section count decides where the mesh offset is stored: with 5 sections it is the word at
  // byte 52. Capping the count keeps a damaged header from sending that read far away.
  const uint64_t sections = u32(record, 28);
  need(sections <= 1024, "oversized PS1 mesh header");
  const uint64_t mesh = u32(record, 32 + 4 * sections);
  trailer = u32(record, 20);
  // Both offsets are widened to 64 bits, so the sums cannot wrap. The 188 bytes after the trailer
  // cover its last word read below: 32 bytes, then 3 levels of 13 four-byte words.
  need(record.size() >= mesh + 56 && record.size() >= uint64_t{trailer} + 188, "damaged PS1 mesh");
  const uint32_t frameCount = u32(record, mesh);
  need(frameCount <= 4096, "oversized PS1 frame count");
  frames = static_cast<int>(frameCount);
  const uint32_t boneCount = u32(record, mesh + 4);
  const uint32_t vertexCount = u32(record, mesh + 8);
  // Read as signed so that the range check below can refuse a negative count. The camera is signed
  // too, because -1 is an accepted value there.
  const int skinCount = I32(record, mesh + 12);
  const uint32_t poseBlocks = u32(record, mesh + 28);
  const int seatCount = I32(record, mesh + 40);
  camera = I32(record, mesh + 44);
  // These limits must hold before the loops below, which size their work and their vectors by
  // these counts.
  need(boneCount <= 128 && vertexCount >= 1 && vertexCount <= 8192 && skinCount >= 0 &&
           skinCount <= static_cast<int>(vertexCount) && poseBlocks <= 128 && seatCount <= 128 && camera >= -1 &&
           camera < static_cast<int>(boneCount),
       "oversized PS1 mesh");

  // A position takes 8 bytes, of which the first three 16-bit values are used. A further 4 bytes
  // per vertex follow the positions, which is why the primitive area starts after 12 bytes per
  // vertex.
  for (uint32_t v = 0; v < vertexCount; ++v) vertices.push_back(Triple(record, mesh + 72 + 8 * uint64_t{v}));

  // Textured triangles, found among the other primitives by the shape of their groups.
  const uint64_t area = mesh + 72 + 12 * uint64_t{vertexCount};
  uint64_t p = area;
  uint64_t previousEnd = area;
  // No real offset equals this value, so the first group can be accepted only through the zero
  // word in front of it.
  uint64_t lastGroupEnd = UINT64_MAX;
  int attributes = 0;
  while (p + 4 <= trailer) {
    const uint32_t count = u16(record, p);
    const uint32_t flags = u16(record, p + 2);
    const uint64_t end = p + 4 + 14 * uint64_t{count};
    // A group is a 4-byte head and 14 bytes per face, so 2 faces span 32 bytes. It must end before
    // the trailer and either follow the last group directly or have a zero word before it. The
    // test p > 3 keeps p - 4 from wrapping.
    bool group = count >= 1 && count <= 4999 && flags <= 0x3FFF && end <= trailer &&
                 (p == lastGroupEnd || (p > 3 && u32(record, p - 4) == 0));
    // One face with a vertex out of range or used twice rejects the whole group, since the bytes
    // are then taken for some other primitive.
    for (uint32_t j = 0; group && j < count; ++j) {
      const uint64_t face = p + 4 + 14 * uint64_t{j};
      const uint32_t a = u16(record, face), b = u16(record, face + 2), c = u16(record, face + 4);
      group = a < vertexCount && b < vertexCount && c < vertexCount && a != b && b != c && a != c;
    }
    // The scan moves on by 2 bytes, not 4, because a group may start at an address that is not a
    // multiple of 4.
    if (!group) {
      p += 2;
      continue;
    }
    // The attributes are read only when more than 7 bytes separate this group from the last one,
    // so the word 6 bytes back cannot belong to that group's faces. Groups closer together keep
    // the earlier value, which twoSided later tests.
    if (p > previousEnd + 7) attributes = static_cast<int>(u16(record, p - 6));
    for (uint32_t j = 0; j < count; ++j) {
      const uint64_t face = p + 4 + 14 * uint64_t{j};
      Tri tri;
      for (int k = 0; k < 3; ++k) {
        tri.v[k] = static_cast<int>(u16(record, face + 2 * k));
        tri.uv[k] = {static_cast<int>(U8(record, face + 6 + 2 * k)), static_cast<int>(U8(record, face + 7 + 2 * k))};
      }
      tri.palette = static_cast<int>(u16(record, face + 12));
      tri.page = static_cast<int>(flags & 0x1F);
      tri.attributes = attributes;
      tris.push_back(tri);
    }
    // The three markers move together: the scan resumes here, the gap is measured from here, and a
    // group starting exactly here needs no zero word.
    p = previousEnd = lastGroupEnd = end;
  }
  // Groups were recognised by shape alone, so this count is what confirms that none was missed and
  // no other data was mistaken for one.
  need(tris.size() == static_cast<size_t>(spec.faces), "PS1 face count changed");

  // Bones start at the next multiple of 4 after the last group: an end at 102 gives 104. From here
  // on, at walks through bones, skin, poses and seats without a gap, so their order must not
  // change.
  uint64_t at = (previousEnd + 3) / 4 * 4;
  for (uint32_t i = 0; i < boneCount; ++i, at += kBoneSize) {
    Bone bone;
    bone.count = S16(record, at);
    bone.first = S16(record, at + 2);
    bone.parent = S16(record, at + 6);
    const Quat q = Rotation(record, at + 8);
    // An all-zero rotation means no turn here. It is replaced before qnorm, which would throw on
    // it.
    bone.rotation = q == Quat{0, 0, 0, 0} ? Quat{0, 0, 0, 1} : qnorm(q);
    bone.offset = Triple(record, at + 24);
    // A parent must come earlier in the list, and a negative one marks a root. The walks up the
    // parents in world(), keyframes() and Carries() rely on this to come to an end.
    need(bone.parent < static_cast<int>(i), "cyclic PS1 skeleton");
    bones.push_back(bone);
  }

  for (int j = 0; j < skinCount; ++j, at += kSkinSize) {
    int owner = -1;
    for (size_t b = 0; b < bones.size(); ++b) {
      // A bone owns a run of skin entries: first 10 and count 4 cover entries 10 to 13. An entry
      // must fall in exactly one run, otherwise it would have no bone or two.
      if (j >= bones[b].first && j < bones[b].first + bones[b].count) {
        need(owner < 0, "overlapping PS1 skin");
        owner = static_cast<int>(b);
      }
    }
    const int vertex = static_cast<int>(u16(record, at));
    need(vertex < static_cast<int>(vertexCount) && owner >= 0 && skin.count(vertex) == 0, "damaged PS1 skin");
    // The stored position is relative to the owning bone, so vertex() must pass it through that
    // bone's pose. A vertex may appear in the skin once at most.
    skin[vertex] = {owner, Triple(record, at + 4)};
  }

  for (uint32_t block = 0; block < poseBlocks; ++block) {
    const uint32_t kind = u16(record, at);
    const uint32_t bone = u16(record, at + 4);
    const uint64_t last = u16(record, at + 6);
    need(bone < boneCount, "invalid PS1 pose node");
    // Blocks of this kind take 40 bytes and add no keys, but they must still be stepped over to
    // reach the next block.
    if (kind == 8) {
      at += 40;
      continue;
    }
    need(kind == 262 || kind == 263, "unsupported PS1 pose");
    std::vector<Pose> poses;
    at += 8;
    // The head stores the index of the last key, not the count, so 0 still gives one key. Key
    // lists are therefore never empty, and front() and back() can be used on them freely.
    for (uint64_t k = 0; k <= last; ++k) {
      Pose pose;
      // Kind 262 stores a frame number with each 20-byte key. Kind 263 has 16-byte keys without
      // one, and the key's position serves as its frame.
      if (kind == 262) {
        pose.frame = static_cast<int>(u16(record, at));
        pose.offset = Triple(record, at + 4);
        pose.rotation = qnorm(Rotation(record, at + 12));
        at += 20;
      } else {
        pose.frame = static_cast<int>(k);
        pose.offset = Triple(record, at);
        pose.rotation = qnorm(Rotation(record, at + 8));
        at += 16;
      }
      // world() searches the keys from front to back and depends on this order. Two keys on the
      // same frame are allowed.
      need(poses.empty() || pose.frame >= poses.back().frame, "PS1 animation keys are not in order");
      poses.push_back(pose);
    }
    keys[static_cast<int>(bone)] = std::move(poses);
  }

  for (int s = 0; s < seatCount; ++s, at += 4) {
    const uint32_t seat = u32(record, at);
    need(seat < boneCount, "invalid PS1 seat");
    seats.push_back(static_cast<int>(seat));
  }
  // Ending exactly at the trailer shows that the sizes assumed for bones, skin, poses and seats
  // fitted this record.
  need(at == trailer, "PS1 pose block length mismatch");

  width = static_cast<int>(U8(record, uint64_t{trailer} + 8));
  depth = static_cast<int>(U8(record, uint64_t{trailer} + 10));
  // The footprint is counted in tiles. floorTris loops over it and gamePosition measures from its
  // far sides.
  need(width >= 2 && width <= 32 && depth >= 2 && depth <= 32, "invalid PS1 footprint");
  excitement = u32(record, uint64_t{trailer} + 24);
  for (int level = 0; level < 3; ++level) {
    for (int word = 0; word < 13; ++word) {
      upgrades[level][word] = u32(record, uint64_t{trailer} + 32 + 4 * (13 * level + word));
    }
    need(upgrades[level][4] <= 128, "oversized PS1 ride capacity");
  }

  // With keys, the animation ends at the latest key of any bone, whatever the header's frame count
  // says. Without keys the header count is used, and a count of 0 still leaves frame 0.
  if (!keys.empty()) {
    lastFrame = 0;
    for (const auto& [bone, poses] : keys) lastFrame = std::max(lastFrame, poses.back().frame);
  } else {
    lastFrame = std::max(frames - 1, 0);
  }
  // Bounds the work of posing each skinned vertex on each frame. At the full 4096 frames, 976
  // skinned vertices pass (3,997,696) and 977 do not.
  const uint64_t skinned = skin.empty() ? 1 : skin.size();
  need(lastFrame <= 4095 && (uint64_t(lastFrame) + 1) * skinned <= 4000000, "oversized PS1 animation");
}

// Keys replace the bone's rest pose instead of adding to it. Before the first key and after the
// last one the nearest key is held. The result is then carried through the parents by recursion,
// which ends at a root because parents have lower indices.
Pose MeshEntry::world(int bone, double frame) const {
  const Bone& b = bones.at(static_cast<size_t>(bone));
  Pose local;
  const auto found = keys.find(bone);
  if (found == keys.end()) {
    local.rotation = b.rotation;
    local.offset = b.offset;
  } else {
    const std::vector<Pose>& k = found->second;
    if (k.front().frame >= frame) {
      local = k.front();
    } else {
      local = k.back();
      for (size_t i = 1; i < k.size(); ++i) {
        if (k[i].frame >= frame) {
          // The previous key lies before the wanted frame and this one at or after it, so the
          // divisor cannot be zero even when other keys share a frame. Keys at 10 and 20 give 0.5
          // for frame 15.
          const double u = (frame - k[i - 1].frame) / (k[i].frame - k[i - 1].frame);
          local = Between(k[i - 1], k[i], u);
          break;
        }
      }
    }
  }
  if (b.parent < 0) return local;
  return Compose(world(b.parent, frame), local);
}

// Vertices without a skin entry do not move, and their stored position is already final.
Vec3 MeshEntry::vertex(int v, double frame) const {
  const auto found = skin.find(v);
  if (found == skin.end()) return vertices.at(static_cast<size_t>(v));
  const Pose w = world(found->second.first, frame);
  return Add(rot(w.rotation, found->second.second), w.offset);
}

// A bone moves with its ancestors, so their key frames are merged with its own, sorted and without
// duplicates. Frame 0 and the last frame are always included. The inherited flag tells that some
// ancestor contributed keys.
KeyFrames MeshEntry::keyframes(int bone) const {
  std::set<int> set{0, lastFrame};
  KeyFrames out;
  for (int b = bone; b >= 0; b = bones.at(static_cast<size_t>(b)).parent) {
    const auto found = keys.find(b);
    if (found == keys.end()) continue;
    if (b != bone) out.inherited = true;
    for (const Pose& pose : found->second) {
      if (pose.frame <= lastFrame) set.insert(pose.frame);
    }
  }
  out.frames.assign(set.begin(), set.end());
  return out;
}

bool MeshEntry::moving(int bone) const {
  const Pose first = world(bone, 0);
  std::vector<int> frames = keyframes(bone).frames;
  // Every seventh frame is tested too, so that samples also fall between widely spaced keys.
  for (int f = 0; f <= lastFrame; f += 7) frames.push_back(f);
  return std::any_of(frames.begin(), frames.end(), [&](int f) { return !SamePose(first, world(bone, f)); });
}

// ---- toolkit

Quat mul(const Quat& a, const Quat& b) {
  // The product applies b first and then a, which is the order Compose needs for a parent and its
  // child.
  const auto [x1, y1, z1, w1] = a;
  const auto [x2, y2, z2, w2] = b;
  return {w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
          w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2};
}

// This is the inverse turn only for quaternions of length 1.
Quat conj(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// Works straight from the quaternion without building a matrix, and needs it to have length 1, or
// the vector would be scaled as well.
Vec3 rot(const Quat& q, const Vec3& v) {
  const Vec3 axis{q[0], q[1], q[2]};
  const Vec3 u = Scale(Cross(axis, v), 2);
  return Add(Add(v, Scale(u, q[3])), Cross(axis, u));
}

// Values are laid out column by column, with the translation in elements 12 to 14.
Matrix matrix(const Quat& r, const Vec3& t) {
  const auto [x, y, z, w] = r;
  return {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
          2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
          2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
          t[0], t[1], t[2], 1};
}

// A vector too short to have a direction becomes straight up, so callers always get length 1.
Vec3 norm(const Vec3& v) {
  const double length = Length(v);
  if (length <= 1e-9) return {0, 1, 0};
  return Scale(v, 1 / length);
}

Quat qnorm(const Quat& q) {
  const double length = std::sqrt(QDot(q, q));
  need(length > 0, "zero PS1 quaternion");
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

Quat slerp(const Quat& a, Quat b, double u) {
  double d = QDot(a, b);
  // Negating b leaves its rotation unchanged but makes the blend take the shorter way round.
  if (d < 0) {
    for (double& c : b) c = -c;
    d = -d;
  }
  // Nearly equal rotations are blended linearly, because the sine used as divisor below would
  // approach zero.
  if (d > 0.9995) {
    return qnorm({a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u,
                  a[3] + (b[3] - a[3]) * u});
  }
  const double theta = std::acos(d);
  const double sa = std::sin((1 - u) * theta), sb = std::sin(u * theta), s = std::sin(theta);
  return {(a[0] * sa + b[0] * sb) / s, (a[1] * sa + b[1] * sb) / s, (a[2] * sa + b[2] * sb) / s,
          (a[3] * sa + b[3] * sb) / s};
}

std::array<double, 6> bounds(const std::vector<Vec3>& points) {
  need(!points.empty(), "empty mesh bounds");
  std::array<double, 6> box{points[0][0], points[0][1], points[0][2], points[0][0], points[0][1], points[0][2]};
  for (const Vec3& p : points) {
    for (int i = 0; i < 3; ++i) {
      box[i] = std::min(box[i], p[i]);
      box[3 + i] = std::max(box[3 + i], p[i]);
    }
  }
  return box;
}

// Turns the ride half way round the vertical axis and moves it back over its footprint. With a
// width of 4, x = 256 becomes (1024 - 256) * 0.0390625 = 30.
Vec3 gamePosition(const MeshEntry& entry, const Vec3& p) {
  return {(entry.width * 256 - p[0]) * kGameUnit, p[1] * kGameUnit, (entry.depth * 256 - p[2]) * kGameUnit};
}
// Takes the same half turn as gamePosition without the shift. The scale is applied as well, so a
// unit vector does not stay one.
Vec3 gameDirection(const Vec3& d) { return {-d[0] * kGameUnit, d[1] * kGameUnit, -d[2] * kGameUnit}; }
// The same half turn applied to a rotation, so that converted poses agree with converted
// positions.
Quat gameRotation(const Quat& q) { return {-q[0], q[1], -q[2], q[3]}; }

// Adds evenly spaced frames where more than 3 frames lie between two entries, one for every 4
// skipped. Frames 0 and 10 skip 9, so 2 are added and the result is 0, 3, 7, 10.
std::vector<int> dense(const std::vector<int>& frames) {
  std::vector<int> out;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    const int a = frames[i], b = frames[i + 1];
    out.push_back(a);
    const int gap = b - a - 1;
    if (gap <= 3) continue;
    const int n = gap / 4;
    for (int j = 1; j <= n; ++j) out.push_back(a + static_cast<int>(std::nearbyint(double(j) * (b - a) / (n + 1))));
  }
  if (!frames.empty()) out.push_back(frames.back());
  return out;
}

// Adds frames until blending between neighbours stays within 2 record units of the true pose on
// every whole frame between them.
std::vector<int> refine(const MeshEntry& entry, int bone, const std::vector<int>& frames) {
  if (frames.size() < 2) return frames;
  // The farthest skin point of this bone turns an angle error into a distance. The minimum of 1
  // keeps rotation errors counting for a bone without skin.
  double reach = 1;
  for (const auto& [vertex, owned] : entry.skin) {
    if (owned.first == bone) reach = std::max(reach, Length(owned.second));
  }
  std::vector<Pose> samples;
  // Sampled once up front, since each round of the loop below compares the same frames again.
  for (int f = 0; f <= entry.lastFrame; ++f) samples.push_back(entry.world(bone, f));
  auto sampled = [&](int f) { return f >= 0 && f <= entry.lastFrame ? samples[size_t(f)] : entry.world(bone, f); };

  std::set<int> set(frames.begin(), frames.end());
  for (;;) {
    std::vector<int> candidates;
    for (auto it = set.begin(); std::next(it) != set.end(); ++it) {
      const int a = *it, b = *std::next(it);
      const Pose pa = sampled(a);
      Pose pb = sampled(b);
      if (QDot(pa.rotation, pb.rotation) < 0) {
        for (double& c : pb.rotation) c = -c;
      }
      double worst = 0;
      int worstFrame = 0;
      bool any = false;
      for (int k = a + 1; k < b; ++k) {
        const Pose between = Between(pa, pb, double(k - a) / (b - a));
        const Pose truth = sampled(k);
        // The arc cosine gives half the angle between the rotations, so the first term is twice
        // the arc swept at the farthest point. With a reach of 100, an error of 0.01 radians
        // counts as 2. Capping at 1.0 keeps rounding from making the arc cosine invalid.
        const double error = 4 * reach * std::acos(std::min(std::fabs(QDot(between.rotation, truth.rotation)), 1.0)) +
                             Length(Sub(between.offset, truth.offset));
        if (!any || error > worst) {
          worst = error;
          worstFrame = k;
          any = true;
        }
      }
      if (any && worst > 2) candidates.push_back(worstFrame);
    }
    // Each round adds at most one frame per gap, its worst one. The added frames lie strictly
    // inside the gaps, so the loop must run out of them and stop.
    if (candidates.empty()) break;
    set.insert(candidates.begin(), candidates.end());
  }
  return {set.begin(), set.end()};
}

// Sorts triangles by the moving bones that hold their corners: none, one, or a mixture. Mixed
// triangles that share an owner, directly or through others, end up in one group: owners {2, 5}
// and {5, 7} give a single group {2, 5, 7}.
Parts partition(const MeshEntry& entry) {
  std::set<int> movingBones;
  for (int b = 0; b < static_cast<int>(entry.bones.size()); ++b) {
    if (entry.moving(b)) movingBones.insert(b);
  }
  // Corners without skin and corners on bones that stay still share the owner -1. In mixed
  // triangles -1 counts like a bone, so it too joins groups together.
  auto owner = [&](int v) {
    const auto found = entry.skin.find(v);
    if (found != entry.skin.end() && movingBones.count(found->second.first)) return found->second.first;
    return -1;
  };
  Parts parts;
  std::vector<std::pair<int, std::set<int>>> blended;
  std::map<int, int> parent;
  // Follows links to the representative of an owner's group, and makes an unseen owner its own
  // representative.
  auto find = [&](int x) {
    auto it = parent.find(x);
    if (it == parent.end()) it = parent.emplace(x, x).first;
    while (it->second != x) {
      x = it->second;
      it = parent.find(x);
    }
    return x;
  };
  for (int t = 0; t < static_cast<int>(entry.tris.size()); ++t) {
    std::set<int> owners;
    for (const int v : entry.tris[size_t(t)].v) owners.insert(owner(v));
    if (owners.size() == 1 && *owners.begin() == -1) {
      parts.still.push_back(t);
    } else if (owners.size() == 1) {
      parts.rigid[*owners.begin()].push_back(t);
    } else {
      const int root = find(*owners.begin());
      for (const int o : owners) {
        const int r = find(o);
        if (r != root) parent[r] = root;
      }
      blended.emplace_back(t, std::move(owners));
    }
  }
  // Groups are formed in a second pass because a later triangle can still merge two roots. They
  // are numbered in the order of their first triangle.
  std::map<int, size_t> groupOfRoot;
  for (auto& [t, owners] : blended) {
    const int root = find(*owners.begin());
    auto [it, added] = groupOfRoot.emplace(root, parts.blended.size());
    if (added) parts.blended.emplace_back();
    parts.blended[it->second].first.insert(owners.begin(), owners.end());
    parts.blended[it->second].second.push_back(t);
  }
  return parts;
}

// ---- riders, camera and floor

std::array<double, 4> body(const MeshEntry& entry, int bone, const Vec3& direction) {
  // The centre is the middle of the bone's bounding box in its own space, and the reach is how far
  // its points extend from there along the direction. The direction must have length 1 for the
  // reach to be a distance.
  std::vector<Vec3> offsets;
  for (const auto& [vertex, owned] : entry.skin) {
    if (owned.first == bone) offsets.push_back(owned.second);
  }
  need(!offsets.empty(), "PS1 rider carrier has no body");
  const std::array<double, 6> box = bounds(offsets);
  const Vec3 centre{(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
  double reach = 0;
  for (const Vec3& o : offsets) reach = std::max(reach, Dot(Sub(o, centre), direction));
  return {centre[0], centre[1], centre[2], reach};
}

namespace {

// The upward direction at frame 0, expressed in the bone's own space.
Vec3 UpIn(const MeshEntry& entry, int bone) { return rot(conj(entry.world(bone, 0).rotation), {0, 1, 0}); }

bool Carries(const MeshEntry& entry, int carrier, int bone) {
  for (int b = bone; b >= 0; b = entry.bones.at(size_t(b)).parent) {
    if (b == carrier) return true;
  }
  return false;
}

}  // namespace

// Places n points on a level circle around the highest point of everything the carrier bears, its
// child bones included. The work is done in the carrier's space at frame 0, so the ring can follow
// the carrier afterwards.
std::vector<Vec3> riderRing(const MeshEntry& entry, int carrier, int n) {
  const Vec3 up = UpIn(entry, carrier);
  const Pose w = entry.world(carrier, 0);
  std::vector<Vec3> points;
  for (const auto& [vertex, owned] : entry.skin) {
    if (Carries(entry, carrier, owned.first)) points.push_back(rot(conj(w.rotation), Sub(entry.vertex(vertex, 0), w.offset)));
  }
  need(!points.empty(), "PS1 rider carrier carries nothing");
  Vec3 top = points[0];
  for (const Vec3& p : points) {
    if (Dot(p, up) > Dot(top, up)) top = p;
  }
  std::vector<double> distances;
  double sum = 0;
  for (const Vec3& p : points) {
    const Vec3 d = Sub(p, top);
    distances.push_back(Length(Sub(d, Scale(up, Dot(d, up)))));
    sum += distances.back();
  }
  // The radius is 0.6 of the mean distance from the upright axis through the top: a mean of 100
  // gives 60, and points at least 45 out decide the height. Some point lies at or beyond the mean,
  // so a height is always found, and it is never above the top.
  const double radius = 0.6 * sum / double(points.size());
  double height = -1e9;
  for (size_t i = 0; i < points.size(); ++i) {
    if (distances[i] >= 0.75 * radius) height = std::max(height, Dot(Sub(points[i], top), up));
  }
  // The helper axis must not be nearly parallel to up, or the cross product would have no usable
  // direction.
  const Vec3 a = std::fabs(up[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  const Vec3 e1 = norm(Cross(up, a));
  const Vec3 e2 = Cross(up, e1);
  const Vec3 centre = Add(top, Scale(up, height));
  std::vector<Vec3> ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * i / n;
    ring.push_back(Add(centre, Add(Scale(e1, radius * std::cos(angle)), Scale(e2, radius * std::sin(angle)))));
  }
  return ring;
}

Pose riderView(const MeshEntry& entry, int carrier, const Vec3& direction, bool byBody) {
  const Vec3 up = UpIn(entry, carrier);
  Vec3 ahead = direction;
  // Without a given direction, the way ahead is the sum of the carrier's moves from frame to
  // frame, each expressed in the carrier's space at that moment.
  if (ahead == Vec3{0, 0, 0} && entry.lastFrame > 0) {
    for (int f = 0; f < entry.lastFrame; ++f) {
      const Pose now = entry.world(carrier, f), next = entry.world(carrier, f + 1);
      ahead = Add(ahead, rot(conj(now.rotation), Sub(next.offset, now.offset)));
    }
  }
  // Only the level part counts as ahead. A carrier that just rises and falls has none left and is
  // refused by the next check.
  ahead = Sub(ahead, Scale(up, Dot(ahead, up)));
  need(Dot(ahead, ahead) > 1e-6, "PS1 rider carrier has no way ahead");
  const Vec3 f = norm(ahead);
  const std::vector<Vec3> ring = riderRing(entry, carrier, 4);
  Vec3 c{0, 0, 0};
  // The four ring points are evenly spaced, so their average is the centre and the distance to one
  // of them is the radius.
  for (const Vec3& p : ring) c = Add(c, Scale(p, 0.25));
  const double r = Length(Sub(ring[0], c));
  Pose view;
  // 25.6 record units are one game unit. The view sits that far in front of the body, or that far
  // above and beyond the ring.
  if (byBody) {
    const std::array<double, 4> b = body(entry, carrier, f);
    view.offset = Add(Vec3{b[0], b[1], b[2]}, Scale(f, b[3] + 25.6));
  } else {
    view.offset = Add(Add(c, Scale(up, 25.6)), Scale(f, r + 25.6));
  }
  const Vec3 u = norm(up);
  // q1 is the shortest turn from the y axis to up. When up points almost straight down that
  // formula shrinks to zero length, so a half turn about x is used.
  const Quat q1 = u[1] < -0.9999 ? Quat{1, 0, 0, 0} : qnorm({u[2], 0, -u[0], 1 + u[1]});
  const Vec3 along = rot(conj(q1), ahead);
  // Quaternions hold half angles, hence the division by 2. q2 turns the z axis to the way ahead,
  // measured after q1 has been undone.
  const double phi = std::atan2(along[0], along[2]) / 2;
  const Quat q2{0, std::sin(phi), 0, std::cos(phi)};
  const Quat q3{-0.7071067811865476, 0, 0, 0.7071067811865476};
  // The rightmost turn acts first: q3 tips the view so its z axis points up and its negative y
  // axis points ahead, then q2 sets the heading and q1 the tilt.
  view.rotation = qnorm(mul(mul(q1, q2), q3));
  return view;
}

namespace {

using Triangle = std::array<Vec3, 3>;

// Keeps triangles whose three corners belong to this one bone, in the bone's own space. Triangles
// shared with another bone are left out.
std::vector<Triangle> ShellTriangles(const MeshEntry& entry, int bone) {
  std::vector<Triangle> out;
  for (const Tri& tri : entry.tris) {
    Triangle t;
    bool onShell = true;
    for (int k = 0; k < 3 && onShell; ++k) {
      const auto found = entry.skin.find(tri.v[k]);
      onShell = found != entry.skin.end() && found->second.first == bone;
      if (onShell) t[k] = found->second.second;
    }
    if (onShell) out.push_back(t);
  }
  return out;
}

// Finds the highest shell point over (x, z) by weighting the corner heights of each triangle
// covering it. Upright triangles cover no area from above and are skipped. The small negative
// tolerance keeps points on shared edges from slipping through, and -1e9 means nothing lies
// overhead.
double Roof(const std::vector<Triangle>& shell, double x, double z) {
  double roof = -1e9;
  for (const Triangle& t : shell) {
    const double det = (t[1][0] - t[0][0]) * (t[2][2] - t[0][2]) - (t[2][0] - t[0][0]) * (t[1][2] - t[0][2]);
    if (std::fabs(det) < 1e-9) continue;
    const double w1 = ((x - t[0][0]) * (t[2][2] - t[0][2]) - (t[2][0] - t[0][0]) * (z - t[0][2])) / det;
    const double w2 = ((t[1][0] - t[0][0]) * (z - t[0][2]) - (x - t[0][0]) * (t[1][2] - t[0][2])) / det;
    const double w0 = 1 - w1 - w2;
    if (w0 >= -1e-9 && w1 >= -1e-9 && w2 >= -1e-9) roof = std::max(roof, w0 * t[0][1] + w1 * t[1][1] + w2 * t[2][1]);
  }
  return roof;
}

using Point2 = std::array<double, 2>;

std::vector<Point2> Section(const std::vector<Triangle>& shell, double y) {
  std::vector<Point2> points;
  for (const Triangle& t : shell) {
    for (int e = 0; e < 3; ++e) {
      const Vec3& a = t[size_t(e)];
      const Vec3& b = t[size_t((e + 1) % 3)];
      // Level edges would divide by zero below, and edges wholly on one side do not meet the
      // plane. An edge that just touches it gives a product of 0 and is kept.
      if (a[1] == b[1] || (a[1] - y) * (b[1] - y) > 0) continue;
      const double s = (y - a[1]) / (b[1] - a[1]);
      points.push_back({a[0] + s * (b[0] - a[0]), a[2] + s * (b[2] - a[2])});
    }
  }
  // The hull below is built by walking the points in this order, by x and then by z.
  std::sort(points.begin(), points.end());
  if (points.size() < 3) return points;
  auto turn = [](const Point2& a, const Point2& b, const Point2& p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  };
  std::vector<Point2> hull;
  // The first pass builds one side of the hull and the second the other. Each drops its last point
  // because the other pass starts with it. Turns of zero or less are removed, so the hull runs
  // counter-clockwise, which gives clearance() its sign.
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (size_t i = 0; i < points.size(); ++i) {
      const Point2& p = pass == 0 ? points[i] : points[points.size() - 1 - i];
      while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
  }
  return hull;
}

double PointTriangle(const Vec3& p, const Triangle& t) {
  // The nearest point of the triangle, by the regions of its corners, edges and face.
  const Vec3 ab = Sub(t[1], t[0]), ac = Sub(t[2], t[0]), ap = Sub(p, t[0]);
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return Length(ap);
  const Vec3 bp = Sub(p, t[1]);
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return Length(bp);
  // vc, vb and va are unscaled weights of the third, second and first corner. One at or below zero
  // puts the nearest point on the opposite edge, if the projection also falls between that edge's
  // ends.
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Length(Sub(p, Add(t[0], Scale(ab, d1 / (d1 - d3)))));
  const Vec3 cp = Sub(p, t[2]);
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return Length(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Length(Sub(p, Add(t[0], Scale(ac, d2 / (d2 - d6)))));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return Length(Sub(p, Add(t[1], Scale(Sub(t[2], t[1]), (d4 - d3) / ((d4 - d3) + (d5 - d6))))));
  }
  const double denom = 1 / (va + vb + vc);
  return Length(Sub(p, Add(t[0], Add(Scale(ab, vb * denom), Scale(ac, vc * denom)))));
}

}  // namespace

// Puts a head 12.8 units, half a game unit, below the roof at the seat. If the sides are too close
// there, it moves towards the middle of the shell only as far as needed.
Vec3 shellHead(const MeshEntry& entry, int bone, double x, double z) {
  constexpr double kClear = 18.10193359837562;
  const std::vector<Triangle> shell = ShellTriangles(entry, bone);
  need(!shell.empty(), "PS1 rider shell has no faces");
  std::vector<Triangle> walls;
  for (const Triangle& t : shell) {
    const Vec3 n = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
    const double length = Length(n);
    // Keeps faces steeper than 45 degrees. The roof must not count as a wall: the head sits 12.8
    // below it, less than the clearance demanded.
    if (length > 1e-9 && std::fabs(n[1]) < 0.7071067811865476 * length) walls.push_back(t);
  }
  auto clearance = [&](const Vec3& p) {
    const std::vector<Point2> hull = Section(shell, p[1]);
    if (hull.size() < 3) return -1e9;
    double inside = 1e18;
    for (size_t i = 0; i < hull.size(); ++i) {
      const Point2& a = hull[i];
      const Point2& b = hull[(i + 1) % hull.size()];
      const double ex = b[0] - a[0], ez = b[1] - a[1];
      const double length = std::sqrt(ex * ex + ez * ez);
      if (length <= 0) continue;
      inside = std::min(inside, (ex * (p[2] - a[1]) - ez * (p[0] - a[0])) / length);
    }
    // Outside the hull the value is already negative and enough to fail, so the costlier wall
    // distances are measured only inside.
    if (inside > 0) {
      for (const Triangle& w : walls) inside = std::min(inside, PointTriangle(p, w));
    }
    return inside;
  };
  auto at = [&](double px, double pz) { return Vec3{px, Roof(shell, px, pz) - 12.8, pz}; };

  const Vec3 a = at(x, z);
  if (clearance(a) >= kClear) return a;
  // A seat with no roof above has a height near -1e9. The section there finds no points, and the
  // next check refuses the seat.
  const std::vector<Point2> hull = Section(shell, std::max(a[1], -1e8));
  need(hull.size() >= 3, "PS1 rider seat is off its shell");
  double sx = 0, sz = 0, area = 0;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Point2& p = hull[i];
    const Point2& q = hull[(i + 1) % hull.size()];
    const double s = p[0] * q[1] - q[0] * p[1];
    area += s;
    sx += (p[0] + q[0]) * s;
    sz += (p[1] + q[1]) * s;
  }
  // area holds twice the hull's area, so the usual divisor of six times the area becomes 3 * area.
  const double cx = sx / (3 * area), cz = sz / (3 * area);
  const Vec3 b = at(cx, cz);
  // Even the middle is too tight, so it is taken as it is and no search is made.
  if (clearance(b) < kClear) return b;
  // The seat itself fails and the middle passes, so the limit lies between them. hi always holds a
  // share that passed, which is why it and not the midpoint is returned.
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double t = (lo + hi) / 2;
    if (clearance(at(x + t * (cx - x), z + t * (cz - z))) >= kClear) {
      hi = t;
    } else {
      lo = t;
    }
  }
  return at(x + hi * (cx - x), z + hi * (cz - z));
}

void twoSided(std::vector<Tri>& tris) {
  // The count is fixed before the loop because the copies carry the same attribute bit and would
  // otherwise be copied again without end.
  const size_t count = tris.size();
  for (size_t i = 0; i < count; ++i) {
    if ((tris[i].attributes & 2) == 0) continue;
    Tri copy = tris[i];
    // Swapping two corners reverses the winding. Vertex, texture coordinate and position must be
    // swapped together to stay matched.
    std::swap(copy.v[1], copy.v[2]);
    std::swap(copy.uv[1], copy.uv[2]);
    std::swap(copy.p[1], copy.p[2]);
    tris.push_back(copy);
  }
}

std::vector<Tri> floorTris(const MeshEntry& entry, const std::vector<uint8_t>& themeAtlas, Regions& regions) {
  const int w = entry.width, d = entry.depth;
  const uint64_t tiles = uint64_t{entry.trailer} + 192;
  const uint32_t atlasCount = u16(themeAtlas, 0);
  // Floor corners get negative numbers so they cannot clash with the mesh's own vertices. With a
  // width of 4, corner (1, 2) becomes -12.
  auto corner = [w](int i, int j) { return -(i + (w + 1) * j) - 1; };
  std::vector<Tri> out;
  for (int v = 0; v < d; ++v) {
    for (int u = 0; u < w; ++u) {
      // Tiles are stored from the far corner backwards, matching the half turn in gamePosition.
      // For 4 by 3 tiles, (0, 0) reads entry 11 and (3, 2) reads entry 0.
      const uint64_t tile = tiles + 4 * uint64_t(w * (d - v) - u - 1);
      const uint32_t index = u16(entry.record, tile);
      const uint32_t flags = U8(entry.record, tile + 2);
      need(index < atlasCount, "PS1 ground tile is not in the theme atlas");
      const uint64_t at = 16 + 12 * uint64_t{index};
      const uint32_t page = u16(themeAtlas, at), clut = u16(themeAtlas, at + 2);
      const uint32_t tw = U8(themeAtlas, at + 6), th = U8(themeAtlas, at + 7);
      const uint32_t tx = U8(themeAtlas, at + 8), ty = U8(themeAtlas, at + 9);
      need((page & 0x180) == 0 && tw != 0 && th != 0 && tx + tw <= 256 && ty + th <= 256, "invalid PS1 ground tile");
      // A negative key takes the place of a page number in the triangles, and the regions map
      // leads from it to the real page, palette and rectangle. With a width of 4, tile (1, 2) has
      // key -10.
      const int key = -(u + w * v) - 1;
      regions[{key, 0}] = {int(page & 0x1F), int(clut), int(tx), int(ty), int(tw), int(th)};

      auto make = [&](std::array<std::array<int, 2>, 3> corners) {
        Tri tri;
        tri.page = key;
        for (int k = 0; k < 3; ++k) {
          const int i = corners[size_t(k)][0], j = corners[size_t(k)][1];
          tri.v[size_t(k)] = corner(i, j);
          tri.p[size_t(k)] = {10.0 * i, 0, 10.0 * j};
          int s = 1 - (i - u), t = 1 - (j - v);
          // Each quarter turn maps (s, t) to (t, 1 - s), so (1, 1) goes to (1, 0), (0, 0) and (0,
          // 1). The mirror bit is applied after the turns, and swapping that order would change
          // tiles that have both.
          for (uint32_t r = 0; r < (flags & 3); ++r) {
            const int turned = t;
            t = 1 - s;
            s = turned;
          }
          if (flags & 8) s = 1 - s;
          tri.uv[size_t(k)] = {256 * s, 256 * t};
        }
        return tri;
      };
      // The two halves share the diagonal and the same winding, so both face upwards.
      out.push_back(make({{{u, v}, {u, v + 1}, {u + 1, v}}}));
      out.push_back(make({{{u + 1, v + 1}, {u + 1, v}, {u, v + 1}}}));
    }
  }
  return out;
}

// ---- texture pages and palettes

void atlas(const std::vector<uint8_t>& record, Pages& pages) {
  const uint32_t first = u16(record, 4);
  const uint32_t width = u16(record, 6);
  const uint32_t height = u16(record, 8);
  need(width >= 1 && width <= 16 && height >= 1 && height <= 2, "invalid PS1 atlas");
  // The blocks follow a 16-byte head and two tables with entries of 12 and 8 bytes: 10 and 2
  // entries put the start at 152.
  const uint64_t start = 16 + 12 * uint64_t{u16(record, 0)} + 8 * uint64_t{u16(record, 10)};
  need(start <= record.size() && record.size() - start >= 8192, "short PS1 atlas");
  const uint32_t count = 4 * width * height;
  std::vector<std::vector<uint8_t>> blocks;
  // The first block is stored as plain bytes, while the others are packed.
  blocks.emplace_back(record.begin() + static_cast<std::ptrdiff_t>(start),
                      record.begin() + static_cast<std::ptrdiff_t>(start + 8192));
  uint64_t p = start + 8192;
  for (uint32_t b = 1; b < count; ++b) {
    std::vector<uint8_t> block;
    block.reserve(8192);
    for (;;) {
      need(p < record.size(), "damaged PS1 atlas block");
      const uint32_t c = record[p];
      // A control byte below 128 copies the next c + 1 bytes: 4 copies 5 bytes and moves on by 6.
      if (c < 128) {
        need(record.size() - p - 1 >= c + 1 && block.size() + c + 1 <= 8192, "damaged PS1 atlas literal");
        block.insert(block.end(), record.begin() + static_cast<std::ptrdiff_t>(p + 1),
                     record.begin() + static_cast<std::ptrdiff_t>(p + 2 + c));
        p += c + 2;
        continue;
      }
      need(p + 1 < record.size(), "short PS1 atlas backreference");
      const uint32_t n = record[p + 1];
      p += 2;
      // A length of 0 ends the block, which must by then hold exactly 8192 bytes.
      if (n == 0) {
        need(block.size() == 8192, "damaged PS1 atlas block");
        break;
      }
      const size_t distance = 256 - c;
      need(distance <= block.size() && block.size() + n <= 8192, "damaged PS1 atlas backreference");
      // Copied byte by byte because the source may overlap what is being written: control byte 255
      // means a distance of 1 and repeats the last byte n times.
      for (uint32_t i = 0; i < n; ++i) block.push_back(block[block.size() - distance]);
    }
    blocks.push_back(std::move(block));
  }
  for (uint32_t i = 0; i < width * height; ++i) {
    std::vector<uint8_t> page;
    page.reserve(32768);
    for (uint32_t q = 0; q < 4; ++q) page.insert(page.end(), blocks[4 * i + q].begin(), blocks[4 * i + q].end());
    // Four blocks make a page, numbered 16 to a row. With first 5 and width 3, page i = 4 lands in
    // row 1, column 6, which is key 22.
    pages[static_cast<int>(((i / width) << 4) | (first + i % width))] = std::move(page);
  }
}

std::array<std::array<int, 4>, 16> palette(const Pages& pages, int clut) {
  // The low 6 bits give the column in steps of 16 colours, the next 8 the row, and bit 14 the page
  // row. For 0x40C5 that is column 80, row 3 and the second page row, so the first colour is read
  // from page 17 at byte 416.
  const int column = (clut & 63) * 16;
  const int row = (clut >> 6) & 255;
  const int pageRow = (clut >> 14) & 1;
  std::array<std::array<int, 4>, 16> out{};
  for (int k = 0; k < 16; ++k) {
    const int c = column + k;
    const auto found = pages.find(c / 64 + 16 * pageRow);
    // Colours on a page that was not loaded stay fully transparent, as does a stored value of 0.
    if (found == pages.end()) continue;
    const uint32_t w = u16(found->second, uint64_t(row) * 128 + uint64_t(c % 64) * 2);
    if (w == 0) continue;
    // Channels of 5 bits are stretched to 0 to 255, rounding down: 31 gives 255 and 16 gives 131.
    // The top bit is ignored.
    out[size_t(k)] = {int((w & 31) * 255 / 31), int(((w >> 5) & 31) * 255 / 31), int(((w >> 10) & 31) * 255 / 31), 255};
  }
  return out;
}

}  // namespace kvl::assets::ps1
