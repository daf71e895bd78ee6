// What lies under the pointer over the kit's level: the visitor whose sprite the drawing found under
// the pointer, the ride standing on the pointed cell, and nothing off the map.
#include <gtest/gtest.h>

#include "engine/scene/sprite_manager.h"
#include "game/interface/Intrface.h"
#include "game/people/person.h"
#include "game/sprites/script_blocks.h"
#include "game/sprites/sprite_script.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"
#include "tests/game/world/tools_fixture.h"

namespace kvl::test {
namespace {

class Pointed : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    SCR_InitScriptSystem();
  }
  void TearDown() override {
    gHotSprite = nullptr;
    gIntrface = CIntrface{};
    SCR_CloseScriptSystem();
    ToolsLevel::TearDown();
  }
  static uint16_t CellId(int x, int y) { return static_cast<uint16_t>(CMap::IdOf(x, y)); }
};

TEST_F(Pointed, TheVisitorUnderThePointerAndTheRideOnTheCell) {
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);
  uint16_t rideId = 0;
  LLCR_OverRide(&rideId, 40, 40);
  ASSERT_NE(rideId, 0);
  CPerson* visitor = MakeThing<CPerson>(MapId{CellId(41, 41)});
  ASSERT_NE(visitor, nullptr);
  ASSERT_GT(visitor->mSpriteScript.mSpriteScript, 0);

  // No sprite under the pointer: no one is pointed at.
  gIntrface.mPointedCell = CellId(40, 40);
  gHotSprite = nullptr;
  EXPECT_EQ(LLCC_SystemGetPointedPeepThing(), 0);
  // The visitor's sprite, shown and found on a neighbour of the pointed cell.
  tagSCRIPT* script = SCR_GetScript(visitor->mSpriteScript.mSpriteScript);
  ASSERT_NE(script, nullptr);
  ScriptSetShown(*script, 1);
  gHotSprite = ESP_ScriptHostSprite(script);
  ASSERT_NE(gHotSprite, nullptr);
  EXPECT_EQ(LLCC_SystemGetPointedPeepThing(), visitor->GetThingId());
  // Two cells away it is not found.
  gIntrface.mPointedCell = CellId(43, 43);
  EXPECT_EQ(LLCC_SystemGetPointedPeepThing(), 0);

  // The frame's computation: the visitor drawn under the pointer over the ride's cell.
  gIntrface.mPointedCell = CellId(40, 40);
  gIntrface.Process();
  gIntrface.SetCurrentThing(visitor);
  gIntrface.DoPointedThingComputations();
  EXPECT_EQ(gIntrface.mPointedWalker, visitor);
  EXPECT_EQ(gIntrface.mPointedObject, GetThing(rideId));
  // Nothing drawn there: the ride is the current thing, no walker.
  gIntrface.Process();
  gIntrface.DoPointedThingComputations();
  EXPECT_EQ(gIntrface.mCurrentThing, GetThing(rideId));
  EXPECT_EQ(gIntrface.mPointedWalker, nullptr);
  // Off the map nothing stands.
  gIntrface.mPointedCell = 0;
  gIntrface.Process();
  gIntrface.DoPointedThingComputations();
  EXPECT_EQ(gIntrface.mPointedObject, nullptr);
  EXPECT_EQ(gIntrface.mCurrentThing, nullptr);
  gIntrface.DrawFPSCounter(60);
  EXPECT_STREQ(gIntrface.mCounterText, "FPS:   60\n");
}

}  // namespace
}  // namespace kvl::test
