/*
 * Builds the park and lobby menus as a column of items, acts on the chosen one and tears the menu
 * down. CreateMainMenu picks the callback and the item list; a chosen item's id comes back with
 * kUIMenuChosen, where the park callback translates it through kGameActions and the lobby callback
 * switches on it directly. Restarting, publishing, quitting and the lobby's logout first ask for
 * confirmation, and the okay callback does the work. CreateMainMenu and HideMainMenu share
 * gMainMenuPauseFlag to decide whether the game resumes. Each item also runs its own colour fade,
 * stepped by clock time.
 */
#include "game/panels/main_menus.h"

#include <cstdint>
#include <unordered_map>

#include "base/log.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/online/online_menu.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/load_save_panels.h"
#include "game/panels/options_panel.h"
#include "game/panels/player_login_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_menu.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/game_type.h"
#include "game/world/world.h"

UIMenu* gMainMenu = nullptr;
// 0 means that opening the menu paused a running game, so HideMainMenu must resume it; 1 means
// there was nothing to pause.
int32_t gMainMenuPauseFlag = 0;
// Indexed by item id: id 3 gives 4, the ordinary restart, while the bankrupt menu's id 23 gives 5,
// its own restart. Ids 9 to 15 belong to the lobby menu and hold 0 here, which MainGameMenuCB
// ignores.
const int32_t kGameActions[26] = {8, 1, 3, 4, 6, 7, 12, 11, 13, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 12, 13, 8, 2, 5, 9, 10};

namespace {

struct MenuItem {
  int32_t id;
  int32_t row;
};

constexpr uint8_t kGameGrey = 128;
constexpr int32_t kMenuFont = 0;

bool InBankruptPark() { return gWorld && gWorld->mWorldState == CWorld::WORLD_BANKRUPT; }
bool LoggedIn() { return CFSOnlineSystem::Instance()->AreWeLoggedIn() != 0; }
bool OnlineBusy() { return CFSOnlineSystem::Instance()->AreWeProcessing() != 0; }

// The item needs all three hooks as well as a yes from canToggle, because AddFullScreenItem and
// the menu callback call the others later.
bool FullScreenOffered() {
  const PortFullScreenHooks& h = gPortFullScreenHooks;
  return h.isFullScreen && h.canToggle && h.toggle && h.canToggle();
}

// Returns what AddItem gives back, which callers use as the bottom edge for placing the next item.
// Works through gMainMenu, so the menu must exist first.
int32_t AddRow(int32_t top, int32_t id, int32_t row, bool lobby) {
  char16_t text[256] = {};
  UI_TableRow("mUIText", row, text, 256);
  const uint8_t c = lobby ? 0 : kGameGrey;
  return gMainMenu->AddItem(top, text, id, kMenuFont, c, c, c);
}

// The item below a missing full-screen item keeps the usual spacing from the one above: the
// caller's spacing is added only when the item is there.
int32_t AddFullScreenItem(int32_t bottom, int32_t spacing) {
  if (!FullScreenOffered()) return bottom;
  const int32_t top = bottom + spacing;
  const char16_t* text = gPortFullScreenHooks.isFullScreen() ? u"Exit Full Screen" : u"Enter Full Screen";
  return gMainMenu->AddItem(top, text, kFullScreenItem, kMenuFont, kGameGrey, kGameGrey, kGameGrey);
}

void Confirm(int32_t row, DialogButtonCallback okay) { UI_TextRowBox(row, kDlgExit, nullptr, kDlgOkay, okay); }

// True for Escape (27) or for a key whose shortcut search gives exactly 0. The modifiers are taken
// from bits 16 to 23 of the second argument.
bool ClosesOnKey(int32_t message, int32_t first, int32_t second) {
  if (message != 65547) return false;
  if (first == 27) return true;
  const int16_t modifiers = static_cast<int16_t>((second >> 16) & 0xFF);
  return gKeyTableShortcuts && gKeyTableShortcuts->Search(static_cast<int16_t>(first), modifiers) == 0;
}

// Item fading: the last step's time and the carried fraction per item window.
struct Pace {
  uint64_t last = 0;
  double fraction = 0;
  bool started = false;
};
// Keyed by window pointer, so MainMenuItemCB erases the entry on message 20; otherwise a later
// window at the same address would inherit old timing.
std::unordered_map<InterfaceWindow*, Pace>& Paces() {
  static std::unordered_map<InterfaceWindow*, Pace> paces;
  return paces;
}

// The fade state lives in the item's extra parameter 2 as a signed number, not a pointer: positive
// brightens towards white, negative returns to the blue, 0 is idle.
intptr_t Fade(InterfaceWindow* item) { return reinterpret_cast<intptr_t>(item->getExtraParam(2)); }
void SetFade(InterfaceWindow* item, intptr_t v) { item->setExtraParam(2, reinterpret_cast<void*>(v)); }

}  // namespace

bool MainMenuUp() { return gMainMenu && gMainMenu->mWindow && gMainMenu->IsShown(); }
InterfaceWindow* MainMenuWindow() { return gMainMenu ? gMainMenu->mWindow : nullptr; }

// Does nothing if a menu with a window is already up or there is no root window. gMainMenu is
// assigned before the Initialise calls because they add their items through it.
void CreateMainMenu(int32_t inLobby) {
  // A menu whose window went with the interface can be opened again.
  if (gMainMenu && !gMainMenu->mWindow) {
    delete gMainMenu;
    gMainMenu = nullptr;
  }
  if (gMainMenu || !gUIRootWindow) return;
  gMainMenu = new UIMenu;
  if (inLobby) {
    gMainMenu->Init(MainLobbyMenuCB, MainMenuItemCB);
    InitialiseLobbyMenu();
    gMainMenuPauseFlag = 1;
    gMainMenu->Show(1);
    kvl::LogRawF("interface: lobby menu up");
    return;
  }
  gMainMenu->Init(MainGameMenuCB, MainMenuItemCB);
  InitialiseMainMenu();
  RemoveSlideoutPanel(1);
  // The flag records whether this call did the pausing, so a game that was already stopped stays
  // stopped when the menu closes.
  if (UI_GameRunning()) {
    UI_PauseRunningGame();
    gMainMenuPauseFlag = 0;
  } else {
    gMainMenuPauseFlag = 1;
  }
  gMainMenu->Show(0);
  kvl::LogRawF("interface: main menu up at turn %u", gWorld ? static_cast<unsigned>(gWorld->mGameTick) : 0u);
}

void HideMainMenu() {
  if (!gMainMenu) return;
  if (!UI_GameRunning() && gMainMenuPauseFlag == 0) UI_ResumeGame();
  UIMenu* menu = gMainMenu;
  // Cleared before the menu is hidden and destroyed, so a nested call to HideMainMenu returns at
  // once and MainMenuUp already answers no.
  gMainMenu = nullptr;
  if (gWorld && !UI_InLobby())
    kvl::LogRawF("interface: main menu down at turn %u", static_cast<unsigned>(gWorld->mGameTick));
  menu->Hide();
  UIMenuDestruct(menu, 1);
  // Comes last, so that keyboard capture is decided with the menu already gone.
  UIMain_DecideKbCapture();
}

void InitialiseMainMenu() {
  if (!gMainMenu) return;
  int32_t top;
  // Game type 1 gets a short menu without loading, saving or restarting.
  if (gGameType == 1) {
    top = AddRow(10, 16, 7, false);
    top = AddRow(top + 5, 19, 12, false);
    top = AddFullScreenItem(top, 5);
    AddRow(top + 5, 20, 8, false);
    return;
  }
  if (InBankruptPark()) {
    top = AddRow(10, 22, 3, false);
    top = AddRow(top + 5, 23, 10, false);
    top = AddRow(top + 5, 21, 7, false);
    top = AddRow(top + 5, 24, 12, false);
    top = AddFullScreenItem(top, 5);
    AddRow(top + 5, 25, 8, false);
    return;
  }
  const bool loggedIn = LoggedIn();
  // Being logged in adds the logout item, so that list starts at 0 with no gaps instead of at 10
  // with gaps of 5.
  const int32_t s = loggedIn ? 0 : 5;
  top = AddRow(loggedIn ? 0 : 10, 1, 3, false);
  top = AddRow(top + s, 2, 4, false);
  top = AddRow(top + s, 3, 10, false);
  top = AddRow(top + s, 4, 5, false);
  if (loggedIn) top = AddRow(top + s, 7, 2, false);
  // The options item is left out while the online system is working; MainGameMenuCB tests this
  // again when it is chosen.
  if (!OnlineBusy()) top = AddRow(top + s, 5, 6, false);
  top = AddRow(top + s, 0, 7, false);
  top = AddRow(top + s, 6, 12, false);
  top = AddFullScreenItem(top, s);
  AddRow(top + s, 8, 8, false);
}

void InitialiseLobbyMenu() {
  if (!gMainMenu) return;
  int32_t top = 5;
  // While publishing, item 13 replaces the login, options and user logout items; the last two
  // items follow in either case.
  if (CFSOnlineSystem::Instance()->mPublishing) {
    top = AddRow(top, 13, 224, true) + 5;
  } else {
    top = AddRow(top, LoggedIn() ? 10 : 9, LoggedIn() ? 2 : 1, true) + 5;
    if (!OnlineBusy()) top = AddRow(top, 11, 6, true) + 5;
    if (Lobby_HomeScreenVisible()) top = AddRow(top, 12, 13, true) + 5;
  }
  top = AddRow(top, 14, 7, true) + 5;
  AddRow(top, 15, 8, true);
}

int32_t MainGameMenuCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kUIMenuChosen) {
    // Tested before the table lookup because id 26 lies just past the 26 entries of kGameActions.
    if (first == kFullScreenItem) {
      HideMainMenu();
      if (gPortFullScreenHooks.toggle) gPortFullScreenHooks.toggle();
    } else if (first >= 0 && first < 26) {
      switch (kGameActions[first]) {
        case 1:
          HideMainMenu();
          CreateLoadPanel(0);
          break;
        case 2:
          HideMainMenu();
          CreateLoadPanel(1);
          break;
        case 3:
          HideMainMenu();
          CreateSavePanel(0);
          break;
        case 4:
          // The menu stays up behind the question. Only the okay callback hides it, so declining
          // returns the player to the menu.
          Confirm(11, MainGameMenuConfirmRestart_OK);
          break;
        case 5:
          Confirm(11, BankruptGameMenuConfirmRestart_OK);
          break;
        case 6:
          Confirm(221, MainGameMenuConfirmPublish_OK);
          break;
        case 7:
          // Asked again because online work may have begun after the items were laid out; in that
          // case the choice does nothing and the menu stays.
          if (!OnlineBusy()) {
            HideMainMenu();
            CreateOptionsPanel();
          }
          break;
        case 8:
          HideMainMenu();
          break;
        case 11:
          Online_Logout();
          HideMainMenu();
          break;
        case 9:
        case 12:
          GS_SetCurrentGameStatus(GS_LEAVE);
          // Items 6 and 19 share action 12, so the id tells them apart: only item 19, from the
          // game type 1 menu, sets the lobby return flag.
          if (first == 19) gLobbyReturnFlag = 1;
          HideMainMenu();
          break;
        case 10:
        case 13:
          Confirm(9, MainGameMenuConfirmQuit_OK);
          break;
        default:
          break;
      }
    }
    return UIMenu_DefaultCallback(window, message, first, second);
  }
  if (ClosesOnKey(message, first, second)) {
    HideMainMenu();
    return 0;
  }
  return UIMenu_DefaultCallback(window, message, first, second);
}

// Uses ids 9 to 15 directly, without kGameActions. Closing keys are handled as in the park menu.
int32_t MainLobbyMenuCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kUIMenuChosen) {
    switch (first) {
      case 9:
        HideMainMenu();
        Online_Login();
        break;
      case 10:
        HideMainMenu();
        Online_Logout();
        Lobby_LoggedOutScreens();
        break;
      case 11:
        if (!OnlineBusy()) {
          HideMainMenu();
          CreateOptionsPanel();
        }
        break;
      case 12:
        Confirm(14, MainLobbyMenuConfirmLogout_OK);
        break;
      case 13:
        HideMainMenu();
        CFSOnlineSystem::Instance()->StopProcessing();
        Lobby_ShowPublishGlobe();
        break;
      case 14:
        HideMainMenu();
        break;
      case 15:
        Confirm(9, MainLobbyMenuConfirmQuit_OK);
        break;
      default:
        break;
    }
    return UIMenu_DefaultCallback(window, message, first, second);
  }
  if (ClosesOnKey(message, first, second)) {
    HideMainMenu();
    return 0;
  }
  return UIMenu_DefaultCallback(window, message, first, second);
}

int32_t MainGameMenuConfirmRestart_OK(void*) {
  GS_SetCurrentGameStatus(GS_RESTART);
  HideMainMenu();
  return 1;
}

// Puts the bankruptcy display away first, then restarts exactly as an ordinary park does.
int32_t BankruptGameMenuConfirmRestart_OK(void* userData) {
  UI_ByeByeBankrupt();
  return MainGameMenuConfirmRestart_OK(userData);
}

int32_t MainGameMenuConfirmPublish_OK(void*) {
  // A park that could not be saved is not published: the player stays in it and sees why.
  if (Online_PublishPark()) GS_SetCurrentGameStatus(GS_LEAVE);
  HideMainMenu();
  return 1;
}

int32_t MainGameMenuConfirmQuit_OK(void*) {
  CFSOnlineSystem::Instance()->StopProcessing();
  GS_SetCurrentGameStatus(GS_QUIT);
  HideMainMenu();
  return 1;
}

// Logs the user out of the game and brings up the login panel, unlike item 10, which ends the
// online session.
int32_t MainLobbyMenuConfirmLogout_OK(void*) {
  CFSUserInfo_GameLogout();
  CreateLoginPanel();
  HideMainMenu();
  return 1;
}

int32_t MainLobbyMenuConfirmQuit_OK(void*) {
  CLBLobby::SendQuit();
  return 1;
}

// Messages 65537 and 65538 only set the fade's direction; the colour changes later, on message 30.
// Every message still goes on to the default handler.
int32_t MainMenuItemCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 17:
      window->SetFontColour(0, 175, 190, 255);
      break;
    case 65537:
      SetFade(window, 1);
      break;
    case 65538:
      SetFade(window, -1);
      break;
    case 30:
      itemOnFrame(window);
      break;
    case 20:
      Paces().erase(window);
      break;
    default:
      break;
  }
  return UIMenu_DefaultItemCallback(window, message, first, second);
}

void itemOnFrame(InterfaceWindow* window) {
  Pace& pace = Paces()[window];
  const uint64_t now = gUIAbsoluteClock();
  int32_t steps;
  // The first frame, a clock that ran backwards or a gap above 250000 counts as one step, so a
  // long stall cannot release a burst. The backwards test also keeps the unsigned subtraction from
  // wrapping.
  if (!pace.started || now < pace.last || now - pace.last > 250000) {
    steps = 1;
    pace.fraction = 0;
  } else {
    // One step is due per 31000 clock units, and the remainder is carried. With 100000 elapsed and
    // 0.5 carried the total is about 3.73: three steps run and 0.73 is kept.
    const double total = static_cast<double>(now - pace.last) / 31000.0 + pace.fraction;
    steps = static_cast<int32_t>(total);
    pace.fraction = total - steps;
  }
  pace.started = true;
  pace.last = now;
  for (int32_t i = 0; i < steps; ++i) {
    intptr_t v = Fade(window);
    if (v == 0) break;
    // From 1 the value climbs 33, 65 and so on to 225, each used as a grey level; the eighth step
    // reaches 257, sets full white and ends the fade.
    if (v > 0) {
      v += 32;
      if (v >= 256) {
        window->SetFontColour(255, 255, 255, 255);
        v = 0;
      } else {
        window->SetFontColour(static_cast<int32_t>(v), static_cast<int32_t>(v), static_cast<int32_t>(v), 255);
      }
    } else {
      // Every downward step sets the same blue. The value runs from -1 through -33 to -225, where
      // adding 223 goes below zero, so the eighth step ends it.
      window->SetFontColour(0, 175, 190, 255);
      v = v + 223 < 0 ? 0 : v - 32;
    }
    SetFade(window, v);
  }
}

void __sinit_ui_mainmenu_cpp() {
  // The module's fixed texts are constants here.
}
