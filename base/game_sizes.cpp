// Game sizes; see the header.
#include "base/game_sizes.h"

#include <algorithm>
#include <cmath>

// Turns preset numbers, screen shapes and packed size codes into pixel sizes and back. The preset
// table feeds one widening helper, which the preset lookup, the closest-preset search and the
// step-down to a largest size all go through, so they agree on each size. A ratio of 0 stands for
// the 4:3 layout throughout, and preset numbers count from 1 while the table counts from 0.
const std::array<UISizePreset, 10> kUISizePresets = {{
    {"512x384", 512, 384, 0},
    {"640x480", 640, 480, 0},
    {"800x600", 800, 600, 0},
    {"1024x768", 1024, 768, 0},
    {"1280x1024", 1280, 1024, 0},
    {"1600x1200", 1600, 1200, 0},
    {"2048x1536", 2048, 1536, 0},
    {"2560x1920", 2560, 1920, 2560},
    {"3200x2400", 3200, 2400, 3200},
    {"4096x3072", 4096, 3072, 3840},
}};

const std::array<UISizeShape, 3> kUISizeShapes = {{{4, 3}, {16, 10}, {16, 9}}};

// Rows follow the order of kUISizeShapes. These are not the widened presets: the fifth 16:9 entry
// is 1366x768, while preset 5 widens to 1820x1024.
const std::array<std::array<kvl::ui::GameSize, 10>, 3> kUISizeLists = {{
    {{{512, 384}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024},
      {1600, 1200}, {2048, 1536}, {2560, 1920}, {3200, 2400}, {4096, 3072}}},
    {{{614, 384}, {768, 480}, {960, 600}, {1280, 800}, {1440, 900},
      {1680, 1050}, {1920, 1200}, {2560, 1600}, {3200, 2000}, {3840, 2400}}},
    {{{682, 384}, {854, 480}, {1066, 600}, {1280, 720}, {1366, 768},
      {1600, 900}, {1920, 1080}, {2560, 1440}, {3200, 1800}, {3840, 2160}}},
}};

namespace {

// Halved, rounded, doubled: widened sizes stay even.
int Even(double x) { return static_cast<int>(x / 2.0 + 0.5) * 2; }

kvl::ui::GameSize Widened(const UISizePreset& row, float ratio) {
  if (ratio <= 0.0f) return {row.width, row.height};
  // At 16:9 the 4096x3072 row becomes 3840x2160.
  if (row.wideWidth != 0) return {row.wideWidth, Even(row.wideWidth / static_cast<double>(ratio))};
  return {Even(static_cast<double>(ratio) * row.height), row.height};
}

}  // namespace

void UI_PresetSize(int preset, float ratio, int* width, int* height) {
  if (preset < 1) preset = 1;
  if (preset > 10) preset = 10;
  const kvl::ui::GameSize size = Widened(kUISizePresets[preset - 1], ratio);
  if (width) *width = size.width;
  if (height) *height = size.height;
}

// Compares areas by factor, not difference: 1920x1080 at 16:9 is 1.11 times preset 5 (1820x1024),
// while preset 6 (2134x1200) is 1.23 times it, so 5 wins. Ties keep the lower preset, and an area
// of 0 or less leaves 1.
int UI_ClosestPreset(int width, int height, float ratio) {
  const double area = static_cast<double>(width) * height;
  int best = 1;
  double bestDistance = INFINITY;
  for (int preset = 1; preset <= 10; ++preset) {
    const kvl::ui::GameSize size = Widened(kUISizePresets[preset - 1], ratio);
    const double presetArea = static_cast<double>(size.width) * size.height;
    const double larger = std::fmax(area, presetArea);
    const double smaller = std::fmin(area, presetArea);
    const double distance = smaller > 0 ? larger / smaller : INFINITY;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = preset;
    }
  }
  return best;
}

namespace kvl::launcher {

bool IsValidExplicitCode(int32_t code) {
  if (code < 0 || (code & kExplicitSizeBit) == 0) return false;
  const ui::GameSize size = ExplicitCodeSize(code);
  // The last test asks for at least 5:4, which 1280x1024 just meets.
  return size.width >= 512 && size.width <= 8192 && size.height >= 384 && size.height <= 8192 &&
         int64_t{size.width} * 4 >= int64_t{size.height} * 5;
}

// Width sits in bits 15 to 29 and height in bits 0 to 14; the mask drops the explicit bit. Nothing
// is validated here.
ui::GameSize ExplicitCodeSize(int32_t code) { return {(code >> 15) & 0x7FFF, code & 0x7FFF}; }

int NearestShape(double ratio) {
  const double targets[3] = {4.0 / 3.0, 1.6, 16.0 / 9.0};
  int best = 0;
  for (int shape = 1; shape < 3; ++shape)
    if (std::fabs(ratio - targets[shape]) < std::fabs(ratio - targets[best])) best = shape;
  return best;
}

float ShapeRatio(int width, int height) {
  // Cross-multiplied in 64 bits, so 4:3 is matched exactly, without rounding or overflow.
  if (height <= 0 || static_cast<int64_t>(width) * 3 == static_cast<int64_t>(height) * 4) return 0.0f;
  return static_cast<float>(width) / static_cast<float>(height);
}

float ShapeRatio(int shape) {
  shape = std::clamp(shape, 0, 2);
  return ShapeRatio(kUISizeShapes[shape].width, kUISizeShapes[shape].height);
}

int FitPreset(int preset, float ratio, int largest) {
  if (largest <= 0) return preset;
  int width = 0, height = 0;
  UI_PresetSize(preset, ratio, &width, &height);
  // Each step is measured afresh because widths do not always shrink: at 16:9 preset 8 is 2560
  // wide but preset 7 is 2730.
  while (preset > 1 && (width > largest || height > largest)) {
    --preset;
    UI_PresetSize(preset, ratio, &width, &height);
  }
  return preset;
}

}  // namespace kvl::launcher
