// The frame state machine with its neighbours as counted placeholders, on the fixed clock: the
// simulation steps and turns, the state road from the films to the park, quitting, failed set-ups
// and the frame driver's saved module.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/config.h"
#include "engine/scene/capture.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/resource_manager.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/quickload.h"
#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "game/save/user_info.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/sprites/particles.h"
#include "game/sprites/sprite_script.h"
#include "game/world/world.h"
#include "platform/gamework.h"
#include "platform/key_repeat.h"
#include "studio/QdFile.h"
#include "tests/game/game_clock.h"
#include "tests/game/into_the_park.h"
#include "tests/game/small_game.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/save_files.h"

namespace {

using kvl::test::AdvanceMs;

// Fixed steps the particle system has run since it started.
uint64_t ParticleTicks() { return static_cast<uint64_t>(gParState.ticks); }

// Turns the world of the level has run, 0 without a world.
uint64_t Turns() { return gGameWorld ? gGameWorld->mGameTick : 0; }

// The resources the game's manager holds now.
std::set<CKVBaseResource*> RegisteredResources() {
  std::set<CKVBaseResource*> held;
  if (XnPtrList<CKVBaseResource>* list = gGame.resourceManager->Resources())
    for (void* at = list->GetHeadPosition(); at;) held.insert(list->GetNext(at));
  return held;
}

class Frame : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    kvl::test::WriteSmallGame(game(), false);
    if (gGame.ThemeCount() == 0) gGame.AddThemeName("jungle");
    gGame.SetCurrentTheme("jungle");
    testing::internal::CaptureStderr();  // placeholders name themselves on their first call
    gExitError = {};
    gGameOptions = kStartGameOptions;
    gKVLFlags = KVL_INITIALISED | KVL_STARTED | KVL_ACTIVE;
    gGameSystemInitialised = 0;
    gGameSystemState = GSS_IDLE;
    gCurrentGameStatus = GS_PLAYING;
    gGameType = 0;
    gPortHeldPark = 0;
    kvl::config().keys.clear();
    resourcesBefore_ = RegisteredResources();
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    PAR_CloseParticleSystem();
    kvl::config().keys.clear();
    gGameType = 0;
    gGame.ExitLevel();
    // A level set-up registers its theme's resources, and only leaving that level drops them; a
    // set-up that failed or a level never left keeps them. Any resource registered makes the game's
    // files open through the manager alone, so a later lobby would no longer find its files.
    for (CKVBaseResource* r : RegisteredResources())
      if (!resourcesBefore_.count(r)) gGame.resourceManager->UnregisterResource(r);
    RootsTest::TearDown();
  }
  std::set<CKVBaseResource*> resourcesBefore_;
  // A running park whose step clocks start now.
  void Park() {
    if (!gGameWorld) gGame.InitWorld();
    PAR_InitParticleSystem(nullptr, 1024, 2048);
    gGameSystemInitialised = 1;
    gGameSystemState = GSS_PARK;
    // A park just started: its step count from 0 (a loaded park's restart keeps the loaded count).
    gTickCount = 0;
    gRestartParkClocks = 1;
    GAMESYSTEM_Tick();
  }
  // Steps and turns of one frame that comes ms after the last.
  std::pair<int, int> FrameAfter(uint32_t ms) {
    const int steps = gTickCount;
    const uint64_t turns = Turns();
    AdvanceMs(ms);
    GAMESYSTEM_Tick();
    return {gTickCount - steps, static_cast<int>(Turns() - turns)};
  }
};

TEST_F(Frame, FixedStepsAndTurnsFollowTheClock) {
  Park();
  EXPECT_EQ(gTickCount, 0);
  // Five seconds late: 2000 ms of lag kept, 65 steps, 3 turns at most.
  EXPECT_EQ(FrameAfter(5000), std::make_pair(65, 3));
  // 100 ms: 3 or 4 steps by what the last frame carried over; turns only on multiples of 8.
  int total = 0;
  for (int i = 0; i < 31; ++i) {
    const int before = gTickCount;
    const auto [steps, turns] = FrameAfter(100);
    EXPECT_TRUE(steps == 3 || steps == 4) << steps;
    EXPECT_EQ(turns, gTickCount / 8 - before / 8);
    total += steps;
  }
  EXPECT_EQ(total, 100);  // 3100 ms of 31 ms steps
  const auto [steps, turns] = FrameAfter(31 * 8);
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(turns, 1);
}

TEST_F(Frame, AnInactiveWindowStopsTheParkWithoutALaterBurst) {
  Park();
  gKVLFlags &= ~KVL_ACTIVE;
  const uint64_t particles = ParticleTicks();
  const uint32_t renders = gAdvisorFrames;
  const auto [steps, turns] = FrameAfter(31 * 16);
  EXPECT_EQ(steps, 16);  // counted, and the step clock catches up
  EXPECT_EQ(turns, 0);
  EXPECT_EQ(ParticleTicks(), particles);
  EXPECT_EQ(gAdvisorFrames, renders);
  gKVLFlags |= KVL_ACTIVE;
  EXPECT_EQ(FrameAfter(31).first, 1);
  EXPECT_EQ(ParticleTicks(), particles + 1);

  // With option 0x1 clear the park runs on in the background.
  gGameOptions &= ~0x1u;
  gKVLFlags &= ~KVL_ACTIVE;
  EXPECT_EQ(FrameAfter(31).first, 1);
  EXPECT_EQ(ParticleTicks(), particles + 2);
}

TEST_F(Frame, LobbyParticlesStayHalfASecondBehind) {
  PAR_InitParticleSystem(nullptr, 1024, 2048);
  const uint64_t particles = ParticleTicks();
  gTickTime = 1000;
  gTickNow = 6000;
  GAMESYSTEM_LobbySteps();
  EXPECT_EQ(ParticleTicks() - particles, 17u);  // 500 ms in steps of 31
  EXPECT_EQ(gTickTime, 5500 + 17 * 31);
}

std::vector<int> Road(int frames) {
  std::vector<int> states;
  for (int i = 0; i < frames; ++i) {
    GAMESYSTEM_Tick();
    states.push_back(gGameSystemState);
  }
  return states;
}

// The login panel's first row, where the kit's saved player stands, in interface units.
constexpr int16_t kFirstLoginRowX = 1328, kFirstLoginRowY = 118;

// The player's way through the lobby, delivered as the main loop delivers it: a click on the saved
// player, a frame, then Return for the island, each followed by a frame.
void LogInAndPickTheIsland(std::vector<int>& road) {
  UI_DevicePointerMove(kFirstLoginRowX, kFirstLoginRowY);
  UI_DeviceButtonDown(0, kFirstLoginRowX, kFirstLoginRowY);
  UI_DeviceButtonUp(0, kFirstLoginRowX, kFirstLoginRowY);
  for (int s : Road(1)) road.push_back(s);
  Korvoland game;
  kvl::ScriptedKeyPress(game, SDL_SCANCODE_RETURN, 0);
  for (int s : Road(1)) road.push_back(s);
  kvl::KeyUp(game, SDL_SCANCODE_RETURN);
}

// The states of a road with each run of one state kept once.
std::vector<int> Steps(const std::vector<int>& road) {
  std::vector<int> steps;
  for (int s : road)
    if (steps.empty() || steps.back() != s) steps.push_back(s);
  return steps;
}

TEST_F(Frame, FromTheFilmsThroughTheLobbyIntoThePark) {
  // The lobby's jungle island and the kit's saved player: the lobby waits for the player.
  kvl::kit::GameData lobby;
  kvl::test::AddJungleIsland(lobby);
  lobby.WriteGameFolder(game());
  kvl::kit::WritePlayerProfile(user() / "save" / "users", kvl::kit::PlayerProfile{});
  UserInfo()->GameLoginInit();  // as the game's start finds its saved players
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape held" : "no keys");
    // Escape held over the films skips both; it is let go once the lobby sets up, as the pass
    // number, which a held key's passes count, stands still here.
    if (escape) kvl::config().keys.push_back({SDL_SCANCODE_ESCAPE, 1, 1000});
    GAMESYSTEM_Init();
    ASSERT_EQ(gGameSystemInitialised, 1);
    EXPECT_EQ(gGameSystemState, GSS_START);
    std::vector<int> road;
    while (road.size() < 8 && (road.empty() || road.back() != GSS_LOBBY_SETUP)) road.push_back(Road(1)[0]);
    // Without films the film states end at once, a pass each.
    EXPECT_EQ(road, escape ? (std::vector<int>{5, 7, 1}) : (std::vector<int>{5, 6, 7, 8, 1}));
    kvl::config().keys.clear();
    // The lobby then stays until the player acts.
    for (int s : Road(4)) road.push_back(s);
    EXPECT_EQ(road.back(), GSS_LOBBY);
    LogInAndPickTheIsland(road);
    // The flight to the island, on 31 ms passes.
    for (int pass = 0; pass < 400 && road.back() != GSS_PARK; ++pass) {
      AdvanceMs(31);
      road.push_back(Road(1)[0]);
    }
    EXPECT_EQ(Steps(road), escape ? (std::vector<int>{5, 7, 1, 2, 3, 9, 15, 10})
                                  : (std::vector<int>{5, 6, 7, 8, 1, 2, 3, 9, 15, 10}));
    if (!escape) {
      GAMESYSTEM_Close();
      UserInfo()->GameLogout();  // the next start finds the login panel again
    }
  }
  // Leaving with status 3 ends the game; with 2 the lobby opens again.
  GS_SetCurrentGameStatus(GS_LEAVE);
  EXPECT_EQ(Road(2), (std::vector<int>{11, 1}));
  gGameSystemState = GSS_PARK;
  GS_SetCurrentGameStatus(GS_QUIT);
  EXPECT_EQ(Road(2), (std::vector<int>{11, 12}));
  EXPECT_EQ(GAMESYSTEM_Tick() & KVL_QUIT, KVL_QUIT);
  GAMESYSTEM_Close();
  // No player stays logged in or found for the tests after this one.
  UserInfo()->GameLogout();
  std::filesystem::remove_all(user() / "save" / "users");
  UserInfo()->GameLoginInit();
}

// With the counter on, each frame hands "FPS: " and 1000 over the frame's milliseconds to the
// engine's text overlay.
TEST_F(Frame, TheFrameRateCounterShowsOnceSwitchedOn) {
  Park();
  gIntrface.mShowCounter = 1;
  gOpenGLPrintf.mText = nullptr;
  FrameAfter(50);
  EXPECT_STREQ(gIntrface.mCounterText, "FPS:   20\n");
  EXPECT_EQ(gOpenGLPrintf.mText, gIntrface.mCounterText);
  gIntrface.mShowCounter = 0;
  gOpenGLPrintf.mText = nullptr;
  FrameAfter(50);
  EXPECT_EQ(gOpenGLPrintf.mText, nullptr);
}

// Message boxes standing under the interface's root, each in its full-screen catcher.
int MessageBoxes() {
  int boxes = 0;
  for (InterfaceWindow* c = gUIRootWindow ? gUIRootWindow->GetChild() : nullptr; c; c = c->GetNext())
    boxes += c->GetWindow(kDialogBoxId) != nullptr;
  return boxes;
}

// The player's quit asks first in a park and in the lobby; the system's request ends the game as
// the answered question would, without asking.
TEST_F(Frame, QuitAsksInTheParkAndTheLobbyAndEndsElsewhere) {
  UI_InitSystem(128, 2048, 0);
  const struct {
    int state;
    bool asks;
  } cases[] = {{GSS_PARK, true}, {GSS_LOBBY, true}, {GSS_LOGO_PLAYING, false}, {GSS_LEVEL_LOAD, false}};
  for (const auto& c : cases) {
    Korvoland game;
    gGameSystemState = c.state;
    const int boxes = MessageBoxes();
    game.HandleCommand(KellsUtilities::kCommandQuit, 0);
    EXPECT_EQ(game.mRunning, c.asks) << c.state;
    EXPECT_EQ(MessageBoxes() - boxes, c.asks ? 1 : 0) << c.state;
  }
  for (const auto& c : cases) {
    Korvoland game;
    CLBLobby front;
    gLobby = c.state == GSS_LOBBY ? &front : nullptr;
    front.mState = kLobbyRunning;
    gGameSystemState = c.state;
    gCurrentGameStatus = GS_PLAYING;
    const int boxes = MessageBoxes();
    game.HandleCommand(KellsUtilities::kCommandStop, 0);
    EXPECT_EQ(MessageBoxes(), boxes) << c.state;
    EXPECT_EQ(gCurrentGameStatus, c.state == GSS_PARK ? GS_QUIT : GS_PLAYING) << c.state;
    EXPECT_EQ(front.mState, c.state == GSS_LOBBY ? kLobbyQuit : kLobbyRunning) << c.state;
    EXPECT_EQ(game.mRunning, c.asks) << c.state;
    gLobby = nullptr;
  }
  gGame.quitRequested = 0;
  UI_CloseSystem();
}

// Asked to quit again while its box is up, the park keeps the one box and brings it above a box
// that came up over it since; the lobby's own question is another box.
TEST_F(Frame, ASecondQuitBringsTheParksOneBoxForward) {
  UI_InitSystem(128, 2048, 0);
  auto last = [] {
    InterfaceWindow* c = gUIRootWindow ? gUIRootWindow->GetChild() : nullptr;
    while (c && c->GetNext()) c = c->GetNext();
    return c;
  };
  Korvoland game;
  gGameSystemState = GSS_PARK;
  const int boxes = MessageBoxes();
  game.HandleCommand(KellsUtilities::kCommandQuit, 0);
  InterfaceWindow* quit = last();
  ASSERT_NE(quit, nullptr);
  UI_ShowMessageRow(3);  // a notice over it
  EXPECT_NE(last(), quit);
  game.HandleCommand(KellsUtilities::kCommandQuit, 0);
  game.HandleCommand(KellsUtilities::kCommandQuit, 0);
  EXPECT_EQ(MessageBoxes() - boxes, 2);  // the quit box and the notice
  EXPECT_EQ(last(), quit);
  EXPECT_TRUE(game.mRunning);
  gGameSystemState = GSS_LOBBY;
  game.HandleCommand(KellsUtilities::kCommandQuit, 0);
  EXPECT_EQ(MessageBoxes() - boxes, 3);
  if (!UI_GameRunning()) UI_ResumeGame();  // the park's box paused the game
  gGame.quitRequested = 0;
  UI_CloseSystem();
}

TEST_F(Frame, FailedSetUpsAndDownloadedParksThatDidNotLoad) {
  gGameSystemInitialised = 1;
  gGameSystemState = GSS_LEVEL_LOAD;
  // A theme without its files: the level's set-up fails and the game quits.
  gGame.AddThemeName("nowhere");
  gGame.SetCurrentTheme("nowhere");
  EXPECT_EQ(GAMESYSTEM_Tick(), static_cast<uint32_t>(KVL_QUIT));
  EXPECT_EQ(gGameSystemState, GSS_LEVEL_LOAD);
  // The game would quit here; going on in this process, the failed theme's resources (its item
  // lists without folders among them) are taken down as leaving it would.
  gGame.ClearThemeResources();
  gGame.SetCurrentTheme("jungle");

  // An online park whose file is not there, so no ride is missing, is left rather than replayed.
  gGameType = 1;
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  online->mDownloadedParkReady = 1;
  online->mLocalPath = "online:nothing.LAYS";
  EXPECT_EQ(GAMESYSTEM_Tick(), 0u);
  EXPECT_EQ(gGameSystemState, GSS_LEAVE_LEVEL);
  EXPECT_EQ(gCurrentGameStatus, GS_LEAVE);
  EXPECT_EQ(online->mDownloadedParkReady, 0) << "the park was entered";

  // A downloaded park that needs rides the player lacks is held back.
  kvl::kit::SaveHead head;
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  head.requiredRides = std::string(32, '\xFF');
  Put(user(), "online/needs.LAYS", kvl::kit::SaveFile(head, "modules"));
  gGameSystemState = GSS_LEVEL_LOAD;
  online->mDownloadedParkReady = 1;
  online->mLocalPath = "online:needs.LAYS";
  GAMESYSTEM_Tick();
  EXPECT_EQ(gGameSystemState, GSS_LEAVE_LEVEL);
  EXPECT_EQ(gPortHeldPark, 1);
  CFSOnlineSystem::DeleteInstance();
}

// Leaving an online park gives the player's own game type back (easy for an easy-mode player),
// so that the next park is not played as an online one; a downloaded park waiting to be
// entered (a goto) keeps the online game.
TEST_F(Frame, LeavingAnOnlineParkGivesBackThePlayersGameType) {
  struct Case {
    bool easy, waiting;
    int32_t type;
  };
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  for (const Case& c : {Case{false, false, kGameTypeNormal}, Case{true, false, kGameTypeEasy},
                        Case{false, true, kGameTypeOnline}}) {
    gGameSystemInitialised = 1;
    gGameSystemState = GSS_LEVEL_LOAD;
    gCurrentGameStatus = GS_PLAYING;
    CGameType::Instance().SetGameType(kGameTypeOnline);
    MasterSave()->SetEasyModeUser(c.easy);
    // A downloaded park that does not load: entered, then left at once.
    online->mDownloadedParkReady = 1;
    online->mLocalPath = "online:nothing.LAYS";
    GAMESYSTEM_Tick();
    ASSERT_EQ(gGameSystemState, GSS_LEAVE_LEVEL);
    EXPECT_EQ(gGameType, kGameTypeOnline) << "still online while in the park";
    online->mDownloadedParkReady = c.waiting ? 1 : 0;
    GAMESYSTEM_Tick();
    EXPECT_EQ(gGameType, c.type) << c.easy << c.waiting;
  }
  MasterSave()->SetEasyModeUser(false);
  CFSOnlineSystem::DeleteInstance();
}

TEST_F(Frame, ALevelRunsParticlesAndScriptsUntilItIsLeft) {
  const int32_t detail = gPlayerSettings.mGraphicsDetail;
  gPlayerSettings.mGraphicsDetail = 0;
  gGameSystemInitialised = 1;
  gGameSystemState = GSS_LEVEL_LOAD;
  EXPECT_EQ(GAMESYSTEM_Tick(), 0u);
  EXPECT_EQ(gParRunning, 1);
  EXPECT_EQ(gParState.lowSpec, 1);  // detail 0 is the low-specification mode
  EXPECT_EQ(gParState.poolSize, 2048);
  EXPECT_EQ(gScriptInitialised, 1);
  Road(2);
  ASSERT_EQ(gGameSystemState, GSS_PARK);
  const int32_t ticks = gParState.ticks, steps = gTickCount;
  AdvanceMs(31 * 4);
  GAMESYSTEM_Tick();
  EXPECT_GT(gTickCount, steps);
  EXPECT_EQ(gParState.ticks - ticks, gTickCount - steps);  // the real particle tick, once a step
  GS_SetCurrentGameStatus(GS_LEAVE);
  Road(2);
  EXPECT_EQ(gParRunning, 0);
  EXPECT_EQ(gScriptInitialised, 0);
  gPlayerSettings.mGraphicsDetail = detail;
}

TEST(FrameFilms, FilmOfTheDay) {
  EXPECT_STREQ(GAMESYSTEM_DayFilm(9), "Data:Movies:buc.mov");
  EXPECT_STREQ(GAMESYSTEM_DayFilm(16), "Data:Movies:bub.mov");
  EXPECT_STREQ(GAMESYSTEM_DayFilm(31), "Data:Movies:roll.mov");
}

using FrameModule = kvl::test::RootsTest;

TEST_F(FrameModule, SavedAsNineWordsAndLoadedAgainstNow) {
  gTickNow = 5000;
  gTickTime = 4990;
  gLastFlyTime = 4980;
  gLastTurnTime = 4900;
  gTickCount = 77;
  void* file = nullptr;
  std::filesystem::create_directories(user() / "data");
  ASSERT_GE(QdFile_Open(file, "data:gsys.bin", 0xC0000010), 0);
  EXPECT_EQ(GAMESYSTEM_Save(file), 1);
  QdFile_Close(file);
  const std::string bytes = kvl::test::ReadFile(user() / "data" / "gsys.bin");
  ASSERT_EQ(bytes.size(), 36u);
  int32_t words[9];
  memcpy(words, bytes.data(), 36);
  EXPECT_EQ(words[3], 77);
  EXPECT_EQ(words[5], 0);
  EXPECT_EQ(words[8], -100);

  gTickNow = 9000;
  gTickCount = 0;
  ASSERT_GE(QdFile_Open(file, "data:gsys.bin", 0x80000000), 0);
  EXPECT_EQ(GAMESYSTEM_Load(file), 1);
  EXPECT_EQ(gTickCount, 77);
  EXPECT_EQ(gTickTime, 9000);
  EXPECT_EQ(gLastTurnTime, 9000);
  // The first park frame after the load starts the step clocks as far from the clock as they stood
  // when saved, and only that one.
  gRestartParkClocks = 1;
  GAMESYSTEM_RestartParkClocksIfDue();
  const int32_t now = static_cast<int32_t>(gClock.Read());
  EXPECT_EQ(gTickTime, now - 10);
  EXPECT_EQ(gLastFlyTime, now - 20);
  EXPECT_EQ(gLastTurnTime, now - 100);
  gRestartParkClocks = 1;
  GAMESYSTEM_RestartParkClocksIfDue();
  EXPECT_EQ(gLastTurnTime, now);
  EXPECT_EQ(GAMESYSTEM_Load(file), 0);  // a short read
  QdFile_Close(file);
}

}  // namespace
