// The theme islands: one island per theme of the game on which a logged-in player turns from
// island to island and chooses the world to play when the park keys reach its cost (easy games
// enter any). With the sibling-worlds islands on, the three converted worlds form a second ring,
// reached with Tab or the right button and named by a hint at the top of the screen.
#pragma once

#include <cstdint>

#include "game/lobby/lobby_islands.h"
#include "studio/XnDynamicStringTemplate.h"

class InterfaceWindow;

class CLBScreenComponentThemeIslands : public CLBScreenComponentIslands {
 public:
  void Tick() override;
  void WindowMessagesFn(int message, int a, int b) override;
  // 1 when a turn or flight was cancelled.
  int ProcessCancel() override;
  void Show() override;
  void Hide() override;
  void EnterCurrentIsland() override;

  void SelectCurrentIsland();
  void GotoNextIsland();
  void GotoPreviousIsland();
  // The first island becomes current; unless clear, then the last one named like the island last
  // entered (case-blind). clear forgets the island last entered.
  void ResetCurrentIsland(int clear);
  void UpdateSigns();
  void BkwSwitchRing();
  void BkwShowHint();

 private:
  void Turn(int direction);
};

// The theme island last entered; empty at start and after a new login.
extern XnDynamicStringTemplate<char> gLobbyIslandTheme;
// Per ring, the island current when the player last left it.
extern CLBIsland* gBkwRingLast[2];
extern InterfaceWindow* gBkwRingHint;
extern const char16_t kBkwRingHintToOne[];
extern const char16_t kBkwRingHintToTwo[];

inline constexpr int32_t kBkwRingHintId = 8067665;
inline constexpr int kLobbyKeyLeft = 9472, kLobbyKeyRight = 9984, kLobbyKeyReturn = 13, kLobbyKeyTab = 9;
inline constexpr int kLobbyButtonPressed = 65541;
inline constexpr int32_t kIdlePromptTimeout = 90000;

// True in an easy game.
bool LobbyEasyGame();
