#include "game/rides/bkw_lake.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kvl::BkwLake;
using kvl::BkwLakeBuild;
using kvl::BkwLakeCircle;
using kvl::BkwLakeNet;

constexpr int32_t kCell = 3072;

int32_t Centre(int cell) { return cell * kCell + kCell / 2; }

class LakeNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mLake = std::make_unique<BkwLake>();
    mLake->present = 1;
    mLake->rideTypeId = 4;
  }

  void Water(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) mLake->water[y * 128 + x] = 1;
  }

  void Circle(int cx, int cy, int32_t radius) { mLake->circles.push_back({Centre(cx), Centre(cy), radius}); }
  void Buoy(int cx, int cy) { mLake->buoys.push_back({Centre(cx), Centre(cy)}); }

  // The dock sits on cell (10, 10) and the boats leave toward +z (layout 0).
  BkwLakeNet Build(int layout = 0, BkwLakeCircle dock = {Centre(10), Centre(10), 2000}) {
    return BkwLakeBuild(*mLake, dock, layout);
  }

  std::unique_ptr<BkwLake> mLake;
};

TEST_F(LakeNetTest, LayoutsThatDoNotOpenOntoWaterGiveNoNet) {
  Water(0, 0, 127, 127);
  Circle(10, 13, 4000);
  Buoy(10, 13);
  for (int layout : {2, 3, 4, 7, -1}) EXPECT_TRUE(Build(layout).Empty()) << layout;
  mLake->present = 0;
  EXPECT_TRUE(Build(2).Empty());
}

TEST_F(LakeNetTest, AMouthNarrowerThanHalfACellGivesNoNet) {
  // A channel one cell wide; the dock sits near its cell's corner, so the mouth point passes
  // within a few units of the dry bank.
  Water(10, 11, 10, 30);
  Circle(10, 20, 1500);
  Buoy(10, 20);
  EXPECT_TRUE(Build(0, {10 * kCell + 100, 10 * kCell + 3000, 2000}).Empty());
  // A dock facing off the map's edge.
  Water(0, 0, 127, 127);
  EXPECT_TRUE(Build(1, {Centre(0), Centre(10), 2000}).Empty());
}

TEST_F(LakeNetTest, ACircleOverlappingTheMouthJoinsWithoutPathCircles) {
  Water(0, 11, 127, 127);
  Circle(10, 13, 4000);
  Buoy(10, 13);
  BkwLakeNet net = Build();
  ASSERT_EQ(net.circles.size(), 3u);  // dock, mouth, lake circle
  EXPECT_EQ(net.circles[0].x, Centre(10));
  EXPECT_EQ(net.circles[1].z, Centre(11));
  EXPECT_EQ(net.circles[1].radius, kCell);
  EXPECT_EQ(net.circles[2].radius, 4000);
  // A chain 0 - 1 - 2: the dock is not linked to the lake circle itself.
  ASSERT_EQ(net.nextHop.size(), 9u);
  EXPECT_EQ(net.nextHop[2 * 3 + 0], 1);
  EXPECT_EQ(net.nextHop[0 * 3 + 2], 1);
  EXPECT_EQ(net.nextHop[1 * 3 + 1], 1);
  EXPECT_EQ(net.nextHop[1 * 3 + 0], 0);
  ASSERT_EQ(net.routePoints.size(), 1u);
}

// An L-shaped channel three cells wide: only its middle line is wide enough for the flood.
class ChannelTest : public LakeNetTest {
 protected:
  void SetUp() override {
    LakeNetTest::SetUp();
    Water(9, 11, 11, 30);
    Water(9, 28, 60, 30);
  }
};

TEST_F(ChannelTest, ACircleRoundTheCornerGetsOnePathCirclePerFloodedCell) {
  Circle(35, 29, 3000);
  Buoy(35, 29);
  BkwLakeNet net = Build();
  // From the start cell (10, 12) to (35, 29): 43 cells on the shortest flood path.
  ASSERT_EQ(net.circles.size(), 2u + 43u + 1u);
  EXPECT_EQ(net.circles[2].x, Centre(10));
  EXPECT_EQ(net.circles[2].z, Centre(12));
  EXPECT_EQ(net.circles[44].x, Centre(35));
  EXPECT_EQ(net.circles[44].z, Centre(29));
  EXPECT_EQ(net.circles[45].radius, 3000);

  // A second circle further on reuses the chain and adds only the cells after it.
  Circle(38, 29, 3000);
  net = Build();
  EXPECT_EQ(net.circles.size(), 2u + 43u + 3u + 2u);
}

TEST_F(ChannelTest, ACircleTheFloodNeverReachesIsDropped) {
  Circle(35, 29, 3000);
  Buoy(35, 29);
  Water(80, 80, 86, 86);  // a pond of its own
  Circle(83, 83, 3000);
  Buoy(83, 83);
  BkwLakeNet net = Build();
  ASSERT_EQ(net.circles.size(), 46u);
  for (const BkwLakeCircle& c : net.circles) EXPECT_NE(c.x, Centre(83));
  ASSERT_EQ(net.routePoints.size(), 1u);
  EXPECT_EQ(net.routePoints[0].x, Centre(35));
}

TEST_F(LakeNetTest, ABuoyOnlyInsideTheDockCircleLeavesNoNet) {
  Water(0, 0, 127, 127);
  Circle(10, 13, 4000);
  const BkwLakeCircle dock{Centre(10), Centre(10), 5000};
  mLake->buoys.push_back({Centre(10), Centre(10) - 4000});  // behind the dock, inside it only
  EXPECT_TRUE(Build(0, dock).Empty());
  Buoy(10, 13);
  BkwLakeNet net = Build(0, dock);
  ASSERT_EQ(net.routePoints.size(), 1u);
  EXPECT_EQ(net.routePoints[0].z, Centre(13));
}

TEST_F(LakeNetTest, SmallOrDryCirclesAreNoCandidates) {
  Water(0, 11, 127, 127);
  Circle(10, 13, 900);   // too small
  Circle(60, 5, 5000);   // centre on dry land
  Buoy(10, 13);
  EXPECT_TRUE(Build().Empty());
}

}  // namespace
