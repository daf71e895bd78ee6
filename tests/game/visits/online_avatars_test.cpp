// The avatars of a visited park: the online visitor thing on the people tests' map, moved by the
// chat client, with the chat requests it sends caught by a recording connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/visits/online_shims.h"
#include "tests/game/people/people_fixture.h"
#include "tests/game/visits/chat_link_recorder.h"

// Checks how the avatars of a visited park are created, moved, hidden and named, and which
// requests that sends. The fixture puts an online control with a recording connection over the
// people tests' map. Tests then act on avatars through the control, through the free functions
// around it, or by feeding it move records as a server would. They compare cell and fine position
// with the recorded lines, which separates moves that must be reported from those that must stay
// silent.
extern int32_t gGameType;

namespace kvl::test {
namespace {

using Strings = std::vector<std::string>;

// Owns the control and publishes it as gOnlineControl, so code that goes through the global
// reaches the same object as the tests.
class Avatars : public PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    control_ = new (std::nothrow) COnlineControl;
    ASSERT_NE(control_, nullptr);
    gOnlineControl = control_;
    control_->mChat = link_.ChatCreate();
    control_->mOwnName = u"me";
  }
  // The avatars are deleted while the control still exists, and the control before the base
  // fixture takes the map down.
  void TearDown() override {
    world().DeleteAllThings();
    // No connection at the end: nothing to release and no lists written.
    control_->mChat = 0;
    delete control_;
    gOnlineControl = nullptr;
    gGameType = 0;
    PeopleTest::TearDown();
  }

  COnlinePerson* Own(int x, int y) {
    control_->CreateOwnAvatar(CMap::IdOf(x, y));
    return control_->OwnAvatar();
  }
  // Makes the avatar directly as a thing, without the control; GetPerson can still find it by
  // name.
  COnlinePerson* Other(const char16_t* name, int x, int y) {
    return MakeThing<COnlinePerson>(CMap::IdOf(x, y), 0u, name, false);
  }
  // A move record from the server: [34, name, x, y, z].
  static ChatRecord Move(const char16_t* name, int32_t x, int32_t y, int32_t z) {
    ChatRecord r(5);
    r[0].value = 34;
    r[1].wide = name;
    r[2].value = x;
    r[3].value = y;
    r[4].value = z;
    return r;
  }

  ChatLinkRecorder link_;
  COnlineControl* control_ = nullptr;
};

TEST_F(Avatars, TeleportingTheOwnAvatarSendsTheCellCentreAndEndsTheAway) {
  // No own avatar yet: nothing moves and nothing is said.
  control_->TeleportAvatar(1);
  EXPECT_TRUE(link_.sent.empty());

  COnlinePerson* own = Own(5, 5);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->IsOwn());
  EXPECT_TRUE(own->IsThisMyName(u"me"));
  struct Case {
    uint16_t cell;
    const char* move;
    int x, y;
  };
  // Cell ids start at 1 and run along x in rows of 128: id - 1 = y * 128 + x, so 129 is (0, 1) and
  // 16384 is (127, 127). The centre of the last cell is 127 * 256 + 128 = 32640.
  for (const Case& c : {Case{1, "move 128 128 1", 0, 0}, Case{129, "move 128 384 1", 0, 1},
                        Case{16384, "move 32640 32640 1", 127, 127}}) {
    link_.sent.clear();
    // Set again for every case, so that each teleport has an away state to end.
    control_->mChatData.mAway = 1;
    control_->TeleportAvatar(c.cell);
    EXPECT_EQ(link_.sent, (Strings{c.move, "not-afk"})) << c.cell;
    EXPECT_EQ(control_->mChatData.mAway, 0);
    EXPECT_EQ(own->CellX(), c.x);
    EXPECT_EQ(own->CellY(), c.y);
    EXPECT_EQ(own->mX.fine, 128);
    EXPECT_EQ(own->mWalkState, COnlinePerson::kStanding);
  }
}

TEST_F(Avatars, AWalkSendsTheCellCornerOnlyWhenAWayIsFound) {
  LayPaths(1, 1, 6, 1);
  COnlinePerson* own = Own(5, 1);
  ASSERT_NE(own, nullptr);
  control_->SetAvatarDestination(130);  // (1, 1)
  // The walk ends the away state before it reports the goal, the reverse of a teleport's order.
  // The goal is the cell's corner, 1 * 256, not its centre.
  EXPECT_EQ(link_.sent, (Strings{"not-afk", "move 256 256 0"}));
  EXPECT_EQ(own->mWalkState, COnlinePerson::kWalking);

  // A walker stranded where nothing has changed finds no way: the away flag is cleared all the same,
  // and nothing else is said.
  link_.sent.clear();
  Own(5, 1)->SetStranded(1);
  control_->SetAvatarDestination(CMap::IdOf(1, 1));
  EXPECT_EQ(link_.sent, (Strings{"not-afk"}));
}

TEST_F(Avatars, OnlyTheOwnAvatarReportsWhereItsWalkEnded) {
  // Avatars walk only in an online game; without this the loop below would run out with both still
  // walking.
  gGameType = 1;
  LayPaths(1, 1, 6, 1);
  COnlinePerson* own = Own(5, 1);
  COnlinePerson* other = Other(u"them", 5, 1);
  ASSERT_TRUE(own && other);
  ASSERT_TRUE(own->SetDest(CMap::IdOf(2, 1)));
  ASSERT_TRUE(other->SetDest(CMap::IdOf(2, 1)));
  // Runs until both have arrived; the limit of 400 turns keeps a stuck walker from hanging the
  // test.
  for (int turn = 0; turn < 400 && (own->mWalkState == 1 || other->mWalkState == 1); ++turn) {
    own->Process();
    other->Process();
  }
  EXPECT_EQ(own->mWalkState, COnlinePerson::kStanding);
  EXPECT_EQ(other->mWalkState, COnlinePerson::kStanding);
  // Built from where the avatar really stopped, so the test does not depend on the exact place
  // inside the cell.
  const std::string at = "move " + std::to_string(own->mX.Word()) + " " + std::to_string(own->mY.Word()) + " 1";
  EXPECT_EQ(link_.Of("move"), (Strings{at}));
  EXPECT_EQ(own->CellX(), 2);
}

TEST_F(Avatars, OutsideAnOnlineGameAnAvatarNeitherWalksNorReports) {
  LayPaths(1, 1, 6, 1);
  COnlinePerson* own = Own(5, 1);
  // gGameType is still 0 here. The destination is accepted and the state becomes walking, but
  // Process takes no step.
  ASSERT_TRUE(own->SetDest(CMap::IdOf(2, 1)));
  for (int turn = 0; turn < 50; ++turn) own->Process();
  EXPECT_EQ(own->CellX(), 5);
  EXPECT_EQ(own->mWalkState, COnlinePerson::kWalking);
  EXPECT_TRUE(link_.sent.empty());
}

TEST_F(Avatars, ServerMovesAreTakenByKindAndRangeAndNeverMoveTheOwnAvatar) {
  COnlinePerson* own = Own(3, 3);
  COnlinePerson* first = Other(u"twin", 10, 10);
  COnlinePerson* second = Other(u"twin", 20, 20);
  ASSERT_TRUE(own && first && second);
  // The first in the thing table's order is the one moved.
  COnlinePerson* moved = control_->GetPerson(u"twin");
  COnlinePerson* still = moved == first ? second : first;

  // Positions are cell * 256 + fine, so x = 10256 splits into cell 40 and fine 16.
  control_->MoveAvatarFromRecord(Move(u"twin", 40 * 256 + 16, 41 * 256 + 200, 1));
  EXPECT_EQ(moved->CellX(), 40);
  EXPECT_EQ(moved->mX.fine, 16);
  EXPECT_EQ(moved->CellY(), 41);
  EXPECT_EQ(moved->mY.fine, 200);
  EXPECT_NE(still->CellX(), 40);

  // Out of range for a place: dropped; hidden takes no place at all.
  control_->MoveAvatarFromRecord(Move(u"twin", 40000, 256, 1));
  EXPECT_EQ(moved->CellX(), 40);
  // The same x that was just refused is accepted here, because kind 2 only hides the avatar and
  // its place is not used.
  control_->MoveAvatarFromRecord(Move(u"twin", 40000, 256, 2));
  EXPECT_EQ(moved->mSpriteScript.mSpriteScript, 0);
  // Shown again at a place.
  control_->MoveAvatarFromRecord(Move(u"twin", 7 * 256 + 128, 8 * 256 + 128, 3));
  EXPECT_EQ(moved->CellX(), 7);
  EXPECT_EQ(moved->CellY(), 8);
  // Too short, an unknown kind, another name's case, or the own name: nothing moves.
  ChatRecord shortRecord = Move(u"twin", 256, 256, 1);
  shortRecord.pop_back();
  control_->MoveAvatarFromRecord(shortRecord);
  control_->MoveAvatarFromRecord(Move(u"twin", 256, 256, 9));
  control_->MoveAvatarFromRecord(Move(u"TWIN", 256, 256, 1));
  EXPECT_EQ(moved->CellX(), 7);
  control_->MoveAvatarFromRecord(Move(u"me", 256, 256, 1));
  EXPECT_EQ(own->CellX(), 3);
  // Taking over server moves sends nothing back.
  EXPECT_TRUE(link_.sent.empty());
}

TEST_F(Avatars, VisitorsArePlacedByTheServersPositionOrAtTheEntrance) {
  control_->CreateVisitor(u"a", 1000, 513, 0, 0);
  COnlinePerson* a = control_->GetPerson(u"a");
  ASSERT_NE(a, nullptr);
  // 1000 / 256 is 3 and 513 / 256 is 2, so the cell is (3, 2) and its id 2 * 128 + 3 + 1 = 260.
  EXPECT_EQ(a->GetMapId(), 260);
  EXPECT_FALSE(a->IsOwn());
  control_->CreateVisitor(u"b", 5000, -1, 0, 0);
  COnlinePerson* b = control_->GetPerson(u"b");
  ASSERT_NE(b, nullptr);
  // A negative coordinate stands for no position, and the visitor starts at the park entrance.
  EXPECT_EQ(b->GetMapId(), map().GetParkEntrancePos(1));
  EXPECT_EQ(control_->GetPersonCell(u"a"), 260);
  // 0 can mean "not found" because cell ids start at 1.
  EXPECT_EQ(control_->GetPersonCell(u"nobody"), 0);

  control_->DestroyVisitor(u"a");
  EXPECT_EQ(control_->GetPerson(u"a"), nullptr);
  EXPECT_EQ(control_->GetPerson(u"b"), b);
  EXPECT_TRUE(link_.sent.empty());
}

TEST_F(Avatars, OnlyAvatarsAreMovedByThingId) {
  COnlinePerson* a = Other(u"a", 10, 10);
  // A thing that is not an avatar: each call given its id has to refuse and leave it where it is.
  CTestWalker* walker = Walker(12, 12);
  control_->Teleport(a->GetThingId(), CMap::IdOf(30, 31));
  EXPECT_EQ(a->GetMapId(), CMap::IdOf(30, 31));
  EXPECT_EQ(a->mX.fine, 128);
  EXPECT_TRUE(OnlineControlTeleportThing(a->GetThingId(), MapPos{4, 5}, MapPos{6, 7}));
  EXPECT_EQ(a->GetMapId(), CMap::IdOf(4, 6));
  EXPECT_FALSE(OnlineControlTeleportThing(walker->GetThingId(), MapPos{4, 5}, MapPos{6, 7}));
  EXPECT_FALSE(control_->SetDestination(walker->GetThingId(), CMap::IdOf(1, 1)));
  EXPECT_EQ(walker->GetMapId(), CMap::IdOf(12, 12));
  // The shims' cell teleport: cells become centred positions; cells off the map move nobody.
  struct Case {
    uint32_t cell;
    bool moved;
    int x, y;
  };
  // The order of the cases matters: the two ids off the map expect the avatar still at (127, 127),
  // where the case before left it.
  for (const Case& c : {Case{1, true, 0, 0}, Case{129, true, 0, 1}, Case{16384, true, 127, 127},
                        Case{0, false, 127, 127}, Case{16385, false, 127, 127}}) {
    EXPECT_EQ(online_callee::TeleportCell(control_, a->GetThingId(), c.cell), c.moved) << c.cell;
    EXPECT_EQ(a->CellX(), c.x) << c.cell;
    EXPECT_EQ(a->CellY(), c.y) << c.cell;
    EXPECT_EQ(a->mX.fine, 128);
  }
  EXPECT_FALSE(online_callee::TeleportCell(control_, walker->GetThingId(), 2));
  EXPECT_EQ(walker->GetMapId(), CMap::IdOf(12, 12));
}

TEST_F(Avatars, FirstPersonHidesTheOwnAvatarAndReportsItInChatPositions) {
  COnlinePerson* own = Own(3, 3);
  control_->EnteringFirstPerson(MapPos{10, 64}, MapPos{11, 32});
  // A sprite script of 0 means the avatar is not drawn, though it still has a place on the map.
  EXPECT_EQ(own->mSpriteScript.mSpriteScript, 0);
  EXPECT_EQ(own->GetMapId(), CMap::IdOf(10, 11));
  control_->UpdateFirstPersonPos(MapPos{12, 0}, MapPos{13, 0});
  control_->HideAvatar();
  control_->UnHideAvatar(MapPos{14, 1}, MapPos{15, 2});
  control_->LeavingFirstPerson(MapPos{16, 0}, MapPos{17, 0});
  // The last number tells the kind of move: 1 on entering and leaving, 0 for updates, 2 for hiding
  // and 3 for showing again. Hiding takes no position, so it repeats the last one. The first x is
  // 10 * 256 + 64 = 2624.
  EXPECT_EQ(link_.Of("move"), (Strings{"move 2624 2848 1", "move 3072 3328 0", "move 3072 3328 2",
                                       "move 3585 3842 3", "move 4096 4352 1"}));
  EXPECT_EQ(own->GetMapId(), CMap::IdOf(16, 17));
  OnlineControlTeleportOwnAvatar(control_, MapPos{20, 0}, MapPos{21, 0});
  EXPECT_EQ(own->GetMapId(), CMap::IdOf(20, 21));
  // Still the five from before: this teleport moves the avatar here without reporting it.
  EXPECT_EQ(link_.Of("move").size(), 5u);
}

TEST_F(Avatars, AnAvatarIsDressedLikeAVisitorAndKeepsItsNameExactly) {
  const int32_t saved = gESPGroups[ESP_KIDS].count;
  // With four sprites the valid numbers are 0 to 3, so the 7 asked for below becomes 3. The table
  // is global, so its count is put back once both avatars are made.
  gESPGroups[ESP_KIDS].count = 4;
  world().SeedRand(99);
  COnlinePerson* far = MakeThing<COnlinePerson>(CMap::IdOf(3, 3), 7u, u"Name", false);
  ASSERT_NE(far, nullptr);
  // Past the set's last sprite: the last one; the world's numbers go on from the avatar's id.
  EXPECT_EQ(far->mSpriteID, 3u);
  EXPECT_EQ(far->mESPSprite, ESP_KIDS);
  COnlinePerson* near = MakeThing<COnlinePerson>(CMap::IdOf(4, 4), 1u, u"name", false);
  gESPGroups[ESP_KIDS].count = saved;
  ASSERT_NE(near, nullptr);
  const int32_t next = world().GetRand();
  // Replays the avatar's creation: seeding with its id and drawing once must bring the generator
  // to the same point, so the second draw equals the number taken above.
  world().SeedRand(near->GetThingId());
  world().GetRand();
  EXPECT_EQ(world().GetRand(), next);
  EXPECT_EQ(near->mSpriteID, 1u);
  EXPECT_EQ(near->mPurposeSpeed, COnlinePerson::kHurryBonus);
  EXPECT_EQ(near->pilot.nav_mode, 1u);
  // Names differing in case are different avatars.
  EXPECT_TRUE(far->IsThisMyName(u"Name"));
  EXPECT_FALSE(far->IsThisMyName(u"name"));
  EXPECT_FALSE(far->IsThisMyName(u"Nam"));
  EXPECT_EQ(control_->GetPerson(u"name"), near);
}

}  // namespace
}  // namespace kvl::test
