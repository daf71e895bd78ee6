/*
 * Reads the height field out of a terrain mesh's bytes and measures how much of each of its quads
 * a model's faces cover. ReadGrid checks the counts and quad sizes that the later steps index with
 * and divide by, so it has to succeed first; it records where the heights lie, and callers pass
 * them separately, row by row. Coverage and PitCoverage mark a raster of sixteen samples per quad
 * through the header's face walk, and PerQuad folds that into one count per quad. StillClear
 * weighs those counts against the quad flags.
 */
#include "assets/bkw_land/bkw_terrain_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kvl::assets {
namespace {

// Little-endian and without a bounds check: the caller must already know that at + 3 lies inside
// the bytes.
uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

float F32(const std::vector<uint8_t>& b, uint64_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint64_t SampleCount(const Grid& grid) { return uint64_t{16} * grid.quadsAcross * grid.quadsDown; }

}  // namespace

bool ReadGrid(const std::vector<uint8_t>& bytes, Grid& grid, std::string& error) {
  if (bytes.size() < 112) {
    error = "height field past the end of the file";
    return false;
  }
  // Held in 64 bits so that h + 48 cannot wrap: an offset of 0xFFFFFFF0 would come to 32 in 32-bit
  // arithmetic and pass the size test.
  const uint64_t h = U32(bytes, 108);
  if (bytes.size() < h + 48) {
    error = "height field past the end of the file";
    return false;
  }
  grid.originX = F32(bytes, h + 8);
  grid.originZ = F32(bytes, h + 12);
  grid.quadSizeX = F32(bytes, h + 16);
  grid.quadSizeZ = F32(bytes, h + 20);
  grid.quadsAcross = U32(bytes, h + 24);
  grid.quadsDown = U32(bytes, h + 28);
  grid.heightsOffset = U32(bytes, h + 40);
  grid.quadsOffset = U32(bytes, h + 44);
  const uint64_t across = grid.quadsAcross, down = grid.quadsDown, size = bytes.size();
  // The products are 64-bit, and the cap of 4096 holds the height table to at most 4097 x 4097 x 4
  // = 67,141,636 bytes. The > 0 tests also turn away a quad size that is not a number; an infinite
  // one is caught further down.
  const bool valid = down >= 1 && down <= 4096 && across >= 1 && across <= 4096 &&
                     size >= grid.quadsOffset + across * down * 4 &&
                     size >= grid.heightsOffset + (across + 1) * (down + 1) * 4 && grid.quadSizeX > 0 &&
                     grid.quadSizeZ > 0;
  if (!valid) {
    error = "height field quads past the end of the file";
    return false;
  }
  // Every measure below turns a position into a sample's index: a height or a coordinate that is not
  // a finite number has no place on the land.
  if (!std::isfinite(grid.originX) || !std::isfinite(grid.originZ) || !std::isfinite(grid.quadSizeX) ||
      !std::isfinite(grid.quadSizeZ)) {
    error = "height field placed at a coordinate that is not a finite number";
    return false;
  }
  const uint64_t heights = (across + 1) * (down + 1);
  for (uint64_t k = 0; k < heights; ++k) {
    if (!std::isfinite(F32(bytes, grid.heightsOffset + 4 * k))) {
      error = "height field holds a height that is not a finite number";
      return false;
    }
  }
  return true;
}

float GroundAt(const Grid& grid, const std::vector<float>& heights, float x, float z) {
  auto axis = [](float u, uint32_t quads, uint32_t& cell, float& fraction) {
    if (!(u >= 0)) {  // below the field, or not a number at all
      cell = 0, fraction = 0;
    } else if (u > static_cast<float>(quads)) {
      // Past the far edge the last cell with fraction 1 yields the border vertex's height, so the
      // land continues level.
      cell = quads - 1, fraction = 1;
    } else {
      // A position exactly on the far edge needs the min: with 4 quads, u = 4.0 becomes cell 3
      // with fraction 1, while u = 2.25 is cell 2 with fraction 0.25.
      cell = std::min(static_cast<uint32_t>(u), quads - 1);
      fraction = u - static_cast<float>(cell);
    }
  };
  if (grid.quadsAcross == 0 || grid.quadsDown == 0) return 0;
  uint32_t c, r;
  float fu, fv;
  axis((x - grid.originX) / grid.quadSizeX, grid.quadsAcross, c, fu);
  axis((z - grid.originZ) / grid.quadSizeZ, grid.quadsDown, r, fv);
  // Each row holds one more vertex than it has quads.
  const uint64_t stride = uint64_t{grid.quadsAcross} + 1;
  auto h = [&](uint64_t cc, uint64_t rr) {
    const uint64_t i = rr * stride + cc;
    // A heights vector shorter than the grid calls for reads as height 0 instead of running past
    // its end.
    return i < heights.size() ? heights[i] : 0.0f;
  };
  return (h(c, r) * (1 - fu) + h(c + 1, r) * fu) * (1 - fv) + (h(c, r + 1) * (1 - fu) + h(c + 1, r + 1) * fu) * fv;
}

std::vector<int32_t> PerQuad(const std::vector<uint8_t>& raster, const Grid& grid) {
  if (grid.quadsAcross == 0 || grid.quadsDown == 0) return {};
  std::vector<int32_t> counts(uint64_t{grid.quadsAcross} * grid.quadsDown, 0);
  const uint64_t columns = uint64_t{4} * grid.quadsAcross;
  // Samples beyond the grid are ignored, which keeps row / 4 below quadsDown.
  const uint64_t samples = std::min<uint64_t>(raster.size(), SampleCount(grid));
  for (uint64_t i = 0; i < samples; ++i) {
    if (!raster[i]) continue;
    const uint64_t col = i % columns, row = i / columns;
    // With 3 quads across there are 12 columns, so sample 29 is row 2, column 5 and lands in quad
    // (1, 0). The raster's value is added, so it must be 0 or 1 for the sum to be a number of
    // samples.
    counts[(row / 4) * grid.quadsAcross + col / 4] += raster[i];
  }
  return counts;
}

std::vector<int32_t> Coverage(const bkw_island::Md2Model& model, const Grid& grid, const std::vector<float>* heights) {
  std::vector<uint8_t> raster(SampleCount(grid), 0);
  if (!heights) {
    // Setting 1 instead of adding lets overlapping faces count once, so a quad never exceeds 16.
    grid_detail::WalkFaces(model, grid, false, [&](uint64_t i, float, float, float) { raster[i] = 1; });
  } else {
    // A face with no area seen from above has no height and is skipped here, though the branch
    // without heights can still count it.
    RasterFaces(model, grid, [&](uint64_t i, float x, float z, float h) {
      const float ground = GroundAt(grid, *heights, x, z);
      if (ground - 0.5f <= h && h <= ground + 1.5f) raster[i] = 1;
    });
  }
  return PerQuad(raster, grid);
}

std::vector<int32_t> PitCoverage(const bkw_island::Md2Model& model, const Grid& grid,
                                 const std::vector<float>& heights) {
  const uint64_t samples = SampleCount(grid);
  std::vector<float> top(samples, -std::numeric_limits<float>::infinity());
  std::vector<float> ground(samples, 0.0f);
  RasterFaces(model, grid, [&](uint64_t i, float x, float z, float h) {
    // The highest face decides: a deep floor beneath a face at land level is not a pit.
    top[i] = std::max(top[i], h);
    ground[i] = GroundAt(grid, heights, x, z);
  });
  std::vector<uint8_t> pit(samples, 0);
  // Minus infinity still marks a sample no face reached, and isfinite keeps it out. Over land at
  // 10, a top of 9.4 counts and one of exactly 9.5 does not.
  for (uint64_t i = 0; i < samples; ++i) pit[i] = std::isfinite(top[i]) && top[i] < ground[i] - 0.5f ? 1 : 0;
  return PerQuad(pit, grid);
}

std::vector<std::pair<int32_t, int32_t>> StillClear(const bkw_island::Md2Model& model, const Grid& grid,
                                                    const std::vector<uint16_t>& quadFlags) {
  const std::vector<int32_t> counts = Coverage(model, grid, nullptr);
  std::vector<std::pair<int32_t, int32_t>> clear;
  for (uint32_t r = 0; r < grid.quadsDown; ++r) {
    for (uint32_t c = 0; c < grid.quadsAcross; ++c) {
      const uint64_t q = uint64_t{r} * grid.quadsAcross + c;
      // Seven of sixteen samples is the most that is still under half. Quads beyond the end of
      // quadFlags are left out.
      if (q < quadFlags.size() && (quadFlags[q] & 1) && q < counts.size() && counts[q] <= 7) {
        clear.emplace_back(static_cast<int32_t>(c), static_cast<int32_t>(r));
      }
    }
  }
  return clear;
}

}  // namespace kvl::assets
