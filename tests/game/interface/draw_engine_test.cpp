// Mesh, frame, slider and gradient draw objects on the engine recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"

namespace {

// A game mesh in the arena: nodes of one quad each, or of the given vertices. The draw object that
// takes it frees its records, as it frees a mesh copy.
struct TestMesh {
  tag_sMesh mesh{};
  std::vector<tag_sNode*> nodes;
};

tag_sNode* AddNode(TestMesh& m, std::vector<s3DPoint> vertices, s3DPoint boxMin, s3DPoint boxMax) {
  auto* node = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
  MatrixIdentity(&node->local);
  std::memcpy(node->boxMin, &boxMin, sizeof boxMin);
  std::memcpy(node->boxMax, &boxMax, sizeof boxMax);
  node->vertexCount = static_cast<uint32_t>(vertices.size());
  if (!vertices.empty()) {
    auto* floats = static_cast<float*>(kvl::ArenaAllocZeroed(((vertices.size() + 3) / 4) * 12 * sizeof(float)));
    node->vertices = kvl::ArenaOffset(floats);
    for (uint32_t v = 0; v < vertices.size(); ++v) {
      NodeVertex(node, v, 0) = vertices[v].x;
      NodeVertex(node, v, 1) = vertices[v].y;
      NodeVertex(node, v, 2) = vertices[v].z;
    }
  }
  if (m.nodes.empty()) {
    m.mesh.header->firstNode = kvl::ArenaOffset(node);
  } else {
    m.nodes.back()->next = kvl::ArenaOffset(node);
  }
  m.nodes.push_back(node);
  m.mesh.header->nodeCount = static_cast<uint16_t>(m.nodes.size());
  return node;
}

TestMesh* NewMesh(const char* name) {
  auto* m = new TestMesh;
  m->mesh.header = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  std::strncpy(m->mesh.header->name, name, sizeof m->mesh.header->name - 1);
  return m;
}

// A frame 100 wide and 50 high laid out from its top-left corner: 16 vertices on a 4 x 4 grid.
std::vector<s3DPoint> FrameGrid() {
  std::vector<s3DPoint> v;
  for (float y : {0.0f, -10.0f, -40.0f, -50.0f}) {
    for (float x : {0.0f, 10.0f, 90.0f, 100.0f}) v.push_back({x, y, 0});
  }
  return v;
}

class DrawEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    gEngineRecorder = &calls;
    gUIUnitWidth = 2048;
    gUIUnitHeight = 1536;
    gPortLiveResolution = 1;
  }
  void TearDown() override {
    gEngineRecorder = nullptr;
    gPortLiveResolution = 0;
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  void Place(InterfaceDrawObject& o, CoolRect r, uint32_t mask = 0x57) {
    DOChange c{};
    c.position = &r;
    c.depth = 3;
    o.Change(mask, &c);
  }
  std::vector<std::string> calls;
};

TEST_F(DrawEngine, FrameStretchesItsRightAndBottomOnce) {
  TestMesh* m = NewMesh("!frame");
  tag_sNode* node = AddNode(*m, FrameGrid(), {0, -50, 0}, {100, 0, 0});
  InterfaceDrawEngineResizableFrame frame(&m->mesh);
  EXPECT_EQ(Count("CreateEngineMesh !frame"), 1);
  Place(frame, CoolRect(100, 100, 260, 180));  // 160 x 80
  EXPECT_FLOAT_EQ(NodeVertex(node, 3, 0), 160.0f);
  EXPECT_FLOAT_EQ(NodeVertex(node, 1, 0), 70.0f);
  EXPECT_FLOAT_EQ(NodeVertex(node, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(NodeVertex(node, 15, 1), -80.0f);
  EXPECT_FLOAT_EQ(NodeVertex(node, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(node->boxMax[0], 160.0f);
  EXPECT_EQ(node->flags & 0x8010u, 0u);  // the frame is shown
  Place(frame, CoolRect(100, 100, 260, 180));
  EXPECT_FLOAT_EQ(NodeVertex(node, 3, 0), 160.0f);
  EXPECT_EQ(Count("SetLocalMatrix !frame 1"), 2);
}

TEST_F(DrawEngine, SmallNodesAreShownUnstretched) {
  TestMesh* m = NewMesh("!small");
  std::vector<s3DPoint> few = FrameGrid();
  few.resize(7);
  tag_sNode* node = AddNode(*m, few, {0, -50, 0}, {100, 0, 0});
  InterfaceDrawEngineResizableFrame frame(&m->mesh);
  Place(frame, CoolRect(0, 0, 500, 500));
  EXPECT_FLOAT_EQ(NodeVertex(node, 3, 0), 100.0f);
  EXPECT_FLOAT_EQ(node->boxMax[0], 100.0f);
  TestMesh* m2 = NewMesh("!small");
  tag_sNode* node2 = AddNode(*m2, few, {0, -50, 0}, {100, 0, 0});
  InterfaceDrawEngineResizableSlider slider(&m2->mesh);
  Place(slider, CoolRect(0, 0, 500, 500));
  EXPECT_FLOAT_EQ(node2->boxMin[1], -50.0f);
  EXPECT_EQ(Count("SetLocalMatrix !small 1"), 2);  // still placed
}

TEST_F(DrawEngine, SliderStretchesDown) {
  TestMesh* m = NewMesh("!slider");
  tag_sNode* node = AddNode(*m, FrameGrid(), {0, -50, 0}, {100, 0, 0});
  InterfaceDrawEngineResizableSlider slider(&m->mesh);
  Place(slider, CoolRect(0, 0, 100, 250));
  EXPECT_FLOAT_EQ(NodeVertex(node, 4, 1), -210.0f);  // -10 moved by 200
  EXPECT_FLOAT_EQ(NodeVertex(node, 8, 1), -40.0f);   // past the first 8: left alone
  EXPECT_FLOAT_EQ(node->boxMin[1], -250.0f);
}

TEST_F(DrawEngine, FramesBeyondTheChainHideTheModel) {
  TestMesh* m = NewMesh("!two");
  tag_sNode* a = AddNode(*m, {}, {0, 0, 0}, {10, 10, 0});
  tag_sNode* b = AddNode(*m, {}, {0, 0, 0}, {10, 10, 0});
  InterfaceDrawEngineMesh mesh(&m->mesh);
  EXPECT_EQ(mesh.mFrameCount, 2);
  EXPECT_EQ(a->flags & 0xC8010u, 0xC8010u);
  Place(mesh, CoolRect(0, 0, 100, 100));
  EXPECT_EQ(mesh.mCurrentNode, a);
  DOChange c{};
  c.frame = 1;
  mesh.Change(0x1, &c);
  EXPECT_EQ(mesh.mCurrentNode, b);
  EXPECT_EQ(a->flags & 0x8010u, 0x8010u);
  EXPECT_EQ(b->flags & 0x8010u, 0u);
  c.frame = 2;
  mesh.Change(0x1, &c);
  EXPECT_EQ(mesh.mCurrentNode, nullptr);
  EXPECT_EQ(b->flags & 0x8010u, 0x8010u);
  mesh.Show(1);
  mesh.Show(1);
  EXPECT_EQ(Count("EnableMeshDraw"), 1);
}

TEST_F(DrawEngine, MatrixMapsTheWindowToTheScreenAndTurnsAboutThePivot) {
  sMatrix m;
  GetUIMatrix(&m, 0, 1536, 2048, 1536, 0, 0, 100, 100, 0, 0, 0);
  s3DPoint low{0, 0, 0}, high{100, 100, 0};
  MatrixTransform(&m, &low);
  MatrixTransform(&m, &high);
  EXPECT_NEAR(low.x, -1, 1e-5);
  EXPECT_NEAR(low.y, -1, 1e-5);
  EXPECT_NEAR(high.x, 1, 1e-5);
  EXPECT_NEAR(high.y, 1, 1e-5);
  // A quarter turn about the centre: a point 1024 units right of it ends 1024 units below.
  GetUIMatrix(&m, 0, 1536, 2048, 1536, 0, 0, 100, 100, 1024, 768, 1024);
  s3DPoint right{100, 50, 0};
  MatrixTransform(&m, &right);
  EXPECT_NEAR(right.x, 0, 1e-3);
  EXPECT_NEAR(right.y * 768, -1024, 0.5);
}

TEST_F(DrawEngine, GradientLevelsAndRewrites) {
  InterfaceDrawEngineHGradient bar("bar.tga");
  ASSERT_NE(bar.mResource, nullptr);
  ASSERT_NE(bar.mMesh.Set(), nullptr) << "a real dynamic mesh";
  Place(bar, CoolRect(0, 0, 200, 20), 0x12);
  struct Case {
    int32_t value;
    float level;
  };
  for (Case c : {Case{512, 50}, Case{2048, 100}, Case{-5, 0}}) {
    DOChange change{};
    change.value = c.value;
    bar.Change(0x8, &change);
    EXPECT_FLOAT_EQ(bar.mLevel, c.level);
  }
  EXPECT_FLOAT_EQ(bar.mDescription.vertices[1].x, 0.0f);
  DOChange change{};
  change.value = 512;
  bar.Change(0x8, &change);
  EXPECT_FLOAT_EQ(bar.mDescription.vertices[1].x, 50.0f);
  EXPECT_FLOAT_EQ(bar.mDescription.uvs[4][0], 0.5f);
  InterfaceDrawEngineVGradient column("col.tga");
  EXPECT_FLOAT_EQ(column.mDescription.vertices[0].y, 0.0f);
}

TEST_F(DrawEngine, SizeChangeReplacesEveryPlacedObject) {
  TestMesh* m = NewMesh("!icon");
  AddNode(*m, {}, {0, 0, 0}, {10, 10, 0});
  InterfaceDrawEngineMesh icon(&m->mesh);
  InterfaceDrawEngineHGradient bar("bar.tga");
  TestMesh* m2 = NewMesh("!other");
  AddNode(*m2, {}, {0, 0, 0}, {10, 10, 0});
  InterfaceDrawEngineMesh unplaced(&m2->mesh);
  Place(icon, CoolRect(10, 10, 60, 60));
  Place(bar, CoolRect(0, 0, 200, 20), 0x12);
  calls.clear();
  gUIUnitWidth = 2730;
  PortFollowUnits();
  EXPECT_EQ(Count("SetLocalMatrix !icon 1"), 1);
  EXPECT_GE(UI_LivePlacedCount(), 3u);
}

TEST_F(DrawEngine, LibraryFramesAreCopiedBeforeTheyStretch) {
  TestMesh* m = NewMesh("!f_plain");
  tag_sNode* master = AddNode(*m, FrameGrid(), {0, -50, 0}, {100, 0, 0});
  auto* frame = new InterfaceDrawEngineResizableFrame(&m->mesh);
  DrawObjectLibrary::AddDrawObject(frame, "!f_plain");
  frame->mUseCount = 1;
  InterfaceDrawObject* copy = DrawObjectLibrary::FindDrawObject("!f_plain");
  ASSERT_NE(copy, frame);
  EXPECT_EQ(Count("InstanceMesh !f_plain 4"), 1);
  Place(*copy, CoolRect(0, 0, 300, 50));
  EXPECT_FLOAT_EQ(NodeVertex(master, 3, 0), 100.0f);
  delete copy;
  EXPECT_EQ(Count("DestroyMeshInstance"), 1);
  DrawObjectLibrary::RemoveAll(1);
  EXPECT_EQ(Count("DestroyEngineMesh !f_plain"), 1);
}

}  // namespace
