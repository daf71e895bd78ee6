// Arbitrary bytes as a terrain mesh's height field; a small land that reads is measured under a kit box.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/bkw_land/bkw_terrain_grid.h"
#include "tests/kit/models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  kvl::assets::Grid grid;
  std::string error;
  if (!kvl::assets::ReadGrid(bytes, grid, error)) return 0;
  // The limit is on the product: 64 by 64 passes, 65 by 64 gives 4160 and is turned away.
  // Multiplying in 64 bits keeps huge sides from wrapping round to a small number.
  if (uint64_t{grid.quadsAcross} * grid.quadsDown > 64 * 64) return 0;
  // Heights sit on quad corners, one more than the quads each way: 64 by 64 quads need 65 * 65 =
  // 4225.
  std::vector<float> heights((uint64_t{grid.quadsAcross} + 1) * (grid.quadsDown + 1));
  // There is no bounds check here: the copy relies on ReadGrid accepting only a height field that
  // lies wholly inside the bytes.
  std::memcpy(heights.data(), bytes.data() + grid.heightsOffset, heights.size() * 4);
  static const kvl::assets::bkw_island::Md2Model box = [] {
    kvl::kit::Mesh mesh("rock");
    mesh.Texture({"rock.tga"});
    mesh.Node("rock").Box("rock", {-1, -1, -1}, {3, 2, 3}, 1, 0);
    return mesh.Model();
  }();
  kvl::assets::GroundAt(grid, heights, grid.originX, grid.originZ);
  kvl::assets::Coverage(box, grid, &heights);
  kvl::assets::PitCoverage(box, grid, heights);
  std::vector<uint16_t> flags(uint64_t{grid.quadsAcross} * grid.quadsDown, 1);
  kvl::assets::StillClear(box, grid, flags);
  return 0;
}
