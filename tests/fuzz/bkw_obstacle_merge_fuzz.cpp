// One obstacle whose bytes vary merged into a kit terrain. The first byte picks what the rest is: 0 the
// settings text, 1 the mesh, 2 both animation files, 3 the obstacle's whole wad.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/models.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The land in the mesh and the one in base.map are both 8 by 8, so a change to one size has to be
// made to the other as well.
std::vector<kvl::assets::BkwWadMember> Terrain() {
  kvl::kit::Mesh mesh("base");
  mesh.Texture({"grass.tga"});
  mesh.Node("Base");
  kvl::kit::Terrain land;
  land.across = land.down = 8;
  mesh.Land(land, false).HeaderFlags(2);
  return {{"base.md2", mesh.Bytes()},
          {"base.map", kvl::kit::BkwBaseMap(8, 8)},
          {"textures/qickload.txt", {}}};
}

// Both animation files are made from the same mesh that becomes rock.mesh, so the parts agree
// until the target swaps one of them for input bytes.
kvl::kit::BkwKitObstacle Rock() {
  kvl::kit::Mesh mesh("rock");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("rock");
  mesh.Node("tunneltop", "rock").Box("tunneltop", {2, 0, 2}, {4, 1, 3}, 1, t);
  kvl::kit::BkwKitObstacle rock;
  rock.settings.id = 3703;
  rock.settings.offX = 1;
  rock.settings.offY = 1;
  rock.settings.shape = {"XXX", "X,X"};
  rock.settings.afterShape = {"X,X", "X.X"};
  rock.mesh = mesh.Bytes();
  rock.animations = {kvl::kit::AnimationFile(mesh, {}), kvl::kit::AnimationFile(mesh, {})};
  return rock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Bytes rest(data + 1, data + size);
  static const std::vector<kvl::assets::BkwWadMember> terrain = Terrain();
  static const kvl::kit::BkwKitObstacle rock = Rock();
  kvl::assets::BkwObstacle obstacle{"rock", {}};
  // The kit obstacle is static and shared by every run, so the input goes into a copy. Only the
  // chosen part differs and the others stay as the kit made them.
  kvl::kit::BkwKitObstacle changed = rock;
  // The remainder folds every byte onto a choice: 4 acts as 0, and 7 leaves 3, which falls to the
  // default.
  switch (data[0] % 4) {
    case 0:
      obstacle.members = kvl::kit::BkwObstacleMembers(changed);
      // The swap comes after the members are built and relies on the settings text being the first
      // of them.
      obstacle.members[0].bytes = rest;
      break;
    case 1:
      changed.mesh = rest;
      obstacle.members = kvl::kit::BkwObstacleMembers(changed);
      break;
    case 2:
      changed.animations = {rest, rest};
      obstacle.members = kvl::kit::BkwObstacleMembers(changed);
      break;
    default: {
      std::string error;
      // A wad that cannot be read ends the run here, so a half-filled member list never reaches
      // the merge.
      if (!kvl::assets::ReadBkwWad(rest, obstacle.members, error)) return 0;
    }
  }
  // The merge works on a copy, so nothing it does to the members carries over to the next input.
  std::vector<kvl::assets::BkwWadMember> members = terrain;
  kvl::assets::BkwObstacleReport report;
  std::string error;
  kvl::assets::MergeBkwObstacles(members, {obstacle}, nullptr, report, error);
  return 0;
}
