// The visible area: corner rays on the ground, the hull, the slab clip, the row tables and the
// frequency slot.
#include "engine/terrain/gamut.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/draw/texture_entry.h"

namespace {

class GamutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gamut sets the projection and the display's depth split as it measures; other tests of
    // this program expect them as they were.
    savedDisplay_ = gei_Display;
    savedProjection_ = gei_ProjectionMatrix;
    savedPlanes_ = {gProjectionNear, gProjectionFar, gProjectionFOV};
    savedView_ = gei_ViewMatrix;
    gei_ViewMatrix = &view_;
    Look(false, {0, 0, 0});
    gei_Display.md_Aspect = 0.75f;
    gei_Display.md_ViewDistance = 400;
    gProjectionFOV = 60;
    gPortFreeCamera = 0;
    gPortExternalView = 0;
  }
  void TearDown() override {
    gei_ViewMatrix = savedView_;
    gPortFreeCamera = 0;
    gei_Display = savedDisplay_;
    gei_ProjectionMatrix = savedProjection_;
    gProjectionNear = savedPlanes_[0];
    gProjectionFar = savedPlanes_[1];
    gProjectionFOV = savedPlanes_[2];
  }
  // Identity rotation (looking along +z), or looking straight down with +z up the screen.
  void Look(bool down, _D3DVECTOR at) {
    for (int i = 0; i < 16; ++i) view_.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    if (down) {
      view_.m[5] = 0, view_.m[6] = 1;   // up: +z
      view_.m[9] = -1, view_.m[10] = 0;  // forward: -y
    }
    view_.m[12] = at.x, view_.m[13] = at.y, view_.m[14] = at.z;
  }
  // A ground of n x n cells of 10 units from the origin (x0, z0), flat at height 0.
  void Area(CGamut& g, int n, float x0 = 0, float z0 = 0) {
    g.SetX(x0, x0 + 10.0f * n, 10);
    g.SetZ(z0, z0 + 10.0f * n, 10);
    g.SetYClipper(0, 0);
  }
  CMatrix view_;
  CMatrix* savedView_ = nullptr;
  CDisplay savedDisplay_;
  CMatrix savedProjection_;
  std::array<float, 3> savedPlanes_{};
};

TEST_F(GamutTest, CornerRaysOnTheGround) {
  CGamut g;
  g.SetYClipper(-1, 1);
  // A level ray: y 0 becomes 0.001, both parameters fall outside and become the reach of 200.
  const _D3DVECTOR level{0, 0, 1};
  _D3DVECTOR p = g.GetHFieldIntersection(&level);
  EXPECT_FLOAT_EQ(p.y, 0.2f);
  EXPECT_FLOAT_EQ(p.z, 200);
  // A ray away from the ground reaches half the draw distance.
  Look(false, {0, 10, 0});
  g.SetYClipper(0, 0);
  const _D3DVECTOR up{0, 1, 1};
  p = g.GetHFieldIntersection(&up);
  EXPECT_FLOAT_EQ(p.y, 210);
  EXPECT_FLOAT_EQ(p.z, 200);
  // A ray down to the ground meets it.
  const _D3DVECTOR down{0, -1, 1};
  p = g.GetHFieldIntersection(&down);
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, 10);
}

TEST_F(GamutTest, OffTheAreaLeavesEmptyTables) {
  CGamut g;
  Area(g, 10);
  Look(true, {1000, 30, 1000});
  EXPECT_EQ(g.CalculateGamut(), 1);
  const SGamutRows* q = g.GetQuads();
  EXPECT_EQ(q->firstRow, 127);
  EXPECT_EQ(q->lastRow, 0);
  for (int r = 0; r < kSpanRows; ++r) {
    EXPECT_EQ(q->first[r], 127);
    EXPECT_EQ(q->last[r], 0);
  }
  EXPECT_EQ(g.GetVertices()->firstRow, 127);
  EXPECT_EQ(g.GetVertices()->lastRow, 0);
  // The far distance handed to the projection is never below 10.
  Area(g, 10);
  Look(true, {50, 0.5f, 50});
  g.CalculateGamut();
  EXPECT_GE(gProjectionFar, 10);
}

// Rows and columns are the world's cell numbers, not counted from the area's start: an area begun
// three cells further along z and seen from three cells further along has its rows three higher.
TEST_F(GamutTest, RowsCountFromTheWorldsOriginAndFreeCameraWidens) {
  CGamut g, moved;
  Area(g, 10);
  Area(moved, 10, 0, 30);
  Look(true, {50, 30, 50});
  g.CalculateGamut();
  Look(true, {50, 30, 80});
  moved.CalculateGamut();
  const SGamutRows& a = *g.GetQuads();
  const SGamutRows& b = *moved.GetQuads();
  ASSERT_LE(a.firstRow, 5);
  ASSERT_GE(a.lastRow, 5);
  ASSERT_LE(a.lastRow + 3, 10);
  EXPECT_EQ(b.firstRow, a.firstRow + 3);
  EXPECT_EQ(b.lastRow, a.lastRow + 3);
  for (int r = a.firstRow; r <= a.lastRow; ++r) {
    EXPECT_EQ(a.first[r], b.first[r + 3]) << r;
    EXPECT_EQ(a.last[r], b.last[r + 3]) << r;
  }
  SGamutRows plain = a;
  gPortFreeCamera = 1;
  Look(true, {50, 30, 50});
  g.CalculateGamut();
  const SGamutRows& wide = *g.GetQuads();
  for (int r = wide.firstRow; r <= wide.lastRow; ++r) {
    EXPECT_GE(wide.first[r], 0);
    EXPECT_LE(wide.last[r], 9);
  }
  EXPECT_LE(wide.firstRow, plain.firstRow);
}

TEST_F(GamutTest, AWholeAreaOf128CellsStaysInsideTheTables) {
  CGamut g;
  Area(g, 128);
  Look(true, {640, 5000, 640});
  gei_Display.md_ViewDistance = 100000;
  g.CalculateGamut();
  const SGamutRows& q = *g.GetQuads();
  EXPECT_EQ(q.firstRow, 0);
  EXPECT_LE(q.lastRow, 128);
  EXPECT_GE(q.lastRow, 127);
  for (int r = q.firstRow; r <= q.lastRow; ++r) {
    EXPECT_GE(q.first[r], 0);
    EXPECT_LE(q.last[r], 128);
  }
  EXPECT_LE(g.GetVertices()->lastRow, 128);
}

TEST(PolygonTest, HullCases) {
  CPolygon p = {};
  p.AddVertex({0, 0, 0});
  p.AddVertex({0, 5, 0});  // same x and z
  EXPECT_EQ(p.md_Count, 1);
  p.AddVertex({10, 0, 0});
  p.AddVertex({5, 0, 0});  // collinear between the ends
  EXPECT_EQ(p.md_Count, 2);
  p.AddVertex({20, 0, 0});  // collinear beyond an end: replaces it
  ASSERT_EQ(p.md_Count, 2);
  EXPECT_EQ(p.mVertices[1].x, 20);
  p.AddVertex({10, 0, 10});
  ASSERT_EQ(p.md_Count, 3);
  p.AddVertex({10, 0, 3});  // inside
  EXPECT_EQ(p.md_Count, 3);
  p.AddVertex({10, 0, -10});  // outside one edge
  EXPECT_EQ(p.md_Count, 4);
  for (int i = 0; i < p.md_Count; ++i)
    for (int j = 0; j < p.md_Count; ++j) EXPECT_LE(p.IsOutsideOfPlane(p.mVertices[j], i), 0);
}

TEST(ClipToSlabTest, KeepsTheInsideOfASquare) {
  const _D3DVECTOR square[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  _D3DVECTOR out[8];
  const int n = ClipToSlab(square, 4, out, 0, 0, 2, GenerateClipXVector);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(out[i].x, 0);
    EXPECT_LE(out[i].x, 2);
  }
  EXPECT_EQ(ClipToSlab(square, 0, out, 0, 0, 2, GenerateClipXVector), 0);
}

TEST(FrequencyTest, FrameCounterPicksTheSlot) {
  const uint32_t saved = gei_Display.md_FrameCounter;
  gei_Display.md_FrameCounter = 21;
  CycleFrequencyTable();
  EXPECT_EQ(gFrequencyIndex, 5);
  gei_Display.md_FrameCounter = saved;
}

}  // namespace
