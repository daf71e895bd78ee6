// Modal windows of the park screen: a full-screen catcher under a dialog built from a layout script,
// and message boxes with a text and up to three buttons that pause a running game while shown.
#pragma once

#include <cstdint>

class InterfaceWindow;

using UIWindowHandler = int32_t (*)(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// A button's answer: non-zero closes the box.
using DialogButtonCallback = int32_t (*)(void* userData);

struct dlgboxparams {
  const char16_t* text = nullptr;
  uint8_t red = 255, green = 255, blue = 255;
  int32_t font = 0;
  void* userData = nullptr;
};

// Button kinds: 0 hidden, 1 okay ("b_okay"), 2 exit ("b_exit"); others show without a look.
enum : int32_t { kDlgHidden = 0, kDlgOkay = 1, kDlgExit = 2 };

// The box's window ids.
inline constexpr int32_t kDialogBoxId = 9991111;
inline constexpr int32_t kDialogButtonId = 9991112;  // buttons 0 to 2 follow on

InterfaceWindow* Dialog(const int16_t* script, int32_t length, UIWindowHandler handler, bool dim);
InterfaceWindow* UI_DialogBox(const dlgboxparams& params, int32_t kind0, DialogButtonCallback callback0, int32_t kind1,
                              DialogButtonCallback callback1, int32_t kind2, DialogButtonCallback callback2,
                              bool keepKeyTables);
// A message box showing one row of the interface text table in white with font 4, with up to two
// buttons; the quit questions and the park's notices use it.
InterfaceWindow* UI_TextRowBox(int32_t row, int32_t kind0, DialogButtonCallback callback0, int32_t kind1,
                               DialogButtonCallback callback1);
// The message box up whose second button answers with the callback, or null: a question already
// asked is found rather than asked again.
InterfaceWindow* UI_DialogBoxAnswering(DialogButtonCallback callback1);
// Brings the box (and the catcher under it) above every other window and gives it the keys.
void UI_BringDialogForward(InterfaceWindow* box);
// A window that held the park paused goes while a message box is up over it (the quit box asked
// while the load panel was open): the box takes the pause over, so the park stays paused until it
// goes. False when no box is up to take it.
bool UI_HandPauseToDialogBox();
// A notice: one row of the interface text table and an exit button.
void UI_ShowMessageRow(int32_t row);
int32_t DialogBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t DefaultDialogCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// The park's running flag as the panels use it: running while a park runs unpaused. Pausing stops
// the game clock and the interface timers; resuming starts both again.
bool UI_GameRunning();
void UI_PauseRunningGame();
// Resumes the paused park, unless it is being left (quit or left for the lobby).
void UI_ResumeGame();
// The park being left, once saved: the pause it was left in ends.
void UI_ReleaseLeftPark();
// True while the front-end lobby is up.
bool UI_InLobby();
// The lobby's full-screen window while the lobby is up, else null.
InterfaceWindow* UI_LobbyWindow();

// A row of one of the language's tables by its member name ("mUIText", "mUIHelpText"...), as UTF-16;
// empty when the table or row is missing.
void UI_TableRow(const char* member, int32_t row, char16_t* out, uint32_t capacity);
