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
#include "engine/core/engine_util.h"
#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"

namespace {

// A one-node model of a stretchable frame: 16 positions on a 4 x 4 grid, 100 wide, 50 high.
tag_sMesh* FrameMesh() {
  auto* header = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  auto* node = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
  auto* positions = static_cast<sVertexPosnSet*>(kvl::ArenaAllocZeroed(4 * sizeof(sVertexPosnSet)));
  SetMatrixIdentity(&node->s_Matrix);
  node->us_NumPositions = 16;
  node->p_Positions = kvl::ArenaOffset(positions);
  node->s_Box.minimum.y = -50;
  node->s_Box.maximum.x = 100;
  for (uint32_t v = 0; v < 16; ++v) {
    UI_NodeVertex(node, v, 0) = static_cast<float>((v % 4) * 33);
    UI_NodeVertex(node, v, 1) = -static_cast<float>((v / 4) * 16);
  }
  header->us_NumNodes = header->us_NumFullNodes = 1;
  header->p_Nodes = header->p_Root = kvl::ArenaOffset(node);
  auto* mesh = static_cast<tag_sMesh*>(kvl::ArenaAllocZeroed(sizeof(tag_sMesh)));
  mesh->model = header;
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  // Sprite pictures come from the engine's allocator, which the game points at the arena.
  gMalloc = [](uint32_t bytes) -> void* { return kvl::ArenaAllocZeroed(bytes); };
  gFree = [](void*& block) {
    kvl::ArenaFree(block);
    block = nullptr;
  };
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
  const int wantHeight = 1080 + flip * 360;
  BenchCheck(UI_RealScreenHeight() == wantHeight, "the interface is %d high after a change to %d",
             static_cast<int>(UI_RealScreenHeight()), wantHeight);
  std::printf("game-size change: %.3f ms best of %d (%d text sprites, %zu placed meshes)\n", best * 1000, changes, texts,
              UI_LivePlacedCount());
  UI_CloseSystem();
  return BenchStatus();
}
