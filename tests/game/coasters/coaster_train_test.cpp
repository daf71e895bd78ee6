// Trains on the track: slowing to a stop, the final approach, bumping the train ahead, spreading,
// the first-person train, steps that cover nothing, and the bend arrays' bounds.
#include <cmath>

#include "tests/game/coasters/coaster_running_support.h"

namespace {

using coaster_test::RunningCoaster;

TEST_F(RunningCoaster, ASlowTrainLosesAFifthOfATwentiethEachStepAndStops) {
  coaster_.fSpeedScale = 0;  // no floor: nothing keeps it going
  Run({10}, 1.5f);
  float last = 1.5f;
  int frames = 0;
  for (; frames < 200 && Train(0).fSpeed > 0; ++frames) {
    Frame(1);  // far less than a half-sample step: one step a frame
    const float now = Train(0).fSpeed;
    if (now > 0) {
      EXPECT_NEAR(now, last * 0.95f, 1e-6f);
    }
    last = now;
  }
  EXPECT_EQ(Train(0).fSpeed, 0.0f);
  EXPECT_LT(frames, 200);
  EXPECT_LT(last * 0.95f, 0.01f + 1e-6f);
  const float at = Train(0).fPosition;
  Frame(1000);  // at rest nothing moves, and the frame ends
  EXPECT_EQ(Train(0).fPosition, at);
  EXPECT_EQ(Train(0).fSpeed, 0.0f);
}

TEST_F(RunningCoaster, AQuarterIntoTheFinalStretchMixesIn1Over256OfTheWinchFloor) {
  coaster_.sTrack.fBankFadeStart = 80;
  const float front = Train(0).psFirstCar[0].fDistFromCentre / 3.0f;
  Run({85 - front}, 10.0f);
  Frame(100);
  const float u = 10.0f * (1 - 1.0f / 256) + type_.fWinchSpeed / 256;
  const float time = 1.5f / ((10.0f + u) * 0.5f), share = 0.1f / time;
  EXPECT_NEAR(Train(0).fSpeed, 10.0f * (1 - share) + u * share, 1e-5f);
  EXPECT_TRUE(Train(0).uiFlags & TRAIN_FINAL_APPROACH);
  EXPECT_EQ(Train(0).uiSoundState, 8u);
}

TEST_F(RunningCoaster, AFollowerBumpsTheSlowerTrainAhead) {
  struct Case {
    float followerAt, followerSpeed, leaderSpeed;
    float followerAfter, leaderAfter;
    bool bumped;
  } cases[] = {
      {19, 10, 4, 6, 8, true},       // touching: the speeds mix two to one
      {10, 10, 4, 10, 4, false},     // apart
      {19, 4, 10, 4, 10, false},     // the one ahead is faster
      {19, 5, 4.5f, 14.0f / 3, 14.5f / 3, true},  // a soft touch: no bang
  };
  for (const Case& c : cases) {
    ClearSounds();
    Run({c.followerAt, 20}, 0);
    Train(0).fSpeed = c.followerSpeed;
    Train(1).fSpeed = c.leaderSpeed;
    HandleCollisions(&coaster_, &Train(0));
    EXPECT_FLOAT_EQ(Train(0).fSpeed, c.followerAfter) << c.followerAt;
    EXPECT_FLOAT_EQ(Train(1).fSpeed, c.leaderAfter);
    EXPECT_EQ((Train(1).uiFlags & TRAIN_BUMPED) != 0, c.bumped);
    const bool bang = c.bumped && std::fabs(c.followerAfter - c.leaderAfter) > 1;
    const auto sent = Sounds(Call::Event);
    ASSERT_EQ(sent.size(), bang ? 1u : 0u);
    if (bang) {
      EXPECT_EQ(sent[0].code, 12u);
      EXPECT_EQ(sent[0].category, 3u);  // the global rides category
    }
  }
}

TEST_F(RunningCoaster, OneTrainIsNeverSpreadAndTwoStandOneReleaseApart) {
  Run({30}, 10);
  Train(0).psFirstCar[3].fTrackPos = 30;
  SpreadTrainsOnTrack(&coaster_, 0);
  EXPECT_EQ(Train(0).fRearCarPos, 30.0f);
  EXPECT_EQ(coaster_.sTrack.psFirstPersonTrain, &Train(0));
  Run({30, 0}, 10);
  Train(0).psFirstCar[3].fTrackPos = 30.5f;
  SpreadTrainsOnTrack(&coaster_, 0);
  // 1.5 s at 10 units a second over 3-unit samples: five samples on.
  EXPECT_NEAR(Train(1).fRearCarPos, 35.5f, 1e-4f);
  // A release interval of more than a lap: the walk stops after one.
  type_.uiTrainReleaseRate = 1000000000;
  SpreadTrainsOnTrack(&coaster_, 0);
  EXPECT_GE(Train(1).fRearCarPos, 0.0f);
  EXPECT_LE(Train(1).fRearCarPos, coaster_.sTrack.fTrackLength);
}

TEST_F(RunningCoaster, TheFirstPersonTrainHasTheLeastPosition) {
  Run({50, 20}, 10);
  Frame(10);
  EXPECT_EQ(coaster_.sTrack.psFirstPersonTrain, &Train(1));
  EXPECT_LT(Train(1).fPosition, Train(0).fPosition);
}

TEST_F(RunningCoaster, AStepThatCoversNoDistanceEndsTheFrame) {
  Line(50, 0.0f, 10.0f);  // every sample on one point
  Run({10}, 10);
  Frame(5000);
  EXPECT_EQ(Train(0).fPosition, 10.0f);
  EXPECT_FALSE(std::isnan(Train(0).fSpeed));
  EXPECT_EQ(coaster_.sTrack.uiMotionTime, GetRideAnimTime(0));
}

TEST_F(RunningCoaster, BendArraysStayWithinTheirEntries) {
  struct Case {
    float rear, front, at;
  } cases[] = {{1e9f, 1e9f, 50}, {-5, -5, 50}, {NAN, 2, 50}, {300, 300, 1}, {6, 6, 99}};
  sCarType car{};
  car.uiFlags = 1;
  sCarInstance ridden{};
  ridden.psCarType = &car;
  ridden.sForward = {1, 0, 0};
  for (const Case& c : cases) {
    car.fRearDistance = c.rear, car.fFrontDistance = c.front;
    ridden.fTrackPos = c.at;
    sBendArrays arrays;
    AccumulateBendAngles(&coaster_, &ridden, &arrays);
    EXPECT_LE(arrays.uiUsed, kBendSamples) << c.rear;
    EXPECT_LT(arrays.uiCentre, kBendSamples);
    EXPECT_LE(arrays.uiCentre + 1, arrays.uiUsed);
  }
}

}  // namespace
