// A lobby for the online screens' tests: the kit's globe and island models, the jungle and space
// themes with their descriptors, the online panels' interface texts, and a player logged in to
// the online service whose lists the test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "game/economy/clock.h"
#include "game/game_text.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "tests/game/online/online_fixture.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/lobby_texts.h"

namespace online_test {

class LobbyOnlineClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};
inline LobbyOnlineClock gLobbyOnlineClock;

class LobbyOnlineTest : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gGame.themeNames.RemoveAll();
    UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    UI_SetClockTickFunction(&gLobbyOnlineClock);
    UI_InitSystem(128, 2048, 0);
    // The kit's game, for its language's text tables and fonts.
    kvl::kit::GameData data = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle, space;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 0, 2);
    space.Island(1, "data\\lobby\\space", "space_isle", "space_gate", "Space", 0, 2);
    // The globe's camera stands outside the globe it points at.
    kvl::kit::LobbyDescriptor lobby = kvl::kit::StandardLobby();
    lobby.Value("GLOBERADIUSOUT", 400).Value("GLOBERADIUSIN", 250);
    kvl::kit::AddLobby(data, lobby, {{"jungle", jungle}, {"space", space}});
    kvl::kit::AddOnlineLobbyTexts(data);
    data.WriteGameFolder(game());
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
    textsUp_ = gText.Init() == 1;
    gGame.AddThemeName("jungle");
    gGame.AddThemeName("space");
    gLobby = new CLBLobby;
    gLobby->Init();
    CFSOnlineSystem* online = CFSOnlineSystem::Instance();
    online->mLoggedIn = 1;
    online->mCustomerName = u"Ada";
    // A back end whose city connection takes requests; nothing ticks the online system, so none is
    // answered and each test answers for it.
    kvl::online::SetBackend(std::make_unique<FakeService>());
    gOnlineConfig.cityServer = "city.test";
  }
  void TearDown() override {
    if (gPortOnlineLoginPanel) UI_SendMessage(gPortOnlineLoginPanel, 4, 0, 0);
    UI_DispatchMessages(256);
    CFSOnlineSystem::DeleteInstance();
    kvl::online::Connections().clear();
    kvl::online::SetBackend(nullptr);
    gLobby->Close();
    delete gLobby;
    gLobby = nullptr;
    UI_CloseSystem();
    UI_SetClockTickFunction(nullptr);
    if (textsUp_) gText.UnInit();
    gGame.themeNames.RemoveAll();
    UserInfo()->mCurrentSlot = kGameUserNone;
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    RootsTest::TearDown();
  }
  // Two passes: a message posted during one is delivered in the next.
  static void Pump() {
    UI_DispatchMessages(256);
    UI_DispatchMessages(256);
  }
  // A city record of the online system's city list.
  static CFSOnlineCity* AddCity(int32_t id, const char16_t* name, int32_t special = 0) {
    auto* city = new CFSOnlineCity;
    city->id = id;
    city->name = name;
    city->nameText = city->name.m_text;
    city->special = special;
    city->parks = 3;
    city->capacity = 10;
    CFSOnlineSystem::Instance()->mCityList->mRecords.push_back(city);
    return city;
  }
  // A theme record of the online system's theme list.
  static void AddTheme(int32_t id, const char* name) {
    auto* theme = new CFSOnlineTheme;
    theme->id = id;
    theme->name = name;
    CFSOnlineSystem::Instance()->mThemeList->mRecords.push_back(theme);
  }
  static CFSOnlinePark* Park(int32_t id, const char16_t* name, int32_t city, int32_t theme) {
    auto* park = new CFSOnlinePark;
    park->id = id;
    park->name = name;
    park->owner = u"Ada";
    park->description = u"Fast rides";
    park->city = city;
    park->theme = theme;
    park->rank = 4;
    park->value6 = 12;
    park->value7 = 3;
    park->flag17 = 0;
    park->date[0] = 24;
    park->date[1] = 12;
    park->date[2] = 2001;
    return park;
  }
  bool textsUp_ = false;
};

}  // namespace online_test
