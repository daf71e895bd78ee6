/*
 * Collects a world's files in a GameData and writes them to disk in one go. One mesh holds the
 * flat land and, under its "root" node, a node for each item, while the item's colour goes into a
 * texture of its own. The kit's features are added as ride items before the folder is written, and
 * a last check confirms that the level model arrived.
 */
#include "tests/kit/bkw_scenery_world.h"

#include <fstream>
#include <stdexcept>

#include "host/bkw_content.h"
#include "tests/kit/chunk_file.h"
#include "tests/kit/game_data.h"
#include "tests/kit/ride_items.h"

namespace kvl::kit {

void WriteBkwSceneryWorld(const std::filesystem::path& root, const std::vector<BkwSceneryItem>& items,
                          const std::string& attributes) {
  namespace fs = std::filesystem;
  fs::create_directories(root);
  std::ofstream(root / "converter.txt", std::ios::binary) << "34\n";
  // Every world has its own rides folder; the other two worlds hold nothing else.
  for (const BkwWorld& world : kBkwWorlds) fs::create_directories(root / "data" / "levels" / world.folder / "rides");

  GameData level;
  const std::string folder = std::string("data:levels:") + kBkwSceneryWorld;
  Mesh mesh("Base");
  mesh.Texture({"grass.tga"});
  mesh.HeaderFlags(0x2).Node("root").Land(FlatTerrain(128, 128), false);
  for (size_t i = 0; i < items.size(); ++i) {
    const BkwSceneryItem& item = items[i];
    mesh.Node(item.name, "root", item.at);
    // The node has been added by now, so an item without a box still puts its name and place into
    // the model; only the box and its texture are left out.
    if (item.lo.x == item.hi.x && item.lo.y == item.hi.y && item.lo.z == item.hi.z) continue;
    // Numbered by the item's place in the list, which keeps names unique even when several items
    // share a colour.
    const std::string texture = "bkwitem" + std::to_string(i) + ".tga";
    mesh.Box(item.name, item.lo, item.hi, 1, mesh.Texture({texture}));
    level.Put(folder + ":Terrain:textures:" + texture, Tga(16, 16, 24, true, std::vector<Rgba>(256, item.colour)));
  }
  level.Model(folder + ":Terrain:base.md2", mesh);
  if (!attributes.empty()) level.Put(folder + ":Terrain:Base.map", AttributeMap(128, 128, attributes));
  // The features are a world's own: the kit theme's, as its donor has them.
  for (const KitFeature& f : kKitFeatures) {
    RideItem feature;
    feature.entry = f.entry;
    feature.sam = [id = f.id](SamText& s) {
      s.Set("Info.Id", id);
      s.Set("Info.WhichUIType", 4);
    };
    feature.text = KitFeatureText(f);
    AddRideItem(level, folder + ":Features", feature);
  }
  level.WriteGameFolder(root);
  // Looks for the file by its path on disk, so a model that ended up in another folder fails here
  // and not later in the program's run.
  if (!fs::exists(root / "data" / "levels" / kBkwSceneryWorld / "Terrain" / "base.md2"))
    throw std::runtime_error("kit: the converted world's level model was not written under " + root.string());
}

}  // namespace kvl::kit
