// Loads a flying-ride save module from any bytes: it loads or fails, and the bases it made get
// their car meshes back and save again.
#include <cstddef>
#include <cstdint>

#include "game/rides/flying_rides.h"
#include "studio/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  if (FLY_Load(&file) == 0) {
    FLY_RestoreMeshes();
    wml::FileSystem::CMemFile out;
    if (out.Open(4096) == 0) FLY_Save(&out);
  }
  // The loaded numbers name no instances, emitters or sounds of this process.
  FlyDropBases();
  FLY_Close();
  return 0;
}
