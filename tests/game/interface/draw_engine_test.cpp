// Mesh, frame, slider and gradient draw objects over kit models read by the engine's loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/map_who.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/ui_meshes.h"

namespace {

// Kit models read by the engine's loader into game meshes, as the interface loader makes them.
class MeshFiles {
 public:
  // The bytes are stored under the same name the loader then asks for. Gives null if the loader
  // returns no model, so callers assert on the result before using it.
  tag_sMesh* Load(const std::string& name, const kvl::kit::Mesh& mesh) {
    models_.Add(name + ".md2", mesh.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header((name + ".md2").c_str(), 2);
    return model ? CreateMeshFromV3E2Header(model) : nullptr;
  }

 private:
  kvl::test::MemoryModels models_;
};

tag_sNode* Frame(tag_sMesh* mesh, uint32_t k) { return UI_MeshFrameNode(mesh, k); }
// A reference into the vertices of the first frame's node, so a test reads what a stretch has just
// written. Component 0 is x and 1 is y, with y negative going down the frame.
float& V(tag_sMesh* mesh, uint32_t vertex, int c) { return UI_NodeVertex(Frame(mesh, 0), vertex, c); }

// The 16 positions of a 100 x 50 frame with a border of 10, found by where they start.
uint32_t PositionAt(tag_sMesh* mesh, float x, float y) {
  // Compares floats exactly, so look positions up before the first Place: stretching moves the
  // vertices but leaves their indices valid.
  tag_sNode* node = Frame(mesh, 0);
  for (uint32_t v = 0; v < node->us_NumPositions; ++v)
    if (UI_NodeVertex(node, v, 0) == x && UI_NodeVertex(node, v, 1) == y) return v;
  // ADD_FAILURE does not stop the test; it goes on with vertex 0, and later checks may then fail
  // as well.
  ADD_FAILURE() << "no position at " << x << ", " << y;
  return 0;
}

// Gives each test fixed interface units and a small link grid of its own in place of the engine's.
// Both are globals, so they are saved in SetUp and put back in TearDown.
class DrawEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change the units; the rest of the program's tests expect them back as found.
    savedUnits = {gUIUnitWidth, gUIUnitHeight};
    gUIUnitWidth = 2048;
    gUIUnitHeight = 1536;
    gPortLiveResolution = 1;
    BuildGeometryTables(4096);
    ASSERT_EQ(who.Init(4, 4), 1);
    // A small node pool, as the engine's start-up gives its grid a large one.
    for (size_t i = 0; i < pool.size(); ++i) pool[i].mps_Next = i ? &pool[i - 1] : nullptr;
    // Each node points to the one before it and pool[0] ends the chain, so the free list has to
    // start at the last node for all 64 to be reachable.
    who.mps_FreeLinks = &pool.back();
    engineGrid = gei_MapWho;
    gei_MapWho = &who;
  }
  void TearDown() override {
    gUIUnitWidth = savedUnits.first;
    gUIUnitHeight = savedUnits.second;
    gPortLiveResolution = 0;
    // The engine's grid goes back first, so that the global does not point at a closed grid that
    // dies with the fixture.
    gei_MapWho = engineGrid;
    who.Close();
  }
  std::pair<int16_t, int16_t> savedUnits;
  // Fields not set here are zero. The default mask contains bit 0x1, which selects a frame, so it
  // also chooses frame 0; the gradients are placed with 0x12, which leaves that bit out. The
  // position points at the by-value parameter and is valid only during the call.
  void Place(InterfaceDrawObject& o, CoolRect r, uint32_t mask = 0x57) {
    DOChange c{};
    c.position = &r;
    c.depth = 3;
    o.Change(mask, &c);
  }
  // How often the mesh's engine mesh stands in the interface's front list.
  int Linked(const tag_sMesh* mesh) const {
    int n = 0;
    for (const SMapLinkType* node = who.FrontList(1); node; node = node->mps_Next) n += node->mp_Object == mesh->engineMesh;
    return n;
  }
  // Compares bytes, not values within a tolerance: the mesh must hold an exact copy of the
  // object's matrix.
  static bool SameMatrix(const sMatrix& a, const sMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }
  MeshFiles files;
  std::vector<SMapLinkType> pool = std::vector<SMapLinkType>(64);
  CMapWho who;
  CMapWho* engineGrid = nullptr;
};

// The 100 x 50 model grows by 60 across and 30 down. Vertices on the right border move by the
// whole growth (100 to 160, 90 to 150), so the border stays 10 wide, and those at the origin stay
// put.
TEST_F(DrawEngine, FrameStretchesItsRightAndBottomOnce) {
  tag_sMesh* m = files.Load("!frame", kvl::kit::FrameUiModel("!frame", 100, 50, 10));
  ASSERT_NE(m, nullptr);
  const uint32_t topRight = PositionAt(m, 100, 0), inner = PositionAt(m, 90, 0), corner = PositionAt(m, 100, -50);
  const uint32_t origin = PositionAt(m, 0, 0);
  InterfaceDrawEngineResizableFrame frame(m);
  EXPECT_NE(m->engineMesh, nullptr);
  EXPECT_NE(m->model->ul_Flags & MODEL_INTERFACE, 0u);
  Place(frame, CoolRect(100, 100, 260, 180));  // 160 x 80
  EXPECT_FLOAT_EQ(V(m, topRight, 0), 160.0f);
  EXPECT_FLOAT_EQ(V(m, inner, 0), 150.0f);
  EXPECT_FLOAT_EQ(V(m, origin, 0), 0.0f);
  EXPECT_FLOAT_EQ(V(m, corner, 1), -80.0f);
  EXPECT_FLOAT_EQ(V(m, origin, 1), 0.0f);
  // The bounding box has to follow the vertices, or it would still describe the old size.
  EXPECT_FLOAT_EQ(Frame(m, 0)->s_Box.maximum.x, 160.0f);
  EXPECT_EQ(Frame(m, 0)->ul_Flags & 0x8010u, 0u);  // the frame is shown
  EXPECT_TRUE(SameMatrix(m->local, frame.mMatrix));
  // The same rectangle again must not add the growth a second time, which would give 220.
  Place(frame, CoolRect(100, 100, 260, 180));
  EXPECT_FLOAT_EQ(V(m, topRight, 0), 160.0f);
}

TEST_F(DrawEngine, SmallNodesAreShownUnstretched) {
  kvl::kit::Mesh few("!small");
  const uint16_t t = few.Texture({"small.tga"});
  // A single quad has four corners, far fewer than the 16 positions of a real frame, so there are
  // no borders to move and the size must stay at 100 although 500 is asked for.
  few.Node("frame").Quad("frame", {0, -50, 0}, {100, -50, 0}, {100, 0, 0}, {0, 0, 0}, t);
  tag_sMesh* m = files.Load("!small", few);
  ASSERT_NE(m, nullptr);
  const uint32_t right = PositionAt(m, 100, 0);
  InterfaceDrawEngineResizableFrame frame(m);
  Place(frame, CoolRect(0, 0, 500, 500));
  EXPECT_FLOAT_EQ(V(m, right, 0), 100.0f);
  EXPECT_FLOAT_EQ(Frame(m, 0)->s_Box.maximum.x, 100.0f);
  tag_sMesh* m2 = files.Load("!small2", few);
  InterfaceDrawEngineResizableSlider slider(m2);
  Place(slider, CoolRect(0, 0, 500, 500));
  EXPECT_FLOAT_EQ(Frame(m2, 0)->s_Box.minimum.y, -50.0f);
  EXPECT_TRUE(SameMatrix(m2->local, slider.mMatrix));  // still placed
  EXPECT_NE(slider.mMatrix.m[0], 1.0f);
}

TEST_F(DrawEngine, SliderStretchesDown) {
  tag_sMesh* m = files.Load("!slider", kvl::kit::FrameUiModel("!slider", 100, 50, 10));
  ASSERT_NE(m, nullptr);
  // The first eight positions move; the model lists them in the order its quads first use them.
  std::vector<float> before;
  // Copied before the slider is placed, since placing it rewrites these same vertices.
  for (uint32_t v = 0; v < 16; ++v) before.push_back(V(m, v, 1));
  InterfaceDrawEngineResizableSlider slider(m);
  Place(slider, CoolRect(0, 0, 100, 250));
  for (uint32_t v = 0; v < 16; ++v) {
    // The height goes from 50 to 250, so a moving vertex below the top edge drops by 200, for
    // example from -50 to -250. Vertices at y 0 and the last eight positions keep their place.
    const float expected = v < 8 && before[v] < 0 ? before[v] - 200 : before[v];
    EXPECT_FLOAT_EQ(V(m, v, 1), expected) << v;
  }
  EXPECT_FLOAT_EQ(Frame(m, 0)->s_Box.minimum.y, -250.0f);
}

TEST_F(DrawEngine, FramesBeyondTheChainHideTheModel) {
  tag_sMesh* m = files.Load("two", kvl::kit::FlatUiModel("two", 2));
  ASSERT_NE(m, nullptr);
  tag_sNode* a = Frame(m, 0);
  tag_sNode* b = Frame(m, 1);
  InterfaceDrawEngineMesh mesh(m);
  EXPECT_EQ(mesh.mFrameCount, 2);
  // The mask includes 0x8010, the two bits that are set on a hidden frame and clear on the shown
  // one, so a frame starts out hidden.
  EXPECT_EQ(a->ul_Flags & 0xC8010u, 0xC8010u);
  Place(mesh, CoolRect(0, 0, 100, 100));
  EXPECT_EQ(mesh.mCurrentNode, a);
  DOChange c{};
  c.frame = 1;
  mesh.Change(0x1, &c);
  EXPECT_EQ(mesh.mCurrentNode, b);
  EXPECT_EQ(a->ul_Flags & 0x8010u, 0x8010u);
  EXPECT_EQ(b->ul_Flags & 0x8010u, 0u);
  // Two frames make 0 and 1 the valid numbers. Frame 2 runs off the chain, which leaves no current
  // node, and the frame shown before must be hidden too.
  c.frame = 2;
  mesh.Change(0x1, &c);
  EXPECT_EQ(mesh.mCurrentNode, nullptr);
  EXPECT_EQ(b->ul_Flags & 0x8010u, 0x8010u);
  // Showing twice may link the mesh only once; otherwise the single Show(0) below would leave a
  // link behind.
  mesh.Show(1);
  mesh.Show(1);
  EXPECT_EQ(Linked(m), 1);
  EXPECT_EQ(MeshLinkClass(m), 16);
  mesh.Show(0);
  EXPECT_EQ(Linked(m), 0);
}

TEST_F(DrawEngine, MatrixMapsTheWindowToTheScreenAndTurnsAboutThePivot) {
  sMatrix m;
  // The 100 x 100 model fills the whole 2048 x 1536 screen, so its corners land on -1 and 1. The
  // window's y is given as 1536, its bottom edge, because model y points up while interface y
  // points down.
  GetUIMatrix(&m, 0, 1536, 2048, 1536, 0, 0, 100, 100, 0, 0, 0);
  s3DPoint low{0, 0, 0}, high{100, 100, 0};
  VectorThroughLMatrixNoW(&m, &low);
  VectorThroughLMatrixNoW(&m, &high);
  EXPECT_NEAR(low.x, -1, 1e-5);
  EXPECT_NEAR(low.y, -1, 1e-5);
  EXPECT_NEAR(high.x, 1, 1e-5);
  EXPECT_NEAR(high.y, 1, 1e-5);
  // A quarter turn about the centre: a point 1024 units right of it ends 1024 units below.
  GetUIMatrix(&m, 0, 1536, 2048, 1536, 0, 0, 100, 100, 1024, 768, 1024);
  s3DPoint right{100, 50, 0};
  VectorThroughLMatrixNoW(&m, &right);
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
  // A value of 1024 stands for a full bar: 512 gives 50, while 2048 and -5 are held to 100 and 0.
  // The negative case comes last, so the vertex check after the loop sees an empty bar.
  for (Case c : {Case{512, 50}, Case{2048, 100}, Case{-5, 0}}) {
    DOChange change{};
    change.value = c.value;
    bar.Change(0x8, &change);
    EXPECT_FLOAT_EQ(bar.mLevel, c.level);
  }
  EXPECT_FLOAT_EQ(bar.mDescription.vertices[2].x, 0.0f);
  DOChange change{};
  change.value = 512;
  bar.Change(0x8, &change);
  EXPECT_FLOAT_EQ(bar.mDescription.vertices[2].x, 50.0f);
  EXPECT_FLOAT_EQ(bar.mDescription.uvs[4][0], 0.5f);
  InterfaceDrawEngineVGradient column("col.tga");
  EXPECT_FLOAT_EQ(column.mDescription.vertices[0].y, 0.0f);
  // Uses the change still holding 512, so that both gradients are half full when their triangles
  // are measured.
  column.Change(0x8, &change);
  // Each triangle of both halves turns as a flat interface quad does (up, then across: a negative
  // area with y up), or the engine leaves it out.
  for (const InterfaceDrawEngineHGradient* g : {static_cast<const InterfaceDrawEngineHGradient*>(&bar),
                                                static_cast<const InterfaceDrawEngineHGradient*>(&column)})
    for (int t = 0; t < 4; ++t) {
      const s3DPoint* v = g->mDescription.vertices;
      const uint16_t* i = g->mDescription.triangles[t];
      // Twice the signed area. For (0,0), (0,1), (1,1) it is 0 * 1 - 1 * 1 = -1, the required
      // turn; swapping two corners would make it positive.
      const float area = (v[i[1]].x - v[i[0]].x) * (v[i[2]].y - v[i[0]].y) -
                         (v[i[2]].x - v[i[0]].x) * (v[i[1]].y - v[i[0]].y);
      EXPECT_LT(area, 0.0f) << (g == &bar ? "across" : "up") << ", triangle " << t;
    }
}

TEST_F(DrawEngine, SizeChangeReplacesEveryPlacedObject) {
  tag_sMesh* m = files.Load("icon", kvl::kit::FlatUiModel("icon", 1));
  tag_sMesh* m2 = files.Load("other", kvl::kit::FlatUiModel("other", 1));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m2, nullptr);
  InterfaceDrawEngineMesh icon(m);
  InterfaceDrawEngineHGradient bar("bar.tga");
  // Never given a rectangle, yet it is counted among the live objects, and the size change has to
  // cope with it.
  InterfaceDrawEngineMesh unplaced(m2);
  Place(icon, CoolRect(10, 10, 60, 60));
  Place(bar, CoolRect(0, 0, 200, 20), 0x12);
  const sMatrix before = m->local;
  gUIUnitWidth = 2730;
  // Only the width has changed and nothing is placed again by hand, so the new matrix must come
  // from the rectangle each object kept.
  PortFollowUnits();
  EXPECT_FALSE(SameMatrix(m->local, before));
  EXPECT_TRUE(SameMatrix(m->local, icon.mMatrix));
  // At least three, since objects made elsewhere in the program may be live too.
  EXPECT_GE(UI_LivePlacedCount(), 3u);
}

TEST_F(DrawEngine, LibraryFramesAreCopiedBeforeTheyStretch) {
  tag_sMesh* m = files.Load("!f_plain", kvl::kit::FrameUiModel("!f_plain", 100, 50, 10));
  ASSERT_NE(m, nullptr);
  const uint32_t topRight = PositionAt(m, 100, 0);
  auto* frame = new InterfaceDrawEngineResizableFrame(m);
  DrawObjectLibrary::AddDrawObject(frame, "!f_plain");
  frame->mUseCount = 1;
  // The lookup must return an instance with its own vertices. If they were shared, stretching the
  // copy to 300 would also move the master's edge away from 100.
  InterfaceDrawObject* copy = DrawObjectLibrary::FindDrawObject("!f_plain");
  ASSERT_NE(copy, frame);
  tag_sMesh* copied = static_cast<InterfaceDrawEngineMesh*>(copy)->Mesh();
  EXPECT_EQ(copied->master, m);
  EXPECT_NE(copied->instanceFlags & INSTANCE_VERTICES, 0u);
  EXPECT_EQ(m->engineMeshCount, 2);
  Place(*copy, CoolRect(0, 0, 300, 50));
  EXPECT_FLOAT_EQ(V(m, topRight, 0), 100.0f);
  EXPECT_FLOAT_EQ(V(copied, topRight, 0), 300.0f);
  // The test deletes the copy itself, while the library deletes the master in RemoveAll(1); the
  // count of engine meshes falls from 2 to 1 to 0.
  delete copy;
  EXPECT_EQ(m->engineMeshCount, 1);
  DrawObjectLibrary::RemoveAll(1);
  EXPECT_EQ(m->engineMeshCount, 0);
}

}  // namespace
