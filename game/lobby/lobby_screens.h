// The lobby's screens: one screen component at a time (theme islands, download globe, publish
// globe, online islands) with the lobby advisor beside it, kept by the screen system, which ticks
// and renders the visible ones, hands them the lobby window's messages and turns a released Escape
// into a cancel request.
#pragma once

#include <cstdint>

#include "game/lobby/lobby.h"

class CLBScreenComponent {
 public:
  CLBScreenComponent();
  CLBScreenComponent(const CLBScreenComponent&) = delete;
  CLBScreenComponent& operator=(const CLBScreenComponent&) = delete;
  virtual ~CLBScreenComponent();
  virtual void Init() = 0;
  virtual void Tick() = 0;
  virtual void Render() = 0;
  virtual void Close() = 0;
  virtual void WindowMessagesFn(int message, int a, int b) = 0;
  // Nonzero when the component handled the cancel request.
  virtual int ProcessCancel() = 0;
  virtual void Show() { mVisible = 1; }
  virtual void Hide() { mVisible = 0; }
  virtual int IsVisible() { return mVisible; }

  int32_t mVisible = 0;
};

class CLBScreenComponentThemeIslands;
class CLBScreenComponentOnlineIslands;
class CLBScreenComponentDownloadGlobe;
class CLBScreenComponentPublishGlobe;
class CLBScreenComponentAdvisor;

inline constexpr int kLobbyKeyReleased = 65547;
inline constexpr int kEscapeKey = 27;

class CLBScreenSystem : public CLBLobbySystem {
 public:
  CLBScreenSystem();
  ~CLBScreenSystem() override;
  void Init() override;
  void Tick() override;
  void Render() override;
  void Close() override;
  void WindowMessagesFn(int message, int a, int b) override;
  virtual void Register(CLBScreenComponent* component);
  virtual void UnRegister(CLBScreenComponent* component);
  // The cancel request without a message: the lobby menu opens when no visible component takes it.
  void ProcessCancel();

  CLBScreenComponentThemeIslands* mThemeIslands = nullptr;
  CLBScreenComponentOnlineIslands* mOnlineIslands = nullptr;
  CLBScreenComponentDownloadGlobe* mDownloadGlobe = nullptr;
  CLBScreenComponentPublishGlobe* mPublishGlobe = nullptr;
  CLBScreenComponentAdvisor* mAdvisor = nullptr;
  XnPtrList<CLBScreenComponent>* mComponents = nullptr;

 private:
  int CancelVisible();
};

// Puts the module's globals into their start state before a game starts.
void __sinit_lobby_screen_cpp();
