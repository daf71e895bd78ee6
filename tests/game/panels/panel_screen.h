// The park screen over the kit's level with its fixed controls built: the main panel, its rails and
// the cash and control panels, on a test clock and a test microsecond clock.
#pragma once

#include <gtest/gtest.h>

#include "game/economy/park_analyser.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_main.h"
#include "game/shell/player_settings.h"
#include "game/view/engine_files.h"
#include "tests/game/world/tools_fixture.h"
#include "tests/kit/pictures.h"

namespace kvl::test {

class PanelScreenClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

// The microsecond clock the cash display and the menu items pace themselves on.
inline uint64_t gPanelMicros = 1;
inline uint64_t PanelMicros() { return gPanelMicros; }

class PanelScreen : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    gSelectedObject = 0;
    gPlayerSettings.mCurrent.TooltipsOn = 1;
    UI_SetRealScreenRez(1024, 768);
    InstallEngineFileCallbacks();
    InitialiseKeytables();
    oldMicros_ = gUIAbsoluteClock;
    gUIAbsoluteClock = &PanelMicros;
    gPanelMicros = 1;
    gUIInterface.InitGeneral();
    UI_SetClockTickFunction(&clock_);
    gUIInterface.InitGame();
    UI_DispatchMessages(4096);
  }
  void TearDown() override {
    gUIInterface.DeInitGame();
    UI_DispatchMessages(4096);
    gUIInterface.DeInitGeneral();
    DeInitialiseKeyTables();
    UI_SetClockTickFunction(nullptr);
    gUIAbsoluteClock = oldMicros_;
    gSelectedObject = 0;
    ToolsLevel::TearDown();
  }
  // One interface frame after the microsecond clock moved on.
  void Frame(uint64_t micros = 31000) {
    gPanelMicros += micros;
    clock_.now += static_cast<uint32_t>(micros / 1000);
    gUIInterface.Process();
  }
  PanelScreenClock clock_;
  uint64_t (*oldMicros_)() = nullptr;
};

}  // namespace kvl::test
