// Data for the repairs a park load makes: a level terrain model whose node names describe a
// converted world's tunnel top and shut cells, and a console ride's balance file whose footprint
// gives its entrance and exit offsets and sides. Test support only; never part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/economy_sam.h"
#include "tests/kit/models.h"

namespace kvl::kit {

// A converted world's tunnel top: the rectangle it stands in, its own cells, its height and the
// shut and covered masks of its cells, row by row.
struct TunnelTopDescriptor {
  int x = 0, y = 0, width = 1, height = 1;
  int topX = 0, topY = 0, topWidth = 1, topHeight = 1;
  float level = 0;
  uint64_t shut = 0, covered = 0;
  std::string Name() const;  // "bkwtop ..."
};
// Shut cells of a block, one flag a cell row by row ("bkwshut ...").
std::string ShutCellsName(int x, int y, int width, int height, const std::vector<bool>& shut);

// "Base" with the height grid (no ground node, so it may cover the whole map) and one bare node
// named by each descriptor under the root.
std::vector<uint8_t> DescribedTerrainModel(const Terrain& terrain, const std::vector<std::string>& nodeNames);

// A 3 x 3 ride with a queue whose entrance stands in the middle of its top row and its exit at the
// top right, both opening upwards: offsets (1, 0) and (2, 0), the entrance's side the way in
// (down), the exit's the way out (up).
RideTypeSam DoorsOnTopRide();

}  // namespace kvl::kit
