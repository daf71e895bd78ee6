// Models made into meshes: texture folders, the terrain texture merge, node gamuts and the
// bounding area in world space.
#include "engine/models/mesh_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/draw/texture_entry.h"
#include "game/view/mesh_instancing.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The mesh file calls and the path table are global, so the fixture puts the first back and
// destroys the second after each test. Models and picture files live in memory under the names the
// code under test asks for.
class MeshLoad : public testing::Test {
 protected:
  // The game's file calls stand in for whatever a program registered; each test sets its own.
  void SetUp() override { SetMeshFileCalls({}); }
  void TearDown() override {
    DestroyPathAllocs();
    SetMeshFileCalls(saved_calls_);
  }
  // The bytes must be added before the load, since the loader finds them by path. The caller frees
  // the returned model with FreeV3E2Header.
  tag_sV3E2Header* Load(const std::string& path, const Bytes& bytes, uint32_t flags = 2) {
    models.Add(path, bytes);
    return LoadV3E2Header(path.c_str(), flags);
  }
  kvl::test::MemoryModels models;
  // Initialised while the fixture is constructed, which is before SetUp clears the calls, so it
  // still holds what the program had registered.
  const sMeshFileCalls saved_calls_ = MeshFileCalls();
};

// Model fields hold offsets, not pointers, so this resolves two of them: first the array of
// texture infos, then the folder string of the chosen entry.
const char* FolderOf(const tag_sV3E2Header* model, uint32_t texture) {
  return V3E2At<char>(V3E2At<sTextureInfo>(model->p_TextureInfo)[texture].p_Folder);
}

// The item keeps its name as an arena offset, so the text is copied into the arena first; the
// address of a literal outside it could not be expressed that way.
sExtraTextureItem TextureItem(int32_t number, const char* name) {
  char* copy = static_cast<char*>(kvl::ArenaAllocZeroed(std::strlen(name) + 1));
  std::strcpy(copy, name);
  return {number, kvl::ArenaOffset(copy), 0, {0, 0}};
}

// Three textures cover the three outcomes: wood has only a .wct file although the model names a
// .tga, door has the .tga itself, and gone has no file at all and so falls back to the shared
// folder.
TEST_F(MeshLoad, TextureFoldersAreChosenByTheFilesFound) {
  kvl::kit::Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  const uint16_t door = mesh.Texture({"door.tga"});
  const uint16_t gone = mesh.Texture({"gone"});
  mesh.Node("root").Box("root", {0, 0, 0}, {1, 1, 1}, 1, wood);
  mesh.Quad("root", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, door);
  mesh.Quad("root", {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, gone);
  models.Add("data:rides:x:textures:wood.wct", {1});
  models.Add("data:rides:x:textures:door.tga", {1});
  ASSERT_EQ(SetNewMeshPaths("data:", "rides:x", "rides:x:textures", "sharetex"), 1);
  tag_sV3E2Header* model = Load("ride.md2", mesh.Bytes());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(OverrideTexturePaths(model, 0), 1);
  EXPECT_STREQ(FolderOf(model, wood), "data:rides:x:textures:");
  EXPECT_STREQ(FolderOf(model, door), "data:rides:x:textures:");
  EXPECT_STREQ(FolderOf(model, gone), "data:sharetex:");
  // The model carries the path table along: the second word is the number of folders (mesh,
  // texture and shared, so 3), the first leads to an array of offsets whose first entry is the
  // mesh folder.
  EXPECT_EQ(model->ul_Carried3[1], 3u);
  EXPECT_STREQ(V3E2At<char>(V3E2At<uint32_t>(model->ul_Carried3[0])[0]), "data:rides:x:");

  // With the game's quickload indexes read, its index decides, not the disk; a forced check still
  // asks the disk.
  SetMeshFileCalls({nullptr, [] { return true; },
                    [](const char* name, int32_t, int32_t texture) { return texture == 1 && !std::strcmp(name, "door.tga") ? 1 : 0; }});
  // The index answers yes for door.tga alone, so wood moves to the shared folder even though its
  // .wct is still there to be found. That shows the file itself was not asked.
  ASSERT_EQ(OverrideTexturePaths(model, 0), 1);
  EXPECT_STREQ(FolderOf(model, wood), "data:sharetex:");
  EXPECT_STREQ(FolderOf(model, door), "data:rides:x:textures:");
  // A second argument of 1 forces the file check, which brings wood back to the texture folder
  // while the index is still registered.
  ASSERT_EQ(OverrideTexturePaths(model, 1), 1);
  EXPECT_STREQ(FolderOf(model, wood), "data:rides:x:textures:");
  SetMeshFileCalls({});

  // Without a texture folder: the shared one, else the first of the table.
  ASSERT_EQ(SetNewMeshPaths("data:", "rides:x", nullptr, nullptr), 1);
  // The table now holds the mesh folder alone, so wood ends up there although its picture was not
  // found in it.
  ASSERT_EQ(OverrideTexturePaths(model, 1), 1);
  EXPECT_STREQ(FolderOf(model, wood), "data:rides:x:");
  DestroyPathAllocs();
  EXPECT_EQ(OverrideTexturePaths(model, 0), 0) << "no path table";
  FreeV3E2Header(model);

  char name[64];
  // Only the last extension is replaced, so "a.b.tga" becomes "a.b.wct", and a name without one
  // gets it appended. The last call fails because "t:plain.tga" needs 12 bytes with its terminator
  // and only 8 are offered.
  EXPECT_TRUE(TextureFileName(name, sizeof name, "t:", "a.b.tga", ".wct"));
  EXPECT_STREQ(name, "t:a.b.wct");
  EXPECT_TRUE(TextureFileName(name, sizeof name, "t:", "plain", ".tga"));
  EXPECT_STREQ(name, "t:plain.tga");
  EXPECT_FALSE(TextureFileName(name, 8, "t:", "plain", ".tga"));
}

TEST_F(MeshLoad, DynamicMeshesTakeTheirSetsFolders) {
  kvl::kit::Mesh mesh("dyn");
  mesh.Texture({"flag.tga"});
  mesh.Texture({"pole.tga"});
  mesh.Node("root").Box("root", {0, 0, 0}, {1, 1, 1}, 1, 0);
  mesh.Quad("root", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 1);
  models.Add("dyn:tex:flag.wct", {1});
  tag_sV3E2Header* model = Load("dyn.md2", mesh.Bytes());
  ASSERT_NE(model, nullptr);
  const sDTextureName names[] = {{"flag.tga", 7, 0}};
  sDTextureSet textures{};
  // The set lists flag.tga alone, and pole.tga has no file either. One folder is given without its
  // closing colon and the other with it; both must come out with exactly one.
  textures.textureCount = 1, textures.names = names, textures.folder = "dyn:tex", textures.sharedFolder = "dyn:shared:";
  tag_sDMeshSet meshes{};
  meshes.model = model;
  ASSERT_EQ(CorrectDTexturePaths(&textures, &meshes), 1);
  EXPECT_STREQ(FolderOf(model, 0), "dyn:tex:");
  EXPECT_STREQ(FolderOf(model, 1), "dyn:shared:") << "not found: the shared folder";
  // The folders came from the set itself, so no mesh path is left in the global table for a later
  // load to pick up.
  EXPECT_EQ(GetMeshPath(), nullptr);
  FreeV3E2Header(model);
}

TEST_F(MeshLoad, LoadMeshMakesTheRecordAndItsEngineMesh) {
  kvl::kit::Mesh mesh("ride");
  mesh.Texture({"a.tga", "b.tga"});
  mesh.Node("root").Box("root", {0, 0, 0}, {1, 1, 1}, 1, 0);
  models.Add("ride.md2", mesh.Bytes());
  // No picture file is added and no shared folder is given, so the texture search has nothing to
  // find and must settle for the table's first entry.
  ASSERT_EQ(SetNewMeshPaths("data:", "rides:x", "rides:x:textures", nullptr), 1);
  // The record is the game's mesh, made through the calls the game registers as it starts.
  tag_sMesh* record = LoadMesh("ride.md2", nullptr, 0, 0, 1);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->engineMesh, nullptr);
  // The engine mesh points at the same model as the record rather than at a copy, so the model has
  // to outlive it.
  EXPECT_EQ(record->engineMesh->mps_data, record->model);
  EXPECT_EQ(record->master, nullptr);
  EXPECT_EQ(record->local.m[0], 1.0f) << "a loaded mesh starts unplaced";
  EXPECT_EQ(V3E2At<sTextureInfo>(record->model->p_TextureInfo)->us_NumNames, 1) << "second mode keeps one frame";
  EXPECT_STREQ(FolderOf(record->model, 0), "data:rides:x:") << "nothing found: the first folder";
  DestroyMesh(record);

  // With these arguments the record comes without an engine mesh and the texture keeps both its
  // names; CreateMeshTypeEngineMesh then adds the engine mesh as a separate step.
  record = LoadMesh("ride.md2", nullptr, 1, 0, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->engineMesh, nullptr);
  EXPECT_EQ(V3E2At<sTextureInfo>(record->model->p_TextureInfo)->us_NumNames, 2);
  EXPECT_EQ(CreateMeshTypeEngineMesh(record), 1);
  EXPECT_NE(record->engineMesh, nullptr);
  DestroyMesh(record);
  // A file that cannot be found gives a null record, which callers must check for.
  EXPECT_EQ(LoadMesh("missing.md2", nullptr, 0, 0, 0), nullptr);
}

TEST_F(MeshLoad, TheKitsTextureRecordsReadBackThroughTheLoader) {
  kvl::kit::Mesh mesh("sign");
  const uint16_t tiled = mesh.Texture(kvl::kit::TextureRecord{{"brick.tga", "brick2.tga"}, 0x2030, 0});
  const uint16_t made = mesh.Texture(kvl::kit::TextureRecord{{"boarding"}, 0, 128});
  mesh.Node("root").Box("root", {0, 0, 0}, {1, 1, 1}, 1, tiled);
  mesh.Quad("root", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, made);
  // The builder refuses a side of 257, and also a side given together with more than one name, so
  // neither kind of record can reach the loader.
  EXPECT_THROW(mesh.Texture(kvl::kit::TextureRecord{{"big"}, 0, 257}), std::invalid_argument);
  EXPECT_THROW(mesh.Texture(kvl::kit::TextureRecord{{"a", "b"}, 0, 64}), std::invalid_argument);
  tag_sV3E2Header* model = Load("sign.md2", mesh.Bytes());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->us_NumTextures, 2);
  auto* textures = V3E2At<sTexture>(model->p_Textures);
  auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  EXPECT_EQ(textures[tiled].us_TextureFlags, 0x2030);
  EXPECT_EQ(infos[tiled].us_NumNames, 2);
  // Names lie in slots of 20 bytes, so the second one starts at offset 20 whatever the length of
  // the first.
  EXPECT_STREQ(V3E2At<char>(infos[tiled].p_Names) + 20, "brick2.tga");
  // The side of a made texture is stored in its flags: 128 is 0x80. Its name reads back as
  // "board", the first five letters of what was given.
  EXPECT_EQ(textures[made].us_TextureFlags, 0x80);
  EXPECT_STREQ(V3E2At<char>(infos[made].p_Names), "board");

  // The made texture becomes a blank entry of its side, without a picture file.
  auto* reference = new CsTexture;
  ASSERT_EQ(reference->Load(&textures[made], &infos[made]), 1);
  // A negative value, so code that loops over frames must not take it for a number of pictures.
  // The single entry gets its width of 128 from the side in the flags.
  EXPECT_EQ(reference->mFrameCount, -32768);
  ASSERT_NE(reference->mpps_TEntry[0], nullptr);
  EXPECT_EQ(reference->mpps_TEntry[0]->GetSrcWidth(), 128);
  EXPECT_EQ(reference->Close(), 1);
  delete reference;
  FreeV3E2Header(model);
}

// A land of 4 x 3 cells of 10 units, cells and faces drawn with three textures.
Bytes Land() {
  kvl::kit::Mesh mesh("land");
  mesh.Texture({"grass.tga"});
  mesh.Texture({"Rock.TGA"});
  mesh.Texture({"sand.tga"});
  kvl::kit::Terrain land;
  land.across = 4;
  land.down = 3;
  land.quadSize = 10;
  // The textures repeat 0, 1, 2 over the twelve cells, so cell c uses texture c % 3; the merge
  // test relies on this to work out each cell's new number.
  land.quadTextures = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  mesh.Node("root").Land(land);
  // In cells of 10 units this box runs from 1 to 1.2 on both axes and lies within the land, while
  // the next one starts at -0.5 cells across and so hangs over its border.
  mesh.Node("inside", "root", {10, 0, 10}).Box("inside", {0, 0, 0}, {2, 2, 2}, 1, 0);
  mesh.Node("edge", "root", {-5, 0, 10}).Box("edge", {0, 0, 0}, {2, 2, 2}, 1, 0);
  return mesh.Bytes();
}

TEST_F(MeshLoad, TheTerrainTableIsMergedIntoTheModel) {
  tag_sV3E2Header* model = Load("land.md2", Land());
  ASSERT_NE(model, nullptr);
  // The item "rock.tga" differs from the model's "Rock.TGA" only in case, so it has to take that
  // texture's place instead of being added beside it.
  sExtraTextureItem ground[] = {TextureItem(1, "rock.tga"), TextureItem(2, "dirt.tga")};
  sExtraTextureItem path[] = {TextureItem(1, "stone.tga")};
  sExtraTextureTable table = {};
  table.groupCount = 2;
  table.groups[0] = {"ground", 2, ground};
  table.groups[1] = {"path", 1, path};
  const sTexture* oldTextures = V3E2At<sTexture>(model->p_Textures);
  std::vector<uint32_t> oldIndex;
  const auto* sets = V3E2At<sFaceSet>(model->p_FaceSets);
  // Taken before the merge, because afterwards the face sets refer to the new texture array and
  // the old numbers cannot be worked out any more. 99 marks a set without a texture.
  for (uint32_t s = 0; s < model->us_NumFaceSets; ++s)
    oldIndex.push_back(sets[s].p_Texture ? static_cast<uint32_t>(V3E2At<sTexture>(sets[s].p_Texture) - oldTextures) : 99);

  ASSERT_EQ(InterceptAndInsertV3E2Textures(model, &table, "data:terrain:"), 1);
  // The two textures that no item replaces, grass and sand, come first, followed by one for each
  // of the three items: 2 + 3 = 5. Hence rock is 2, dirt 3 and stone 4.
  EXPECT_EQ(model->us_NumTextures, 5);
  EXPECT_EQ(table.kept, 2);
  EXPECT_EQ(ground[0].texture, 2);
  EXPECT_EQ(path[0].texture, 4);
  const auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  const char* expected[] = {"grass.tga", "sand.tga", "rock.tga", "dirt.tga", "stone.tga"};
  for (int t = 0; t < 5; ++t) EXPECT_STREQ(V3E2At<char>(infos[t].p_Names), expected[t]) << t;
  // The folder is the given base followed by the name of the item's group, here with no colon at
  // the end.
  EXPECT_STREQ(V3E2At<char>(infos[4].p_Folder), "data:terrain:path");
  EXPECT_EQ(infos[3].us_NumNames, 1);
  EXPECT_EQ(V3E2At<sTexture>(model->p_Textures)[3].us_TextureFlags, 1);

  // Old 0 stays 0, old 1 (Rock) becomes the item at 2, old 2 moves to 1: faces and cells alike.
  const int32_t renumbered[] = {0, 2, 1};
  const sTexture* newTextures = V3E2At<sTexture>(model->p_Textures);
  for (uint32_t s = 0; s < model->us_NumFaceSets; ++s) {
    // Skips the sets marked 99, which would index past the three entries of renumbered.
    if (oldIndex[s] > 2) continue;
    EXPECT_EQ(V3E2At<sTexture>(sets[s].p_Texture) - newTextures, renumbered[oldIndex[s]]) << "face set " << s;
  }
  const auto* field = V3E2At<sHField>(model->p_HField);
  const auto* cells = V3E2At<uint16_t>(field->cells);
  // A cell is two 16-bit words, flags first and texture number second, so the number of cell c is
  // at 2 * c + 1.
  for (int c = 0; c < 12; ++c) EXPECT_EQ(cells[2 * c + 1], renumbered[c % 3]) << "cell " << c;

  // One cell set from the table, turned 180 degrees.
  SHFieldCells grid = {4, 3, V3E2At<uint16_t>(field->cells), nullptr};
  // Column 1 of row 1 in a land 4 across is cell 1 * 4 + 1 = 5. Groups count from 1, so group 2 is
  // "path", whose only item became texture 4.
  SetHeightfieldTexture(grid, &table, 1, 1, 2, 0, 180, false);
  EXPECT_EQ(cells[2 * 5 + 1], 4);
  EXPECT_EQ(cells[2 * 5] & 0x190, 0x190);
  // Releases what the merge hung on the table and nulls its pointers; the model is a separate
  // owner and is freed on its own.
  FreeMergedTextures(&table);
  EXPECT_EQ(table.engineTables[0], nullptr);
  FreeV3E2Header(model);
}

TEST_F(MeshLoad, NodeGamutsAndTheWorldBoundingArea) {
  tag_sV3E2Header* model = Load("land.md2", Land());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(SetupHFieldNodeGamuts(model), 1);
  const auto* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  auto find = [&](const char* name) {
    for (uint32_t n = 0; n < model->us_NumFullNodes; ++n)
      if (std::string(V3E2At<char>(nodes[n].p_Name)) == name) return &nodes[n];
    // The cast gives both returns the same type; a bare nullptr would stop the compiler from
    // deducing the lambda's result.
    return static_cast<const tag_sNode*>(nullptr);
  };
  const tag_sNode* inside = find("inside");
  const tag_sNode* edge = find("edge");
  ASSERT_TRUE(inside && edge);
  // Area bytes in memory: highest row, lowest row, highest column, lowest column.
  EXPECT_EQ(inside->ul_Flags & (NODE_GAMUT_SET | NODE_OUTSIDE_TERRAIN), NODE_GAMUT_SET);
  // The box covers 1 to 1.2 cells on both axes. The low edge is rounded down to 1 and the high
  // edge up to 2, so a partly covered cell counts as covered.
  EXPECT_EQ(inside->c_Area[3], 1);
  EXPECT_EQ(inside->c_Area[2], 2);
  EXPECT_EQ(inside->c_Area[1], 1);
  EXPECT_EQ(inside->c_Area[0], 2);
  EXPECT_EQ(edge->c_Area[3], -1) << "a box from -0.5 cells";
  EXPECT_TRUE(edge->ul_Flags & NODE_OUTSIDE_TERRAIN);

  // The bounding area carried through another model's root matrix.
  kvl::kit::Mesh placed("placed");
  placed.Texture({"a.tga"});
  placed.Node("root", "", {5, 0, 7}).Box("root", {0, 0, 0}, {1, 1, 1}, 1, 0);
  tag_sV3E2Header* target = Load("placed.md2", placed.Bytes());
  ASSERT_NE(target, nullptr);
  // The target's own box is overwritten by the land's, moved by the target's root position: 5
  // along x and 7 along z.
  SetWorldBoundingArea(model, target);
  EXPECT_FLOAT_EQ(target->s_Box.minimum.x, model->s_Box.minimum.x + 5);
  EXPECT_FLOAT_EQ(target->s_Box.maximum.z, model->s_Box.maximum.z + 7);
  FreeV3E2Header(target);

  // A zeroed header has no height field, so the setup must return 0 before it touches any node.
  tag_sV3E2Header bare{};
  EXPECT_EQ(SetupHFieldNodeGamuts(&bare), 0) << "no height field";
  FreeV3E2Header(model);
}

TEST_F(MeshLoad, SmallServices) {
  models.Add("data:here.tga", {1});
  EXPECT_EQ(CheckFileExists("data:here.tga"), 1);
  EXPECT_EQ(CheckFileExists("data:there.tga"), 0);
  EXPECT_EQ(DataErrorHandler("bad node"), 1);

  // Under the current theme's folder, which the game registers; none before it does.
  char path[64];
  ASSERT_TRUE(BuildSharedTexturePath(path, sizeof path));
  EXPECT_STREQ(path, ":sharetex");
  SetMeshFileCalls({[] { return "Data:levels:Theme"; }, nullptr, nullptr});
  const std::string theme = "Data:levels:Theme";
  ASSERT_TRUE(BuildSharedTexturePath(path, sizeof path));
  // The right side is a std::string, so this compares the text and not the address of the buffer.
  EXPECT_EQ(path, theme + ":sharetex");
  EngineUseSmallTextures saved = gUseSmallTextures;
  gUseSmallTextures = [] { return true; };
  ASSERT_TRUE(BuildSharedTexturePath(path, sizeof path));
  // Small textures put an s in front of the folder name and keep it to eight characters, so
  // "sharetex" becomes "ssharete".
  EXPECT_EQ(path, theme + ":ssharete");
  gUseSmallTextures = saved;
  // Four bytes cannot hold the path, and the function reports this instead of handing back a
  // shortened one.
  EXPECT_FALSE(BuildSharedTexturePath(path, 4));
}

}  // namespace
