#include <set>
#include <string>

#include "game/input/mouse.h"
#include "studio/FileSystem.h"
#include "tests/game/people/staff_fixture.h"

namespace kvl::test {
namespace {

class Pool : public StaffTest {
 protected:
  CStaffDB& pool() { return world().mMacroAI.mStaffDB; }
};

TEST_F(Pool, ANewLevelOffersTwentyTwoCandidates) {
  pool().Init();
  EXPECT_EQ(pool().GetNumStaff(), 22);
  const int want[5] = {5, 5, 5, 5, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(pool().GetNumStaffOfType(k), want[k]) << k;
  EXPECT_EQ(pool().GetFirstFreeSlot(), 22);
  EXPECT_EQ(CStaffDB_GetNumStaffOfType(STAFF_RESEARCHER), 2);
  // A second start keeps the pool as it is.
  pool().Init();
  EXPECT_EQ(pool().GetNumStaff(), 22);
}

TEST_F(Pool, AKindWaitingPastItsMaximumTakesItsSurplusFromTheRefresh) {
  // The shipped values: five guards wait where four are the most, so the guards' surplus of one
  // takes a place from the handyman, entertainer and researcher each short of one: two newcomers.
  pool().Init();
  world().mGameTick = 4 * 90 + 1;
  pool().Update();
  EXPECT_EQ(pool().GetNumStaff(), 24);
  const int want[5] = {6, 5, 6, 5, 2};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(pool().GetNumStaffOfType(k), want[k]) << k;
}

TEST_F(Pool, GradesSpreadOneEitherSideOfTheAverage) {
  // The balance table takes averages 0 to 3.
  for (const auto& [average, grades] : {std::pair{2, std::set<int>{1, 2, 3}}, std::pair{0, std::set<int>{0, 1}},
                                        std::pair{3, std::set<int>{2, 3, 4}}}) {
    kit::StaffPoolValues values;
    values.avgGrade[0] = average;
    LoadStaffBalance(values);
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
      CStaffInfo c;
      c.Generate(STAFF_HANDYMAN, 0);
      seen.insert(c.mPayGrade);
    }
    EXPECT_EQ(seen, grades) << average;
  }
}

TEST_F(Pool, CandidatesExpireAfterFourTimesTheirTimeoutUnlessOnThePointer) {
  kit::StaffPoolValues values;
  values.timeBetweenUpdates = 100000;  // no refresh in this test
  LoadStaffBalance(values);
  CStaffInfo& c = pool().mStaff[3];
  c.mValid = 1, c.mType = STAFF_GUARD, c.mTimeSig = 1000, c.mTimeoutTime = 130;
  CStaffInfo& held = pool().mStaff[4];
  held = c;
  held.mOnPointer = 1;
  world().mGameTick = 1520;
  pool().Update();
  EXPECT_TRUE(c.mValid);
  world().mGameTick = 1521;
  pool().Update();
  EXPECT_FALSE(c.mValid);
  EXPECT_TRUE(held.mValid);
  // Placed, the held candidate leaves; cancelled, it stays.
  pool().FateOfPickedUpStaff(1);
  EXPECT_TRUE(held.mValid);
  EXPECT_FALSE(held.mOnPointer);
  held.mOnPointer = 1;
  pool().FateOfPickedUpStaff(0);
  EXPECT_FALSE(held.mValid);
}

TEST_F(Pool, TheMinimumTopUpEndsWhenAKindCannotBeMade) {
  pool().Init();
  const int before = pool().GetNumStaff();
  // Mechanics stopped and none left: the top-up makes none and ends.
  for (CStaffInfo& c : pool().mStaff)
    if (c.mType == STAFF_MECHANIC) c.mValid = 0;
  pool().mStopProducing[STAFF_MECHANIC] = 1;
  pool().EnsureMinimumAmountInPool();
  EXPECT_EQ(pool().GetNumStaffOfType(STAFF_MECHANIC), 0);
  EXPECT_EQ(pool().GetNumStaff(), before - 5);
  // A full pool ends it too.
  pool().mStopProducing[STAFF_MECHANIC] = 0;
  for (int i = 0; i < CStaffDB::kSlots; ++i)
    if (!pool().mStaff[i].mValid) pool().mStaff[i].mValid = 1, pool().mStaff[i].mType = STAFF_HANDYMAN;
  pool().EnsureMinimumAmountInPool();
  EXPECT_EQ(pool().GetNumStaff(), CStaffDB::kSlots);
  // With one free slot the mechanic minimum is met again.
  pool().mStaff[0].mValid = 0;
  pool().EnsureMinimumAmountInPool();
  EXPECT_EQ(pool().GetNumStaffOfType(STAFF_MECHANIC), 1);
}

TEST_F(Pool, AKindAtItsParkMaximumIsWithdrawnAtTheNextHire) {
  kit::StaffPoolValues values;
  values.maxInPark[STAFF_GUARD] = 2;
  LoadStaffBalance(values);
  pool().Init();
  Make<CGuard>(10, 10);
  Make<CGuard>(10, 11);
  int slot = 0;
  while (pool().mStaff[slot].mType != STAFF_HANDYMAN) ++slot;
  ASSERT_EQ(pool().HireStaff(slot), 1);
  EXPECT_EQ(pool().GetNumStaffOfType(STAFF_GUARD), 0);
  EXPECT_EQ(pool().GenerateStaff(STAFF_GUARD), 0);
  EXPECT_EQ(pool().HireStaff(40), 0);
  CMouse::Destroy();
}

TEST_F(Pool, ATinyTimeoutHasNoRandomPart) {
  kit::StaffPoolValues values;
  values.timeout = 1;
  LoadStaffBalance(values);
  CStaffInfo c;
  c.Generate(STAFF_RESEARCHER, 0);
  EXPECT_EQ(c.mTimeoutTime, 1u);
}

TEST_F(Pool, ASavedPoolComesBackAndRefusesNameRowsPastTheTable) {
  pool().Init();
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  ASSERT_EQ(pool().Serialise(&file, 1, 1, 2), 0);
  EXPECT_EQ(file.GetSize(), 32 * 20 + 5 * 5 + 5);
  file.Seek(0, 0);
  CStaffDB copy;
  ASSERT_EQ(copy.Serialise(&file, 0, 1, 2), 0);
  EXPECT_EQ(copy.GetNumStaff(), 22);
  EXPECT_EQ(copy.mStaff[7].mName, pool().mStaff[7].mName);
  pool().mStaff[7].mName = 35;
  wml::FileSystem::CMemFile bad;
  bad.Open(4096);
  ASSERT_EQ(pool().Serialise(&bad, 1, 1, 2), 0);
  bad.Seek(0, 0);
  EXPECT_EQ(copy.Serialise(&bad, 0, 1, 2), 1);
}

}  // namespace
}  // namespace kvl::test
