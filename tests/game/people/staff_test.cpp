/*
 * Exercises staff members in the fixture's world, from balance look-ups and training to wages,
 * rest, patrol areas, saving and the headquarters' pick-up and drop. The tests make staff with
 * Make, set energy, progress or links by hand, call one step and read back the fields it changed.
 * Money is checked as the fall in the bank's balance since a reading taken just before the call.
 * Numbers such as wages and training costs come from the balance that SetUp loads, so a change to
 * the kit's staff values changes them too.
 */
#include <string>

#include "studio/FileSystem.h"
#include "tests/game/people/staff_fixture.h"

namespace kvl::test {
namespace {

using StaffBase = StaffTest;

// The optional last argument picks a row: a pay grade in the per-grade sections, a staff kind in
// StaffPoolValue.
TEST_F(StaffBase, TheKitsStaffBalanceReadsBackThroughTheMainTable) {
  EXPECT_EQ(StaffValue("AllStaffConstants", "RestLevel"), 1);
  EXPECT_EQ(StaffValue("PerGradeStaffConsts", "BaseWage", 3), 8);
  EXPECT_FLOAT_EQ(StaffFloat("PerGradeStaffConsts", "RecuperationRate", 4), 0.75f);
  EXPECT_EQ(StaffValue("ResearcherConstsPerGrade", "PoundsPerTrainingPoint", 3), 18);
  EXPECT_EQ(StaffValue("MechanicConstsPerGrade", "WorkDuration", 0), 80);
  EXPECT_EQ(StaffValue("HandymanConstsPerGrade", "DetectionRange", 4), 5);
  EXPECT_EQ(StaffPoolValue("MaxInPark", STAFF_RESEARCHER), 10);
  EXPECT_EQ(StaffPoolValue("Min", STAFF_RESEARCHER), 0);
  EXPECT_EQ(StaffValue("StaffPoolInfo", "StaffTimeoutTime"), 120);
  EXPECT_EQ(StaffValue("ResearchTech", "PercentageForThisTech", 2), 80);
  EXPECT_EQ(StaffValue("ResearchCategories", "Effort", 2), 30);
  EXPECT_EQ(StaffValue("FixedItemInfo", "StrikeAreaSizeX"), 16);
  // A mechanic of grade 2 costs BaseWage 6 x PayMultiplier 30 a month.
  EXPECT_EQ(CStaff::GetSalary(STAFF_MECHANIC, 2), 180);
}

TEST_F(StaffBase, TrainingPromotesWithTheSurplusAndTheTopGradePaysNothing) {
  struct Case {
    int32_t grade, progress, amount;
    int32_t wantGrade, wantProgress, charged;
  };
  // At grade 0 a training point costs 5. The cap of 100 applies to the points bought in one call,
  // not to the running total: 90 + 20 = 110 promotes and carries 10 over, while 600 buys 120,
  // keeps 100, promotes with nothing left and is still charged in full.
  const Case cases[] = {
      {0, 0, 600, 1, 0, 600},   // 120 points, capped at 100
      {0, 0, 450, 0, 90, 450},  // 90 points
      {0, 90, 100, 1, 10, 100}, // 20 points more
      {4, 0, 500, 4, 0, 0},     // the top grade is not trained
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    CHandyman* h = Make<CHandyman>(10, 10, c.grade);
    h->mPercentageThroughGrade = static_cast<uint8_t>(c.progress);
    h->mHappiness = 40.0f;
    const int32_t before = bank_->GetBalance();
    h->TrainMe(c.amount);
    EXPECT_EQ(h->mCurrentPayGrade, c.wantGrade);
    EXPECT_EQ(h->mPercentageThroughGrade, c.wantProgress);
    EXPECT_EQ(before - bank_->GetBalance(), c.charged);
    // Promotion fills happiness to 100; training that falls short leaves it at 40.
    EXPECT_FLOAT_EQ(h->mHappiness, c.wantGrade > c.grade ? 100.0f : 40.0f);
  }
}

TEST_F(StaffBase, EnergyAtTheRestLevelSendsToRestAndSetsTheWalkingSpeed) {
  LayPaths(10, 10, 20, 12);
  // ChillsYouOut makes the room a rest area, and the laid paths reach its cell.
  CObject* room = Room(20, 11, {{"UsageInfo.ChillsYouOut", 1}});
  CMechanic* m = Make<CMechanic>(10, 11);
  // At the rest level: sent to rest, though not yet too tired to work.
  m->mEnergy = 1.0f;
  EXPECT_FALSE(m->TooTiredToWork());
  EXPECT_EQ(m->DoGeneralStaffThing(), 1);
  EXPECT_EQ(m->mState, CStaff::WalkingToRestArea);
  EXPECT_EQ(m->mRestArea, room->GetThingId());
  // RestLevel is 1. Being sent to rest includes the level itself, while being too tired to work
  // starts below it.
  m->mEnergy = 0.9f;
  EXPECT_TRUE(m->TooTiredToWork());
  // The walking speed by energy.
  const struct {
    float energy;
    uint16_t speed;
  } speeds[] = {{99.9f, 140}, {19.5f, 60}, {100.0f, 140}, {40.0f, 100}};
  // The speed is worked out afresh from the current energy on each call, so it can rise as well as
  // fall between rows.
  for (const auto& s : speeds) {
    m->mEnergy = s.energy;
    m->DoGeneralStaffThing();
    EXPECT_EQ(m->mBaseSpeed, s.speed) << s.energy;
  }
  // Walking in, resting to full energy, and back to work.
  m->mEnergy = 1.0f;
  m->DoGeneralStaffThing();
  // The turn limits here and on the resting loop make a stuck mechanic fail the checks that follow
  // instead of hanging the test.
  for (int i = 0; i < 400 && m->mState == CStaff::WalkingToRestArea; ++i) {
    m->UpdateTurn();
    m->ModelState();
  }
  ASSERT_EQ(m->mState, CStaff::Resting);
  // Variable 0 of the room's script is 1 while the mechanic rests inside and must return to 0 when
  // it leaves.
  EXPECT_EQ(RSSE_Getvar(room->Script(), 0), 1);
  EXPECT_TRUE(m->IsRestingInStaffRoom(room->GetThingId()));
  for (int i = 0; i < 1000 && m->mState == CStaff::Resting; ++i) m->ModelState();
  EXPECT_NE(m->mState, CStaff::Resting);
  EXPECT_FLOAT_EQ(m->mEnergy, 100.0f);
  EXPECT_EQ(RSSE_Getvar(room->Script(), 0), 0);
  EXPECT_EQ(m->mRestArea, 0);
}

TEST_F(StaffBase, WagesAtTheMonthsEndAndSacking) {
  CGuard* g = Make<CGuard>(30, 30, 3);
  const int32_t before = bank_->GetBalance();
  CMsgEndOfMonth month;
  CMessageCentre::Get()->PostMessage(&month);
  // Grade 3 has a BaseWage of 8 and a guard's multiplier is 20, so the month costs 160.
  EXPECT_EQ(before - bank_->GetBalance(), 8 * 20);
  EXPECT_EQ(analyser_->mMonthlyWages.mTemp, 8 * 20);
  // Sacking charges a further month's wage, which brings the total to 320.
  g->SackMe();
  EXPECT_EQ(before - bank_->GetBalance(), 2 * 8 * 20);
  EXPECT_TRUE(g->IsDead());
  world().DeletePendingThings();
  EXPECT_EQ(world().mFirstGuard, 0);
}

TEST_F(StaffBase, PatrolAreasBoundTheWalks) {
  LayPaths(40, 40, 50, 50);
  CHandyman* h = Make<CHandyman>(45, 45);
  EXPECT_FALSE(h->HasPatrolArea());
  EXPECT_TRUE(h->InsidePatrolArea(CMap::IdOf(127, 127)));
  // Both corners belong to the area, so equal corners leave exactly one cell.
  h->SetPatrolArea(CMap::IdOf(42, 43), CMap::IdOf(42, 43));
  EXPECT_TRUE(h->HasPatrolArea());
  EXPECT_TRUE(h->InsidePatrolArea(CMap::IdOf(42, 43)));
  EXPECT_FALSE(h->InsidePatrolArea(CMap::IdOf(43, 43)));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(h->FindDestInPatrolArea(), 1);
    // Accurate positions hold 256 steps to a cell, so the shift by 8 gives the cell: 10752 to
    // 11007 are all column 42.
    EXPECT_EQ(h->mAccurateDestX >> 8, 42);
    EXPECT_EQ(h->mAccurateDestY >> 8, 43);
  }
  h->CancelPatrolArea();
  EXPECT_FALSE(h->HasPatrolArea());
}

TEST_F(StaffBase, TheSavedRecordKeepsLevelsExactlyAndRefusesWhatItCannotUse) {
  CEntertainer* e = Make<CEntertainer>(5, 5, 2);
  e->mHappiness = 57.8f;
  e->mEnergy = 12.9f;
  e->SetName(u"Pat");
  e->mPatrolRegionBL = CMap::IdOf(20, 20);
  e->mPatrolRegionTR = CMap::IdOf(10, 10);  // corners the wrong way round
  // The third argument of STAFF_Serialise is 1 to write and 0 to read. Writing leaves the file at
  // its end, so both helpers seek back to the start before reading.
  auto save = [&](CStaff* s) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(1024), 0);
    EXPECT_EQ(STAFF_Serialise(s, &file, 1, 1, 2), 0);
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, 0);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  };
  auto load = [&](const std::string& bytes, CStaff* into) {
    wml::FileSystem::CMemFile file;
    file.Open(1024);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, 0);
    return STAFF_Serialise(into, &file, 0, 1, 2);
  };
  const std::string bytes = save(e);
  // This copy is made apart from MakeThing, so the test sets its model itself and frees it at the
  // end.
  CStaff* copy = STAFF_MakeForLoad(CThing::MODEL_ENTERTAINER);
  copy->mModel = CThing::MODEL_ENTERTAINER;
  ASSERT_EQ(load(bytes, copy), 0);
  EXPECT_EQ(copy->mHappiness, 57.8f);  // so a loaded member of staff goes on as the saved one
  EXPECT_EQ(copy->mEnergy, 12.9f);
  EXPECT_EQ(std::u16string(copy->mName), u"Pat");
  EXPECT_EQ(copy->mCurrentPayGrade, 2);
  EXPECT_FALSE(copy->HasPatrolArea()) << "unusable corners become the whole park";

  // A name without its end, and a grade past the top.
  for (int i = 0; i < CStaff::kNameUnits; ++i) e->mName[i] = u'x';
  // An unterminated name does not fail the load; its last unit is overwritten with the terminator.
  ASSERT_EQ(load(save(e), copy), 0);
  EXPECT_EQ(copy->mName[CStaff::kNameUnits - 1], 0);
  // Grades run from 0 to 4, so 5 makes the load return 1.
  e->mCurrentPayGrade = 5;
  EXPECT_EQ(load(save(e), copy), 1);
  CThing::FreeMemory(copy);
}

TEST_F(StaffBase, LinksOfTheWrongModelBecomeNothingAfterALoad) {
  CPerson* visitor = Visitor(60, 60);
  CObject* ride = Room(61, 61, {});
  CMechanic* m = Make<CMechanic>(62, 62);
  CGuard* g = Make<CGuard>(63, 63);
  // These ids all belong to live things, so only the model can rule a link out. A visitor is
  // neither an attraction to repair nor a member of staff, and a ride is no culprit; the rest area
  // does point to an attraction and is kept.
  m->mObjectToRepair = visitor->GetThingId();
  m->mRestArea = ride->GetThingId();
  g->mPerp = ride->GetThingId();
  hq_->mStaffMemberPickedUp = visitor->GetThingId();
  STAFF_CheckLinksAfterLoad(m);
  STAFF_CheckLinksAfterLoad(g);
  hq_->CheckLinksAfterLoad();
  EXPECT_EQ(m->mObjectToRepair, 0);
  EXPECT_EQ(m->mRestArea, ride->GetThingId());
  EXPECT_EQ(g->mPerp, 0);
  EXPECT_EQ(hq_->mStaffMemberPickedUp, 0);
}

TEST_F(StaffBase, ADroppedMemberIsIdleAtOnce) {
  LayPaths(70, 70, 75, 72);
  CHandyman* h = Make<CHandyman>(70, 70);
  h->mTimeStartedIdling = 999;
  // The pick-up must come first: DropStaff is given only a cell and takes the member from
  // mStaffMemberPickedUp, which it then clears.
  hq_->PickUpStaff(h->GetThingId());
  hq_->DropStaff(CMap::IdOf(74, 71));
  EXPECT_EQ(h->GetMapId(), CMap::IdOf(74, 71));
  EXPECT_EQ(h->mState, CStaff::Idle);
  EXPECT_EQ(h->mTimeStartedIdling, 0u);
  EXPECT_EQ(hq_->mStaffMemberPickedUp, 0);
}

}  // namespace
}  // namespace kvl::test
