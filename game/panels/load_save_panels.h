// The load and save dialogs: the named saves of the player's save folder, one row each with its
// name and when it was written; loading the chosen one, or saving under a typed or chosen name
// after asking before a save of the same name (in any case) is overwritten.
#pragma once

#include <cstdint>

class InterfaceWindow;
class InterfaceListControl2;

extern uint32_t gLoadPanelOpen, gSavePanelOpen;
extern char16_t gSavePanelName[16];
extern int16_t gSavePanelListFormat;
extern const char gLoadSaveHilight[];
extern const char16_t gLoadSaveFormat[];
// The characters a save name may not hold.
extern const char16_t gLoadSaveRefused[];

enum : int32_t {
  kLoadSaveId = 2342111, kLoadSaveListId = 2342112, kLoadSaveTitleId = 2342113, kLoadSaveNameId = 2342114,
};

void CreateLoadPanel(int32_t mode);
void CreateSavePanel(int32_t mode);
void RemoveLoadPanel();
// At the start of a park pass: a park loaded through the load panel in the pass before resumes now,
// unless a message box asked since (the quit box) takes the pause over.
void LoadPanel_ResumeLoadedPark();
void RemoveSavePanel();
int32_t LoadPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t SavePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void FillLoadList(InterfaceListControl2* list);
void FillSaveList(InterfaceListControl2* list);
int32_t SaveCallback_OK(void* userData);
InterfaceWindow* SavePanelLCFormat(InterfaceListControl2* list);
void LoadSaveLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);
// The open dialog, or null.
InterfaceWindow* LoadSaveDialog();
