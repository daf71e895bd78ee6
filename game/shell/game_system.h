// The frame state machine: logo films, the front-end lobby, level loading, the running park with
// its fixed-step simulation, restarting and leaving a park, and the exit.
#pragma once

#include <cstdint>

class CLBLobby;

enum GameSystemState : int32_t {
  GSS_IDLE = 0,
  GSS_LOBBY_SETUP = 1,
  GSS_LOBBY = 2,
  GSS_LOBBY_CLOSE = 3,
  GSS_START = 4,
  GSS_LOGO_FILM = 5,
  GSS_LOGO_PLAYING = 6,
  GSS_DAY_FILM = 7,
  GSS_DAY_PLAYING = 8,
  GSS_LEVEL_LOAD = 9,
  GSS_PARK = 10,
  GSS_LEAVE_LEVEL = 11,
  GSS_EXIT = 12,
  GSS_RESTART_WAIT = 13,
  GSS_RESTART = 14,
  GSS_FIRST_PARK_FRAME = 15,
};

enum GS_GAME_STATES : int32_t { GS_PLAYING = 0, GS_RESTART = 1, GS_LEAVE = 2, GS_QUIT = 3 };

constexpr int32_t kStepMs = 31;
constexpr int32_t kMaxLagMs = 2000;
constexpr int32_t kLobbyLagMs = 500;
constexpr int32_t kMaxTurnsPerFrame = 3;

extern int32_t gGameSystemState;
extern int32_t gGameSystemInitialised;
extern int32_t gTickNow, gTickTime, gTickCount, gLastFlyTime, gLastTurnTime, gTurnsThisFrame, gLastFrameClock;
extern int32_t gTickSpare;
extern int32_t gCurrentGameStatus;
extern int32_t gScreenshotMovie, gScreenshotNumber;
extern int32_t gRestartParkClocks;
extern int32_t gFirstParkFrame;
extern uint8_t gWasFirstPerson;
extern int32_t gWhiteOutTime;
extern uint32_t gWhiteOutClock;
extern CLBLobby* gLobby;

void GAMESYSTEM_Init();
uint32_t GAMESYSTEM_Tick();
void GAMESYSTEM_Close();
void GS_SetCurrentGameStatus(int32_t status);
void GAMESYSTEM_ScreenshotMovie(int32_t on);
void GAMESYSTEM_Screenshot();
void GAMESYSTEM_SetHudState(int32_t state);
int GAMESYSTEM_Save(void* file);
int GAMESYSTEM_Load(void* file);
void InitialisePersistentSystems();
void InitialiseWeather();
void InitialiseBlobShadow();
void PostCullOperations();
int UseSmallTextures();
void CreateRestartParkSaveGame();

// The frame driver's first call after a load: the step clocks restart from the loaded game clock.
void GAMESYSTEM_RestartParkClocksIfDue();
// The park's simulation steps up to gTickNow: whether the window counts as active is read per step.
void GAMESYSTEM_ParkSteps();
// The lobby's particle steps up to gTickNow, at most 500 ms behind.
void GAMESYSTEM_LobbySteps();
// The window is active, or the park runs on while it is not (option 0x1 clear).
bool GAMESYSTEM_Active();
// The film of the day for a day of the month.
const char* GAMESYSTEM_DayFilm(int dayOfMonth);
extern const char kLogoFilm[];
