// Mesh instances: placement, initialisation, the late-drawn queue, relighting, node flags, the
// lighting block, and ride bases and signs.
#include "engine/scene/mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/scene/render_list.h"
#include "engine/terrain/hfield.h"
#include "tests/engine/engine_modules.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

// Fixture for the mesh tests. It adds a render list, an empty late queue and an identity camera to
// the engine modules, and each test starts at frame 100. The globals it redirects are put back in
// TearDown, so a test has to close its meshes and free its models before it ends.
class MeshTest : public EngineModulesTest {
 protected:
  void SetUp() override {
    EngineModulesTest::SetUp();
    ownList_ = RenderList_Init();
    gMeshDelay.Reset();
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this writes the identity.
    for (int i = 0; i < 16; ++i) camera_.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    savedFinal_ = gei_FinalMatrix;
    gei_FinalMatrix = &camera_;
    gei_Display.md_FrameCounter = 100;
    gei_Display.md_PerFrameCounter = 0;
  }
  void TearDown() override {
    // The global points into this fixture, so it has to go back before the fixture is destroyed.
    gei_FinalMatrix = savedFinal_;
    gMeshDelay.Reset();
    gRenderEntryFlags = 0;
    if (ownList_) RenderList_Close();
    EngineModulesTest::TearDown();
  }
  // A root node with a child, both a small box in front of the camera; two textures.
  tag_sV3E2Header* Model(const std::string& name = "m") {
    // The caller owns the returned header: it closes the meshes made from it first, then calls
    // FreeV3E2Header.
    kvl::kit::Mesh mesh(name);
    const uint16_t a = mesh.Texture({"a.tga"});
    const uint16_t b = mesh.Texture({"b.tga"});
    mesh.Node("root").Box("root", {-0.2f, -0.2f, 0.3f}, {0.2f, 0.2f, 0.5f}, 1, a);
    mesh.Node("child", "root").Box("child", {-0.1f, -0.1f, 0.3f}, {0.1f, 0.1f, 0.4f}, 1, b);
    const std::string path = name + ".md2";
    models_.Add(path, mesh.Bytes());
    return LoadV3E2Header(path.c_str(), 2);
  }
  // The nodes lie one after another from p_Nodes; i is not checked against the model's node count.
  static tag_sNode* Node(tag_sV3E2Header* model, int i) { return V3E2At<tag_sNode>(model->p_Nodes) + i; }
  kvl::test::MemoryModels models_;
  CMatrix camera_;
  CMatrix* savedFinal_ = nullptr;
  bool ownList_ = false;
};

int gCallbacks = 0;
// Counts the preparations that really run; a mesh that is only queued does not reach it.
void CountFrames(tag_sV3E2Header*, uint64_t) { ++gCallbacks; }

TEST_F(MeshTest, CenterMatrixFillsTheViewCube) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  // Sizes 4, 4 and 10 about the centre (0, 2, 5). X and y are scaled by 2 / 4 = 0.5 to span -1 to
  // 1, z by 1 / 10 to span 0 to 1. The y centre 2 gives an offset of -1, which the mirror turns
  // into 1.
  model->s_Box = {{-2, 0, 0}, {2, 4, 10}};
  mesh.CenterMatrix(0, 1);
  const float* m = mesh.ms_Local.m;
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[5], -0.5f);  // the y-mirror
  EXPECT_FLOAT_EQ(m[10], 0.1f);
  EXPECT_FLOAT_EQ(m[12], 0);
  EXPECT_FLOAT_EQ(m[13], 1);  // -1 before the mirror
  EXPECT_FLOAT_EQ(m[14], 0);
  EXPECT_TRUE(mesh.md_Flags & CMESHFLAGS__LOCALMATRIX);
  mesh.Close();
  FreeV3E2Header(model);
}

TEST_F(MeshTest, InitSizesTheLightingBlockAndHeightFieldNeedsTerrain) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  uint32_t words = 0;
  // Each node takes one word for its stamp and one for each vertex; the cursor must end exactly
  // behind the last of them.
  for (int i = 0; i < model->us_NumFullNodes; ++i) words += 1u + Node(model, i)->us_NumVertices;
  EXPECT_EQ(mesh.mps_LightingCursor - mesh.mps_Lighting, static_cast<ptrdiff_t>(words));
  // A fresh block carries the stamp -129, which matches no lights frame used in these tests, so
  // the first lighting is always done.
  EXPECT_EQ(V3E2At<uint32_t>(Node(model, 0)->pv_UserData)[0], static_cast<uint32_t>(-129));
  mesh.Close();
  // The node belongs to the model, which outlives the mesh, so Close must clear its pointer into
  // the lighting block.
  EXPECT_EQ(Node(model, 0)->pv_UserData, 0u);
  EXPECT_EQ(mesh.mps_data, nullptr);
  FreeV3E2Header(model);

  models_.Add("land.md2", kvl::kit::TerrainModel(kvl::kit::FlatTerrain(4, 4)));
  tag_sV3E2Header* land = LoadV3E2Header("land.md2", 2);
  ASSERT_NE(land, nullptr);
  ASSERT_NE(land->p_HField, 0u);
  land->ul_Flags |= MODEL_HFIELD;
  CHField* saved = gei_HField;
  gei_HField = nullptr;
  CMesh terrain;
  EXPECT_EQ(terrain.Init(land), 0);
  ASSERT_EQ(gei_ErrorHandler.mCount, 1);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, 0xB0754006u);
  gei_HField = saved;
  // Close is called after the failed Init too, before the model is freed.
  terrain.Close();
  FreeV3E2Header(land);
}

TEST_F(MeshTest, LateMeshesWaitForTheDelayList) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  model->ul_Flags |= MODEL_DRAWLATE;
  // One mesh more than the 256 entries the queue holds.
  std::vector<CMesh> meshes(257);
  for (CMesh& mesh : meshes) {
    ASSERT_EQ(mesh.Init(model), 1);
    mesh.mp_FrameCallback = CountFrames;
  }
  gCallbacks = 0;
  // Prepare answers 1 even for the mesh that finds the queue full, so the caller does not learn
  // that it was dropped.
  for (CMesh& mesh : meshes) EXPECT_EQ(mesh.Prepare(), 1);
  EXPECT_EQ(gCallbacks, 0);
  EXPECT_EQ(gMeshDelay.md_Count, 256);
  gMeshDelay.Prepare();
  EXPECT_EQ(gCallbacks, 256);  // the 257th is not drawn this frame

  // Queued twice, prepared once; the second entry leaves 0x10, so next frame it goes at once.
  ++gei_Display.md_FrameCounter;
  gMeshDelay.Reset();
  gCallbacks = 0;
  meshes[0].Prepare();
  meshes[0].Prepare();
  EXPECT_EQ(gMeshDelay.md_Count, 2);
  gMeshDelay.Prepare();
  EXPECT_EQ(gCallbacks, 1);
  EXPECT_TRUE(meshes[0].md_Flags & CMESHFLAGS__DELAYED);
  ++gei_Display.md_FrameCounter;
  gMeshDelay.Reset();
  meshes[0].Prepare();
  // The flag left from the last frame sends this call past the queue: the count stays 0 and the
  // callback runs at once, going from 1 to 2.
  EXPECT_EQ(gMeshDelay.md_Count, 0);
  EXPECT_EQ(gCallbacks, 2);
  for (CMesh& mesh : meshes) mesh.Close();
  FreeV3E2Header(model);
}

TEST_F(MeshTest, NodeFlagsDecideWhatIsDrawn) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  // 0x10 and 0x20 each take away one entry and 0x30 takes both, so the two bits act on different
  // nodes. 0x2000 costs one entry while there is no terrain, and 0x4000000 cancels that.
  struct Case {
    uint32_t rootFlags;
    int entries;  // render-list entries: root and child
  } cases[] = {{0, 2},          {0x10, 1},   {0x200, 1},          {0x8000, 1},
               {0x20, 1},       {0x30, 0},   {0x2000, 1},         {0x2000 | 0x4000000, 2}};
  gei_Display.md_Visibility[0] = -128, gei_Display.md_Visibility[1] = 127;
  gei_Display.md_Visibility[2] = -128, gei_Display.md_Visibility[3] = 127;
  CHField* saved = gei_HField;
  gei_HField = nullptr;  // no terrain: an area test against it fails
  for (const Case& c : cases) {
    Node(model, 0)->ul_Flags = c.rootFlags;
    gei_RenderList->Reset();
    // Without this bit a node with plain flags is no candidate, as the last step of the test
    // shows.
    gei_System.ms_Flags = SYSTEM_SCENECHANGED;
    ++gei_Display.md_FrameCounter;
    EXPECT_EQ(mesh.Prepare(), 1);
    EXPECT_EQ(gei_RenderList->md_Count, c.entries) << std::hex << c.rootFlags;
  }
  // Unchanged scene: only nodes drawn whatever the system flags say are candidates.
  Node(model, 0)->ul_Flags = 0x40000;
  gei_RenderList->Reset();
  gei_System.ms_Flags = 0;
  ++gei_Display.md_FrameCounter;
  mesh.Prepare();
  // The root passes through 0x40000; the child, without that bit, is left out.
  EXPECT_EQ(gei_RenderList->md_Count, 1);
  gei_HField = saved;
  mesh.Close();
  FreeV3E2Header(model);
}

TEST_F(MeshTest, RelitOnlyWhenSomethingChanged) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  tag_sNode* node = Node(model, 0);
  uint32_t* block = V3E2At<uint32_t>(node->pv_UserData);
  CMatrix light = camera_;
  // The order matters, as each case meets the stamp the one before left: 5 against -129 relights,
  // 5 against 5 does not, 6 against 5 does. Then a system or node flag forces it at an equal
  // stamp, and the last case shows that the force does not linger.
  struct Case {
    int32_t stamp;
    uint32_t systemFlags, nodeFlags;
    bool relit;
  } cases[] = {{5, 0, 0, true}, {5, 0, 0, false}, {6, 0, 0, true}, {6, SYSTEM_LIGHTSCHANGED, 0, true},
               {6, 0, 0x40000, true}, {6, 0, 0x80000, true}, {6, 0, 0, false}};
  for (const Case& c : cases) {
    gei_System.ms_LightsFrame = c.stamp;
    gei_System.ms_Flags = c.systemFlags;
    node->ul_Flags = c.nodeFlags;
    // A marker in the first vertex's word: lighting overwrites it, and a skipped call leaves it
    // standing.
    block[1] = 0x12345678;
    mesh.StaticCalculateLights(node, light, mesh.mps_Lights, 0);
    EXPECT_EQ(block[1] != 0x12345678u, c.relit) << c.stamp << " " << c.systemFlags << " " << c.nodeFlags;
    EXPECT_EQ(block[0], static_cast<uint32_t>(c.stamp));
  }
  mesh.Close();
  FreeV3E2Header(model);
}

TEST_F(MeshTest, RideSignCopiesGeneratedTextures) {
  tag_sV3E2Header* model = Model();
  ASSERT_NE(model, nullptr);
  sTexture* textures = V3E2At<sTexture>(model->p_Textures);
  sTextureInfo* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  // Flags and sizes are set before Init, after which the textures must exist.
  for (int t = 0; t < 2; ++t) {
    textures[t].us_TextureFlags |= TF_IsGeneratedTexture;
    uint8_t* name = V3E2At<uint8_t>(infos[t].p_Names);
    name[6] = 0, name[7] = 16;  // a 16 x 16 made texture
  }
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  const uint32_t before[2] = {textures[0].p_Texture, textures[1].p_Texture};
  ASSERT_NE(mesh.GetTexturePointer(0), nullptr);

  uint32_t bad[1] = {7};  // beyond the model's textures: refused, nothing changes
  EXPECT_EQ(mesh.GenerateRideSign(bad, 1), 0);
  EXPECT_EQ(bad[0], 7u);
  EXPECT_FALSE(mesh.md_Flags & CMESHFLAGS__RIDESIGN);

  // The array goes in as texture numbers and comes back as references to the new textures, which
  // V3E2At resolves.
  uint32_t indices[2] = {0, 1};
  ASSERT_EQ(mesh.GenerateRideSign(indices, 2), 1);
  EXPECT_TRUE(mesh.md_Flags & CMESHFLAGS__RIDESIGN);
  EXPECT_EQ(mesh.md_RideSignCount, 2);
  for (int t = 0; t < 2; ++t) {
    EXPECT_NE(indices[t], 0u);
    EXPECT_NE(textures[t].p_Texture, before[t]);
    EXPECT_EQ(V3E2At<void>(indices[t]), mesh.GetTexturePointer(t));
  }
  ASSERT_EQ(mesh.DeleteRideSign(), 1);
  EXPECT_FALSE(mesh.md_Flags & CMESHFLAGS__RIDESIGN);
  EXPECT_EQ(mesh.md_RideSignCount, 0);
  EXPECT_EQ(textures[0].p_Texture, before[0]);
  EXPECT_EQ(textures[1].p_Texture, before[1]);

  // Close deletes a generated sign before it closes the model's textures.
  uint32_t again[1] = {1};
  ASSERT_EQ(mesh.GenerateRideSign(again, 1), 1);
  mesh.Close();
  EXPECT_EQ(mesh.mps_NewRideSign, nullptr);
  // Zero, not the value saved in before: the original was put back and then closed with the
  // model's other textures.
  EXPECT_EQ(textures[1].p_Texture, 0u);
  FreeV3E2Header(model);
}

TEST_F(MeshTest, RideBasesOverAnEmptyRectangleAndWithoutAGroundPainter) {
  // A 4 x 4 terrain whose cells (1, 1) and (2, 1) are ride bases; (2, 1) is then pointed at a
  // texture the model lacks, so it is skipped.
  models_.Add("land.md2", kvl::kit::RideBaseTerrainModel(4, 4, {{1, 1}, {2, 1}}));
  tag_sV3E2Header* model = LoadV3E2Header("land.md2", 2);
  ASSERT_NE(model, nullptr);
  model->ul_Flags |= MODEL_HFIELD;
  CHField* saved = gei_HField;
  // Cleared so that HField_Init makes a field for this test alone; HField_Close removes it before
  // the saved one returns.
  gei_HField = nullptr;
  ASSERT_EQ(HField_Init(), 1);
  CMesh mesh;
  ASSERT_EQ(mesh.Init(model), 1);
  ASSERT_TRUE(gei_HField->Ready());
  EXPECT_EQ(gei_HField->Cell(1, 1).flags & 0x280, 0x280);
  gei_HField->Cell(2, 1).texture = 9;
  sTexture* textures = V3E2At<sTexture>(model->p_Textures);
  const uint32_t before[2] = {textures[0].p_Texture, textures[1].p_Texture};
  // Cells (2, 2) to (3, 3) hold neither base, so success with a count of 0 is expected. The second
  // round shows that deleting an empty set leaves the mesh ready to generate again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(mesh.GenerateRideBase(2, 2, 3, 3, 0), 1);
    EXPECT_EQ(mesh.md_RideBaseCount, 0);
    ASSERT_EQ(mesh.DeleteRideBase(), 1);
  }
  // Without a ground painter the handler gives nothing: generation fails and puts every slot back.
  EXPECT_EQ(mesh.GenerateRideBase(-5, -5, 40, 40, 0), 0);
  // The rectangle reached past the 4 x 4 terrain on all sides and took in (1, 1), the base whose
  // texture exists, so this failure comes after the search has found work.
  EXPECT_EQ(mesh.mps_OldRideBases, nullptr);
  EXPECT_FALSE(mesh.md_Flags & CMESHFLAGS__RIDEBASES);
  EXPECT_EQ(textures[0].p_Texture, before[0]);
  EXPECT_EQ(textures[1].p_Texture, before[1]);
  mesh.Close();
  HField_Close();
  gei_HField = saved;
  FreeV3E2Header(model);
}

}  // namespace
