// After a load, visitors riding a coaster whom no car holds any more go back into its queues;
// riders in the cars, the two the script holds and visitors of other attractions stay as they are.
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_save.h"
#include "game/coasters/coaster_types.h"
#include "game/people/person.h"
#include "tests/game/world/world_fixture.h"

namespace kvl::test {
namespace {

class LostRiders : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetCoasterTypeDefaults(&type_);
    car_.uiNumSeats = 4;
    type_.psFrontCarType = type_.psCentreCarType = type_.psRearCarType = &car_;
    type_.uiMaxTrains = 1, type_.uiCarsPerTrain = 2, type_.uiSeatsPerTrain = 8, type_.uiTotalSeats = 8;
    coaster_.psType = &type_;
    coaster_.uiEntranceID = 60;
    AllocateQueue(&coaster_.sTrack.sStationQueue, 1);
    AllocateQueue(&coaster_.sTrack.sRideQueue, 16);
    InstanceCoasterTrains(&type_, &coaster_, 1);
    coaster_.sTrack.uiNumActiveTrains = 1;
    gCoasterInstances = &coaster_;
  }
  void TearDown() override {
    gCoasterInstances = nullptr;
    DestroyCoasterTrains(&coaster_);
    DestroyQueue(&coaster_.sTrack.sStationQueue);
    DestroyQueue(&coaster_.sTrack.sRideQueue);
    WorldTest::TearDown();
  }
  CPerson* Rider(CObject* on, CPerson::PersonState state = CPerson::OnRide) {
    CPerson* p = MakeThing<CPerson>(static_cast<MapId>(1));
    p->mState = state;
    p->mMajorDest = on ? on->GetThingId() : 0;
    return p;
  }
  static std::vector<uint32_t> Held(const sWraparoundQueue& q) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0, at = q.uiHead; k < q.uiCount; ++k, at = at % q.uiCapacity + 1) out.push_back(q.puiBuffer[at - 1]);
    return out;
  }

  tag_sCoasterType type_{};
  sCarType car_{};
  tag_sCoasterInstance coaster_{};
};

TEST_F(LostRiders, OnlyRidersNoCarHoldsGoBack) {
  CObject* ride = MakeAttraction(900);
  CObject* other = MakeAttraction(901);
  ride->MeshInstanceID = 60;
  coaster_.pObject = ride;
  CPerson* seated = Rider(ride);
  CPerson* boarding = Rider(ride);
  CPerson* lostA = Rider(ride);
  CPerson* lostB = Rider(ride);
  CPerson* scripted = Rider(ride);
  Rider(other);
  Rider(ride, CPerson::StandingInQueue);
  sCarInstance& car = coaster_.sTrack.psTrains[0].psFirstCar[1];
  car.pRidingList[0] = seated->GetThingId();
  car.uiNumRiding = 1;
  car.pBoardingList[0] = boarding->GetThingId();
  car.uiNumBoarding = 1;
  RSSE_Setvar(ride->Script(), 1, static_cast<int32_t>(scripted->GetThingId()));
  HACKRestoreCoasterQueues(60);
  // The station queue has one place: the second lost rider waits in the ride queue.
  EXPECT_EQ(Held(coaster_.sTrack.sStationQueue), std::vector<uint32_t>{lostA->GetThingId()});
  EXPECT_EQ(Held(coaster_.sTrack.sRideQueue), std::vector<uint32_t>{lostB->GetThingId()});
  HACKRestoreCoasterQueues(61);  // no such coaster
  EXPECT_EQ(coaster_.sTrack.sRideQueue.uiCount, 1u);
}

}  // namespace
}  // namespace kvl::test
