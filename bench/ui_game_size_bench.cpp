// A live game-size change with a full park screen's worth of interface: about 700 windows in 19
// panels, a stretched frame on every panel, a mesh on every window and a text sprite on a third of
// them; each change re-places the tree and every mesh and re-draws every text at the new size. It
// follows a dragged window edge, so it should fit one 16.7 ms frame. Prints the best change time.
// Usage: ui_game_size_bench [changes]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"

namespace {

tag_sMesh* FrameMesh() {
  auto* header = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  auto* node = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
  auto* floats = static_cast<float*>(kvl::ArenaAllocZeroed(4 * 12 * sizeof(float)));
  MatrixIdentity(&node->local);
  node->vertexCount = 16;
  node->vertices = kvl::ArenaOffset(floats);
  node->boxMin[1] = -50;
  node->boxMax[0] = 100;
  for (uint32_t v = 0; v < 16; ++v) {
    NodeVertex(node, v, 0) = static_cast<float>((v % 4) * 33);
    NodeVertex(node, v, 1) = -static_cast<float>((v / 4) * 16);
  }
  header->nodeCount = 1;
  header->firstNode = kvl::ArenaOffset(node);
  return new tag_sMesh{header, nullptr};
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  gPortLiveResolution = 1;
  gUIWideAspect = 16.0f / 9.0f;
  gUIFullWindows = new std::unordered_map<uint32_t, void*>();
  UI_SetRealScreenRez(1920, 1080);
  UI_InitSystem(128, 2048, 0);
  int texts = 0;
  for (int p = 0; p < 19; ++p) {
    const int16_t x = static_cast<int16_t>(40 + (p % 5) * 390), y = static_cast<int16_t>(40 + (p / 5) * 370);
    InterfaceWindow* panel = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, p, x, y, x + 380, y + 360);
    panel->SetDrawObject(new InterfaceDrawEngineResizableFrame(FrameMesh()));
    for (int w = 0; w < 36; ++w) {
      const int16_t wx = static_cast<int16_t>(x + 10 + (w % 6) * 60), wy = static_cast<int16_t>(y + 10 + (w / 6) * 58);
      InterfaceWindow* window = panel->CreateObject(1, UIATTR_SHOWN, 100 + w, wx, wy, wx + 55, wy + 50);
      window->SetDrawObject(new InterfaceDrawEngineMesh(FrameMesh()));
      if (w % 3 == 0) {
        window->SetClientDrawObject(new InterfaceTextObjectSprite);
        window->SetClientDrawText(u"Cash 12,345");
        ++texts;
      }
    }
  }
  int flip = 0;
  const double best = BestOf(changes, [&] {
    flip ^= 1;
    PortChangeGameSize(flip ? 2560 : 1920, 1080 + flip * 360);
  });
  std::printf("game-size change: %.3f ms best of %d (%d text sprites, %zu placed meshes)\n", best * 1000, changes, texts,
              UI_LivePlacedCount());
  UI_CloseSystem();
  return 0;
}
