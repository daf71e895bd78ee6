/*
 * Builds the functions that turn a stored size code into a size and shape, list the sizes for a
 * shape, pick the list entry closest to a size and encode a size again. They hold their own copies
 * of the default preset and the callbacks, so they may outlive the call that made them, and they
 * ask the callbacks afresh at each use. Shapes are held to 0..2 before a preset or list is looked
 * up.
 */
#include "launcher/game_size.h"

#include <algorithm>
#include <cmath>
#include <utility>

const std::array<const char*, 3> kvl::ui::kDrawDistanceValues = {"original", "farther", "whole"};

namespace {

using kvl::ui::GameSize;

// A ratio of areas, 1 when equal and larger the further apart. An empty size gives infinity, which
// closestIndex can never prefer.
double AreaDistance(GameSize a, GameSize b) {
  const double x = static_cast<double>(a.width) * a.height;
  const double y = static_cast<double>(b.width) * b.height;
  const double larger = std::fmax(x, y), smaller = std::fmin(x, y);
  return smaller > 0 ? larger / smaller : INFINITY;
}

GameSize PresetAtShape(int preset, int shape) {
  GameSize size;
  UI_PresetSize(preset, kvl::launcher::ShapeRatio(shape), &size.width, &size.height);
  return size;
}

int ShapeOfSize(GameSize size) {
  return kvl::launcher::NearestShape(static_cast<double>(size.width) / static_cast<double>(size.height));
}

}  // namespace

kvl::ui::GameSizeRules PortGameSizeRules(int defaultPreset, std::function<int()> shapeNow,
                                         std::function<GameSize()> screenSize) {
  using namespace kvl::launcher;
  kvl::ui::GameSizeRules rules;
  for (const UISizeShape& shape : kUISizeShapes)
    rules.shapes.push_back(std::to_string(shape.width) + ":" + std::to_string(shape.height));

  rules.sizeOfCode = [defaultPreset, shapeNow](int32_t code, int& shape) -> GameSize {
    if (IsValidExplicitCode(code)) {
      const GameSize size = ExplicitCodeSize(code);
      shape = ShapeOfSize(size);
      return size;
    }
    // The low byte is the preset and the bits above it the group: 0x0305 is preset 5 in group 3,
    // hence shape 1. Group 1 takes the display's shape; a negative or unknown code falls through
    // to the default preset.
    const int group = code >= 0 ? code >> 8 : 0;
    const int preset = code >= 0 ? code & 0xFF : 0;
    const bool presetOk = preset >= 1 && preset <= 10;
    if (presetOk && group >= 2 && group <= 4) {
      shape = group - 2;
      return PresetAtShape(preset, shape);
    }
    shape = shapeNow ? shapeNow() : 0;
    const int sizedShape = std::clamp(shape, 0, 2);
    if (presetOk && group == 1) return PresetAtShape(preset, sizedShape);
    return PresetAtShape(defaultPreset < 1 ? 1 : defaultPreset, sizedShape);
  };

  rules.sizesForShape = [screenSize](int shape, GameSize current) {
    const GameSize screen = screenSize ? screenSize() : GameSize{};
    const int listShape = std::clamp(shape, 0, 2);
    std::vector<GameSize> sizes(kUISizeLists[listShape].begin(), kUISizeLists[listShape].end());
    if (current.width > 0 && current.height > 0 && ShapeOfSize(current) == shape) sizes.push_back(current);
    // Admits screens from 5:4 to just past 16:9, in 64 bits so the products cannot overflow:
    // 2560x1440 passes with 2304000 against 2327040, 3440x1440 does not.
    if (screen.width > 0 && screen.height > 0 && int64_t{screen.width} * 4 >= int64_t{screen.height} * 5 &&
        int64_t{screen.width} * 900 <= int64_t{screen.height} * 1616 && ShapeOfSize(screen) == shape)
      sizes.push_back(screen);
    // Equal area and width mean equal height, so duplicates end up side by side, as std::unique
    // needs.
    std::sort(sizes.begin(), sizes.end(), [](GameSize a, GameSize b) {
      const int64_t areaA = int64_t{a.width} * a.height, areaB = int64_t{b.width} * b.height;
      return areaA != areaB ? areaA < areaB : a.width < b.width;
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
  };

  rules.closestIndex = [](const std::vector<GameSize>& sizes, GameSize size) -> size_t {
    for (size_t i = 0; i < sizes.size(); ++i)
      if (sizes[i] == size) return i;
    size_t best = 0;
    double bestDistance = INFINITY;
    for (size_t i = 0; i < sizes.size(); ++i) {
      // An equal height counts as the best possible distance, whatever the width, and the first
      // such entry wins. An empty list also yields 0.
      const double distance = sizes[i].height == size.height ? 1.0 : AreaDistance(sizes[i], size);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  };

  rules.codeOfSize = [](GameSize size) -> int32_t {
    // The height has the low 15 bits and so must stay below 32768: 1920x1080 adds 62914560 + 1080
    // to the marker bit.
    return static_cast<int32_t>(kExplicitSizeBit + static_cast<uint32_t>(size.width) * 32768u +
                                static_cast<uint32_t>(size.height));
  };
  return rules;
}
