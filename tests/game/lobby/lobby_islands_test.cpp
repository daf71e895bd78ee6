// The islands screen without models: the islands' order, the camera drifting, circling, turning
// to the gate and flying in as tables of cases, turning between islands and rings, the rain by
// distance and the weather steps from a fixed seed.
#include "game/lobby/lobby_islands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/terrain/rain.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_view.h"
#include "game/save/user_info.h"
#include "host/content_overlays.h"
#include "tests/host/roots_fixture.h"

namespace {

// An islands screen that only ticks and counts its entries.
class TickingIslands : public CLBScreenComponentIslands {
 public:
  // Runs the shared islands tick and nothing else; with messages and cancel stubbed out below,
  // what a test sees on the screen comes from that one step.
  void Tick() override { TickIslands(); }
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
  // Counting in place of the real entry lets the camera table check the exact tick at which the
  // fly-in is finished.
  void EnterCurrentIsland() override { ++entered; }
  int entered = 0;
};

// Sets the lobby up by hand instead of through Init: the globals, a frame step of 1 and the seed
// 77 are fixed values, so one tick moves the camera by amounts that can be worked out on paper.
class LobbyIslands : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gModBkwIslands = 0;
    gBkwFlightIsland = nullptr;
    UserInfo()->mCurrentSlot = kGameUserNone;
    gLobby = new CLBLobby;
    gLobby->mGlobals = new CLBLobbyGlobals;
    gLobby->mGlobals->mSpinSpeed = 0.1f;
    gLobby->mGlobals->mSpinRadius = 40;
    gLobby->mGlobals->mVerticalOffset = 12;
    gLobby->mFrameStep = 1;
    gLobby->mSeed = 77;
    gLobbyView = new CLBLobbyView;  // the lobby deletes it
    savedRain_ = gei_Rain;
    gei_Rain = &rain_;
  }
  void TearDown() override {
    // The global points at this fixture's own rain, so it has to go back before the fixture dies.
    gei_Rain = savedRain_;
    gLobbyView = nullptr;
    // Close is not called here, so the globals allocated in SetUp are freed by hand, while the
    // lobby that holds the pointer still exists.
    delete gLobby->mGlobals;
    delete gLobby;
    gLobby = nullptr;
    UserInfo()->mCurrentSlot = kGameUserNone;
    gModBkwIslands = 0;
    gBkwFlightIsland = nullptr;
    RootsTest::TearDown();
  }
  // Constructing an island puts it into the screen's list, so most callers can drop the returned
  // pointer. The heading is in degrees and the height becomes the y of the position.
  static CLBIsland* Island(CLBScreenComponentIslands& screen, int order, const char* name, float x, float z,
                           float heading = 0, float height = 0) {
    return new CLBIsland(&screen, order, name, "data:lobby:none", "isle", "gate", heading, s3DPoint{x, height, z},
                         u"Shown", nullptr, nullptr, nullptr);
  }
  static std::vector<std::string> Names(const CLBScreenComponentIslands& screen) {
    std::vector<std::string> out;
    for (int i = 0; i < screen.IslandCount(); ++i) out.emplace_back(screen.IslandAt(i)->Name());
    return out;
  }
  CRain rain_;
  CRain* savedRain_ = nullptr;
};

TEST_F(LobbyIslands, IslandsSortByOrderAndTheLaterOfEqualsSitsFirst) {
  TickingIslands screen;
  Island(screen, 2, "a", 0, 0);
  Island(screen, 1, "b", 0, 0);
  Island(screen, 2, "c", 0, 0);
  Island(screen, 0, "d", 0, 0);
  CLBIsland* e = Island(screen, 1, "e", 0, 0);
  // Order decides first, then the latest arrival: c (2) went in ahead of a (2), and e (1) ahead of
  // b (1).
  EXPECT_EQ(Names(screen), (std::vector<std::string>{"d", "e", "b", "c", "a"}));
  // The last island is the one created most recently, not the tail of the sorted list, which is a.
  // Deleting it leaves null; there is no fall back to an earlier one.
  EXPECT_EQ(screen.LastIsland(), e);
  delete e;  // leaves the list
  EXPECT_EQ(Names(screen), (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_EQ(screen.LastIsland(), nullptr);
  // The heading is kept in radians; the island stands on the sea, its height only in its position.
  CLBIsland* high = Island(screen, 5, "high", 10, 20, 90, 20);
  EXPECT_NEAR(high->mHeading, 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(high->mPosition.y, 20);
  EXPECT_EQ(high->mSoundCategory, -1);  // no sound resource: silent, and starting it plays nothing
  high->StartLoopingSounds();
  EXPECT_EQ(high->mMusicHandle, 0);
  screen.DeleteIslandListEntries();
  EXPECT_EQ(screen.IslandCount(), 0);
}

TEST_F(LobbyIslands, AnglesWrapAndRainFollowsTheMeanDistance) {
  const struct {
    float in, out;
  } angles[] = {{0, 0}, {kLobbyTwoPi, 0}, {-0.5f, kLobbyTwoPi - 0.5f}, {7, 7 - kLobbyTwoPi}, {-13, -13 + 3 * kLobbyTwoPi}};
  // A full turn gives 0, so the range is open at the top. -13 needs three turns added: -13 + 18.85
  // = 5.85.
  for (const auto& a : angles) EXPECT_NEAR(LobbyWrapAngle(a.in), a.out, 1e-5f) << a.in;
  // Angles too large for a subtracted turn to change them wrap at once, into [0, 2 pi).
  for (const float huge : {1e12f, -1e12f, 3.0e38f, -1e-30f}) {
    // Floats near 1e12 lie 65536 apart, so taking 6.28 away changes nothing and a subtracting loop
    // would never end. The tiny -1e-30 is the opposite trap: adding a turn rounds to exactly one
    // turn, which still has to come out as 0.
    const float wrapped = LobbyWrapAngle(huge);
    EXPECT_GE(wrapped, 0.0f) << huge;
    EXPECT_LT(wrapped, kLobbyTwoPi) << huge;
    EXPECT_NEAR(wrapped, std::fmod(std::fmod(huge, kLobbyTwoPi) + kLobbyTwoPi, kLobbyTwoPi), 1e-4f) << huge;
  }
  // 1e17 / m^4: 10 (m = 1e4) none, 160 (m = 5000) truncated, over 400 capped, and no distance at all.
  const struct {
    // The last two means are worked back from the quotients 19.9 and 20.5 to bracket the lower
    // cutoff: the first gives no rain at all, not 19 drops, and the second gives 20.
    double mean;
    int32_t drops;
  } rain[] = {{1e4, 0}, {5000, 160}, {100, 400}, {0, 400}, {std::pow(1e17 / 19.9, 0.25), 0},
              {std::pow(1e17 / 20.5, 0.25), 20}};
  for (const auto& r : rain) EXPECT_EQ(LobbyRainDrops(r.mean), r.drops) << r.mean;
}

TEST_F(LobbyIslands, WeatherStepsFromAFixedSeed) {
  const struct {
    uint32_t seed;
    int32_t mask;
    // The seed left behind shows how many random draws were made. From 0 with mask 0 it is one
    // step, 0 x 1664525 + 1013904223. From 10 it is two, 1030549473 and then 797165516, modulo
    // 2^32.
    uint32_t after;
    bool bolt;
    s3DPoint from, to;
    int32_t ambient;
  } cases[] = {
      {0, 0, 1013904223u, false, {}, {}, 0},
      {90, 0, 1897970844u, false, {}, {}, 3},
      {42, 0, 378494188u, false, {}, {}, 4},
      {10, 0, 797165516u, false, {}, {}, 5},
      {0, 1, 2670642822u, true, {64.856117f, 0, 478.53967f}, {61.426765f, 500, 477.81348f}, 0},
      {2, 3, 503495672u, true, {143.34175f, 0, 532.94092f}, {133.98978f, 500, 525.58014f}, 0},
      {7, 1, 2630631676u, false, {}, {}, 4},
      {0, 2, 0, false, {}, {}, 0},  // an even mask never strikes
  };
  for (const auto& c : cases) {
    const LobbyWeatherStep step = LobbyWeather(c.seed, c.mask, 100, 500);
    // The 0 in the mask 2 row is only a filler, so the seed is not compared there.
    if (c.mask != 2) {
      EXPECT_EQ(step.seed, c.after) << c.seed << " " << c.mask;
    }
    EXPECT_EQ(step.bolt, c.bolt) << c.seed << " " << c.mask;
    EXPECT_EQ(step.ambientEvent, c.ambient) << c.seed << " " << c.mask;
    // Without a strike the table holds no end points to compare.
    if (!c.bolt) continue;
    EXPECT_NEAR(step.boltFrom.x, c.from.x, 1e-3f);
    EXPECT_NEAR(step.boltFrom.z, c.from.z, 1e-3f);
    EXPECT_FLOAT_EQ(step.boltFrom.y, 0);
    EXPECT_NEAR(step.boltTo.x, c.to.x, 1e-3f);
    EXPECT_NEAR(step.boltTo.z, c.to.z, 1e-3f);
    EXPECT_FLOAT_EQ(step.boltTo.y, 500);
  }
  // One seed could miss a strike by chance, so the even mask is tried over 2000 of them.
  for (uint32_t seed = 0; seed < 2000; ++seed) ASSERT_FALSE(LobbyWeather(seed, 2, 0, 0).bolt) << seed;
}

TEST_F(LobbyIslands, NobodyLoggedInTheCameraDriftsAndLooksAtTheNearestFirstRingIsland) {
  TickingIslands empty;
  const uint32_t seed = gLobby->mSeed;
  // 33 is a marker that a weather step would overwrite; the unchanged seed below shows that no
  // random number was drawn either.
  rain_.SetRaindrops(33);
  empty.Tick();
  EXPECT_FLOAT_EQ(empty.mLookAtTarget.x, 500);
  EXPECT_FLOAT_EQ(empty.mLookAtTarget.y, 10);
  EXPECT_FLOAT_EQ(empty.mLookAtTarget.z, 500);
  EXPECT_EQ(empty.mCurrentIsland, nullptr);
  EXPECT_EQ(rain_.md_Drops, 33);  // no weather without islands
  EXPECT_EQ(gLobby->mSeed, seed);
  EXPECT_FLOAT_EQ(gLobbyView->mCamera.x, empty.mCameraDrifter.position.x);

  // With the ring switch on, a second-ring island right under the camera is never the one looked
  // at, and its rain does not count.
  for (uint8_t ring : {0, 1}) {
    gModBkwIslands = ring;
    TickingIslands screen;
    // Logged out, the view follows the drifter, so both positions start 50 above the water island.
    // Jungle is about 424 away on the ground, which makes water the nearest unless its ring rules
    // it out.
    screen.mCameraPosition = screen.mCameraDrifter.position = {100, 50, 100};
    CLBIsland* water = Island(screen, 5, "Water", 100, 100);
    CLBIsland* jungle = Island(screen, 0, "jungle", 400, 400);
    water->mRainy = 1;
    // Starting from type 0 makes the check for kind 1 prove that the tick sets it, even when no
    // drops fall.
    rain_.SetRainType(0);
    screen.Tick();
    EXPECT_EQ(screen.mCurrentIsland, ring ? jungle : water) << int(ring);
    EXPECT_EQ(rain_.md_Drops, ring ? 0 : 400) << int(ring);
    EXPECT_EQ(rain_.md_Kind, 1u);
  }
}

TEST_F(LobbyIslands, TheLoggedInCameraAsATable) {
  UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
  const float heading = 30;  // degrees
  // The orbit angle that faces the gate lies opposite the heading: 30 + 180 = 210 degrees, about
  // 3.665 radians.
  const float f = LobbyWrapAngle(heading * 0.017453292f + kLobbyPi);
  const float d = 0.05f;     // the turn step at a frame step of 1
  const struct {
    const char* name;
    // State 0 circles the island, 1 turns towards the gate angle, and 2 flies in along it.
    int zoom;
    // Circling adds the spin speed of 0.1 per step: two pi - 0.05 becomes 0.05 after the wrap.
    // Turning moves by d until the angle is within about half a step of f; that tick changes the
    // state and leaves the angle alone.
    float angle, radius, spinRadius;
    // Entering needs both a radius under 8 and a fade level that has reached 0x10000; at 0x8000
    // the camera is close enough but the screen must still wait.
    int32_t fadeLevel;
    int zoomAfter;
    // Flying in puts the angle straight on f and shrinks the radius by 7 percent: 40 becomes 37.2.
    float angleAfter, radiusAfter;
    // The target is 16.16 fixed point and grows as the radius nears 8: at 37.2 it is (1 - 29.2 /
    // 32) x 65536, about 5734. Below 8 it stays at 0x10000 instead of passing it. A spin radius of
    // 8 would make the divisor 0, so 1 is used.
    int32_t fadeTarget;
    int entered;
  } cases[] = {
      {"circling wraps", 0, kLobbyTwoPi - 0.05f, 0, 40, 0, 0, 0.05f, 40, 0, 0},
      {"turning the short way down", 1, f + 1.0f, 40, 40, 0, 1, f + 1.0f - d, 40, 0, 0},
      {"turning the short way up", 1, f - 1.0f, 40, 40, 0, 1, f - 1.0f + d + kLobbyTwoPi, 40, 0, 0},
      {"facing the gate", 1, f + d / 2 - 0.001f, 40, 40, 0, 2, f + d / 2 - 0.001f, 40, 0, 0},
      {"flying in", 2, 0, 40, 40, 0, 2, f, 37.2f, static_cast<int32_t>((1 - (37.2f - 8) / 32) * 65536), 0},
      {"radius 8 divides by 1", 2, 0, 9, 8, 0, 2, f, 8.37f, static_cast<int32_t>((1 - (8.37f - 8)) * 65536), 0},
      {"in but not yet dark", 2, 0, 8, 40, 0x8000, 2, f, 7.44f, 0x10000, 0},
      {"in and dark", 2, 0, 8, 40, 0x10000, 2, f, 7.44f, 0x10000, 1},
  };
  for (const auto& c : cases) {
    gLobby->mGlobals->mSpinRadius = c.spinRadius;
    TickingIslands screen;
    screen.mCurrentIsland = Island(screen, 0, "jungle", 100, 200, heading, 20);
    screen.mZoomState = c.zoom;
    screen.mAngle = c.angle;
    screen.mOrbitRadius = c.radius;
    screen.mVerticalOffset = 12;
    gLobbyView->mFadeLevel = c.fadeLevel;
    screen.Tick();
    EXPECT_EQ(screen.mZoomState, c.zoomAfter) << c.name;
    // Both sides are wrapped because the row turning up expects f - 0.95 plus a whole turn, which
    // is beyond two pi.
    EXPECT_NEAR(LobbyWrapAngle(screen.mAngle), LobbyWrapAngle(c.angleAfter), 1e-4f) << c.name;
    EXPECT_NEAR(screen.mOrbitRadius, c.radiusAfter, 1e-3f) << c.name;
    EXPECT_NEAR(gLobbyView->mFadeTarget, c.fadeTarget, 1) << c.name;
    EXPECT_EQ(screen.entered, c.entered) << c.name;
    // The camera looks at the island's height and orbits above it.
    EXPECT_FLOAT_EQ(screen.mLookAtTarget.y, 20) << c.name;
  }
}

TEST_F(LobbyIslands, TurningWrapsAndStaysInItsRing) {
  TickingIslands screen;
  CLBIsland* a = Island(screen, 0, "jungle", 0, 0);
  CLBIsland* b = Island(screen, 1, "space", 0, 0);
  CLBIsland* w = Island(screen, 5, "water", 0, 0);
  CLBIsland* c = Island(screen, 6, "fantasy", 0, 0);
  const struct {
    // With the switch at 1, a step from b passes over w and lands on c, and w comes back to
    // itself. With no current island, forward starts at the first and backward at the last.
    uint8_t ring;
    CLBIsland* from;
    int direction;
    CLBIsland* to;
  } cases[] = {
      {0, nullptr, 1, a}, {0, nullptr, 0, c}, {0, c, 1, a}, {0, a, 0, c}, {0, a, 1, b},
      {1, b, 1, c},       {1, c, 1, a},       {1, a, 0, c}, {1, w, 1, w},  // alone in its ring
  };
  for (const auto& t : cases) {
    gModBkwIslands = t.ring;
    screen.mCurrentIsland = t.from;
    // Starting in the turning state shows that changing islands drops an approach to the gate and
    // returns to circling, even when the island stays the same.
    screen.mZoomState = 1;
    screen.GotoIsland(t.direction);
    EXPECT_EQ(screen.mCurrentIsland, t.to) << int(t.ring) << " " << (t.from ? t.from->Name() : "none");
    EXPECT_EQ(screen.mZoomState, 0);
  }
}

}  // namespace
