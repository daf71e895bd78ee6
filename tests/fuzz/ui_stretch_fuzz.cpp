// Frame and slider stretching over node chains of any length with any vertex counts: interface
// meshes come from data that asset packs may replace.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/interface/InterfaceDrawEngine.h"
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
  tag_sMesh mesh{header, nullptr};
  std::vector<void*> blocks;
  const int nodes = in.Byte() % 9;
  uint32_t* link = &header->firstNode;
  for (int n = 0; n < nodes; ++n) {
    auto* node = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
    MatrixIdentity(&node->local);
    const uint32_t count = in.Byte() % 21;
    node->vertexCount = count;
    if (count) {
      auto* floats = static_cast<float*>(kvl::ArenaAllocZeroed(((count + 3) / 4) * 12 * sizeof(float)));
      node->vertices = kvl::ArenaOffset(floats);
      for (uint32_t v = 0; v < count; ++v) {
        for (int c = 0; c < 3; ++c) NodeVertex(node, v, c) = in.Coord();
      }
      blocks.push_back(floats);
    }
    for (float& f : node->boxMin) f = in.Coord();
    for (float& f : node->boxMax) f = in.Coord();
    *link = kvl::ArenaOffset(node);
    link = &node->next;
    blocks.push_back(node);
  }
  header->nodeCount = static_cast<uint16_t>(nodes + (in.Byte() % 3));  // counts may lie
  {
    InterfaceDrawEngineResizableFrame frame(&mesh);
    InterfaceDrawEngineResizableSlider slider(&mesh);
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
    // Both objects share the mesh here; neither is a library master, so each frees its copy.
    frame.mResource = nullptr;
    slider.mResource = nullptr;
  }
  for (void* b : blocks) kvl::ArenaFree(b);
  kvl::ArenaFree(header);
  return 0;
}
