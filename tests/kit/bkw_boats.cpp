/*
 * Builds a mesh with a hull quad and the listed nodes, all quads sharing one texture.
 */
#include "tests/kit/bkw_boats.h"

namespace kvl::kit {

Mesh BkwBoat(const std::vector<BkwBoatNode>& nodes) {
  Mesh mesh("boat");
  const uint16_t paint = mesh.Texture({"paint.tga"});
  mesh.Node("hull").Quad("hull", {0, 0, 0}, {0, 0, 2}, {1, 0, 2}, {1, 0, 0}, paint);
  float behind = 3;
  for (const BkwBoatNode& node : nodes) {
    if (node.mini) {
      mesh.Mini(node.name, node.parent, {0, 1, 0});
      continue;
    }
    mesh.Node(node.name, node.parent, {0, 0, behind});
    if (node.flat) {
      mesh.Quad(node.name, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, paint);
    } else {
      mesh.Quad(node.name, {0, 0, 0}, {0, 0, 1}, {2, 0, 1}, {2, 0, 0}, paint);
    }
    // Successive nodes get z offsets 3, 5, 7 and so on; mini nodes have left the loop body earlier
    // and use none up.
    behind += 2;
  }
  return mesh;
}

}  // namespace kvl::kit
