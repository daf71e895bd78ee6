/*
 * Checks what one game turn does to the world's things: which of them act, when killed ones are
 * deleted, and how the tick counts. Counting walkers record the turns they get, and ids read from
 * the used list show what is left. Other tests cover online turns, the closing of the park gates,
 * the random generator and leaving a level. Hooks and the game type are globals, so tests put them
 * back after use.
 */
#include <gtest/gtest.h>

#include "game/economy/advisor.h"
#include "game/economy/advisor_scoring.h"
#include "game/people/staff.h"
#include "game/rides/rsse.h"
#include "game/save/file_paths.h"
#include "game/shell/game_type.h"
#include "game/world/map.h"
#include "tests/game/world/world_fixture.h"

namespace kvl::test {
namespace {

using WorldTurn = WorldTest;

CCountingWalker* gMadeInTurn = nullptr;
// The hook is a plain function, so it hands its walker back through a global. The null check
// limits it to one new walker however often it is called.
void MakeOneInTurn(CCountingWalker*) {
  if (!gMadeInTurn) gMadeInTurn = MakeThing<CCountingWalker>(MapId{1}, uint8_t{CThing::MODEL_PERSON});
}

TEST_F(WorldTurn, ThingsMadeInATurnWaitForTheNext) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON);
  gMadeInTurn = nullptr;
  CCountingWalker::sTurnHook = MakeOneInTurn;
  world().DoGameTurn();
  CCountingWalker::sTurnHook = nullptr;
  ASSERT_NE(gMadeInTurn, nullptr);
  EXPECT_EQ(a->mTurns, 1u);
  // A thing made during the walk over the things gets its first turn in the next game turn.
  EXPECT_EQ(gMadeInTurn->mTurns, 0u);
  world().DoGameTurn();
  EXPECT_EQ(gMadeInTurn->mTurns, 1u);
  EXPECT_EQ(world().mGameTick, 2u);
}

TEST_F(WorldTurn, KilledThingsAreSkippedThenDeleted) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON);
  CCountingWalker* b = Make(CThing::MODEL_PERSON);
  a->KillMe();
  world().DoGameTurn();
  EXPECT_EQ(b->mTurns, 1u);
  // The first walker is deleted by now, so the test looks at ids and does not touch its pointer.
  EXPECT_EQ(UsedIds(), (std::vector<ThingId>{2}));
}

TEST_F(WorldTurn, ABankruptWorldSkipsThingsButDeletesAndRunsTheMacroSimulation) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON);
  CCountingWalker* b = Make(CThing::MODEL_PERSON);
  b->KillMe();
  world().mWorldState = CWorld::WORLD_BANKRUPT;
  world().DoGameTurn();
  EXPECT_EQ(a->mTurns, 0u);
  EXPECT_EQ(world().mGameTick, 1u);
  // The killed walker, id 2, is gone though nobody took a turn, so deletion does not depend on the
  // world running.
  EXPECT_EQ(UsedIds(), (std::vector<ThingId>{1}));
}

TEST_F(WorldTurn, ModelsTakeTheirTurnsByGameType) {
  // The advisor's turn moves the scoring round robin on by one row.
  MakeThing<CAdvisor>();
  TheScoring().mNextToScore = 1;
  CCountingWalker* online = Make(CThing::MODEL_ONLINE_PERSON);
  world().DoGameTurn();
  EXPECT_EQ(TheScoring().mNextToScore, 2);
  // The ordinary turn passes over the online visitor, and the online turn below moves it but
  // leaves the advisor's row at 2.
  EXPECT_EQ(online->mTurns, 0u);
  gGameType = 1;
  world().DoOnlineGameTurn();
  gGameType = 0;
  EXPECT_EQ(TheScoring().mNextToScore, 2);
  EXPECT_EQ(online->mTurns, 1u);
  world().DoOnlineGameTurn();  // not online: nothing
  // One tick from the ordinary turn and one from the online turn; the call made with game type 0
  // adds none.
  EXPECT_EQ(world().mGameTick, 2u);
}

TEST_F(WorldTurn, ClosedParkGatesShutOnlyEveryThirtiethTurnWithEveryoneInside) {
  CObject* gates = MakeAttraction(1601);
  world().mParkGates = gates->GetThingId();
  world().mParkClosed = 1;
  RSSE_SCRIPT* script = gates->Script();
  RSSE_Setvar(script, 0, 1);
  RSSE_Setvar(script, 1, 1);
  // A guard standing on ground that is no part of the park, then on a path.
  CMapCell* stand = world().mMap.GetMapCell(40, 40);
  stand->mType = CELL_WATER;
  ASSERT_NE(STAFF_MakeGeneric(CThing::MODEL_GUARD, CMap::IdOf(40, 40)), nullptr);
  for (int i = 0; i < 30; ++i) world().DoGameTurn();
  // Turn 30 is a checking turn, but the guard outside keeps the gates open. Moving him inside has
  // no effect until the next check, at turn 60.
  EXPECT_EQ(RSSE_Getvar(script, 0), 1);  // a guard is outside
  stand->mType = CELL_PATH;
  for (int i = 0; i < 29; ++i) world().DoGameTurn();
  EXPECT_EQ(RSSE_Getvar(script, 0), 1);  // turn 59
  world().DoGameTurn();
  EXPECT_EQ(RSSE_Getvar(script, 0), 0);  // turn 60
}

TEST_F(WorldTurn, GetRandIsTheExactGenerator) {
  world().SeedRand(0);
  // From seed 0 the first state is just the generator's increment, since the multiplied part is
  // zero.
  EXPECT_EQ(world().GetRand(), 1013904223);
  EXPECT_EQ(world().GetRand(), 1196435762);
  world().SeedRand(0);
  EXPECT_EQ(world().GetRand(), 1013904223);
  // The seed whose next state is 0x80000000 gives that state as it is.
  uint32_t inverse = 1664525u;  // Newton's steps for the inverse modulo 2^32
  // The multiplier is odd, so it has an inverse, and it is its own inverse in the lowest 3 bits.
  // Each step doubles the correct bits: 6, 12, 24, 48, so 32 are covered with a step to spare.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1664525u * inverse;
  world().SeedRand((0x80000000u - 1013904223u) * inverse);
  // INT32_MIN has no positive counterpart in 32 bits, so callers can still receive this one
  // negative number.
  EXPECT_EQ(world().GetRand(), INT32_MIN);
  // A negative state gives its negation.
  world().SeedRand((0xFFFFFFFFu - 1013904223u) * inverse);
  EXPECT_EQ(world().GetRand(), 1);
}

TEST_F(WorldTurn, ExitLevelDeletesEveryThing) {
  for (int i = 0; i < 5; ++i) Make(CThing::MODEL_PERSON, static_cast<MapId>(100 + i));
  world().ExitLevel();
  EXPECT_EQ(world().GetUsedThingHead(), 0);
  EXPECT_EQ(world().mWorldState, CWorld::WORLD_NOLEVEL);
  // The cells must drop their lists too, or they would go on naming deleted things.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CCellBase::MapCellOf(static_cast<MapId>(100 + i))->mWho, 0);
}

}  // namespace
}  // namespace kvl::test
