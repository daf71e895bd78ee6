// A visitor world with the park analyser for the statistics, challenge and ticket tests: cheap
// stand-in visitors, staff, attractions of any interface type, and calendar days passing.
#pragma once

#include <map>
#include <string>

#include "game/economy/park_analyser.h"
#include "game/people/staff.h"
#include "tests/game/people/visitor_fixture.h"
#include "tests/game/world/counting_walker.h"

namespace kvl::test {

class ParkStatsTest : public VisitorTest {
 protected:
  CParkAnalyser& analyser() { return *analyser_; }
  // n visitors counted in the park (on a path) or outside it (on the road beyond the fence).
  void CountedVisitors(int n, bool inside = true) {
    const int x = inside ? 120 : 121, y = 120;
    if (inside) LayPath(x, y);
    else world().mMap.GetMapCell(x, y)->mType = CELL_WATER;
    for (int i = 0; i < n; ++i) MakeThing<CPerson>(CMap::IdOf(x, y));
  }
  CStaff* Staff(uint8_t model, int32_t grade = 0, float happiness = 0) {
    CStaff* s = STAFF_MakeGeneric(model, MapId{1});
    s->mCurrentPayGrade = grade;
    s->mHappiness = happiness;
    return s;
  }
  // An attraction of an interface type (0 ride, 1 shop, 2 sideshow, 3 feature).
  CObject* Built(ObjectId type, int uiType, int x, int y, std::map<std::string, int32_t> ints = {}) {
    ints["Info.WhichUIType"] = uiType;
    return Attraction(type, x, y, ints);
  }
  // A choosable attraction with a counted control record and a back of queue.
  CObject* Choosable(ObjectId type, int uiType, int x, int y, std::map<std::string, int32_t> ints = {}) {
    if (!world().mControls.GetObjectControl(type, 1)) AddControl(type);
    ints["Info.IsChoosable"] = 1;
    CObject* o = Built(type, uiType, x, y, ints);
    o->mBackOfQueue = CMap::IdOf(x, y + 1);
    o->mQueueSizeInCells = 1;
    return o;
  }
  // Turns of the calendar from the level's start: 3750 calendar seconds each.
  static uint32_t TurnsForDays(int days) { return static_cast<uint32_t>(days * 86400 / 3750 + 1); }
};

}  // namespace kvl::test
