// BMP_Tick with 64 track rides and 256 cars (the car-to-car pass is quadratic) against the 31-unit
// simulation step, and BMP_DrawCarsForRide for all of them once per frame.
#include <cstdio>

#include "bench/bench_timing.h"
#include "game/rides/bumper_rides.h"

int main() {
  BMP_InitSystem();
  gColList.seed = 1;
  // 32 arenas of 4 cars, 16 kart circuits of 8 cars on a ring of straights, 16 boat courses of 0.
  int32_t ids[64];
  for (int i = 0; i < 64; ++i) {
    const int32_t kind = i < 32 ? -3 : i < 48 ? -4 : -5;
    const int32_t x = (i % 8) * 6 * 3072 + 3072, z = (i / 8) * 6 * 3072 + 3072;
    ids[i] = BMP_CreateRide(kind, x, z, 1, 0, 0);
    if (kind == -4)
      for (int s = 0; s < 4; ++s) BMP_TrackSectionPlaceSection(ids[i], x - 3072, z - 6144 * (s + 1), 10, 0, 0, 0);
    BMP_OpenRide(ids[i]);
  }
  for (int i = 0; i < 48; ++i)
    for (int c = 0; c < (i < 32 ? 4 : 8); ++c) BMP_LAUNCH(ids[i], 0);
  for (int i = 0; i < 48; ++i) BMP_BeginRide(ids[i]);
  BenchCheck(gColList.carCount == 256, "%u cars, not 256", gColList.carCount);
  std::printf("cars: %u\n", gColList.carCount);
  const int steps = 500;
  const double step = BestOf(3, [] {
    for (int i = 0; i < steps; ++i) BMP_Tick();
  }) / steps;
  const double frame = BestOf(5, [&] {
    for (int32_t id : ids) BMP_DrawCarsForRide(id, 0.5f);
  });
  std::printf("BMP_Tick: %.1f us a step (budget 31000 us)\n", step * 1e6);
  std::printf("BMP_DrawCarsForRide, all rides: %.1f us a frame\n", frame * 1e6);
  BMP_CloseSystem();
  return BenchStatus();
}
