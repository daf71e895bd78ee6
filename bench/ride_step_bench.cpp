// One busy simulation step of the ride engines against the 31-unit step: 99 flying bases of 20
// cars (FLY_Tick, every second step), 64 track rides with 256 cars (BMP_Tick) and 300 ride
// scripts (RSSE_Tick); a frame may run several steps.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/rsse.h"
#include "tests/kit/rse_assembler.h"

namespace {

// The script clock, read through gRsseClock; only the busy loop in main moves it, by 31 a step.
uint32_t gNow = 1000;
uint32_t gSeed = 1;

void FlyingBases() {
  // Starting from a fixed seed, the draws repeat from one run of the program to the next. The
  // shift keeps the result from going negative as an int32_t: the first draw is 1015568748 >> 1 =
  // 507784374.
  gFlyRandom = [] {
    gSeed = gSeed * 1664525u + 1013904223u;
    return static_cast<int32_t>(gSeed >> 1);
  };
  FLY_Init();
  gFlyZoneB = 30000, gFlyZoneC = 30000, gFlyZoneD = 360000, gFlyZoneA = 360000;
  for (int i = 0; i < 99; ++i) {
    // Eleven columns by nine rows, 30000 apart: base 98 stands at x 340000, z 280000, within the
    // 30000 to 360000 set above.
    const int32_t n = FLY_CreateBase(0, 0, 40000 + (i % 11) * 30000, 3000, 40000 + (i / 11) * 30000, i * 400, i & 1);
    FLY_SetNumberOfCars(n, 20);
    FLY_SetRunTime(n, 60000);
    FLY_LaunchCar(n);
  }
  for (int i = 0; i < 40; ++i) FLY_Tick();
}

void TrackRides() {
  BMP_InitSystem();
  gColList.seed = 1;
  int32_t ids[64];
  for (int i = 0; i < 64; ++i) {
    const int32_t kind = i < 32 ? -3 : i < 48 ? -4 : -5;
    const int32_t x = (i % 8) * 6 * 3072 + 3072, z = (i / 8) * 6 * 3072 + 3072;
    ids[i] = BMP_CreateRide(kind, x, z, 1, 0, 0);
    if (kind == -4)
      for (int s = 0; s < 4; ++s) BMP_TrackSectionPlaceSection(ids[i], x - 3072, z - 6144 * (s + 1), 10, 0, 0, 0);
    BMP_OpenRide(ids[i]);
  }
  // Four launches on each of 64 rides make the 256 cars main checks for; all are launched before
  // the first ride begins.
  for (int i = 0; i < 64; ++i)
    for (int c = 0; c < 4; ++c) BMP_LAUNCH(ids[i], 0);
  for (int i = 0; i < 64; ++i) BMP_BeginRide(ids[i]);
}

void Scripts() {
  RSSE_Init();
  gRsseClock = [] { return gNow; };
  for (int i = 0; i < 300; ++i) {
    // Budgets go 8, 16, 32, 64 and round again. v2 is 3 * v0 mod 7, so WAITABS is reached when v0
    // is 1, 8, 15 and so on; the other passes branch over it.
    const std::string source = ".budget " + std::to_string(8 << (i % 4)) + R"(
top:
ADD v0, 1
MULT v1, v0, 3
MOD v2, v1, 7
CMP v2, 3
BRANCH_NZ @skip
WAITABS 100
skip:
BRANCH @top
)";
    const std::vector<uint8_t> bytes = kvl::kit::AssembleRse(source).Bytes();
    RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "Bench:Ride:ride.rse", 0, 1);
  }
}

}  // namespace

int main() {
  FlyingBases();
  TrackRides();
  Scripts();
  int cars = 0;
  for (int i = 1; i < kFlyMaxBases; ++i)
    if (gFlyBases[i]) cars += gFlyBases[i]->carsOut;
  BenchCheck(cars > 0, "no flying car is out");
  BenchCheck(gColList.carCount == 256, "%u track-ride cars, not 256", gColList.carCount);
  std::printf("flying cars: %d, track-ride cars: %u\n", cars, gColList.carCount);
  const int steps = 400;
  // Flight steps are also timed alone because the busy loop below calls FLY_Tick on even steps
  // only, so its average holds just half a flight step.
  const double fly = BestOf(3, [] {
    for (int i = 0; i < steps; ++i) FLY_Tick();
  }) / steps;
  const double step = BestOf(3, [] {
    for (int i = 0; i < steps; ++i) {
      gNow += 31;
      BMP_Tick();
      RSSE_Tick();
      if (i % 2 == 0) FLY_Tick();
    }
  }) / steps;
  std::printf("FLY_Tick: %.1f us a flight step\n", fly * 1e6);
  std::printf("busy step: %.1f us on average (%.3f%% of the 31 ms step)\n", step * 1e6, step / 0.031 * 100);
  int scripts = 0, counted = 0;
  // Variable 0 is the v0 that each pass raises, so a value above zero shows the script entered its
  // loop.
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s), ++scripts) counted += RSSE_Getvar(s, 0) > 0;
  BenchCheck(scripts == 300 && counted == scripts, "%d of %d ride scripts ran", counted, scripts);
  RSSE_Close();
  BMP_CloseSystem();
  FLY_Close();
  return BenchStatus();
}
