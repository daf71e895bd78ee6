/*
 * Checks the table of purchasable object controls, the delayed sprite script wrapper and the base
 * record shared by ground and track cells. The control tests register ride types first and then
 * build the table from them, so the order of those two steps decides what the table holds. The
 * serialising tests write to a memory file, seek back to its start and read into a second object,
 * judging by file size and position as well as by the return value. The cell tests run on the
 * world fixture's map, where each ground cell has a track cell with the same id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/input/object_controls.h"
#include "game/sprites/sprite_script.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/world/world_fixture.h"
#include "tests/kit/sam_text.h"

namespace kvl::test {
namespace {

// The ride records live outside the fixture, so they are reset on both sides of a test; otherwise
// types added by one test would appear in the next one's table.
class ObjectControls : public testing::Test {
 protected:
  void SetUp() override { ResetRideRecords(); }
  void TearDown() override { ResetRideRecords(); }
  // Registers ids from, from + 1 and so on, with upgrade costs 100, 101 and up, so a record's cost
  // tells which type it came from. A failed ASSERT here leaves only this helper, not the calling
  // test.
  static void AddTypes(int from, int count, int32_t research = 0) {
    for (int i = 0; i < count; ++i) {
      kit::SamText sam;
      sam.Row("Upgrades", 0, {{"CostOfUpgrade", std::to_string(100 + i)}, {"CostOfResearch", std::to_string(research)}});
      ASSERT_NE(AddNamedRideRecord(static_cast<uint16_t>(from + i), u"ride", sam.Render().c_str()), nullptr);
    }
  }
  CControlManager controls_;
};

TEST_F(ObjectControls, OneRecordPerTypeInDatabaseOrder) {
  AddTypes(50, 2, 300);
  controls_.SetupInitialControls();
  // Six built-in controls come ahead of the two added types: 6 + 2 = 8, and the first added type,
  // 50, lands in slot 6.
  ASSERT_EQ(controls_.GetNumObjectControls(), 8);
  EXPECT_EQ(controls_.mObjectControls[0].mObjectId, 1601);
  EXPECT_EQ(controls_.mObjectControls[6].mObjectId, 50);
  EXPECT_EQ(controls_.mObjectControls[6].mCost, 100);
  EXPECT_EQ(controls_.mObjectControls[0].mAvailable, 1);
  // A type with a research cost (300 here) starts unavailable, while the built-in control in slot
  // 0 can be had at once.
  EXPECT_EQ(controls_.mObjectControls[7].mAvailable, 0);
  // Adds records only for types that have none yet: a repeat call leaves 8, and one new type makes
  // it 9.
  controls_.CheckAllControlsInitialised();
  EXPECT_EQ(controls_.GetNumObjectControls(), 8);
  AddTypes(60, 1);
  controls_.CheckAllControlsInitialised();
  EXPECT_EQ(controls_.GetNumObjectControls(), 9);
}

TEST_F(ObjectControls, LookupsAndTheirCache) {
  controls_.SetupInitialControls();
  ASSERT_NE(controls_.GetObjectControl(1603, 1), nullptr);
  EXPECT_EQ(controls_.mPreviousSearchIndex, 3);
  EXPECT_EQ(controls_.GetObjectControl(7777, 1), nullptr);
  // A failed lookup leaves the cache on the last hit, so the key stays 1603 rather than becoming
  // 7777.
  EXPECT_EQ(controls_.mPreviousSearchKey, 1603);
}

TEST_F(ObjectControls, NeverMoreThanTheTableHolds) {
  AddTypes(2000, 200);
  controls_.SetupInitialControls();
  EXPECT_EQ(controls_.GetNumObjectControls(), CControlManager::kMaxControls);
  // 6 built-in controls and 200 types make 206 candidates for 150 slots. The last slot, 149, holds
  // added type 149 - 6 = 143, and the rest are dropped.
  EXPECT_EQ(controls_.mObjectControls[149].mObjectId, 2000 + 143);
  wml::FileSystem::CMemFile file;
  // The size given to Open is no upper limit: the table written below takes 4806 bytes.
  file.Open(512);
  ASSERT_EQ(controls_.Serialise(&file, 1, 1, 2), 0);
  EXPECT_EQ(file.GetSize(), 4806);
  file.Seek(0, 0);
  CControlManager back;
  ASSERT_EQ(back.Serialise(&file, 0, 1, 2), 0);
  EXPECT_EQ(back.GetNumObjectControls(), 150);
  EXPECT_EQ(back.mPreviousSearchKey, 0);
  // A version it does not know moves nothing.
  EXPECT_EQ(back.Serialise(&file, 0, 2, 2), 0);
}

// Only record versions 0 and 1 exist: any other, negative ones too, neither reads nor writes.
TEST_F(ObjectControls, RecordVersionsOtherThanZeroAndOneMoveNothing) {
  AddTypes(3000, 3);
  controls_.SetupInitialControls();
  CDelayedScript script;
  script.mSpriteScript = 12;
  script.mNextAnim = 9;
  wml::FileSystem::CMemFile saved;
  saved.Open(512);
  ASSERT_EQ(controls_.Serialise(&saved, 1, 1, 2), 0);
  ASSERT_EQ(script.Serialise(&saved, 1, 1, 2), 0);
  const int32_t size = saved.GetSize();
  // Negative versions are tried too, since a check for "at most 1" alone would let them through.
  // The call returns 0 even when it moves nothing, so the file's size and position have to show
  // it.
  for (int version : {2, -1, std::numeric_limits<int>::min()}) {
    wml::FileSystem::CMemFile out;
    out.Open(512);
    EXPECT_EQ(controls_.Serialise(&out, 1, version, 2), 0) << version;
    EXPECT_EQ(script.Serialise(&out, 1, version, 2), 0) << version;
    EXPECT_EQ(out.GetSize(), 0) << version;
    saved.Seek(0, 0);
    CControlManager back;
    CDelayedScript backScript;
    EXPECT_EQ(back.Serialise(&saved, 0, version, 2), 0) << version;
    EXPECT_EQ(backScript.Serialise(&saved, 0, version, 2), 0) << version;
    EXPECT_EQ(back.GetNumObjectControls(), 0) << version;
    EXPECT_EQ(backScript.mSpriteScript, 0) << version;
    EXPECT_EQ(saved.GetPos(), 0) << version;
  }
  // The same bytes still load as version 1.
  saved.Seek(0, 0);
  CControlManager back;
  CDelayedScript backScript;
  ASSERT_EQ(back.Serialise(&saved, 0, 1, 2), 0);
  ASSERT_EQ(backScript.Serialise(&saved, 0, 1, 2), 0);
  EXPECT_EQ(back.GetNumObjectControls(), controls_.GetNumObjectControls());
  EXPECT_GT(back.GetNumObjectControls(), 0);
  EXPECT_EQ(backScript.mSpriteScript, 12);
  EXPECT_EQ(backScript.mNextAnim, 9);
  EXPECT_EQ(saved.GetPos(), size);
}

// Intervals stay within 0 to 250: very slow rates such as 0.2 stop at 250, while negative rates
// and NaN give 0. The sign of zero matters, as 0.0 gives 250 but -0.0 gives 0.
TEST(DelayedScript, IntervalsAndPendingChanges) {
  const struct {
    float rate;
    int32_t interval;
  } cases[] = {{1.0f, 62},
               {0.2f, 250},
               {100.0f, 0},
               {-1.0f, 0},
               {0.0f, 250},
               {1e-10f, 250},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               // Steps far below the integers, down to minus infinity from a rate of -0.
               {-1e-10f, 0},
               {-0.0f, 0},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(CDelayedScript::IntervalForRate(c.rate), c.interval) << c.rate;

  SCR_InitScriptSystem();
  CDelayedScript script;
  script.SpawnSpriteScript(1, 0, 0);
  ASSERT_NE(script.mSpriteScript, 0);
  EXPECT_TRUE(script.IsRunningThisScript(1));
  script.SetSpriteScript(9);
  // The requested index already counts as running before ProcessSpriteScripts has been called.
  EXPECT_TRUE(script.IsRunningThisScript(9));
  script.SetServiceInterval(100.0f);  // no change
  script.ProcessSpriteScripts();
  ASSERT_NE(SCR_GetScript(script.mSpriteScript), nullptr);
  EXPECT_EQ(SCR_GetScript(script.mSpriteScript)->startPosition, 1);  // index 9 starts at word 1
  // Still the interval of rate 1.0: the rate of 100 set above maps to 0, which leaves the running
  // script's interval alone.
  EXPECT_EQ(SCR_GetScript(script.mSpriteScript)->serviceInterval, 62);
  script.SetSpriteScript(0);
  EXPECT_FALSE(script.IsRunningThisScript(3));
  // The slot is copied first because KillSpriteScript zeroes the member, and the freed slot must
  // still be looked up afterwards.
  const int32_t slot = script.mSpriteScript;
  script.KillSpriteScript();
  EXPECT_EQ(script.mSpriteScript, 0);
  EXPECT_EQ(SCR_GetScript(slot), nullptr);
  SCR_CloseScriptSystem();
}

using CellBase = WorldTest;

TEST_F(CellBase, NeighboursDirectionsAndTheHoardingSwitch) {
  // Cell ids count from 1 along rows of 128, so this is x 10, y 10, id 1291.
  CMapCell* ground = CCellBase::MapCellOf(1 + 10 + 128 * 10);
  CTrackCell* track = ground->GetTrackCellEquiv();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->mId, ground->mId);
  EXPECT_EQ(track->GetMapCellEquiv(), ground);
  // Even bits are the horizontal and vertical neighbours, odd bits the diagonals: this mask counts
  // 4 and 4, the opposite one below 4 and 0.
  ground->ModifyNeighbours(0b01010101);
  EXPECT_EQ(ground->NumberOfNeighbours(), 4);
  EXPECT_EQ(ground->NumberOfHVNeighbours(), 4);
  ground->RemoveNeighbour(0xFF);
  ground->ModifyNeighbours(0b10101010);
  EXPECT_EQ(ground->NumberOfNeighbours(), 4);
  EXPECT_EQ(ground->NumberOfHVNeighbours(), 0);
  ground->ModifyDirection(1);
  ground->ModifyDirection(4);
  // A new direction replaces the old one instead of being added to it, unlike a mask of
  // neighbours.
  EXPECT_EQ(ground->GetDirection(), 4);
  EXPECT_EQ(ground->NumberOfDirections(), 1);
  // While this global is set, a track cell's neighbour changes go to its hoarding mask and leave
  // mNeighbours alone; a ground cell ignores the switch. It is cleared at once so that later calls
  // work on the normal mask.
  gLLCC4818 = 1;
  track->ModifyNeighbours(1);
  ground->ModifyNeighbours(1);
  gLLCC4818 = 0;
  EXPECT_EQ(track->mHoardingNeighbours, 1);
  EXPECT_EQ(track->mNeighbours, 0);
  EXPECT_EQ(ground->mNeighbours & 1, 1);
}

TEST_F(CellBase, RecordOfNineValuesAndNothingPastVersionOne) {
  CMapCell* cell = CCellBase::MapCellOf(77);
  cell->mDirection = 4;
  cell->mFlags = 0x1234;
  cell->mType = CELL_QUEUE;
  cell->mOverlapCounter = -3;
  cell->mHoardingNeighbours = 9;
  wml::FileSystem::CMemFile file;
  file.Open(64);
  // The qualified call keeps to the base class's record, without anything CMapCell may add. Its
  // nine values take 29 bytes.
  ASSERT_EQ(cell->CCellBase::Serialise(&file, 1, 1, 2), 0);
  EXPECT_EQ(file.GetSize(), 1 + 2 + 4 + 1 + 2 + 2 + 12 + 4 + 1);
  EXPECT_EQ(cell->CCellBase::Serialise(&file, 1, 2, 2), 0);
  EXPECT_EQ(file.GetSize(), 29);
  file.Seek(0, 0);
  CMapCell* other = CCellBase::MapCellOf(78);
  ASSERT_EQ(other->CCellBase::Serialise(&file, 0, 1, 2), 0);
  EXPECT_EQ(other->mFlags, 0x1234);
  EXPECT_EQ(other->mType, CELL_QUEUE);
  EXPECT_EQ(other->mOverlapCounter, -3);
  EXPECT_EQ(other->mHoardingNeighbours, 9);
  // Running out of data returns 1, unlike an unknown version, which returns 0.
  EXPECT_EQ(other->CCellBase::Serialise(&file, 0, 1, 2), 1);  // nothing more to read
}

}  // namespace
}  // namespace kvl::test
