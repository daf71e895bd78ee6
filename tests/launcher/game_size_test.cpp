/*
 * Pins the arithmetic between preset numbers, aspect ratios, stored size codes and pixel sizes.
 * The preset functions are called directly, while the rules object gets fixed callbacks in place
 * of a display, so its results are the same on every machine. The last test covers stepping down
 * to a size limit and telling shapes apart.
 */
#include "launcher/game_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GameSize, PresetSizesAtEachShape) {
  struct Row {
    int preset;
    float ratio;
    int width, height;
  };
  // The widths come out even: 1536 * 1.6 = 2457.6 gives 2458, but 1536 * 16 / 9 = 2730.67 gives
  // 2730, so neither plain rounding nor truncation fits. Ratio 0 gives 4:3.
  const Row rows[] = {
      {0, 0.0f, 512, 384},          {11, 0.0f, 4096, 3072},        {1, 16.0f / 9.0f, 682, 384},
      {1, 1.6f, 614, 384},          {7, 16.0f / 9.0f, 2730, 1536}, {7, 1.6f, 2458, 1536},
      {10, 16.0f / 9.0f, 3840, 2160}, {8, 1.6f, 2560, 1600},
  };
  for (const Row& r : rows) {
    int w = 0, h = 0;
    UI_PresetSize(r.preset, r.ratio, &w, &h);
    EXPECT_EQ(w, r.width) << "preset " << r.preset << " ratio " << r.ratio;
    EXPECT_EQ(h, r.height) << "preset " << r.preset << " ratio " << r.ratio;
  }
}

TEST(GameSize, ClosestPresetByAreaRatio) {
  EXPECT_EQ(UI_ClosestPreset(1920, 1080, 0.0f), 6);
  EXPECT_EQ(UI_ClosestPreset(1024, 768, 0.0f), 4);
  // The smallest answer here is 1 and the largest 10, although presets 0 and 11 have sizes too.
  EXPECT_EQ(UI_ClosestPreset(1, 1, 0.0f), 1);
  EXPECT_EQ(UI_ClosestPreset(100000, 100000, 0.0f), 10);
  EXPECT_EQ(UI_ClosestPreset(3840, 2160, 16.0f / 9.0f), 10);
}

}  // namespace

namespace {

using kvl::ui::GameSize;

TEST(GameSize, RulesForCodesListsAndClosest) {
  const kvl::ui::GameSizeRules rules =
      PortGameSizeRules(10, [] { return 1; }, [] { return GameSize{1920, 1080}; });
  EXPECT_EQ(rules.shapes, (std::vector<std::string>{"4:3", "16:10", "16:9"}));

  const int32_t code1080 = rules.codeOfSize({1920, 1080});
  EXPECT_EQ(code1080, 0x40000000 + 1920 * 32768 + 1080);
  struct Case {
    int32_t code;
    int width, height, shape;
  };
  // Small codes hold the preset in the low byte and the shape above it: 4 * 256 + 7 is preset 7 in
  // shape 2, and 2 * 256 + 4 is preset 4 in shape 0.
  const Case cases[] = {
      {code1080, 1920, 1080, 2},
      {4 * 256 + 7, 2730, 1536, 2},
      {2 * 256 + 4, 1024, 768, 0},
      {1 * 256 + 7, 2458, 1536, 1},                       // the shape the display has now
      {5, 3840, 2400, 1},                                 // a plain number: the default preset
      {-1, 3840, 2400, 1},
      {0x40000000 + 100 * 32768 + 1080, 3840, 2400, 1},   // too narrow to be valid
  };
  for (const Case& c : cases) {
    int shape = -1;
    const GameSize size = rules.sizeOfCode(c.code, shape);
    EXPECT_EQ(size, (GameSize{c.width, c.height})) << c.code;
    EXPECT_EQ(shape, c.shape) << c.code;
  }

  // The screen's own size joins the 16:9 list once, sorted by area.
  const std::vector<GameSize> wide = rules.sizesForShape(2, {1000, 562});
  EXPECT_EQ(wide.size(), 11u);
  EXPECT_EQ(wide[0], (GameSize{682, 384}));
  EXPECT_EQ(wide[2], (GameSize{1000, 562}));
  EXPECT_EQ(rules.sizesForShape(0, {1920, 1080}).size(), 10u);

  // Indexes count the added screen size, so the presets after it stand one place later.
  EXPECT_EQ(rules.closestIndex(wide, {1366, 768}), 5u);
  EXPECT_EQ(rules.closestIndex(wide, {1300, 720}), 4u);  // same height
  EXPECT_EQ(rules.closestIndex({}, {1, 1}), 0u);
}

TEST(GameSize, LargestSizeStepsThePresetDown) {
  using kvl::launcher::FitPreset;
  // Preset 7 at 4:3 is 2048 wide, so a size equal to the limit still fits; a limit of 0 means
  // none.
  EXPECT_EQ(FitPreset(10, 0.0f, 2048), 7);
  EXPECT_EQ(FitPreset(10, 16.0f / 9.0f, 2048), 5);
  EXPECT_EQ(FitPreset(10, 16.0f / 9.0f, 0), 10);
  EXPECT_EQ(FitPreset(3, 0.0f, 100), 1);  // preset 1 is taken without a test
  EXPECT_EQ(kvl::launcher::NearestShape(1.4666), 0);  // halfway between 4:3 and 16:10 stays narrower
  EXPECT_EQ(kvl::launcher::NearestShape(1.7), 2);
  // Three times this width is 4294967304, which wraps in 32 bits to 8, the same as 4 * 2, so a
  // 32-bit cross-multiplication would take it for 4:3.
  EXPECT_FLOAT_EQ(kvl::launcher::ShapeRatio(1431655768, 2), 715827884.0f);  // not 4:3, however large
}

}  // namespace
