// Loads a track-ride save module from any bytes: it loads or fails, and the rides it made run,
// draw and save again.
#include <cstddef>
#include <cstdint>

#include "game/rides/bumper_rides.h"
#include "studio/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gColList.marker != kBumpMarker) BMP_InitSystem();
  BMP_FreeAll();
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  BMP_Load(&file);
  for (int slot = 0; slot < kBumpMaxRides; ++slot) {
    const tagBUMPRIDE& ride = BumpRides()[slot];
    if (!ride.kind) continue;
    BMP_BeginRide(BumpRideId(&ride));
  }
  for (int i = 0; i < 40; ++i) BMP_Tick();
  for (int slot = 0; slot < kBumpMaxRides; ++slot)
    if (BumpRides()[slot].kind) BMP_DrawCarsForRide(BumpRideId(BumpRides() + slot), 0.5f);
  wml::FileSystem::CMemFile out;
  if (out.Open(4096) == 0) BMP_Save(&out);
  BMP_FreeAll();
  return 0;
}
