// The park map's full redraw on a dense 128 x 128 park at 32 bits: every cell painted, attraction
// borders, 3,000 sprites' visibility and colour, and the zoomed map's re-upload. Hovering a staff
// member redraws the whole map, so one redraw should fit a 16.7 ms frame.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/scene/map_zoom.h"
#include "game/panels/ui_2dmap.h"

int main() {
  CUI2DMap& map = gUI2DMap;
  map.mWidth = map.mHeight = 128;
  map.mLayerFlags = 0x3F;
  map.mStaffLayer = 1;
  map.mMapMode = 1;
  // Attractions of 3 x 3 cells with their own ids, paths and queues between them.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const int block = (x / 4) + 32 * (y / 4);
      const bool edge = x % 4 == 3 || y % 4 == 3;
      map.mGrid[y][x] = edge ? TUI2DMapMapGridCell{(x + y) % 2 ? 10 : 11, 0}
                             : TUI2DMapMapGridCell{1 + block % 8, static_cast<uint16_t>(1 + block)};
    }
  std::vector<uint8_t> pixels(512 * 480 * 4, 0x40);
  map.mPicture = XnRenderArea({512, 480}, gColourFormatARGB8888, pixels.data(), 0);
  map.mPictureWidth = 512;
  map.mPictureHeight = 480;
  for (int i = 0; i < 3000; ++i) {
    auto* sprite = new CUI2DMapSprite(i % 6, static_cast<EUI2DMapSpriteID>(i % 6), {1 + i % 3, 1}, 1.0f);
    sprite->mMapX = static_cast<float>(i % 128);
    sprite->mMapY = static_cast<float>(i / 128);
  }
  gei_MapZoom.Init(pixels.data(), 512, 480, 512 * 4);
  const double seconds = BestOf(20, [&] {
    map.UpdateAllDrawRelated();
    gei_MapZoom.Update(0, 0, 511, 479);
  });
  const long painted = std::count_if(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0x40; });
  BenchCheck(painted > 512 * 480, "the redraw painted %ld bytes of the picture", painted);
  std::printf("park map redraw (128 x 128 cells, 3000 sprites, 32 bpp): %.3f ms (frame budget 16.7 ms)\n",
              seconds * 1000.0);
  map.mPicture = XnRenderArea();
  map.CloseSprites();
  gei_MapZoom.Close();
  return BenchStatus();
}
