// The ride-kind script instructions: TOUR over a ride with (or without) its landing node, BUMP over
// a track ride, COAST over the coaster stand-in; sub-commands read their argument as a value, a
// variable or a destination, and unknown ones run nothing.
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/rides/flying_support.h"
#include "tests/game/rides/script_coaster.h"
#include "tests/kit/tour_ride_items.h"

namespace kvl::test {
namespace {

constexpr uint32_t kTourInstance = 6;
int gTrackAnimCalls[2];  // forwards, reverse

class RideKind : public FlyTest {
 protected:
  void TearDown() override {
    gRideAnimSets[kTourInstance] = nullptr;
    if (set_) kvl::ArenaFree(set_);
    if (mesh_) DestroyMesh(mesh_);
    FlyTest::TearDown();
  }
  // The ride model as instance kTourInstance, turned by the rotation; its landing node (record 0)
  // placed at the point.
  void TourRide(const kit::Mesh& kit, int32_t rotation, float x, float y, float z) {
    models_.Add("tour.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("tour.md2", 2);
    ASSERT_NE(model, nullptr);
    mesh_ = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh_->model = model;
    mesh_->rotation = rotation;
    KVInitialiseEmbeddedData(mesh_);
    set_ = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet)));
    set_->mesh = mesh_;
    gRideAnimSets[kTourInstance] = set_;
    if (mesh_->dataNodes && model->us_NumEmbedded) {
      sMatrix* m = mesh_->dataNodes->entries[0].world;
      ASSERT_NE(m, nullptr);
      m->m[12] = x, m->m[13] = y, m->m[14] = z;
    }
  }
  uint32_t Run(const std::string& source, uint16_t thing = 0) {
    const uint32_t id = StartTurbo(source);
    S(id)->animSetIndex = kTourInstance;
    S(id)->thingId = thing;
    RSSE_Tick();
    return id;
  }

  MemoryModels models_;
  tag_sMesh* mesh_ = nullptr;
  tag_sRideAnimSet* set_ = nullptr;
};

TEST_F(RideKind, TourCreatesTheBaseAtTheLandingNodeAndDrivesIt) {
  TourRide(kit::TourBaseMesh("tour", {2, 1, 3}), 90, 2.6f, 1.2f, 3.9f);
  const uint32_t id = Run(R"(.vars 8
.budget 40
COPY v0, 21
COPY v3, 2
TOUR 1, 1
TOUR 5, 3
TOUR 17, 2048
TOUR 18, 512
TOUR 12, 1
TOUR 8, 2
TOUR 3, v0
TOUR 3, 22
TOUR 16, v4
TOUR 11, 0
WAIT 30000)",
                          42);
  const int32_t n = static_cast<int32_t>(S(id)->flyingBaseId);
  ASSERT_EQ(n, 1);
  const FLYBASE& b = B(n);
  EXPECT_EQ(b.x, 600);
  EXPECT_EQ(b.z, 300);
  EXPECT_EQ(b.y, 900);
  EXPECT_EQ(b.heading, 0);  // 90 degrees is a quarter turn
  EXPECT_EQ(b.shortRunway, 1);
  EXPECT_EQ(b.runwayLength, 2500);
  EXPECT_EQ(b.objectId, 42);
  EXPECT_EQ(b.scriptId, static_cast<int32_t>(id));
  EXPECT_EQ(b.numCars, 3);
  EXPECT_EQ(b.carSize, 2048);
  EXPECT_EQ(b.motionScale, 512);
  EXPECT_EQ(b.useRunway, 1);
  EXPECT_EQ(b.passengersAboard, 1);  // 21 from the variable; 22 is not one
  EXPECT_EQ(b.cars[0].passengers[0], 21);
  EXPECT_EQ(Var(id, 4), 1);  // running: a passenger is aboard
  EXPECT_EQ(S(id)->answer, 1);  // and the car was launched
  EXPECT_EQ(b.carInBase, 0);
  // After the slice the step hands the base the run time (variable 3, in seconds) and the speed.
  EXPECT_EQ(b.runTime, 2000 / 64);
  EXPECT_EQ(b.speedFactor, 5);
  // A script that ends takes its base with it.
  RSSE_KillScript(id, 7);
  EXPECT_EQ(gFlyBases[n], nullptr);
}

TEST_F(RideKind, WithoutTheLandingNodeTourMakesNoBase) {
  kit::Mesh plain("plain");
  plain.Node("plain").Box("plain", {0, 0, 0}, {1, 1, 1}, 1, plain.Texture({"p.tga"}));
  TourRide(plain, 0, 0, 0, 0);
  const uint32_t id = Run(R"(.budget 20
TOUR 1, 0
TOUR 5, 4
TOUR 10, 0
WAIT 30000)");
  EXPECT_EQ(S(id)->flyingBaseId, 0u);
  for (int i = 1; i < kFlyMaxBases; ++i) EXPECT_EQ(gFlyBases[i], nullptr);
  EXPECT_EQ(S(id)->answer, 0);  // base 0 has no car waiting
}

TEST_F(RideKind, BumpDrivesTheOwnersTrackRide) {
  BMP_InitSystem();
  CObject* owner = MakeAttraction(610);
  owner->mTrackRideHandle = BMP_CreateRide(-4, 20 * 3072, 20 * 3072, 1, 0, 610);
  owner->mIsTrackRideValid = 77;
  gTrackAnimCalls[0] = gTrackAnimCalls[1] = 0;
  auto saved = gRsseTrackAnim;
  gRsseTrackAnim = [](CObject*, bool on, bool reverse) {
    EXPECT_FALSE(on);
    ++gTrackAnimCalls[reverse ? 1 : 0];
  };
  const uint32_t id = Run(R"(.vars 4
.budget 20
COPY v2, 5
BUMP 17, 1
BUMP 17, 1
BUMP 11, v2
BUMP 5, 0
WAIT 30000)",
                          static_cast<uint16_t>(owner->GetThingId()));
  EXPECT_EQ(S(id)->answer, 77);  // the owner's word after its track-ride id
  EXPECT_EQ(S(id)->trackAnimState, 1);
  EXPECT_EQ(gTrackAnimCalls[0], 1);  // the same value twice sets the pieces once
  EXPECT_EQ(gTrackAnimCalls[1], 1);
  EXPECT_EQ(Var(id, 2), BMP_GetCarsOnRide(owner->mTrackRideHandle));
  gRsseTrackAnim = saved;
  BMP_CloseSystem();
}

TEST_F(RideKind, BumpDurationLeavesItsValueInTheAnswer) {
  BMP_InitSystem();
  CObject* owner = MakeAttraction(610);
  owner->mTrackRideHandle = BMP_CreateRide(-4, 20 * 3072, 20 * 3072, 1, 0, 610);
  const uint32_t id = Run(".budget 20\nBUMP 13, 5\nWAIT 30000", static_cast<uint16_t>(owner->GetThingId()));
  EXPECT_EQ(S(id)->answer, 5);
  EXPECT_EQ(BumpRideOfId(owner->mTrackRideHandle)->duration, 150);
  const uint32_t back = Run(".budget 20\nBUMP 14, 7\nWAIT 30000", static_cast<uint16_t>(owner->GetThingId()));
  EXPECT_EQ(S(back)->answer, 7);
  EXPECT_EQ(BumpRideOfId(owner->mTrackRideHandle)->duration, -7);
  BMP_CloseSystem();
}

TEST_F(RideKind, CoastAsksCoasterZeroUntilItFindsItsOwn) {
  const uint32_t id = StartTurbo(R"(.vars 4
.budget 20
COAST 2, v0
COAST 8, 0
COAST 2, v1
COAST 1, 31
COAST 6, v1
COAST 7, 0
WAIT 30000)");
  ScriptCoaster own(12, static_cast<int32_t>(id));
  own.coaster.sTrack.sStationQueue.uiLimit = 4;
  RSSE_SetRideSpeed(S(id), 70);
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), 0);  // no coaster yet: no room
  EXPECT_EQ(Var(id, 1), 4);
  EXPECT_EQ(S(id)->coasterHandle, 12u);
  const sWraparoundQueue& station = own.coaster.sTrack.sStationQueue;
  ASSERT_EQ(station.uiCount, 1u);
  EXPECT_EQ(station.puiBuffer[station.uiHead - 1], 31u);
  // The capacity asked for, within a train's seats.
  EXPECT_EQ(own.coaster.sTrack.uiTrainCapacity, 4u);
  EXPECT_EQ(station.uiLimit, 4u);
  // COAST 8 hands the speed on at once.
  EXPECT_EQ(own.coaster.uiSpeedSetting, 70u);
}

TEST_F(RideKind, UnknownSubCommandsRunNothingAndKeepTheirArgument) {
  BMP_InitSystem();
  CObject* owner = MakeAttraction(610);
  owner->mTrackRideHandle = BMP_CreateRide(-4, 20 * 3072, 20 * 3072, 1, 0, 610);
  const uint32_t id = Run(R"(.vars 4
.budget 20
COPY v0, 9
TOUR 6, v0
TOUR 19, v0
BUMP 15, v0
BUMP 18, v0
COAST 0, v0
COAST 9, v0
COPY v1, 77
WAIT 30000)",
                          static_cast<uint16_t>(owner->GetThingId()));
  EXPECT_EQ(Var(id, 0), 9);
  EXPECT_EQ(Var(id, 1), 77);
  EXPECT_EQ(S(id)->answer, 77);
  for (int i = 1; i < kFlyMaxBases; ++i) EXPECT_EQ(gFlyBases[i], nullptr);
  BMP_CloseSystem();
}

}  // namespace
}  // namespace kvl::test
