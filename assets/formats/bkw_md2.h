// V3E2 meshes edited outside the game: the editable model, its reader and its writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets::bkw_island {

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

// 16 floats, row-major, for row vectors; translation in elements 12 to 14.
using Matrix = std::array<float, 16>;
// min x, y, z, then max x, y, z.
using Box = std::array<float, 6>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One texture: its table entry and info record words, carried unchanged, and its frame names.
struct Md2Texture {
  uint16_t word0 = 0;
  uint16_t word1 = 0;
  uint32_t infoWord0 = 0;
  uint16_t infoWord8 = 0;
  std::vector<std::string> frames;
};

struct Md2Face {
  uint16_t normal = 0;  // low 15 bits index the node's normals; bit 15 is carried
  std::array<uint16_t, 3> uv = {0, 0, 0};
};

struct Md2FaceSet {
  int32_t texture = -1;  // index into the model's textures, -1 for none
  uint16_t firstFace = 0;
  uint16_t faceCount = 0;
  uint16_t firstUv = 0;
  uint16_t lastUv = 0;
  uint32_t extra = 0;
};

struct Md2Node {
  std::string name;
  uint32_t flags = 1;
  uint16_t word82 = 0;
  int32_t parent = -1;  // index in Md2Model::nodes, -1 for the root
  Matrix matrix = kIdentity;
  bool mini = false;  // a bare transform node without geometry
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;  // one per UV-vertex, then one per face
  std::vector<float> us;
  std::vector<float> vs;
  std::vector<uint16_t> uvVertex;  // per UV-vertex, its position in vertices
  std::vector<Md2FaceSet> faceSets;
  std::vector<Md2Face> faces;
  Box box = {0, 0, 0, 0, 0, 0};
  uint32_t boxExtra = 0;
};

struct Md2Model {
  std::string name;
  uint32_t flags = 1;
  std::vector<Md2Texture> textures;
  std::vector<Md2Node> nodes;  // node 0 is the root
  Box box = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> heightField;  // the record and its two arrays (keepExtras)
  std::array<uint32_t, 3> headerWords = {0, 0, 0};  // keepExtras
  int32_t word70 = -1;  // keepExtras; -1 when not kept
};

inline constexpr uint32_t kMd2Magic = 0x1cd15d46;
inline constexpr uint32_t kMd2Version = 221;
inline constexpr size_t kMd2HeaderSize = 184;
// The header flag that marks the model's height grid as one the engine draws.
inline constexpr uint32_t kMd2HeightFieldFlag = 0x2;

// Resets the model, then fills it. On failure the error holds one message and the model what was
// read so far. keepExtras keeps the header words, word 70 and the height field for a rewrite.
bool ReadMd2(const std::vector<uint8_t>& bytes, Md2Model& model, std::string& error, bool keepExtras);

// The file of a model, laid out from scratch. Empty when a count or index of the model does not fit
// the file's 16-bit fields (or the face normals' 15-bit indices); the caller reports that.
std::vector<uint8_t> WriteMd2(const Md2Model& model);

}  // namespace kvl::assets::bkw_island
