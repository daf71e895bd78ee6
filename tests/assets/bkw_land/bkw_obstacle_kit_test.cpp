// The content kit's obstacle wads and lake-ride settings, read back by the program's own readers.
#include <gtest/gtest.h>

#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_copy/bkw_wad.h"
#include "assets/bkw_land/bkw_terrain_repair.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "tests/kit/bkw_obstacles.h"

namespace kvl::assets {
namespace {

// The wad must hold six members: the settings, the mesh, two animations and two textures, each
// filled with a different byte, so that two members mixed up cannot compare equal.
TEST(KitBkwObstacles, TheWadAndItsSettingsRead) {
  kit::BkwKitObstacle gate;
  gate.stem = "gate";
  gate.settings.id = 3702;
  gate.settings.offX = -1;
  gate.settings.offY = 12;
  gate.settings.replaceWithId = 9;
  gate.settings.opensByItself = true;
  gate.settings.shape = {"XXX", "H.@"};
  gate.settings.afterShape = {"X,X"};
  gate.mesh = {1, 2, 3};
  gate.animations = {{4}, {5}};
  gate.textures = {{"textures/a.tga", {6}}, {"stexture/b.tga", {7}}};
  std::vector<BkwWadMember> members;
  std::string error;
  ASSERT_TRUE(ReadBkwWad(kit::BkwObstacleWad(gate), members, error)) << error;
  std::map<std::string, std::vector<uint8_t>> byName;
  // Members with one name would fall together here and lower the count below. That count has to
  // come before the lookups, since operator[] adds an empty entry for a name that is missing.
  for (const BkwWadMember& m : members) byName[m.name] = m.bytes;
  EXPECT_EQ(byName.size(), 6u);
  EXPECT_EQ(byName["gate.md2"], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(byName["gatem2.md2"], std::vector<uint8_t>{5});
  EXPECT_EQ(byName["stexture/b.tga"], std::vector<uint8_t>{7});
  const std::string text(byName["gate.sam"].begin(), byName["gate.sam"].end());
  struct Field {
    const char* name;
    const char* field;
    int32_t value;
  };
  for (const Field& f : std::vector<Field>{{"Info", "IsObstacle", 1},
                                           {"Info", "Id", 3702},
                                           {"Obstacle", "ShapeOffsetX", -1},
                                           {"Obstacle", "ShapeOffsetY", 12},
                                           {"Obstacle", "ReplaceWithID", 9},
                                           {"Obstacle", "OpenedAutomaticly", 1}}) {
    // None of the expected values is 0, so a read that leaves value untouched cannot pass.
    int32_t value = 0;
    EXPECT_TRUE(BkwSamInteger(text, f.name, f.field, value)) << f.field;
    EXPECT_EQ(value, f.value) << f.field;
  }
  std::vector<std::string> rows;
  ASSERT_TRUE(ShapeRows(text, "Info.Shape", rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"XXX", "H.@"}));
  // rows still holds the two rows of the first read, so ShapeRows has to replace what it is given:
  // appending would leave three rows here.
  ASSERT_TRUE(ShapeRows(text, "Obstacle.AfterShape", rows));
  EXPECT_EQ(rows, std::vector<std::string>{"X,X"});
}

// A circle is written as X, Y, Rad and a buoy as X, Y; SamIndexed groups the fields by the number
// in their key, counted from 0. The -5 checks that a sign survives the text.
TEST(KitBkwObstacles, BumperCirclesAndBuoysRead) {
  const std::string text = kit::BkwBumperSam({{125, 39, 20}, {-5, 7, 1}}, {{3, 4}});
  const auto circles = SamIndexed(text, "ColObjects");
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles.at(0).at("X"), 125);
  EXPECT_EQ(circles.at(1).at("X"), -5);
  EXPECT_EQ(circles.at(1).at("Rad"), 1);
  const auto buoys = SamIndexed(text, "Buoys");
  ASSERT_EQ(buoys.size(), 1u);
  EXPECT_EQ(buoys.at(0).at("Y"), 4);
}

}  // namespace
}  // namespace kvl::assets
