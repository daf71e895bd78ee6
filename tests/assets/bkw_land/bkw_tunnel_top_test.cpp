// A tunnel's walkable top: found on a shut tunnel's "tunneltop" node and written as a node named by the
// descriptor the game reads.
#include <gtest/gtest.h>

#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "game/save/bkw_shut_cells.h"
#include "game/view/bkw_scenery.h"
#include "tests/assets/bkw_land/bkw_obstacle_fixture.h"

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
  int32_t offX = 9;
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
  tunnel.settings.offX = top.offX;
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
      // A top reaching left of the land would name cells the game has not; it stays an ordinary node.
      {"left of the land", -1, 20, 1, 21, 5.2f, 5.2f, 3703, 0, {"....", ",,..", "...."}, "", -1},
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

// A 4 x 4 top over (10, 20) with one walkway cell: its hidden cells take the most common texture of its
// shown cells, and a hidden cell beside it that the tunnel's deck covers at the top's level joins it.
TEST(TunnelTop, GrowsOverCoveredHiddenCellsAndFillsThemWithItsTexture) {
  kit::Mesh mesh("tunnel");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("tunnel");
  mesh.Node("tunneltop", "tunnel").Quad("tunneltop", {10, 5.2f, 20}, {10, 5.2f, 24}, {14, 5.2f, 24}, {14, 5.2f, 20}, t);
  mesh.Node("deck", "tunnel").Quad("deck", {14, 5.15f, 21}, {14, 5.15f, 22}, {15, 5.15f, 22}, {15, 5.15f, 21}, t);
  kit::BkwKitObstacle tunnel;
  tunnel.stem = "tunnel";
  tunnel.settings.id = 3703;
  tunnel.settings.offX = 9;
  tunnel.settings.offY = 19;
  tunnel.settings.shape = {"XXXXXX"};
  // Map rows 24 down to 19; the walkway at (10, 20).
  tunnel.settings.afterShape = {"......", "......", "......", "......", ".,....", "......"};
  tunnel.mesh = mesh.Bytes();
  tunnel.animations = {kit::AnimationFile(mesh, {}), kit::AnimationFile(mesh, {})};

  kit::Terrain land = Land(32);
  land.quadFlags.assign(32 * 32, 0);
  land.quadTextures.assign(32 * 32, 0);
  auto quad = [](int c, int r) { return static_cast<size_t>(r * 32 + c); };
  for (auto [c, r] : {std::pair{12, 22}, {13, 23}, {14, 21}}) land.quadFlags[quad(c, r)] = 1;
  // The 13 shown cells of the top: five of texture 7, five of 2, three of 9. 2 and 7 tie; 2 is lower.
  const std::vector<uint16_t> shown = {7, 7, 7, 7, 7, 2, 2, 2, 2, 2, 9, 9, 9};
  size_t next = 0;
  for (int r = 20; r < 24; ++r) {
    for (int c = 10; c < 14; ++c) {
      if (land.quadFlags[quad(c, r)] || (c == 10 && r == 20)) continue;
      land.quadTextures[quad(c, r)] = shown.at(next++);
    }
  }
  std::vector<std::string> textures;
  for (int k = 0; k < 10; ++k) textures.push_back("ground" + std::to_string(k) + ".tga");
  std::vector<BkwWadMember> terrain = TerrainWad(land);
  terrain[0].bytes = TerrainMesh(land, textures);
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(MergeBkwObstacles(terrain, {Obstacle(tunnel)}, nullptr, report, error)) << error;

  // The rectangle grew to 5 x 4; hidden: (10, 20), (12, 22), (13, 23), (14, 21).
  const std::string descriptor = "bkwtop 9 19 6 6 10 20 5 4 5.25 41201 7bfef";
  EXPECT_TRUE(HasNode(terrain, descriptor));
  kvl::BkwTunnelTopDescriptor top;
  EXPECT_TRUE(kvl::BkwReadTop(descriptor.c_str() + 7, 32, 32, top));
  const Bytes& bytes = Member(terrain, "base.md2").bytes;
  Grid grid;
  ASSERT_TRUE(ReadGrid(bytes, grid, error));
  auto texture = [&](int c, int r) { return bytes[grid.quadsOffset + 4 * quad(c, r) + 2]; };
  EXPECT_EQ(texture(12, 22), 2);
  EXPECT_EQ(texture(13, 23), 2);
  EXPECT_EQ(texture(14, 21), 2);
  EXPECT_EQ(texture(11, 20), 7);  // shown cells keep theirs
  EXPECT_EQ(texture(10, 20), 0);  // the walkway lies under the top's own node
}

}  // namespace
}  // namespace kvl::assets
