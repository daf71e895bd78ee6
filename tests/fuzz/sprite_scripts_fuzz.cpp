// A saved sprite-script module ("SCPT"): whatever the bytes, the loaded scripts run their slices
// inside the code table.
#include <cstddef>
#include <cstdint>

#include "base/config.h"
#include "game/economy/clock.h"
#include "game/sprites/sprite_script.h"
#include "studio/QdFile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kvl::config().gameFolder = kvl::fuzz::ScratchFolder();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    return true;
  }();
  (void)ready;
  kvl::fuzz::WriteScratchFile("scripts.bin", data, size);
  const std::string path = "scripts.bin";  // the game path of the scratch file
  SCR_InitScriptSystem();
  void* file = nullptr;
  if (QdFile_Open(file, path.c_str(), 0x80000000) >= 0 && file) {
    SCR_LoadAllScripts(file);
    QdFile_Close(file);
  }
  gClock.mFixed = 1;
  for (int i = 0; i < 3; ++i) {
    gClock.mFixedTime += 0x40000000u;
    SCR_ScriptTick();
  }
  SCR_CloseScriptSystem();
  return 0;
}
