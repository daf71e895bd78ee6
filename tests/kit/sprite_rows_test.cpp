/*
 * Checks the row encoder's exact bytes, first through single calls and whole pixel rows, then with
 * lengths that need splitting.
 */
#include "tests/kit/sprite_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SpriteRows, RunsSkipsAndRowEnds) {
  const Bytes built = kvl::kit::SpriteRows().Run({5, 6}).Skip(2).Run({7}).End().Bytes();
  // The skip of 2 is 256 - 2, or 0xFE.
  EXPECT_EQ(built, (Bytes{0x02, 5, 6, 0xFE, 0x01, 7, 0x00}));

  const struct {
    const char* what;
    std::vector<int> pixels;
    Bytes expected;
  } cases[] = {
      {"empty row", {}, {0x00}},
      {"trailing transparency left out", {-1, 9, -1, -1}, {0xFF, 0x01, 9, 0x00}},
      {"the same row from pixels", {5, 6, -1, -1, 7}, {0x02, 5, 6, 0xFE, 0x01, 7, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl::kit::SpriteRows().Pixels(c.pixels).Bytes(), c.expected) << c.what;
}

TEST(SpriteRows, LongRunsAndSkipsAreSplit) {
  kvl::kit::SpriteRows rows;
  rows.Skip(300).Run(std::vector<uint8_t>(130, 4)).End().End();
  const Bytes& b = rows.Bytes();
  // 128 + 128 + 44 skipped, then 127 and 3 opaque.
  ASSERT_EQ(b.size(), 3u + 1 + 127 + 1 + 3 + 2);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0x80);
  EXPECT_EQ(b[2], 256 - 44);
  EXPECT_EQ(b[3], 127);
  // The first run's length is at 3 and its 127 indices fill 4 to 130, so the second length is at
  // 131.
  EXPECT_EQ(b[3 + 128], 3);
  EXPECT_EQ(rows.Rows(), 2);
}

}  // namespace
