/*
 * Checks colour lookup and conversion in palettes, the 65536-byte ghost tables with their cache
 * files, and sprites drawn through a remap table. The ghost-table tests build a table from a grey
 * palette, then call the generator again to see whether it reads the file or computes it anew. The
 * sprite tests draw into a small buffer with padding and read the bytes back. Both fixtures change
 * globals (project folder, current area, draw flags, ghost table), so each undoes its own changes
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "studio/QdApp.h"
#include "studio/QdFile.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdPalette.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/sprite_rows.h"

namespace fs = std::filesystem;

namespace {

void Fill(XnPalette* palette, XnPalette entry) {
  for (int i = 0; i < 256; ++i) palette[i] = entry;
}

TEST(Palette, NearestColour) {
  XnPalette palette[256];
  const XnPalette far{200, 200, 200, 0};

  Fill(palette, far);
  // Two exact matches: the lower index, 3, has to win.
  palette[3] = palette[9] = {40, 50, 60, 0};
  EXPECT_EQ(QdPalette_FindColour(palette, 40, 50, 60), 3);

  Fill(palette, far);
  palette[2] = {12, 12, 11, 0};  // squared distance 9, differences 5
  palette[5] = {13, 10, 10, 0};  // squared distance 9, differences 3
  EXPECT_EQ(QdPalette_FindColour(palette, 10, 10, 10), 5);

  Fill(palette, far);
  palette[1] = {12, 10, 10, 0};  // tied in both distances: the darker wins whatever its index
  palette[7] = {8, 10, 10, 0};
  EXPECT_EQ(QdPalette_FindColour(palette, 10, 10, 10), 7);

  Fill(palette, far);
  EXPECT_EQ(QdPalette_FindColour(palette, 0, 0, 0), 0);  // all alike: the first
}

TEST(Palette, CompactForm) {
  XnPalette palette[4];
  std::memset(palette, 0xAA, sizeof palette);
  const uint8_t compact[6] = {1, 2, 3, 4, 5, 6};
  QdPalette_FromCompact(palette, compact, 0);
  EXPECT_EQ(palette[0].red, 0xAA);
  QdPalette_FromCompact(palette, compact, 2);
  // Each three-byte colour grows to four bytes with a zero fourth; the ninth byte belongs to
  // palette[2], so 0xAA there shows that writing stops after two entries.
  const uint8_t expected[9] = {1, 2, 3, 0, 4, 5, 6, 0, 0xAA};
  EXPECT_EQ(std::memcmp(palette, expected, sizeof expected), 0);

  uint8_t back[7];
  std::memset(back, 0xEE, sizeof back);
  QdPalette_ToCompact(back, palette, 2);
  EXPECT_EQ(std::memcmp(back, compact, 6), 0);
  EXPECT_EQ(back[6], 0xEE);
}

class GhostTable : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    std::strcpy(savedProject_, gProjectDir);
    QdFile_SetProjectDir("KVL:Korvo Data:");
    fs::create_directories(user() / "data");
    // Entry i is grey level i, so a blended level is also the index of its nearest entry and the
    // tests can expect plain numbers.
    for (int i = 0; i < 256; ++i)
      grey_[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  }
  // Where a cache file of the game's folders lies on the host; empty when it is not there.
  fs::path Host(const std::string& name) const {
    for (const auto& entry : fs::recursive_directory_iterator(top()))
      if (entry.path().filename() == name) return entry.path();
    return {};
  }

  void TearDown() override {
    std::strcpy(gProjectDir, savedProject_);
    RootsTest::TearDown();
  }

  XnPalette grey_[256];
  char savedProject_[260];
};

TEST_F(GhostTable, ComputedOnceThenLoaded) {
  const struct {
    uint32_t percent;
    // Expected values move from a toward b by percent, with the step cut toward zero: 25% of 7 to
    // 0 is a step of -1.75, taken as -1, giving 6; 50% of 200 to 11 is -94.5, taken as -94, giving
    // 106.
    int a, b, expected;
  } cases[] = {{0, 10, 200, 10}, {100, 10, 200, 200}, {50, 10, 200, 105}, {50, 200, 11, 106}, {25, 7, 0, 6}};
  for (const auto& c : cases) {
    // One file per percentage, or a later case would load the table an earlier one had cached.
    const std::string name = "ghost" + std::to_string(c.percent) + ".tab";
    uint8_t* table = nullptr;
    ASSERT_EQ(QdPalette_GenerateGhostTable(&table, grey_, c.percent, ("data:" + name).c_str()), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[c.a * 256 + c.b], c.expected) << c.percent << "% of " << c.a << " to " << c.b;
    ASSERT_FALSE(Host(name).empty());
    EXPECT_EQ(fs::file_size(Host(name)), 65536u);
    QdMem_Free(table);
  }

  // The file is the cache: a second run loads it whatever the palette says now.
  XnPalette black[256] = {};
  // A non-null pointer is used as the destination, so it must come back unchanged. An all-black
  // palette would map every pair to one index; reading 10 at row 10, column 200 shows that the
  // bytes came from the file cached at 0%.
  std::vector<uint8_t> mine(65536, 0xCC);
  uint8_t* table = mine.data();
  ASSERT_EQ(QdPalette_GenerateGhostTable(&table, black, 0, "data:ghost0.tab"), 0);
  EXPECT_EQ(table, mine.data());
  EXPECT_EQ(mine[10 * 256 + 200], 10);
}

TEST_F(GhostTable, AShortCacheFileIsComputedAgain) {
  // A table file cut short, as a crash while writing it would once leave it.
  uint8_t* table = nullptr;
  ASSERT_EQ(QdPalette_GenerateGhostTable(&table, grey_, 100, "data:short.tab"), 0);
  const fs::path file = Host("short.tab");
  ASSERT_FALSE(file.empty());
  fs::resize_file(file, 100);
  // Overwrites the first result so that stale bytes cannot pass for a recomputed table.
  std::memset(table, 0x07, 65536);
  ASSERT_EQ(QdPalette_GenerateGhostTable(&table, grey_, 100, "data:short.tab"), 0);
  EXPECT_EQ(table[3 * 256 + 200], 200);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(fs::file_size(file), 65536u);
  QdMem_Free(table);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "short.tab");  // no temporary left beside it
}

TEST_F(GhostTable, AnUnwritableCacheLeavesNoTable) {
  kvl::config().userFolder.clear();  // nowhere to write
  uint8_t* table = nullptr;
  EXPECT_LT(QdPalette_GenerateGhostTable(&table, grey_, 50, "data:ghost.tab"), 0);
  EXPECT_EQ(table, nullptr);
}

class RemappedSprite : public testing::Test {
 protected:
  static constexpr int kWidth = 16, kHeight = 4, kPitch = 24;  // bytes past each row stay untouched
  void SetUp() override {
    pixels_.assign(kPitch * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) std::memset(pixels_.data() + y * kPitch, 1, kWidth);
    area_ = XnRenderArea({kWidth, kHeight}, XnPixFormat8, pixels_.data(), kPitch);
    QdDraw_SetCurrent(&area_);
    // Index i draws as i + 100, wrapping past 255, so drawn pixels are easy to tell from the
    // background 1: index 5 gives 105.
    for (int i = 0; i < 256; ++i) remap_[i] = static_cast<uint8_t>(i + 100);
    _qdCurrentDrawFlags = 0;
  }
  void TearDown() override {
    _qdCurrentDrawFlags = 0;
    _qdCurrentGhostTable = nullptr;
    // The area points into pixels_, which dies with the fixture, so it must not stay current.
    QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  }
  uint8_t At(int x, int y) const { return pixels_[y * kPitch + x]; }
  // The row's values from x = 0, 1 where untouched.
  std::vector<int> Row(int y) const {
    std::vector<int> row;
    for (int x = 0; x < kWidth; ++x) row.push_back(At(x, y) == 1 ? -1 : At(x, y));
    return row;
  }
  bool PaddingUntouched() const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = kWidth; x < kPitch; ++x)
        if (pixels_[y * kPitch + x] != 0xEE) return false;
    return true;
  }

  std::vector<uint8_t> pixels_;
  XnRenderArea area_;
  uint8_t remap_[256];
};

TEST_F(RemappedSprite, RunsSkipsMirrorAndFlip) {
  const std::vector<uint8_t> rows = kvl::kit::SpriteRows().Run({5, 6}).Skip(2).Run({7}).End().Bytes();
  ASSERT_EQ(rows, (std::vector<uint8_t>{0x02, 5, 6, 0xFE, 0x01, 7, 0x00}));
  // The width is 8 though the row stores five columns, and mirroring counts from the full width:
  // column 0 lands at 2 + 7 - 0 = 9, column 4 at 5.
  const XnSprite sprite{rows.data(), 8, 1};
  const int _ = -1;
  const struct {
    uint32_t flags;
    std::vector<int> row;
  } cases[] = {
      {0, {_, _, 105, 106, _, _, 107, _, _, _, _, _, _, _, _, _}},
      {kQdDrawMirror, {_, _, _, _, _, 107, _, _, 106, 105, _, _, _, _, _, _}},
  };
  for (const auto& c : cases) {
    // Restores the background between cases; it also zeroes the flags, so they are set after it.
    SetUp();
    _qdCurrentDrawFlags = c.flags;
    QdDraw_RemappedSprite(2, 1, &sprite, remap_);
    EXPECT_EQ(Row(1), c.row) << c.flags;
    EXPECT_EQ(Row(0), std::vector<int>(kWidth, -1));
  }

  kvl::kit::SpriteRows two;
  two.Pixels({9}).Pixels({_, 8});
  const XnSprite tall{two.Bytes().data(), 2, 2};
  SetUp();
  _qdCurrentDrawFlags = kQdDrawFlip;
  QdDraw_RemappedSprite(0, 2, &tall, remap_);
  EXPECT_EQ(At(0, 3), 109);  // the first row at the bottom
  EXPECT_EQ(At(1, 2), 108);
}

TEST_F(RemappedSprite, GhostModesReadTheTableBothWays) {
  std::vector<uint8_t> ghost(65536);
  // The formula is not symmetric, so the order of lookup shows: drawn 105 over background 1 gives
  // 107 one way and 211 the other. With both flags set the unswapped order wins.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ghost[a * 256 + b] = static_cast<uint8_t>(a + 2 * b);
  const std::vector<uint8_t> rows = kvl::kit::SpriteRows().Run({5}).End().Bytes();
  const XnSprite sprite{rows.data(), 1, 1};
  const struct {
    uint32_t flags;
    uint8_t expected;
  } cases[] = {
      {kQdDrawGhost, 105 + 2 * 1}, {kQdDrawGhostSwapped, 1 + 2 * 105}, {kQdDrawGhost | kQdDrawGhostSwapped, 107}};
  for (const auto& c : cases) {
    SetUp();
    _qdCurrentGhostTable = ghost.data();
    _qdCurrentDrawFlags = c.flags;
    QdDraw_RemappedSprite(0, 0, &sprite, remap_);
    EXPECT_EQ(At(0, 0), c.expected) << c.flags;
  }
}

TEST_F(RemappedSprite, ClippedPixelByPixel) {
  // A run of 300 is longer than a one-byte count can express, and the indices wrap after 255.
  std::vector<uint8_t> indices(300);
  for (int i = 0; i < 300; ++i) indices[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> rows = kvl::kit::SpriteRows().Run(indices).End().Run({1, 2}).End().Bytes();
  const XnSprite wide{rows.data(), 300, 2};
  QdDraw_RemappedSprite(-100, 3, &wide, remap_);  // the second row falls below the area
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(At(x, 3), static_cast<uint8_t>(x + 100 + 100)) << x;
  EXPECT_TRUE(PaddingUntouched());

  const XnRect clip{4, 0, 6, 4};
  QdDraw_SetClipRect(&clip);
  SetUp();
  // The clip follows SetUp, which makes the area current again. Its right edge is exclusive, so
  // only columns 4 and 5 are drawn.
  QdDraw_SetClipRect(&clip);
  QdDraw_RemappedSprite(0, 0, &wide, remap_);
  EXPECT_EQ(Row(0), (std::vector<int>{-1, -1, -1, -1, 104, 105, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  // Wholly outside the clip, or no rows: nothing.
  SetUp();
  QdDraw_SetClipRect(&clip);
  QdDraw_RemappedSprite(6, 0, &wide, remap_);
  const XnSprite flat{rows.data(), 300, 0};
  QdDraw_RemappedSprite(0, 0, &flat, remap_);
  EXPECT_EQ(Row(0), std::vector<int>(kWidth, -1));
}

}  // namespace
