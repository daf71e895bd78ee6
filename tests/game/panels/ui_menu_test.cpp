// Pop-up menus on a screen whose interface is made smaller: the unit space is then wider and taller
// than 2048 x 1536, and a menu's items stand in its middle both ways.
#include "game/panels/ui_menu.h"

#include <gtest/gtest.h>

#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "tests/game/interface/kit_test_font.h"

extern float gXnFontScale;

namespace {

TEST(PopUpMenu, ItemsStandInTheMiddleAcrossAndDown) {
  KitTestFont font(6, 10);
  gUIFontTable[0].SetStudioFont(&font);
  gUIWideAspect = 0;
  gUIScale = 0.8f;
  gUIInterfaceSizeOn = 1;
  UI_SetRealScreenRez(1024, 768);
  ASSERT_EQ(gUIUnitWidth, 2563);
  ASSERT_EQ(gUIUnitHeight, 1921);
  UI_InitSystem(128, 2048, 0);

  UIMenu menu;
  menu.Init(nullptr, nullptr);
  ASSERT_NE(menu.mWindow, nullptr);
  menu.AddItem(600, u"Options", 7, 0, 255, 255, 255);
  const InterfaceWindow* item = menu.mWindow->GetChild();
  ASSERT_NE(item, nullptr);
  // Across: on x 1023 of the 2048 layout, moved by half the extra width, (2563 - 2048) / 2.
  EXPECT_NEAR((item->mPosition.left + item->mPosition.right) / 2.0, 1023 + 257, 1.0);
  // Down: by half the extra height, (1921 - 1536) / 2.
  EXPECT_EQ(item->mPosition.top, 600 + 192);

  UIMenuDestruct(&menu, 0);
  UI_CloseSystem();
  // The menu's items measured their words with the shared text settings, which still name this
  // test's font: it goes with the test.
  gText.mRenderParams.SetFont(nullptr);
  gUIFontTable[0].SetStudioFont(nullptr);
  gUIInterfaceSizeOn = 0;
  gUIScale = 1.0f;
  UI_SetRealScreenRez(0, 0);
  gXnFontScale = 1.0f;
}

}  // namespace
