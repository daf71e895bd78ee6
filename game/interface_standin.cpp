#include "game/interface_standin.h"

#include <cmath>

PortFullScreenHooks gPortFullScreenHooks;
float gUIWideAspect = 0.0f;
uint8_t gUIHighPresets = 0;
std::unordered_map<uint32_t, void*>* gUIFullWindows = nullptr;

namespace {
int32_t gRealWidth = 0;
int32_t gRealHeight = 0;
constexpr int32_t kUnitHeight = 1536;
constexpr int32_t kUnitWidth = 2048;
}  // namespace

int32_t UI_UnitWidth() {
  return gUIWideAspect > 0 ? static_cast<int32_t>(std::lround(kUnitHeight * gUIWideAspect)) : kUnitWidth;
}
int32_t UI_RealScreenWidth() { return gRealWidth; }
int32_t UI_RealScreenHeight() { return gRealHeight; }
void UI_SetRealScreenRez(int32_t width, int32_t height) {
  gRealWidth = width;
  gRealHeight = height;
}
