// A running coaster made by hand: a default type with one car type, a straight line of samples and
// its trains, entered in the coaster table; the sound layer on over a recording library, with its
// categories numbered 1 to 8.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_train.h"
#include "game/coasters/coaster_types.h"
#include "game/rides/ride_anim.h"
#include "game/save/action_recorder.h"
#include "game/view/camera.h"
#include "game/world/park_sounds.h"
#include "tests/game/coasters/coaster_support.h"
#include "tests/game/sound_fake.h"

namespace coaster_test {

class RunningCoaster : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoasters();
    SetCoasterTypeDefaults(&type_);
    for (sCarType* car : {&front_, &centre_, &rear_}) {
      car->fFrontDistance = car->fRearDistance = 1.0f;
      car->uiNumSeats = 10;
    }
    type_.psFrontCarType = type_.psCentreCarType = type_.psRearCarType = &centre_;
    type_.uiMaxTrains = 2;
    type_.uiCarsPerTrain = 4;
    type_.uiSeatsPerTrain = 40;
    type_.uiTotalSeats = 80;
    type_.fFrontCarSpacing = type_.fStdCarSpacing = type_.fEndCarSpacing = 3.0f;
    type_.uiTrainReleaseRate = 1500;
    coaster_.psType = &type_;
    coaster_.uiInstanceID = 9;
    coaster_.uiEntranceID = 40;
    coaster_.fSpeedScale = 1.0f;
    coaster_.fMaxSpeed = 100.0f;
    coaster_.uiState = STATE_RUNNING_EMPTY | MODE_WORKING;
    coaster_.sTrack.uiTrackFlags = TRACK_BUILT_ON;
    coaster_.sTrack.fSampleSpacing = 3.0f;
    AllocateQueue(&coaster_.sTrack.sStationQueue, type_.uiSeatsPerTrain);
    AllocateQueue(&coaster_.sTrack.sRideQueue, 2 * type_.uiTotalSeats);
    gObjectTable[coaster_.uiInstanceID] = &coaster_;
    gCoasterInstances = &coaster_;
    Line(101, 3.0f, 10.0f);
    InstanceCoasterTrains(&type_, &coaster_, 1);
    for (uint32_t i = 0; i < type_.uiMaxTrains; ++i) RecalcDistancesFromCentreCar(&coaster_, &Train(i));
    for (int i = 0; i < kSoundBankSlots; ++i) gSoundBanks[i] = i + 1;
    ClearSounds();
    RideInFirstPerson(0);
    gActionRecorder.mReplaying = 0;
    SetRideAnimTime(1000);
  }
  void TearDown() override {
    DestroyCoasterTrains(&coaster_);
    DestroyQueue(&coaster_.sTrack.sStationQueue);
    DestroyQueue(&coaster_.sTrack.sRideQueue);
    gObjectTable[coaster_.uiInstanceID] = nullptr;
    gCoasterInstances = nullptr;
    gActionRecorder.mReplaying = 0;
    for (int i = 0; i < kSoundBankSlots; ++i) gSoundBanks[i] = 0;
    RideInFirstPerson(0);
  }

  // n samples along +x, `gap` world units apart, each with the speed given.
  void Line(uint32_t n, float gap, float speed) {
    samples_.assign(n + 1, sTrackSample{});
    for (uint32_t i = 0; i <= n; ++i) {
      samples_[i].sPos = {gap * static_cast<float>(std::min(i, n - 1)), 0, 0};
      samples_[i].fSpeed = speed;
    }
    sCoasterTrackParams& t = coaster_.sTrack;
    t.psSamples = samples_.data();
    t.uiNumSamples = n;
    t.fTrackLength = static_cast<float>(n - 1);
    t.fBankFadeStart = t.fTrackLength;
  }
  sTrainInstance& Train(uint32_t i) { return coaster_.sTrack.psTrains[i]; }
  // Puts the first n trains on the track at the positions given.
  void Run(std::vector<float> at, float speed) {
    coaster_.sTrack.uiNumActiveTrains = static_cast<uint32_t>(at.size());
    for (uint32_t i = 0; i < at.size(); ++i) {
      sTrainInstance& t = Train(i);
      t.uiFlags = TRAIN_ACTIVE | TRAIN_ON_TRACK;
      t.fPosition = at[i];
      t.fSpeed = speed;
      for (uint32_t k = 0; k < t.uiNumCars; ++k) t.psFirstCar[k].uiFlags = CAR_ON_TRACK;
      GetTrainFrontAndRearSamples(&coaster_, &t);
    }
    coaster_.uiFlags |= COASTER_RUNNING | COASTER_MOTION_STAMPED;
    coaster_.sTrack.uiMotionTime = GetRideAnimTime(0);
  }
  // One motion frame ms milliseconds after the last.
  void Frame(uint32_t ms) {
    SetRideAnimTime(GetRideAnimTime(0) + ms);
    CoasterCarRideTrackTick(&coaster_);
  }
  // What reached the sound library: events, moves, parameters, stops.
  using Call = kvl::test::RecordingAudio::Call;
  std::vector<Call> Sounds(Call::Kind kind) const { return sound_.audio.Calls(kind); }
  void ClearSounds() { sound_.audio.calls.clear(); }
  // The player riding the ride instance in first person (0: not riding).
  static void RideInFirstPerson(uint32_t instance) {
    gFirstPersonRideInstance = instance;
    gFirstPersonFlags = instance ? (gFirstPersonFlags | FP_RIDING) : (gFirstPersonFlags & ~FP_RIDING);
  }

  kvl::test::SoundOnScope sound_;

  tag_sCoasterType type_{};
  sCarType front_{}, centre_{}, rear_{};
  tag_sCoasterInstance coaster_{};
  std::vector<sTrackSample> samples_;
};

}  // namespace coaster_test
