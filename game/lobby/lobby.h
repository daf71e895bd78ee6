// The 3D front-end lobby: the lobby object that owns the full-screen lobby window, the frame's clock
// step, the pointer and its buttons, the lobby descriptor's values and the lobby's random seed, and
// drives its registry of lobby systems (meshes, view, flying meshes, screens) once per frame.
#pragma once

#include <cstdint>

#include "studio/XnTList.h"

class InterfaceWindow;
class CLBLobbyGlobals;
class CLBLobbyMeshes;
class CLBLobbyView;
class CLBFlyingMeshSystem;
class CLBScreenSystem;

// One part of the lobby. It registers with gLobby when made and leaves the registry when deleted.
class CLBLobbySystem {
 public:
  CLBLobbySystem();
  CLBLobbySystem(const CLBLobbySystem&) = delete;
  CLBLobbySystem& operator=(const CLBLobbySystem&) = delete;
  virtual ~CLBLobbySystem();
  virtual void Init() = 0;
  virtual void Tick() = 0;
  virtual void Render() = 0;
  virtual void Close() = 0;
  virtual void WindowMessagesFn(int message, int a, int b) = 0;
};

// Lobby states.
enum : int32_t { kLobbyRunning = 1, kLobbyPlay = 2, kLobbyQuit = 3 };

class CLBLobby final {
 public:
  CLBLobby();
  CLBLobby(const CLBLobby&) = delete;
  CLBLobby& operator=(const CLBLobby&) = delete;
  ~CLBLobby();

  virtual void Register(CLBLobbySystem* system);
  virtual void UnRegister(CLBLobbySystem* system);

  int Init();
  int Tick();
  int Render();
  int Close();
  int WindowMessagesFn(InterfaceWindow* window, int message, int a, int b);
  unsigned IsKeyDown(unsigned mask) const { return mButtonsHeld & mask; }
  // One step of the lobby's generator: seed * 1664525 + 1013904223.
  int GetRand();
  // Asks the game to quit and ends the lobby with state 3 (acts on gLobby).
  static void SendQuit();

  InterfaceWindow* mWindow = nullptr;
  float mFrameStep = 0;
  CLBLobbyGlobals* mGlobals = nullptr;
  int32_t mState = 0;
  XnPtrList<CLBLobbySystem>* mSystems = nullptr;
  uint32_t mButtonsHeld = 0;
  int32_t mPointerX = 1024, mPointerY = 768;
  uint32_t mPreviousClock = 0, mCurrentClock = 0;
  uint32_t mClockDelta = 0;
  uint32_t mSeed = 0;

 private:
  void DeleteSystemList();
  void ChooseFirstScreen();
};

extern CLBLobby* gLobby;
extern CLBLobbyMeshes* gLobbyMeshes;
extern CLBLobbyView* gLobbyView;
extern CLBFlyingMeshSystem* gLobbyFlyingMeshes;
extern CLBScreenSystem* gLobbyScreens;
// Set by the in-game menu when the player leaves a visited online park for the lobby; Init reads
// and clears it.
extern int32_t gLobbyReturnFlag;
// The file name of the park being published.
extern char gOnlineUploadFile[260];

inline constexpr int32_t kLobbyWindowId = 783409;
inline constexpr int32_t kLobbyMailIconId = 783410;
// The largest clock step a lobby frame takes.
inline constexpr uint32_t kLobbyMaxDelta = 500;

int32_t LB_Lobby_WindowMessagesFn(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
int32_t LB_Lobby_MailIconMessagesFn(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
// The lobby window's layout script and its length in words.
const int16_t* LobbyWindowData(int32_t* length);

// Walks a registry from the first entry, reading the next entry before calling fn, so an entry may
// leave the registry while it is called.
template <typename T, typename Fn>
void LobbyWalk(XnPtrList<T>* list, Fn fn) {
  if (!list) return;
  for (void* position = list->GetHeadPosition(); position;) fn(list->GetNext(position));
}
// Removes the first entry holding the object; nothing when there is none.
template <typename T>
void LobbyRemoveFirst(XnPtrList<T>* list, T* object) {
  if (!list) return;
  if (void* at = list->Find(object)) list->RemoveAt(at);
}

// Puts the module's globals into their start state before a game starts.
void __sinit_lobby_cpp();
