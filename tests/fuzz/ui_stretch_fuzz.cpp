// Frame and slider stretching over node chains of any length with any vertex counts: interface
// meshes come from data that asset packs may replace.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  float Coord() { return static_cast<float>(static_cast<int8_t>(Byte())) * 4.0f; }
  int16_t Word() { return static_cast<int16_t>(Byte() | Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  auto* header = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  if (!header) return 0;
  std::vector<void*> blocks;
  const int count = in.Byte() % 9;
  auto* nodes = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode) * (count ? count : 1)));
  blocks.push_back(nodes);
  header->p_Nodes = kvl::ArenaOffset(nodes);
  for (int n = 0; n < count; ++n) {
    tag_sNode* node = nodes + n;
    SetMatrixIdentity(&node->s_Matrix);
    const uint32_t positions = in.Byte() % 21;
    node->us_NumPositions = static_cast<uint16_t>(positions);
    if (positions) {
      auto* blocksOfFour = static_cast<sVertexPosnSet*>(kvl::ArenaAllocZeroed(((positions + 3) / 4) * sizeof(sVertexPosnSet)));
      node->p_Positions = kvl::ArenaOffset(blocksOfFour);
      for (uint32_t v = 0; v < positions; ++v) {
        for (int c = 0; c < 3; ++c) UI_NodeVertex(node, v, c) = in.Coord();
      }
      blocks.push_back(blocksOfFour);
    }
    node->s_Box.minimum = s3DPoint{in.Coord(), in.Coord(), in.Coord()};
    node->s_Box.maximum = s3DPoint{in.Coord(), in.Coord(), in.Coord()};
  }
  header->us_NumFullNodes = static_cast<uint16_t>(count);
  header->us_NumNodes = static_cast<uint16_t>(count + (in.Byte() % 3));  // counts may lie
  // Two records over the one model, so each object has its own engine mesh.
  tag_sMesh mesh{}, other{};
  mesh.model = other.model = header;
  {
    InterfaceDrawEngineResizableFrame frame(&mesh);
    InterfaceDrawEngineResizableSlider slider(&other);
    while (in.at < in.size) {
      CoolRect r(in.Word(), in.Word(), in.Word(), in.Word());
      DOChange c{};
      c.frame = static_cast<int16_t>(in.Byte() % 12);
      c.frameBase = static_cast<int16_t>(in.Byte() % 3);
      c.position = &r;
      c.depth = 3;
      const uint32_t mask = (in.Byte() & 1) ? 0x80057u : 0x57u;
      frame.Change(mask, &c);
      slider.Change(mask, &c);
    }
    // Both objects share the mesh here; neither is a library master, so neither frees it.
    frame.mResource = nullptr;
    slider.mResource = nullptr;
  }
  DestroyEngineMesh(&mesh);
  DestroyEngineMesh(&other);
  for (void* b : blocks) kvl::ArenaFree(b);
  kvl::ArenaFree(header);
  return 0;
}
