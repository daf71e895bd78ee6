// A converted sibling-game world as the converter leaves it, written straight into a content root
// for runs of the real program: "converter.txt", the three worlds' folders, and in the first world
// ("arabian") its own level model, whose node names carry the scenery that opens as the park reaches
// it (gate leaves, obstacles with masks, a tunnel top), each item a box painted in a colour of its
// own, and the fixed features (gates, lights, bus) of the kit's theme. The rest of the level is
// borrowed from its donor world, the kit's jungle. Test support only; never part of the program.
//
//   kvl::kit::WriteBkwSceneryWorld(data / "assets" / "bkw",
//       {{"bkwgate 60 70 2 1 0 0 0 1 0 0.7071068 0 0.7071068", {600, 0, 700}, {0, 0, 0}, {20, 30, 2}, red}});
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/models.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

// One node of the level model under its root, at a place in world units (a map cell is 10 units,
// x along the map's x, z along its y), holding a box from lo to hi in the node's own frame; an
// item without a box (lo equal to hi) is a bare node.
struct BkwSceneryItem {
  std::string name;
  Vec3 at;
  Vec3 lo, hi;
  Rgba colour;
};

inline constexpr char kBkwSceneryWorld[] = "arabian";

// attributes: the world's own attribute map ("Terrain:Base.map", one byte a cell as the kit's
// AttributeMap takes them); none when empty, the donor's then.
void WriteBkwSceneryWorld(const std::filesystem::path& root, const std::vector<BkwSceneryItem>& items,
                          const std::string& attributes = {});

}  // namespace kvl::kit
