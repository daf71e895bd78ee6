// Loads a ride-script save module from any bytes: it loads or fails, and what it loaded runs and
// saves again without leaving its own storage.

#include <cstddef>
#include <cstdint>

#include "game/rides/rsse.h"
#include "studio/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  RSSE_Load(&file);
  if (gRSSEState.initialised) {
    for (int i = 0; i < 16; ++i) RSSE_Tick();
    RSSE_RenderTick();
    wml::FileSystem::CMemFile out;
    if (out.Open(4096) == 0) RSSE_Save(&out);
    RSSE_Close();
  }
  return 0;
}
