/*
 * Tests the pass that hides land quads whose picture is fully transparent, and the helpers for
 * pictures, node names, texture folders and shape text. The repair tests build a mesh in memory,
 * give the repair a lookup from texture name to picture bytes, and let it change the mesh in
 * place. The result is read back through ReadGrid or compared with a copy taken beforehand, so a
 * stray change shows as well as a missing one.
 */
#include "assets/bkw_land/bkw_terrain_repair.h"

#include <gtest/gtest.h>

#include <map>

#include "assets/bkw_land/bkw_terrain_grid.h"
#include "tests/kit/models.h"
#include "tests/kit/pictures.h"
#include "tests/support/cancel_points.h"

namespace kvl::assets {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte 2 is the picture type (2 is uncompressed colour) and byte 16 the bits per pixel. Only the
// low bytes of the size are written, so both sides must stay under 256. A 2 x 2 picture takes 18 +
// 16 = 34 bytes, with its alphas at 21, 25, 29 and 33.
Bytes Tga32(uint8_t alpha, int width = 1, int height = 1) {
  Bytes b(18 + 4 * width * height, 0);
  b[2] = 2;
  b[12] = static_cast<uint8_t>(width);
  b[14] = static_cast<uint8_t>(height);
  b[16] = 32;
  for (int p = 0; p < width * height; ++p) b[18 + 4 * p + 3] = alpha;
  return b;
}

TEST(BkwTgaFullyTransparent, OnlyUncompressed32BitPicturesWithoutAlpha) {
  // The altered pictures all start from alpha 0, so a false answer for them comes from the header
  // or the length and not from a visible pixel.
  Bytes rle = Tga32(0);
  rle[2] = 10;
  Bytes bits24 = Tga32(0);
  bits24[16] = 24;
  Bytes shortOne = Tga32(0, 2, 2);
  shortOne.pop_back();
  Bytes withId = Tga32(0);
  withId[0] = 3;  // three bytes of id before the pixel, which now runs past the end
  struct Case {
    const char* what;
    Bytes bytes;
    bool clear;
  };
  for (const Case& c : std::vector<Case>{{"alpha 0", Tga32(0), true},
                                         {"2 x 2 alpha 0", Tga32(0, 2, 2), true},
                                         {"alpha 1", Tga32(1), false},
                                         {"24-bit", bits24, false},
                                         {"run-length", rle, false},
                                         {"one byte short", shortOne, false},
                                         {"id past the pixels", withId, false},
                                         {"empty", Bytes(), false}}) {
    EXPECT_EQ(BkwTgaFullyTransparent(c.bytes), c.clear) << c.what;
  }
}

TEST(NodeNames, SitePropsCrewAndMarkers) {
  for (const char* name : {"Hoarding2", "shovel", "unnamed camera 3", "SPRK_01", "PLANKS"}) {
    EXPECT_TRUE(IsSiteProp(name)) << name;
  }
  for (const char* name : {"sho", "plan", ""}) EXPECT_FALSE(IsSiteProp(name)) << name;
  // Crew names match more tightly than site props: "boy" needs a space behind it, while "tent"
  // must be the whole name.
  for (const char* name : {"Boy 1", "girl 2", "TentBase", "tent"}) EXPECT_TRUE(IsCrew(name)) << name;
  for (const char* name : {"boy", "boy1", "tents", "tent base"}) EXPECT_FALSE(IsCrew(name)) << name;
  for (const char* name : {"Unbuildable01", "nonbuildable"}) EXPECT_TRUE(IsMarker(name)) << name;
  EXPECT_FALSE(IsMarker("unbuildabl"));
}

TEST(TextureFolders, IndexesTheTwoFoldersFirstNameWins) {
  const std::vector<BkwWadMember> members = {
      {"Textures/Grass.TGA", {}}, {"stexture/qickload.txt", {}}, {"textures/sub/deep.tga", {}},
      {"loose.tga", {}},          {"TEXTURES/grass.tga", {}},    {"stexture/Rock.tga", {}},
  };
  const TextureFolderIndex index = TextureFolders(members);
  // Keys are lower-cased file names and values are positions in the member list. Members 0 and 4
  // both give "grass.tga", and 0 stays. Files in a subfolder, outside both folders or without a
  // picture's ending are left out.
  EXPECT_EQ(index[0], (std::map<std::string, size_t>{{"grass.tga", 0}}));
  EXPECT_EQ(index[1], (std::map<std::string, size_t>{{"rock.tga", 5}}));
}

TEST(ShapeRows, ReadsTheBlockOrNothing) {
  std::vector<std::string> rows = {"kept"};
  // The heading may be padded, the closing dashes may be fewer than the opening ones, an empty row
  // counts, and a row loses its carriage return.
  EXPECT_TRUE(ShapeRows("x 1\n   Info.Shape  \n---\nXX\n\nXX\r\n--\nafter\n", "Info.Shape", rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"XX", "", "XX"}));
  rows = {"kept"};
  EXPECT_FALSE(ShapeRows("Info.Shape\n---\nXX\n", "Info.Shape", rows));
  EXPECT_FALSE(ShapeRows("Info.Shape\nXX\n---\n", "Info.Shape", rows));
  EXPECT_FALSE(ShapeRows("Info.Shape\n---\n---\n", "Info.Shape", rows));
  // Set afresh because the failures above make no promise about the rows; only a missing heading
  // is checked to leave them alone.
  rows = {"kept"};
  EXPECT_FALSE(ShapeRows("Obstacle.AfterShape\n---\nX\n---\n", "Info.Shape", rows));
  EXPECT_EQ(rows, std::vector<std::string>{"kept"});
}

// Four quads: textures clear, grass, clear, out of range; the third already hidden.
Bytes RepairTerrain() {
  kit::Mesh mesh("base");
  mesh.Texture({"glass.tga"});
  mesh.Texture({"grass.tga"});
  mesh.Node("Base");
  kit::Terrain land;
  land.across = 4;
  land.down = 1;
  land.quadTextures = {0, 1, 0, 7};
  // Bit 0 hides a quad. The 4 in quads 0 and 2 is another bit, which has to survive the repair.
  land.quadFlags = {4, 0, 5, 0};
  mesh.Land(land, false).HeaderFlags(2);
  return mesh.Bytes();
}

TEST(RepairBkwTerrain, HidesQuadsWithClearTexturesOnly) {
  Bytes bytes = RepairTerrain();
  const Bytes before = bytes;
  const BkwPictureLookup lookup = [](const std::string& name) -> std::optional<Bytes> {
    if (name == "glass.tga") return Tga32(0);
    if (name == "grass.tga") return Tga32(255);
    return std::nullopt;
  };
  BkwTerrainReport report;
  std::string error;
  ASSERT_TRUE(RepairBkwTerrain(bytes, lookup, report, error)) << error;
  // Quads 0 and 2 both use the clear texture, but quad 2 was hidden already and is not counted.
  EXPECT_EQ(report.hiddenQuads, 1);
  EXPECT_EQ(report.clearTextures, std::vector<std::string>{"glass.tga"});
  Grid grid;
  ASSERT_TRUE(ReadGrid(bytes, grid, error));
  // A quad is two little-endian 16-bit words: word 0 holds the flags, word 1 the texture.
  auto word = [&](const Bytes& b, uint32_t q, int k) {
    const size_t at = grid.quadsOffset + 4 * q + 2 * k;
    return b[at] | (b[at + 1] << 8);
  };
  EXPECT_EQ(word(bytes, 0, 0), 5);  // hidden, its other bit kept
  EXPECT_EQ(word(bytes, 1, 0), 0);
  EXPECT_EQ(word(bytes, 3, 0), 0);  // texture 7 of 2 is left alone
  for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(word(bytes, q, 1), word(before, q, 1));
  // Putting back the one byte that may differ lets the whole mesh be compared at once.
  bytes[grid.quadsOffset] = before[grid.quadsOffset];
  EXPECT_EQ(bytes, before);  // nothing else moved
}

// The conversion's cancel reaches the repair of a large land: set at the repair's first cancel point,
// the repair stops there with "cancelled" and looks no further.
TEST(RepairBkwTerrain, StopsAtACancel) {
  kit::Mesh mesh("base");
  mesh.Texture({"glass.tga"});
  mesh.Node("Base");
  kit::Terrain land;
  land.across = 128;
  land.down = 128;
  land.quadTextures.assign(128 * 128, 0);
  land.quadFlags.assign(128 * 128, 0);
  mesh.Land(land, false).HeaderFlags(2);
  Bytes bytes = mesh.Bytes();
  std::atomic<bool> cancel{false};
  int points = 0;
  kvl::test::AtCancelPoints hold([&] {
    ++points;
    cancel = true;
  });
  BkwTerrainReport report;
  std::string error;
  EXPECT_FALSE(RepairBkwTerrain(bytes, [](const std::string&) { return std::optional<Bytes>(Tga32(0)); }, report,
                                error, &cancel));
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(points, 1);
  // Every quad here is clear, so a repair that ran on would have hidden some.
  EXPECT_EQ(report.hiddenQuads, 0);
}

TEST(RepairBkwTerrain, LeavesAMeshWithoutHeightFieldAndReportsReadErrors) {
  kit::Mesh mesh("rock");
  mesh.Texture({"glass.tga"});
  mesh.Node("rock").Box("rock", {0, 0, 0}, {1, 1, 1}, 1, 0);
  Bytes bytes = mesh.Bytes();
  const Bytes before = bytes;
  BkwTerrainReport report;
  // A stale count, which the call must reset even when there is no land to repair.
  report.hiddenQuads = 9;
  std::string error;
  EXPECT_TRUE(RepairBkwTerrain(bytes, [](const std::string&) { return std::optional<Bytes>(Tga32(0)); }, report, error));
  EXPECT_EQ(bytes, before);
  EXPECT_EQ(report.hiddenQuads, 0);

  Bytes broken(10, 0);
  // The null lookup is never called, since the mesh is refused before a picture is needed.
  EXPECT_FALSE(RepairBkwTerrain(broken, nullptr, report, error));
  EXPECT_EQ(error, "not an V3E2 mesh");
}

}  // namespace
}  // namespace kvl::assets
