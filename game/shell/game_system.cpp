// The frame state machine and the fixed-step simulation of the running park.
#include "game/shell/game_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/texture_cache.h"
#include "engine/scene/capture.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/splash.h"
#include "engine/scene/sprite_manager.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/rain.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/advisor_model.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/park_analyser.h"
#include "game/in_game.h"
#include "game/input/key_tables.h"
#include "game/input/mouse.h"
#include "game/interface/Intrface.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/media/movie.h"
#include "game/media/sound_layer.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/error_queue.h"
#include "game/panels/load_save_panels.h"
#include "game/panels/options_panel.h"
#include "game/panels/ui_main.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/quickload.h"
#include "game/save/save_load.h"
#include "game/save/save_slots.h"
#include "game/save/user_info.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"
#include "game/shell/level_setup.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/engine_startup.h"
#include "game/view/engine_ticks.h"
#include "game/view/level_lights.h"
#include "game/visits/online_control.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "platform/gamework.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "studio/QdFile.h"
#include "studio/QdTime.h"

int32_t gGameSystemState = GSS_IDLE;
int32_t gGameSystemInitialised = 0;
int32_t gTickNow = 0, gTickTime = 0, gTickCount = 0, gLastFlyTime = 0, gLastTurnTime = 0, gTurnsThisFrame = 0,
        gLastFrameClock = 0;
int32_t gTickSpare = 0;
int32_t gCurrentGameStatus = GS_PLAYING;
int32_t gScreenshotMovie = 0, gScreenshotNumber = 0;
int32_t gRestartParkClocks = 0;
namespace {
// Where the step clocks stood against the clock when the loaded park was saved (the step, the last
// flight and the last turn, each at most a lag behind and a turn ahead): the first frame after the
// load puts them back there, so the walkers stand between their turns where they stood when saved.
int32_t gLoadedStepPhase[3] = {};
}  // namespace
int32_t gFirstParkFrame = 0;
uint8_t gWasFirstPerson = 0;
int32_t gWhiteOutTime = 0;
uint32_t gWhiteOutClock = 0;

const char kLogoFilm[] = "Data:Movies:wm.mov";

namespace {

constexpr uint32_t kOptionFullScreen = 0x1;
constexpr uint32_t kOptionFrontEnd = 0x200;
constexpr uint32_t kOptionSound = 0x400;
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kWhiteOutMs = 300;
constexpr int kMaxMusicLevel = 89;
constexpr int kMaxChatter = 100;
// The message centre's events of a player's first game in an easy park: the welcome, then a new level.
constexpr int kEventWelcome = 10;
constexpr int kEventNewLevel = 0;
constexpr const char kParticleLibrary[] = "Data:Particle:Kv2.plb";
constexpr const char kInitFolder[] = "data:init:";

const char* const kDayFilms[8] = {
    "Data:Movies:bub.mov", "Data:Movies:buc.mov", "Data:Movies:grav.mov", "Data:Movies:jug.mov",
    "Data:Movies:mir.mov", "Data:Movies:plan.mov", "Data:Movies:roc.mov", "Data:Movies:roll.mov",
};

int32_t gHudState = 0;
bool gFilmStarted = false;

uint32_t ClockNow() { return gClock.Read(); }

// The engine's scene class of plain meshes and lights, reset when the lobby closes.
constexpr int32_t kPlainMeshes = 0x70;
// Display flags the frame driver changes: cleared when the lobby closes, flipped with first person.
constexpr uint32_t kDisplayClearFlag = 0x20;
constexpr uint32_t kDisplayFirstPersonFlag = 0x2000;

void ShowSplash() {
  if (gei_Splash) gei_Splash->Init(gLanguageName, kInitFolder, 500);
}

void CloseSplash() {
  if (gei_Splash) gei_Splash->Close();
}

void FlushTextureCache(uint32_t flags) {
  if (gei_TCache) gei_TCache->Flush(flags);
}

bool CutShort() {
  return UI_GetButtonFlags() != 0 || NS_Tessel::GetAsyncKeyState(kEscape) != 0 ||
         NS_Tessel::GetAsyncKeyState(kSpace) != 0;
}

void RestartStepClocks() {
  gTickTime = gLastFlyTime = gLastTurnTime = static_cast<int32_t>(ClockNow());
  gTickCount = 0;
  gTickSpare = 0;
}

// The listener at the camera: its position or the point it looks at, facing as the camera faces.
void PlaceParkListener() {
  float position[3], front[3], up[3];
  CameraListener(position, front, up);
  SOUND_SetEarPosition(position[0], position[1], position[2], front[0], front[1], front[2], up[0], up[1], up[2]);
}

void StartParticles() {
  PAR_InitParticleSystem(nullptr, gOptionsBalance.Int(OPTIONS_PARTICLEDENSITY), 2048);
  PAR_SetLowSpec(gPlayerSettings.mGraphicsDetail == 0 ? 1 : 0);
  if (const char* library = FindFilePath(kParticleLibrary, 0x1)) PAR_LoadLibrary(library);
}

// A film of the game's film folder, when it is there; a missing film ends its state at once.
void PlayFilm(const char* name) {
  char path[260];
  gFilmStarted = false;
  if (!FS_FindFilePath(name, path, sizeof path)) return;
  // The film's corner stands 64/480 of the picture down, its letterbox bars above and below it;
  // in a window that corner is the window's own, turned into a screen point.
  int32_t x = 0, y = gScreenHeight * 64 / 480;
  GrafPort* window = kvl::MainWindow();
  if (!(gGameOptions & kOptionFullScreen) && window) {
    NS_Tessel::tagPOINT origin{0, 0};
    NS_Tessel::ScreenToClient(window, &origin);
    x -= origin.x;
    y -= origin.y;
  }
  gFilmStarted = MOVIE_Play(path, window, x, y, 0) != 0;
}

int DayOfMonth() {
  const time_t now = static_cast<time_t>(KellsUtilities::UTimer::GetWallSeconds());
  struct tm parts {};
  localtime_r(&now, &parts);
  return parts.tm_mday;
}

void LobbySetup() {
  ShowSplash();
  ::UI_ShowPointer(0);
  InitialisePersistentSystems();
  CreateScratchGeomBuffer(1);
  gClock.CancelFixedTime();
  gUIInterface.InitLobby();
  char advisor[260];
  snprintf(advisor, sizeof advisor, "%s:Global:Advisor", FS_DataPath());
  LoadAdvisor(advisor, nullptr, nullptr, 0);
  ADV_Init();
  StartParticles();
  gLobby = new CLBLobby();
  gLobby->Init();
  CGame_Unpause();
  CGame_SetPausable(0);
  ESP_InitialiseAndLoadSprites(false, true);
  gGameSystemState = GSS_LOBBY;
  CloseSplash();
  ::UI_ShowPointer(1);
  SND_DuckVolume(0);
  gTickNow = gTickTime = static_cast<int32_t>(ClockNow());
  UI_DevicePointerMove(0, 0);
}

void Lobby() {
  if (!gLobby || gLobby->mState != kLobbyRunning) {
    gGameSystemState = GSS_LOBBY_CLOSE;
    return;
  }
  TickRideAnims();
  SOUND_Tick();
  ADV_Tick();
  TickAdvisor(0);
  ADV_Tick2();
  SOUND_SetEarPosition(0, 0, -50, 0, 0, 1, 0, 1, 0);
  gUIInterface.Process();
  AnimateRides(3);
  EngineTick1();
  EngineTick2();
  gLobby->Tick();
  gLobby->Render();
  EngineTick3();
  gTickNow = static_cast<int32_t>(ClockNow());
  GAMESYSTEM_LobbySteps();
  if (gLobby->mState != kLobbyRunning) gGameSystemState = GSS_LOBBY_CLOSE;
}

void LobbyClose() {
  const int result = gLobby ? gLobby->Close() : 0;
  delete gLobby;
  gLobby = nullptr;
  gUIInterface.DeInitLobby();
  ADV_Close();
  DestroyAdvisor(0);
  FlushTextureCache(0);
  if (gei_MapWho) gei_MapWho->ResetAll();
  SOUND_FadeOutAllSfx();
  SOUND_Tick();
  ShowSplash();
  gei_System.ms_Flags |= SYSTEM_SPLASH;
  if (gei_MapWho) gei_MapWho->Reset(kPlainMeshes);
  gei_ProjectionMatrix.Projection(0.1f, 1000.0f, 90.0f);
  if (gei_Gamut) gei_Gamut->Init(90.0f);
  gKVFileInfo.SetDataPath("data");
  gKVFileInfo.SetLevelPath("levels");
  gei_Display.md_Flags &= ~kDisplayClearFlag;
  DestroyScratchGeomBuffer();
  PAR_CloseParticleSystem();
  ESP_RemoveSprites();
  gGameSystemState = result == 2 ? GSS_LEVEL_LOAD : GSS_EXIT;
}

// The downloaded park's file as a layout: 1 when it loaded; missing says whether it needs rides the
// player lacks. The ready flag is cleared: the park has been entered.
// Joins the park's chat room, the online client's pump running while it waits: true once in the
// park, false when the chat client gave up or the join took too long.
bool JoinOnlineChat() {
  constexpr uint64_t kJoinLimitMicros = 300000ull * 1000;
  COnlineControl* control = OnlineControl();
  control->InitClient();
  const uint64_t start = KellsUtilities::UTimer::GetAbsolute();
  for (;;) {
    // The join may take many seconds: on the real clock a short nap between polls keeps a core free.
    if (kvl::FixedClock()) {
      KellsUtilities::UThread::Yield();
      kvl::FixedClockYield();
    } else {
      KellsUtilities::UThread::Nap(2000);
    }
    control->ProcessQueue();
    if (control->mInPark) {
      control->InitGameWorld();
      return true;
    }
    if (control->WantToShutDown()) return false;
    if (KellsUtilities::UTimer::GetAbsolute() - start > kJoinLimitMicros) {
      control->Shutdown();
      KellsUtilities::UDebug("ONLINE CHAT: client init timed out. Packing up and going home.\n");
      return false;
    }
  }
}

int32_t LoadDownloadedPark(bool& missing) {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  missing = false;
  if (!online->mDownloadedParkReady) return 0;
  online->mDownloadedParkReady = 0;
  const int32_t loaded = gSaveLoad.Load(online->ReturnFTPDownloadLocalPath(), nullptr, CSaveLoad::eLoadLayout) ? 1 : 0;
  for (const uint8_t byte : gPortMissingRides) missing = missing || byte != 0;
  return loaded;
}

// Without the front end nobody has logged in through the lobby; the park still needs a player, or
// nothing of it (its autosave, its "start again" save, the player's progress) could be kept. The
// first slot's player plays, made when the slot is free, and the theme chosen stays current.
void LogInWithoutFrontEnd() {
  CFSUserInfo* users = UserInfo();
  if (users->LoggedIn()) return;
  const int theme = gGame.GetCurrentTheme();
  constexpr auto kFirstSlot = static_cast<EFSUserInfoGameUser>(0);
  if (!users->GetGameLoginSlotUserName(kFirstSlot)) users->CreateNewGameLoginUserInSlot(kFirstSlot, u"Debug User", false);
  users->GameLogin(kFirstSlot);
  gGame.SetCurrentTheme(theme);
}

uint32_t LevelLoad() {
  CGame_SetPausable(CFSOnlineSystem::Instance()->mDownloadedParkReady ? 0 : 1);
  if (CFSOnlineSystem::Instance()->mDownloadedParkReady) {
    // The park's world is the theme the theme list names for it.
    CFSOnlineSystem* online = CFSOnlineSystem::Instance();
    if (const char* theme = online->mThemeList->ReturnOnlineThemeName(online->GetFTPDownloadParkInfo().theme))
      gGame.SetCurrentTheme(theme);
  }
  CGame_InitThemeResources();
  ShowSplash();
  ::UI_ShowPointer(0);
  RSSE_Init();
  FLY_Init();
  StartParticles();
  if (!(gGameOptions & kOptionFrontEnd)) {
    LogInWithoutFrontEnd();
    InitialisePersistentSystems();
  }
  // The theme's own banks (its rides, ambience, speech and music) are registered under its name.
  SND_RegisterLocalParkSounds(gGame.GetCurrentThemeName().c_str());
  SOUND_Tick();
  SND_StartParkMusic();

  const bool online = gGameType == 1;
  bool ok = LevelInit1() != 0;
  if (ok) {
    EngineSetAfterCullCallback(PostCullOperations);
    ok = CGame_InitWorld() != 0;
  }
  if (ok) {
    if (online)
      gUIInterface.InitOnline();
    else
      gUIInterface.InitGame();
    ESP_InitialiseAndLoadSprites(false, false);
    ok = CGame_InitTheme("") != 0 && LevelInit2() != 0;
  }
  if (!ok) return KVL_QUIT;  // the state stays 9; nothing is loaded into a world that was not made
  gFirstParkFrame = 1;
  TickLevelLights(1);
  gGameSystemState = GSS_FIRST_PARK_FRAME;
  gCurrentGameStatus = GS_PLAYING;
  RestartStepClocks();
  if (online) {
    KellsUtilities::UDebug("ONLINE CHAT: init starting\n");
    bool missingRides = false;
    const int32_t downloadLoaded = LoadDownloadedPark(missingRides);
    // Only a park that will be played joins its chat room.
    if (downloadLoaded) {
      if (JoinOnlineChat()) {
        KellsUtilities::UDebug("ONLINE CHAT: init done\n");
        gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
      } else {
        gCurrentGameStatus = GS_LEAVE;
        gGameSystemState = GSS_LEAVE_LEVEL;
      }
    } else if (missingRides) {
      PortTellMissingRides(kMissingFromDownload, true);
    } else {
      // A downloaded park that did not load is not played: there is nothing sound to replay. The
      // player is told, or the visit would end back in the lobby without a word of why.
      KellsUtilities::UDebug("the downloaded park did not load; leaving it");
      const int error = gSaveLoad.GetLastError();
      kvl::Log("online: the downloaded park %s could not be loaded (error %d)",
               CFSOnlineSystem::Instance()->ReturnFTPDownloadLocalPath(), error);
      char text[128];
      std::snprintf(text, sizeof text,
                    "The downloaded park could not be loaded (error %d): it is damaged or not a park of this game.", error);
      AddUIErrorText(text);
      gCurrentGameStatus = GS_LEAVE;
      gGameSystemState = GSS_LEAVE_LEVEL;
    }
  } else {
    CFSLoadSave_LoadMostRecent();
  }
  if (gPortHeldPark) {
    gCurrentGameStatus = GS_LEAVE;
    gGameSystemState = GSS_LEAVE_LEVEL;
  }
  if (!online && MasterSave_FirstGame()) {
    MasterSave()->ClearFirstTimePlayer();
    if (gGameType == 2) {
      CMsgEvent welcome(kEventWelcome);
      CMessageCentre::Get()->PostMessage(&welcome);
      CMsgEvent newLevel(kEventNewLevel);
      CMessageCentre::Get()->PostMessage(&newLevel);
    }
  }
  CloseSplash();
  ::UI_ShowPointer(1);
  SND_DuckVolume(0);
  return 0;
}

namespace {

// Benchmarks learn what each park frame costs by naming a file in KVL_FRAME_TIMES: each park pass
// appends "pass <n> whole <us> render <us> present <us>" in wall-clock microseconds, "render" being
// the scene with the interface drawn over it and "present" the frame handed to the window. The file
// is opened once, never through a link, and takes at most a million rows.
class FrameTimes {
 public:
  using Clock = std::chrono::steady_clock;
  static FrameTimes& Get() {
    static FrameTimes times;
    return times;
  }
  bool On() const { return fd_ >= 0; }
  void Write(Clock::time_point start, Clock::duration render, Clock::duration present) {
    if (fd_ < 0 || rows_ >= kMaxRows) return;
    const auto us = [](Clock::duration d) {
      return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    char line[128];
    const int n = snprintf(line, sizeof line, "pass %d whole %lld render %lld present %lld\n", kvl::CurrentPass(),
                           us(Clock::now() - start), us(render), us(present));
    if (n > 0 && ::write(fd_, line, static_cast<size_t>(n)) == n) ++rows_;
  }

 private:
  static constexpr int kMaxRows = 1000000;
  FrameTimes() {
    const char* path = std::getenv("KVL_FRAME_TIMES");
    if (path && *path) fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (path && *path && fd_ < 0) kvl::Log("frame times: cannot write %s", path);
  }
  int fd_ = -1;
  int rows_ = 0;
};

}  // namespace

void ParkFrame() {
  const FrameTimes::Clock::time_point start = FrameTimes::Clock::now();
  FrameTimes::Clock::duration render{};
  LoadPanel_ResumeLoadedPark();
  GAMESYSTEM_RestartParkClocksIfDue();
  if (gScreenshotMovie)
    gClock.UseFixedTime(32);
  else
    gClock.CancelFixedTime();
  TickRideAnims();
  gTickNow = static_cast<int32_t>(ClockNow());
  if (gTickNow - gTickTime > kMaxLagMs) gTickTime = gTickNow - kMaxLagMs;
  GAMESYSTEM_ParkSteps();
  if (GAMESYSTEM_Active()) {
    PlaceParkListener();
    SOUND_Tick();
    ADV_Tick();
    gUIInterface.Process();
    RSSE_RenderTick();
    CWorld_UpdateBumperCarsInEngine(static_cast<float>(gTickNow - gTickTime) / 31.0f);
    FLY_Draw(static_cast<float>(gTickNow - gLastFlyTime) / 62.0f);
    CWorld_UpdateThingsInEngine(static_cast<float>(gTickNow - gLastTurnTime) / 248.0f);
    CoasterUserInputTick();
    CoasterTickPreRender();
    AnimateRides(2);
    HandleCamera();
    TickAdvisor(0);
    TickAdvisor(1);
    ADV_Tick2();
    const uint8_t firstPerson = CameraInFirstPerson() ? 1 : 0;
    const uint32_t realMs = static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000);
    if (firstPerson != gWasFirstPerson) {
      gei_Display.md_Flags ^= kDisplayFirstPersonFlag;
      SOUND_SetOcclusionProcessing();
      gWhiteOutTime = kWhiteOutMs;
      gWhiteOutClock = realMs;
    }
    gWasFirstPerson = firstPerson;
    const FrameTimes::Clock::time_point drawing = FrameTimes::Clock::now();
    if (gWhiteOutTime > 0) {
      STATIC_WhiteOut();
      gWhiteOutTime -= static_cast<int32_t>(realMs - gWhiteOutClock);
      gWhiteOutClock = realMs;
    } else {
      EngineTick2();
    }
    render = FrameTimes::Clock::now() - drawing;
    CoasterTickPostRender();
  }
  if (gScreenshotMovie) GAMESYSTEM_Screenshot();
  gTurnsThisFrame = 0;
  const FrameTimes::Clock::time_point presenting = FrameTimes::Clock::now();
  EngineTick3();
  if (FrameTimes::Get().On()) FrameTimes::Get().Write(start, render, FrameTimes::Clock::now() - presenting);
  if (gGameType == 1 && gOnlineControl && gOnlineControl->WantToShutDown() && gCurrentGameStatus == GS_PLAYING)
    gCurrentGameStatus = GS_LEAVE;
  if (gCurrentGameStatus == GS_RESTART)
    gGameSystemState = GSS_RESTART_WAIT;
  else if (gCurrentGameStatus == GS_LEAVE || gCurrentGameStatus == GS_QUIT)
    gGameSystemState = GSS_LEAVE_LEVEL;
}

void LeaveLevel() {
  const bool online = gGameType == 1;
  // Saved as it stood when it was left, paused under the box or menu that asked.
  if (!online && !gPortHeldPark) CFSLoadSave_Save("autosave");
  UI_ReleaseLeftPark();
  gPortHeldPark = 0;
  ::UIMain_GetFullyOutOfFirstPerson();
  EngineSetAfterCullCallback(nullptr);
  FlushTextureCache(0);
  if (gei_MapWho) gei_MapWho->ResetAll();
  if (online) {
    delete gOnlineControl;
    gOnlineControl = nullptr;
  }
  if (online)
    gUIInterface.DeInitOnline();
  else
    gUIInterface.DeInitGame();
  CGame_ExitLevel();
  LevelDeInit(false);
  SCR_CloseScriptSystem();
  if (gCurrentGameStatus == GS_QUIT || !(gGameOptions & kOptionFrontEnd))
    gGameSystemState = GSS_EXIT;
  else
    gGameSystemState = CFSOnlineSystem::Instance()->mDownloadedParkReady ? GSS_LEVEL_LOAD : GSS_LOBBY_SETUP;
  SOUND_FadeOutAllSfx();
  SND_SetChatterLevel(0);
  SND_StopParkMusic();
  SND_SetRainLevel(0);
  SND_FreeLocalParkSounds();
  PAR_CloseParticleSystem();
  RSSE_Close();
  FLY_Close();
  // The online game ends with its park: what comes next (the lobby, a park) is the player's
  // own game again, unless the next park is a downloaded one (a goto).
  if (online && !CFSOnlineSystem::Instance()->mDownloadedParkReady)
    CGameType::Instance().SetGameType(MasterSave()->IsEasyModeUser() ? kGameTypeEasy : kGameTypeNormal);
}

uint32_t Exit() {
  OptionsPanel_CancelUnconfirmed();
  if (CFSUserInfo_LoggedIn()) CFSUserInfo_GameLogout();
  SND_FreeGlobalSounds();
  CFSOnlineSystem::DeleteInstance();
  CMouse::Destroy();
  return KVL_QUIT;
}

}  // namespace

const char* GAMESYSTEM_DayFilm(int dayOfMonth) { return kDayFilms[((dayOfMonth % 8) + 8) % 8]; }

bool GAMESYSTEM_Active() { return (gKVLFlags & KVL_ACTIVE) || !(gGameOptions & kOptionFullScreen); }

void GAMESYSTEM_RestartParkClocksIfDue() {
  if (!gRestartParkClocks) return;
  gRestartParkClocks = 0;
  // After a load the steps go on from now as far from it as they stood when the park was saved, and
  // the step count is the loaded one: its phase decides which steps fly the rides, run the sprite
  // scripts and play turns, so the park keeps its rhythm.
  const int32_t now = static_cast<int32_t>(ClockNow());
  gTickTime = now + gLoadedStepPhase[0];
  gLastFlyTime = now + gLoadedStepPhase[1];
  gLastTurnTime = now + gLoadedStepPhase[2];
  gLoadedStepPhase[0] = gLoadedStepPhase[1] = gLoadedStepPhase[2] = 0;
}

void GAMESYSTEM_ParkSteps() {
  while (gTickTime < gTickNow) {
    ++gTickCount;
    gTickTime += kStepMs;
    if (!GAMESYSTEM_Active()) continue;
    PAR_Tick();
    BMP_Tick();
    RSSE_Tick();
    if (gTickCount % 2 == 0) {
      gLastFlyTime = gTickTime;
      FLY_Tick();
      SCR_ScriptTick();
    }
    if (gTickCount % 8 == 0) {
      gLastTurnTime = gTickTime;
      if (gTurnsThisFrame < kMaxTurnsPerFrame) {
        ++gTurnsThisFrame;
        if (gGameType == 1) {
          CWorld_DoOnlineGameTurn();
          OnlineControl()->Update();
        } else {
          CWorld_DoGameTurn();
        }
      }
      RSSE_SetReverbOnEax();
    }
    if (gTickCount % 32 == 0) {
      // A bankrupt park is silent: no music, no crowd.
      const bool silent = gWorld && gWorld->mWorldState == CWorld::WORLD_BANKRUPT;
      const int busy = silent ? 0 : CParkAnalyser_HowBusyIsPark();
      SND_SetParkMusicLevel(busy < kMaxMusicLevel ? busy : kMaxMusicLevel);
      // The crowd heard is the one around the cell under the pointer.
      const int near = silent ? 0 : CParkAnalyser_CountNeighboursOfType(gIntrface.mPointedCell);
      SND_SetChatterLevel(near < kMaxChatter ? near : kMaxChatter);
      FLY_SetFlyZone();
    }
  }
}

void GAMESYSTEM_LobbySteps() {
  if (gTickNow - gTickTime > kLobbyLagMs) gTickTime = gTickNow - kLobbyLagMs;
  while (gTickTime < gTickNow) {
    gTickTime += kStepMs;
    PAR_Tick();
  }
}

void GAMESYSTEM_Init() {
  gClock.UseFixedTime(32);
  SetThemeTextureDirectories(UseSmallTextures());
  // The words the engine keeps from the program's command line (none in this system: the launcher
  // reads the real command line itself).
  if (!ControlInit(gei_CommandLine.GetArgc(), gei_CommandLine.GetArgv())) {
    gExitError.ReportAnyError();
    return;
  }
  InitialiseKeytables();
  gWasFirstPerson = CameraInFirstPerson() ? 1 : 0;
  gGameSystemInitialised = 1;
  msl_srand(static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000));
  SOUND_Init("", static_cast<int>(gGameOptions & kOptionSound), gPlayerSettings.mSoundQuality);
  SOUND_SetSoundQuality(gPlayerSettings.mSoundQuality);
  MOVIE_Init();
  SOUND_SetGlobalVolume(100);
  SOUND_SetMusicVolume(gSoundBalance.Int(SOUND_MUSIC));
  SOUND_SetSpeechVolume(gSoundBalance.Int(SOUND_SPEECH));
  SOUND_SetSfxVolume(gSoundBalance.Int(SOUND_SFX));
  SND_RegisterGlobalSounds();
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[0]), 210, 0, 0, 0);
  SOUND_Tick();
  ShowSplash();
  gUIInterface.InitGeneral();
  CloseSplash();
  ::UI_ShowPointer(1);
  gGameSystemState = (gGameOptions & kOptionFrontEnd) ? GSS_START : GSS_LEVEL_LOAD;
  gLastFrameClock = static_cast<int32_t>(ClockNow());
  ADV_Init();
  gScreenshotMovie = 0;
  gHudState = 1;
}

uint32_t GAMESYSTEM_Tick() {
  const int32_t now = static_cast<int32_t>(ClockNow());
  const int32_t frame = now - gLastFrameClock;
  if (gIntrface.mShowCounter && frame > 0) gIntrface.DrawFPSCounter(1000.0f / static_cast<float>(frame));
  gLastFrameClock = now;
  if (!gGameSystemInitialised) return 0;
  PortApplyGameSize();
  uint32_t result = 0;
  switch (gGameSystemState) {
    case GSS_LOBBY_SETUP:
      LobbySetup();
      break;
    case GSS_LOBBY:
      Lobby();
      break;
    case GSS_LOBBY_CLOSE:
      LobbyClose();
      break;
    case GSS_START:
      gGameSystemState = GSS_LOGO_FILM;
      break;
    case GSS_LOGO_FILM:
      ::UI_ShowPointer(0);
      gUIInterface.Process();
      if (CutShort()) {
        gGameSystemState = GSS_DAY_FILM;
        break;
      }
      RenderSystem_Flush();
      PlayFilm(kLogoFilm);
      gGameSystemState = GSS_LOGO_PLAYING;
      break;
    case GSS_LOGO_PLAYING:
    case GSS_DAY_PLAYING:
      gUIInterface.Process();
      if (MOVIE_Tick() || CutShort()) {
        MOVIE_Stop();
        if (gGameSystemState == GSS_DAY_PLAYING) ::UI_ShowPointer(1);
        gGameSystemState = gGameSystemState == GSS_DAY_PLAYING ? GSS_LOBBY_SETUP : GSS_DAY_FILM;
      }
      break;
    case GSS_DAY_FILM:
      gUIInterface.Process();
      if (CutShort()) {
        ::UI_ShowPointer(1);
        gGameSystemState = GSS_LOBBY_SETUP;
        break;
      }
      PlayFilm(GAMESYSTEM_DayFilm(DayOfMonth()));
      gGameSystemState = GSS_DAY_PLAYING;
      break;
    case GSS_LEVEL_LOAD:
      result = LevelLoad();
      break;
    case GSS_PARK:
      ParkFrame();
      break;
    case GSS_LEAVE_LEVEL:
      LeaveLevel();
      break;
    case GSS_EXIT:
      result = Exit();
      break;
    case GSS_RESTART_WAIT:
      gGameSystemState = GSS_RESTART;
      break;
    case GSS_RESTART:
      ADV_Kill(1);
      CFSLoadSave_LoadHidden("restart");
      gCurrentGameStatus = GS_PLAYING;
      gGameSystemState = GSS_PARK;
      break;
    case GSS_FIRST_PARK_FRAME:
      if (gGameType != 1) CreateRestartParkSaveGame();
      gGameSystemState = GSS_PARK;
      break;
    default:
      break;
  }
  return result;
}

void GAMESYSTEM_Close() {
  if (!gGameSystemInitialised) return;
  if (gGameSystemState == GSS_PARK) {
    gGameSystemState = GSS_LEAVE_LEVEL;
    GAMESYSTEM_Tick();
  }
  ControlDeInit();
  gUIInterface.DeInitGeneral();
  DeInitialiseKeyTables();
  MOVIE_Close();
  SOUND_StopAllSfx();
  SND_FreeGlobalSounds();
  SND_FreeLocalParkSounds();
  SOUND_Close();
  PAR_CloseParticleSystem();
  RSSE_Close();
  FLY_Close();
  ADV_Close();
  gGameSystemInitialised = 0;
}

void GS_SetCurrentGameStatus(int32_t status) { gCurrentGameStatus = status; }
void GAMESYSTEM_ScreenshotMovie(int32_t on) { gScreenshotMovie = on; }
void GAMESYSTEM_SetHudState(int32_t state) { gHudState = state; }

void GAMESYSTEM_Screenshot() {
  char name[32];
  for (;;) {
    ++gScreenshotNumber;
    snprintf(name, sizeof name, "Scr%05ld.tga", static_cast<long>(gScreenshotNumber));
    if (!QdFile_Exists(name)) break;
  }
  // The picture goes where the game writes its files: the player's own folder.
  const std::string path = kvl::HostPathForWriting(name);
  if (path.empty() || !gei_Capture.SetCapture(path.c_str())) {
    kvl::LogRawF("screenshot: %s cannot be written (%s)", name, path.empty() ? "no place for it" : "its path is too long");
    return;
  }
  kvl::LogRawF("screenshot: the next frame goes to %s", name);
}

int GAMESYSTEM_Save(void* file) {
  const int32_t words[9] = {gTickTime, gLastFlyTime,          gLastTurnTime,           gTickCount,
                            gTickSpare, 0, gTickTime - gTickNow, gLastFlyTime - gTickNow, gLastTurnTime - gTickNow};
  for (int32_t word : words) {
    int32_t written = 0;
    QdFile_Write(file, &word, sizeof word, &written);
    if (written != static_cast<int32_t>(sizeof word)) {
      KellsUtilities::UDebug("write failed");
      return 0;
    }
  }
  return 1;
}

int GAMESYSTEM_Load(void* file) {
  int32_t words[9] = {};
  for (int32_t& word : words) {
    int32_t read = 0;
    QdFile_Read(file, &word, sizeof word, &read);
    if (read != static_cast<int32_t>(sizeof word)) {
      KellsUtilities::UDebug("read failed");
      return 0;
    }
  }
  gTickCount = words[3];
  gTickSpare = words[4];
  gTickTime = gLastFlyTime = gLastTurnTime = gTickNow;
  for (int i = 0; i < 3; ++i) gLoadedStepPhase[i] = std::clamp(words[6 + i], -kMaxLagMs, 8 * kStepMs);
  return 1;
}

void InitialiseWeather() {
  if (!gei_Rain) return;
  if (const char* snow = FindFilePath("Data:Generic:Weather:snow.tga", 0x1)) gei_Rain->Load(2, snow);
  if (const char* rain = FindFilePath("Data:Generic:Weather:raindrop.tga", 0x1)) gei_Rain->Load(1, rain);
  if (const char* lightning = FindFilePath("Data:Generic:Weather:lightning.tga", 0x1)) gei_Rain->Load(3, lightning);
}

void InitialiseBlobShadow() {
  if (gei_SpriteManager) gei_SpriteManager->LoadBlobShadow("data:generic:shadow:alphkid.tga");
}

void InitialisePersistentSystems() {
  InitialiseWeather();
  InitialiseBlobShadow();
  CInGame::Init();
}

void PostCullOperations() {
  AnimateRides(3);
  if (!CameraInFirstPerson()) {
    CalculatePointerWorldPosn(&gPointerWorldPosn, 0, &gPickupWorldPosn, nullptr);
    GetMapCellFromPointerWorldPosn(&gPointerWorldPosn);
    ResetCursorOverSprites(nullptr);
  }
  ControlIterate();
  DC_TickDynamicCellMeshes();
  TickFlashObjects();
  TickRideHighlights();
  gIntrface.Process();
  EngineTick1();
  gTurnsThisFrame = 0;
  SCR_BuildScriptSpriteList();
  gIntrface.DoPointedThingComputations();
  gFirstParkFrame = 0;
}

int UseSmallTextures() {
  // A card with little texture memory and no saved settings is held to the small textures by the
  // engine's start-up, whatever the options file's quality says.
  if (gSmallTexturesOnly) return 1;
  const int quality = gOptionsBalance.Int(OPTIONS_TEXTUREQUALITY);
  return quality == 0 || quality == 1 ? 1 : 0;
}

void CreateRestartParkSaveGame() {
  // "Start again" goes back to the park as it began: the first entry writes it, later entries (a
  // continued game, a park loaded again) leave it alone.
  if (!CFSLoadSave_HiddenExists("restart")) CFSLoadSave_SaveHidden("restart");
}
