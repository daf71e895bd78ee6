// A PlayStation 2 character's model (".mps": bones, skin and textured triangles) and animation set
// (".aps": skeletal, shared and vertex-animation clips), and the posing of the model at any frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct Ps2Influence {
  int32_t bone = 0;
  float weight = 0;
  float offset[3] = {0, 0, 0};  // the vertex in the bone's frame
};

struct Ps2SkinVertex {
  std::vector<Ps2Influence> influences;
  float rest[3] = {0, 0, 0};
};

struct Ps2Corner {
  uint32_t vertex = 0;  // index into skin
  float u = 0, v = 0;
};

struct Ps2Triangle {
  Ps2Corner corners[3];
  std::string texture;  // lower case, without extension; empty for an unnamed texture
};

struct Ps2Mps {
  uint32_t triangleCount = 0;  // as the header declares it
  uint32_t meshCount = 0;
  std::vector<std::string> bones;
  std::vector<int32_t> parents;  // -1 for none
  std::vector<uint32_t> meshFirst;
  std::vector<uint32_t> meshVertices;
  std::vector<Ps2SkinVertex> skin;
  std::vector<Ps2Triangle> triangles;
};

bool ParsePs2Mps(const std::vector<uint8_t>& data, Ps2Mps& model, std::string& error);

struct Ps2RotKey {
  uint16_t time = 0;
  float q[4] = {0, 0, 0, 1};
};

struct Ps2PosKey {
  uint16_t time = 0;
  float p[3] = {0, 0, 0};
};

struct Ps2BoneTrack {
  uint32_t bone = 0;
  std::vector<Ps2RotKey> rotations;
  std::vector<Ps2PosKey> positions;
};

struct Ps2NodeTrack {
  uint32_t mesh = 0;
  uint32_t vertexCount = 0;
  std::vector<int16_t> values;  // x, y, z per vertex, frame after frame
};

struct Ps2Clip {
  int32_t group = 0;
  int32_t index = 0;
  uint32_t flags = 0;
  uint32_t length = 0;  // the last frame number
  bool skeletal = false;
  bool shared = false;  // skeletal without keys of its own
  std::vector<Ps2BoneTrack> tracks;
  std::vector<Ps2NodeTrack> vertexTracks;
};

struct Ps2Aps {
  std::vector<Ps2Clip> clips;
};

// The bytes of the track, key and sample records an animation set may list, per byte of its file:
// records may be shared between clips, but a set listing more is refused.
constexpr uint64_t kPs2ApsRecordsPerByte = 16;
bool ParsePs2Aps(const std::vector<uint8_t>& data, Ps2Aps& set, std::string& error);

// The rest position of every skin vertex: x, y, z each.
std::vector<float> Ps2Bind(const Ps2Mps& model);
// Every skin vertex in a clip at a time. For a skeletal clip, *rigid (when given) receives the number of
// unkeyed bones that followed a keyed ancestor for want of a reference clip.
std::vector<float> Ps2Pose(const Ps2Mps& model, const Ps2Clip& clip, const std::vector<const Ps2Clip*>& references,
                           float time, int32_t* rigid);

namespace ps2 {

// Bounded little-endian readers of the console files; each throws "a field is past the end of the file".
void Need(const std::vector<uint8_t>& data, uint64_t offset, uint64_t count = 1);
uint16_t U16(const std::vector<uint8_t>& data, uint64_t offset);
uint32_t U32(const std::vector<uint8_t>& data, uint64_t offset);
std::string CStr(const std::vector<uint8_t>& data, uint64_t offset);

// A rigid transform of row-vector points.
struct Xform {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float t[3] = {0, 0, 0};
};
Xform Sample(const Ps2BoneTrack& track, float time);
Xform Then(const Xform& a, const Xform& b);

}  // namespace ps2

}  // namespace kvl::assets
