// The interface facade: the fixed list of what game code may ask of the interface. Every
// operation forwards to the module that does the work; the object holds nothing.
#pragma once

#include <cstdint>

class CObject;
class CThing;
struct CTagParams;
struct ParkDate;

class UIInterface {
 public:
  // Life cycle and frame.
  void InitGeneral();
  void DeInitGeneral();
  void InitGame();
  void DeInitGame();
  void InitLobby();
  void DeInitLobby();
  void InitOnline();
  void DeInitOnline();
  int32_t Process();
  void Pause();
  void UnPause();
  void TogglePause();

  // Game view and mouse.
  void ShowFirstPersonWindow(bool show);
  void SwitchGameWindow();
  void SetGameWindowCursor(int16_t cursor);
  void CheckMouseContext(int32_t flag);
  void CamcorderMode();
  uint16_t GetShiftKeyState();
  void Bankrupt(CObject* object);
  void Congratulations(CObject* object);

  // Screens.
  void ShowGameMainMenu();
  void Screen_BuyObject();
  void Screen_BuyStaff();
  void Screen_ParkStatus();
  void Screen_AllItems();
  void Screen_AllStaff();
  void Screen_AllPeeps();
  void Screen_Finance();
  void Screen_Loans();
  void Screen_StaffCosts();
  void Screen_EntryPrice();
  void Screen_Research();
  void Screen_StaffLoc();
  void Screen_PeepLoc();
  void ShowMap();
  void DoPostcard();
  void ShowVersionTag();
  void ToggleHelpText();
  int32_t RemoveLocators();

  // Game events for the panels.
  void RideBrokenDown(uint16_t id);
  void RideCondemned(uint16_t id);
  void RideDeleted(uint16_t id);
  void StaffRoomEvent(uint16_t id, int32_t flag);
  void ResearchCategoryComplete(int32_t category);
  void EnableResearchButton(bool on);
  void ThingDeath(uint16_t id);
  void KidArrived(uint16_t id);
  void StaffDBChange(int32_t state);
  void DateChange(const ParkDate& date);
  void MessageTag(const CTagParams& params);
  void EndCoasterEdit();
  void ChangeCoasterButtonsDown(uint32_t bits);
  void ChangeCoasterButtonsEnabled(uint32_t bits);

  // Selection.
  CThing* GetSelectedPeep();
  CObject* GetSelectedObject();
  void SetSelectedObject(CObject* object);

  // Saved games.
  void PreLevelLoad();
  void PostLevelLoad();
  // False when the tags did not go out or come in whole.
  bool Save(void* stream);
  bool Load(void* stream);

  // Online chat.
  void OnlineReceiveStr(const char16_t* text, int32_t kind);
  void OnlineAddContact(const char16_t* name, int32_t state);
  void OnlineRemoveContact(const char16_t* name);
  void OnlineUpdateContact(const char16_t* name, int32_t state);
  void OnlineAddBuddy(const char16_t* name, int32_t state);
  void OnlineRemoveBuddy(const char16_t* name);
  void OnlineUpdateBuddy(const char16_t* name, int32_t state);
};

extern UIInterface gUIInterface;
