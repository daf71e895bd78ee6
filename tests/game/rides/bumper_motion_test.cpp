// Track rides: steering, thrust, damping, spins, covered sections, collisions and the stuck rule.
#include "tests/game/rides/bumper_support.h"

namespace kvl::test {
namespace {

using BumperMotion = BumperTest;

TEST_F(BumperMotion, SinesAndHeadingsFollowTheTable) {
  // Entries are truncated, so even the top of the wave is 255 * 4.
  EXPECT_EQ(HOST_Sin(128), 1020);
  EXPECT_EQ(HOST_Cos(0), 1020);
  EXPECT_EQ(HOST_Sin(64), 181 * 4);
  EXPECT_EQ(HOST_Sin(-128), -1020);
  EXPECT_EQ(BumpHeading(0, 100), 0);
  EXPECT_EQ(BumpHeading(100, 0), 127);  // the formula's pi is 3.14159
  EXPECT_EQ(BumpHeading(0, -100), 256);
  EXPECT_EQ(BumpHeading(-100, 0), 384);
  EXPECT_EQ(BMP_Distance(3, 4), 5);
  EXPECT_EQ(BMP_Distance(-300000, 400000), 500000);
  EXPECT_EQ(BMP_Distance(INT32_MIN, 0), INT32_MAX);
  EXPECT_EQ(BumpToInt(std::nan("")), INT32_MIN);
  EXPECT_EQ(BumpToInt(3e9), INT32_MAX);
  EXPECT_EQ(BumpToInt(-3e9), INT32_MIN);
  EXPECT_EQ(BumpToInt(-2.9), -2);
  s3DPoint zero{0, 0, 0}, v{3, 0, 4};
  EXPECT_EQ(NormaliseVector(&zero), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(NormaliseVector(&v), 5.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST_F(BumperMotion, TwoCarsOnOneCentreDoNotCollideButClosingCarsDo) {
  const int32_t id = Make(-3);
  const int32_t cx = 10 * 3072 + 1536;
  tagBUMP* a = Loose(id, cx, cx);
  tagBUMP* b = Loose(id, cx, cx);
  a->vx = a->stepX = 500;
  BMP_Collision(a);
  EXPECT_EQ(a->vx, 500);
  EXPECT_EQ(b->vx, 0);
  // Closing head on: the other car is knocked away along the line between them.
  b->x = cx + 1000;
  BMP_Collision(a);
  EXPECT_GT(b->vx, 0);
  EXPECT_EQ(a->soundRequest, 5);  // an arena crash
  EXPECT_TRUE(a->flags & BUMP_CRASHED);
  EXPECT_EQ(b->flags & (BUMP_KNOCKED | BUMP_REPLAN), BUMP_KNOCKED | BUMP_REPLAN);
  // A hidden car is not collided.
  const int32_t bvx = b->vx;
  b->flags |= BUMP_HIDDEN;
  BMP_Collision(a);
  EXPECT_EQ(b->vx, bvx);
}

TEST_F(BumperMotion, AKartInABendPushesThreeQuartersOfItsThrust) {
  const int32_t id = Make(-4);
  BMP_TrackSectionPlaceSection(id, 0, 0, 1, 0, 0, 0);         // a bend about (6144, 0)
  BMP_TrackSectionPlaceSection(id, 12288, 0, 9, 0, 0, 0);     // a straight along x
  struct Case {
    int32_t x, z;
    int32_t push;
  } cases[] = {{6144 - 3072, 1000, 23 * 3 / 4 * 1020 / 1024}, {12288 + 3072, 3072, 23 * 1020 / 1024}};
  for (const Case& c : cases) {
    tagBUMP* car = Loose(id, c.x, c.z);
    ASSERT_NE(car->area, 0u);
    car->flags |= BUMP_POWERED;
    car->heading = 128;
    BMP_Thrust(car, R(id)->thrust);
    EXPECT_EQ(car->vx, c.push) << c.x;
    EXPECT_EQ(car->vz, 0);
  }
}

TEST_F(BumperMotion, ThrustIsAllowedWithinAnAngleThatNarrowsCloseToTheTarget) {
  const int32_t id = Make(-3);
  const int32_t cx = 10 * 3072 + 1536;
  R(id)->turnRate = 0;  // keep the heading where the case puts it
  struct Case {
    int32_t distance, off;
    bool pushed;
  } cases[] = {{30000, 47, true}, {30000, 48, false}, {1000, 21, true}, {1000, 22, false}, {100000, 48, false}};
  for (const Case& c : cases) {
    tagBUMP* car = Loose(id, cx, cx);
    car->flags |= BUMP_POWERED;
    car->heading = (512 - c.off) & 511;
    EXPECT_EQ(BumpToPoint(car, cx, cx + c.distance), c.distance);
    EXPECT_EQ(car->vx != 0 || car->vz != 0, c.pushed) << c.distance << " " << c.off;
    BMP_DOCK(car);
  }
}

TEST_F(BumperMotion, AHeldKartGetsNoThrustAndKeepsSevenTenthsOfItsDamping) {
  const int32_t id = Make(-4);
  BMP_TrackSectionPlaceSection(id, 0, 0, 9, 0, 0, 0);
  tagBUMP* car = Loose(id, 3072, 3072);
  car->flags |= BUMP_POWERED | BUMP_HELD;
  BMP_Thrust(car, 100);
  EXPECT_EQ(car->vx, 0);
  car->vx = 1000;
  BMP_Move(car);
  EXPECT_EQ(R(id)->damping, 955);
  EXPECT_EQ(car->vx, 1000 * (955 * 7 / 10) / 1024);
  EXPECT_EQ(car->stepX, car->vx);
  EXPECT_EQ(car->x, 3072 + car->vx);
  // Unheld on a broken ride it coasts at 1000.
  car->flags &= ~BUMP_HELD;
  R(id)->condition = 2;
  car->vx = 1024;
  BMP_Move(car);
  EXPECT_EQ(car->vx, 1000);
}

// A loaded car may stand and drive anywhere: positions and damping move as 32-bit sums, wrapping.
TEST_F(BumperMotion, ALoadedCarPastTheRangeWrapsInsteadOfOverflowing) {
  const int32_t id = Make(-4);
  BMP_TrackSectionPlaceSection(id, 0, 0, 9, 0, 0, 0);
  tagBUMP* car = Loose(id, INT32_MAX - 5, INT32_MIN + 5);
  R(id)->damping = 1024;
  car->vx = 10, car->vz = -10;
  BMP_Move(car);
  EXPECT_EQ(car->x, INT32_MIN + 4);
  EXPECT_EQ(car->z, INT32_MAX - 4);
  car->flags |= BUMP_HELD;
  R(id)->damping = INT32_MAX;
  car->vx = 0, car->vz = 0;
  BMP_Move(car);
  EXPECT_EQ(car->vx, 0);
  // Its way to a route point past the range wraps too: the point lies a short way on.
  EXPECT_EQ(BumpToPoint(car, INT32_MAX - 1000, car->z), 1005);
  // A loaded heading and turn far out of their range turn as headings do, modulo 512.
  car->facing = INT32_MAX - 1;
  car->turnStep = INT32_MAX;
  R(id)->damping = 1024;
  BMP_Move(car);
  EXPECT_GE(car->facing, 0);
  EXPECT_LT(car->facing, 512);
}

TEST_F(BumperMotion, ABoatSpinOfFortyEightNeverTurnsIt) {
  const int32_t id = Make(-5);
  struct Case {
    int32_t spin, after, turn;
  } cases[] = {{48, 48, 0}, {-48, -48, 0}, {3000, 2994, 16}, {-1000, -998, -7}};
  for (const Case& c : cases) {
    tagBUMP* car = Loose(id, 100, 100);
    car->facing = 200;
    car->motionAngle = c.spin;
    BMP_Move(car);
    EXPECT_EQ(car->motionAngle, c.after) << c.spin;
    EXPECT_EQ(car->turnStep, c.turn) << c.spin;
    EXPECT_EQ(car->facing, 200 + c.turn) << c.spin;
    BMP_DOCK(car);
  }
}

TEST_F(BumperMotion, CoveredPiecesHideAndShowByTheRecordedSide) {
  const int32_t id = Make(-4);
  BMP_TrackSectionPlaceSection(id, 0, 0, 12, 0, 0, 3500);
  tabTRACKSECTION* section = BumpAt<tabTRACKSECTION>(R(id)->sectionList);
  const int32_t centre = 3072;
  tagBUMP* car = Loose(id, centre - 1000, centre);
  ASSERT_NE(car->area, 0u);
  BMP_Move(car);  // entry piece, inside +-1199: hidden, from the negative side
  EXPECT_TRUE(car->flags & BUMP_HIDDEN);
  EXPECT_TRUE(car->flags & BUMP_NEG_SIDE);
  EXPECT_TRUE(section->flags & 2);
  section->setting = 1;  // now the exit piece
  struct Step {
    int32_t offset;
    bool hidden;
  } steps[] = {{-1300, true}, {1200, true}, {1201, false}};
  for (const Step& s : steps) {
    car->x = centre + s.offset;
    BMP_Move(car);
    EXPECT_EQ((car->flags & BUMP_HIDDEN) != 0, s.hidden) << s.offset;
  }
  // Entered from the positive side, it shows only back on the negative one.
  section->setting = 0;
  car->x = centre + 500;
  BMP_Move(car);
  EXPECT_FALSE(car->flags & BUMP_NEG_SIDE);
  section->setting = 1;
  car->x = centre + 1300;
  BMP_Move(car);
  EXPECT_TRUE(car->flags & BUMP_HIDDEN);
  car->x = centre - 1201;
  BMP_Move(car);
  EXPECT_FALSE(car->flags & BUMP_HIDDEN);
}

TEST_F(BumperMotion, TheStuckRuleSendsKartsOnButNeverArenaCars) {
  const int32_t arena = Make(-3);
  BMP_OpenRide(arena);
  tagBUMP* bumper = C(BMP_LAUNCH(arena, 0));
  ASSERT_NE(bumper, nullptr);
  EXPECT_EQ(bumper->wallHits, -1);
  bumper->x += 50000;  // far outside the floor
  for (int i = 0; i < 40; ++i) {
    BMP_InsideArea(bumper);
    BumpStuckRule(bumper);
    EXPECT_EQ(bumper->wallHits, -1);
  }

  const int32_t id = Make(-4, 10, 10, 1);
  for (int i = 0; i < 3; ++i) BMP_TrackSectionPlaceSection(id, i * 6144, 0, 9, 0, 0, 0);
  tagBUMP* kart = Loose(id, 3072, 3072);
  kart->targetBuoy = Buoys(id)[9]->index;
  kart->wallHits = 17;
  kart->wallTicks = 31;
  BumpStuckRule(kart);
  EXPECT_EQ(kart->wallTicks, 32);
  EXPECT_EQ(kart->targetBuoy, Buoys(id)[9]->index);
  BumpStuckRule(kart);
  EXPECT_EQ(kart->targetBuoy, Buoys(id)[10]->index);  // after its own section's buoy
  EXPECT_TRUE(kart->flags & BUMP_REPLAN);
  EXPECT_EQ(kart->wallHits, 0);
  EXPECT_EQ(kart->wallTicks, 0);
  // Sixteen hits in the time only reset the counters.
  kart->wallHits = 16, kart->wallTicks = 32;
  BumpStuckRule(kart);
  EXPECT_EQ(kart->targetBuoy, Buoys(id)[10]->index);
}

TEST_F(BumperMotion, CarsAreKeptOnTheirGroundAndOutOfObstacles) {
  const int32_t id = Make(-4);
  BMP_TrackSectionPlaceSection(id, 0, 0, 9, 0, 0, 0);  // rectangle 3104 by 1148 about (3072, 3072)
  tagBUMP* car = Loose(id, 3072, 3072);
  car->z = 3072 + 1148 + 200;
  car->vz = 300;
  BMP_InsideArea(car);
  EXPECT_EQ(car->z, 3072 + 1148);
  EXPECT_EQ(car->vz, -300 * 900 / 1024);
  EXPECT_EQ(car->wallHits, 1);
  // An obstacle pushes a car at its very centre out without dividing by its zero distance.
  tabCOLOBJECT* hole = BMP_StartColObject(50000, 50000, 1000);
  hole->flags |= COL_INVERSE;
  car->x = car->z = 50000;
  car->stepX = car->stepZ = 0;
  BMP_OutsideArea(car);
  EXPECT_EQ(car->x, 50000);
  EXPECT_EQ(car->z, 50000 + 1000 * 1020 / 1024);
  EXPECT_TRUE(car->flags & BUMP_KNOCKED);
}

// A kart ride at cell (10, 10) with one section of track, opened.
int32_t OpenKartRide() {
  const int32_t id = BMP_CreateRide(-4, 10 * 3072, 10 * 3072, 1, 0, 0);
  const int32_t x = 10 * 3072, z = 10 * 3072;
  BMP_TrackSectionPlaceSection(id, x - 3072, z - 6144, 10, 0, 0, 0);
  BMP_OpenRide(id);
  return id;
}

// The car stands on the buoy it was heading for, its next choice due.
void ArriveAt(tagBUMP* car, const tabBUOY* buoy) {
  car->targetBuoy = buoy->index;
  car->x = buoy->x, car->z = buoy->z;
  car->choiceTimer = 0;
  car->flags &= ~BUMP_VIA;
  car->flags |= BUMP_REPLAN;
}

TEST_F(BumperMotion, ARaceEndsWhenTheFirstKartFinishesItsLastLap) {
  const int32_t id = OpenKartRide();
  tagBUMP* car = C(BMP_LAUNCH(id, 0));
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->flags & BUMP_CONTROL, BUMP_GRID | BUMP_BUOYS);
  EXPECT_EQ(car->targetBuoy, Buoys(id)[0]->index);
  BMP_BeginRide(id);
  EXPECT_EQ(R(id)->state, 2);
  EXPECT_EQ(car->timer, -3);
  const tabBUOY* finish = GetFinishLine(R(id));
  for (int lap = 0; lap < 3; ++lap) {
    ArriveAt(car, finish);
    BMP_AI(car);
  }
  EXPECT_EQ(R(id)->state, 3);
  EXPECT_EQ(car->flags & BUMP_CONTROL, BUMP_HOME);
}

// The finish line's buoy has no ground of its own: a kart counts its lap there once and drives on to
// the next buoy, so that it counts no second lap while it is still on the line.
TEST_F(BumperMotion, AKartCountsOneLapAtTheFinishLineAndDrivesOn) {
  const int32_t id = OpenKartRide();
  tagBUMP* car = C(BMP_LAUNCH(id, 0));
  ASSERT_NE(car, nullptr);
  BMP_BeginRide(id);
  const tabBUOY* finish = GetFinishLine(R(id));
  ASSERT_EQ(finish->area, 0u);
  ArriveAt(car, finish);
  const int32_t laps = car->timer;
  BMP_AI(car);
  EXPECT_EQ(car->timer, laps + 1);
  EXPECT_NE(car->targetBuoy, finish->index);
  BMP_AI(car);
  EXPECT_EQ(car->timer, laps + 1);
  EXPECT_EQ(R(id)->state, 2);
}

}  // namespace
}  // namespace kvl::test
