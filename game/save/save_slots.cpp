#include "game/save/save_slots.h"

#include <cstdio>
#include <functional>
#include <string>

#include "base/log.h"
#include "game/interface/UI_Colours.h"
#include "game/panels/error_queue.h"
#include "game/save/quickload.h"
#include "game/save/save_load.h"
#include "game/save/user_info.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"

CFSLoadSave gLoadSave;

namespace {

constexpr char kNamedExtension[] = ".KVLS";
constexpr char kHiddenExtension[] = ".INTS";

bool MissingRidesRecorded() {
  if (gPortMissingRideType) return true;
  for (uint8_t byte : gPortMissingRides)
    if (byte) return true;
  return false;
}

std::string SlotPath(const char16_t* slot, const char* extension) {
  CFSUserInfo::Path path = UserInfo()->ReturnUsersPathWithTheme();
  path += u":";
  path += slot ? slot : u"";
  path += XnDynamicStringTemplate<char16_t>(std::u16string(extension, extension + 5).c_str());
  const XnDynamicStringTemplate<char> narrow = NarrowPath(path);
  return narrow.m_text ? narrow.m_text : "";
}

// A park that was not saved, or a saved park that was refused, is said so in the log and on screen:
// the panel closes either way, and the player must not take a failure for a saved or loaded park.
void TellSaveFailed(const std::string& path) {
  const int error = gSaveLoad.GetLastError();
  kvl::Log("save: the park could not be saved as %s (error %d)", path.c_str(), error);
  char text[96];
  std::snprintf(text, sizeof text, "The park could not be saved (error %d).", error);
  AddUIErrorText(text);
}

// Whether the folder of the path lists an entry of the path's name: a file, or a link that opens
// nothing (one to nowhere, or to somewhere outside the player's folder).
bool Listed(const std::string& path) {
  const size_t colon = path.rfind(':');
  if (colon == std::string::npos) return false;
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(path.substr(0, colon).c_str()) != 0) return false;
  wml::FileSystem::CFileInfo info{};
  const bool found = storage.FindFirst(path.substr(colon + 1).c_str(), info) == 0;
  storage.Close();
  return found;
}

// A refused park is told once: missing rides name the rides, any other refusal (a damaged file, one
// from another program or a later build) says the park was not loaded. A slot with no file is no
// damaged save, and is told nothing; a listed save whose file does not open is told so.
void TellLoadFailed(const std::string& path, int32_t from, bool held) {
  if (MissingRidesRecorded()) {
    PortTellMissingRides(from, held);
    return;
  }
  if (!QdFile_Exists(path.c_str())) {
    if (!Listed(path)) return;
    kvl::Log("save: %s could not be opened", path.c_str());
    AddUIErrorText("The saved park could not be loaded: its file could not be opened.");
    return;
  }
  const int error = gSaveLoad.GetLastError();
  kvl::Log("save: %s could not be loaded (error %d)", path.c_str(), error);
  char text[128];
  std::snprintf(text, sizeof text, "The saved park could not be loaded (error %d): it is damaged or not a park of this game.",
                error);
  AddUIErrorText(text);
}

std::string ThemeFolder() {
  const XnDynamicStringTemplate<char> narrow = NarrowPath(UserInfo()->ReturnUsersPathWithTheme());
  return narrow.m_text ? narrow.m_text : "";
}

bool Same(const XnDynamicStringTemplate<char16_t>& a, const XnDynamicStringTemplate<char16_t>& b) {
  return KVUniStrEq(a, b);
}

std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* c = text ? text : ""; *c; ++c) out += static_cast<unsigned char>(*c);
  return out;
}

}  // namespace

int CFSLoadSave::SaveInternal(const char16_t* slot, const char* extension) {
  CFSUserInfo* users = UserInfo();
  users->SaveGlobalMasterSave();
  if (!users->LoggedIn()) return 0;
  const std::string path = SlotPath(slot, extension);
  if (gSaveLoad.Save(path.c_str(), nullptr, CSaveLoad::eLoadFullGame)) return 1;
  TellSaveFailed(path);
  return 0;
}

int CFSLoadSave::LoadInternal(const char16_t* slot, const char* extension) {
  if (!UserInfo()->LoggedIn()) return 0;
  const std::string path = SlotPath(slot, extension);
  if (gSaveLoad.Load(path.c_str(), nullptr, CSaveLoad::eLoadFullGame)) return 1;
  TellLoadFailed(path, kMissingFromSlotLoad, false);
  return 0;
}

int CFSLoadSave::Save(const char16_t* slot) { return SaveInternal(slot, kNamedExtension); }
int CFSLoadSave::SaveHidden(const char16_t* slot) { return SaveInternal(slot, kHiddenExtension); }
int CFSLoadSave::Load(const char16_t* slot) { return LoadInternal(slot, kNamedExtension); }
int CFSLoadSave::LoadHidden(const char16_t* slot) { return LoadInternal(slot, kHiddenExtension); }

bool CFSLoadSave::HiddenExists(const char16_t* slot) {
  // Opened as the load opens it, so the answer is whether a load would find it.
  void* file = nullptr;
  if (QdFile_Open(file, SlotPath(slot, kHiddenExtension).c_str(),
                  wml::FileSystem::kModeRead | wml::FileSystem::kModeShareRead) != 0 || !file)
    return false;
  QdFile_Close(file);
  return true;
}

void CFSLoadSave::LoadMostRecent() {
  if (!UserInfo()->LoggedIn()) return;
  const std::string folder = ThemeFolder();
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(folder.c_str()) != 0) return;
  std::string newest;
  uint64_t newestStamp = 0;
  wml::FileSystem::CFileInfo info{};
  for (int32_t status = storage.FindFirst("*.KVL*", info); status == 0; status = storage.FindNext(info)) {
    if (info.attributes & wml::FileSystem::kAttribFolder) continue;
    // A save still being written (or one a crash left half written) has a ".part" name beside its slot
    // and matches the pattern too: it is no saved park, and the slot it was meant for is.
    const std::string name = info.name;
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".part") == 0) continue;
    if (newest.empty() || info.lastWriteTime > newestStamp) {
      newest = info.name;
      newestStamp = info.lastWriteTime;
    }
  }
  storage.Close();
  if (newest.empty()) return;
  const std::string path = folder + ":" + newest;
  if (!gSaveLoad.Load(path.c_str(), nullptr, CSaveLoad::eLoadFullGame))
    TellLoadFailed(path, kMissingFromMostRecent, true);
}

const TFSLoadSaveSaveFileDetails* CFSLoadSave::GetFirstSaveFileDetails() {
  mDetails.clear();
  if (!UserInfo()->LoggedIn()) return nullptr;
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(ThemeFolder().c_str()) != 0) return nullptr;
  wml::FileSystem::CFileInfo info{};
  for (int32_t status = storage.FindFirst("*.KVLS", info); status == 0; status = storage.FindNext(info)) {
    if (info.attributes & wml::FileSystem::kAttribFolder) continue;
    std::string name = info.name;
    if (name.size() < 5) continue;
    name.resize(name.size() - 5);
    TFSLoadSaveSaveFileDetails entry;
    StringToUniString(entry.name, XnDynamicStringTemplate<char>(name.c_str()));
    entry.stamp = info.lastWriteTime;
    mDetails.push_back(std::move(entry));
  }
  storage.Close();
  return mDetails.empty() ? nullptr : &mDetails.front();
}

const TFSLoadSaveSaveFileDetails* CFSLoadSave::GetNextSaveFileDetails(const TFSLoadSaveSaveFileDetails* entry) const {
  if (!entry) return nullptr;
  // An entry of this list steps on by its place: two saves whose names differ only in letter case
  // ("Park" and "park", copied in by hand) would otherwise lead the walk back to the first for ever.
  const TFSLoadSaveSaveFileDetails* const first = mDetails.data();
  const TFSLoadSaveSaveFileDetails* const end = first + mDetails.size();
  const std::less<const TFSLoadSaveSaveFileDetails*> before;
  if (!before(entry, first) && before(entry, end)) return entry + 1 == end ? nullptr : entry + 1;
  // An entry from elsewhere (a copy the caller kept) is found by its name, as a slot is.
  for (auto it = mDetails.begin(); it != mDetails.end(); ++it)
    if (Same(it->name, entry->name)) {
      ++it;
      return it == mDetails.end() ? nullptr : &*it;
    }
  return nullptr;
}

void CFSLoadSave_LoadMostRecent() { gLoadSave.LoadMostRecent(); }
void CFSLoadSave_LoadHidden(const char* name) { gLoadSave.LoadHidden(Widen(name).c_str()); }
void CFSLoadSave_SaveHidden(const char* name) { gLoadSave.SaveHidden(Widen(name).c_str()); }
void CFSLoadSave_Save(const char* name) { gLoadSave.Save(Widen(name).c_str()); }
bool CFSLoadSave_HiddenExists(const char* name) { return gLoadSave.HiddenExists(Widen(name).c_str()); }

void __sinit_FS_LoadSave_cpp() {
  // The slot list is made again whenever a panel asks for it.
}
