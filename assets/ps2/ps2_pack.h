// A converted console character as the game draws it: the ".p2m" model pack, its record in memory and
// its writer. The game's reader of these files meets this layout exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

struct Ps2PackTriangle {
  uint16_t v0 = 0, v1 = 0, v2 = 0;
  uint16_t textureIndex = 0;
  float uv[6] = {0, 0, 0, 0, 0, 0};  // u0, v0, u1, v1, u2, v2
};

// Clip kinds, bits 0-1 of a clip's flags; bit value 4 marks bones moved rigidly with an ancestor.
constexpr uint8_t kPs2ClipSkeletal = 0;
constexpr uint8_t kPs2ClipVertex = 1;
constexpr uint8_t kPs2ClipShared = 2;
constexpr uint8_t kPs2ClipRigidBones = 4;

struct Ps2PackClip {
  uint8_t group = 0;
  uint8_t clip = 0;
  uint8_t flags = 0;
  uint16_t length = 0;      // the last frame number
  uint16_t frameCount = 0;  // frames stored
  uint32_t offset = 0;      // in a written file the byte offset; read back, the first value in frameData
};

struct Ps2Pack {
  uint32_t vertexCount = 0;
  float scale = 1.0f;  // model units per stored step
  float boundsMin[3] = {0, 0, 0};
  float boundsMax[3] = {0, 0, 0};
  std::vector<std::string> textures;
  std::vector<Ps2PackTriangle> triangles;
  std::vector<Ps2PackClip> clips;
  std::vector<int16_t> rest;       // x, y, z per vertex
  std::vector<int16_t> frameData;  // every clip's frames, clip after clip
};

constexpr uint32_t kPs2PackHeader = 64;
constexpr uint32_t kPs2PackNameBytes = 32;
constexpr uint32_t kPs2PackTriangleBytes = 32;
constexpr uint32_t kPs2PackClipBytes = 12;

// The bytes of a ".p2m" file; the copy given gets the clip offsets.
std::vector<uint8_t> WritePs2Pack(Ps2Pack pack);

}  // namespace kvl
