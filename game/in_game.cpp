// The fixed palette colours the park's interface shades take when the persistent systems start.
#include "game/in_game.h"

#include <cstdint>

#include "game/interface/UI_Colours.h"
#include "studio/draw/QdDraw.h"

namespace {

// Ramp entries and the palette colours they take.
constexpr int kEntries[4] = {8, 6, 4, 2};
constexpr uint8_t kYellowColours[4] = {133, 135, 137, 139};
constexpr uint8_t kGreenColours[4] = {167, 169, 171, 173};
constexpr int kGreenRamp = 1, kYellowRamp = 3;

void Take(XnColour& entry, uint8_t index) {
  const XnPalette& p = _qdGlobalPalette[index];
  entry.alpha = 255;
  entry.red = p.red;
  entry.green = p.green;
  entry.blue = p.blue;
  entry.index = index;
}

}  // namespace

void CInGame::Init() {
  for (int i = 0; i < 4; ++i) {
    Take(gColours.mRamps[kYellowRamp][kEntries[i]], kYellowColours[i]);
    Take(gColours.mRamps[kGreenRamp][kEntries[i]], kGreenColours[i]);
  }
}
