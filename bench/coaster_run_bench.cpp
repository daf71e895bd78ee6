// One drawn frame of ten running coasters of the kit type, each with 8 trains of 8 bending cars on a
// 400-sample ring and visitors waiting: motion, station work and sounds, against the 16.7 ms frame.
// The bend arrays of every car are worked out on top, as bending models would need them.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_coaster.h"
#include "bench/bench_timing.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_sounds.h"
#include "game/coasters/coaster_train.h"
#include "game/rides/ride_anim.h"

namespace {

constexpr uint32_t kSamples = 400, kTrains = 8, kCars = 8, kCoasters = 10;

// The coaster only borrows the samples: psSamples points into the caller's vector, which must
// neither grow nor go away while the coaster uses it.
void Ring(tag_sCoasterInstance* c, std::vector<sTrackSample>& samples) {
  samples.assign(kSamples + 1, sTrackSample{});
  // The circumference is 3 x 400 = 1200, a radius of about 191, so neighbouring samples lie about
  // 3 apart on the ground plane.
  const float radius = 3.0f * kSamples / 6.2831853f;
  for (uint32_t i = 0; i <= kSamples; ++i) {
    // The modulo gives the extra sample 400 the angle of sample 0, so the ring closes on exactly
    // the same point.
    const float a = 6.2831853f * static_cast<float>(i % kSamples) / kSamples;
    samples[i].sPos = {radius * std::cos(a), 10 + 5 * std::sin(3 * a), radius * std::sin(a)};
    // Speed swings between 15 and 25 in step with the height, which swings between 5 and 15.
    samples[i].fSpeed = 20 + 5 * std::sin(3 * a);
    samples[i].fDirection = a;
    // Marks the first four samples of each forty: 0 to 3, 40 to 43 and so on, and the closing
    // sample 400 as well.
    if (i % 40 < 4) samples[i].uiFlags = SAMPLE_NORMAL_SCREAM;
  }
  sCoasterTrackParams& t = c->sTrack;
  t.psSamples = samples.data();
  t.uiNumSamples = kSamples;
  t.fTrackLength = kSamples - 1;
  t.fStationStart = 0, t.fStationEnd = 30;
  t.fBankFadeStart = kSamples - 20;
  t.uiTrackFlags |= TRACK_BUILT_ON;
}

}  // namespace

int main() {
  CCoasterBalance balance;
  tag_sCoasterType* type = nullptr;
  tag_sCoasterInstance* first = nullptr;
  if (!MakeBenchCoaster(balance, type, first)) return 1;
  gCoasterEditInstance = nullptr;
  // The kit type with eight trains of eight bending cars; the first coaster was made before.
  DestroyCoasterInstances();
  // The type is changed while no instance of it exists, so the coasters made below all start from
  // these limits.
  type->uiMaxTrains = kTrains;
  type->uiCarsPerTrain = kCars;
  for (sCarType* car : {type->psFrontCarType, type->psCentreCarType, type->psRearCarType}) {
    car->uiFlags |= 1;
    car->uiNumSeats = 4;
    car->fFrontDistance = car->fRearDistance = 1.5f;
  }
  // 4 seats x 8 cars give 32 a train, and 8 trains give 256 in total.
  type->uiSeatsPerTrain = 4 * kCars;
  type->uiTotalSeats = type->uiSeatsPerTrain * kTrains;
  type->fFrontCarSpacing = type->fStdCarSpacing = type->fEndCarSpacing = 3.0f;
  // Sized once here and never grown, since each coaster keeps a pointer into its own ring.
  std::vector<std::vector<sTrackSample>> rings(kCoasters);
  std::vector<tag_sCoasterInstance*> coasters;
  for (uint32_t n = 0; n < kCoasters; ++n) {
    const uint32_t id = InstanceCoaster(1, 100 + n, 0, 0, 0, nullptr);
    tag_sCoasterInstance* c = id ? FindCoasterInstanceFromEntranceID(100 + n) : nullptr;
    if (!c) {
      std::printf("no coaster\n");
      return 1;
    }
    Ring(c, rings[n]);
    c->uiState = STATE_OPEN | MODE_WORKING;
    c->fSpeedScale = 1;
    c->sTrack.uiNumActiveTrains = kTrains;
    for (uint32_t i = 0; i < kTrains; ++i) {
      sTrainInstance& t = c->sTrack.psTrains[i];
      t.uiFlags = TRAIN_ACTIVE;
      ActivateCoasterTrain(c, &t);
      // Trains start at 10, 55, 100 and so on up to 325, inside the track length of 399. The
      // position is set before the two calls that work from it.
      t.fPosition = 10 + 45.0f * static_cast<float>(i);
      RecalcDistancesFromCentreCar(c, &t);
      GetTrainFrontAndRearSamples(c, &t);
      t.fSpeed = 15;
    }
    SetTrainCapacity(c, 0, 0, 1);
    for (uint32_t v = 0; v < c->sTrack.sStationQueue.uiCapacity; ++v) CoasterAddPeep(c->uiInstanceID, static_cast<int32_t>(1000 + v));
    coasters.push_back(c);
  }
  uint32_t clock = 1000;
  auto frame = [&] {
    clock += 17;
    SetRideAnimTime(clock);
    for (tag_sCoasterInstance* c : coasters) {
      CoasterCarRideTrackTick(c);
      for (uint32_t i = 0; i < kTrains; ++i) {
        sTrainInstance* t = &c->sTrack.psTrains[i];
        HandleTrainLoading(c, t);
        TickTrainSounds(c, t);
        for (uint32_t k = 0; k < kCars; ++k) {
          sBendArrays arrays;
          AccumulateBendAngles(c, &t->psFirstCar[k], &arrays);
        }
      }
      // Keep visitors coming, as the ride scripts would.
      while (CoasterGetPeep(c->uiInstanceID)) {
      }
      // The queue was emptied just above, so these eight do not pile up from frame to frame.
      for (int v = 0; v < 8; ++v) CoasterAddPeep(c->uiInstanceID, 5000 + v);
    }
  };
  // Untimed frames let the trains leave their starting state. The timed frames carry on from
  // there, as clock and trains keep their state between runs.
  for (int warm = 0; warm < 30; ++warm) frame();
  const float before = coasters[0]->sTrack.psTrains[0].fPosition;
  const double best = BestOf(200, frame);
  BenchCheck(coasters[0]->sTrack.psTrains[0].fPosition != before, "the trains did not move");
  std::printf("coaster frame: %u coasters x %u trains x %u cars: %.3f ms of the 16.7 ms frame\n", kCoasters, kTrains,
              kCars, best * 1000);
  // The samples belong to the vectors in rings, so the pointers are cleared before the instances
  // are destroyed.
  for (tag_sCoasterInstance* c : coasters) c->sTrack.psSamples = nullptr;
  DestroyCoasterInstances();
  return BenchStatus();
}
