// The lobby over recording systems and the stand-in screens: its registry and passes, the first
// screen, the pointer, buttons and clock step, quitting, its window and mail icon under the
// interface, and the screen system's cancel road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/economy/clock.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/online/online_login_panel.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/main_menus.h"
#include "game/panels/player_login_panel.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox.h"
#include "game/postcards/outbox_panel.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "launcher/stubs_generated.h"
#include "tests/host/roots_fixture.h"

namespace {

// 1 when the main menu is up: the lobby's menu (1), or of any kind (-1).
int LobbyMenusOpened(int64_t inLobby) {
  if (!MainMenuUp()) return 0;
  return inLobby < 0 || MainMenuWindow()->mHandler == &MainLobbyMenuCB ? 1 : 0;
}

std::vector<std::string> gFrontTrace;

// A system that records its calls; one may leave the registry (and die) during a pass.
class RecordingSystem : public CLBLobbySystem {
 public:
  explicit RecordingSystem(std::string name) : name_(std::move(name)) {}
  void Init() override { Note("Init"); }
  void Tick() override {
    Note("Tick");
    if (leaveOnTick) delete this;
  }
  void Render() override { Note("Render"); }
  void Close() override { Note("Close"); }
  void WindowMessagesFn(int message, int a, int) override {
    Note("Message " + std::to_string(message) + " " + std::to_string(a));
  }
  bool leaveOnTick = false;

 private:
  void Note(const std::string& what) { gFrontTrace.push_back(name_ + " " + what); }
  std::string name_;
};

class ZeroClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};
ZeroClock gFrontClock;

class LobbyFront : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gFrontTrace.clear();
    gSelectedObject = 0;
    gLobbyReturnFlag = 0;
    gGame.quitRequested = 0;
    UserInfo()->mCurrentSlot = kGameUserNone;
    CFSOnlineSystem::DeleteInstance();
    gLobby = new CLBLobby;
  }
  void TearDown() override {
    if (gLobby) {
      gLobby->Close();
      delete gLobby;
      gLobby = nullptr;
    }
    HideMainMenu();
    if (gUIRootWindow) {
      UI_CloseSystem();
      UI_SetClockTickFunction(nullptr);
    }
    UserInfo()->mCurrentSlot = kGameUserNone;
    delete gUserInfo;  // no outbox of this test's folder outlives it
    gUserInfo = nullptr;
    gLobbyReturnFlag = 0;
    gGame.quitRequested = 0;
    CFSOnlineSystem::DeleteInstance();
    RootsTest::TearDown();
  }
  std::vector<CLBLobbySystem*> Registry() const {
    std::vector<CLBLobbySystem*> out;
    LobbyWalk(gLobby->mSystems, [&](CLBLobbySystem* s) { out.push_back(s); });
    return out;
  }
};

TEST_F(LobbyFront, InitBuildsTheSystemsInOrderAndCloseTakesThemAllDown) {
  EXPECT_EQ(gLobby->Init(), kLobbyRunning);
  const std::vector<CLBLobbySystem*> expected = {gLobbyMeshes, gLobbyView, gLobbyFlyingMeshes, gLobbyScreens};
  EXPECT_EQ(Registry(), expected);
  ASSERT_NE(gLobbyScreens, nullptr);
  EXPECT_TRUE(gLobbyScreens->mAdvisor->IsVisible());
  ASSERT_NE(gLobby->mGlobals, nullptr);
  EXPECT_EQ(gLobby->Close(), kLobbyRunning);
  EXPECT_EQ(gLobbyMeshes, nullptr);
  EXPECT_EQ(gLobbyView, nullptr);
  EXPECT_EQ(gLobbyFlyingMeshes, nullptr);
  EXPECT_EQ(gLobbyScreens, nullptr);
  EXPECT_EQ(gLobby->mGlobals, nullptr);
  EXPECT_EQ(gLobby->mSystems->GetCount(), 0u);
  delete gLobby;  // finds nothing left
  gLobby = nullptr;
}

TEST_F(LobbyFront, PassesGoInRegistryOrderAndASystemMayLeaveDuringOne) {
  auto* a = new RecordingSystem("a");
  auto* b = new RecordingSystem("b");
  new RecordingSystem("c");
  b->leaveOnTick = true;
  gLobby->Tick();
  gLobby->Render();
  gLobby->WindowMessagesFn(nullptr, 99, 7, 0);
  EXPECT_EQ(gFrontTrace, (std::vector<std::string>{"a Tick", "b Tick", "c Tick", "a Render", "c Render",
                                                   "a Message 99 7", "c Message 99 7"}));
  gLobby->UnRegister(b);  // already gone: nothing happens
  delete a;
  EXPECT_EQ(gLobby->mSystems->GetCount(), 1u);
}

TEST_F(LobbyFront, TheFirstScreenFollowsPublishingTheReturnFlagAndThePlayer) {
  struct Case {
    const char* name;
    bool publishing, returning, player;
    bool publishGlobe, downloadGlobe;
    bool loginPanel;
  } cases[] = {
      {"publishing", true, true, false, true, false, false},
      {"back from a park", false, true, false, false, true, false},
      {"no player", false, false, false, false, false, true},
      {"a player", false, false, true, false, false, false},
  };
  UI_SetClockTickFunction(&gFrontClock);
  UI_InitSystem(128, 2048, 0);  // the login panel's windows
  for (const Case& c : cases) {
    gSelectedObject = 0;
    CFSOnlineSystem::Instance()->mPublishing = c.publishing ? 1 : 0;
    gLobbyReturnFlag = c.returning ? 1 : 0;
    UserInfo()->mCurrentSlot = c.player ? static_cast<EFSUserInfoGameUser>(0) : kGameUserNone;
    gLobby->Init();
    EXPECT_EQ(gLobbyScreens->mPublishGlobe->IsVisible() != 0, c.publishGlobe) << c.name;
    EXPECT_EQ(gLobbyScreens->mDownloadGlobe->IsVisible() != 0, c.downloadGlobe) << c.name;
    EXPECT_EQ(gLoginPanelWindow != nullptr, c.loginPanel) << c.name;
    // A globe asks for the city list, which opens the online login for a player not logged in.
    if (gPortOnlineLoginPanel) UI_SendMessage(gPortOnlineLoginPanel, 4, 0, 0);
    RemoveLoginPanel(1);
    EXPECT_EQ(gLobbyScreens->mThemeIslands->IsVisible(), !c.publishing && !c.returning ? 1 : 0) << c.name;
    EXPECT_EQ(gLobbyReturnFlag, c.returning && c.publishing ? 1 : 0) << c.name;  // read only when used
    gLobby->Close();
  }
}

TEST_F(LobbyFront, PointerButtonsAndTheClockStep) {
  gLobby->Init();
  gLobby->WindowMessagesFn(nullptr, 65539, 3 * 65536 + 4, 0);
  EXPECT_EQ(gLobby->mPointerX, 3);
  EXPECT_EQ(gLobby->mPointerY, 4);
  gLobby->WindowMessagesFn(nullptr, 65541, 3, 0);
  EXPECT_EQ(gLobby->mButtonsHeld, 0u);
  gLobby->WindowMessagesFn(nullptr, 65541, 1, 0);
  EXPECT_NE(gLobby->IsKeyDown(2), 0u);
  EXPECT_EQ(gLobby->IsKeyDown(1), 0u);
  gLobby->WindowMessagesFn(nullptr, 65540, 1, 0);
  EXPECT_EQ(gLobby->IsKeyDown(2), 0u);

  // Over 500, or a clock that went back: 500, a step of 5.
  for (int64_t back : {600, -50}) {
    gLobby->mCurrentClock = static_cast<uint32_t>(gClock.ReadFixed() - back);
    gLobby->Tick();
    EXPECT_EQ(gLobby->mClockDelta, kLobbyMaxDelta) << back;
    EXPECT_FLOAT_EQ(gLobby->mFrameStep, 5.0f) << back;
  }
}

TEST_F(LobbyFront, QuitWinsAndNoIslandIsEnteredUnasked) {
  gLobby->Init();
  CLBLobby::SendQuit();
  EXPECT_EQ(gGame.quitRequested, 1);
  EXPECT_EQ(gLobby->Tick(), kLobbyQuit);
  EXPECT_EQ(gLobby->Close(), kLobbyQuit);

  delete gLobby;
  gLobby = new CLBLobby;
  gLobby->Init();
  // Nobody logged in and no islands: the camera drifts and the lobby runs on.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(gLobby->Tick(), kLobbyRunning);
}

TEST_F(LobbyFront, GetRandStepsTheSeed) {
  gLobby->mSeed = 0;
  EXPECT_EQ(gLobby->GetRand(), 1013904223);
  EXPECT_EQ(static_cast<uint32_t>(gLobby->GetRand()), 1013904223u * 1664525u + 1013904223u);
}

// ---- Under the interface ----


TEST_F(LobbyFront, TheWindowAndItsMailIconLiveUnderTheRootWindow) {
  UI_SetClockTickFunction(&gFrontClock);
  UI_InitSystem(128, 2048, 0);
  UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);  // no login panel takes the keyboard
  gLobby->Init();
  ASSERT_NE(gLobby->mWindow, nullptr);
  EXPECT_EQ(gLobby->mWindow->GetID(), kLobbyWindowId);
  InterfaceWindow* icon = gLobby->mWindow->GetWindow(kLobbyMailIconId);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetAttr() & UIATTR_SHOWN, 0u);  // no mail
  EXPECT_EQ(gUIKeyboardWindow, gLobby->mWindow);
  // The version tag stands in the lobby's window, its bottom right corner at (1984, 1472).
  InterfaceWindow* tag = gLobby->mWindow->GetWindow(kVersionTagId);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->mPosition.right, 1984);
  EXPECT_EQ(tag->mPosition.bottom, 1472);
  EXPECT_NE(tag->GetClientDrawObject(), nullptr);

  // A click while logged out shows message 473; logged in it opens the outbox panel.
  // The box stands in a full-screen catcher under the root.
  auto messageBox = [] {
    for (InterfaceWindow* c = gUIRootWindow->GetChild(); c; c = c->GetNext())
      if (InterfaceWindow* box = c->GetWindow(kDialogBoxId)) return box;
    return static_cast<InterfaceWindow*>(nullptr);
  };
  ASSERT_EQ(messageBox(), nullptr);
  UI_SendMessage(icon, 65542, 0, 0);
  InterfaceWindow* box = messageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->GetWindow(kDialogButtonId), nullptr);
  EXPECT_NE(box->GetWindow(kDialogButtonId)->GetAttr() & UIATTR_SHOWN, 0u);  // its one button: OK
  EXPECT_EQ(box->GetWindow(kDialogButtonId + 1)->GetAttr() & UIATTR_SHOWN, 0u);
  UI_SendMessage(box, 256, kDialogButtonId, 0);  // OK closes it
  UI_DispatchMessages(4096);
  EXPECT_EQ(messageBox(), nullptr);
  CFSOnlineSystem::Instance()->mLoggedIn = 1;
  UI_SendMessage(icon, 65542, 0, 0);  // an empty outbox: nothing opens
  EXPECT_EQ(gOutboxPanel, nullptr);
  Outbox& outbox = UserInfo()->mOutbox;
  ASSERT_TRUE(outbox.Load(u"save:users:1Ann"));
  outbox.picturePath = Put(top(), "card.jpg").string();
  outbox.recipients = {"a@b.c"};
  ASSERT_TRUE(outbox.WriteMailData());
  UI_SendMessage(icon, 65542, 0, 0);
  ASSERT_NE(gOutboxPanel, nullptr);
  UI_SendMessage(gOutboxPanel, 4, 0, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gOutboxPanel, nullptr);

  // Escape released reaches the screen system through the window: no screen takes it, so the lobby
  // menu opens and the key still reaches the visible components; the press never opens it.
  UI_SendMessage(gLobby->mWindow, 65546, 27, 0);
  EXPECT_EQ(LobbyMenusOpened(-1), 0);
  UI_SendMessage(gLobby->mWindow, 65547, 13, 0);
  EXPECT_EQ(LobbyMenusOpened(-1), 0);
  UI_SendMessage(gLobby->mWindow, 65547, 27, 0);
  EXPECT_EQ(LobbyMenusOpened(1), 1);
  EXPECT_EQ(gLobbyScreens->mThemeIslands->mZoomState, 0);

  gLobby->Close();
  EXPECT_EQ(gLobby->mWindow, nullptr);
  EXPECT_EQ(gUIRootWindow->GetWindow(kLobbyWindowId), nullptr);
}

// ---- The screen system ----

class CountingComponent : public CLBScreenComponent {
 public:
  void Init() override { calls.push_back("Init"); }
  void Tick() override { calls.push_back("Tick"); }
  void Render() override { calls.push_back("Render"); }
  void Close() override { calls.push_back("Close"); }
  void WindowMessagesFn(int message, int, int) override { calls.push_back("Message " + std::to_string(message)); }
  int ProcessCancel() override {
    calls.push_back("Cancel");
    return handles;
  }
  std::vector<std::string> calls;
  int handles = 0;
};

TEST_F(LobbyFront, AHiddenComponentGetsOnlyCloseAndAHandledCancelOpensNoMenu) {
  UI_InitSystem(128, 2048, 0);  // the menu's windows
  CLBScreenSystem screens;
  gLobbyScreens = &screens;
  CountingComponent shown, hidden;
  shown.Show();
  shown.handles = 1;
  screens.Tick();
  screens.Render();
  screens.WindowMessagesFn(kLobbyKeyReleased, kEscapeKey, 0);
  screens.Close();
  EXPECT_EQ(shown.calls,
            (std::vector<std::string>{"Tick", "Render", "Cancel", "Message 65547", "Close"}));
  EXPECT_EQ(hidden.calls, (std::vector<std::string>{"Close"}));
  EXPECT_EQ(LobbyMenusOpened(-1), 0);
  shown.handles = 0;
  screens.ProcessCancel();
  EXPECT_EQ(LobbyMenusOpened(1), 1);
  screens.UnRegister(&shown);
  screens.UnRegister(&hidden);
  gLobbyScreens = nullptr;
}

TEST_F(LobbyFront, WithoutComponentsEscapeOpensTheLobbyMenu) {
  UI_InitSystem(128, 2048, 0);  // the menu's windows
  CLBScreenSystem screens;
  screens.WindowMessagesFn(kLobbyKeyReleased, kEscapeKey, 0);
  EXPECT_EQ(LobbyMenusOpened(1), 1);
}

}  // namespace
