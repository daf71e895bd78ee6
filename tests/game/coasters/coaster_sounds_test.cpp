// Coaster sounds: the speed and state parameters of the running sounds, where a train is heard from,
// when riders scream, and silence during a replay.
#include "game/coasters/coaster_sounds.h"

#include "tests/game/coasters/coaster_running_support.h"

namespace {

class CoasterSounds : public coaster_test::RunningCoaster {
 protected:
  sTrainInstance& Heard() {
    Run({10}, 0);
    sTrainInstance& t = Train(0);
    t.iRunSoundA = 5, t.iRunSoundB = 6;
    t.iSoundEvent6 = 61, t.iSoundEvent7 = 71, t.iSoundEvent8 = 81;
    ClearSounds();
    return t;
  }
  // The values given to one parameter, in order.
  std::vector<int32_t> Values(int32_t handle, int32_t param) const {
    std::vector<int32_t> out;
    for (const auto& c : Sounds(Call::Parameter))
      if (c.handle == static_cast<uint32_t>(handle) && c.param == static_cast<uint32_t>(param))
        out.push_back(static_cast<int32_t>(c.value));
    return out;
  }
  // Scream events: those sent in the voices category.
  size_t Screams() const {
    size_t n = 0;
    for (const auto& c : Sounds(Call::Event)) n += c.category == 2;
    return n;
  }
};

TEST_F(CoasterSounds, TheSpeedParametersCrossFade) {
  struct Case {
    float speed;
    int32_t a, b;
  } cases[] = {{130, 100, 0}, {0, 0, 100}, {65, 50, 50}};
  for (const Case& c : cases) {
    sTrainInstance& t = Heard();
    t.fSpeed = c.speed;
    TickTrainSounds(&coaster_, &t);
    EXPECT_EQ(Values(5, 61), std::vector<int32_t>{c.a}) << c.speed;
    EXPECT_EQ(Values(6, 61), std::vector<int32_t>{c.b});
    EXPECT_EQ(Sounds(Call::Move).size(), 2u);  // both moved
  }
}

TEST_F(CoasterSounds, TheStateParameterChangesOnceAndTheValueEachTime) {
  sTrainInstance& t = Heard();
  t.uiSoundState = 16;
  SetTrainSoundState(&t, 4, 30);
  SetTrainSoundState(&t, 4, 40);
  EXPECT_EQ(Values(6, 71), std::vector<int32_t>{70});
  EXPECT_EQ(Values(6, 81), (std::vector<int32_t>{30, 40}));
  SetTrainSoundState(&t, 3, 10);  // a state without a value sets none
  EXPECT_EQ(Values(6, 71), std::vector<int32_t>{70});
  EXPECT_EQ(t.uiSoundState, 3u);
}

TEST_F(CoasterSounds, RidersScreamOnlyWhereMarkedAndNotArrivingOrHalted) {
  sTrainInstance& t = Heard();
  samples_[10].uiFlags = SAMPLE_NORMAL_SCREAM;
  TickTrainSounds(&coaster_, &t);  // nobody aboard
  EXPECT_EQ(Screams(), 0u);
  EXPECT_FALSE(t.uiFlags & TRAIN_SCREAMING);
  t.uiNumRiders = 4;
  TickTrainSounds(&coaster_, &t);
  EXPECT_EQ(Screams(), 1u);
  EXPECT_TRUE(t.uiFlags & TRAIN_SCREAMING);
  ASSERT_NE(t.iScreamLoop, 0);
  // Arriving ends the sustained scream.
  t.uiFlags |= TRAIN_FINAL_APPROACH;
  TickTrainSounds(&coaster_, &t);
  EXPECT_FALSE(t.uiFlags & TRAIN_SCREAMING);
  EXPECT_EQ(t.iScreamLoop, 0);
  EXPECT_EQ(Sounds(Call::Stop).size(), 1u);  // faded out
  // Arriving over a terror mark starts nothing.
  samples_[10].uiFlags = SAMPLE_NORMAL_SCREAM | SAMPLE_TERROR_SCREAM;
  ClearSounds();
  TickTrainSounds(&coaster_, &t);
  EXPECT_EQ(Screams(), 0u);
  // A halted coaster ends its riders' screams on the next frame.
  t.uiFlags &= ~TRAIN_FINAL_APPROACH;
  samples_[10].uiFlags = SAMPLE_NORMAL_SCREAM;
  TickTrainSounds(&coaster_, &t);
  EXPECT_TRUE(t.uiFlags & TRAIN_SCREAMING);
  coaster_.uiState = (coaster_.uiState & ~0x70u) | MODE_HALTED;
  TickTrainSounds(&coaster_, &t);
  EXPECT_FALSE(t.uiFlags & TRAIN_SCREAMING);
}

// A terror mark starts one single scream and the train keeps its handle: while the train screams on
// over the marked stretch, that scream is moved along with it rather than started again each frame.
TEST_F(CoasterSounds, ASingleScreamFollowsTheTrainOverItsTerrorMark) {
  sTrainInstance& t = Heard();
  sound_.audio.nextHandle = 500;
  t.uiNumRiders = 4;
  samples_[10].uiFlags = SAMPLE_NORMAL_SCREAM | SAMPLE_TERROR_SCREAM;
  TickTrainSounds(&coaster_, &t);
  const auto started = Sounds(Call::Event);
  ASSERT_EQ(Screams(), 2u);  // the single scream, then the sustained one
  EXPECT_GE(started[0].code, 75u);
  EXPECT_EQ(t.iScreamSingle, static_cast<int32_t>(started[0].handle));
  ASSERT_NE(t.iScreamSingle, 0);
  for (int frame = 0; frame < 3; ++frame) {
    ClearSounds();
    TickTrainSounds(&coaster_, &t);
    EXPECT_EQ(Screams(), 0u) << frame;
    size_t moved = 0;
    for (const auto& c : Sounds(Call::Move)) moved += c.handle == static_cast<uint32_t>(t.iScreamSingle);
    EXPECT_EQ(moved, 1u) << frame;
  }
}

TEST_F(CoasterSounds, TheFirstPersonRiderHearsTheFrontCar) {
  for (bool riding : {false, true}) {
    sTrainInstance& t = Heard();
    t.psCentreCar->uiMeshInstance = 33;
    RideInFirstPerson(riding ? 33 : 0);
    t.sFrontCarPos = {1.7f, 2, 3};
    t.sCentreCarPos = {7, 8, 9.9f};
    TickTrainSounds(&coaster_, &t);
    const auto moves = Sounds(Call::Move);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, riding ? 1 : 7);
    EXPECT_EQ(moves[0].z, riding ? 3 : 9);
    t.psCentreCar->uiMeshInstance = 0;
  }
}

TEST_F(CoasterSounds, AReplayOnlyClearsAndSetsFields) {
  sTrainInstance& t = Heard();
  t.uiNumRiders = 4;
  t.uiSoundState = 16;
  samples_[10].uiFlags = SAMPLE_NORMAL_SCREAM;
  gActionRecorder.mReplaying = 1;
  TickTrainSounds(&coaster_, &t);
  PlayCollisionSound(&coaster_, &t);
  StopTrainSounds(&coaster_, &t);
  EXPECT_EQ(t.iRunSoundA, 0);
  LayoutStartAllCoasterSounds();
  EXPECT_TRUE(sound_.audio.calls.empty());
  EXPECT_EQ(t.uiSoundState, 2u);
  gActionRecorder.mReplaying = 0;
  // After the replay the sounds start again, in state 2 with the value 100.
  t.iSoundEvent7 = 0;
  LayoutStartAllCoasterSounds();
  EXPECT_EQ(t.uiSoundState, 2u);
}

}  // namespace
