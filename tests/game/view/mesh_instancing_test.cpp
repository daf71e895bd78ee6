// Instances of kit-made models read by the engine's model loader: what an instance owns and what it
// shares with its master, the master it records, hiding data nodes, engine-mesh counting and the
// render-grid link classes.
#include "game/view/mesh_instancing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/matrix.h"
#include "engine/terrain/map_who.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/data_nodes.h"
#include "host/arena.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

class MeshInstancing : public ::testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::Mesh kit("car");
    const uint16_t paint = kit.Texture({"paint.tga"});
    kit.Node("body").Box("body", {0, 0, 0}, {4, 2, 2}, 1, paint);
    kit.Node("seat", "body", {1, 1, 1}).Box("seat", {0, 0, 0}, {1, 1, 1}, 1, paint);
    kit.Mini("door", "body", {2, 0, 0});
    models.Add("car.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("car.md2", 2);
    ASSERT_NE(model, nullptr);
    master = CreateMeshFromV3E2Header(model);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->model, model);
    EXPECT_EQ(master->master, nullptr);
  }
  void TearDown() override {
    for (tag_sMesh* instance : instances) DestroyMeshInstance(instance, nullptr, 0);
    DestroyMesh(master);
  }
  tag_sMesh* Instance(tag_sMesh* from, uint32_t flags, uint32_t code = 0) {
    tag_sMesh* out = nullptr;
    EXPECT_EQ(InstanceMesh(from, nullptr, flags, &out, code), 1);
    if (out) instances.push_back(out);
    return out;
  }
  static bool Inside(const tag_sMesh* instance, uint32_t offset) {
    const uint32_t block = kvl::ArenaOffset(instance->block);
    return offset >= block && offset < block + kvl::ArenaSize(instance->block);
  }
  static const tag_sNode* FullNode(const tag_sMesh* mesh, uint32_t i) {
    return V3E2At<tag_sNode>(mesh->model->p_Nodes) + i;
  }

  kvl::test::MemoryModels models;
  tag_sMesh* master = nullptr;
  std::vector<tag_sMesh*> instances;
};

TEST_F(MeshInstancing, VertexFlagCopiesEveryNodeAndTheVertices) {
  tag_sMesh* copy = Instance(master, 0x4);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->instanceFlags & 0x105, 0x105u);
  EXPECT_EQ(copy->master, master);
  EXPECT_EQ(copy->engineMesh, nullptr);
  const tag_sV3E2Header* m = master->model;
  const tag_sV3E2Header* c = copy->model;
  ASSERT_GE(m->us_NumFullNodes, 2);
  EXPECT_TRUE(Inside(copy, c->p_Nodes));
  EXPECT_TRUE(Inside(copy, c->p_MiniNodes));
  EXPECT_TRUE(Inside(copy, c->p_Root));
  EXPECT_TRUE(Inside(copy, c->p_Positions));
  EXPECT_FALSE(Inside(copy, c->p_Normals));  // shared without 0x8
  for (uint32_t i = 0; i < m->us_NumFullNodes; ++i) {
    const tag_sNode* from = FullNode(master, i);
    const tag_sNode* to = FullNode(copy, i);
    // Each reference keeps its place in the copied table.
    if (from->p_Positions) {
      EXPECT_EQ(to->p_Positions - c->p_Positions, from->p_Positions - m->p_Positions);
    }
    if (from->p_Child) {
      EXPECT_EQ(to->p_Child - c->p_Nodes, from->p_Child - m->p_Nodes);
    }
    EXPECT_EQ(to->p_Normals, from->p_Normals);
  }
  // The copy's vertices move on their own.
  float* copied = V3E2At<float>(c->p_Positions);
  const float before = V3E2At<float>(m->p_Positions)[0];
  copied[0] += 5;
  EXPECT_EQ(V3E2At<float>(m->p_Positions)[0], before);
}

TEST_F(MeshInstancing, PlainInstanceOwnsOnlyItsRoot) {
  tag_sMesh* copy = Instance(master, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Inside(copy, copy->model->p_Root));
  EXPECT_EQ(copy->model->p_Nodes, master->model->p_Nodes);
  EXPECT_EQ(copy->model->p_Positions, master->model->p_Positions);
  const auto* root = V3E2At<tag_sMiniNode>(copy->model->p_Root);
  EXPECT_EQ(root->p_Child, V3E2At<tag_sMiniNode>(master->model->p_Root)->p_Child);  // children shared
  SetMeshPosition(copy, 7, 8, 9);
  EXPECT_EQ(root->s_Matrix.m[12], 7);
  EXPECT_EQ(V3E2At<tag_sMiniNode>(master->model->p_Root)->s_Matrix.m[12], 0);
}

TEST_F(MeshInstancing, AnInstanceOfAnInstanceRecordsTheFirstMaster) {
  tag_sMesh* first = Instance(master, 0x1);
  tag_sMesh* second = Instance(first, 0x1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->master, master);
  EXPECT_NE(second->model->p_Nodes, first->model->p_Nodes);
}

TEST_F(MeshInstancing, TextureFlagCopiesTheReferencesAndTheFaceSets) {
  tag_sMesh* copy = Instance(master, 0x200);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->instanceFlags & 0x40, 0u);
  const tag_sV3E2Header* c = copy->model;
  EXPECT_TRUE(Inside(copy, c->p_Textures));
  ASSERT_TRUE(Inside(copy, c->p_FaceSets));
  ASSERT_GT(c->us_NumFaceSets, 0);
  for (uint32_t i = 0; i < c->us_NumFaceSets; ++i) {
    const uint32_t texture = V3E2At<sFaceSet>(c->p_FaceSets)[i].p_Texture;
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(Inside(copy, texture));
    EXPECT_EQ(texture - c->p_Textures, V3E2At<sFaceSet>(master->model->p_FaceSets)[i].p_Texture - master->model->p_Textures);
  }
}

// 0x10 without 0x80 gives each copied full node marked 0x80 texture-coordinate blocks of its own
// (a vertex count / 4 + 1 of them); model flag 0x8000 copies the texture records.
TEST_F(MeshInstancing, NodesMarkedForOwnCoordinatesAndModelsOwningTheirRecords) {
  tag_sNode* body = V3E2At<tag_sNode>(master->model->p_Nodes);
  ASSERT_NE(body->p_UVs, 0u);
  body->ul_Flags |= 0x80;
  tag_sMesh* plain = Instance(master, 0x1);
  EXPECT_EQ(FullNode(plain, 0)->p_UVs, body->p_UVs);
  EXPECT_EQ(plain->model->p_TextureInfo, master->model->p_TextureInfo);
  master->model->ul_Flags |= 0x8000;
  tag_sMesh* own = Instance(master, 0x11);
  master->model->ul_Flags &= ~0x8000u;
  const tag_sNode* copied = FullNode(own, 0);
  EXPECT_TRUE(Inside(own, copied->p_UVs));
  EXPECT_NE(copied->p_UVs, body->p_UVs);
  EXPECT_EQ(std::memcmp(V3E2At<char>(copied->p_UVs), V3E2At<char>(body->p_UVs), 32), 0);
  EXPECT_EQ(FullNode(own, 1)->p_UVs, FullNode(master, 1)->p_UVs) << "not marked: shared";
  EXPECT_GE(kvl::ArenaOffset(own->block) + kvl::ArenaSize(own->block),
            copied->p_UVs + (body->us_NumVertices / 4u + 1u) * 32u);
  EXPECT_TRUE(Inside(own, own->model->p_TextureInfo));
  EXPECT_EQ(std::memcmp(V3E2At<char>(own->model->p_TextureInfo), V3E2At<char>(master->model->p_TextureInfo),
                        16u * master->model->us_NumTextures),
            0);
  body->ul_Flags &= ~0x80u;
}

// A texture record flagged 0x2 names a generated sign's 22-byte picture record. A model owning its
// records (0x8000, or 0x10000) gives each instance its own copy of that record, with its "pixels
// made" flag 0x2 cleared so the instance's sign is drawn afresh; the master's stays as it was.
TEST_F(MeshInstancing, SignTexturesGetTheirOwnPictureRecords) {
  auto* info = V3E2At<sTextureInfo>(master->model->p_TextureInfo);
  ASSERT_NE(info, nullptr);
  const sTextureInfo saved = *info;
  auto* sign = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(22));
  ASSERT_NE(sign, nullptr);
  const uint32_t signFlags = 0x2 | 0x40, mark = 0x80008000u, pixels = 0x1234;
  std::memcpy(sign, &signFlags, 4);
  std::memcpy(sign + 6, &mark, 4);
  std::memcpy(sign + 18, &pixels, 4);
  const struct {
    uint32_t modelFlag;
    bool isSign;
  } cases[] = {{0x8000, true}, {0x10000, true}, {0x10000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelFlag);
    info->ul_Flags = c.isSign ? (saved.ul_Flags | 0x2) : (saved.ul_Flags & ~0x2u);
    info->p_Names = c.isSign ? kvl::ArenaOffset(sign) : saved.p_Names;
    master->model->ul_Flags |= c.modelFlag;
    tag_sMesh* copy = Instance(master, 0x1);
    master->model->ul_Flags &= ~c.modelFlag;
    ASSERT_NE(copy, nullptr);
    const auto* copied = V3E2At<sTextureInfo>(copy->model->p_TextureInfo);
    ASSERT_TRUE(Inside(copy, copy->model->p_TextureInfo));
    if (!c.isSign) {
      EXPECT_EQ(copied->p_Names, saved.p_Names) << "a file name stays shared";
      continue;
    }
    ASSERT_TRUE(Inside(copy, copied->p_Names));
    ASSERT_LE(copied->p_Names + 22, kvl::ArenaOffset(copy->block) + kvl::ArenaSize(copy->block));
    const uint8_t* own = V3E2At<uint8_t>(copied->p_Names);
    uint32_t flags = 0;
    std::memcpy(&flags, own, 4);
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(std::memcmp(own + 4, sign + 4, 18), 0);
    EXPECT_EQ(copied->ul_Flags & 0x2, 0x2u);
    std::memcpy(&flags, sign, 4);
    EXPECT_EQ(flags, signFlags) << "the master's record is untouched";
  }
  *info = saved;
  kvl::ArenaFree(sign);
}

// A master frees the private vertex buffers of its nodes (flag 0x1000), never positions inside
// its model.
TEST_F(MeshInstancing, DestroyingAMasterFreesPrivateVertexBuffers) {
  tag_sNode* nodes = V3E2At<tag_sNode>(master->model->p_Nodes);
  nodes[0].ul_Flags |= 0x1000;  // its positions are the model's own
  const size_t recordBytes = kvl::ArenaSize(master), modelBytes = kvl::ArenaSize(V3E2At<void>(master->model->p_Block));
  const uint64_t before = kvl::ArenaLiveBytes();
  void* buffer = NS_Tessel::GlobalAlloc(0x40, 4 * 48);
  nodes[1].ul_Flags |= 0x1000;
  nodes[1].p_Positions = kvl::ArenaOffset(buffer);
  DestroyMesh(master);
  master = nullptr;
  EXPECT_EQ(kvl::ArenaLiveBytes(), before - recordBytes - modelBytes);
}

TEST_F(MeshInstancing, HidingPicksDataNodesByDisableCode) {
  // Records for node numbers 1 (seat) and 2 (door).
  auto* records = static_cast<sEmbeddedData*>(kvl::ArenaAllocZeroed(2 * sizeof(sEmbeddedData)));
  records[0].ul_Carried[1] = 0x2;
  records[1].ul_Carried[1] = 0x4;
  master->model->p_Embedded = kvl::ArenaOffset(records);
  master->model->us_NumEmbedded = 2;
  master->model->us_Carried2 = 1;
  struct Case {
    uint32_t flags, code;
    bool seatHidden, doorHidden;
  } cases[] = {{0x1, 0x2, true, false}, {0x1, 0x6, true, true}, {0x1001, 0x2, false, true}, {0x1, 0, false, false}};
  for (const Case& c : cases) {
    tag_sMesh* copy = Instance(master, c.flags, c.code);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ((DataNodeOfRecord(copy->model, 0)->ul_Flags & 0x80000010u) == 0x80000010u, c.seatHidden) << c.flags;
    EXPECT_EQ((DataNodeOfRecord(copy->model, 1)->ul_Flags & 0x80000010u) == 0x80000010u, c.doorHidden) << c.flags;
  }
  EXPECT_EQ(DataNodeOfRecord(master->model, 0)->ul_Flags & 0x80000010u, 0u);  // the master's nodes stay
  master->model->p_Embedded = 0;
  master->model->us_NumEmbedded = 0;
  kvl::ArenaFree(records);
}

TEST_F(MeshInstancing, EngineMeshesAreCountedOnTheMaster) {
  tag_sMesh* a = Instance(master, 0);
  tag_sMesh* b = Instance(a, 0);
  EXPECT_EQ(CreateEngineMesh(a), 1);
  EXPECT_EQ(CreateEngineMesh(b), 1);
  EXPECT_EQ(master->engineMeshCount, 2);
  EnableMeshDraw(b);
  DestroyMeshInstance(b, nullptr, 0);
  instances.pop_back();
  EXPECT_EQ(master->engineMeshCount, 1);
  DestroyEngineMesh(a);
  EXPECT_EQ(master->engineMeshCount, 0);
  EXPECT_EQ(a->engineMesh, nullptr);
}

TEST_F(MeshInstancing, DrawSwitchesKeepTheirLinkClass) {
  sMatrix matrix{};
  SetMatrixIdentity(&matrix);
  matrix.m[12] = 3;
  tag_sMesh* mesh = Instance(master, 0);
  const int16_t low[2] = {1, 2}, high[2] = {3, 4};
  struct Case {
    int kind;  // 0 plain, 1 cells, 2 matrix, 3 UI matrix
    uint32_t flags;
    int32_t linkClass;
  } cases[] = {{0, 0x1, 112}, {1, 0x1, 112}, {2, 0x9, 32}, {3, 0x11, 16}};
  for (const Case& c : cases) {
    mesh->flags = 0;
    if (c.kind == 0) EnableMeshDraw(mesh);
    if (c.kind == 1) EnableMeshDraw(mesh, low, high);
    if (c.kind >= 2) EnableMeshDraw(mesh, &matrix, c.kind == 3);
    EXPECT_EQ(mesh->flags, c.flags) << c.kind;
    EXPECT_EQ(IsMeshDrawEnabled(mesh), 1);
    EXPECT_EQ(MeshLinkClass(mesh), c.linkClass) << c.kind;
    DisableMeshDraw(mesh);
    EXPECT_EQ(mesh->flags & 0x19, 0u);
  }
  EXPECT_EQ(mesh->local.m[12], 3);
  EnableMeshDraw(mesh, &matrix, 0);
  DisableMeshDraw(mesh, low, high);  // a cell link loses only its drawn flag
  EXPECT_EQ(mesh->flags, 0x8u);
}

bool GridListHolds(const SMapLinkType* list, const CMapLinkBase* object) {
  for (; list; list = list->mps_Next)
    if (list->mp_Object == object) return true;
  return false;
}

// Drawn meshes stand in the render grid: the front list of their link class, or the cells of their
// rectangle (x the column, z the row); a destroyed engine mesh leaves no link behind.
TEST_F(MeshInstancing, DrawSwitchesLinkTheEngineMeshIntoTheGrid) {
  const bool ownMatrix = !gei_MathUnit && Matrix_Init();  // the engine mesh's local matrix needs it
  ASSERT_NE(gei_MathUnit, nullptr);
  ASSERT_EQ(MapWho_Init(), 1);
  ASSERT_EQ(gei_MapWho->Init(8, 8), 1);
  CMapWho& grid = *gei_MapWho;
  tag_sMesh* mesh = Instance(master, 0);
  EnableMeshDraw(mesh);  // no engine mesh yet: only the flag
  EXPECT_EQ(mesh->flags, 0x1u);
  EXPECT_EQ(grid.FrontList(7), nullptr);
  DisableMeshDraw(mesh);
  ASSERT_EQ(CreateEngineMesh(mesh), 1);
  const CMapLinkBase* linked = mesh->engineMesh;
  sMatrix matrix{};
  SetMatrixIdentity(&matrix);
  struct Case {
    int kind;  // 0 plain, 2 matrix, 3 UI matrix
    int32_t list;
  } cases[] = {{0, 7}, {2, 2}, {3, 1}};
  for (const Case& c : cases) {
    if (c.kind == 0) EnableMeshDraw(mesh);
    if (c.kind >= 2) EnableMeshDraw(mesh, &matrix, c.kind == 3);
    EXPECT_TRUE(GridListHolds(grid.FrontList(c.list), linked)) << c.kind;
    DisableMeshDraw(mesh);
    EXPECT_EQ(grid.FrontList(c.list), nullptr) << c.kind;
  }
  EXPECT_NE(mesh->engineMesh->md_Flags & CMESHFLAGS__LOCALMATRIX, 0u);  // the matrix reached the engine mesh

  const int16_t low[2] = {2, 1}, high[2] = {3, 1};  // z then x
  EnableMeshDraw(mesh, low, high);
  EXPECT_TRUE(GridListHolds(grid.CellList(1, 2), linked));
  EXPECT_TRUE(GridListHolds(grid.CellList(1, 3), linked));
  EXPECT_FALSE(GridListHolds(grid.CellList(2, 1), linked));
  DisableMeshDraw(mesh, low, high);
  EXPECT_EQ(grid.CellList(1, 2), nullptr);
  EXPECT_EQ(mesh->flags & 0x1, 0u);

  EnableMeshDraw(mesh, low, high);
  DestroyEngineMesh(mesh);  // still drawn over the cells: the grid lets go first
  EXPECT_EQ(grid.CellList(1, 2), nullptr);
  EXPECT_EQ(grid.CellList(1, 3), nullptr);
  EXPECT_EQ(mesh->flags & 0x19, 0u);
  MapWho_Close();
  if (ownMatrix) Matrix_Close();
}

// A pylon linked over its cells moves to the plain list; an undrawn one only loses the set's flag.
TEST_F(MeshInstancing, CoasterPylonLeavesItsCells) {
  ASSERT_EQ(MapWho_Init(), 1);
  ASSERT_EQ(gei_MapWho->Init(8, 8), 1);
  CMapWho& grid = *gei_MapWho;
  tag_sMesh* mesh = Instance(master, 0);
  ASSERT_EQ(CreateEngineMesh(mesh), 1);
  tag_sRideAnimSet set{};
  set.mesh = mesh;
  set.cellMin = {2, 1};  // z, x
  set.cellMax = {2, 3};
  const int16_t low[2] = {2, 1}, high[2] = {2, 3};
  for (bool drawn : {false, true}) {
    set.flags = RSET_OVER_CELLS | RSET_COASTER;
    if (drawn) EnableMeshDraw(mesh, low, high);
    PortDrawCoasterPylon(&set);
    EXPECT_EQ(set.flags, RSET_COASTER) << drawn;
    EXPECT_EQ(mesh->engineMesh->mps_RideAnimSet, &set);
    EXPECT_EQ(IsMeshDrawEnabled(mesh), drawn ? 1 : 0);
    EXPECT_EQ(grid.CellList(1, 2), nullptr) << drawn;
    EXPECT_EQ(GridListHolds(grid.FrontList(7), mesh->engineMesh), drawn) << drawn;
  }
  DisableMeshDraw(mesh);
  EXPECT_EQ(grid.FrontList(7), nullptr);
  MapWho_Close();
}

}  // namespace
