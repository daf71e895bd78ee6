// The coasters' save module read from any bytes over a coaster with its station: the load either
// fails or leaves a track whose braces, collisions and trains stay within what was made.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/coasters/coaster_save.h"
#include "studio/FileSystem.h"
#include "tests/fuzz/coaster_fuzz_park.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  kvl::fuzz::CoasterFuzzPark park;
  wml::FileSystem::CMemFile file;
  file.Open(static_cast<int32_t>(size) + 16);
  file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  if (LoadCoasters(&file) == 1) {
    const tag_sCoasterInstance* c = park.coaster;
    if (c->sTrack.uiNumActiveTrains > park.type.uiMaxTrains) abort();
    for (const tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext) {
      if (b->uiNumCollisions > 8 || b->uiStackIndex >= kMaxStackedBraces) abort();
      for (uint32_t k = 0; k < b->uiNumCollisions; ++k)
        if (!b->apsCollisions[k]) abort();
    }
    for (uint32_t i = 0; c->sTrack.psTrains && i < park.type.uiMaxTrains; ++i)
      for (uint32_t k = 0; k < park.type.uiCarsPerTrain; ++k) {
        const sCarInstance& car = c->sTrack.psTrains[i].psFirstCar[k];
        if (car.uiNumRiding > park.car.uiNumSeats || car.uiNumBoarding > park.car.uiNumSeats) abort();
      }
  }
  return 0;
}
