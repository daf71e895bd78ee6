// The online globe: its arithmetic as tables (the ray against the globe, the hovered flag, the
// pushes at the screen's edges and in drag mode, the damping steps, the pitch limit, the flags'
// sizes and meshes), and the download and publish globes in a lobby: the flags a city list makes,
// the overlay naming the hovered city, the press that chooses it, zooming and the way back.
#include "game/lobby/lobby_globe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/display.h"
#include "game/economy/clock.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/online/online_city_panels.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "tests/game/lobby/lobby_online_fixture.h"
#include "tests/game/lobby/text_probe.h"

namespace {

TEST(GlobeArithmetic, ARayMeetsTheGlobeAtItsNearSideOrFromInsideAtItsFarSide) {
  const struct {
    s3DPoint camera, direction;
    float distance;  // -1: a miss
  } cases[] = {
      {{300, 0, 0}, {-1, 0, 0}, 184},        // t 300, s 116: the near side
      {{0, 0, 0}, {1, 0, 0}, 116},            // from the centre: t - s < 0 so t + s
      {{300, 0, 0}, {1, 0, 0}, -1},           // facing away: both meetings behind
      {{300, 200, 0}, {-1, 0, 0}, -1},        // passes 200 above the centre
      {{300, 115.9f, 0}, {-1, 0, 0}, -2},     // grazes: a hit near 300
      {{116, 0, 0}, {-1, 0, 0}, 232},         // on the surface: t - s is 0, so t + s
  };
  for (const auto& c : cases) {
    const float d = GlobeHitDistance(c.camera, c.direction);
    if (c.distance == -2) {
      EXPECT_NEAR(d, 300, 6) << c.camera.y;
    } else {
      EXPECT_NEAR(d, c.distance, 1e-3f) << c.camera.x << "," << c.camera.y << " " << c.direction.x;
    }
  }
}

TEST(GlobeArithmetic, TheNearestFlagWithinTenWinsAndTheEarlierOnTies) {
  const s3DPoint hit{116, 0, 0};
  const struct {
    std::vector<s3DPoint> flags;
    int hovered;
  } cases[] = {
      {{}, -1},
      {{{116, 10, 0}}, -1},                            // squared distance 100: not below
      {{{116, 9.9f, 0}}, 0},
      {{{116, 5, 0}, {116, 2, 0}, {116, 3, 0}}, 1},
      {{{116, 0, 3}, {116, 3, 0}}, 0},                 // a tie: the earlier
      {{{116, 0, -3}, {116, 0, 3}, {116, 1, 0}}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobeNearestFlag(c.flags, hit), c.hovered) << c.flags.size();
}

TEST(GlobeArithmetic, PushesAtTheEdgesAndInDragMode) {
  const float g = 0.4f, w = 2048, h = 1536;
  const struct {
    float x, y;
    bool drag, button;
    float px, py;
  } cases[] = {
      {0, 0, false, false, -0.5f * g, 0.5f * g},
      {w, h, false, false, 0.5f * g, -0.5f * g},
      {w / 2, h / 2, false, false, 0, 0},
      {-50, h / 2, false, false, -0.5f * g, 0},  // held within the screen
      {w / 2, h / 2, true, true, 0, 0},
      {w, 0, true, true, g, g},
      {w, 0, true, false, 0, 0},                 // drag mode needs the button
      {0, h, true, true, -g, -g},
  };
  for (const auto& c : cases) {
    float px = 9, py = 9;
    GlobePush(c.x, c.y, w, h, c.drag, c.button, g, &px, &py);
    EXPECT_NEAR(px, c.px, 1e-4f) << c.x << "," << c.y << " drag " << c.drag;
    EXPECT_NEAR(py, c.py, 1e-4f) << c.x << "," << c.y << " drag " << c.drag;
  }
}

TEST(GlobeArithmetic, DampingStepsPitchAndFlags) {
  GlobeSpinPace pace;
  EXPECT_DOUBLE_EQ(pace.Steps(1000000), 1);        // the first tick
  EXPECT_DOUBLE_EQ(pace.Steps(1015500), 0.5);      // half a 31 ms step
  EXPECT_DOUBLE_EQ(pace.Steps(1015500 + 250001), 1);  // more than 0.25 s: one step exactly
  EXPECT_DOUBLE_EQ(pace.Steps(1000), 1);           // the clock went back
  EXPECT_DOUBLE_EQ(pace.Steps(1000 + 62000), 2);

  float k = 0, e = 0;
  GlobeDamping(0.5f, 1, &k, &e);
  EXPECT_FLOAT_EQ(k, 0.5f);
  EXPECT_FLOAT_EQ(e, 1.0f);  // (1 - 0.5) 0.5 / (0.5 x 0.5)
  GlobeDamping(0.5f, 2, &k, &e);
  EXPECT_FLOAT_EQ(k, 0.25f);
  EXPECT_FLOAT_EQ(e, 3.0f);
  GlobeDamping(1.0f, 1, &k, &e);
  EXPECT_FLOAT_EQ(e, 0.0f);

  const struct {
    float pitch, speed, heldPitch, heldSpeed;
  } pitches[] = {{1.6f, 2, 1.5f, 0}, {-2, -1, -1.5f, 0}, {1.4f, 2, 1.4f, 2}, {1.5f, 1, 1.5f, 1}};
  for (const auto& p : pitches) {
    float pitch = p.pitch, speed = p.speed;
    GlobeHoldPitch(1.5f, &pitch, &speed);
    EXPECT_FLOAT_EQ(pitch, p.heldPitch);
    EXPECT_FLOAT_EQ(speed, p.heldSpeed);
  }

  const struct {
    int32_t parks;
    float size;
  } sizes[] = {{0, 0.05f}, {60, 0.05f}, {100, 0.07f}, {160, 0.1f}, {5000, 0.1f}};
  for (const auto& s : sizes) EXPECT_FLOAT_EQ(GlobeFlagSize(s.parks), s.size) << s.parks;
  EXPECT_STREQ(GlobeFlagMesh(u"North Pole"), "wendmoor");
  EXPECT_STREQ(GlobeFlagMesh(u"nORTH pOLE"), "wendmoor");
  EXPECT_STREQ(GlobeFlagMesh(u"North Poles"), "hpin");
  EXPECT_STREQ(GlobeFlagMesh(u"North"), "hpin");
  EXPECT_STREQ(GlobeFlagMesh(u"Rivermouth"), "hpin");
}

// A lobby over the kit's globe models, with a player logged in to the online service.
class LobbyGlobes : public online_test::LobbyOnlineTest {
 protected:
  static CFSOnlineCity* City(int32_t id, const char16_t* name, int32_t parks, s3DPoint at, int32_t special = 0,
                             int32_t capacity = 100) {
    auto* city = new CFSOnlineCity;
    city->id = id;
    city->name = name;
    city->nameText = city->name.m_text;
    city->parks = parks;
    city->x = at.x;
    city->y = at.y;
    city->z = at.z;
    city->special = special;
    city->capacity = capacity;
    return city;
  }
  // The city list's answer, as the online system hands it over.
  void Answer(int32_t status) {
    std::vector<CFSOnlineCity*> cities = {
        City(1, u"Rivermouth", 3, {117.16f, 0, 0}), City(2, u"NORTH POLE", 200, {0, 117.16f, 0}),
        City(3, u"Empty", 0, {0, 0, 117.16f}),   City(4, u"Special", 5, {-117.16f, 0, 0}, 1),
        City(5, u"Full", 10, {0, -117.16f, 0}, 0, 10)};
    PostGetCityListCallbackFunction(status, globe_, &cities);
    for (CFSOnlineCity* city : cities) delete city;
  }
  static std::vector<int32_t> FlagCities(const CLBScreenComponentOnlineGlobe* globe) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < globe->FlagCount(); ++i) ids.push_back(globe->FlagAt(i)->mCity.id);
    return ids;
  }
  CLBScreenComponentOnlineGlobe* globe_ = nullptr;
};

TEST_F(LobbyGlobes, TheDownloadGlobeFlagsCitiesWithParksAndAPressOnOneShowsItsIslands) {
  CLBScreenComponentDownloadGlobe* globe = gLobbyScreens->mDownloadGlobe;
  gLobbyScreens->mThemeIslands->Hide();
  globe->Show();
  globe_ = globe;
  ASSERT_TRUE(globe->IsVisible());
  EXPECT_NE(gUISatelliteParent, nullptr);
  EXPECT_NE(gCityInfoOverlay, nullptr);
  EXPECT_NE(gei_Display.md_Flags & kDisplayGlobe, 0u);
  EXPECT_FLOAT_EQ(gLobbyView->mFov, 60);
  EXPECT_EQ(globe->mCitiesCreated, 0);
  Answer(0);
  EXPECT_EQ(globe->mCitiesCreated, 1);
  EXPECT_EQ(FlagCities(globe), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_STREQ(globe->FlagAt(1)->mMesh->mMeshName.m_text, "wendmoor");
  EXPECT_STREQ(globe->FlagAt(0)->mMesh->mMeshName.m_text, "hpin");
  EXPECT_FLOAT_EQ(globe->FlagAt(1)->mSize, 0.1f);

  // The camera looks at the globe from +x: the screen's centre points at Rivermouth.
  gLobby->mPointerX = 1024;
  gLobby->mPointerY = 768;
  for (int i = 0; i < 3; ++i) gLobby->Tick();
  ASSERT_NE(globe->mHoveredFlag, nullptr);
  EXPECT_EQ(globe->mHoveredFlag->mCity.id, 1);
  EXPECT_EQ(CityInfoOverlayCityId(), 1);
  // Off the globe: nothing hovered, and the overlay empties.
  gLobby->mPointerX = 1024;
  gLobby->mPointerY = 20;
  gLobby->Tick();
  EXPECT_EQ(globe->mHoveredFlag, nullptr);
  EXPECT_EQ(CityInfoOverlayCityId(), -1);

  // Zoom on the second button; the satellites make way.
  globe->WindowMessagesFn(kGlobeClick, 2, 0);
  EXPECT_EQ(globe->mZoomed, 1);
  EXPECT_FLOAT_EQ(globe->mGains[0], 0.2f);
  globe->WindowMessagesFn(kGlobeClick, 2, 0);
  EXPECT_EQ(globe->mZoomed, 0);
  globe->WindowMessagesFn(kGlobeKeyPressed, kLobbyKeyRight, 0);
  EXPECT_FLOAT_EQ(globe->mYawSpeed, 0.15f);
  globe->mYawSpeed = 0;

  // A press with nothing hovered chooses nothing; over Rivermouth it goes to its islands.
  globe->WindowMessagesFn(kGlobePress, 0, 0);
  EXPECT_TRUE(globe->IsVisible());
  gLobby->mPointerY = 768;
  gLobby->Tick();
  globe->WindowMessagesFn(kGlobePress, 0, 0);
  EXPECT_FALSE(globe->IsVisible());
  EXPECT_EQ(gOnlineParkSelection.id, 1);
  EXPECT_EQ(std::u16string(gOnlineParkSelection.nameText), u"Rivermouth");
  EXPECT_TRUE(gLobbyScreens->mOnlineIslands->IsVisible());
  EXPECT_EQ(gei_Display.md_Flags & kDisplayGlobe, 0u);
  EXPECT_EQ(gCityInfoOverlay, nullptr);
  EXPECT_EQ(gUISatelliteParent, nullptr);
  gLobbyScreens->mOnlineIslands->Hide();
}

TEST_F(LobbyGlobes, ThePublishGlobeSkipsSpecialAndFullCitiesAndAFailedListStepsBack) {
  CLBScreenComponentPublishGlobe* globe = gLobbyScreens->mPublishGlobe;
  gLobbyScreens->mThemeIslands->Hide();
  globe->Show();
  globe_ = globe;
  Answer(0);
  EXPECT_EQ(FlagCities(globe), (std::vector<int32_t>{1, 3})) << "North Pole is full, 200 parks in room for 100";
  globe->Hide();
  EXPECT_EQ(globe->FlagCount(), 0);

  // The download globe gives up for the theme islands; the publish globe goes back to the player's
  // own world.
  globe_ = gLobbyScreens->mDownloadGlobe;
  gLobbyScreens->mDownloadGlobe->Show();
  Answer(1);
  EXPECT_FALSE(gLobbyScreens->mDownloadGlobe->IsVisible());
  EXPECT_TRUE(gLobbyScreens->mThemeIslands->IsVisible());
  gLobbyScreens->mThemeIslands->Hide();
  globe->Show();
  globe_ = globe;
  Answer(1);
  EXPECT_FALSE(globe->IsVisible());
  EXPECT_TRUE(gLobbyScreens->mThemeIslands->IsVisible());
  EXPECT_EQ(gLobby->mState, kLobbyPlay);
}

TEST_F(LobbyGlobes, TheOverlayNamesTheCityOnceAndEmptiesForNone) {
  CreateOnlineCityInfoOverlay();
  ASSERT_NE(gCityInfoOverlay, nullptr);
  online_test::TextProbe* name = online_test::Probe(gCityInfoOverlay->GetWindow(kCityInfoNameId));
  online_test::TextProbe* count = online_test::Probe(gCityInfoOverlay->GetWindow(kCityInfoCountId));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(count, nullptr);
  CFSOnlineCity* city = City(7, u"Rivermouth", 3, {0, 0, 0});
  UpdateOnlineCityInfoOverlay(city);
  EXPECT_EQ(CityInfoOverlayCityId(), 7);
  EXPECT_EQ(name->text, u"Rivermouth");
  // The same city again changes nothing.
  name->text = u"kept";
  UpdateOnlineCityInfoOverlay(city);
  EXPECT_EQ(name->text, u"kept");
  UpdateOnlineCityInfoOverlay(nullptr);
  EXPECT_EQ(name->text, u"");
  EXPECT_EQ(count->text, u"");
  RemoveOnlineCityInfoOverlay();
  UI_DispatchMessages(64);
  EXPECT_EQ(gCityInfoOverlay, nullptr);
  delete city;
}

}  // namespace
