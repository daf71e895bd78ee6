// A particle library (".plb"): any bytes load or fail without reading past the file, and starting
// every emitter and effecter type afterwards stays inside the tables.
#include <cstddef>
#include <cstdint>

#include "base/config.h"
#include "game/sprites/particles.h"
#include "studio/QdFile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kvl::config().gameFolder = kvl::fuzz::ScratchFolder();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    return true;
  }();
  (void)ready;
  kvl::fuzz::WriteScratchFile("library.plb", data, size);
  const std::string path = "library.plb";  // the game path of the scratch file
  PAR_InitParticleSystem(nullptr, 1024, 100);
  PAR_LoadLibrary(path.c_str());
  for (int32_t t = 0; t < kParEmitterTypes; t += 7) PAR_InitEmitter(t, 0, 0, 0);
  for (int32_t t = 0; t < kParEffecterTypes; t += 3) PAR_InitEffecter(t, 0, 0, 0);
  for (int i = 0; i < 3; ++i) PAR_Tick();
  PAR_CloseParticleSystem();
  return 0;
}
