// A world for staff tests: the visitor world with the kit's staff, pool and research balance, the
// staff and mechanic headquarters and the research lab, and helpers that make staff members and
// attractions on laid paths.
#pragma once

#include <map>
#include <string>

#include "game/economy/advisor.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/world/cell_tools.h"
#include "tests/game/people/visitor_fixture.h"
#include "tests/kit/staff_sam.h"

namespace kvl::test {

class StaffTest : public VisitorTest {
 protected:
  void SetUp() override {
    VisitorTest::SetUp();
    LoadStaffBalance();
    world().mMacroAI.mStaffDB = CStaffDB();
    hq_ = MakeThing<CStaffHQ>();
    world().mStaffHQ = hq_->GetThingId();
    mechanics_ = MakeThing<CMechanicHQ>();
    world().mMechanicHQ = mechanics_->GetThingId();
    lab_ = MakeThing<CResearchLab>();
    world().mResearchLab = lab_->GetThingId();
    gAdvisorCalls.clear();
    gEntertainerCostume = 0;
  }
  void LoadStaffBalance(const kit::StaffPoolValues& pool = kit::StaffPoolValues(), const std::string& extra = "") {
    kit::SamText staff;
    kit::StaffBalanceSam(staff, pool);
    LoadBalance(kit::ArrivalValues(), staff.Render() + extra);
  }
  template <typename T>
  T* Make(int x, int y, int grade = 0) {
    T* s = MakeThing<T>(CMap::IdOf(x, y));
    s->mCurrentPayGrade = grade;
    return s;
  }
  // A one-cell attraction whose entrance is its own cell.
  CObject* Room(int x, int y, std::map<std::string, int32_t> ints) {
    ints["Info.IsChoosable"] = 1;
    return Attraction(static_cast<ObjectId>(950 + serial_++), x, y, ints);
  }

  CStaffHQ* hq_ = nullptr;
  CMechanicHQ* mechanics_ = nullptr;
  CResearchLab* lab_ = nullptr;
  int serial_ = 0;
};

}  // namespace kvl::test
