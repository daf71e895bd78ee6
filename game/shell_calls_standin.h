// Stand-ins, until their subsystems land, for what the key actions, the player settings and the
// sprite-set counts call: interface dialogs, the options dialog, weather,
// the message centre, the master save and named saves, hoardings
// and making visitors and staff. Each call is recorded by name
// (with its numbers) so tests can read what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell_standin {

// Every call made, as "Name" or "Name a b".
std::vector<std::string>& Calls();
void Call(const char* name);
void Call(const char* name, int64_t a);
void Call(const char* name, int64_t a, int64_t b);
// How many calls of that name (the text before any numbers) were made.
int CallsOf(const char* name);

// ---- Interface (screens, dialogs, the options dialog) ----
// A two-button dialog taking the keyboard: text, colour, font and the buttons' looks and answers.
struct DialogButton {
  int look;  // 1 exit, 2 okay
  int (*answer)();
};
void UIInterface_Dialog(const char16_t* text, uint32_t colour, int font, DialogButton first, DialogButton second);
extern std::u16string gLastDialogText;
extern int32_t gDialogsShown;
void UIInterface_CloseOptionsPanel();
// Resolution changes are taken while running.
extern int32_t gResolutionChangeable;

// ---- Economy and people ----
void PostEndOfMonthMessage();
// Makes a visitor (model 1) or a staff member (4 to 8) of that many bytes on a cell.
void MakePerson(int model, uint32_t bytes, uint16_t cell);

// ---- Saves ----
extern int32_t gSaveResult;  // what the named and layout saves answer (1 done)
int CFSLoadSave_Save(const char* name);
int CFSLoadSave_Load(const char* name);
int CFSLoadSave_SaveHidden(const char* name);
int CFSLoadSave_LoadHidden(const char* name);
int SaveLayout(const char* name);
int LoadLayout(const char* name);
void CFSGlobalMasterSave_EarnedTicket(int ticket, int value);
void EarnLocalTicket(const char* theme, int ticket);
// The player's save folder, "save:" until the login folders land.
const char* PlayerSaveFolder();

// ---- Engine ----
void EngineToggleFullScreen();

// ---- Hoardings ----
void LLCC_WriteHoardingsToBalanceFile();
void LLCC_WriteCompleteHoardingsToBalanceFile();

}  // namespace shell_standin
