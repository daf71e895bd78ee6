// A saved particle module ("PTCL"): whatever the bytes, loading either keeps the running state or
// installs one whose every list stays inside its table, and ticks and drawing lists stay in bounds.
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
  kvl::fuzz::WriteScratchFile("status.bin", data, size);
  const std::string path = "status.bin";  // the game path of the scratch file
  PAR_InitParticleSystem(nullptr, 1024, 100);
  void* file = nullptr;
  if (QdFile_Open(file, path.c_str(), 0x80000000) >= 0 && file) {
    PAR_LoadStatus(file);
    QdFile_Close(file);
  }
  for (int i = 0; i < 3; ++i) PAR_Tick();
  for (int32_t slot = 0; slot < kParEmitters; ++slot) PAR_FreeDrawingList(PAR_BuildDrawingList(slot));
  PAR_CloseParticleSystem();
  return 0;
}
