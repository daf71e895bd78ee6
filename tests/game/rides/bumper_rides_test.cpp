// Track rides: the life cycle of rides and cars, and the fixed parts and track sections of a ride.
#include "tests/game/rides/bumper_support.h"

namespace kvl::test {
namespace {

using BumperLife = BumperTest;

// A ride id is its kind times 256 plus its slot, so the low byte picks the slot and the rest must
// match the kind stored there. Here -768 names slot 0 as kind -3, while -256 names the same slot
// as kind -1.
TEST_F(BumperLife, AnIdWhoseSlotHoldsAnotherKindDoesNothing) {
  const int32_t id = Make(-3);
  ASSERT_NE(id, 0);
  EXPECT_EQ(id, -3 * 256);
  const int32_t other = -1 * 256 + (id & 255);
  BMP_OpenRide(other);
  BMP_SetRideDuration(other, 99);
  BMP_BreakRide(other);
  EXPECT_EQ(BMP_LAUNCH(other, 0), 0u);
  EXPECT_EQ(R(id)->state, 0);
  // The duration is still the one the ride was made with; had the kind not been checked, the call
  // above would have left 99.
  EXPECT_EQ(R(id)->duration, 4350);
  EXPECT_EQ(R(id)->condition, 0);
  BMP_OpenRide(id);
  EXPECT_EQ(R(id)->state, 1);
  // Nothing runs before the system starts or after it closes.
  BMP_CloseSystem();
  EXPECT_EQ(Make(-3), 0);
  BMP_Tick();
  BMP_InitSystem();
}

// Each ride gets its own cell along one row, and the refused one must leave the count at 64.
TEST_F(BumperLife, TheSixtyFifthRideGivesZero) {
  for (int i = 0; i < kBumpMaxRides; ++i) ASSERT_NE(Make(-5, i, 0), 0) << i;
  EXPECT_EQ(gColList.rideCount, 64u);
  EXPECT_EQ(Make(-5, 70, 70), 0);
  EXPECT_EQ(gColList.rideCount, 64u);
  // Destroying frees the slot and every buoy of the ride.
  const uint32_t buoys = gColList.buoyCount;
  // Slots fill in order, so this is the eighth ride made, and it owns a single buoy.
  BMP_DestroyRide(-5 * 256 + 7);
  EXPECT_EQ(gColList.rideCount, 63u);
  EXPECT_EQ(gColList.buoyCount, buoys - 1);
  // Slot 7 is the only free one, so the next ride takes it whatever its kind: -4 * 256 + 7 is
  // -1017.
  EXPECT_EQ(Make(-4), -4 * 256 + 7);
}

TEST_F(BumperLife, BreakingAndFixingTouchOnlyWhatTheirKindAndConditionSay) {
  struct Case {
    int32_t kind;
    bool smokes;
  } cases[] = {{-2, false}, {-3, true}};
  for (const Case& c : cases) {
    const int32_t id = Make(c.kind);
    BMP_OpenRide(id);
    tagBUMP* car = C(BMP_LAUNCH(id, 0));
    ASSERT_NE(car, nullptr) << c.kind;
    car->flags |= BUMP_POWERED;
    car->emitNodeA = 0;
    // The copy is taken after the test's own edits to the car, so the byte comparison below sees
    // only what breaking changes.
    const tagBUMP before = *car;
    BMP_BreakRide(id);
    EXPECT_EQ(R(id)->condition, 2);
    EXPECT_EQ(car->smokeEmitter != -1, c.smokes) << c.kind;
    if (!c.smokes) {
      EXPECT_EQ(std::memcmp(car, &before, sizeof before), 0);
    }
    BMP_FixRide(id);
    EXPECT_EQ(R(id)->condition, 0);
    // An emitter of -1 means the car has none, which also holds for the kind that never smoked.
    EXPECT_EQ(car->smokeEmitter, -1);
    BMP_DestroyRide(id);
  }
  // A worn ride only gets its condition back.
  const int32_t id = Make(-3);
  BMP_OpenRide(id);
  tagBUMP* car = C(BMP_LAUNCH(id, 0));
  // 77 is a marker, not an emitter the ride made. Fixing from condition 2 resets the field to -1,
  // as the loop showed, but fixing from condition 1 must leave it alone.
  car->smokeEmitter = 77;
  BMP_RideWorn(id);
  EXPECT_EQ(R(id)->condition, 1);
  BMP_FixRide(id);
  EXPECT_EQ(R(id)->condition, 0);
  EXPECT_EQ(car->smokeEmitter, 77);
}

// State 1 is loading and 2 is running. A kind -5 ride opens straight into 2, the others into 1.
TEST_F(BumperLife, TheLastCarGoneLeavesABoatCourseRunningAndReturnsOthersToLoading) {
  struct Case {
    int32_t kind;
    int32_t openState, after;
  } cases[] = {{-5, 2, 2}, {-4, 1, 1}, {-3, 1, 1}};
  for (const Case& c : cases) {
    const int32_t id = Make(c.kind);
    BMP_OpenRide(id);
    EXPECT_EQ(R(id)->state, c.openState) << c.kind;
    ASSERT_NE(BMP_LAUNCH(id, 0), 0u);
    ASSERT_NE(BMP_LAUNCH(id, 0), 0u);
    BMP_BeginRide(id);
    EXPECT_EQ(BMP_REMOVEBUMP(id, 0), 1);
    EXPECT_EQ(BMP_GetCarsOnRide(id), 1);
    // The state is forced to running so that all three kinds reach the last removal alike; only
    // then does the result show whether losing the last car changes it.
    R(id)->state = 2;
    EXPECT_EQ(BMP_REMOVEBUMP(id, 0), 1);
    EXPECT_EQ(R(id)->state, c.after) << c.kind;
    EXPECT_EQ(BMP_REMOVEBUMP(id, 0), 0);
    EXPECT_EQ(gColList.carCount, 0u);
    BMP_DestroyRide(id);
  }
}

TEST_F(BumperLife, ClosingAnArenaSendsCarsHomeAndQueuesTheJoiningListBehindTheLeaving) {
  const int32_t id = Make(-3);
  BMP_OpenRide(id);
  tagBUMP* car = C(BMP_LAUNCH(id, 0));
  ASSERT_NE(car, nullptr);
  BMP_BeginRide(id);
  // Joining visitors are added at the front, so 1 then 2 gives the list 2, 1. Closing hangs that
  // list behind visitor 7, who was already leaving, and polling therefore yields 7, 2, 1 and then
  // 0 for nobody.
  BMP_AddPeepToRideLeavingList(id, 7);
  BMP_AddPeepToRideJoiningList(id, 1);
  BMP_AddPeepToRideJoiningList(id, 2);
  BMP_CloseRide(id);
  EXPECT_EQ(R(id)->state, 0);
  EXPECT_EQ(car->timer, 0);
  // BUMP_HOME is one of the values inside the BUMP_CONTROL mask. The mask also covers power, so
  // this proves that closing cut the power and asked for a new route.
  EXPECT_EQ(car->flags & (BUMP_CONTROL | BUMP_POWERED | BUMP_REPLAN), BUMP_HOME | BUMP_REPLAN);
  EXPECT_EQ(R(id)->joining, 0u);
  EXPECT_EQ(BMP_PollForPeeps(id), 7);
  EXPECT_EQ(BMP_PollForPeeps(id), 2);
  EXPECT_EQ(BMP_PollForPeeps(id), 1);
  EXPECT_EQ(BMP_PollForPeeps(id), 0);
  // A closed ride takes nobody, and the next step unloads the car where it stands.
  EXPECT_EQ(BMP_AddPeepToRideJoiningList(id, 3), 0);
  BMP_Tick();
  EXPECT_EQ(car->flags & BUMP_CONTROL, 0);
  EXPECT_EQ(R(id)->state, 1);
}

TEST_F(BumperLife, DestroyingARideReturnsItsVisitorEntries) {
  const int32_t id = Make(-3);
  BMP_OpenRide(id);
  for (int i = 0; i < 10; ++i) BMP_AddPeepToRideJoiningList(id, i + 1);
  BMP_AddPeepToRideLeavingList(id, 99);
  BMP_DestroyRide(id);
  int free = 0;
  // Walking the free list finds entries that a count alone would miss: the ten joining and the one
  // leaving must all be back, or the pool would shrink with each ride destroyed.
  for (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(gColList.freePeepNodes); p; p = BumpAt<tagPEEPOFF>(p->next)) ++free;
  EXPECT_EQ(free, kBumpMaxPeeps);
}

using BumperLayout = BumperTest;

// Layouts 1 and 5 run along z and mirror each other, as 0 and 2 do along x. The first and last
// grid places lie on opposite sides of the centre line, and the finish line is 3072 from the
// ride's position.
TEST_F(BumperLayout, AKartCircuitLaysItsGridAndFinishLineByItsLayout) {
  const int32_t x = 20 * 3072, z = 20 * 3072;
  struct Case {
    int32_t layout;
    int32_t gridX0, gridZ0, gridX7, gridZ7;  // offsets of the first and last grid places
    int32_t finishX, finishZ;
  } cases[] = {
      {1, 1024, 6144, -1024, -1024, 0, -3072},
      {5, 1024, -6144, -1024, 1024, 0, 3072},
      {0, 6144, 1024, -1024, -1024, -3072, 0},
      {2, -6144, 1024, 1024, -1024, 3072, 0},
  };
  for (const Case& c : cases) {
    const int32_t id = BMP_CreateRide(-4, x, z, c.layout, 0, 0);
    const std::vector<tabBUOY*> b = Buoys(id);
    ASSERT_EQ(b.size(), 9u) << c.layout;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i]->flags, BUOY_INUSE | BUOY_GRID) << i;
    EXPECT_EQ(b[0]->x - x, c.gridX0) << c.layout;
    EXPECT_EQ(b[0]->z - z, c.gridZ0) << c.layout;
    EXPECT_EQ(b[7]->x - x, c.gridX7) << c.layout;
    EXPECT_EQ(b[7]->z - z, c.gridZ7) << c.layout;
    if (c.layout == 1) {
      // Places are 1024 apart along the track: 6144 for the first, 0 for the seventh and -1024 for
      // the eighth.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i]->z - z, (6 - i) * 1024) << i;
    }
    EXPECT_EQ(b[8]->flags, BUOY_INUSE | BUOY_FINISH);
    EXPECT_EQ(b[8]->x - x, c.finishX) << c.layout;
    EXPECT_EQ(b[8]->z - z, c.finishZ) << c.layout;
    EXPECT_EQ(R(id)->thrust, 23);  // performance 50 between 16 and 30
    BMP_DestroyRide(id);
  }
}

TEST_F(BumperLayout, ArenasAndThePondCourseLayTheirRings) {
  const int32_t arena = Make(-1);
  const std::vector<tabBUOY*> ring = Buoys(arena);
  ASSERT_EQ(ring.size(), 8u);
  // The ring is measured from the middle of the ride's cell, half of 3072 past its corner: 30720 +
  // 1536 = 32256.
  const int32_t cx = 10 * 3072 + 1536, cz = cx;
  EXPECT_EQ(ring[0]->x - cx, 0);
  EXPECT_EQ(ring[0]->z - cz, 3072);
  EXPECT_EQ(ring[1]->x - cx, 2172);  // 3072 * 181 / 256
  EXPECT_EQ(ring[1]->z - cz, 2172);
  // A quarter turn comes out one unit short of the radius 3072 in the ring's arithmetic, so the
  // exact value is expected here.
  EXPECT_EQ(ring[2]->x - cx, 3071);
  const tabCOLOBJECT* floor = BumpAt<tabCOLOBJECT>(R(arena)->areaList);
  EXPECT_EQ(floor->radiusX, 4608);
  EXPECT_EQ(floor->flags, 0x1F);

  const int32_t pond = Make(-2);
  EXPECT_EQ(R(pond)->state, 2);
  EXPECT_EQ(R(pond)->thrust, 0);  // until it is opened
  const std::vector<tabBUOY*> b = Buoys(pond);
  ASSERT_EQ(b.size(), 14u);
  EXPECT_EQ(b[0]->x, 46080);
  EXPECT_EQ(b[0]->z, 38400 - 6144);
  // An eighth of a turn along an arc of radius 6144 about (46080, 38400): 6144 * 181 / 256 = 4344,
  // giving x = 50424.
  EXPECT_EQ(b[1]->x, 46080 + 6144 * 181 / 256);
  EXPECT_EQ(b[7]->z, 29184 + 8192);
  EXPECT_EQ(R(pond)->areaList, 0u);
  EXPECT_EQ(gColList.colObjectCount, 4u);
  BMP_OpenRide(pond);
  EXPECT_EQ(R(pond)->thrust, 42);
}

TEST_F(BumperLayout, SectionsMakeTheirShapesAndARepeatedPositionGivesOne) {
  const int32_t id = Make(-4);
  // Half the width of the lane, 1148. A bend's centre line has radius 3072, so its outer edge is
  // at 4220 and its inner edge at 1924.
  const int32_t lane = 2048 - 900;
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 0, 0, 1, 0, 0, 0), 1);
  // The position alone decides: a different section kind at the same place is still refused and
  // adds nothing.
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 0, 0, 9, 0, 0, 0), 0);
  EXPECT_EQ(gColList.sectionCount, 1u);
  const tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(R(id)->sectionList);
  // A bend: the outer ring first made (the main object, now last in the list) and the inner hole.
  const tabCOLOBJECT* hole = BumpAt<tabCOLOBJECT>(s->areaList);
  const tabCOLOBJECT* outer = BumpAt<tabCOLOBJECT>(hole->next);
  EXPECT_EQ(outer->flags, 0x0B);
  EXPECT_EQ(outer->radiusX, 3072 + lane);
  EXPECT_EQ(outer->x, 6144);
  EXPECT_EQ(hole->flags, 0x4B);
  EXPECT_EQ(hole->radiusX, 3072 - lane);
  const tabBUOY* buoy = Buoys(id).back();
  // The buoy sits on the centre line half way round the bend, whose centre is (6144, 0): 3072 *
  // 181 / 256 = 2172, so x is 6144 - 2172 and z is 2172.
  EXPECT_EQ(buoy->x, 3972);
  EXPECT_EQ(buoy->z, 2172);
  EXPECT_EQ(buoy->area, BumpOff(outer));
  EXPECT_EQ(outer->buoy, BumpOff(buoy));
  // A straight without a buoy, a crossing and a covered straight.
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 6144, 0, 9 | 0x10000, 0, 0, 0), 1);
  // Eight grid places, the finish line and the bend's buoy make ten; the 0x10000 bit kept the
  // straight from adding another.
  EXPECT_EQ(Buoys(id).size(), 10u);
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 12288, 0, 11, 0, 0, 0), 1);
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 18432, 0, 12, 0, 0, 3500), 1);
  // Two objects for the bend, one for the straight, five for the crossing and one for the covered
  // straight.
  EXPECT_EQ(gColList.colObjectCount, 2u + 1 + 5 + 1);
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 24576, 0, 14, 0, 0, 0), 0);
}

TEST_F(BumperLayout, TheLongestStraightAcrossTheListsEndCountsOnce) {
  const int32_t id = Make(-4);
  // Straights at both ends of the list join across its end: 2 + 2 beat the 3 in the middle.
  const int32_t kinds[] = {9, 10, 1, 9, 11, 12, 3, 13, 9};
  int32_t x = 0;
  // The position moves on before each call, since a repeated one would be refused and the total
  // would fall short of nine.
  for (int32_t k : kinds) BMP_TrackSectionPlaceSection(id, x += 6144, 0, k, k == 13 ? 1 : 0, 0, 0);
  int32_t corners = -1, longest = -1, crossings = -1, covered = -1;
  EXPECT_EQ(BMP_CountTrackSections(id, &corners, &longest, &crossings, &covered), 9);
  EXPECT_EQ(corners, 2);
  EXPECT_EQ(longest, 4);
  EXPECT_EQ(crossings, 1);
  EXPECT_EQ(covered, 1);
  // Each output pointer may be null, and the total is still returned.
  EXPECT_EQ(BMP_CountTrackSections(id, nullptr, nullptr, nullptr, nullptr), 9);
}

TEST_F(BumperLayout, FreeingTheTrackKeepsTheGridAndFinishBuoys) {
  const int32_t id = Make(-4, 10, 10, 1);
  for (int i = 0; i < 3; ++i) BMP_TrackSectionPlaceSection(id, i * 6144, 0, 9, 0, 0, 0);
  BMP_OpenRide(id);
  ASSERT_NE(BMP_LAUNCH(id, 0), 0u);
  // The nine fixed buoys plus one for each of the three straights.
  EXPECT_EQ(Buoys(id).size(), 12u);
  BMP_FreeTrack(id);
  const std::vector<tabBUOY*> b = Buoys(id);
  ASSERT_EQ(b.size(), 9u);
  EXPECT_EQ(b.back()->flags & BUOY_FINISH, BUOY_FINISH);
  // The ride's stored count must agree with the list just walked, as freeing unlinks buoys from
  // the end of the same list.
  EXPECT_EQ(R(id)->buoyListCount, 9);
  EXPECT_EQ(gColList.buoyCount, 9u);
  EXPECT_EQ(gColList.sectionCount, 0u);
  EXPECT_EQ(gColList.colObjectCount, 0u);
  EXPECT_EQ(gColList.carCount, 0u);
  EXPECT_EQ(R(id)->state, 0);
  // The circuit is laid again cell by cell.
  EXPECT_EQ(BMP_TrackSectionPlaceSection(id, 0, 0, 9, 0, 0, 0), 1);
}

}  // namespace
}  // namespace kvl::test
