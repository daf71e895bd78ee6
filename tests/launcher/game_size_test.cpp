#include "launcher/game_size.h"

#include <gtest/gtest.h>

namespace {

TEST(GameSize, PresetSizesAtEachShape) {
  struct Row {
    int preset;
    float ratio;
    int width, height;
  };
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
  EXPECT_EQ(UI_ClosestPreset(1, 1, 0.0f), 1);
  EXPECT_EQ(UI_ClosestPreset(100000, 100000, 0.0f), 10);
  EXPECT_EQ(UI_ClosestPreset(3840, 2160, 16.0f / 9.0f), 10);
}

}  // namespace
