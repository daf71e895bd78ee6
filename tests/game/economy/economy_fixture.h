// A fresh world for each economy test: empty thing table, new event bus, the stand-ins cleared.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/interface/MessageCentre.h"
#include "game/panels/ui_all_kids.h"
#include "game/save/master_save.h"
#include "game/world/world.h"
#include "tests/game/economy/stream_fixture.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/test_script.h"

namespace kvl::test {

class EconomyTest : public StreamTest {
 protected:
  void SetUp() override {
    CMessageCentre::Destroy();
    ResetRideTypes();
    gSelectedObject = 0;
    ResetRideScripts();
    PutTestRideScript();
    DestroyMasterSave();
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    world_->mMap.Init();
    world_->mMacroAI.Init();
    world_->mWorldState = CWorld::WORLD_RUNNING;
  }
  void TearDown() override {
    world_->DeleteAllThings();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    DestroyMasterSave();
  }
  CWorld& world() { return *world_; }
  // The types of the messages posted so far.
  static std::vector<int> Posted() {
    std::vector<int> types;
    for (const auto& p : CMessageCentre::Get()->posted) types.push_back(p.type);
    return types;
  }
  static void ClearPosted() { CMessageCentre::Get()->posted.clear(); }

  std::unique_ptr<CWorld> world_;
};

}  // namespace kvl::test
