// A fresh world for each test, with the thing table emptied and the event bus new.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/economy/object.h"
#include "game/interface/MessageCentre.h"
#include "game/world/world.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/test_script.h"
#include "tests/game/world/counting_walker.h"

namespace kvl::test {

class WorldTest : public testing::Test {
 protected:
  void SetUp() override {
    CMessageCentre::Destroy();
    ResetRideTypes();
    ResetRideScripts();
    PutTestRideScript();
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    world_->mMap.Init();
  }
  void TearDown() override {
    world_->DeleteAllThings();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
  }

  CWorld& world() { return *world_; }
  // A walker of the model that counts its turns and events.
  CCountingWalker* Make(uint8_t model, MapId cell = 1) { return MakeThing<CCountingWalker>(cell, model); }
  // An attraction of a ride type at a cell, rotation 0.
  static CObject* MakeAttraction(ObjectId type, MapId cell = 1) {
    return MakeThing<CObject>(cell, type, int32_t{0}, int32_t{0});
  }
  // The ids from the head of the used list, newest first.
  std::vector<ThingId> UsedIds() {
    std::vector<ThingId> ids;
    for (ThingId id = world().GetUsedThingHead(); id; id = world().GetNextUsedThing(GetThing(id))) ids.push_back(id);
    return ids;
  }
  // The ids of a cell's thing list from its head.
  static std::vector<ThingId> CellIds(MapId cell) {
    std::vector<ThingId> ids;
    for (ThingId id = CCellBase::MapCellOf(cell)->mWho; id; id = GetThing(id)->mMapChild) ids.push_back(id);
    return ids;
  }

  std::unique_ptr<CWorld> world_;
};

}  // namespace kvl::test
