// Station queues and loading: seats shared over a train's cars, the ride scripts' calls, a train's
// frames in the station, and a full ride queue that loses nobody.
#include <set>

#include "game/shell/level_setup.h"
#include "tests/game/coasters/coaster_running_support.h"

namespace {

using coaster_test::RunningCoaster;

std::vector<uint32_t> SeatsInUse(const sTrainInstance& t) {
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < t.uiNumCars; ++k) out.push_back(t.psFirstCar[k].uiSeatsInUse);
  return out;
}

TEST_F(RunningCoaster, VisitorsAreSharedOverTheCentreTypeCarsOnly) {
  // Four cars of the centre type.
  SetTrainCapacity(&coaster_, 10, 0, 1);
  EXPECT_EQ(SeatsInUse(Train(0)), (std::vector<uint32_t>{2, 2, 3, 3}));
  EXPECT_EQ(coaster_.sTrack.uiTrainCapacity, 10u);
  EXPECT_EQ(coaster_.sTrack.sStationQueue.uiLimit, 10u);
  // Three cars, front and rear of their own types.
  for (uint32_t i = 0; i < type_.uiMaxTrains; ++i) {
    Train(i).psFirstCar[0].psCarType = &front_;
    Train(i).psFirstCar[2].psCarType = &rear_;
  }
  SetTrainCapacity(&coaster_, 10, 3, 1);
  EXPECT_EQ(SeatsInUse(Train(1)), (std::vector<uint32_t>{0, 10, 0}));
  EXPECT_EQ(Train(1).uiCentreCar, 1u);
  // A car never offers more seats than it has.
  SetTrainCapacity(&coaster_, 25, 0, 1);
  EXPECT_EQ(SeatsInUse(Train(1)), (std::vector<uint32_t>{0, 10, 0}));
  // No visitors asked for: a full train.
  SetTrainCapacity(&coaster_, 0, 0, 1);
  EXPECT_EQ(coaster_.sTrack.uiTrainCapacity, type_.uiSeatsPerTrain);
}

TEST_F(RunningCoaster, TheScriptCallsOnTheQueues) {
  sWraparoundQueue& station = coaster_.sTrack.sStationQueue;
  station.uiLimit = 3;
  for (int32_t v : {11, 12, 13, 14, 15}) CoasterAddPeep(9, v);
  EXPECT_EQ(station.uiCount, 5u);
  EXPECT_EQ(CoasterGetQueueSpace(9), 0);  // more than the limit: no room, not a negative count
  station.uiLimit = 8;
  EXPECT_EQ(CoasterGetQueueSpace(9), 3);
  EXPECT_EQ(CoasterGetQueueSpace(77), 0);  // no such coaster
  EXPECT_EQ(CoasterGetPeep(9), 0);         // nobody in the ride queue
  QueuePut(&coaster_.sTrack.sRideQueue, 99);
  EXPECT_EQ(CoasterGetPeep(9), 99);
  // Closing a coaster that runs empty changes nothing; opening it does.
  CoasterSetOpenClosedState(9, 1);
  EXPECT_EQ(coaster_.uiState & 0xF, STATE_RUNNING_EMPTY);
  CoasterSetOpenClosedState(9, 0);
  EXPECT_EQ(coaster_.uiState & 0xF, STATE_OPEN);
  CoasterSetOpenClosedState(9, 1);
  EXPECT_EQ(coaster_.uiState & 0xF, STATE_CLOSING);
  CoasterSetRepairState(9, 1);
  EXPECT_EQ(coaster_.uiState & 0x70, MODE_HALTED);
  EXPECT_EQ(coaster_.fSpeedScale, 0.0f);
  coaster_.iScriptID = 321;
  EXPECT_EQ(GetCoasterInstanceID(321), 9u);
  EXPECT_EQ(GetCoasterInstanceID(322), 0u);
}

TEST_F(RunningCoaster, ATrainUnloadsOnceAndLoadsWhileItCrossesTheStation) {
  coaster_.uiState = STATE_OPEN | MODE_WORKING;
  coaster_.sTrack.fStationStart = 0, coaster_.sTrack.fStationEnd = 20;
  gLevelRandom = 12345;
  Run({10}, 5);
  sTrainInstance& t = Train(0);
  sCarInstance& first = t.psFirstCar[0];
  first.pRidingList[0] = 101, first.pRidingList[1] = 102;
  first.uiNumRiding = 2;
  t.uiNumRiders = 2;
  SetTrainCapacity(&coaster_, 8, 0, 1);
  for (int32_t v = 201; v <= 205; ++v) CoasterAddPeep(9, v);
  HandleTrainLoading(&coaster_, &t);
  EXPECT_TRUE(t.uiFlags & TRAIN_IN_STATION);
  EXPECT_EQ(coaster_.sTrack.sRideQueue.uiCount, 2u);
  EXPECT_EQ(coaster_.sTrack.sStationQueue.uiCount, 0u);
  EXPECT_EQ(t.uiNumRiders, 5u);
  for (int32_t v = 206; v <= 207; ++v) CoasterAddPeep(9, v);
  HandleTrainLoading(&coaster_, &t);
  EXPECT_EQ(coaster_.sTrack.sRideQueue.uiCount, 2u);  // unloaded once only
  EXPECT_EQ(t.uiNumRiders, 7u);
  uint32_t boarding = 0;
  for (uint32_t k = 0; k < t.uiNumCars; ++k) {
    EXPECT_LE(t.psFirstCar[k].uiNumBoarding, t.psFirstCar[k].uiSeatsInUse);
    boarding += t.psFirstCar[k].uiNumBoarding;
  }
  EXPECT_EQ(boarding, 7u);
  // Leaving: the boarders ride now.
  t.fPosition = 40;
  GetTrainFrontAndRearSamples(&coaster_, &t);
  HandleTrainLoading(&coaster_, &t);
  EXPECT_FALSE(t.uiFlags & TRAIN_IN_STATION);
  uint32_t riding = 0;
  for (uint32_t k = 0; k < t.uiNumCars; ++k) {
    EXPECT_EQ(t.psFirstCar[k].uiNumBoarding, 0u);
    riding += t.psFirstCar[k].uiNumRiding;
  }
  EXPECT_EQ(riding, 7u);
}

TEST_F(RunningCoaster, AFullRideQueueLosesNobody) {
  coaster_.uiState = STATE_OPEN | MODE_WORKING;
  coaster_.sTrack.fStationStart = 0, coaster_.sTrack.fStationEnd = 20;
  sWraparoundQueue& ride = coaster_.sTrack.sRideQueue;
  for (uint32_t v = 1; v <= ride.uiCapacity - 2; ++v) QueuePut(&ride, 1000 + v);
  Run({10}, 5);
  sTrainInstance& t = Train(0);
  SetTrainCapacity(&coaster_, 8, 0, 1);
  for (int32_t v = 201; v <= 205; ++v) CoasterAddPeep(9, v);
  HandleTrainLoading(&coaster_, &t);
  EXPECT_EQ(t.uiNumRiders, 2u);  // as many as the ride queue can take back
  EXPECT_EQ(coaster_.sTrack.sStationQueue.uiCount, 3u);
  // A lap later the train unloads them all.
  t.fPosition = 40;
  GetTrainFrontAndRearSamples(&coaster_, &t);
  HandleTrainLoading(&coaster_, &t);
  t.fPosition = 10;
  GetTrainFrontAndRearSamples(&coaster_, &t);
  coaster_.uiState = STATE_CLOSING | MODE_WORKING;
  HandleTrainLoading(&coaster_, &t);
  EXPECT_EQ(t.uiNumRiders, 0u);
  EXPECT_EQ(ride.uiCount, ride.uiCapacity);
  const std::set<uint32_t> last{ride.puiBuffer[ride.uiCapacity - 2], ride.puiBuffer[ride.uiCapacity - 1]};
  EXPECT_EQ(last, (std::set<uint32_t>{201, 202}));
}

TEST_F(RunningCoaster, FewerTrainsEmptyTheOnesTakenOut) {
  coaster_.uiState = STATE_OPEN | MODE_WORKING;
  Run({10, 40}, 5);
  sCarInstance& car = Train(1).psFirstCar[1];
  car.pBoardingList[0] = 301;
  car.uiNumBoarding = 1;
  car.pRidingList[0] = 302;
  car.uiNumRiding = 1;
  Train(1).uiNumRiders = 2;
  SetCoasterCapacity(&coaster_, 0, 0);
  EXPECT_EQ(coaster_.sTrack.uiNumActiveTrains, 2u);  // 0 changes nothing
  SetCoasterCapacity(&coaster_, 1, 0);
  EXPECT_EQ(coaster_.sTrack.uiNumActiveTrains, 1u);
  EXPECT_EQ(Train(1).uiNumRiders, 0u);
  EXPECT_EQ(coaster_.sTrack.sRideQueue.uiCount, 2u);
  EXPECT_EQ(CoasterGetPeep(9), 301);
  EXPECT_EQ(CoasterGetPeep(9), 302);
}

}  // namespace
