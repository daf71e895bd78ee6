// Dynamic mesh sets built from their descriptors: the model's nodes and pools, the texture set's
// shared records, drawing, instances of a set, and copies of animations.
#include "game/view/mesh_wrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "engine/core/file_callbacks.h"
#include "engine/core/matrix.h"
#include "engine/models/mesh_paths.h"
#include "engine/terrain/map_who.h"
#include "game/interface/InterfaceGradientMesh.h"
#include "game/shell/korvoland.h"
#include "game/view/engine_files.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"

namespace {

// The second field of each entry comes back as the model's texture reference flags (7 and 3), in
// this order, so the tests below index records and references by position here.
const sDTextureName kWrapperTextureNames[] = {{"water.tga", 7, 0}, {"gby_sur1.tga", 3, 0}};

// The fixture owns everything a set points to: descriptors, set structures and one texture set
// shared by the sets of a test. A mesh built by a test stays alive until TearDown unless the test
// frees it, so the texture use count adds up across Built calls.
class DynamicMeshSets : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEngineFileCallbacks();  // the game's lookup finds each texture's data root
    textures.textureCount = 2;
    textures.names = kWrapperTextureNames;
    textures.folder = "Data:Generic:Dynamic:Textures";
    textures.sharedFolder = "Data:Levels:x:Dynamic:Textures";
  }
  void TearDown() override {
    // This also passes sets that a test has already freed, so it relies on a second DMFreeMesh of
    // the same set doing nothing.
    for (tag_sDMeshSet* set : sets) DMFreeMesh(set);
    DestroyPathAllocs();
    ResetFileCallbacks();
  }
  // A set of the given sub-meshes, each with 6 vertices, 4 faces, 2 face sets and 1 extra normal.
  tag_sDMeshSet* Set(uint32_t subMeshes, uint32_t flags = 0) {
    // The vector gets its full size here and is never resized, so the data() pointer stored in the
    // set below stays valid.
    auto& subs = descriptors.emplace_back(subMeshes);
    for (sDSubMesh& sub : subs) {
      // Six vertices are deliberately not a multiple of four: the positions need two blocks, the
      // second only half used.
      sub.numVertices = sub.numUVs = 6;
      sub.numFaces = 4;
      sub.numFaceSets = 2;
      sub.numNormals = 1;
      sub.tail.box = {{-1, -2, -3}, {1, 2, 3}};
    }
    tag_sDMeshSet& set = owned.emplace_back();
    set.flags = flags;
    set.numSubMeshes = subMeshes;
    set.subMeshes = subs.data();
    return &set;
  }
  // Builds a set over the shared textures and registers it for TearDown. The check is an EXPECT,
  // so a failed build is still registered and returned. The 26-character name is longer than the
  // model header keeps, which the first test uses to check the cut.
  tag_sDMeshSet* Built(uint32_t subMeshes, uint32_t buildFlags = DMBUILD_IDENTITY_LISTS, uint32_t flags = 0) {
    tag_sDMeshSet* set = Set(subMeshes, flags);
    EXPECT_EQ(DMCreateMesh(set, &textures, "BlueprintMeshWithALongName", buildFlags), 1);
    sets.push_back(set);
    return set;
  }
  // Tells whether an arena offset falls in the half-open range of one allocation. The block must
  // be the start of that allocation, because its size is looked up from the pointer.
  static bool Within(const void* block, uint32_t offset) {
    const uint32_t at = kvl::ArenaOffset(block);
    return offset >= at && offset < at + kvl::ArenaSize(block);
  }

  sDTextureSet textures{};
  // Deques keep references to existing elements valid when one is added at the end. With vectors,
  // a second Set call could move the earlier descriptors and sets while built meshes still point
  // to them.
  std::deque<std::vector<sDSubMesh>> descriptors;
  std::deque<tag_sDMeshSet> owned;
  std::vector<tag_sDMeshSet*> sets;
};

TEST_F(DynamicMeshSets, OneSubMeshIsOneNodeAndMoreHangUnderARoot) {
  struct Case {
    uint32_t subMeshes, buildFlags, setFlags, nodes, modelFlags, setFlagsAfter;
  };
  // With one sub-mesh the node count is 1; with more it is one higher than the sub-mesh count, for
  // the added root (3 gives 4). Against the first row's model flags 0x21, the UI-space set adds
  // 0x200 and the late-drawn build adds 0x200000.
  const Case cases[] = {
      {1, DMBUILD_IDENTITY_LISTS, 0, 1, 0x21, 0x2008},
      {3, 0, DMESH_UI_SPACE, 4, 0x221, 0x3000},
      {2, DMBUILD_DRAW_LATE, 0, 3, 0x200021, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subMeshes);
    tag_sDMeshSet* set = Built(c.subMeshes, c.buildFlags, c.setFlags);
    const tag_sV3E2Header* model = set->model;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->ul_Flags, c.modelFlags);
    // The ownership bit is masked out because the cases share one texture set: the first row's
    // mesh is still alive when the later ones are built, so only the first gets the bit.
    EXPECT_EQ(set->flags & ~DMESH_OWNS_TEXTURES, c.setFlagsAfter);
    EXPECT_STREQ(model->ac_Name, "BlueprintMeshWithAL") << "at most 19 characters and the end";
    EXPECT_EQ(model->us_NumNodes, c.nodes);
    EXPECT_EQ(model->us_NumFullNodes, c.nodes);
    EXPECT_EQ(model->us_NumPositionBlocks, 2 * c.subMeshes);  // 6 vertices take two blocks of four
    EXPECT_EQ(model->us_NumFaces, 4 * c.subMeshes);
    EXPECT_EQ(model->us_NumFaceSets, 2 * c.subMeshes);
    EXPECT_EQ(model->us_NumNormals, 7 * c.subMeshes) << "one a vertex and the extra one";
    EXPECT_EQ(model->us_NumTextures, 2);
    const auto* root = V3E2At<tag_sNode>(model->p_Root);
    ASSERT_EQ(root, V3E2At<tag_sNode>(model->p_Nodes));
    EXPECT_EQ(root->s_Matrix.m[0], 1.0f);
    EXPECT_EQ(root->s_Matrix.m[15], 1.0f);
    ASSERT_NE(set->mesh, nullptr);
    EXPECT_EQ(set->mesh->model, model);
    EXPECT_NE(set->mesh->engineMesh, nullptr);
    for (uint32_t i = 0; i < c.subMeshes; ++i) {
      const tag_sNode* node = set->subMeshes[i].node;
      ASSERT_EQ(node, DMSubMeshNode(set, i));
      // A lone sub-mesh is itself the root node, so the parent and sibling checks below apply only
      // to larger sets.
      EXPECT_EQ(node == root, c.subMeshes == 1);
      EXPECT_EQ(node->ul_Flags, 0x80800u);
      EXPECT_EQ(node->us_NumVertices, 6);
      EXPECT_EQ(node->s_Box.maximum.z, 3.0f);
      EXPECT_EQ(set->subMeshes[i].faceSets, V3E2At<sFaceSet>(node->p_FaceSets));
      if (c.subMeshes > 1) {
        EXPECT_EQ(V3E2At<tag_sNode>(node->p_Parent), root);
        // The children form a chain that ends in 0: of three sub-meshes, the first two have a
        // sibling and the last has none.
        EXPECT_EQ(node->p_Sibling != 0, i + 1 < c.subMeshes);
      }
      const auto* list = V3E2At<uint16_t>(node->p_VertexPositions);
      // Entry 5 tells the two builds apart: an identity list maps vertex 5 to position 5, while a
      // list left unfilled reads 0.
      EXPECT_EQ(list[5], (c.buildFlags & DMBUILD_IDENTITY_LISTS) ? 5 : 0);
      // The position pool lies in the same allocation as the model header, so it has no separate
      // lifetime.
      EXPECT_TRUE(Within(model, node->p_Positions));
    }
    if (c.subMeshes > 1) {
      EXPECT_EQ(V3E2At<tag_sNode>(root->p_Child), set->subMeshes[0].node);
    }
    // The texture references carry the names' flags; the records hold the names in the set's folder.
    const auto* refs = V3E2At<sTexture>(model->p_Textures);
    EXPECT_EQ(refs[0].us_TextureFlags, 7);
    EXPECT_EQ(refs[1].us_TextureFlags, 3);
    EXPECT_EQ(V3E2At<sTextureInfo>(model->p_TextureInfo), textures.records);
    EXPECT_STREQ(V3E2At<char>(textures.records[1].p_Names), "gby_sur1.tga");
    EXPECT_STREQ(V3E2At<char>(textures.records[1].p_Folder), "Data:Levels:x:Dynamic:Textures:") << "not found";
  }
}

// The use count, not the ownership flag, decides how long the records live: the first mesh carries
// the flag, yet freeing it only takes the count from 2 to 1.
TEST_F(DynamicMeshSets, TheLastMeshOverATextureSetFreesItsNames) {
  tag_sDMeshSet* first = Built(1);
  EXPECT_TRUE(first->flags & DMESH_OWNS_TEXTURES);
  EXPECT_EQ(textures.useCount, 1);
  EXPECT_EQ(textures.flags & DTEXTURES_LOADED, DTEXTURES_LOADED);
  tag_sDMeshSet* second = Built(1);
  EXPECT_FALSE(second->flags & DMESH_OWNS_TEXTURES);
  EXPECT_EQ(textures.useCount, 2);
  EXPECT_EQ(second->model->p_TextureInfo, first->model->p_TextureInfo);
  DMFreeMesh(first);
  EXPECT_EQ(first->flags & DMESH_BUILT, 0u);
  EXPECT_EQ(first->model, nullptr);
  ASSERT_NE(textures.records, nullptr) << "the second mesh still reads them";
  EXPECT_STREQ(V3E2At<char>(textures.records[0].p_Names), "water.tga");
  // Releasing the loaded textures while a mesh still uses the set clears the loaded state but
  // leaves the use count to the last mesh.
  DMFreeTextures(&textures);
  EXPECT_EQ(textures.flags & DTEXTURES_LOADED, 0u);
  DMFreeMesh(second);
  EXPECT_EQ(textures.useCount, 0);
  EXPECT_EQ(textures.records, nullptr);
  DMFreeMesh(second);  // a second free does nothing
  // The count stays at 0 instead of dropping below it, which would upset the next build over this
  // texture set.
  EXPECT_EQ(textures.useCount, 0);
}

TEST_F(DynamicMeshSets, RenderingFollowsTheMatrixAndTheCells) {
  // The math unit is global, so the test closes it at the end only if it was the one to open it.
  const bool ownMatrix = !gei_MathUnit && Matrix_Init();  // the engine mesh's local matrix needs it
  ASSERT_NE(gei_MathUnit, nullptr);
  tag_sDMeshSet* plain = Built(1);
  DMEnableMeshRender(plain);
  EXPECT_EQ(plain->mesh->flags, MESH_LINKED);
  EXPECT_TRUE(plain->flags & DMESH_RENDERING);
  sMatrix matrix{};
  SetMatrixIdentity(&matrix);
  matrix.m[12] = 5;
  tag_sDMeshSet* placed = Built(1);
  // The matrix is set after the build and is read when drawing is enabled; its values are then
  // found in the mesh's own local matrix.
  placed->matrix = &matrix;
  DMEnableMeshRender(placed);
  EXPECT_EQ(placed->mesh->flags, MESH_LINKED | MESH_LOCAL_MATRIX);
  EXPECT_EQ(placed->mesh->local.m[12], 5.0f);
  tag_sDMeshSet* cells = Built(1);
  const int16_t low[2] = {1, 2}, high[2] = {3, 4};
  DMEnableMeshRender(cells, low, high);
  EXPECT_EQ(cells->mesh->linkedOverCells, 1);
  DMDisableMeshRender(placed);
  EXPECT_EQ(placed->mesh->flags, 0u);
  EXPECT_FALSE(placed->flags & DMESH_RENDERING);
  // Freeing a drawn set takes it out the way it went in.
  DMFreeMesh(cells);
  DMFreeMesh(plain);
  // The set structure belongs to the fixture, so its flags can still be read after the mesh is
  // freed.
  EXPECT_FALSE(plain->flags & DMESH_RENDERING);
  if (ownMatrix) Matrix_Close();
}

// An instance is one more user of the texture set, but has its own sub-mesh descriptors in the
// same allocation as the set copy. Its nodes and pools come from the mesh instance's block, as far
// as the flags ask for copies.
TEST_F(DynamicMeshSets, AnInstanceCopiesTheDescriptorsAndSharesTheTextures) {
  tag_sDMeshSet* master = Built(2);
  tag_sDMeshSet* copy = nullptr;
  ASSERT_EQ(InstanceDynamicMeshSet(master, nullptr, 0x21DF, &copy), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(textures.useCount, 2);
  EXPECT_NE(copy->subMeshes, master->subMeshes);
  EXPECT_TRUE(Within(copy, kvl::ArenaOffset(copy->subMeshes)));
  ASSERT_NE(copy->mesh, nullptr);
  EXPECT_EQ(copy->mesh->master, master->mesh);
  EXPECT_NE(copy->mesh->engineMesh, nullptr);
  EXPECT_EQ(copy->model, copy->mesh->model);
  // The copied pools are the instance's: writing them leaves the master alone.
  EXPECT_TRUE(Within(copy->mesh->block, kvl::ArenaOffset(copy->positions)));
  EXPECT_FALSE(Within(copy->mesh->block, kvl::ArenaOffset(copy->faces))) << "0x21DF shares the faces";
  for (uint32_t i = 0; i < 2; ++i) {
    // The 1 skips the root: with two sub-meshes, node 0 is the root and nodes 1 and 2 are the
    // sub-meshes.
    EXPECT_EQ(copy->subMeshes[i].node, V3E2At<tag_sNode>(copy->model->p_Nodes) + 1 + i);
    EXPECT_TRUE(Within(copy->mesh->block, kvl::ArenaOffset(copy->subMeshes[i].faceSets)));
  }
  copy->positions[0].x[0] = 42;
  EXPECT_NE(master->positions[0].x[0], 42.0f);
  // The copy is not in the fixture's list, so the test must destroy it itself; that gives back its
  // use of the textures.
  DestroyDynamicMeshSetInstance(copy, nullptr, 0);
  EXPECT_EQ(textures.useCount, 1);
  tag_sDMeshSet* none = nullptr;
  // Set only fills in the descriptors, so there is no model to copy and the out pointer must end
  // up null.
  EXPECT_EQ(InstanceDynamicMeshSet(Set(1), nullptr, 0, &none), 0) << "not built";
  EXPECT_EQ(none, nullptr);
}

TEST(InstanceAnimation, CopiesTheChannelsAndTheirMorphKeys) {
  // A header, two channels (a morph and a short morph) and the morph's three keys, in one block.
  const size_t bytes = sizeof(tag_sAnimHeader) + 2 * sizeof(tag_sNodeAnim) + sizeof(sMorphSet) + 3 * sizeof(sMorphKey) +
                       sizeof(sShortMorph);
  auto* block = static_cast<char*>(kvl::ArenaAllocZeroed(bytes));
  auto* anim = reinterpret_cast<tag_sAnimHeader*>(block);
  auto* channels = reinterpret_cast<tag_sNodeAnim*>(anim + 1);
  auto* morph = reinterpret_cast<sMorphSet*>(channels + 2);
  auto* keys = reinterpret_cast<sMorphKey*>(morph + 1);
  auto* shortMorph = reinterpret_cast<sShortMorph*>(keys + 3);
  anim->us_NumNodeAnims = 2;
  anim->p_NodeAnims = kvl::ArenaOffset(channels);
  channels[0].ul_Flags = NODEANIM_MORPH;
  channels[0].p_Morph = kvl::ArenaOffset(morph);
  // A short morph carries both flags, so the morph flag alone does not say that p_Morph leads to
  // an sMorphSet with keys; the short flag has to be checked as well.
  channels[1].ul_Flags = NODEANIM_MORPH | NODEANIM_SHORTMORPH;
  channels[1].p_Morph = kvl::ArenaOffset(shortMorph);
  morph->us_NumKeys = 3;
  morph->p_Keys = kvl::ArenaOffset(keys);
  // Only the last key is marked, so a copy that stopped before the third key would show up.
  keys[2].us_NumMoved = 9;

  tag_sAnimHeader* copy = nullptr;
  ASSERT_EQ(InstanceAnim(anim, nullptr, 0, &copy), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->p_NodeAnims, anim->p_NodeAnims);
  const auto* copied = V3E2At<tag_sNodeAnim>(copy->p_NodeAnims);
  EXPECT_EQ(copied[1].p_Morph, channels[1].p_Morph) << "a short morph stays shared";
  const auto* copiedMorph = V3E2At<sMorphSet>(copied[0].p_Morph);
  ASSERT_NE(copiedMorph, morph);
  EXPECT_EQ(copiedMorph->us_NumKeys, 3);
  const auto* copiedKeys = V3E2At<sMorphKey>(copiedMorph->p_Keys);
  EXPECT_NE(copiedKeys, keys);
  EXPECT_EQ(copiedKeys[2].us_NumMoved, 9);
  const uint32_t at = kvl::ArenaOffset(copy);
  // The last key must start inside the copy's allocation. An offset below the start would wrap to
  // a huge unsigned value and fail too.
  EXPECT_LT(kvl::ArenaOffset(copiedKeys + 2) - at, kvl::ArenaSize(copy));
  // The copied channels and keys go with this one release, since they lie in the copy's block.
  MReleaseFreeF(copy);
  EXPECT_EQ(InstanceAnim(nullptr, nullptr, 0, &copy), 0);
  // The pointer still held the released copy, so this shows that a failed call writes null to it.
  EXPECT_EQ(copy, nullptr);
  kvl::ArenaFree(block);
}

TEST(GradientMesh, EightVerticesAndFourTrianglesRewrittenInPlace) {
  sMeshDescription d{};
  for (int v = 0; v < 8; ++v) {
    d.vertices[v] = {10.0f * v, 1, 0};
    d.uvs[v][0] = 0.1f * v;
    d.uvs[v][1] = 0.5f;
    d.normals[v] = {0, 0, -1};
  }
  // The numbers index the eight vertices. The last triangle is not in rising order, so reading 5
  // at its middle corner confirms that the order is kept.
  const uint16_t triangles[4][3] = {{0, 1, 2}, {2, 3, 0}, {4, 6, 7}, {7, 5, 4}};
  std::memcpy(d.triangles, triangles, sizeof triangles);
  SetMatrixIdentity(&d.matrix);
  UIGradientMesh mesh;
  ASSERT_TRUE(mesh.Make("data:ui:textures", "bar.tga", d));
  const tag_sDMeshSet* set = mesh.Set();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->model->ul_Flags & MODEL_INTERFACE, MODEL_INTERFACE);
  EXPECT_STREQ(V3E2At<char>(set->textures->records[0].p_Names), "bar.tga");
  const sFaceSet& faceSet = set->subMeshes[0].faceSets[0];
  EXPECT_EQ(faceSet.us_NumFaces, 4);
  EXPECT_EQ(faceSet.us_LastVertex, 7);
  EXPECT_EQ(faceSet.p_Texture, set->model->p_Textures);
  EXPECT_EQ(set->faces[3].us_Vertex[1], 5);
  // Positions are stored in blocks of four with the x values together: vertex 6 is block 6 / 4 =
  // 1, slot 6 % 4 = 2, and its x is 10 * 6 = 60.
  EXPECT_FLOAT_EQ(set->positions[1].x[2], 60.0f);  // vertex 6
  // A coordinate block takes eight floats, so block 1 starts at 8; vertex 5 is its slot 1, with u
  // = 0.1 * 5.
  EXPECT_FLOAT_EQ(set->uvs[8 + 1], 0.5f);          // vertex 5's u
  d.vertices[6].x = 99;
  mesh.Write(d);
  // Reading through the set pointer taken before Write shows that the pool was changed in place
  // and not rebuilt.
  EXPECT_FLOAT_EQ(set->positions[1].x[2], 99.0f);
  mesh.Free();
  EXPECT_EQ(mesh.Set(), nullptr);
  // A second Free on the emptied mesh must be harmless.
  mesh.Free();
}

}  // namespace
