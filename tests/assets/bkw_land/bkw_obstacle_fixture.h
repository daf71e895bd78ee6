// Sibling-game terrains and obstacles for the obstacle merge's tests, made with the content kit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "assets/bkw_land/bkw_terrain_grid.h"
#include "assets/formats/bkw_md2.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/models.h"

namespace kvl::assets::test {

using Bytes = std::vector<uint8_t>;

struct Merged {
  bool ok = false;
  std::string error;
  BkwObstacleReport report;
  std::vector<BkwWadMember> terrain;
};

// A 32-bit TGA of one pixel.
inline Bytes Pixel(uint8_t red, uint8_t alpha) {
  Bytes b(22, 0);
  b[2] = 2;
  b[12] = b[14] = 1;
  b[16] = 32;
  b[20] = red;
  b[21] = alpha;
  return b;
}

// An 8 x 8 land of unit quads at height 0 with the texture "grass.tga", unless land says otherwise.
inline kit::Terrain Land(uint32_t side = 8) {
  kit::Terrain land;
  land.across = land.down = side;
  return land;
}

inline Bytes TerrainMesh(const kit::Terrain& land, const std::vector<std::string>& textures = {"grass.tga"}) {
  kit::Mesh mesh("base");
  for (const std::string& t : textures) mesh.Texture({t});
  mesh.Node("Base");
  mesh.Land(land, false).HeaderFlags(2);
  return mesh.Bytes();
}

// base.md2, an 8 x 8 base.map, grass.tga and the texture folder's quick-load list.
inline std::vector<BkwWadMember> TerrainWad(const kit::Terrain& land = Land()) {
  return {{"base.md2", TerrainMesh(land)},
          {"base.map", kit::BkwBaseMap(land.down, land.across)},
          {"textures/grass.tga", Pixel(0, 255)},
          {"textures/qickload.txt", Bytes{'g', 'r', 'a', 's', 's', '.', 't', 'g', 'a'}}};
}

// A mesh whose root holds nothing and whose node "body" is a box from lo to hi in rock.tga.
inline kit::Mesh BoxMesh(bkw_island::Vec3 lo, bkw_island::Vec3 hi, const std::string& body = "body",
                         const std::string& texture = "rock.tga") {
  kit::Mesh mesh("rock");
  const uint16_t t = mesh.Texture({texture});
  mesh.Node("rock");
  mesh.Node(body, "rock").Box(body, lo, hi, 1, t);
  return mesh;
}

// The rock obstacle: one box over the cells of its shape "XX" at (2, 2) and (3, 2).
inline kit::BkwKitObstacle Rock() {
  kit::BkwKitObstacle rock;
  rock.stem = "rock";
  rock.settings.offX = 2;
  rock.settings.offY = 2;
  rock.settings.shape = {"XX"};
  rock.mesh = BoxMesh({2, 0, 2}, {4, 1, 3}).Bytes();
  rock.textures = {{"textures/rock.tga", Pixel(200, 255)}};
  return rock;
}

inline BkwObstacle Obstacle(const kit::BkwKitObstacle& kit, const std::string& name = "") {
  return {name.empty() ? kit.stem : name, kit::BkwObstacleMembers(kit)};
}

inline const BkwWadMember& Member(const std::vector<BkwWadMember>& members, const std::string& name) {
  for (const BkwWadMember& m : members) {
    if (m.name == name) return m;
  }
  static const BkwWadMember none;
  ADD_FAILURE() << "no member " << name;
  return none;
}

inline bkw_island::Md2Model ReadBase(const std::vector<BkwWadMember>& members) {
  bkw_island::Md2Model model;
  std::string error;
  EXPECT_TRUE(bkw_island::ReadMd2(Member(members, "base.md2").bytes, model, error, true)) << error;
  return model;
}

// Quad flags of base.md2, one character a quad, rows from 0: '#' hidden, '.' shown.
inline std::vector<std::string> HiddenRows(const std::vector<BkwWadMember>& members) {
  const Bytes& bytes = Member(members, "base.md2").bytes;
  Grid grid;
  std::string error;
  EXPECT_TRUE(ReadGrid(bytes, grid, error)) << error;
  std::vector<std::string> rows(grid.quadsDown, std::string(grid.quadsAcross, '.'));
  for (uint32_t r = 0; r < grid.quadsDown; ++r) {
    for (uint32_t c = 0; c < grid.quadsAcross; ++c) {
      if (bytes[grid.quadsOffset + 4 * (r * grid.quadsAcross + c)] & 1) rows[r][c] = '#';
    }
  }
  return rows;
}

inline const bkw_island::Md2Node* NodeNamed(const bkw_island::Md2Model& model, const std::string& name) {
  for (const bkw_island::Md2Node& node : model.nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

// A node of a temporary model would dangle.
const bkw_island::Md2Node* NodeNamed(bkw_island::Md2Model&& model, const std::string& name) = delete;

inline bool HasNode(const std::vector<BkwWadMember>& terrain, const std::string& name) {
  const bkw_island::Md2Model model = ReadBase(terrain);
  return NodeNamed(model, name) != nullptr;
}

// Quads the node covers on all 16 samples: '#', others '.'.
inline std::vector<std::string> NodeRows(const bkw_island::Md2Node& node, uint32_t side = 8) {
  bkw_island::Md2Model model;
  model.nodes.emplace_back();
  model.nodes.push_back(node);
  model.nodes.back().parent = 0;
  Grid grid;
  grid.quadsAcross = grid.quadsDown = side;
  grid.quadSizeX = grid.quadSizeZ = 1;
  const std::vector<int32_t> counts = Coverage(model, grid, nullptr);
  std::vector<std::string> rows(side, std::string(side, '.'));
  for (uint32_t q = 0; q < counts.size(); ++q) {
    if (counts[q] == 16) rows[q / side][q % side] = '#';
  }
  return rows;
}

}  // namespace kvl::assets::test
