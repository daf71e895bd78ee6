/*
 * Shows and hides the pause dialog, and swaps the game window for a blank window through which the
 * camera can still be steered. gGameWindowToggled is 1 while the panels are hidden. During that
 * time BlankWindowMsg passes keys to the camera table and calls ToggleGameWindow to bring the
 * panels back. The two window pointers double as the open state, so the handlers clear them when
 * message 20 arrives for the window they point at.
 */
#include "game/panels/pause_window.h"

#include <vector>

#include "game/input/key_tables.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_main.h"
#include "game/postcards/postcard_panel.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/view/camera.h"
#include "game/visits/chat_panel.h"
#include "game/world/world.h"

InterfaceWindow* gPauseWindow = nullptr;
InterfaceWindow* gBumholeWindow = nullptr;
int32_t gGameWindowToggled = 0;
int32_t gGameWindowCursor = 0;

namespace {

// The first two steps and the next two cancel out, -2 - 2 + 2 + 2 = 0 and -6 - 6 + 6 + 6 = 0, so
// the window can repeat the cycle without drifting.
const UI_RectDelta kPauseAnim[] = {{-2, -6, 2, 2}, {-2, -6, 2, 2}, {2, 6, -2, -2}, {2, 6, -2, -2}, {kAnimJump, 0, 0, 0}};

// Built once on first use and kept for the life of the program, so the pointer handed to Dialog
// stays valid.
const std::vector<int16_t>& PauseDialogDescription() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPauseWindowId, {174, 500, 1874, 900}).FrameHash(0xa7a845bcu).End();
    s.End();
    return s.words;
  }();
  return words;
}

// Camera modes during which the panels stay.
constexpr uint32_t kCameraBusy = 0x02 | 0x04 | 0x10;
constexpr int32_t kEscape = 27;

// The modifiers sit in bits 16 to 23 of the second parameter: 0x00020041 gives 2.
int16_t Modifiers(int32_t second) { return static_cast<int16_t>((second >> 16) & 0xFF); }

void CameraKey(int16_t key, bool down, int16_t modifiers) {
  if (!gKeyTableCamera) return;
  if (down)
    gKeyTableCamera->KeyDown(key, modifiers);
  else
    gKeyTableCamera->KeyUp(key, modifiers);
}

// Without a world there is no bankruptcy, so the result is false.
bool Bankrupt() { return gWorld && gWorld->mWorldState == CWorld::WORLD_BANKRUPT; }

}  // namespace

void ShowPauseWindow() {
  if (gPauseWindow) return;
  const std::vector<int16_t>& script = PauseDialogDescription();
  gPauseWindow = Dialog(script.data(), static_cast<int32_t>(script.size()), PauseWindowMsg, true);
}

void HidePauseWindow() {
  if (!gPauseWindow) return;
  InterfaceWindow* window = gPauseWindow;
  // The pointer is cleared before the close message goes out, so PauseWindowShown already answers
  // false when the keyboard holder is decided below.
  gPauseWindow = nullptr;
  UI_SendMessage(window, 4, 0, 0);
  UIMain_DecideKbCapture();
}

void TogglePauseWindow() {
  if (gPauseWindow)
    HidePauseWindow();
  else
    ShowPauseWindow();
}

bool PauseWindowShown() { return gPauseWindow != nullptr; }

int32_t PauseWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    if (gPauseWindow == window) gPauseWindow = nullptr;
  } else if (message == 21) {
    CoolRect r;
    window->GetPosition(&r, 1);
    window->setPivot(static_cast<int16_t>(r.right / 2), static_cast<int16_t>(r.bottom / 2));
    window->startAnim(kPauseAnim, 35);
  } else if (message == 65547 && gKeyTable && !gKeyTable->mEnabled) {
    const int16_t modifiers = (second & 0xff0000) == 0 ? 1 : 0;
    if (gKeyTable->Search(static_cast<int16_t>(first), modifiers) != 0) gGame.TogglePause(0);
  }
  return DefaultDialogCallback(window, message, first, second);
}

int32_t ToggleGameWindow() {
  if (!gGameWindow) return 0;
  if (gGameWindowToggled) {
    if (gBumholeWindow) {
      InterfaceWindow* blank = gBumholeWindow;
      gBumholeWindow = nullptr;
      delete blank;
    }
  } else {
    // Only hiding is refused in these camera modes. The return comes before any change, so the
    // flag and the windows stay as they were.
    if (gCameraModeA & kCameraBusy) return 0;
    if (!gBumholeWindow && gUIRootWindow) {
      gBumholeWindow = gUIRootWindow->CreateObject(1, 0x1, kBlankWindowId, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                                   static_cast<int16_t>(gUIUnitHeight - 1));
      if (gBumholeWindow) {
        UI_AddFullWindow(gBumholeWindow);
        gBumholeWindow->SetCallbackFunction(BlankWindowMsg);
        gBumholeWindow->CaptureKb(0);
      }
    }
  }
  // Reads the flag before it flips: from 0 the game window is hidden and the flag becomes 1, from
  // 1 it is shown and the flag becomes 0. Swapping these two lines would reverse the effect.
  gGameWindow->Show(gGameWindowToggled ? 1 : 0);
  gGameWindowToggled = !gGameWindowToggled;
  if (!gGameWindowToggled) {
    UIMain_DecideKbCapture();
    return 1;
  }
  return 1;
}

bool GameWindowToggle_Hidden() { return gGameWindowToggled != 0; }

int32_t BlankWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  Will_HandleCameraMessages(message, first, second);
  switch (message) {
    case 65541:
      if (first == 1) window->CaptureDevice();
      // Shares the camera table with the keyboard. Taking off 16 turns 1 into -15, which keeps it
      // apart from positive key codes such as kEscape.
      CameraKey(static_cast<int16_t>(first - 16), true, static_cast<int16_t>(UIMain_GetShiftKeyState()));
      break;
    case 65540:
      if (first == 1) window->UnCaptureDevice();
      CameraKey(static_cast<int16_t>(first - 16), false, static_cast<int16_t>(UIMain_GetShiftKeyState()));
      break;
    case 65546:
      if (!PortWasdCameraKey(first, Modifiers(second), true))
        CameraKey(static_cast<int16_t>(first), true, Modifiers(second));
      break;
    case 65547: {
      if (PortWasdCameraKey(first, Modifiers(second), false)) return 0;
      const int16_t key = static_cast<int16_t>(first), modifiers = Modifiers(second);
      CameraKey(key, false, modifiers);
      // In a bankrupt world the panels cannot be brought back from here, and Escape opens the main
      // menu instead.
      if (!Bankrupt()) {
        if ((gKeyTableGame && gKeyTableGame->Search(key, modifiers) == 4) || (key == kEscape && modifiers == 0))
          ToggleGameWindow();
        else if (gKeyTableShortcuts && gKeyTableShortcuts->Search(key, modifiers) == 15)
          UI_DoPostcard();
      } else if (key == kEscape && modifiers == 0) {
        CreateMainMenu(0);
      }
      // Returns without using window again, because ToggleGameWindow may have deleted it.
      return 0;
    }
    default:
      break;
  }
  if (message == 20 && gBumholeWindow == window) gBumholeWindow = nullptr;
  return window->CallDefaultWindowHandler(message, first, second);
}

void UI_SwitchGameWindow(int32_t thirdPerson) {
  if (gWorld && (gWorld->mWorldState == CWorld::WORLD_BANKRUPT || gWorld->IsPlayingWinningAnim())) return;
  // The two windows get opposite values, 1 and 0 or 0 and 1, so thirdPerson has to be 0 or 1.
  if (gGameWindow) UI_SendMessage(gGameWindow, 6, thirdPerson, 0);
  if (gFirstPersonWindow) UI_SendMessage(gFirstPersonWindow, 6, 1 - thirdPerson, 0);
  if (gGameType == 1) {
    if (thirdPerson == 1)
      ChatBackToThirdPerson();
    else
      ChatGoFirstPerson();
  }
  UIMain_DecideKbCapture();
}

int32_t UI_SetGameWindowCursor(int16_t cursor) {
  if (!gGameWindow) return 0;
  gGameWindow->setCursor(cursor);
  // Stored without sign extension: a cursor of -1 is kept as 65535.
  gGameWindowCursor = static_cast<uint16_t>(cursor);
  return 1;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kPauseLayoutNote{"pause", [] {
  return std::vector<std::vector<int16_t>>{
      PauseDialogDescription()};
}};
