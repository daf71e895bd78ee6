// The game object: what outlives one level (the themes and the current one, the resource manager,
// the sky objects, the pause state); it makes and deletes the world of each level, runs the theme's
// part of level set-up and answers the localised names of themes and their gates.
#pragma once

#include <cstdint>
#include <string>

#include "game/resource_manager.h"
#include "host/content_overlays.h"
#include "studio/XnTList.h"

class CSkyObjects;

class CGame {
 public:
  CGame();
  ~CGame();
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  int InitWorld();
  int InitTheme(const char* themePath);
  int InitLevel_Load(const char* themePath);
  int InitLevel_Initialise();
  void ExitLevel();
  void DeInit();
  void Iterate();

  void Pause(int kind, int full);
  void Unpause();
  void TogglePause(int full);
  // After a load: the sound and the advisor's voice are paused or playing as the park now is (a
  // park loaded under a panel or box stays paused), whatever the save held.
  void MatchSoundToPause();
  void SetPausable(int pausable) { this->pausable = pausable; }

  void AddThemeName(const char* name);
  int GetCurrentTheme() const { return currentTheme; }
  const std::string& GetCurrentThemeName() const { return currentThemeName; }
  int SetCurrentTheme(int index);
  int SetCurrentTheme(const char* name);
  // The themes in list order.
  int ThemeCount() const { return static_cast<int>(themeNames.GetCount()); }
  const char* ThemeName(int index) const;

  void GetLocalisedThemeName(const char16_t* theme, std::u16string& out) const;
  void GetLocalisedThemeName(const char* theme, std::u16string& out) const;
  void GetLocalisedThemeGateNames(const char16_t* theme, std::u16string& a, std::u16string& b) const;

  void InitResources();
  void InitThemeResources(const char* themePath);
  void InitLocalSoundResources();
  void ClearThemeResources();

  std::string currentThemeName;
  int32_t currentTheme = -1;
  int32_t quitRequested = 0;
  int32_t paused = 0;
  uint8_t fullPause = 0;
  XnPtrList<std::string> themeNames;
  CKVResourceManager* resourceManager;
  CSkyObjects* skyObjects = nullptr;
  int32_t pausable = 1;

 private:
  void SetCurrentThemeName();
};

extern CGame gGame;
namespace kvl {
// Text 0 (display name), 1 (before its last space) or 2 (after it) of a converted world.
void BkwWorldText(const char* display, int index, char16_t* out, int size);
}  // namespace kvl
// The current theme's folder: the data path, "levels" and the theme's name joined by ":".
const char* get_theme_path();

// The frame driver's calls into the game object and the world of the level.
int CGame_InitWorld();
// An empty path means the current theme's.
int CGame_InitTheme(const char* themePath);
void CGame_Iterate();
void CGame_InitResources();
void CGame_InitThemeResources();
void CGame_Pause(int kind, int full);
void CGame_Unpause();
void CGame_SetPausable(int pausable);
void CGame_ExitLevel();
void CGame_DeInit();
void CWorld_DoGameTurn();
void CWorld_DoOnlineGameTurn();
void CWorld_UpdateBumperCarsInEngine(float fraction);
void CWorld_UpdateThingsInEngine(float fraction);
