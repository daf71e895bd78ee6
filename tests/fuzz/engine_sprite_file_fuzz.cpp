// Sprite files from asset packs and converted worlds: the whole load, then each frame's decode.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "engine/draw/sprite.h"
#include "engine/draw/wavelet.h"
#include "tests/fuzz/fuzz_support.h"

// Loads each input as a sprite set with texel format 4 and fetches the data of every frame that
// has a texture. The set is freed and the error handler cleared after a failed load too, before
// the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static bool started = InitWaveLoad();
  (void)started;
  const kvl::fuzz::MemoryInputFiles files(data, size);
  gei_TextureSettings.mTexelFormat = 4;
  CSpriteFileIO set;
  if (CSpriteFileIO::Load(&set, "x.spr", 0))
    for (int32_t i = 0; i < set.mFrameCount; ++i)
      if (set.mFrames[i].mTexture) set.mTextures[i].GetData();
  set.Free();
  gei_ErrorHandler.Clear();
  return 0;
}
