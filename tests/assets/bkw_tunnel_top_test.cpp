// A tunnel's walkable top: found on a shut tunnel's "tunneltop" node and written as a node named by the
// descriptor the game reads.
#include <gtest/gtest.h>

#include "assets/bkw_obstacle_merge.h"
#include "game/bkw_scenery.h"
#include "game/save/bkw_shut_cells.h"
#include "tests/assets/bkw_obstacle_fixture.h"

namespace kvl::assets {
namespace {

using namespace kvl::assets::test;

struct Top {
  const char* what;
  float x0, z0, x1, z1;  // the top's rectangle in world units (quads of 1 from the origin)
  float y0, y1;          // its height at x0 and at x1
  int32_t id = 3703;
  float land = 0;        // the land's height everywhere
  std::vector<std::string> after = {"....", ".,,.", "...."};
  std::string descriptor;  // empty: no top taken
};

// A tunnel at OffX 9, OffY 19 whose after shape (4 x 3) leaves walkways where its top lies; cleared by
// two animations that move nothing, so shut until its land is bought.
Merged MergeTunnel(const Top& top) {
  kit::Mesh mesh("tunnel");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("tunnel");
  mesh.Node("TunnelTop", "tunnel")
      .Quad("TunnelTop", {top.x0, top.y0, top.z0}, {top.x0, top.y0, top.z1}, {top.x1, top.y1, top.z1},
            {top.x1, top.y1, top.z0}, t);
  kit::BkwKitObstacle tunnel;
  tunnel.stem = "tunnel";
  tunnel.settings.id = top.id;
  tunnel.settings.offX = 9;
  tunnel.settings.offY = 19;
  tunnel.settings.shape = {"XXXX", "XXXX", "XXXX"};
  tunnel.settings.afterShape = top.after;
  tunnel.mesh = mesh.Bytes();
  tunnel.animations = {kit::AnimationFile(mesh, {}), kit::AnimationFile(mesh, {})};
  tunnel.textures = {{"textures/rock.tga", Pixel(7, 255)}};
  kit::Terrain land = Land(32);
  land.heights.assign(33 * 33, top.land);
  Merged m;
  m.terrain = TerrainWad(land);
  m.ok = MergeBkwObstacles(m.terrain, {Obstacle(tunnel)}, nullptr, m.report, m.error);
  return m;
}

TEST(TunnelTop, FoundGrownAndNamed) {
  // Ten columns and nine rows; the last eight rows (map rows 19 to 26) walkways from column 10 on.
  std::vector<std::string> wide(9, ".,,,,,,,,,");
  wide[0] = "..........";
  const std::vector<Top> cases = {
      {"two cells", 10, 20, 12, 21, 5.2f, 5.2f, 3703, 0, {"....", ".,,.", "...."},
       "bkwtop 9 19 4 3 10 20 2 1 5.25 3 3"},
      {"a level step east", 10, 20, 12, 21, 5.2f, 5.2f, 3703, 5, {"....", ".,,.", "...."},
       "bkwtop 9 19 4 3 10 20 3 1 5.25 3 7"},
      {"spans 0.49", 10, 20, 12, 21, 5.2f, 5.69f, 3703, 0, {"....", ".,,.", "...."},
       "bkwtop 9 19 4 3 10 20 2 1 5.74 3 3"},
      {"spans 0.5", 10, 20, 12, 21, 5.2f, 5.7f, 3703, 0, {"....", ".,,.", "...."}, ""},
      {"not a tunnel", 10, 20, 12, 21, 5.2f, 5.2f, 3702, 0, {"....", ".,,.", "...."}, ""},
      {"8 x 8", 10, 19, 18, 27, 5.2f, 5.2f, 3703, 0, wide, "bkwtop 9 19 10 9 10 19 8 8 5.25 ffffffffffffffff "
                                                          "ffffffffffffffff"},
      {"9 x 8", 10, 19, 19, 27, 5.2f, 5.2f, 3703, 0, wide, ""},
  };
  for (const Top& c : cases) {
    const Merged m = MergeTunnel(c);
    ASSERT_TRUE(m.ok) << c.what << ": " << m.error;
    const BkwObstacleResult& r = m.report.results.at(0);
    EXPECT_EQ(r.state, "cleared") << c.what;
    if (c.descriptor.empty()) {
      EXPECT_TRUE(HasNode(m.terrain, "TunnelTop")) << c.what;
      continue;
    }
    EXPECT_FALSE(HasNode(m.terrain, "TunnelTop")) << c.what;
    ASSERT_TRUE(HasNode(m.terrain, c.descriptor)) << c.what;
    EXPECT_EQ(r.shutNodes, 1) << c.what;
    kvl::BkwTunnelTopDescriptor top;
    EXPECT_TRUE(kvl::BkwReadTop(c.descriptor.c_str() + 7, 32, 32, top)) << c.what;
    kvl::BkwTopDescriptor saved;
    EXPECT_TRUE(kvl::ParseBkwTop(c.descriptor.c_str() + 7, &saved)) << c.what;
  }
}

}  // namespace
}  // namespace kvl::assets
