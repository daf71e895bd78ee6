/*
 * Keeps four login slots whose players live in folders named by slot digit and player name, so the
 * folders themselves are the list of players. The start-up scan fills the slots from those names;
 * a login then makes one slot current and loads that player's files, and a logout writes them back
 * and clears the current slot. The master save is one shared object reached through MasterSave(),
 * so it is dropped before another player's is loaded or made. Paths are built wide with ":"
 * between the parts and narrowed for the file calls.
 */
#include "game/save/user_info.h"

#include <string>

#include "base/log.h"
#include "game/interface/UI_Colours.h"
#include "game/panels/error_queue.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/shell/player_settings.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "studio/studio_glue.h"

// Stays null until UserInfo() is first called; CFSUserInfo_LoggedIn reads it directly and so copes
// with null.
CFSUserInfo* gUserInfo = nullptr;

namespace {

using Path = CFSUserInfo::Path;

// Null text gives the empty path, so callers may pass a name that is not set.
Path Wide(const char* text) {
  Path out;
  StringToUniString(out, XnDynamicStringTemplate<char>(text ? text : ""));
  return out;
}

Path Join(const Path& folder, const char* name) {
  Path out = folder;
  out += u":";
  out += Wide(name);
  return out;
}

// Tests a folder by opening it as storage and closing it again; an Open result of 0 is success.
bool FolderOpens(const XnDynamicStringTemplate<char>& path) {
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(path.m_text ? path.m_text : "") != 0) return false;
  storage.Close();
  return true;
}

// The result of the call is not looked at. For a new player a failure shows later, when
// CreateNewGameLoginUserInSlot cannot write the master save into the folder.
void MakeFolder(const Path& path) { QdFile_CreateDirectory(NarrowPath(path).m_text); }

// The name becomes part of a folder name, so a separator in it would split the path into further
// folders. Creation and the start-up scan share this test and so accept the same names.
bool SafePlayerName(const char16_t* name) {
  if (!name || !*name) return false;
  for (const char16_t* c = name; *c; ++c)
    if (*c < 32 || *c == 127 || *c == u':' || *c == u'/' || *c == u'\\') return false;
  return true;
}

// Turns an unset string into "" for the file calls. The pointer belongs to the string: taken from
// a temporary such as NarrowPath's result, it is good only until the end of that full expression,
// so code that needs the text longer keeps the string in a local.
const char* Text(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }
const char16_t* Text(const Path& s) { return s.m_text ? s.m_text : u""; }

}  // namespace

XnDynamicStringTemplate<char> NarrowPath(const XnDynamicStringTemplate<char16_t>& path) {
  XnDynamicStringTemplate<char> out("");
  UniStringToString(out, path);
  return out;
}

CFSUserInfo* UserInfo() {
  if (!gUserInfo) gUserInfo = new CFSUserInfo;
  return gUserInfo;
}

// ---- Queries ----

int32_t CFSUserInfo::GetNumValidGameLoginSlots() const {
  // A slot counts as taken when its name is not empty; no separate flag is kept, so clearing the
  // name is what frees a slot.
  int32_t n = 0;
  for (const Slot& s : mSlots) n += s.name.Length() > 0 ? 1 : 0;
  return n;
}

const char16_t* CFSUserInfo::GetGameLoginSlotUserName(EFSUserInfoGameUser slot) const {
  if (!ValidSlot(slot) || mSlots[slot].name.Length() == 0) return nullptr;
  return mSlots[slot].name.m_text;
}

bool CFSUserInfo::IsGameLoginSlotUserEasyMode(EFSUserInfoGameUser slot) const {
  return ValidSlot(slot) && mSlots[slot].easyMode != 0;
}

// "save" is added straight to the local path, without the ":" that Join would put between them.
Path CFSUserInfo::ReturnPathToSaveDirectory() const {
  Path out = Wide(gKVFileInfo.GetLocalPath());
  out += u"save";
  return out;
}

Path CFSUserInfo::ReturnPathToUsersDirectory() const { return Join(ReturnPathToSaveDirectory(), "users"); }

Path CFSUserInfo::ReturnOnlinePath() const { return Join(ReturnPathToSaveDirectory(), "online"); }

Path CFSUserInfo::ReturnGlobalSettingsPath() const { return Join(ReturnPathToSaveDirectory(), "Config.tcf"); }

// Slot 0 with the name "Ann" gives "1Ann". GameLoginInit undoes this by taking the first character
// as the slot and the rest as the name, so the two must change together.
Path CFSUserInfo::ReturnGameLoginSlotUsersDirectoryName(EFSUserInfoGameUser slot) const {
  Path out;
  if (!ValidSlot(slot)) return out;
  out = Wide(std::to_string(slot + 1).c_str());
  out += mSlots[slot].name;
  return out;
}

// For a bad slot the folder name is empty and the path ends at the users folder itself, so methods
// here that write or delete through it check the slot first.
Path CFSUserInfo::ReturnGameLoginSlotUsersPath(EFSUserInfoGameUser slot) const {
  Path out = ReturnPathToUsersDirectory();
  out += u":";
  out += ReturnGameLoginSlotUsersDirectoryName(slot);
  return out;
}

Path CFSUserInfo::ReturnUsersPath() const { return ReturnGameLoginSlotUsersPath(mCurrentSlot); }

Path CFSUserInfo::ReturnUsersPathWithTheme() const {
  return Join(ReturnUsersPath(), gGame.GetCurrentThemeName().c_str());
}

// ---- Changes ----

void CFSUserInfo::GameLoginInit() {
  // Cleared first, so a player whose folder has gone does not stay in the list when this runs
  // again.
  for (Slot& s : mSlots) {
    s.name = u"";
    s.easyMode = 0;
  }
  const Path save = ReturnPathToSaveDirectory();
  // Without a save folder there can be no players to read, so the three folders are made, parent
  // first, and the scan is skipped.
  if (!FolderOpens(NarrowPath(save))) {
    MakeFolder(save);
    MakeFolder(ReturnPathToUsersDirectory());
    MakeFolder(ReturnOnlinePath());
    return;
  }
  const XnDynamicStringTemplate<char> users = NarrowPath(ReturnPathToUsersDirectory());
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(Text(users)) != 0) {
    MakeFolder(ReturnPathToUsersDirectory());
  } else {
    wml::FileSystem::CFileInfo info{};
    for (int32_t status = storage.FindFirst("*", info); status == 0; status = storage.FindNext(info)) {
      const std::string name = info.name;
      // Takes only folders with a digit from 1 to 4 and at least one character after it: "2Bob" is
      // a candidate, while "2" and "5Bob" are passed over.
      if (name.size() <= 1 || !FS_IsSubDirectory(info) || name[0] < '1' || name[0] > '4') continue;
      // A folder copied in by hand whose name holds a separator would lead the player's paths into
      // folders of other names, made there at once: it is no player, as the panel never makes one.
      const Path player = Wide(name.c_str() + 1);
      if (!SafePlayerName(player.m_text)) continue;
      const auto slot = static_cast<EFSUserInfoGameUser>(name[0] - '1');
      // The name must be set before the folder path is asked for, since the path is built from it.
      // If two folders carry the same digit, the one found later takes the slot.
      mSlots[slot].name = player;
      // Dropped before and after the read, so the easy-mode flag comes from this player's file and
      // nothing of this player is left for the next folder or for a login.
      DestroyMasterSave();
      const Path folder = ReturnGameLoginSlotUsersPath(slot);
      // A missing or unreadable master save counts as a normal player, as Load must succeed before
      // the flag is asked.
      mSlots[slot].easyMode =
          MasterSave()->Load(Text(NarrowPath(Join(folder, "gms.dat")))) && MasterSave()->IsEasyModeUser() ? 1 : 0;
      DestroyMasterSave();
      // Adds folders for themes the player's folder lacks, for instance when the theme list has
      // grown since the player was made.
      CheckAllThemeDirectoriesExist(folder);
    }
    storage.Close();
  }
  if (!FolderOpens(NarrowPath(ReturnOnlinePath()))) MakeFolder(ReturnOnlinePath());
}

void CFSUserInfo::GameLogin(EFSUserInfoGameUser slot) {
  if (!ValidSlot(slot)) return;
  // Set before the paths are built, because ReturnUsersPath reads the current slot.
  mCurrentSlot = slot;
  const Path folder = ReturnUsersPath();
  mOutbox.Load(Text(folder));
  mAddressBook.Load(Text(folder));
  DestroyMasterSave();
  const XnDynamicStringTemplate<char> file = NarrowPath(Join(folder, "gms.dat"));
  // A failed load is only treated as damage when the file exists; with no file the player simply
  // goes on with a fresh master save.
  if (!MasterSave()->Load(Text(file)) && QdFile_Exists(Text(file))) {
    // Kept aside, so the logout's write cannot take the player's progress with it; the player, who
    // now sees no tickets or keys, is told why.
    const std::string aside = std::string(Text(file)) + ".bad";
    // Frees the name for the rename, so just the newest unreadable file is kept aside.
    QdFile_Delete(aside.c_str());
    if (QdFile_Rename(Text(file), aside.c_str()) == 0) {
      kvl::Log("save: %s could not be read; kept as %s", Text(file), aside.c_str());
      AddUIErrorText("Your saved progress could not be read; the file was kept aside as gms.dat.bad.");
    } else {
      kvl::Log("save: %s could not be read, nor kept aside as %s", Text(file), aside.c_str());
      AddUIErrorText("Your saved progress could not be read.");
    }
  }
  // An online game keeps its type; otherwise the type follows the flag of the master save just
  // loaded.
  if (CGameType::Instance().GetGameType() != kGameTypeOnline)
    CGameType::Instance().SetGameType(MasterSave()->IsEasyModeUser() ? kGameTypeEasy : kGameTypeNormal);
  for (int i = 0; i < gGame.ThemeCount(); ++i) MasterSave()->GetInfoOn(gGame.ThemeName(i));
}

// The slot is cleared last, because the folder path and the master save's file name are both
// derived from it. A second call finds nobody logged in and writes nothing.
void CFSUserInfo::GameLogout() {
  if (!LoggedIn()) return;
  const Path folder = ReturnUsersPath();
  mAddressBook.Save(Text(folder));
  mOutbox.Save();
  InternalSaveGlobalMasterSave(mCurrentSlot);
  DestroyMasterSave();
  gPlayerSettings.SaveGlobal(Text(NarrowPath(ReturnGlobalSettingsPath())));
  mCurrentSlot = kGameUserNone;
}

bool CFSUserInfo::CreateNewGameLoginUserInSlot(EFSUserInfoGameUser slot, const char16_t* name, bool easyMode) {
  // Tested before anything is deleted, so a refused name leaves the slot's present player
  // untouched.
  if (!ValidSlot(slot) || !SafePlayerName(name)) return false;
  // A taken slot loses its old player, folder and all, before the new name replaces the one that
  // leads to that folder.
  if (mSlots[slot].name.Length() > 0) DeleteGameLoginUserInSlot(slot);
  mSlots[slot].name = name;
  mSlots[slot].easyMode = easyMode ? 1 : 0;
  const Path folder = ReturnGameLoginSlotUsersPath(slot);
  // Noted before the folders are made, so that the clean-up after a failed write removes the
  // folder only if this call created it.
  const bool folderWasThere = FolderOpens(NarrowPath(folder));
  CreateUsersDirectories(folder, easyMode);
  // The new player starts from a fresh master save and not from the values of whoever was loaded
  // before.
  DestroyMasterSave();
  MasterSave()->SetEasyModeUser(easyMode);
  const XnDynamicStringTemplate<char> file = NarrowPath(Join(folder, "gms.dat"));
  if (MasterSave()->Save(Text(file))) return true;
  // Without its master save the player would be gone at the next start (a file in the way of the
  // folder), or would play a normal game after choosing an easy one: the player is not made, and
  // the one typing the name is told why.
  kvl::Log("save: the new player's progress could not be written as %s; the player was not made", Text(file));
  DestroyMasterSave();
  if (!folderWasThere && FolderOpens(NarrowPath(folder))) FS_DelTree(Text(NarrowPath(folder)));
  mSlots[slot].name = u"";
  mSlots[slot].easyMode = 0;
  AddUIErrorText("The new player could not be made: the save folder could not be written.");
  return false;
}

void CFSUserInfo::DeleteGameLoginUserInSlot(EFSUserInfoGameUser slot) {
  if (!ValidSlot(slot)) return;
  // The tree goes before the name is cleared, as the path is built from the name. A free slot
  // skips this step, since its path would be just the digit.
  if (mSlots[slot].name.Length() > 0) FS_DelTree(Text(NarrowPath(ReturnGameLoginSlotUsersPath(slot))));
  mSlots[slot].name = u"";
  mSlots[slot].easyMode = 0;
}

void CFSUserInfo::SaveGlobalMasterSave() {
  if (LoggedIn()) InternalSaveGlobalMasterSave(mCurrentSlot);
}

// Writes whatever the shared master save holds at the moment, so the slot passed must be the one
// those values belong to.
void CFSUserInfo::InternalSaveGlobalMasterSave(EFSUserInfoGameUser slot) {
  if (!ValidSlot(slot)) return;
  const XnDynamicStringTemplate<char> file = NarrowPath(Join(ReturnGameLoginSlotUsersPath(slot), "gms.dat"));
  if (MasterSave()->Save(Text(file))) return;
  // The tickets, keys and settings earned since the last write would be lost without a word.
  kvl::Log("save: the player's progress could not be saved as %s", Text(file));
  AddUIErrorText("Your progress (tickets, keys and settings) could not be saved.");
}

void CFSUserInfo::CheckAllThemeDirectoriesExist(const Path& slotFolder) {
  for (int i = 0; i < gGame.ThemeCount(); ++i) {
    const Path theme = Join(slotFolder, gGame.ThemeName(i));
    if (!FolderOpens(NarrowPath(theme))) MakeFolder(theme);
  }
}

// The player's folder is made before the theme folders inside it. For an easy-mode player each
// theme also gets a copy of its "easymode.KVLI" from the data path's levels folder, if the theme
// has one.
void CFSUserInfo::CreateUsersDirectories(const Path& slotFolder, bool easyMode) {
  MakeFolder(slotFolder);
  for (int i = 0; i < gGame.ThemeCount(); ++i) {
    const char* theme = gGame.ThemeName(i);
    const Path folder = Join(slotFolder, theme);
    MakeFolder(folder);
    if (!easyMode) continue;
    const std::string from = std::string(gKVFileInfo.GetDataPath()) + ":levels:" + theme + ":easymode.KVLI";
    if (QdFile_Exists(from.c_str()))
      QdFile_Copy(from.c_str(), Text(NarrowPath(Join(folder, "easymode.KVLI"))));
  }
}

// ---- The frame's calls ----

void CFSUserInfo_GameLoginInit() { UserInfo()->GameLoginInit(); }
// With no player object yet, this makes one and returns at once, as a new object has nobody logged
// in.
void CFSUserInfo_GameLogout() { UserInfo()->GameLogout(); }
// Asks without creating the object, unlike the two calls above.
int CFSUserInfo_LoggedIn() { return gUserInfo && gUserInfo->LoggedIn() ? 1 : 0; }

// The runtime glue's calls of the ignore list.
namespace ignore_callee {
// Builds the path in memory the caller provides, which must be large enough and aligned for a
// Path; the caller must also end its life.
Path* ReturnOnlinePath(Path* result, const CFSUserInfo* info) { return new (result) Path(info->ReturnOnlinePath()); }
CFSUserInfo* UserInfoCtor(CFSUserInfo* at) { return new (at) CFSUserInfo(); }
}  // namespace ignore_callee
