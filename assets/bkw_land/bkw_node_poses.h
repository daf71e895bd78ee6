// What the obstacle merge needs of a mesh's animation files, read straight from their bytes: where
// each file node lands in the read model, which nodes are shown at a frame, which nodes only turn,
// and the nodes' transforms and vertices at the animation's last frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"

namespace kvl::assets {

struct Turn {
  std::array<float, 4> from{};  // x, y, z, w of the first rotation key
  std::array<float, 4> to{};    // and of the last
};

// Entry k: the model index ReadMd2 gives file node k.
bool RecordNodes(const std::vector<uint8_t>& mesh, std::vector<int32_t>& modelIndex, std::string& error);
// Per model index: shown at the animation's first frame, or its last with atEnd. Without animation
// bytes every node is shown.
bool ShownAtStart(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>* animation, std::vector<bool>& shown,
                  std::string& error, bool atEnd);
// Nodes that only turn, by model index, with their first and last rotation.
std::map<int32_t, Turn> Turns(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& animation);
// Moves the model's nodes and vertices to the animation's last frame; model is ReadMd2 of mesh.
void PoseAtEnd(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& animation, bkw_island::Md2Model& model);

}  // namespace kvl::assets
