// A world for visitor tests: the walker world with the kit's visitor, bank and map balance, a bank
// account, the macro driver, and attractions made from ride-type values given by the test.
#pragma once

#include <map>
#include <string>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/people/person.h"
#include "game/save/master_save.h"
#include "game/shell/shell_balance.h"
#include "tests/game/people/people_fixture.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/test_script.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {

class VisitorTest : public PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    LoadBalance(kit::ArrivalValues());
    ResetRideTypes();
    ResetRideScripts();
    PutTestRideScript();
    DestroyMasterSave();
    world().mMacroAI.Init();
    world().mWorldState = CWorld::WORLD_RUNNING;
    world().mParkClosed = 0;
    bank_ = MakeThing<CBankAccount>();
    world().mBankAccount = bank_->GetThingId();
    analyser_ = MakeThing<CParkAnalyser>();
    world().mParkAnalyser = analyser_->GetThingId();
  }
  void TearDown() override {
    gGameType = 0;
    PeopleTest::TearDown();
    DestroyMasterSave();
  }

  static void LoadBalance(const kit::ArrivalValues& arrival, const std::string& extra = "") {
    kit::SamText text;
    kit::MapBalance::Standard().Write(text);
    kit::VisitorBalanceSam(text, kit::DefaultPeepTypes(), arrival);
    kit::BankAccountSam(text);
    std::string body = text.Render() + extra;
    ASSERT_EQ(gMainBalance.Parse("visitor test balance", body.data(), LOAD_REPLACE), 1);
  }

  // An attraction of a type with these values, standing at (x, y) with its entrance there too.
  CObject* Attraction(ObjectId type, int x, int y, const std::map<std::string, int32_t>& ints) {
    RideTypeValues& values = gTestRideTypes[type];
    for (const auto& [key, value] : ints) values.ints[key] = value;
    PutRideType(type, values);
    return MakeThing<CObject>(CMap::IdOf(x, y), type, int32_t{0}, int32_t{0});
  }
  // A control record for a test's ride type, so the attractions built after it are counted.
  void AddControl(ObjectId type) {
    CControlManager& controls = world().mControls;
    ObjectControl& c = controls.mObjectControls[controls.mNumObjectControls++];
    c = ObjectControl{};
    c.mObjectId = static_cast<int16_t>(type);
    controls.mPreviousSearchKey = 0;
  }
  // A visitor standing on a path cell inside the park.
  CPerson* Visitor(int x, int y) {
    LayPath(x, y);
    return MakeThing<CPerson>(CMap::IdOf(x, y));
  }

  CBankAccount* bank_ = nullptr;
  CParkAnalyser* analyser_ = nullptr;
};

}  // namespace kvl::test
