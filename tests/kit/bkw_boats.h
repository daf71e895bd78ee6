// The sibling game's boat meshes: a hull with its wake as a node of its own, which the sibling game
// shows on its lake.
#pragma once

#include <string>
#include <vector>

#include "tests/kit/models.h"

namespace kvl::kit {

struct BkwBoatNode {
  std::string name = "wake";
  std::string parent = "hull";
  bool mini = false;  // a bare transform node, kept in the mesh's small records
  bool flat = false;  // its quad's four corners at one point
};

// The root "hull" with a quad, then the nodes in order, each with a quad of its own unless mini.
Mesh BkwBoat(const std::vector<BkwBoatNode>& nodes = {BkwBoatNode()});

}  // namespace kvl::kit
