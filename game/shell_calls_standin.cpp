/*
 * Records engine calls as lines of text in one shared list instead of carrying them out. Apart
 * from PlayerSaveFolder, the functions here go through a Call overload that appends the name and
 * its numbers, and CallsOf counts the lines of one name. The save functions all answer
 * gSaveResult, which can be set beforehand to act out a failure. Nothing here empties the list or
 * resets the counters, so whoever needs a fresh start clears them.
 */
#include "game/shell_calls_standin.h"

#include <cstring>

namespace shell_standin {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Call(const char* name) { Calls().emplace_back(name); }
void Call(const char* name, int64_t a) { Calls().push_back(std::string(name) + " " + std::to_string(a)); }
void Call(const char* name, int64_t a, int64_t b) {
  Calls().push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
}

int CallsOf(const char* name) {
  const size_t length = std::strlen(name);
  int count = 0;
  // The name must be followed by the end or a space, so counting CFSLoadSave::Save leaves out
  // CFSLoadSave::SaveHidden.
  for (const std::string& call : Calls())
    if (call.compare(0, length, name) == 0 && (call.size() == length || call[length] == ' ')) ++count;
  return count;
}

// ---- Interface ----

std::u16string gLastDialogText;
int32_t gDialogsShown = 0;
void UIInterface_Dialog(const char16_t* text, uint32_t colour, int font, DialogButton first, DialogButton) {
  gLastDialogText = text ? text : u"";
  ++gDialogsShown;
  // Packs colour and font into one number: colour 2 with font 3 gives 2 * 16 + 3 = 35.
  Call("UIInterface::Dialog", first.look, static_cast<int64_t>(colour) * 16 + font);
}
void UIInterface_CloseOptionsPanel() { Call("UIInterface::CloseOptionsPanel"); }

int32_t gResolutionChangeable = 0;

// ---- Economy and people ----

void PostEndOfMonthMessage() { Call("CMsgEndOfMonth"); }
// Model 4 with 52 bytes is recorded as 4052.
void MakePerson(int model, uint32_t bytes, uint16_t cell) { Call("MakePerson", model * 1000 + bytes, cell); }

// ---- Saves ----

int32_t gSaveResult = 1;
int CFSLoadSave_Save(const char*) {
  Call("CFSLoadSave::Save");
  return gSaveResult;
}
int CFSLoadSave_Load(const char*) {
  Call("CFSLoadSave::Load");
  return gSaveResult;
}
int CFSLoadSave_SaveHidden(const char*) {
  Call("CFSLoadSave::SaveHidden");
  return gSaveResult;
}
int CFSLoadSave_LoadHidden(const char*) {
  Call("CFSLoadSave::LoadHidden");
  return gSaveResult;
}
int SaveLayout(const char*) {
  Call("SaveLayout");
  return gSaveResult;
}
int LoadLayout(const char*) {
  Call("LoadLayout");
  return gSaveResult;
}
void CFSGlobalMasterSave_EarnedTicket(int ticket, int value) { Call("CFSGlobalMasterSave::EarnedTicket", ticket, value); }
void EarnLocalTicket(const char*, int ticket) { Call("EarnLocalTicket", ticket); }
const char* PlayerSaveFolder() { return "save:"; }

// ---- Engine ----

void EngineToggleFullScreen() { Call("ToggleFullScreen"); }

// ---- Hoardings ----

void LLCC_WriteHoardingsToBalanceFile() { Call("LLCC_WriteHoardingsToBalanceFile"); }
void LLCC_WriteCompleteHoardingsToBalanceFile() { Call("LLCC_WriteCompleteHoardingsToBalanceFile"); }

}  // namespace shell_standin
