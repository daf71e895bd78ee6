#include "tests/kit/level_ground.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/kit/chunk_file.h"
#include "tests/kit/game_data.h"
#include "tests/kit/ground_sky.h"
#include "tests/kit/models.h"
#include "tests/kit/texture_table.h"

namespace kvl::kit {

Rgba KitGrassColour(int k) { return k ? Rgba{40, 120, 30, 255} : Rgba{70, 160, 50, 255}; }

namespace {

void PutTerrain(GameData& data, const Terrain& terrain, const std::string& level = "jungle",
                const std::string& bareNode = {}, bool gridMarked = true) {
  Mesh mesh("Base");
  const uint16_t grass = mesh.Texture({"grass.tga"});
  if (gridMarked) mesh.HeaderFlags(0x2);
  mesh.Node("root").Land(terrain, false);
  if (!bareNode.empty()) mesh.Node(bareNode, "root");
  // The engine leaves the grid's hidden cells undrawn: a level covers them with ground of its own,
  // a node of the terrain model, one grass quad per hidden cell (the grid's corners, turned the
  // grid's way), which the park's darkening then dims like any land outside the park.
  bool hidden = false;
  for (uint16_t flags : terrain.quadFlags) hidden = hidden || (flags & 0x1);
  if (hidden) {
    mesh.Node("outside", "root");
    for (uint32_t r = 0; r < terrain.down; ++r)
      for (uint32_t c = 0; c < terrain.across; ++c) {
        if (!(terrain.quadFlags[r * terrain.across + c] & 0x1)) continue;
        const float x0 = terrain.originX + c * terrain.quadSize, x1 = x0 + terrain.quadSize;
        const float z0 = terrain.originZ + r * terrain.quadSize, z1 = z0 + terrain.quadSize;
        const auto h = [&](uint32_t cc, uint32_t rr) {
          return terrain.heights.empty() ? 0.0f : terrain.heights[rr * (terrain.across + 1) + cc];
        };
        mesh.Quad("outside", {x0, h(c, r), z0}, {x0, h(c, r + 1), z1}, {x1, h(c + 1, r + 1), z1},
                  {x1, h(c + 1, r), z0}, grass);
      }
  }
  data.Model("data:levels:" + level + ":Terrain:base.md2", mesh);
}

}  // namespace

void AddKitLevelGround(GameData& data) {
  PutTerrain(data, FlatTerrain(128, 128));
  std::vector<Rgba> grass;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) grass.push_back(KitGrassColour(((x / 4) + (y / 4)) % 2));
  data.Put("data:levels:jungle:Terrain:textures:grass.tga", Tga(16, 16, 24, true, grass));
  // The level's landscape, beside its terrain model, from which the game makes the procedural ground
  // when the detail settings (or the launcher's "Ground detail") ask for it: flat colours that no
  // stored texture of the kit has.
  data.Put("data:levels:jungle:Terrain:base.lnd", Landscape(PlainLandscape(128, 128)));
  // The game's own spelling of the folder is "Data"; the kit keeps every path under "data".
  for (auto& [path, bytes] : DynamicTextures()) data.Put("d" + path.substr(1), bytes);
}

Rgba KitPathColour() { return {210, 180, 120, 255}; }
Rgba KitQueueColour() { return {190, 70, 70, 255}; }

void AddKitPathTextures(GameData& data) {
  data.TextureTable("data:levels:jungle:Terrain:jungle.tct",
                    TextureTable().Group("PathTex").Item(0, "path.tga").Group("QueueTex").Item(0, "queue.tga"));
  data.Put("data:levels:jungle:Terrain:PathTex:path.tga", Tga(16, 16, 24, true, std::vector<Rgba>(256, KitPathColour())));
  data.Put("data:levels:jungle:Terrain:QueueTex:queue.tga",
           Tga(16, 16, 24, true, std::vector<Rgba>(256, KitQueueColour())));
}

namespace {

constexpr int kEdge = 128;

Terrain RoadsideTerrain() {
  Terrain terrain = FlatTerrain(kEdge, kEdge);
  terrain.quadFlags.assign(size_t{kEdge} * kEdge, 0);
  for (int y = 0; y < kKitGatesRow; ++y)
    for (int x = 0; x < kEdge; ++x) terrain.quadFlags[size_t(y) * kEdge + x] = 0x1;  // not buildable
  return terrain;
}

}  // namespace

void AddKitRoadside(GameData& data) {
  Terrain terrain = RoadsideTerrain();
  // The level's attribute bytes, a row of the file along the map's x: 0x80 makes ground off the
  // terrain walkable.
  std::string attributes(size_t{kEdge} * kEdge, '\0');
  for (int y = 0; y < kKitGatesRow; ++y)
    for (int x = kKitRoadFirstX; x <= kKitRoadLastX; ++x)
      if (y >= kKitRoadFirstY) attributes[size_t(x) * kEdge + y] = '\x80';
  PutTerrain(data, terrain);
  data.Put("data:levels:jungle:Terrain:Base.map", AttributeMap(kEdge, kEdge, attributes));
}

void AddKitConvertedRoadside(GameData& data, const std::string& level, int x0, int y0, int x1, int y1,
                             const std::string& tunnelTop, const std::vector<std::pair<int, int>>& route) {
  Terrain terrain = FlatTerrain(kEdge, kEdge);
  terrain.quadFlags.assign(size_t{kEdge} * kEdge, 0);
  std::string attributes(size_t{kEdge} * kEdge, '\0');
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      const bool walkway = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      if (y >= kKitGatesRow && !walkway) continue;
      terrain.quadFlags[size_t(y) * kEdge + x] = 0x1;  // not buildable
      if (walkway)
        attributes[size_t(x) * kEdge + y] = '\x80';
      else if (x >= kKitRoadFirstX && x <= kKitRoadLastX && y >= kKitRoadFirstY)
        attributes[size_t(x) * kEdge + y] = '\x90';
    }
  for (const auto& [x, y] : route) attributes[size_t(x) * kEdge + y] = '\x80';
  PutTerrain(data, terrain, level, tunnelTop);
  data.Put("data:levels:" + level + ":Terrain:Base.map", AttributeMap(kEdge, kEdge, attributes));
}

void AddKitUnmarkedGround(GameData& data) { PutTerrain(data, FlatTerrain(128, 128), "jungle", {}, false); }

void AddKitRaisedGround(GameData& data, const KitRaise& raise) {
  if (raise.firstX < 0 || raise.firstY < 0 || raise.lastX > kEdge || raise.lastY > kEdge)
    throw std::invalid_argument("kit: raised ground outside the terrain's corners");
  Terrain terrain = RoadsideTerrain();
  for (int r = raise.firstY; r <= raise.lastY; ++r)
    for (int c = raise.firstX; c <= raise.lastX; ++c) terrain.heights[size_t(r) * (kEdge + 1) + c] = raise.height;
  PutTerrain(data, terrain);
}

}  // namespace kvl::kit
