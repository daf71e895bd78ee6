#include "tests/kit/level_ground.h"

#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/models.h"

namespace kvl::kit {

Rgba KitGrassColour(int k) { return k ? Rgba{40, 120, 30, 255} : Rgba{70, 160, 50, 255}; }

void AddKitLevelGround(GameData& data) {
  Mesh mesh("Base");
  mesh.Texture({"grass.tga"});
  mesh.HeaderFlags(0x2).Node("root").Land(FlatTerrain(128, 128), false);
  data.Model("data:levels:jungle:Terrain:base.md2", mesh);
  std::vector<Rgba> grass;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) grass.push_back(KitGrassColour(((x / 4) + (y / 4)) % 2));
  data.Put("data:levels:jungle:Terrain:textures:grass.tga", Tga(16, 16, 24, true, grass));
  // The game's own spelling of the folder is "Data"; the kit keeps every path under "data".
  for (auto& [path, bytes] : DynamicTextures()) data.Put("d" + path.substr(1), bytes);
}

}  // namespace kvl::kit
