/*
 * Checks how the world's thing table hands out and takes back ids, and how things join and leave
 * its lists. A new thing takes an id from the free list and goes to the head of the used list, of
 * its map cell's list and, for staff, of its kind's list. Killing only queues it; its id is free
 * again after the pending deletions have run.
 */
#include <gtest/gtest.h>

#include "game/people/staff.h"
#include "tests/game/world/world_fixture.h"

namespace kvl::test {
namespace {

using ThingTable = WorldTest;

// New things go in at the head, so "previous" leads to newer things and "next" to older ones. Id 0
// ends the walk in both directions.
TEST_F(ThingTable, HandsOutIdsInOrderAndWalksNewestFirst) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON);
  CCountingWalker* b = Make(CThing::MODEL_PERSON);
  CCountingWalker* c = Make(CThing::MODEL_PERSON);
  EXPECT_EQ(a->GetThingId(), 1);
  EXPECT_EQ(b->GetThingId(), 2);
  EXPECT_EQ(c->GetThingId(), 3);
  EXPECT_EQ(UsedIds(), (std::vector<ThingId>{3, 2, 1}));
  EXPECT_EQ(world().GetPrevUsedThing(c), 0);
  EXPECT_EQ(world().GetNextUsedThing(a), 0);
  EXPECT_EQ(world().GetPrevUsedThing(a), 2);
}

TEST_F(ThingTable, AFullTableGivesIdZeroAndStaysUnchanged) {
  // Id 0 means no thing, so the table holds one thing fewer than its size.
  for (int i = 1; i < kThingArraySize; ++i) ASSERT_NE(Make(CThing::MODEL_PERSON), nullptr);
  const ThingId head = world().GetUsedThingHead();
  EXPECT_EQ(head, kThingArraySize - 1);
  // The thing made on a full table has no entry: it joins no list and its maker frees it.
  void* memory = kvl::ArenaAllocZeroed(sizeof(CHandyman));
  auto* extra = new (memory) CHandyman(MapId{5});
  EXPECT_EQ(extra->GetThingId(), 0);
  EXPECT_EQ(world().mFirstHandyman, 0);
  EXPECT_EQ(CCellBase::MapCellOf(5)->mWho, 0);
  CThing::FreeUnlisted(extra);
  // Through MakeThing a full table shows up as a null pointer, unlike the direct construction
  // above.
  EXPECT_EQ(MakeThing<CCountingWalker>(MapId{1}, uint8_t{CThing::MODEL_PERSON}), nullptr);
  EXPECT_EQ(world().GetUsedThingHead(), head);
  EXPECT_EQ(gFreeThingHead, nullptr);
}

// Freed ids are used before fresh ones, in the order of the kills: 1, then 2, and only then the
// untouched 4.
TEST_F(ThingTable, KilledIdsComeBackFirstKilledFirst) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON);
  CCountingWalker* b = Make(CThing::MODEL_PERSON);
  Make(CThing::MODEL_PERSON);
  const ThingId idA = a->GetThingId();
  a->KillMe();
  b->KillMe();
  world().DoGameTurn();
  EXPECT_EQ(Make(CThing::MODEL_PERSON)->GetThingId(), idA);
  EXPECT_EQ(Make(CThing::MODEL_PERSON)->GetThingId(), 2);
  EXPECT_EQ(Make(CThing::MODEL_PERSON)->GetThingId(), 4);
}

// The first kill marks the thing deleted, takes it out of its cell, queues it and posts message
// 27. The second must add neither a message nor a queue entry.
TEST_F(ThingTable, KillingPostsOneDeathAndQueuesOnce) {
  CCountingWalker* a = Make(CThing::MODEL_PERSON, 300);
  const ThingId id = a->GetThingId();
  a->KillMe();
  a->KillMe();
  int deaths = 0;
  for (const auto& p : CMessageCentre::Get()->posted) deaths += p.type == 27 && p.value == id;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(gPendingDeleteList.GetCount(), 1u);
  EXPECT_EQ(a->mModel, CThing::MODEL_DELETED);
  EXPECT_TRUE(CellIds(300).empty());
  world().DeletePendingThings();
  EXPECT_EQ(GetThing(id), nullptr);
}

TEST_F(ThingTable, FreeListRebuiltAscending) {
  for (int i = 0; i < 6; ++i) Make(CThing::MODEL_PERSON);
  for (ThingId id : {3, 4, 6}) GetThing(id)->KillMe();
  world().DeletePendingThings();
  world().ReconstructFreeList();
  std::vector<uint32_t> free;
  // Stops at five because the rest of the unused table follows: the freed 3, 4 and 6 are merged in
  // front of 7 and 8.
  for (CThingArrayEntry* e = gFreeThingHead; e && free.size() < 5; e = e->nextFree) free.push_back(e->index);
  EXPECT_EQ(free, (std::vector<uint32_t>{3, 4, 6, 7, 8}));
}

TEST_F(ThingTable, MovingKeepsOrJoinsCellLists) {
  const MapId cell = 1 + 5 + 128 * 7;
  CCountingWalker* a = Make(CThing::MODEL_PERSON, cell);
  CCountingWalker* b = Make(CThing::MODEL_PERSON, cell);
  EXPECT_EQ(CellIds(cell), (std::vector<ThingId>{2, 1}));
  EXPECT_EQ(a->mX.cell, 5);
  EXPECT_EQ(a->mY.cell, 7);
  EXPECT_EQ(a->mX.fine, 128);
  // A move within the cell leaves the list order alone; rejoining would have put thing 1 at the
  // head.
  a->Move(MapPos{5, 10}, MapPos{7, 200});
  EXPECT_EQ(CellIds(cell), (std::vector<ThingId>{2, 1}));
  a->Move(MapPos{6, 0}, MapPos{7, 0});
  EXPECT_EQ(CellIds(cell), (std::vector<ThingId>{2}));
  b->Move(MapPos{6, 0}, MapPos{7, 0});
  EXPECT_EQ(CellIds(cell + 1), (std::vector<ThingId>{2, 1}));
  // Off the map: nothing moves.
  b->Move(MapPos{200, 0}, MapPos{7, 0});
  EXPECT_EQ(b->mX.cell, 6);
}

// The list runs c, b, a. Removing the head must move the world's first id to b, and removing the
// tail must clear b's link to 0.
TEST_F(ThingTable, PerKindListsNewestFirstAndUnregister) {
  CStaff* a = STAFF_MakeGeneric(CThing::MODEL_GUARD, 1);
  CStaff* b = STAFF_MakeGeneric(CThing::MODEL_GUARD, 1);
  CStaff* c = STAFF_MakeGeneric(CThing::MODEL_GUARD, 1);
  EXPECT_EQ(world().mFirstGuard, c->GetThingId());
  EXPECT_EQ(c->mNext, b->GetThingId());
  world().Unregister(CWorld::LIST_GUARD, c);
  EXPECT_EQ(world().mFirstGuard, b->GetThingId());
  EXPECT_EQ(b->mNext, a->GetThingId());
  world().Unregister(CWorld::LIST_GUARD, a);
  EXPECT_EQ(b->mNext, 0);
}

}  // namespace
}  // namespace kvl::test
