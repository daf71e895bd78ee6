// 2,000 visible sprites with fringes and a shadow light, prepared, grouped and batched by the real
// primitive batcher at 1024 x 768 onto a back end that draws nothing, against the 16.7 ms frame. No
// GL context: the drawing's own cost is not in it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/game_switches.h"
#include "bench/bench_timing.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/scene/particle.h"
#include "engine/scene/sprite_manager.h"
#include "tests/engine/recording_frame.h"

// Builds 2,000 sprites over eight shared frames and textures, puts them in one sprite list and
// times whole frames of it. Each timed frame opens a window, resets the sprite manager, prepares
// the list and then the manager, renders and flushes. The back end only counts what reaches it,
// and a count of zero ends the run with an error instead of a time.
int main() {
  gMalloc = [](uint32_t bytes) { return std::calloc(1, bytes); };
  // The callback takes the pointer by reference and clears it, so the caller is not left holding a
  // freed block.
  gFree = [](void*& block) {
    std::free(block);
    block = nullptr;
  };
  Matrix_Init();
  CMatrix m = {};
  m.m[0] = m.m[5] = 1;
  m.m[10] = 0.5f;
  m.m[11] = 1;
  *gei_FinalMatrix = m;
  SpriteManager_Init();
  gei_Display.md_ScreenWidth = 1024;
  gei_Display.md_ScreenHeight = 768;
  gei_Display.md_Aspect = 0.75f;
  kvl::spritefringe::enabled = 1;
  gShadow.ResetLightSources();
  gShadow.AddLightSource(0.3f, -1, 0.2f);
  std::vector<std::unique_ptr<CTextureEntry>> textures;
  std::vector<std::unique_ptr<SSpriteEngineData>> frames;
  for (int i = 0; i < 8; ++i) {
    textures.push_back(std::make_unique<CTextureEntry>());
    textures.back()->md_Flags = i % 2 ? 0x200 : 0;  // half of them fringed
    frames.push_back(std::make_unique<SSpriteEngineData>());
    SSpriteEngineData& f = *frames.back();
    f.mWidth = f.mHeight = f.mCanvasWidth = f.mCanvasHeight = 32;
    f.mXOffset = f.mYOffset = -16;
    f.mTexture = textures.back().get();
  }
  std::vector<SSpriteGameData> sprites(2000);
  CSpriteList list;
  list.Init(2000);
  for (int i = 0; i < 2000; ++i) {
    SSpriteGameData& s = sprites[i];
    // The sprites form 50 columns and 40 rows, 0.4 apart, at 17 depths. Sprite 1999 lies at x = 49
    // * 0.4 - 10 = 9.6, y = 39 * 0.4 - 8 = 7.6 and z = 10 + 10 = 20.
    s.mX = float(i % 50) * 0.4f - 10;
    s.mY = float(i / 50) * 0.4f - 8;
    s.mZ = 10 + float(i % 17);
    s.mSize = 0.05f;
    s.mFlags = SPRITE_SHADOWED;
    s.mFrame = frames[i % 8].get();
    // The list holds pointers into the vector, which got its full size at the start. Growing it
    // later would leave them dangling.
    list.mSprites[i] = &s;
  }
  list.mCount = 2000;
  RecordingFrame window;
  window.back.mKeep = false;
  int64_t quads = 0;
  uint32_t frame = 0;
  const double seconds = BestOf(20, [&] {
    gei_Display.md_FrameCounter = ++frame;
    window.NewWindow(true);
    gei_SpriteManager->Reset();
    list.Prepare();
    gei_SpriteManager->Prepare();
    gei_SpriteManager->Render();
    // The count is read before Flush, so it leaves out whatever is drawn only when the window
    // ends.
    quads = window.back.mCount;
    window.Flush();
  });
  if (quads == 0) {
    std::printf("nothing was drawn\n");
    return 1;
  }
  std::printf("2000 sprites, fringes and one shadow light: %.3f ms a frame (frame budget 16.7 ms), %lld "
              "primitives drawn at once\n",
              seconds * 1000, static_cast<long long>(quads));
  // The frames only borrow their textures, which the other vector owns. Clearing the pointers
  // first means no frame still refers to a texture when it is destroyed.
  for (int i = 0; i < 8; ++i) frames[i]->mTexture = nullptr;
  return 0;
}
