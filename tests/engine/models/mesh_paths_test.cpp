// Texture folders of models, the terrain texture merge, single terrain cells and node gamuts.
#include "engine/models/mesh_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/arena.h"

namespace {

// A table item over an arena copy of its name, as the level loader makes it.
sExtraTextureItem Item(int32_t number, const char* name) {
  char* copy = static_cast<char*>(kvl::ArenaAllocZeroed(std::strlen(name) + 1));
  std::strcpy(copy, name);
  return {number, kvl::ArenaOffset(copy), 0, {0, 0}};
}

// Folders are given with and without a closing colon on purpose: "textures:" and then "textures"
// mean the same folder.
TEST(MeshPaths, FoldersEndInOneColonAndUnchangedOnesKeepTheirString) {
  ASSERT_EQ(SetNewMeshPaths("data:rides:", "meshes", "textures:", nullptr), 1);
  EXPECT_STREQ(GetMeshPath(), "data:rides:meshes:");
  EXPECT_STREQ(GetTexturePath(), "data:rides:textures:");
  EXPECT_EQ(GetSharedPath(), nullptr);
  const char* textures = GetTexturePath();
  ASSERT_EQ(SetNewMeshPaths("data:rides:", nullptr, "textures", "sharetex"), 1);
  // Compares pointers, not text: a folder that comes out unchanged keeps its old allocation, so
  // pointers held elsewhere stay valid.
  EXPECT_EQ(GetTexturePath(), textures);
  EXPECT_EQ(GetMeshPath(), nullptr);
  EXPECT_STREQ(GetSharedPath(), "data:rides:sharetex:");
  // Folders given as null take no place in the table, so only texture and shared count.
  EXPECT_EQ(GetPathCount(), 2);
  const std::string longFolder(1100, 'x');
  EXPECT_EQ(SetNewMeshPaths("", nullptr, longFolder.c_str(), nullptr), 0);
  // Set to something other than 0 so that the check below can show that DestroyPathAllocs resets
  // the index too.
  SetFileAccessIndex(2);
  DestroyPathAllocs();
  EXPECT_EQ(GetPathCount(), 0);
  EXPECT_EQ(GetFileAccessIndex(), 0);
  EXPECT_EQ(GetTexturePath(), nullptr);
}

TEST(MeshPaths, ACaseBlindMergeRenumbersFacesAndCells) {
  sExtraTextureItem grass[] = {Item(0, "Grass.tga"), Item(1, "mud.tga")};
  sExtraTextureItem rock[] = {Item(0, "rock.tga")};
  sExtraTextureTable table = {};
  table.groupCount = 2;
  table.groups[0] = {"Grass", 2, grass};
  table.groups[1] = {"Rock", 1, rock};
  const char* names[] = {"wall.tga", "ROCK.TGA", "grass.TGA", "roof.tga"};
  int32_t map[4];
  // A negative entry is a kept texture, -1 minus its new number: wall is -1 and roof -2. A
  // positive one is the matching item, counted from 1 across all groups: grass 1, mud 2, rock 3.
  const int32_t kept = BuildTextureMap(names, 4, &table, map);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(std::vector<int32_t>(map, map + 4), (std::vector<int32_t>{-1, 3, 1, -2}));
  // Kept textures first, then one per item.
  struct Case {
    int32_t old, now;
  } cases[] = {{0, 0}, {3, 1}, {2, 2}, {1, 4}};
  // A kept texture becomes -map - 1, so roof's -2 gives 1. A replaced one becomes kept + map - 1,
  // so rock's 3 gives 2 + 3 - 1 = 4.
  for (const Case& c : cases) EXPECT_EQ(RenumberTexture(c.old, map, kept), c.now) << c.old;
  EXPECT_EQ(grass[0].texture, 2);
  EXPECT_EQ(grass[1].texture, 3);
  EXPECT_EQ(rock[0].texture, 4);
}

TEST(MeshPaths, SingleCellsTakeTheirTextureAndTurn) {
  sExtraTextureItem items[] = {Item(0, "a"), Item(1, "b"), Item(2, "c")};
  // Starting at 10 keeps texture numbers apart from item positions, so a mix-up of the two would
  // show.
  for (int i = 0; i < 3; ++i) items[i].texture = static_cast<int16_t>(10 + i);
  sExtraTextureTable table = {};
  table.groupCount = 1;
  table.groups[0] = {"G", 3, items};
  std::vector<uint16_t> cells(2 * 4 * 4, 0), saved(2 * 4 * 4, 0);
  saved[2 * 5] = 0x0028;
  saved[2 * 5 + 1] = 77;
  SHFieldCells field = {4, 4, cells.data(), saved.data()};
  struct Case {
    int32_t group, texture, turn;
    uint16_t flagsIn, flags, index;
  } cases[] = {
      {1, 4, 180, 0x0069, 0x0190, 11},  // 180 degrees: 0x190, turn and protection bits cleared
      {0, 2, 90, 0x0000, 0x01A0, 12},   // group 0 counts as 1
      {2, 0, 270, 0x0000, 0x0188, 10},  // groups wrap
      {0, 8, 0, 0x0080, 0x0101, 0},     // the game's own cell mark
  };
  for (const Case& c : cases) {
    cells[2 * 5] = c.flagsIn;
    cells[2 * 5 + 1] = 0;
    // Textures wrap within their group: 4 in a group of three is item 1, hence 11. With one group,
    // group 2 wraps round to it as well. Texture 8 is the exception: it is not wrapped to item 2,
    // and the index stays 0.
    SetHeightfieldTexture(field, &table, 1, 1, c.group, c.texture, c.turn, false);
    EXPECT_EQ(cells[2 * 5], c.flags) << c.group << "/" << c.texture;
    EXPECT_EQ(cells[2 * 5 + 1], c.index) << c.group << "/" << c.texture;
  }
  // The last argument takes the texture from the saved cell, so 55 is not used and the index is
  // 77. The flags become 0x0100, not the saved 0x0028.
  SetHeightfieldTexture(field, &table, 1, 1, 0, 55, 0, true);  // back to the saved cell
  EXPECT_EQ(cells[2 * 5], 0x0100);
  EXPECT_EQ(cells[2 * 5 + 1], 77);
  // Positions run from 0 to 3 on both axes, so 4 is just past the end.
  SetHeightfieldTexture(field, &table, 4, 1, 1, 1, 0, false);  // outside: nothing
  cells[2 * 5] = 0x0010;
  CorrectOrientationFlagsForDiffProceduralMode(field, 0);
  EXPECT_EQ(cells[2 * 5], 0x0028);
  // Works on what the call before it left, so the order matters: 0x0010 turns into 0x0028, and
  // that into 0.
  CorrectOrientationFlagsForDiffProceduralMode(field, 1);
  EXPECT_EQ(cells[2 * 5], 0x0000);
}

TEST(MeshPaths, NodeGamutsCoverTheirCellsAndMarkBoxesOutsideTheTerrain) {
  struct Case {
    float minX, minZ, maxX, maxZ;
    uint32_t gamut;
    bool outside;
  } cases[] = {
      {-0.5f, 1.0f, 2.0f, 3.2f, 0xFF020104u, true},  // x0 -1
      {1.0f, 1.0f, 2.5f, 3.0f, 0x01030103u, false},
      {1.0f, 1.0f, 500.0f, 3.0f, 0x017F0103u, true},  // corners stay inside a signed byte
  };
  for (const Case& c : cases) {
    const float lo[3] = {c.minX, 0, c.minZ}, hi[3] = {c.maxX, 1, c.maxZ};
    uint32_t flags = 0, gamut = 0;
    // The origin is 0, cells are one unit and the land is 16 by 16. From the top byte down the
    // gamut holds lowest and highest column, then lowest and highest row: x from -0.5 to 2 gives
    // FF (-1) and 02, z from 1 to 3.2 gives 01 and 04. A column of 500 is held at 7F, which is
    // 127.
    ComputeNodeGamut(lo, hi, 0, 0, 1, 1, 16, 16, &flags, &gamut);
    EXPECT_EQ(gamut, c.gamut) << c.minX;
    EXPECT_EQ((flags & NODE_OUTSIDE_TERRAIN) != 0, c.outside) << c.minX;
    EXPECT_TRUE(flags & NODE_GAMUT_SET);
  }
}

}  // namespace
