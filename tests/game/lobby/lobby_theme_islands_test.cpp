// The theme islands over a kit game folder and the real lobby: one island per theme that has a
// descriptor, choosing with park keys (compared, not spent), easy games, cancelling, the island
// last entered, the signs, and the sibling ring's switches.
#include "game/lobby/lobby_theme_islands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_system.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_all_kids.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "host/content_overlays.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"

namespace {

class ThemeIslands : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gModBkwIslands = 0;
    gLobbyIslandTheme = "";
    gGame.themeNames.RemoveAll();
    UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    gSelectedObject = 0;
  }
  void TearDown() override {
    HideMainMenu();
    if (gLobby) {
      gLobby->Close();
      delete gLobby;
      gLobby = nullptr;
    }
    if (gUIRootWindow) {
      UI_CloseSystem();
      UI_SetClockTickFunction(nullptr);
    }
    gGame.themeNames.RemoveAll();
    gGame.currentTheme = -1;
    gGame.currentThemeName.clear();
    UserInfo()->mCurrentSlot = kGameUserNone;
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    gModBkwIslands = 0;
    gLobbyIslandTheme = "";
    RootsTest::TearDown();
  }
  // Themes with a descriptor (order, key cost; a negative cost: no "global.sam"), and "hallow"
  // listed without one. The lobby then starts with a player logged in.
  CLBScreenComponentThemeIslands* Start(const std::vector<std::tuple<std::string, int, int>>& themes) {
    kvl::kit::GameData data;
    std::vector<std::pair<std::string, kvl::kit::ThemeDescriptor>> descriptors;
    for (const auto& [name, order, cost] : themes) {
      kvl::kit::ThemeDescriptor d;
      d.Island(order, "data\\lobby\\" + name, name + "_isle", name + "_gate", "Shown " + name, 0, 2);
      descriptors.emplace_back(name, d);
      if (cost >= 0) {
        kvl::kit::GlobalParkValues values;
        values.costToEnter = cost;
        data.Put("data:levels:" + name + ":global.sam", kvl::kit::GlobalSam(values));
      }
      gGame.AddThemeName(name.c_str());
    }
    gGame.AddThemeName("hallow");
    kvl::kit::AddLobby(data, kvl::kit::StandardLobby(), descriptors);
    data.WriteGameFolder(game());
    gLobby = new CLBLobby;
    gLobby->Init();
    return gLobbyScreens->mThemeIslands;
  }
  static CLBIsland* Named(CLBScreenComponentThemeIslands* screen, const char* name) {
    for (int i = 0; i < screen->IslandCount(); ++i)
      if (std::string(screen->IslandAt(i)->Name()) == name) return screen->IslandAt(i);
    return nullptr;
  }
  // 1 while the lobby's main menu is up.
  static int MenusOpened() { return MainMenuUp() && MainMenuWindow()->mHandler == &MainLobbyMenuCB ? 1 : 0; }
};

TEST_F(ThemeIslands, OneIslandPerDescribedThemeAndChoosingComparesTheKeys) {
  CLBScreenComponentThemeIslands* screen = Start({{"jungle", 0, 0}, {"space", 1, 3}, {"fantasy", 2, -1}});
  ASSERT_EQ(screen->IslandCount(), 3);  // "hallow" has no descriptor
  EXPECT_TRUE(screen->IsVisible());
  EXPECT_STREQ(screen->mCurrentIsland->Name(), "jungle");  // the first in the list, by order
  const struct {
    const char* island;
    int32_t keys;
    bool easy;
    int zoom;
  } cases[] = {
      {"space", 3, false, 1},  {"space", 2, false, 0}, {"jungle", 0, false, 1},
      {"fantasy", 9, false, 0},  // no master-save data for it
      {"fantasy", 0, true, 1},  {"space", 0, true, 1},
  };
  for (const auto& c : cases) {
    CGameType::Instance().SetGameType(c.easy ? kGameTypeEasy : kGameTypeNormal);
    MasterSave()->mExtraKeys = c.keys;
    screen->mZoomState = 0;
    screen->mCurrentIsland = Named(screen, c.island);
    screen->WindowMessagesFn(kLobbyKeyReleased, kLobbyKeyReturn, 0);
    EXPECT_EQ(screen->mZoomState, c.zoom) << c.island << " " << c.keys << " " << c.easy;
    EXPECT_EQ(MasterSave()->HowManyKeys(), c.keys) << "the keys are never spent";
  }
  // Nobody logged in: nothing is chosen.
  CGameType::Instance().SetGameType(kGameTypeNormal);
  UserInfo()->mCurrentSlot = kGameUserNone;
  screen->mZoomState = 0;
  screen->WindowMessagesFn(kLobbyButtonPressed, 0, 0);
  EXPECT_EQ(screen->mZoomState, 0);
}

TEST_F(ThemeIslands, EasyGamesNeitherTurnNorSwitchRingsAndEscapeCancelsOnlyAChoice) {
  gModBkwIslands = 1;
  CLBScreenComponentThemeIslands* screen = Start({{"jungle", 0, 0}, {"space", 1, 0}, {"water", 0, 0}});
  CLBIsland* first = screen->mCurrentIsland;
  CGameType::Instance().SetGameType(kGameTypeEasy);
  for (int key : {kLobbyKeyLeft, kLobbyKeyRight, kLobbyKeyTab}) screen->WindowMessagesFn(kLobbyKeyReleased, key, 0);
  screen->WindowMessagesFn(kLobbyButtonPressed, 1, 0);
  EXPECT_EQ(screen->mCurrentIsland, first);
  CGameType::Instance().SetGameType(kGameTypeNormal);

  const struct {
    int zoom, result;
  } cases[] = {{1, 1}, {2, 1}, {0, 0}};
  for (const auto& c : cases) {
    screen->mZoomState = c.zoom;
    EXPECT_EQ(screen->ProcessCancel(), c.result) << c.zoom;
    EXPECT_EQ(screen->mZoomState, 0) << c.zoom;
  }
  // Through the screen system: in the flight no menu, circling the lobby menu.
  if (!gUIRootWindow) UI_InitSystem(128, 2048, 0);  // the menu's windows
  screen->mZoomState = 2;
  gLobbyScreens->WindowMessagesFn(kLobbyKeyReleased, kEscapeKey, 0);
  EXPECT_EQ(MenusOpened(), 0);
  gLobbyScreens->WindowMessagesFn(kLobbyKeyReleased, kEscapeKey, 0);
  EXPECT_EQ(MenusOpened(), 1);
}

TEST_F(ThemeIslands, TheIslandLastEnteredIsCurrentAgainAndTheLastOfEqualNamesWins) {
  CLBScreenComponentThemeIslands* screen = Start({{"jungle", 0, 0}, {"space", 1, 0}});
  screen->mCurrentIsland = Named(screen, "space");
  screen->EnterCurrentIsland();
  EXPECT_EQ(gLobby->mState, kLobbyPlay);
  EXPECT_STREQ(gLobbyIslandTheme.m_text, "space");
  EXPECT_EQ(gGame.GetCurrentThemeName(), "space");

  // A second island whose name differs only in case sits first (equal order); the later one in the
  // list is the match that stands.
  screen->ParseThemeDescriptor("JUNGLE", nullptr, -1, nullptr, nullptr);
  ASSERT_STREQ(screen->IslandAt(0)->Name(), "JUNGLE");
  gLobbyIslandTheme = "Jungle";
  screen->ResetCurrentIsland(0);
  EXPECT_EQ(screen->mCurrentIsland, screen->IslandAt(1));
  screen->ResetCurrentIsland(1);
  EXPECT_EQ(screen->mCurrentIsland, screen->IslandAt(0));
  EXPECT_EQ(gLobbyIslandTheme.Length(), 0u);
}

TEST_F(ThemeIslands, SignsShowTheSavedParkNameOrTheGateNames) {
  CLBScreenComponentThemeIslands* screen = Start({{"jungle", 0, 0}, {"fantasy", 1, -1}});
  CFSGlobalParkData* jungle = MasterSave()->GetInfoOn("jungle");
  ASSERT_NE(jungle, nullptr);
  jungle->SetSignNameA(u"Kit");
  jungle->SetSignNameB(u"Park");
  screen->UpdateSigns();
  std::vector<std::string> signs;
  auto narrow = [](const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
  };
  for (int32_t i = 0; i < screen->IslandCount(); ++i)
    for (CLBMeshInstance* mesh : {screen->IslandAt(i)->mIslandMesh, screen->IslandAt(i)->mGateMesh})
      if (mesh) signs.push_back(std::string(mesh->mMeshName.m_text ? mesh->mMeshName.m_text : "") + " " + narrow(mesh->mSignA) + "|" + narrow(mesh->mSignB));
  // Both models of each island; fantasy has no master-save data, so its gate names stand.
  EXPECT_EQ(signs, (std::vector<std::string>{"jungle_isle Kit|Park", "jungle_gate Kit|Park", "fantasy_isle |",
                                             "fantasy_gate |"}));
}

TEST_F(ThemeIslands, RingSwitchesFlyBetweenTheRingsAndComeBack) {
  gModBkwIslands = 1;
  CLBScreenComponentThemeIslands* screen = Start({{"jungle", 0, 0}, {"space", 1, 0}, {"water", 0, 0}, {"arabian", 0, 0}});
  CLBIsland* jungle = Named(screen, "jungle");
  CLBIsland* arabian = Named(screen, "arabian");
  ASSERT_EQ(screen->mCurrentIsland, jungle);
  screen->GotoNextIsland();
  screen->GotoNextIsland();  // space, then round to jungle: the second ring is skipped
  EXPECT_EQ(screen->mCurrentIsland, jungle);
  screen->GotoNextIsland();
  CLBIsland* space = screen->mCurrentIsland;
  screen->WindowMessagesFn(kLobbyKeyReleased, kLobbyKeyTab, 0);
  EXPECT_EQ(screen->mCurrentIsland, arabian);  // the first of the second ring in list order
  EXPECT_EQ(gBkwFlightIsland, arabian);
  EXPECT_EQ(gBkwFlight.count, 2);
  EXPECT_GE(gBkwFlight.waypoints[0].y, 60);
  screen->WindowMessagesFn(kLobbyButtonPressed, 1, 0);
  EXPECT_EQ(screen->mCurrentIsland, space);  // the island last current in the first ring
  EXPECT_EQ(gBkwRingLast[1], arabian);

  // Without a second-ring island Tab does nothing.
  gLobby->Close();
  delete gLobby;
  gLobby = nullptr;
  gGame.themeNames.RemoveAll();
  screen = Start({{"jungle", 0, 0}, {"space", 1, 0}});
  CLBIsland* before = screen->mCurrentIsland;
  screen->WindowMessagesFn(kLobbyKeyReleased, kLobbyKeyTab, 0);
  EXPECT_EQ(screen->mCurrentIsland, before);
  EXPECT_EQ(gBkwRingHint, nullptr);
}

}  // namespace
