// A master save "gms.dat" through CFSGlobalMasterSave::Load: whatever the bytes, the load ends, the
// theme names it keeps are safe folder names, and what it keeps saves again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "game/save/master_save.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kvl::config().userFolder = kvl::fuzz::ScratchFolder();
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;
  kvl::fuzz::WriteScratchFile("gms.dat", data, size);
  CFSGlobalMasterSave save;
  if (save.Load("gms.dat")) {
    for (const auto& [name, record] : save.mThemes)
      if (!IsSafeThemeName(name.data(), name.size())) abort();
    save.HowManyKeys();
    save.Save("again.dat");
  }
  return 0;
}
