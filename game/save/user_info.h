// The four local players: each login slot's name, easy-mode flag and folder ("save:users:" with
// the slot's digit and the name), which holds the master save "gms.dat", one folder per theme, the
// outbox and the address book; and which player is logged in.
#pragma once

#include <cstdint>

#include "game/postcards/outbox.h"
#include "studio/XnDynamicStringTemplate.h"

enum EFSUserInfoGameUser : int32_t { kGameUserNone = -1, kGameUserCount = 4 };

class CFSUserInfo {
 public:
  using Path = XnDynamicStringTemplate<char16_t>;

  CFSUserInfo() = default;

  int32_t GetNumValidGameLoginSlots() const;
  // The slot's name, or null for a free slot.
  const char16_t* GetGameLoginSlotUserName(EFSUserInfoGameUser slot) const;
  bool IsGameLoginSlotUserEasyMode(EFSUserInfoGameUser slot) const;
  Path ReturnPathToSaveDirectory() const;
  Path ReturnPathToUsersDirectory() const;
  Path ReturnOnlinePath() const;
  // The global settings file in the save folder, the one the start-up reads as "save:config.tcf".
  Path ReturnGlobalSettingsPath() const;
  Path ReturnGameLoginSlotUsersDirectoryName(EFSUserInfoGameUser slot) const;
  Path ReturnGameLoginSlotUsersPath(EFSUserInfoGameUser slot) const;
  Path ReturnUsersPath() const;
  Path ReturnUsersPathWithTheme() const;
  EFSUserInfoGameUser CurrentSlot() const { return mCurrentSlot; }
  bool LoggedIn() const { return mCurrentSlot != kGameUserNone; }

  // Reads the players from the users folder, making the folders on a first start; a folder whose
  // name the panel could not have made (a separator or a control character in it) is no player.
  void GameLoginInit();
  void GameLogin(EFSUserInfoGameUser slot);
  void GameLogout();
  // False, with nothing deleted or made, for a name that cannot be a folder name (empty, or holding
  // ":", "/", "\" or a control character) or a slot out of range; false, with the slot left free and
  // the player told, when the new player's master save cannot be written.
  bool CreateNewGameLoginUserInSlot(EFSUserInfoGameUser slot, const char16_t* name, bool easyMode);
  void DeleteGameLoginUserInSlot(EFSUserInfoGameUser slot);
  void SaveGlobalMasterSave();
  void InternalSaveGlobalMasterSave(EFSUserInfoGameUser slot);
  void CheckAllThemeDirectoriesExist(const Path& slotFolder);
  void CreateUsersDirectories(const Path& slotFolder, bool easyMode);

  struct Slot {
    XnDynamicStringTemplate<char16_t> name;
    int32_t easyMode = 0;
  };
  Slot mSlots[kGameUserCount];
  EFSUserInfoGameUser mCurrentSlot = kGameUserNone;
  Outbox mOutbox;
  AddressBook mAddressBook;

 private:
  static bool ValidSlot(EFSUserInfoGameUser slot) { return slot >= 0 && slot < kGameUserCount; }
};

extern CFSUserInfo* gUserInfo;
// gUserInfo, made when there is none.
CFSUserInfo* UserInfo();

// A game path as the 8-bit text the file calls take.
XnDynamicStringTemplate<char> NarrowPath(const XnDynamicStringTemplate<char16_t>& path);

// The frame's calls: read the players at start, log out at the end.
void CFSUserInfo_GameLoginInit();
void CFSUserInfo_GameLogout();
int CFSUserInfo_LoggedIn();
