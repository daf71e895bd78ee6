// The park screen over the kit's level: the interface set up for a park with the key tables and the
// editing tools, presses and keys given to the game view window as the interface delivers them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "base/game_switches.h"
#include "game/economy/object.h"
#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceCursor.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_locator.h"
#include "game/panels/ui_main.h"
#include "game/save/file_paths.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "game/view/engine_files.h"
#include "tests/game/sound_fake.h"
#include "tests/game/world/tools_fixture.h"
#include "tests/kit/pictures.h"


namespace kvl::test {

class ScreenClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

inline int32_t At(int16_t x, int16_t y) { return static_cast<int32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y); }

class ParkScreen : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    gSelectedObject = 0;
    gPlayerSettings.mCurrent.RMBCancelOn = 1;
    gPlayerSettings.mCurrent.TooltipsOn = 1;
    UI_SetRealScreenRez(1024, 768);
    InstallEngineFileCallbacks();
    kit::GameData cursors;
    kit::AddParkScreenCursors(cursors);
    AddInterfaceData(cursors);
    cursors.WriteGameFolder(game());
    InterfaceDataWritten();
    InitialiseKeytables();
    // The kit's English texts, for the help rows.
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
    ASSERT_EQ(gText.Init(), 1);
    gUIInterface.InitGeneral();
    UI_SetClockTickFunction(&clock_);
    gUIInterface.InitGame();
    UI_DispatchMessages(4096);
    gUIMainShiftState = 0;
  }
  void TearDown() override {
    gUIInterface.DeInitGame();
    UI_DispatchMessages(4096);
    gUIInterface.DeInitGeneral();
    DeInitialiseKeyTables();
    gText.UnInit();
    UI_SetClockTickFunction(nullptr);
    gSelectedObject = 0;
    ToolsLevel::TearDown();
  }
  // More of the interface's data, written with the cursors before the general set-up.
  virtual void AddInterfaceData(kit::GameData&) {}
  virtual void InterfaceDataWritten() {}
  static int32_t Send(int32_t message, int32_t first, int32_t second) {
    return UI_SendMessage(gGameWindow, message, first, second);
  }
  // A grass cell inside the park.
  MapId Grass() {
    for (int y = 20; y < 110; ++y)
      for (int x = 20; x < 110; ++x)
        if (Mode(x, y) == CELL_GRASS && !(Cell(x, y)->GetFlag() & MAPFLAG_OUTSIDE)) return CMap::IdOf(x, y);
    return 0;
  }
  static int32_t CurrentMode() { return gMouseMode ? gMouseMode->GetMode() : -1; }
  ScreenClock clock_;
};

}  // namespace kvl::test
