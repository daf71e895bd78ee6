#include "launcher/game_size.h"

#include <cmath>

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
