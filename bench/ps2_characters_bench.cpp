// One frame of 300 children drawn as the console character models (capture, the sprite manager's
// prepare with the models placed, the sprite passes with the models posed, lit and batched) against
// the same 300 drawn as sprites, through the real primitive batcher onto a back end that draws
// nothing. The kit writes the model pack the program's own reader loads.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/mod_flags.h"
#include "bench/bench_timing.h"
#include "content/Ps2Characters.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/draw/sprite.h"
#include "engine/scene/sprite_manager.h"
#include "game/sprites/screen_sprites.h"
#include "tests/engine/recording_frame.h"
#include "tests/kit/ps2_characters.h"

int main() {
  gMalloc = [](uint32_t bytes) { return std::calloc(1, bytes); };
  gFree = [](void*& block) {
    std::free(block);
    block = nullptr;
  };
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "kvl_ps2_characters_bench";
  kvl::kit::WritePs2Characters(root, "boy1a", kvl::kit::Ps2Figure(8));
  gPs2CharactersRoot = root.string();
  Ps2InstallRuntime();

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

  // The children's set: one walking sequence of 8 frames, 64 x 100 pictures.
  ESP_CSprite set;
  std::snprintf(set.name, sizeof set.name, "data/sprites/kids/SPR_BE.esp");
  set.spriteFile = new CSpriteFileIO;
  set.spriteFile->mFrameCount = 8;
  set.spriteFile->mFrames = new SSpriteEngineData[8];
  for (int i = 0; i < 8; ++i) {
    SSpriteEngineData& f = set.spriteFile->mFrames[i];
    f.mWidth = f.mCanvasWidth = 64;
    f.mHeight = 90;
    f.mCanvasHeight = 100;
    f.mXOffset = -32;
    f.mYOffset = -95;
  }
  set.actions[1] = {0, 8, 0};

  constexpr int kChildren = 300;
  std::vector<SSpriteGameData> children(kChildren);
  for (int i = 0; i < kChildren; ++i) {
    SSpriteGameData& s = children[i];
    s.mX = float(i % 20) * 2 - 20;
    s.mY = float(i / 20) * 2 - 15;
    s.mZ = 40 + float(i % 7);
    s.mSize = 0.1f;
    s.mFrame = &set.spriteFile->mFrames[i % 8];
  }

  RecordingFrame window;
  window.back.mKeep = false;
  int step = 0;
  auto frame = [&](bool models, int64_t& drawn) {
    gModPs2Characters = models ? 1 : 0;
    window.NewWindow(true);
    gei_SpriteManager->Reset();
    ++step;
    for (int i = 0; i < kChildren; ++i) {
      SSpriteGameData& s = children[i];
      s.mX += 0.01f;
      if (models) gPs2Runtime.capture(&s, 0, Ps2SpriteSetOf(set, 1), 1, step % 8, 2);
      s.Prepare();
    }
    gei_SpriteManager->Prepare();
    gei_SpriteManager->RenderSprites();
    drawn = window.back.mCount;
    window.Flush();
  };
  int64_t modelPrimitives = 0, spritePrimitives = 0;
  const double asModels = BestOf(20, [&] { frame(true, modelPrimitives); });
  const double asSprites = BestOf(20, [&] { frame(false, spritePrimitives); });
  int placed = 0;
  for (SSpriteGameData& s : children) placed += kvl::ps2::PersonOf(&s) != nullptr;
  if (placed != kChildren || modelPrimitives == 0 || spritePrimitives == 0) {
    std::printf("the models were not drawn (%d placed)\n", placed);
    return 1;
  }
  std::printf("300 children as models: %.3f ms a frame (%lld primitives); as sprites: %.3f ms (%lld primitives); "
              "frame budget 16.7 ms\n",
              asModels * 1000, static_cast<long long>(modelPrimitives), asSprites * 1000,
              static_cast<long long>(spritePrimitives));
  std::filesystem::remove_all(root);
  return 0;
}
