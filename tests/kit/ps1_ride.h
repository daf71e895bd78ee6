// The kit's PlayStation ride records: a skinned, animated mesh with its face groups, skeleton, skin,
// pose blocks, seats and the trailer with footprint, upgrades and ground tiles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

struct Ps1Face {
  std::array<uint16_t, 3> v{};
  std::array<uint8_t, 6> uv{};  // u, v per corner
  uint16_t palette = 0;
};

struct Ps1FaceGroup {
  std::vector<Ps1Face> faces;
  uint16_t flags = 0;            // low 5 bits: texture page
  bool backToBack = false;       // follows the group before directly; else two spare bytes come first
  uint16_t attributes = 0;       // the word six bytes before a group that does not follow directly
  uint32_t zeroWord = 0;         // the word just before such a group (0 for a group the reader takes)
};

struct Ps1KitBone {
  int16_t count = 0;
  int16_t first = 0;
  int16_t parent = -1;
  std::array<int16_t, 4> rotation{0, 0, 0, 4096};
  std::array<int16_t, 3> offset{};
};

struct Ps1KitSkin {
  uint16_t vertex = 0;
  std::array<int16_t, 3> offset{};
};

struct Ps1KitKey {
  uint16_t frame = 0;  // stored by kind 262 only
  std::array<int16_t, 3> offset{};
  std::array<int16_t, 4> rotation{0, 0, 0, 4096};
};

struct Ps1PoseBlock {
  uint16_t kind = 262;  // 262 keyed frames, 263 one key per frame, 8 skipped
  uint16_t bone = 0;
  std::vector<Ps1KitKey> keys;
};

struct Ps1RideModel {
  uint32_t type = 150;
  uint32_t meshes = 1;
  uint32_t frames = 1;
  std::vector<std::array<int16_t, 3>> vertices{{0, 0, 0}, {256, 0, 0}, {0, 0, 256}, {256, 0, 256}};
  std::vector<Ps1FaceGroup> groups;
  std::vector<Ps1KitBone> bones{Ps1KitBone{}};
  std::vector<Ps1KitSkin> skin;
  std::vector<Ps1PoseBlock> poses;
  int32_t seatCount = 0;  // the count the header gives; may be negative
  std::vector<uint32_t> seats;
  int32_t camera = -1;
  uint32_t symbol = 0;
  uint8_t width = 2;
  uint8_t depth = 2;
  uint32_t excitement = 5;
  std::array<uint32_t, 3> capacity{8, 12, 16};
  std::vector<std::array<uint8_t, 4>> tiles;  // width x depth entries: u16 index, flags, 0; zeros when empty
};

// A group of count faces over the model's first four vertices.
Ps1FaceGroup Ps1Faces(uint32_t count, bool backToBack = false);
std::vector<uint8_t> Ps1RideBytes(const Ps1RideModel& model);

// A ride the conversion can turn into a ride folder: the face groups over the quad, and for a moving
// ride a skeleton of four bones (bone 1 keyed through a quarter turn over 20 frames and carrying three
// of the quad's corners, bones 2 and 3 riding on it), so that every other face is a shell of bone 1
// and the others join it to the still corner; bone 1 is the camera and, when seated, the seat with two
// places per level. A still ride (a feature) has no skeleton of its own, no seats and no places.
Ps1RideModel Ps1ConvertibleModel(const std::vector<uint32_t>& groups, uint32_t symbol, bool moving, bool seated);

}  // namespace kvl::kit
