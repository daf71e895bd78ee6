// The park screen's modal and switching windows over the kit's level: the main menus, the help strip,
// the pause window, hiding the panels and the blank window.
#include "tests/game/panels/panel_screen.h"

#include <algorithm>
#include <vector>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/help_window.h"
#include "game/panels/main_menus.h"
#include "game/panels/pause_window.h"
#include "game/panels/ui_menu.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "tests/game/interface/kit_test_font.h"

// Opens the screen's windows, sends them key, choice and button messages, and reads the result
// from the window tree, the keyboard window and gGame.paused. The menu's items depend on the game
// type, world state, login, upload and full-screen hooks at the moment CreateMainMenu runs, so
// tests set these first and hide the menu before changing them. Message boxes are looked for only
// after UI_DispatchMessages has run. All this state is shared between tests, so it is put back by
// the test itself or in TearDown.
extern int32_t gGameType;

namespace kvl::test {
namespace {

struct MenuItemPlace {
  int32_t id;
  int16_t top, bottom;
};

// Follows the sibling chain, so the items come in window order; without a menu the result is
// empty.
std::vector<MenuItemPlace> MenuItems() {
  std::vector<MenuItemPlace> items;
  if (InterfaceWindow* menu = MainMenuWindow())
    for (InterfaceWindow* item = menu->GetChild(); item; item = item->GetNext())
      items.push_back({item->GetID(), item->mPosition.top, item->mPosition.bottom});
  return items;
}

// Keeps that order, so a comparison checks the sequence as well as which items are there.
std::vector<int32_t> MenuIds() {
  std::vector<int32_t> ids;
  for (const MenuItemPlace& item : MenuItems()) ids.push_back(item.id);
  return ids;
}

bool gFullScreenNow = false;
bool ScreenIsFull() { return gFullScreenNow; }
bool ScreenCanSwitch() { return true; }
// Flipping the flag lets a test see that the menu really called the switch hook.
bool ScreenSwitch() {
  gFullScreenNow = !gFullScreenNow;
  return true;
}

class ScreenWindows : public PanelScreen {
 protected:
  void TearDown() override {
    HideMainMenu();
    // ToggleGameWindow works both ways, so calling it with the panels already shown would hide
    // them.
    if (GameWindowToggle_Hidden()) ToggleGameWindow();
    HidePauseWindow();
    gPortFullScreenHooks = {};
    CFSOnlineSystem::Instance()->mLoggedIn = 0;
    if (gGame.paused) gGame.Unpause();
    // The base goes last, because the steps above still work on its windows and game.
    PanelScreen::TearDown();
  }
  // The top-most message box, null when none.
  static InterfaceWindow* TopBox() {
    InterfaceWindow* found = nullptr;
    // The loop runs on after a hit, so a later sibling replaces an earlier one and the last child
    // holding a box wins.
    for (InterfaceWindow* w = gUIRootWindow->GetChild(); w; w = w->GetNext())
      if (InterfaceWindow* box = w->GetWindow(kDialogBoxId)) found = box;
    return found;
  }
};

TEST_F(ScreenWindows, TheMenuResumesOnlyAGameItPaused) {
  struct Case {
    bool pausedBefore;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    if (c.pausedBefore) gGame.Pause(0, 0);
    CreateMainMenu(0);
    ASSERT_TRUE(MainMenuUp());
    EXPECT_EQ(gGame.paused, 1);
    EXPECT_EQ(gUIKeyboardWindow, MainMenuWindow());
    // Escape released closes it.
    UI_SendMessage(MainMenuWindow(), 65547, 27, 0);
    EXPECT_FALSE(MainMenuUp());
    // The menu leaves the pause as it found it: 0 if the game was running before, 1 if it was
    // already paused.
    EXPECT_EQ(gGame.paused, c.pausedBefore ? 1 : 0);
    if (c.pausedBefore) gGame.Unpause();
  }
}

TEST_F(ScreenWindows, LoggedInItemsArePackedWithTheLogOutItem) {
  CreateMainMenu(0);
  std::vector<MenuItemPlace> items = MenuItems();
  ASSERT_GE(items.size(), 2u);
  // Logged out, the first item starts at 10 with gaps of 5. Logged in, the margin and the gaps
  // both shrink to 0, and item 7 joins the list.
  EXPECT_EQ(items[0].top, 10);
  EXPECT_EQ(items[1].top, items[0].bottom + 5);
  EXPECT_EQ(MenuIds(), (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 6, 8}));
  HideMainMenu();

  CFSOnlineSystem::Instance()->mLoggedIn = 1;
  CreateMainMenu(0);
  items = MenuItems();
  EXPECT_EQ(items[0].top, 0);
  EXPECT_EQ(items[1].top, items[0].bottom);
  EXPECT_EQ(MenuIds(), (std::vector<int32_t>{1, 2, 3, 4, 7, 5, 0, 6, 8}));
  HideMainMenu();

  // Busy online: no options item.
  CFSOnlineSystem::Instance()->mUploadActive = 1;
  CreateMainMenu(0);
  // Against the list before, 5 has dropped out while 7 stays, since the login still holds.
  EXPECT_EQ(MenuIds(), (std::vector<int32_t>{1, 2, 3, 4, 7, 0, 6, 8}));
  HideMainMenu();
  CFSOnlineSystem::Instance()->mUploadActive = 0;
}

TEST_F(ScreenWindows, OnlineAndBankruptParksHaveShorterMenusAndTheFullScreenItemNeedsItsHooks) {
  struct Case {
    int32_t gameType;
    bool bankrupt;
    bool hooks;
    std::vector<int32_t> ids;
  };
  // Hooks put the full-screen item just before the last one, ahead of 20 online and ahead of 8 in
  // the ordinary menu. Bankruptcy swaps the whole list.
  const Case cases[] = {
      {1, false, false, {16, 19, 20}},
      {1, false, true, {16, 19, kFullScreenItem, 20}},
      {0, true, false, {22, 23, 21, 24, 25}},
      {0, false, true, {1, 2, 3, 4, 5, 0, 6, kFullScreenItem, 8}},
  };
  const int32_t oldType = gGameType;
  for (const Case& c : cases) {
    gGameType = c.gameType;
    world_->mWorldState = c.bankrupt ? CWorld::WORLD_BANKRUPT : CWorld::WORLD_RUNNING;
    gPortFullScreenHooks = c.hooks ? PortFullScreenHooks{ScreenIsFull, ScreenCanSwitch, ScreenSwitch} : PortFullScreenHooks{};
    CreateMainMenu(0);
    EXPECT_EQ(MenuIds(), c.ids) << c.gameType << c.bankrupt << c.hooks;
    HideMainMenu();
  }
  gGameType = oldType;
  world_->mWorldState = CWorld::WORLD_RUNNING;

  // The full-screen item closes the menu and switches.
  gPortFullScreenHooks = {ScreenIsFull, ScreenCanSwitch, ScreenSwitch};
  // Starting from false, a single switch gives true; two would give false again.
  gFullScreenNow = false;
  CreateMainMenu(0);
  UI_SendMessage(MainMenuWindow(), kUIMenuChosen, kFullScreenItem, 0);
  EXPECT_FALSE(MainMenuUp());
  EXPECT_TRUE(gFullScreenNow);
}

TEST_F(ScreenWindows, QuitThenTheExitButtonLeavesTheMenuOpen) {
  CreateMainMenu(0);
  UI_SendMessage(MainMenuWindow(), kUIMenuChosen, 8, 0);  // quit asks first
  UI_DispatchMessages(4096);
  InterfaceWindow* box = TopBox();
  ASSERT_NE(box, nullptr);
  UI_SendMessage(box, 256, kDialogButtonId, 0);  // the exit button
  UI_DispatchMessages(4096);
  EXPECT_EQ(TopBox(), nullptr);
  // The exit button answers only the question: the menu stays up and the game stays paused.
  EXPECT_TRUE(MainMenuUp());
  EXPECT_EQ(gGame.paused, 1);

  // Okay quits.
  UI_SendMessage(MainMenuWindow(), kUIMenuChosen, 8, 0);
  UI_DispatchMessages(4096);
  // Looked up afresh, as the first box is gone. The okay button's id is one above the exit
  // button's.
  UI_SendMessage(TopBox(), 256, kDialogButtonId + 1, 0);
  UI_DispatchMessages(4096);
  EXPECT_FALSE(MainMenuUp());
  EXPECT_EQ(gCurrentGameStatus, GS_QUIT);
  // A global that would otherwise leave later tests in the quit state.
  gCurrentGameStatus = GS_PLAYING;
}

TEST_F(ScreenWindows, AnItemFadesInStepsOf31Milliseconds) {
  CreateMainMenu(0);
  InterfaceWindow* item = MainMenuWindow()->GetWindow(1);
  ASSERT_NE(item, nullptr);
  UI_SendMessage(item, 65537, 0, 0);
  UI_SendMessage(item, 30, 0, 0);  // a first frame: one step
  EXPECT_EQ(reinterpret_cast<intptr_t>(item->getExtraParam(2)), 33);
  // The clock counts microseconds, so 62000 is two steps of 31 milliseconds. Each step adds 32,
  // which takes 33 to 97.
  gPanelMicros += 62000;
  UI_SendMessage(item, 30, 0, 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(item->getExtraParam(2)), 97);
  // Caught up in full this gap would be nine steps; only one is taken, from 97 to 129.
  gPanelMicros += 300000;  // a long gap: one step
  UI_SendMessage(item, 30, 0, 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(item->getExtraParam(2)), 129);
  // Counting on by 32 would give 161, 193, 225, 257 and 289. The 0 read afterwards shows that the
  // fade ended within these frames and cleared its value.
  for (int i = 0; i < 5; ++i) {
    gPanelMicros += 31000;
    UI_SendMessage(item, 30, 0, 0);
  }
  EXPECT_EQ(reinterpret_cast<intptr_t>(item->getExtraParam(2)), 0);  // reached white
}

TEST_F(ScreenWindows, TheHelpStripFollowsRowsLineFeedsAndTheSwitch) {
  // The strip two 12-pixel lines high at 768 pixels: y 1462 to 1520.
  KitTestFont font(8, 12);
  for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 7].SetStudioFont(&font);
  // Leaves the help window uninitialised, so InitHelpText sets the strip up anew with the 12-pixel
  // font.
  UI_SendMessage(gUIHelpWindow.mStrip, 4, 0, 0);
  EXPECT_EQ(gUIHelpWindow.mInitialised, 0);
  InitHelpText();
  // The font is a local object, so the table has to let go of it before the test returns.
  for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 7].SetStudioFont(nullptr);
  InterfaceWindow* strip = gUIHelpWindow.mStrip;
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->mPosition.top, 1462);
  EXPECT_EQ(strip->mPosition.bottom, 1520);
  EXPECT_EQ(strip->GetID(), kHelpStripId);

  // Stores the vertical justification the strip passes on. The -1 it starts with means nothing has
  // been told yet.
  struct JustProbe : InterfaceDrawObject {
    void Change(uint32_t mask, DOChange* change) override {
      // Either bit of 0xC00 is enough. Changes without a text part are ignored, which also keeps
      // the null pointers from being followed.
      if ((mask & 0xC00) && change && change->text) justV = change->text->justV;
    }
    int justV = -1;
  };
  auto* probe = new JustProbe;
  strip->SetClientDrawObject(probe);
  UI_EnableHelpText();
  SetHelpTextString(u"two\nlines");
  // Text of two lines gets 0 and a single line gets 1, so the line feed alone decides the
  // justification.
  EXPECT_EQ(probe->justV, 0);
  EXPECT_TRUE(strip->GetAttr() & UIATTR_SHOWN);
  SetHelpTextString(u"one line");
  EXPECT_EQ(probe->justV, 1);

  // A window whose help row is -1 hides the strip.
  InterfaceWindow* quiet = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 4242, 0, 0, 10, 10);
  gUIHelpWindow.OnMouseMovedIn(quiet);
  EXPECT_FALSE(strip->GetAttr() & UIATTR_SHOWN);

  // Switched off, nothing shows.
  UI_DisableHelpText();
  SetHelpTextString(u"hidden");
  gUIHelpWindow.OnMouseMovedIn(quiet);
  EXPECT_FALSE(strip->GetAttr() & UIATTR_SHOWN);

  // For either coordinate -1 means the default place: left becomes 574, and the second call takes
  // the top from 100 back to 1462.
  MoveHelpText(-1, 100);
  EXPECT_EQ(strip->mPosition.left, 574);
  EXPECT_EQ(strip->mPosition.top, 100);
  MoveHelpText(-1, -1);
  EXPECT_EQ(strip->mPosition.top, 1462);
}

TEST_F(ScreenWindows, AKeyReleaseUnpausesOnlyWhileTheSystemTableIsOff) {
  gGame.Pause(0, 0);
  ShowPauseWindow();
  ASSERT_NE(gPauseWindow, nullptr);
  UI_SendMessage(gPauseWindow, 65547, 'Q', 0);
  EXPECT_EQ(gGame.paused, 1);
  // The same key message is sent before and after this call, so the key tables alone account for
  // the different outcome.
  UIMain_DisableAllKeyTables();
  UI_SendMessage(gPauseWindow, 65547, 'Q', 0);
  EXPECT_EQ(gGame.paused, 0);
  // The tables are shared, so leaving them off would reach into later tests.
  UIMain_EnableAllKeyTables();
  HidePauseWindow();
  EXPECT_EQ(gPauseWindow, nullptr);
  UI_DispatchMessages(4096);
}

TEST_F(ScreenWindows, HidingTwiceBringsThePanelsBackAndEscapeInABankruptParkOpensTheMenu) {
  EXPECT_EQ(ToggleGameWindow(), 1);
  EXPECT_TRUE(GameWindowToggle_Hidden());
  ASSERT_NE(gBumholeWindow, nullptr);
  EXPECT_FALSE(gGameWindow->GetAttr() & UIATTR_SHOWN);
  // While the panels are hidden the blank window holds the keyboard, which is how Escape gets to
  // it below.
  EXPECT_EQ(gUIKeyboardWindow, gBumholeWindow);
  ToggleGameWindow();
  EXPECT_FALSE(GameWindowToggle_Hidden());
  EXPECT_EQ(gBumholeWindow, nullptr);
  EXPECT_TRUE(gGameWindow->GetAttr() & UIATTR_SHOWN);

  // Escape in the blank window: the panels come back, unless the park is bankrupt.
  ToggleGameWindow();
  UI_SendMessage(gBumholeWindow, 65547, 27, 0);
  EXPECT_FALSE(GameWindowToggle_Hidden());
  ToggleGameWindow();
  world_->mWorldState = CWorld::WORLD_BANKRUPT;
  UI_SendMessage(gBumholeWindow, 65547, 27, 0);
  // In a bankrupt park Escape opens the menu and the panels remain hidden; TearDown brings them
  // back.
  EXPECT_TRUE(GameWindowToggle_Hidden());
  EXPECT_TRUE(MainMenuUp());
  HideMainMenu();
  world_->mWorldState = CWorld::WORLD_RUNNING;
}

}  // namespace
}  // namespace kvl::test
