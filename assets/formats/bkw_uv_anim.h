// Texture-slide animation files: V3E2 files whose body moves every UV-vertex of a node through a
// track of texture coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"

namespace kvl::assets::bkw_island {

struct UvKey {
  uint16_t time = 0;
  float u = 0;
  float v = 0;
};

struct UvNodeAnim {
  // The node-animation record as read: +6 bit 0 marks a texture animation, +20 the file number of
  // the node, +44 its texture-animation block; the rest passes through.
  std::array<uint8_t, 64> record{};
  std::vector<std::vector<UvKey>> tracks;  // one per UV-vertex of the node
};

struct UvAnim {
  std::array<uint32_t, 3> animHeaderWords = {16, 0, 0};
  std::vector<UvNodeAnim> nodeAnims;
  bool more = false;  // the file holds something besides texture slides
};

bool ReadUvAnim(const std::vector<uint8_t>& bytes, UvAnim& anim, std::string& error);
// An animation file whose header is the given mesh file's.
std::vector<uint8_t> WriteUvAnim(const std::vector<uint8_t>& meshBytes, const std::string& name, const UvAnim& anim);
// The number under which the written file holds node index; 0xFFFFFFFF past the last node.
uint32_t FileNodeIndex(const Md2Model& model, size_t index);

}  // namespace kvl::assets::bkw_island
