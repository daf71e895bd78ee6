// Pop-up menus: a column of text items over a dimmed full-screen window; choosing an item sends the
// menu window message 1048577 with the item's id. Menu and item handlers live in one table of at
// most 64 functions, referred to by 1-based handles.
#pragma once

#include <cstdint>

class InterfaceWindow;

using UIMenuHandler = int32_t (*)(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

inline constexpr int32_t kUIMenuChosen = 1048577;

class UIMenu {
 public:
  UIMenu();
  int32_t Init(UIMenuHandler menuHandler, UIMenuHandler itemHandler);
  // Answers the bottom of the new item: the next item's top without spacing.
  int32_t AddItem(int32_t top, const char16_t* text, int32_t id, int32_t font, uint8_t red, uint8_t green, uint8_t blue);
  int32_t Show(int32_t inLobby);
  int32_t Hide();
  int32_t IsShown() const { return mShown; }

  uint32_t mItemHandler = 0;
  uint32_t mItemCount = 0;
  int32_t mUnused = -1;
  int32_t mShown = 0;
  InterfaceWindow* mWindow = nullptr;
};

uint32_t UIMenuHandlerHandle(UIMenuHandler function);
UIMenuHandler UIMenuHandlerFromHandle(uint32_t handle);
// Closes the menu's window and deletes the menu when the flag is positive.
void UIMenuDestruct(UIMenu* menu, int32_t deleteFlag);
int32_t UIMenu_DefaultCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UIMenu_DefaultItemCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
