// Arbitrary bytes as a mesh of the sibling game's lobby: its embedded records read and carried over,
// the bytes scaled and moved in place as a gate is, and every node widened as the lobby sea is. What
// reads and is written must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/bkw_land/bkw_island_gates.h"
#include "assets/bkw_land/bkw_lobby_sea.h"
#include "assets/bkw_land/bkw_sea_node.h"
#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_uv_anim.h"

namespace {

namespace island = kvl::assets::bkw_island;

void Records(const std::vector<uint8_t>& mesh) {
  std::vector<uint8_t> records;
  uint16_t count = 0;
  std::string error;
  if (!island::ReadEmbeddedRecords(mesh, records, count, error)) return;
  if (records.size() != size_t{count} * 20) abort();
  std::vector<uint8_t> carried = mesh;
  island::AppendEmbeddedRecords(carried, records, count);
  std::vector<uint8_t> again;
  uint16_t againCount = 0;
  if (count && (!island::ReadEmbeddedRecords(carried, again, againCount, error) || again != records)) abort();
}

void Scale(const std::vector<uint8_t>& mesh) {
  for (const float s : {2.0f, 0.5f}) {
    std::vector<uint8_t> scaled = mesh;
    island::ScaleMeshBytes(scaled, s, {3, 9, -14});
    // In place: the file never grows or shrinks.
    if (scaled.size() != mesh.size()) abort();
  }
}

// A widened node must still be one a mesh file holds: every corner, face and normal in range.
void CheckNode(const island::Md2Node& node) {
  const size_t uvs = node.uvVertex.size();
  if (node.us.size() != uvs || node.vs.size() != uvs) abort();
  for (uint16_t v : node.uvVertex)
    if (v >= node.vertices.size()) abort();
  for (const island::Md2Face& face : node.faces) {
    for (uint16_t uv : face.uv)
      if (uv >= uvs) abort();
    if (face.normal >= node.normals.size()) abort();
  }
}

void Widen(const std::vector<uint8_t>& mesh) {
  island::Md2Model model;
  std::string error;
  if (!island::ReadMd2(mesh, model, error, false)) return;
  for (island::Md2Node& node : model.nodes) {
    island::UvPlane plane;
    uint32_t first = 0;
    const bool faceNormalsInRange = [&] {
      for (const island::Md2Face& face : node.faces)
        if (face.normal >= node.normals.size()) return false;
      return true;
    }();
    if (island::ExtendSeaNode(node, 2000, plane, first, error) && faceNormalsInRange) CheckNode(node);
  }
  // The lobby's own road: the sea with a slide file of no slides, each node widened past the islands.
  const std::vector<uint8_t> slides = island::WriteUvAnim(mesh, "basem1", island::UvAnim{});
  std::vector<uint8_t> base, newSlides;
  if (!island::ExtendLobbySea(mesh, slides, base, newSlides, error)) return;
  island::Md2Model widened;
  island::UvAnim anim;
  if (!island::ReadMd2(base, widened, error, false) || !island::ReadUvAnim(newSlides, anim, error)) abort();
  Records(base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> mesh(data, data + size);
  Records(mesh);
  Scale(mesh);
  Widen(mesh);
  return 0;
}
