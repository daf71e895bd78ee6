/*
 * Builds a menu as one full-size window with a centred child window for each item. Init must come
 * before AddItem and Show, which do nothing useful without the window. A press on an item goes
 * from the item's handler to its parent, the menu window, whose handler acts on the item's id. The
 * window and the menu point at each other, so whichever goes first has to clear the link.
 */
#include "game/panels/ui_menu.h"

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "host/msl.h"

namespace {
// Entries are added at the end and not removed, so a handle stays good once given out.
UIMenuHandler sHandlers[64] = {};
uint32_t sHandlerCount = 0;
}  // namespace

uint32_t UIMenuHandlerHandle(UIMenuHandler function) {
  if (!function) return 0;
  // A function already in the table gets its old handle back, so repeated menus use no further
  // slots. The first function sits at index 0 and has handle 1; 0 stands for a null function or a
  // full table.
  for (uint32_t i = 0; i < sHandlerCount; ++i)
    if (sHandlers[i] == function) return i + 1;
  if (sHandlerCount >= 64) return 0;
  sHandlers[sHandlerCount++] = function;
  return sHandlerCount;
}

UIMenuHandler UIMenuHandlerFromHandle(uint32_t handle) {
  return handle == 0 || handle > sHandlerCount ? nullptr : sHandlers[handle - 1];
}

UIMenu::UIMenu() { mItemHandler = UIMenuHandlerHandle(UIMenu_DefaultItemCallback); }

int32_t UIMenu::Init(UIMenuHandler menuHandler, UIMenuHandler itemHandler) {
  if (mWindow || !gUIRootWindow) return 0;
  const int32_t id = msl_rand() * msl_rand() + msl_rand();
  mWindow = new InterfaceWindow(nullptr, UIATTR_SHOWN, id, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                static_cast<int16_t>(gUIUnitHeight - 1));
  UI_CentreDown(mWindow);
  UI_AddFullWindow(mWindow);
  mWindow->SetCallbackFunction(menuHandler);
  mWindow->SetDrawObject(DrawObjectLibrary::FindDrawObject("lolight"));
  mWindow->setExtraParam(0, this);
  // Without an item handler the default one set in the constructor stays.
  if (itemHandler) mItemHandler = UIMenuHandlerHandle(itemHandler);
  return mWindow->Show(0);
}

int32_t UIMenu::AddItem(int32_t top, const char16_t* text, int32_t id, int32_t font, uint8_t red, uint8_t green,
                        uint8_t blue) {
  if (!mWindow) return top;
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(text, XnRect{0, 0, 2048, 1536}, static_cast<uint8_t>(font), 0, 0, 0, &measured);
  const int32_t realW = gUIRealScreenWidth > 0 ? gUIRealScreenWidth : 1;
  const int32_t realH = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  const int32_t width = (measured.right - measured.left + 1) * 2048 / realW;
  // Adding 7680, which is 5 times 1536, pads the text by five pixels before scaling. On a 1024 by
  // 768 screen a text 20 high gives (30720 + 7680) / 768 = 50 units, and a measured span of 99
  // gives 100 * 2048 / 1024 = 200 units across.
  const int32_t height = ((measured.bottom - measured.top) * 1536 + 7680) / realH;
  const int32_t centre = gUIUnitWidth > 2048 ? 1023 : (mWindow->mPosition.left + mWindow->mPosition.right) / 2;
  const int32_t left = centre - width / 2;
  InterfaceWindow* item = mWindow->CreateObject(1, UIATTR_SHOWN, id, static_cast<int16_t>(left), static_cast<int16_t>(top),
                                                static_cast<int16_t>(left + width), static_cast<int16_t>(top + height));
  if (!item) return top + height;
  if (UIMenuHandler handler = UIMenuHandlerFromHandle(mItemHandler)) item->SetCallbackFunction(handler);
  // This copy is released by UIMenu_DefaultItemCallback on message 20, so a custom item handler
  // has to pass that message on to it or release the string itself.
  item->setExtraParam(1, InterfaceStringHeap::GetAndCopy(text));
  item->SetClientDrawObject(new InterfaceTitleTextObject);
  item->SetFont(GetFontTableEntry(font));
  item->SetFontJust(1, 1);
  item->SetClientDrawText(text);
  item->SetFontColour(red, green, blue, 255);
  ++mItemCount;
  return top + height;
}

int32_t UIMenu::Show(int32_t inLobby) {
  if (!mWindow || mShown) return 0;
  mShown = 1;
  mWindow->Show(1);
  const int32_t highest = UI_GetHighestZ(gUIRootWindow, nullptr);
  if (!inLobby) UIMain_CheckPanel();
  gUIRootWindow->link(mWindow, 0, 0);
  // One above the highest z found before linking puts the menu in front of the other windows.
  mWindow->setZ(static_cast<int16_t>(highest + 1));
  return mWindow->CaptureKb(0);
}

int32_t UIMenu::Hide() {
  if (!mShown) return 0;
  mShown = 0;
  if (mWindow) {
    mWindow->Show(0);
    mWindow->unlink();
    mWindow->UnCaptureKb(0);
  }
  // Runs after the menu has let go of the keyboard, so the choice of the next holder does not find
  // the menu still holding it.
  UIMain_DecideKbCapture();
  return 1;
}

void UIMenuDestruct(UIMenu* menu, int32_t deleteFlag) {
  if (!menu) return;
  if (menu->mWindow) {
    InterfaceWindow* window = menu->mWindow;
    // Cutting the link before the close message keeps UIMenu_DefaultCallback from reaching a menu
    // that may be deleted just below.
    window->setExtraParam(0, nullptr);
    menu->mWindow = nullptr;
    UI_SendMessage(window, 4, 0, 0);
  }
  if (deleteFlag > 0) delete menu;
}

int32_t UIMenu_DefaultCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    // When the window goes by another route, the menu forgets it here, and its null checks then
    // stop later use.
    if (auto* menu = static_cast<UIMenu*>(window->getExtraParam(0))) menu->mWindow = nullptr;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t UIMenu_DefaultItemCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 65542) {
    UIMain_UISound(193);
    if (window->GetParent()) UI_SendMessage(window->GetParent(), kUIMenuChosen, window->GetID(), 0);
  } else if (message == 20) {
    if (auto* text = static_cast<char16_t*>(window->getExtraParam(1))) {
      InterfaceStringHeap::ReleaseString(text);
      // Clearing the parameter keeps a second message 20 from releasing the string twice.
      window->setExtraParam(1, nullptr);
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}
