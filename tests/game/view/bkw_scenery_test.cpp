// A converted world's gates, shut obstacles and tunnel top: the readers of their node names, the
// leaves' rotation, and a kit level model whose items open as the park's land reaches them.
#include "game/view/bkw_scenery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/log_keeper.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/view/engine_ticks.h"
#include "game/world/height_field.h"
#include "game/world/map_cell.h"
#include "game/world/track_cell.h"
#include "host/content_overlays.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/world/map_fixture.h"
#include "tests/kit/models.h"

namespace {

using namespace kvl;

TEST(BkwNames, GateLeavesTakeFourCellsAndEightFloatsOnly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10 20 2 1 0 0 0 1 0 0.7071 0 0.7071", true},
      {"10 20 2 1 0 0 0 1 0 0.7071 0 0.7071  \t", true},
      {"10 20 2 1 0 0 0 1 0 0.7071 0 0.7071 5", false},  // a ninth number
      {"10 20 2 1 0 0 0 1 0 0.7071 0 0.7071x", false},
      {"129 20 2 1 0 0 0 1 0 0.7071 0 0.7071", false},
      {"-1 20 2 1 0 0 0 1 0 0.7071 0 0.7071", false},
      {"10 20 0 1 0 0 0 1 0 0.7071 0 0.7071", false},
      {"127 20 2 1 0 0 0 1 0 0.7071 0 0.7071", false},  // past the map's edge
      {"10 20 2 1 0 0 0 1 0 0.7071 0", false},
  };
  for (const auto& c : cases) {
    BkwGateLeafNode leaf;
    EXPECT_EQ(BkwReadGateLeaf(c.text, leaf), c.valid) << c.text;
  }
  BkwGateLeafNode leaf;
  ASSERT_TRUE(BkwReadGateLeaf(cases[0].text, leaf));
  EXPECT_EQ(leaf.x, 10);
  EXPECT_EQ(leaf.h, 1);
  EXPECT_FLOAT_EQ(leaf.open[3], 0.7071f);
}

TEST(BkwNames, ObstacleMasksAreExactLowerCaseHex) {
  const struct {
    const char* text;
    bool valid, mask;
  } cases[] = {
      {"4 5 3 2", true, false},     {"4 5 3 2  ", true, false},  {"4 5 3 2 2d", true, true},
      {"4 5 3 2 2D", false, false}, {"4 5 3 2 2d0", false, false}, {"4 5 3 2 2", false, false},
      {"0 0 16 16 0", false, false},  // 256 cells cannot carry a mask
  };
  for (const auto& c : cases) {
    BkwShutObstacle o;
    EXPECT_EQ(BkwReadShut(c.text, o), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(o.hasMask, c.mask) << c.text;
    }
  }
  BkwShutObstacle o;
  ASSERT_TRUE(BkwReadShut("4 5 3 2 2d", o));
  // 0x2 then 0xd, each from bit 0: cells 1, 4, 6 (w x h = 6, the seventh and eighth bits ignored).
  EXPECT_EQ(std::vector<uint8_t>(o.mask, o.mask + 8), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0, 0, 0}));
}

TEST(BkwNames, TunnelTopDescriptorsAreRangeChecked) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10 10 4 4 11 11 2 2 3.5 f 9", true},
      {"10 10 4 4 11 11 2 2 3.5 F 9  ", true},
      {"10 10 4 4 11 11 2 2 3.5 f 9 7", false},             // a twelfth field
      {"0 0 20 20 0 0 9 8 3.5 0 ff", false},                // 72 grid cells
      {"0 0 20 20 0 0 8 8 3.5 0 ff", true},                 // 64
      {"10 10 4 4 11 11 2 2 3.5 f 10000000000000000", false},  // 65 bits
      {"10 10 4 4 11 99999999999 2 2 3.5 f 9", false},      // past int
      {"10 10 4 4 11 11 2 2 1e40 f 9", false},              // not finite as a float
      {"10 10 4 4 9 11 2 2 3.5 f 9", false},                // grid left of the footprint
      {"10 10 4 4 11 11 4 2 3.5 f 9", false},               // grid past the footprint
      {"29 29 4 4 31 31 2 2 3.5 f 9", false},               // grid past the height field
  };
  for (const auto& c : cases) {
    BkwTunnelTopDescriptor t;
    EXPECT_EQ(BkwReadTop(c.text, 32, 32, t), c.valid) << c.text;
  }
  BkwTunnelTopDescriptor t;
  ASSERT_TRUE(BkwReadTop(cases[0].text, 32, 32, t));
  EXPECT_EQ(t.fw, 2);
  EXPECT_FLOAT_EQ(t.height, 3.5f);
  EXPECT_EQ(t.groundMask, 0xFu);
  EXPECT_EQ(t.topMask, 0x9u);
}

// The matrix of a turn of `angle` about y, as a unit quaternion gives it.
void TurnAboutY(float angle, float out[9]) {
  const float q[4] = {0, std::sin(angle / 2), 0, std::cos(angle / 2)}, none[4] = {0, 0, 0, 1};
  BkwLeafRotation(none, q, 1, out);
}

TEST(BkwLeaves, RotationEndsSmoothstepAndTheShortWay) {
  const float shut[4] = {0, 0, 0, 1};
  const float quarter[4] = {0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};
  const float negated[4] = {-quarter[0], -quarter[1], -quarter[2], -quarter[3]};
  float m[9], expect[9];
  BkwLeafRotation(shut, quarter, 0, m);
  TurnAboutY(0, expect);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expect[i], 1e-6) << i;
  // Half open is half way by smoothstep (t = 0.5): an eighth of a turn, also from the negated end.
  for (const float* open : {quarter, negated}) {
    BkwLeafRotation(shut, open, 0.5f, m);
    TurnAboutY(0.7853982f, expect);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expect[i], 1e-5) << i;
  }
  // Nearly equal ends blend linearly and are renormalised.
  const float near[4] = {0, 0.01f, 0, 0.99995f};
  BkwLeafRotation(shut, near, 1, m);
  EXPECT_NEAR(m[0] * m[0] + m[2] * m[2], 1.0f, 1e-5);
}

// A converted level: a 32 x 32 terrain model whose nodes hold a gate leaf, one obstacle of two nodes
// with a mask, and a tunnel top; a world whose land is all outside the park.
class BkwLevel : public test::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    kit::Mesh mesh("base");
    const uint16_t wood = mesh.Texture({"wood.tga"});
    mesh.Node("base");
    mesh.Land(kit::FlatTerrain(32, 32), false);
    mesh.Node("bkwgate 10 20 2 1 0 0 0 1 0 0.7071068 0 0.7071068", "base", {100, 0, 200})
        .Box("bkwgate 10 20 2 1 0 0 0 1 0 0.7071068 0 0.7071068", {0, 0, 0}, {2, 1, 0.2f}, 1, wood);
    mesh.Node("bkwshut 4 5 3 2 2d", "base", {40, 0, 50}).Box("bkwshut 4 5 3 2 2d", {0, 0, 0}, {3, 2, 3}, 1, wood);
    // The kit keeps node names apart; the blank after the second is cut once the model is loaded.
    mesh.Node("bkwshut 4 5 3 2 2d ", "base", {45, 0, 55});
    mesh.Node("bkwtop 20 4 4 4 21 5 2 2 7.5 f 9", "base", {210, 0, 50})
        .Box("bkwtop 20 4 4 4 21 5 2 2 7.5 f 9", {0, 0, 0}, {2, 1, 2}, 1, wood);
    models_.Add("base.md2", mesh.Bytes());
    model_ = LoadV3E2Header("base.md2", 2);
    ASSERT_NE(model_, nullptr);
    model_->ul_Flags |= MODEL_HFIELD;
    tag_sNode* nodes = V3E2At<tag_sNode>(model_->p_Nodes);
    for (int i = 0; i < model_->us_NumFullNodes; ++i)
      if (nodes[i].p_Name && std::strcmp(V3E2At<const char>(nodes[i].p_Name), "bkwshut 4 5 3 2 2d ") == 0)
        V3E2At<char>(nodes[i].p_Name)[18] = '\0';
    ASSERT_EQ(UseLevelHeightfield(model_), 1);
    gGameWorld = &world();
    gModBkwWorlds = 1;
    gBkwThemeIsMod = true;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) cell(x, y).mFlags |= MAPFLAG_OUTSIDE;
  }
  void TearDown() override {
    gModBkwWorlds = 0;
    gBkwThemeIsMod = false;
    gGameWorld = nullptr;
    DestroyLevelHeightfield();
    if (model_) FreeV3E2Header(model_);
    gBkwTunnelTopField = nullptr;
    gBkwTunnelFloorSource = nullptr;
    gBkwTunnelFloorMode = nullptr;
    gBkwTunnelTopOpen = false;
    gBkwTunnelTopPrepared = false;
    MapFixture::TearDown();
  }
  // The park buys the cells of a rectangle.
  void Buy(int x, int y, int w, int h) {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) cell(c, r).mFlags &= ~MAPFLAG_OUTSIDE;
  }
  tag_sNode* Node(const char* prefix, int which = 0) {
    tag_sNode* nodes = V3E2At<tag_sNode>(model_->p_Nodes);
    for (int i = 0; i < model_->us_NumFullNodes; ++i)
      if (nodes[i].p_Name && std::strncmp(V3E2At<const char>(nodes[i].p_Name), prefix, std::strlen(prefix)) == 0 &&
          which-- == 0)
        return &nodes[i];
    return nullptr;
  }
  bool CopyUnbuildable(int x, int y) {
    return V3E2At<uint32_t>(gHeightfieldCopy->cells)[y * gHeightfieldCopy->across + x] & HFQUAD_UNBUILDABLE;
  }
  float Height(int x, int y) {
    const sHField* f = HFieldOf(model_);
    return V3E2At<float>(f->heights)[y * (f->across + 1) + x];
  }
  void Frame() {
    EngineTick1();
    EngineTick2();
  }
  test::MemoryModels models_;
  tag_sV3E2Header* model_ = nullptr;
};

TEST_F(BkwLevel, ItemsStayShutUntilTheParkReachesThemThenOpen) {
  tag_sNode* leaf = Node("bkwgate ");
  tag_sNode* shut[2] = {Node("bkwshut ", 0), Node("bkwshut ", 1)};
  tag_sNode* top = Node("bkwtop ");
  ASSERT_TRUE(leaf && shut[0] && shut[1] && top);
  Frame();
  ASSERT_EQ(BkwGateLeaves().size(), 1u);
  ASSERT_EQ(BkwShutObstacles().size(), 1u);
  EXPECT_EQ(BkwShutObstacles()[0].nodes.size(), 2u);  // one obstacle of two nodes
  EXPECT_EQ(BkwGateLeaves()[0].openness, 0.0f);
  EXPECT_FLOAT_EQ(shut[0]->s_Matrix.m[0], 1.0f);
  EXPECT_TRUE(CopyUnbuildable(5, 5));  // mask cell 1: (5, 5) is shut
  EXPECT_FALSE(gBkwTunnelTopOpen);
  EXPECT_FLOAT_EQ(top->s_Matrix.m[0], 1.0f);
  EXPECT_EQ(gBkwTunnelTopField, HFieldOf(model_));

  // The park buys the land around all three: the leaf swings over 40 frames.
  Buy(8, 18, 6, 5);
  Buy(2, 3, 7, 6);
  Buy(18, 2, 8, 8);
  cell(21, 5).mStatusFlags = 0x80;  // the route under the top
  cell(22, 6).mStatusFlags = 0x81;  // not the route
  Frame();
  EXPECT_FLOAT_EQ(BkwGateLeaves()[0].openness, 0.025f);
  for (int i = 1; i < 40; ++i) Frame();
  EXPECT_NEAR(BkwGateLeaves()[0].openness, 1.0f, 1e-5);
  EXPECT_NEAR(leaf->s_Matrix.m[0], 0.0f, 1e-5);  // a quarter turn about y
  EXPECT_NEAR(std::fabs(leaf->s_Matrix.m[2]), 1.0f, 1e-5);
  for (tag_sNode* node : shut) EXPECT_FLOAT_EQ(node->s_Matrix.m[0], 0.0001f);
  EXPECT_FALSE(CopyUnbuildable(5, 5));
  EXPECT_TRUE(gBkwTunnelTopOpen);
  EXPECT_FLOAT_EQ(top->s_Matrix.m[0], 0.0001f);
  EXPECT_FLOAT_EQ(top->s_Matrix.m[1], 0.0f);
  EXPECT_EQ(gBkwTunnelCovered, 0x1u);   // cell (22, 6) has status 0x81
  EXPECT_FLOAT_EQ(Height(21, 5), 7.5f);  // a corner of cell (21, 5)
  EXPECT_FLOAT_EQ(Height(24, 5), 0.0f);  // no corner of a cell under the top

  // A leaf whose matrix something else rewrote snaps to the decided state.
  leaf->s_Matrix.m[0] = 5;
  Frame();
  EXPECT_NEAR(leaf->s_Matrix.m[0], 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(BkwGateLeaves()[0].openness, 1.0f);
}

TEST_F(BkwLevel, APreparingPassChangesTheGroundButNoMapCell) {
  Buy(18, 2, 8, 8);
  cell(21, 5).mType = static_cast<CELL_MODES>(MODE_WALKABLE);
  const int32_t mode = cell(21, 5).mType;
  const uint16_t flags = cell(21, 5).mFlags;
  BkwPrepareTunnelTop();
  EXPECT_TRUE(gBkwTunnelTopOpen);
  EXPECT_TRUE(gBkwTunnelTopPrepared);
  EXPECT_FLOAT_EQ(Height(21, 5), 7.5f);
  EXPECT_EQ(cell(21, 5).mType, mode);
  EXPECT_EQ(cell(21, 5).mFlags, flags);
  kvl::FlushLogRepeats();  // no earlier test's line counts as repeated here
  testing::internal::CaptureStderr();
  BkwRepairTunnelTop();
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(gBkwTunnelTopPrepared);
  EXPECT_EQ(cell(21, 5).mType, MODE_GRASS);  // the walkable route under the top became its ground
  EXPECT_EQ(first, "debug: port: bkw-worlds: the tunnel top's 1 route cells are its ground, the route kept under it\n");
  // The route is ground now: the frames after say nothing more.
  testing::internal::CaptureStderr();
  BkwRepairTunnelTop();
  Frame();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The top is gone over every frame. Once it is open, a frame that changes none of its cells leaves
// the map's time stamps alone: a new stamp would send every walker in the block planning again.
TEST_F(BkwLevel, AnOpenTopGivesTheMapNoNewTimeStampFrameAfterFrame) {
  Buy(18, 2, 8, 8);
  cell(21, 5).mStatusFlags = 0x80;
  cell(21, 5).mType = static_cast<CELL_MODES>(MODE_WALKABLE);
  Frame();
  ASSERT_TRUE(gBkwTunnelTopOpen);
  const uint16_t under = CMap::IdOf(21, 5);
  const uint32_t opened = map().GetTimeStamp(under);
  EXPECT_NE(opened, 0u);  // opening the top changed its cells
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(map().GetTimeStamp(under), opened);
}

}  // namespace
