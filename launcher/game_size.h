// Game sizes: the ten presets, the three screen shapes and the exact sizes offered per shape.
#pragma once

#include <array>
#include <cstdint>

namespace kvl::ui {

struct GameSize {
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace kvl::ui

struct UISizePreset {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t wideWidth;  // the width kept when widened; 0 keeps the height instead
};

struct UISizeShape {
  int32_t width;
  int32_t height;
};

extern const std::array<UISizePreset, 10> kUISizePresets;
extern const std::array<UISizeShape, 3> kUISizeShapes;
extern const std::array<std::array<kvl::ui::GameSize, 10>, 3> kUISizeLists;

// Size of a preset (1 to 10, clamped) widened to a shape ratio; ratio 0 or less is the 4:3 layout.
void UI_PresetSize(int preset, float ratio, int* width, int* height);
// The preset, 1 to 10, whose area at the ratio is nearest to width x height.
int UI_ClosestPreset(int width, int height, float ratio);
