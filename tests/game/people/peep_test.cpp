// The walker base: speed upkeep, facing and animation, stranded walkers and the random walk,
// thoughts, drawing between turns, and the saved record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/economy/clock.h"
#include "game/save/file_paths.h"
#include "game/save/save_load.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/dynamic_cell_meshes.h"
#include "studio/FileSystem.h"
#include "tests/game/people/people_fixture.h"

extern int32_t gGameType;

namespace {

using kvl::test::PeopleTest;

constexpr int32_t kPeepOne = 65536;

class PeepTest : public PeopleTest {
 protected:
  void TearDown() override {
    SCR_CloseScriptSystem();
    PeopleTest::TearDown();
  }
  void StartScripts() {
    gClock.mFixed = 1;
    gClock.mFixedTime = 1000;
    SCR_InitScriptSystem();
  }
  // The next draw of a seed, for telling whether a call drew anything.
  int32_t FirstDrawOf(uint32_t seed) {
    world().SeedRand(seed);
    const int32_t r = world().GetRand();
    world().SeedRand(seed);
    return r;
  }
  static std::vector<uint8_t> Save(CPeep& w, int kind = 1) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    EXPECT_EQ(w.Serialise(&file, 1, kind, 2), 0);
    const int32_t size = file.GetSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.Seek(0, wml::FileSystem::kSeekStart);
    file.Read(bytes.data(), static_cast<uint32_t>(size));
    return bytes;
  }
  static int Load(CPeep& w, const std::vector<uint8_t>& bytes) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    return w.Serialise(&file, 0, 1, 2);
  }
  template <typename T>
  static void Poke(std::vector<uint8_t>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  template <typename T>
  static T Peek(const std::vector<uint8_t>& bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  }
};

// Where the fields sit in a walker's record: thing head 8, sprite script 12, then the walker's.
constexpr size_t kVehicleAt = 8 + 12 + 15;
constexpr size_t kMassAt = kVehicleAt + 32, kBufferCountAt = kVehicleAt + 52, kPathCountAt = kVehicleAt + 56;
constexpr size_t kPosAt = kVehicleAt + 97, kVelAt = kVehicleAt + 169, kAfterVehicle = kVehicleAt + 177;
constexpr size_t kSpriteIdAt = kAfterVehicle + 26, kThoughtsAt = kAfterVehicle + 34, kRecordSize = kThoughtsAt + 144;

TEST_F(PeepTest, ANewWalkerStandsAtItsCellCentreWithABaseSpeedFromTheTable) {
  CTestWalker* w = Walker(12, 34);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE((w->pilot.pos == Vector2d{12 * kPeepOne + kPeepOne / 2, 34 * kPeepOne + kPeepOne / 2}));
  EXPECT_EQ(w->mPreviousX, w->pilot.pos.x);
  EXPECT_EQ(w->mLastRecordedMapId, CMap::IdOf(12, 34));
  const std::vector<uint16_t> table(CPeep::kSpeedTable, CPeep::kSpeedTable + 5);
  EXPECT_NE(std::find(table.begin(), table.end(), w->mBaseSpeed), table.end());
  EXPECT_TRUE(CMessageCentre::Get()->IsSubscribed(w->mId, 10));
  EXPECT_EQ(w->LastCellVisited(), CMap::IdOf(12, 34));
}

TEST_F(PeepTest, SpeedIsSmoothedAndTheBonusFades) {
  CTestWalker* w = Walker(5, 5);
  w->mBaseSpeed = 100;
  w->mAdjustorSpeed = 100;
  w->UpdateTurn();
  EXPECT_EQ(w->mAdjustorSpeed, 99);
  EXPECT_FLOAT_EQ(w->mPreviousSpeed, 0.5f);  // (0 x 3 + 2.0) / 4
  EXPECT_EQ(w->pilot.max_speed, 6553);
  w->UpdateTurn();
  EXPECT_EQ(w->mAdjustorSpeed, 98);
  EXPECT_FLOAT_EQ(w->mPreviousSpeed, (0.5f * 3 + 1.99f) * 0.25f);
}

TEST_F(PeepTest, AStepSetsTheFacingAndTheAnimationRate) {
  LayPaths(10, 10, 20, 10);
  CTestWalker* w = Walker(10, 10);
  ASSERT_EQ(w->SetDest(CMap::IdOf(20, 10)), 1);
  for (int i = 0; i < 6; ++i) {
    w->UpdateTurn();
    ASSERT_EQ(w->PeepWalks(), 1);
  }
  EXPECT_EQ(w->mSpriteAngle, 1536u);  // heading east
  EXPECT_EQ(w->SpriteDirection(), 2);
  EXPECT_EQ(w->mSpriteScript.mNextAnim, 1);  // walking
  EXPECT_GT(w->mSpriteScript.mNextServiceInterval, 0);
  EXPECT_LT(w->mSpriteScript.mNextServiceInterval, 250);
  EXPECT_EQ(w->CellY(), 10);
  // A step that does not move: facing 0 and the slowest animation.
  Vehicle::clear_behaviours();
  w->pilot.vel = {0, 0};
  w->PeepWalks();
  EXPECT_EQ(w->mSpriteAngle, 0u);
  EXPECT_EQ(w->SpriteDirection(), 4);
  EXPECT_EQ(w->mSpriteScript.mNextServiceInterval, 250);
}

TEST_F(PeepTest, ATeleportPlacesTheWalkerAtOnce) {
  CTestWalker* w = Walker(5, 5);
  w->Teleport(MapPos{40, 10}, MapPos{41, 250});
  EXPECT_TRUE((w->pilot.pos == Vector2d{40 * kPeepOne + 10 * 256, 41 * kPeepOne + 250 * 256}));
  EXPECT_EQ(w->mPreviousY, w->pilot.pos.y);
  EXPECT_EQ(w->GetMapId(), CMap::IdOf(40, 41));
  EXPECT_EQ(CCellBase::MapCellOf(CMap::IdOf(40, 41))->GetWho(), w->mId);
}

TEST_F(PeepTest, AnIsolatedWalkerIsStrandedUntilTheGroundNearItChanges) {
  // A path cell whose only link leads into a queue: nothing for a random walk.
  cell(20, 20).mType = CELL_PATH;
  cell(20, 20).ModifyNeighbours(0x04);
  cell(21, 20).mType = CELL_QUEUE;
  map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(20, 20));
  CTestWalker* w = Walker(20, 20);
  EXPECT_EQ(w->SetRandomDestination(), 0);
  EXPECT_EQ(w->thoughts.mLastThought, 17);
  EXPECT_NE(w->mStrandedTime, 0u);
  EXPECT_TRUE(w->IsStranded());
  // Again, with nothing changed: the same answer and no draw.
  w->thoughts.mLastThought = 0;
  const int32_t next = FirstDrawOf(99);
  EXPECT_EQ(w->SetRandomDestination(), 0);
  EXPECT_EQ(w->thoughts.mLastThought, 17);
  EXPECT_EQ(world().GetRand(), next);
  EXPECT_EQ(w->SetDest(CMap::IdOf(21, 20)), 0);
  // A path laid beside it stamps the block: the next call plans.
  LayPath(20, 21);
  EXPECT_EQ(w->SetRandomDestination(), 1);
  EXPECT_EQ(w->mStrandedTime, 0u);
  EXPECT_EQ(w->mSetDestSuccessfully, 1);
  EXPECT_FALSE(w->IsStranded());
}

TEST_F(PeepTest, RandomDestinationsLieInsideTheirCellAwayFromItsEdges) {
  LayPaths(30, 30, 45, 30);
  LayPaths(38, 25, 38, 35);
  CTestWalker* w = Walker(38, 30);
  for (uint32_t seed = 1; seed < 40; ++seed) {
    world().SeedRand(seed * 7919);
    ASSERT_EQ(w->SetRandomDestination(), 1);
    const int fx = w->mAccurateDestX & 0xFF, fy = w->mAccurateDestY & 0xFF;
    EXPECT_GE(fx, 5);
    EXPECT_LE(fx, 123);
    EXPECT_GE(fy, 5);
    EXPECT_LE(fy, 123);
    EXPECT_TRUE(cell(w->mAccurateDestX >> 8, w->mAccurateDestY >> 8).IsPath());
  }
}

TEST_F(PeepTest, ARandomWalkAlongACorridorNeverTurnsBack) {
  LayPaths(30, 40, 50, 40);
  CTestWalker* w = Walker(40, 40);
  for (uint32_t seed = 1; seed < 30; ++seed) {
    const int32_t r = FirstDrawOf(seed * 104729);
    ASSERT_EQ(w->SetRandomDestination(), 1);
    // Every step leads one cell further from the start: r mod 5 steps, then the destination.
    EXPECT_EQ(std::abs((w->mAccurateDestX >> 8) - 40), r % 5 + 1) << seed;
    EXPECT_EQ(w->mAccurateDestY >> 8, 40);
  }
  // At a dead end the walk turns round: from the corridor's end it can only go back.
  w->Teleport(MapPos{50, 128}, MapPos{40, 128});
  for (uint32_t seed = 1; seed < 10; ++seed) {
    const int32_t r = FirstDrawOf(seed * 7);
    ASSERT_EQ(w->SetRandomDestination(), 1);
    EXPECT_EQ(w->mAccurateDestX >> 8, 50 - (r % 5 + 1));
  }
}

TEST_F(PeepTest, AWalkerOffThePathsFindsTheNearestPathFirst) {
  LayPaths(50, 52, 55, 52);
  CTestWalker* w = Walker(50, 50);  // on grass, two cells north of the path
  ASSERT_EQ(w->SetRandomDestination(), 1);
  EXPECT_EQ(w->mAccurateDestX, 50 << 8 | 128);
  EXPECT_EQ(w->mAccurateDestY, 52 << 8 | 128);
  EXPECT_EQ(w->mSetDestSuccessfully, 1);
}

TEST_F(PeepTest, TheTestWalkerWandersThePaths) {
  LayPaths(60, 60, 70, 60);
  LayPaths(65, 55, 65, 65);
  CTestWalker* w = Walker(60, 60);
  for (int turn = 0; turn < 600; ++turn) {
    world().DoGameTurn();
    ASSERT_TRUE(cell(w->CellX(), w->CellY()).IsPath());
  }
  EXPECT_GT(w->mArrivals, 2);
  EXPECT_EQ(w->mUnreachable, 0);
}

TEST_F(PeepTest, ThoughtBubblesWaitForTheirDelayAndGoAfterTwelveTurns) {
  StartScripts();
  CThoughts t;
  world().mGameTick = 100;
  t.ShowThoughtBubble(17, 0);  // delay 0
  EXPECT_NE(t.mThoughtScript, 0);
  EXPECT_EQ(t.mTimeBubbleShown, 100u);
  world().mGameTick = 112;
  t.ProcessThoughtBubbles();
  EXPECT_NE(t.mThoughtScript, 0);
  world().mGameTick = 113;
  t.ProcessThoughtBubbles();
  EXPECT_EQ(t.mThoughtScript, 0);
  // Delay 3 counts from the last bubble of any thought: 60 turns after 100.
  world().mGameTick = 130;
  t.ShowThoughtBubble(17, 0);
  world().mGameTick = 150;
  t.ShowThoughtBubble(18, 0);
  EXPECT_EQ(t.mLastThought, 18);
  EXPECT_EQ(t.mThoughtScript, 0);  // the bubble up was removed, none shown
  world().mGameTick = 190;
  t.ShowThoughtBubble(18, 0);
  EXPECT_NE(t.mThoughtScript, 0);
  EXPECT_EQ(t.mTimeBubbleShown, 190u);
  // Thought 0 and types past 22 show nothing.
  t.ShowThoughtBubble(23, 0);
  EXPECT_EQ(t.mThoughtScript, 0);
  // Online, only forced thoughts show, but the last thought still changes.
  gGameType = 1;
  world().mGameTick = 300;
  t.ShowThoughtBubble(5, 0);
  EXPECT_EQ(t.mLastThought, 5);
  EXPECT_EQ(t.mThoughtScript, 0);
  t.ShowThoughtBubble(5, 1);
  EXPECT_NE(t.mThoughtScript, 0);
  gGameType = 0;
}

TEST_F(PeepTest, TheEventHistoryIsARingThatSkipsRepeats) {
  CThoughts t;
  t.RecordEvent(2, 40);
  t.RecordEvent(2, 40);
  EXPECT_EQ(t.mActionHistIndex, 1u);
  t.RecordEvent(2, 41);
  EXPECT_EQ(t.GetRecentEvent(1).thing, 41);
  EXPECT_EQ(t.GetRecentEvent(2).thing, 40);
  for (int i = 0; i < 40; ++i) t.RecordEvent(static_cast<uint16_t>(i % 2 ? 18 : 19), 0);
  EXPECT_EQ(t.mActionHistIndex, 42u % 32);
  EXPECT_EQ(t.GetRecentEvent(1).event, 18);
  EXPECT_EQ(t.GetRecentEvent(0).event, 19);  // the oldest
  const std::string report = t.Report();
  EXPECT_EQ(report.find("------------------------------------------------\nThis is what this person did (most recent last):\n"), 0u);
  EXPECT_NE(report.find("I was sick! \nIt was time to go home. \n"), std::string::npos);
  CThoughts u;
  u.RecordEvent(3, 777);  // a ride that no longer exists
  EXPECT_NE(u.Report().find("I did something with a ride that has been deleted: I couldn't reach ride at (0, 0) of type 0. "),
            std::string::npos);
}

TEST_F(PeepTest, WalkersAreDrawnBetweenTheTurnsStartAndNow) {
  StartScripts();
  CTestWalker* w = Walker(10, 10);
  w->mSpriteScript.SpawnSpriteScript(1, 0, 0);
  ASSERT_NE(w->mSpriteScript.mSpriteScript, 0);
  w->mPreviousX = 10 * kPeepOne + kPeepOne / 2;
  w->mPreviousY = 10 * kPeepOne;
  w->pilot.pos = {11 * kPeepOne + kPeepOne / 2, 10 * kPeepOne};
  w->mSpriteAngle = 1536;
  struct Case {
    float t;
    int clamp;
    float x;
  } cases[] = {{0.0f, 1, 105.0f}, {1.0f, 1, 115.0f}, {0.5f, 1, 110.0f}, {2.0f, 1, 115.0f}, {2.0f, 0, 125.0f}, {-3.0f, 0, 95.0f}};
  for (const Case& c : cases) {
    float x, y, z;
    uint32_t angle;
    w->GetInterpolatedPeepPosition(c.t, c.clamp, x, y, z, angle);
    EXPECT_FLOAT_EQ(x, c.x) << c.t;
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(z, 100.0f);
    EXPECT_EQ(angle, 1536u);
  }
  float x, y, z;
  int32_t n;
  w->UpdatePositionInEngine(0.0f);
  SCR_GetScriptPosition(w->mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 105.0f);
  EXPECT_EQ(n, 2);
  w->UpdatePositionInEngine(1.5f);
  SCR_GetScriptPosition(w->mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 115.0f);
  // The world's frame places every walker.
  world().UpdateThingsInEngine(0.5f);
  SCR_GetScriptPosition(w->mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 110.0f);
  // Under ride control the sprite stays, the bubble still follows.
  w->thoughts.ShowThoughtBubble(17, 0);
  ASSERT_NE(w->thoughts.mThoughtScript, 0);
  w->mSpriteUnderRideCtrl = 1;
  w->pilot.pos.x = 12 * kPeepOne + kPeepOne / 2;
  w->UpdatePositionInEngine(1.0f);
  SCR_GetScriptPosition(w->mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 110.0f);
  SCR_GetScriptPosition(w->thoughts.mThoughtScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 125.0f);
  EXPECT_FLOAT_EQ(y, 2.5f);
  // A stranded walker marks its cell each frame.
  DC_ResetSquareFaceListPtr();
  gDynamicCellFlag = 1;  // the red marker blinks: shown while the switch is on
  w->SetStranded(1);
  w->UpdatePositionInEngine(0.5f);
  w->UpdatePositionInEngine(0.6f);
  ASSERT_EQ(gDynamicCellFBDBC, 2);
  EXPECT_EQ(gDynamicFaces[0].kind, 1);
  DC_ResetSquareFaceListPtr();
  // Hidden: sprite and bubble gone.
  w->HideMySprite();
  EXPECT_EQ(w->mSpriteScript.mSpriteScript, 0);
  EXPECT_EQ(w->thoughts.mThoughtScript, 0);
  // A ride draws the person where it likes.
  w->DrawMySpriteAt(30.0f, 2.0f, 40.0f, 5, 3);
  ASSERT_NE(w->mSpriteScript.mSpriteScript, 0);
  SCR_GetScriptPosition(w->mSpriteScript.mSpriteScript, &x, &y, &z, &n);
  EXPECT_FLOAT_EQ(x, 30.0f);
  EXPECT_FLOAT_EQ(z, 40.0f);
  EXPECT_EQ(n, 5);
}

TEST_F(PeepTest, SpriteDirectionsTurnWithTheFacing) {
  CTestWalker* w = Walker(3, 3);
  const uint32_t angles[] = {0, 896, 1024, 1536, 512, 1280, 2047};
  const int32_t dirs[] = {4, 0, 0, 2, 6, 1, 4};
  for (size_t i = 0; i < std::size(angles); ++i) {
    w->mSpriteAngle = angles[i];
    EXPECT_EQ(w->SpriteDirection(), dirs[i]) << angles[i];
  }
}

// The record moves the walker as it stands; planning afresh is the world's, at the save and the load.
TEST_F(PeepTest, AWalkingWalkerSavesInFieldOrderAndKeepsItsPathOnLoad) {
  LayPaths(10, 10, 25, 10);
  CTestWalker* w = Walker(10, 10);
  ASSERT_EQ(w->SetDest(MapPos{24, 100}, MapPos{10, 140}), 1);
  for (int i = 0; i < 8; ++i) Walk(w, 1);
  w->mSpriteID = 7;
  w->thoughts.RecordEvent(19, 0);
  std::vector<uint8_t> bytes = Save(*w);
  ASSERT_EQ(bytes.size(), kRecordSize);
  EXPECT_EQ(Peek<int32_t>(bytes, kMassAt), kPeepOne);
  EXPECT_EQ(Peek<int32_t>(bytes, kPosAt), w->pilot.pos.x);
  EXPECT_EQ(Peek<int32_t>(bytes, kPosAt + 4), w->pilot.pos.y);
  EXPECT_EQ(Peek<int32_t>(bytes, kVelAt), w->pilot.vel.x);
  EXPECT_EQ(Peek<uint16_t>(bytes, 20), w->mAccurateDestX);
  EXPECT_EQ(Peek<uint32_t>(bytes, kSpriteIdAt), 7u);
  EXPECT_EQ(Peek<uint32_t>(bytes, kThoughtsAt), 1u);  // the history index comes first
  // A save of kind 2 writes nothing for the walker's own fields.
  EXPECT_EQ(Save(*w, 2).size(), 0u);

  const CSerialise* none = nullptr;
  auto loaded = std::make_unique<CPeep>(none);
  ASSERT_EQ(Load(*loaded, bytes), 0);
  EXPECT_TRUE((loaded->pilot.pos == w->pilot.pos));
  EXPECT_TRUE((loaded->pilot.vel == w->pilot.vel));
  EXPECT_EQ(loaded->mBaseSpeed, w->mBaseSpeed);
  EXPECT_EQ(loaded->thoughts.GetRecentEvent(1).event, 19);
  EXPECT_EQ(loaded->mSpriteID, 0u);  // a set without sprites keeps sprite 0
  EXPECT_EQ(loaded->pilot.path_timestamp, w->pilot.path_timestamp);
  EXPECT_EQ(loaded->pilot.path_total_count, w->pilot.path_total_count);
  EXPECT_TRUE((loaded->pilot.subpath_buffer[0] == w->pilot.subpath_buffer[0]));
  // Planning afresh starts the path again from where the walker stands, with a new stamp.
  const uint32_t before = CMap::MakeNewTimeStamp();
  loaded->PlanAfresh();
  EXPECT_GT(loaded->pilot.path_timestamp, before);
  EXPECT_EQ(loaded->pilot.path_count, 0);
  EXPECT_EQ(loaded->pilot.path_finished, 0);
  EXPECT_EQ(Walk(loaded.get(), 3000), 0);
  EXPECT_EQ(loaded->CellX(), 24);
}

// Parks saved by the early builds hold the walker's sprite set byte-reversed: read as it stands a
// handyman's set 5 is set 0x05000000, which has no sprites, and the walker loses its look.
TEST_F(PeepTest, AnEarlyParkSpriteSetIsReadByteReversed) {
  constexpr size_t kSpriteSetAt = 8 + 12 + 9;
  CTestWalker* w = Walker(10, 10);
  w->mESPSprite = ESP_HANDYMEN;
  w->mSpriteID = 3;
  const std::vector<uint8_t> current = Save(*w);
  ASSERT_EQ(Peek<int32_t>(current, kSpriteSetAt), ESP_HANDYMEN);
  std::vector<uint8_t> early = current;
  Poke<uint32_t>(early, kSpriteSetAt, __builtin_bswap32(static_cast<uint32_t>(ESP_HANDYMEN)));
  const int32_t kept = gESPGroups[ESP_HANDYMEN].count;
  gESPGroups[ESP_HANDYMEN].count = 4;
  const CSerialise* none = nullptr;
  struct Case {
    const std::vector<uint8_t>* bytes;
    bool earlySave;
  } cases[] = {{&current, false}, {&early, true}};
  for (const Case& c : cases) {
    auto loaded = std::make_unique<CPeep>(none);
    gPortEarlySave = c.earlySave;
    const int result = Load(*loaded, *c.bytes);
    gPortEarlySave = false;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(loaded->mESPSprite, ESP_HANDYMEN) << "early " << c.earlySave;
    EXPECT_EQ(loaded->mSpriteID, 3u) << "early " << c.earlySave;
  }
  gESPGroups[ESP_HANDYMEN].count = kept;
}

TEST_F(PeepTest, DamagedWalkerRecordsAreRejectedOrMended) {
  LayPaths(10, 10, 25, 10);
  CTestWalker* w = Walker(10, 10);
  ASSERT_EQ(w->SetDest(CMap::IdOf(24, 10)), 1);
  const std::vector<uint8_t> good = Save(*w);
  const CSerialise* none = nullptr;
  struct Case {
    size_t at;
    int32_t value;
  } bad[] = {{kBufferCountAt, 6}, {kBufferCountAt, -1}, {kPathCountAt, 5}, {kPathCountAt, -1}};
  for (const Case& c : bad) {
    std::vector<uint8_t> bytes = good;
    Poke(bytes, c.at, c.value);
    auto loaded = std::make_unique<CPeep>(none);
    EXPECT_EQ(Load(*loaded, bytes), 1) << c.at << "=" << c.value;
  }
  // The history index is taken as a ring position.
  std::vector<uint8_t> bytes = good;
  Poke<uint32_t>(bytes, kThoughtsAt, 37);
  auto loaded = std::make_unique<CPeep>(none);
  ASSERT_EQ(Load(*loaded, bytes), 0);
  EXPECT_EQ(loaded->thoughts.mActionHistIndex, 5u);
  // A record cut short fails.
  bytes.resize(kThoughtsAt + 10);
  auto cut = std::make_unique<CPeep>(none);
  EXPECT_EQ(Load(*cut, bytes), 1);
}

}  // namespace
