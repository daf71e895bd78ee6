// Data-node state of kit-made ride models read by the engine's model loader: tracked nodes and the
// subtrees the walk skips, world matrices (on a morphing track face too, with morph data naming a
// face out of range), ride heads and the lights of light data nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/view/data_nodes.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

namespace {

using kvl::kit::Embedded;

// Node numbers: ride 0 and track 1 (geometry), then car 2, bad 3, head1 4, head2 5, lamp 6.
class DataNodeState : public ::testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::Mesh kit("ride");
    const uint16_t paint = kit.Texture({"paint.tga"});
    kit.Node("ride").Box("ride", {0, 0, 0}, {4, 2, 4}, 1, paint);
    kit.Node("track", "ride", {0, 3, 0}).Quad("track", {0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, paint);
    kit.Mini("car", "track", {50, 50, 50});
    kit.Mini("bad", "track", {60, 60, 60});
    kit.Mini("head1", "ride", {1, 1, 1});
    kit.Mini("head2", "ride", {1, 1, 2});
    kit.Mini("lamp", "ride", {0, 2, 0});
    kit.FirstDataNode(2);
    auto record = [&kit](uint32_t type, uint16_t face, uint32_t identifier, uint32_t code) {
      Embedded data;
      data.flags = type;
      data.word = face;
      data.at = {0, 0, 1};  // a, b and d of the morph data
      data.identifier = identifier;
      data.disableCode = code;
      kit.AddEmbedded(data);
    };
    record(0x50, 0, 1, 0);
    record(0x50, 7, 2, 0);  // face 7 of 2
    record(0x90, 0, 3, 0x2);
    record(0x90, 0, 4, 0x2);
    record(0x20000, 0, 5, 0);
    models.Add("ride.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
    ASSERT_NE(model, nullptr);
    mesh = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh->model = model;
    Node(1)->ul_Flags |= 0x200000;  // the track bends
    KVInitialiseEmbeddedData(mesh);
    ASSERT_NE(mesh->dataNodes, nullptr);
  }
  void TearDown() override { DestroyMesh(mesh); }
  tag_sMiniNode* Node(uint32_t number) { return ModelNodeByNumber(mesh->model, number); }
  sDataNodeEntry& Entry(uint32_t record) { return mesh->dataNodes->entries[record]; }

  kvl::test::MemoryModels models;
  tag_sMesh* mesh = nullptr;
};

TEST_F(DataNodeState, TrackedNodesGetMatricesAndUntrackedSubtreesAreSkipped) {
  const sDataNodeState& state = *mesh->dataNodes;
  EXPECT_EQ(state.flags & 0x1, 0x1u);
  EXPECT_EQ(state.trackedCount, 4u);
  for (uint32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(Entry(r).flags, uint32_t{DNODE_TRACKED | DNODE_LEAF}) << r;
    EXPECT_EQ(Entry(r).world, &state.matrices[r]);
    EXPECT_NE(Node(2 + r)->ul_Flags & 0x20000000u, 0u);
  }
  EXPECT_EQ(Entry(4).flags, uint32_t{DNODE_LEAF});
  EXPECT_NE(Node(6)->ul_Flags & 0x40000000u, 0u);  // the lamp holds nothing tracked
  EXPECT_EQ(Node(0)->ul_Flags & 0x40000000u, 0u);
  EXPECT_NE(Node(1)->ul_Flags & 0x10000000u, 0u);  // the track holds a morph-placed node
}

TEST_F(DataNodeState, MorphDataPlaceOnTheFaceAndOutOfRangePlacesNothing) {
  Entry(0).flags |= 0x4;  // requested
  Entry(1).flags |= 0x4;
  Entry(1).world->m[12] = 99;
  Entry(2).world->m[12] = 42;  // a leaf nobody asked for
  EnableMeshDraw(mesh);
  KVProcessEmbeddedData(mesh);
  const sMatrix& car = *Entry(0).world;
  // a = b = 0: the face's first corner, one normal's length off the flat track at height 3.
  EXPECT_FLOAT_EQ(std::fabs(car.m[13] - 3), 1.0f);
  EXPECT_TRUE(car.m[12] == 0 || car.m[12] == 2) << car.m[12];
  EXPECT_TRUE(car.m[14] == 0 || car.m[14] == 2) << car.m[14];
  EXPECT_EQ(Entry(1).world->m[12], 99);  // face 7 of a two-face track: nothing placed
  EXPECT_EQ(Entry(2).world->m[12], 42);
  // Undrawn meshes are left alone.
  DisableMeshDraw(mesh);
  Entry(0).world->m[12] = 7;
  KVProcessEmbeddedData(mesh);
  EXPECT_EQ(Entry(0).world->m[12], 7);
}

TEST_F(DataNodeState, HeadsHideAndCountTheEnabledOnes) {
  SetupRideHeads(mesh);
  EXPECT_EQ(Node(4)->ul_Flags & 0x80000010u, 0x80000010u);
  EXPECT_EQ(Node(5)->ul_Flags & 0x80000010u, 0x80000010u);
  EXPECT_EQ(mesh->dataNodes->flags & 0x2, 0x2u);
  EnableRideHead(mesh, 2, 0);
  EnableRideHead(mesh, 3, 0);
  DisableRideHead(mesh, 2);
  EXPECT_EQ(mesh->dataNodes->flags & 0x4, 0x4u);
  EXPECT_EQ(mesh->dataNodes->enabledHeads, 1u);
  EXPECT_EQ(Entry(2).flags & DNODE_HEAD_ON, 0u);
  EXPECT_EQ(Entry(2).script, -1);
  DisableRideHead(mesh, 3);
  EXPECT_EQ(mesh->dataNodes->flags & 0x4, 0u);
  DisableRideHead(mesh, 3);  // twice off stays off
  EXPECT_EQ(mesh->dataNodes->enabledHeads, 0u);
}

TEST_F(DataNodeState, LightNodesHaveHandlesAndInstancesCarryTheState) {
  sNodeLightParams* lamp = DataNodeLightHandle(mesh, 4);
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->light, nullptr);
  // White, as the record gives no colour, reaching one map cell, and in no cell until drawn.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lamp->base[i], 1.0f);
  EXPECT_EQ(lamp->light->mColour[1], 1.0f);
  EXPECT_EQ(lamp->light->mColour[3], 1.0f);
  EXPECT_EQ(lamp->light->mRadius[0], 10.0f);
  EXPECT_EQ(lamp->linked, 0);
  EXPECT_EQ(DataNodeLightHandle(mesh, 0), nullptr);
  EXPECT_EQ(DataNodeLightHandle(mesh, 5), nullptr);
  tag_sMesh* copy = nullptr;
  ASSERT_EQ(InstanceMesh(mesh, nullptr, 0x1, &copy, 0x2), 1);
  ASSERT_NE(copy->dataNodes, nullptr);
  EXPECT_NE(copy->dataNodes, mesh->dataNodes);
  EXPECT_EQ(copy->dataNodes->entries[3].world, &copy->dataNodes->matrices[3]);
  // The instance's lamp is its own, in the master's colour: a script colouring one ride's lamp
  // leaves the others of its type alone.
  sNodeLightParams* own = DataNodeLightHandle(copy, 4);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, lamp);
  EXPECT_NE(own->light, lamp->light);
  SetLightColourExplicit(own, 1.0f, 0.0f, 0.5f);
  EXPECT_EQ(lamp->light->mColour[2], 1.0f);
  EXPECT_EQ(own->light->mColour[2], 0.0f);
  // The instance hid its heads (disable code 0x2); the master's stay.
  EXPECT_EQ(DataNodeOfRecord(copy->model, 2)->ul_Flags & 0x80000010u, 0x80000010u);
  EXPECT_EQ(Node(4)->ul_Flags & 0x80000010u, 0u);
  DestroyMeshInstance(copy, nullptr, 0);
}

}  // namespace
