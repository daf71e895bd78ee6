// The launcher settings' rules for game sizes over the presets and shapes of base/game_sizes.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/game_sizes.h"

namespace kvl::ui {

// The words of the launcher's draw-distance setting, in order.
extern const std::array<const char*, 3> kDrawDistanceValues;

// What the launcher's settings get to offer and store game sizes.
struct GameSizeRules {
  std::vector<std::string> shapes;
  std::function<GameSize(int32_t code, int& shape)> sizeOfCode;
  std::function<std::vector<GameSize>(int shape, GameSize current)> sizesForShape;
  std::function<size_t(const std::vector<GameSize>& sizes, GameSize size)> closestIndex;
  std::function<int32_t(GameSize size)> codeOfSize;
};

}  // namespace kvl::ui

// The launcher settings' rules; shapeNow answers the display's shape, screenSize its size in pixels.
kvl::ui::GameSizeRules PortGameSizeRules(int defaultPreset, std::function<int()> shapeNow,
                                         std::function<kvl::ui::GameSize()> screenSize);
