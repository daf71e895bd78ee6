// The height field of a sibling-game terrain mesh, the ground height at a point, and how much of each
// quad a model's faces cover, measured on a raster of four by four samples per quad.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::assets {

struct Grid {
  uint32_t quadsAcross = 0;
  uint32_t quadsDown = 0;
  uint32_t heightsOffset = 0;
  uint32_t quadsOffset = 0;
  float originX = 0;
  float originZ = 0;
  float quadSizeX = 0;
  float quadSizeZ = 0;
};

// The height-field record of a mesh file that ReadMd2 accepted, checked against the file's size.
bool ReadGrid(const std::vector<uint8_t>& bytes, Grid& grid, std::string& error);
// Bilinear between the vertex heights, clamped to the field.
float GroundAt(const Grid& grid, const std::vector<float>& heights, float x, float z);

// One count per quad, quad (c, r) at r x quadsAcross + c: the samples of that quad set in raster.
std::vector<int32_t> PerQuad(const std::vector<uint8_t>& raster, const Grid& grid);
// Samples covered by faces lying on the land (from 0.5 below to 1.5 above it); without heights, every
// covered sample.
std::vector<int32_t> Coverage(const bkw_island::Md2Model& model, const Grid& grid, const std::vector<float>* heights);
// Samples where the model's highest face lies more than 0.5 below the land.
std::vector<int32_t> PitCoverage(const bkw_island::Md2Model& model, const Grid& grid,
                                 const std::vector<float>& heights);
// The hidden quads (bit 0 of their flags) that the model covers on fewer than half of their samples.
std::vector<std::pair<int32_t, int32_t>> StillClear(const bkw_island::Md2Model& model, const Grid& grid,
                                                    const std::vector<uint16_t>& quadFlags);

namespace grid_detail {
// Walks every face of the model over the samples it covers. With needHeight the visitor gets the
// face's height at the sample and samples where it has none are skipped; without, it gets 0.
template <typename Visitor>
void WalkFaces(const bkw_island::Md2Model& model, const Grid& grid, bool needHeight, Visitor&& visit) {
  using bkw_island::Vec3;
  if (grid.quadsAcross == 0 || grid.quadsDown == 0) return;
  const std::vector<bkw_island::Matrix> world = bkw_island::WorldMatrices(model);
  const int64_t columns = int64_t{4} * grid.quadsAcross;
  const int64_t rows = int64_t{4} * grid.quadsDown;
  // trunc of a float that may lie far outside any index, then widened by one sample each way.
  auto range = [](double lo, double hi, int64_t count, int64_t& first, int64_t& last) {
    if (!(lo == lo) || !(hi == hi)) return false;
    const double a = std::trunc(lo) - 1, b = std::trunc(hi) + 1;
    if (b < 0 || a > static_cast<double>(count - 1)) return false;
    first = a < 0 ? 0 : static_cast<int64_t>(a);
    last = b > static_cast<double>(count - 1) ? count - 1 : static_cast<int64_t>(b);
    return first <= last;
  };
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    const bkw_island::Md2Node& node = model.nodes[n];
    for (const bkw_island::Md2Face& face : node.faces) {
      Vec3 p[3];
      bool usable = true;
      for (int k = 0; k < 3 && usable; ++k) {
        const uint16_t corner = face.uv[k];
        if (corner >= node.uvVertex.size() || node.uvVertex[corner] >= node.vertices.size()) {
          usable = false;
          break;
        }
        p[k] = bkw_island::Transform(node.vertices[node.uvVertex[corner]], world[n]);
      }
      if (!usable) continue;
      const float minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
      const float minZ = std::min({p[0].z, p[1].z, p[2].z}), maxZ = std::max({p[0].z, p[1].z, p[2].z});
      int64_t r0, r1, c0, c1;
      if (!range((minZ - grid.originZ) / grid.quadSizeZ * 4, (maxZ - grid.originZ) / grid.quadSizeZ * 4, rows, r0,
                 r1) ||
          !range((minX - grid.originX) / grid.quadSizeX * 4, (maxX - grid.originX) / grid.quadSizeX * 4, columns,
                 c0, c1)) {
        continue;
      }
      const double x1 = p[0].x, z1 = p[0].z, x2 = p[1].x, z2 = p[1].z, x3 = p[2].x, z3 = p[2].z;
      for (int64_t row = r0; row <= r1; ++row) {
        const float z = grid.originZ + (static_cast<float>(row) + 0.5f) * grid.quadSizeZ * 0.25f;
        for (int64_t col = c0; col <= c1; ++col) {
          const float x = grid.originX + (static_cast<float>(col) + 0.5f) * grid.quadSizeX * 0.25f;
          const double e12 = (z - z1) * (x2 - x1) - (x - x1) * (z2 - z1);
          const double e23 = (z - z2) * (x3 - x2) - (x - x2) * (z3 - z2);
          const double e31 = (z - z3) * (x1 - x3) - (x - x3) * (z1 - z3);
          const bool inside = (e12 >= 0 && e23 >= 0 && e31 >= 0) || (e12 <= 0 && e23 <= 0 && e31 <= 0);
          if (!inside) continue;
          const uint64_t index = static_cast<uint64_t>(row * columns + col);
          if (!needHeight) {
            visit(index, x, z, 0.0f);
            continue;
          }
          const double s = e12 + e23 + e31;
          if (s == 0) continue;
          const float h = static_cast<float>((e23 * p[0].y + e31 * p[1].y + e12 * p[2].y) / s);
          if (h != h) continue;
          visit(index, x, z, h);
        }
      }
    }
  }
}
}  // namespace grid_detail

// Calls visit(sample index, sample x, sample z, face height) for every face and every sample it covers.
template <typename Visitor>
void RasterFaces(const bkw_island::Md2Model& model, const Grid& grid, Visitor&& visit) {
  grid_detail::WalkFaces(model, grid, true, visit);
}

}  // namespace kvl::assets
