// Scenery object files (".omp") and sprite descriptions (".ESP"): any bytes are read within bounds.
#include <cstddef>
#include <cstdint>

#include "base/config.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/view/screen_effects.h"
#include "studio/QdFile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ESP_CSprite sprite;
  if (sprite.ReadDescription(data, size))
    for (int n = 0; n < 4; ++n) {
      int32_t type = 0, action = 0, a = 0, b = 0;
      sprite.GetCustomData(n, &type, &action, &a, &b);
      sprite.GetActionFrames(action);
    }
  static const bool ready = [] {
    kvl::config().gameFolder = kvl::fuzz::ScratchFolder();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    return true;
  }();
  (void)ready;
  kvl::fuzz::WriteScratchFile("scape.omp", data, size);
  const std::string path = "scape.omp";  // the game path of the scratch file
  PAR_InitParticleSystem(nullptr, 1024, 100);
  OBJECT_Load(path.c_str());
  PAR_CloseParticleSystem();
  return 0;
}
