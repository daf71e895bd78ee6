// The walkway cells the merge marks in "base.map", read by the game's own attribute-map reader.
#include <gtest/gtest.h>

#include <memory>

#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "tests/assets/bkw_land/bkw_obstacle_fixture.h"
#include "tests/kit/map_files.h"
#include "tests/kit/sam_text.h"

namespace kvl::assets {
namespace {

using namespace kvl::assets::test;

TEST(WalkwayMap, TheGameReadsTheMarkedCell) {
  // A shut rock: the after shape "X," leaves the walkway (3, 2) once its land is bought.
  const kit::Mesh mesh = BoxMesh({2, 0, 2}, {3, 1, 3});
  kit::BkwKitObstacle rock = Rock();
  rock.mesh = mesh.Bytes();
  rock.animations = {kit::AnimationFile(mesh, {}), kit::AnimationFile(mesh, {})};
  rock.settings.afterShape = {"X,"};
  std::vector<BkwWadMember> terrain = TerrainWad();
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(MergeBkwObstacles(terrain, {Obstacle(rock)}, nullptr, report, error)) << error;
  const Bytes& map = Member(terrain, "base.map").bytes;

  kit::SamText text;
  std::string balance = kit::MapBalance::Standard().Write(text).Render();
  ASSERT_EQ(gMainBalance.Parse("walkway map balance", balance.data(), LOAD_REPLACE), 1);
  auto world = std::make_unique<CMap>();
  world->Init();
  // The "MAP " chunk's data begins behind the file's head and the chunk's own eight bytes.
  const uint32_t size = map[40] | (map[41] << 8) | (map[42] << 16) | (uint32_t{map[43]} << 24);
  CMapChunkHandler(world.get()).ParseChunk(map.data() + 44, size);
  EXPECT_EQ(world->GetMapCell(3, 2)->mStatusFlags, 128);
  EXPECT_EQ(world->GetMapCell(2, 3)->mStatusFlags, 0);
  EXPECT_EQ(world->GetMapCell(2, 2)->mStatusFlags, 0);
}

}  // namespace
}  // namespace kvl::assets
