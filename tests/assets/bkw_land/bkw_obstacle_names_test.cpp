/*
 * Checks the node names that carry data from the converter to the game: a shut obstacle's cells, a
 * gate leaf's two rotations and a tunnel top. Each test compares the exact text, then hands what
 * follows the prefix to the game's own readers, so writer and readers cannot drift apart. Where a
 * name would be too long or a value cannot be written, the writer returns an empty string instead
 * of a cut one.
 */
#include "assets/bkw_land/bkw_obstacle_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/save/bkw_shut_cells.h"
#include "game/view/bkw_scenery.h"

namespace kvl::assets {
namespace {

std::vector<bool> Bits(std::initializer_list<int> bits) {
  std::vector<bool> out;
  for (int b : bits) out.push_back(b != 0);
  return out;
}

// The text after a prefix, as the game's readers take it.
const char* After(const std::string& name, const char* prefix) {
  // The pointer returned lies in name's own buffer, so the string has to outlive it; the tests
  // pass named locals, not temporaries.
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  return name.c_str() + std::strlen(prefix);
}

TEST(BkwShutName, RectangleAndMaskAsTheGameReadsThem) {
  const std::string plain = BkwShutName(3, 4, 2, 5);
  EXPECT_EQ(plain, "bkwshut 3 4 2 5");
  EXPECT_EQ(plain.size(), 15u);
  kvl::BkwShutObstacle obstacle;
  ASSERT_TRUE(kvl::BkwReadShut(After(plain, kvl::kBkwShutPrefix), obstacle));
  EXPECT_EQ(obstacle.x, 3);
  EXPECT_EQ(obstacle.h, 5);
  EXPECT_FALSE(obstacle.hasMask);

  // Four cells make one hex digit, the first cell in the lowest bit. 1,0,0,0 gives 1, and the
  // remaining 1,1 gives 1 + 2 = 3, hence "13".
  const std::vector<bool> six = Bits({1, 0, 0, 0, 1, 1});
  const std::string masked = BkwShutName(0, 0, 2, 3, &six);
  EXPECT_EQ(masked, "bkwshut 0 0 2 3 13");
  ASSERT_TRUE(kvl::BkwReadShut(After(masked, kvl::kBkwShutPrefix), obstacle));
  EXPECT_TRUE(obstacle.hasMask);
  for (size_t k = 0; k < six.size(); ++k) EXPECT_EQ(obstacle.mask[k], six[k] ? 1 : 0) << k;
  kvl::BkwShutDescriptor cells;
  // The view and the save code each have a reader of their own, and both must get the same cells
  // from one name.
  ASSERT_TRUE(kvl::ParseBkwShut(After(masked, kvl::kBkwShutPrefix), &cells));
  for (size_t k = 0; k < six.size(); ++k) EXPECT_EQ(cells.cells[k], six[k] ? 1 : 0) << k;

  // 126 x 2 = 252 cells fill 63 digits, the longest mask that is written.
  std::vector<bool> full(252, true);
  const std::string most = BkwShutName(0, 0, 126, 2, &full);
  EXPECT_EQ(most.size(), std::string("bkwshut 0 0 126 2 ").size() + 63);
  EXPECT_TRUE(kvl::BkwReadShut(After(most, kvl::kBkwShutPrefix), obstacle));
  // A 253rd cell would need a 64th digit.
  full.push_back(false);
  EXPECT_EQ(BkwShutName(0, 0, 1, 1, &full), "");
}

TEST(BkwGateLeafName, TrimmedComponentsTheGameReads) {
  // The sine and cosine of 45 degrees: as y and w of a quaternion they make a quarter turn about
  // the y axis.
  const float half = 0.70710677f;
  const std::string name = BkwGateLeafName(10, 20, 3, 1, {0, 0, 0, 1}, {0, half, 0, half});
  EXPECT_EQ(name, "bkwgate 10 20 3 1 0 0 0 1 0 0.7071 0 0.7071");
  kvl::BkwGateLeafNode leaf;
  ASSERT_TRUE(kvl::BkwReadGateLeaf(After(name, kvl::kBkwGateLeafPrefix), leaf));
  EXPECT_EQ(leaf.x, 10);
  EXPECT_EQ(leaf.w, 3);
  EXPECT_FLOAT_EQ(leaf.closed[3], 1);
  EXPECT_FLOAT_EQ(leaf.open[1], 0.7071f);

  // Four decimals are kept: -0.00004 rounds to zero and is written without its sign, and trailing
  // zeros are dropped.
  EXPECT_EQ(BkwGateLeafName(1, 2, 3, 4, {-0.00004f, -0.5f, 12.34f, 1}, {0, 0, 0, 1}),
            "bkwgate 1 2 3 4 0 -0.5 12.34 1 0 0 0 1");
  // 17 characters before the components and 7 for each of eight: too long for the game.
  EXPECT_EQ(BkwGateLeafName(10, 20, 3, 1, {half, half, half, half}, {half, half, half, half}), "");
  // Exactly 63 characters is still a name.
  const std::string longest = BkwGateLeafName(10, 20, 3, 1, {half, half, half, half}, {half, half, 0, 1});
  EXPECT_EQ(longest.size(), 63u);
  EXPECT_EQ(longest, "bkwgate 10 20 3 1 0.7071 0.7071 0.7071 0.7071 0.7071 0.7071 0 1");
  // Writing 0.5 in place of 1 adds two characters, which makes 65.
  EXPECT_EQ(BkwGateLeafName(10, 20, 3, 1, {half, half, half, half}, {half, half, 0, 0.5f}), "");
}

TEST(BkwGateLeafName, ValuesThatDoNotFitGiveNoName) {
  const float inf = std::numeric_limits<float>::infinity();
  // Tried as the first component of the closed rotation and as the last of the open one, so a
  // check on one end alone would not pass.
  for (float bad : {1e30f, -1e30f, inf, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(BkwGateLeafName(0, 0, 1, 1, {bad, 0, 0, 1}, {0, 0, 0, 1}), "") << bad;
    EXPECT_EQ(BkwGateLeafName(0, 0, 1, 1, {0, 0, 0, 1}, {0, 0, 0, bad}), "") << bad;
  }
}

TEST(BkwTopName, TheDescriptorTheGameReads) {
  const std::string name = BkwTopName(9, 19, 4, 3, 10, 20, 2, 1, 5.25f, 3, 3);
  EXPECT_EQ(name, "bkwtop 9 19 4 3 10 20 2 1 5.25 3 3");
  kvl::BkwTunnelTopDescriptor top;
  // The name is read by the view's reader and then by the save code's, as with the shut names.
  ASSERT_TRUE(kvl::BkwReadTop(After(name, kvl::kBkwTopPrefix), 128, 128, top));
  EXPECT_EQ(top.fx, 10);
  EXPECT_EQ(top.fw, 2);
  EXPECT_FLOAT_EQ(top.height, 5.25f);
  EXPECT_EQ(top.topMask, 3u);
  kvl::BkwTopDescriptor saved;
  ASSERT_TRUE(kvl::ParseBkwTop(After(name, kvl::kBkwTopPrefix), &saved));
  EXPECT_EQ(saved.coveredMask, 3u);

  // Numbers from the copy that overflow the 128-byte field, or a height that is no number, give no name.
  const int32_t big = -2147483647;
  EXPECT_EQ(BkwTopName(big, big, big, big, big, big, big, big, -1.25e-30f, ~0ull, ~0ull), "");
  EXPECT_EQ(BkwTopName(9, 19, 4, 3, 10, 20, 2, 1, std::numeric_limits<float>::infinity(), 3, 3), "");
}

}  // namespace
}  // namespace kvl::assets
