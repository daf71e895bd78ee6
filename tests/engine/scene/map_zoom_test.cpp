// The zoomed map through the real batcher to a recording back end: tiles cropped to the area, the
// window filled exactly, and redrawn areas dropping only the tiles they touch.
#include "engine/scene/map_zoom.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/display.h"
#include "tests/engine/recording_frame.h"

namespace {

class MapZoomTest : public testing::Test {
 protected:
  void SetUp() override {
    gei_TextureSettings.mTexelFormat = 4;
    pixels.assign(128 * 128, 0);
    ASSERT_EQ(zoom.Init(pixels.data(), 128, 128, 256), 1);
    zoom.Window(-1, -1, 1, 1);
    // Tiles as if placed on a page at their own place, one unit wide.
    for (int i = 0; i < zoom.mTileCount; ++i) zoom.mTiles[i].mUVExtentU = zoom.mTiles[i].mUVExtentV = 1;
  }
  RecordingFrame frame;
  std::vector<uint16_t> pixels;
  CMapZoom zoom;
};

TEST_F(MapZoomTest, TilesShareThePictureAndCoverIt) {
  ASSERT_EQ(zoom.mTileCount, 4);
  EXPECT_EQ(zoom.mTiles[3].mData, pixels.data() + 64 * 128 + 64);
  EXPECT_EQ(zoom.mTiles[3].mRowLength, 128);
  EXPECT_EQ(zoom.mTiles[0].md_Flags & 0xFFFFFFF8u, 0x5180000u);
}

TEST_F(MapZoomTest, AnAreaAcrossTwoColumnsShowsTwoHalfTilesEachHalfTheWindow) {
  ASSERT_EQ(zoom.Use(32, 0, 96, 64), 1);
  ASSERT_EQ(zoom.Execute(), 1);
  // Opaque tiles, each drawn at once as a quad: corners 0 and 1 carry u0 and u1.
  const auto& drawn = frame.Flush();
  ASSERT_EQ(drawn.size(), 2u);
  const auto& a = drawn[0].vertices;
  const auto& b = drawn[1].vertices;
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_FLOAT_EQ(a[0].uv[0][0], 0.5f);
  EXPECT_FLOAT_EQ(a[1].uv[0][0], 1);
  EXPECT_FLOAT_EQ(b[0].uv[0][0], 0);
  EXPECT_FLOAT_EQ(b[1].uv[0][0], 0.5f);
  EXPECT_FLOAT_EQ(a[0].x, -1);
  EXPECT_FLOAT_EQ(a[1].x, 0);
  EXPECT_FLOAT_EQ(b[1].x, 1);
  EXPECT_EQ(drawn[0].primitive.md_BlendMode, 0x1256u);
}

TEST_F(MapZoomTest, AnAreaInsideOneTileIsCroppedOnBothEdges) {
  zoom.DisableFiltering();
  ASSERT_EQ(zoom.Use(16, 16, 48, 32), 1);
  ASSERT_EQ(zoom.Execute(), 1);
  const auto& drawn = frame.Flush();
  ASSERT_EQ(drawn.size(), 1u);
  const auto& v = drawn[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].uv[0][0], 0.25f);
  EXPECT_FLOAT_EQ(v[1].uv[0][0], 0.75f);
  EXPECT_FLOAT_EQ(v[2].uv[0][1], 0.25f);
  EXPECT_FLOAT_EQ(v[0].uv[0][1], 0.5f);
  EXPECT_EQ(drawn[0].primitive.md_BlendMode, 0x21256u);
}

TEST_F(MapZoomTest, UpdatesDropTheTilesTheyTouchAndAreasOutsideAreRefused) {
  EXPECT_EQ(zoom.Update(10, 10, 10, 10), 1);
  EXPECT_EQ(zoom.Update(60, 10, 70, 10), 2);
  EXPECT_EQ(zoom.Update(0, 0, 127, 127), 4);
  EXPECT_EQ(zoom.Update(0, 0, 128, 10), -1);
  EXPECT_EQ(zoom.Update(-1, 0, 5, 5), -1);
  EXPECT_EQ(zoom.Use(0, 0, 129, 10), 0);
  EXPECT_EQ(zoom.Use(-2, 0, 10, 10), 0);
  EXPECT_EQ(zoom.Execute(), 0);  // no area chosen yet
}

}  // namespace
