// The converted worlds' island descriptors, as the island builder writes them from the content kit's
// copy of the sibling game, read by the island screen's own descriptor reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/bkw_land/bkw_island_recipes.h"
#include "assets/bkw_land/bkw_islands.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/containers/folder_source.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_theme_islands.h"
#include "host/bkw_content.h"
#include "tests/kit/bkw_islands.h"
#include "tests/support/temp_dir.h"

namespace {

class Lines : public ThemeDescriptorSink {
 public:
  void Island(int index, const std::string& file, const std::string& isle, const std::string& gate,
              const std::u16string& name, float heading, float height) override {
    seen.push_back("island " + std::to_string(index) + " " + file + " " + isle + " " + gate + " " +
                   std::string(name.begin(), name.end()) + " " + std::to_string(heading) + " " +
                   std::to_string(height));
  }
  void FlyingMesh(const std::string&, const std::string&, int, float, float, float, float) override {
    seen.push_back("flying");
  }
  void Lightning(int mask) override { seen.push_back("lightning " + std::to_string(mask)); }
  void Rainy(int rain) override { seen.push_back("rainy " + std::to_string(rain)); }
  void SkyColour(int r, int g, int b) override {
    seen.push_back("sky " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
  }
  std::vector<std::string> seen;
};

TEST(BkwIslandDescriptors, TheIslandScreenReadsAllThree) {
  kvl::test::TempDir dir;
  kvl::kit::BkwIslandCopy().WriteFolder(dir / "copy");
  kvl::assets::BkwDisc disc;
  std::string error;
  disc.source = kvl::assets::OpenFolder((dir / "copy").string(), error);
  ASSERT_TRUE(disc.source) << error;
  kvl::assets::BkwIslandFiles out;
  ASSERT_TRUE(kvl::assets::BuildBkwIslandFiles(disc, out, error, nullptr)) << error;

  const std::vector<std::vector<std::string>> expected = {
      {"island 4 data\\lobby\\arabian ara_isle ara_gate Sultan Sands 0.000000 15.000000", "sky 236 178 120"},
      {"island 5 data\\lobby\\water pol_isle pol_gate Frost Reach 0.000000 15.000000", "lightning 40", "rainy 1",
       "sky 150 190 230"},
      {"island 6 data\\lobby\\science inv_isle inv_gate Realm of Gears 0.000000 15.000000", "sky 90 60 110"},
  };
  const char* const kPrefixes[3] = {"ara", "pol", "inv"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string world = kvl::kBkwIslandWorlds[i];
    const std::vector<uint8_t>& bytes = out.files.at("data/lobby/" + world + ".txt");
    Lines lines;
    ParseThemeDescriptorText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), lines);
    EXPECT_EQ(lines.seen, expected[i]) << world;
    // The island and gate meshes it names are in the island's folder.
    for (const char* mesh : {"_isle", "_gate"}) {
      EXPECT_EQ(out.files.count("data/lobby/" + world + "/" + kPrefixes[i] + mesh + ".md2"), 1u) << mesh;
    }
  }
}

// Each converted world goes by one name: the island signs and the park's gates (the content table),
// the conversion's gate items, the island descriptors and the island screen's Tab hint.
TEST(BkwIslandDescriptors, EachWorldHasOneName) {
  const std::u16string hint(kBkwRingHintToTwo);
  for (size_t i = 0; i < kvl::kBkwWorlds.size(); ++i) {
    const kvl::BkwWorld& world = kvl::kBkwWorlds[i];
    EXPECT_EQ(kvl::assets::kWorlds[i].name, world.folder);
    EXPECT_EQ(kvl::assets::kWorlds[i].title, world.title) << world.folder;
    EXPECT_EQ(std::string(kvl::assets::bkw_island::kRecipes[i].levelFolder), world.folder);
    EXPECT_EQ(std::string(kvl::assets::bkw_island::kRecipes[i].displayName), world.title) << world.folder;
    const std::string title = world.title;
    EXPECT_NE(hint.find(std::u16string(title.begin(), title.end())), std::u16string::npos) << title;
  }
}

}  // namespace
