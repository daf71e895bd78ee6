// The save slots of the player's theme folder: named slots ".KVLS" and the game's hidden slots
// ".INTS", each a full save; the list of named saves for the panels, and the most recent save.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/XnDynamicStringTemplate.h"

struct TFSLoadSaveSaveFileDetails {
  XnDynamicStringTemplate<char16_t> name;  // the file name without ".KVLS"
  uint64_t stamp = 0;
};

class CFSLoadSave {
 public:
  virtual ~CFSLoadSave() = default;

  // 1 done, 0 failed. The player's master save is written first, whatever the park save does.
  // Nothing is saved or loaded while no player is logged in.
  int Save(const char16_t* slot);
  int SaveHidden(const char16_t* slot);
  int Load(const char16_t* slot);
  int LoadHidden(const char16_t* slot);
  void LoadMostRecent();
  // Whether the hidden slot's file opens for reading.
  bool HiddenExists(const char16_t* slot);
  // Rebuilds the list; its first entry, or null.
  const TFSLoadSaveSaveFileDetails* GetFirstSaveFileDetails();
  // The entry after the given one of this list, or, for an entry from elsewhere, after the one whose
  // name equals its name (case-blind); null at the end.
  const TFSLoadSaveSaveFileDetails* GetNextSaveFileDetails(const TFSLoadSaveSaveFileDetails* entry) const;

  // In the order the folder search gave them; held in one block, so that an entry of the list steps
  // to the next by its place at once, however many saves the folder holds.
  std::vector<TFSLoadSaveSaveFileDetails> mDetails;

 private:
  int SaveInternal(const char16_t* slot, const char* extension);
  int LoadInternal(const char16_t* slot, const char* extension);
};

extern CFSLoadSave gLoadSave;

// The frame's calls by 8-bit slot name.
void CFSLoadSave_LoadMostRecent();
void CFSLoadSave_LoadHidden(const char* name);
void CFSLoadSave_SaveHidden(const char* name);
void CFSLoadSave_Save(const char* name);
bool CFSLoadSave_HiddenExists(const char* name);

// Puts the module's globals into their start state before a game starts.
void __sinit_FS_LoadSave_cpp();
