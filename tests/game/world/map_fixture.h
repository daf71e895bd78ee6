// A world of its own for each map test: the kit's map balance loaded, the thing table empty, the map
// initialised, a normal game.
#pragma once

#include "game/world/cell_mesh_sets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/economy/bank_account.h"
#include "game/save/action_recorder.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/game/world/cell_mesh_fake.h"
#include "tests/kit/map_files.h"

extern int32_t gGameType;

namespace kvl::test {

inline void LoadMapBalance(const kit::MapBalance& balance) {
  kit::SamText text;
  std::string body = balance.Write(text).Render();
  ASSERT_EQ(gMainBalance.Parse("map test balance", body.data(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
}

class MapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMapBalance(kit::MapBalance::Standard());
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    map().Init();
    gGameType = 0;
    // The cells' meshes come from the level's mesh sets, as after the editing system's start.
    LLCM_LoadQMeshes();
    LLCM_LoadKTrackMeshes();
    LLCM_LoadWTrackMeshes();
    LLCM_LoadHoardingMeshes();
    meshes_.Give();
    // The park's account pays for the cells; a million is enough for any test's edits.
    bank_ = MakeThing<CBankAccount>();
    world_->mBankAccount = bank_->GetThingId();
    bank_->mBalance = 1000000;
    gActionRecorder.mReplaying = 0;
  }
  void TearDown() override {
    gActionRecorder.mReplaying = 0;
    meshes_.Clear();
    gWorld = nullptr;
    gWorldMap = nullptr;
    gGameType = 0;
  }

  CWorld& world() { return *world_; }
  CMap& map() { return world_->mMap; }
  CMapCell& cell(int x, int y) { return *map().GetMapCell(x, y); }
  CTrackCell& track(int x, int y) { return *map().GetTrackCell(x, y); }
  CBankAccount& bank() { return *bank_; }

 private:
  std::unique_ptr<CWorld> world_;
  CellMeshFake meshes_;
  CBankAccount* bank_ = nullptr;
};

}  // namespace kvl::test
