// Game sizes: the ten presets, the three screen shapes and the exact sizes offered per shape, the
// size codes the launcher stores and the shape arithmetic; the launcher's settings and the game's
// options panel both offer them.
#pragma once

#include <array>
#include <cstdint>

namespace kvl::ui {

struct GameSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const GameSize&) const = default;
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

namespace kvl::launcher {

// Size codes: bit 30 with width x height (explicit), or group x 256 + preset.
inline constexpr int32_t kExplicitSizeBit = 0x40000000;
bool IsValidExplicitCode(int32_t code);
ui::GameSize ExplicitCodeSize(int32_t code);
// The shape (0 4:3, 1 16:10, 2 16:9) nearest to a width-over-height ratio; ties go to the narrower.
int NearestShape(double ratio);
// The ratio that widens presets to a shape; 0 for the 4:3 layout.
float ShapeRatio(int shape);
float ShapeRatio(int width, int height);

// Steps the preset down until its size at the ratio fits `largest` on both sides (preset 1 always
// fits); a largest size of 0 or less keeps it.
int FitPreset(int preset, float ratio, int largest);

}  // namespace kvl::launcher
