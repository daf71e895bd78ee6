// The key actions of the system, game, camera, coaster and shortcut tables: screens, time, the
// park gates, editing and saving.
#include "game/input/key_actions.h"

#include <string>

#include "base/log.h"
#include "engine/core/display.h"
#include "game/economy/advisor.h"
#include "game/economy/clock.h"
#include "game/input/mouse.h"
#include "game/interface/Intrface.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Units.h"
#include "game/media/sound_layer.h"
#include "game/save/action_recorder.h"
#include "game/save/save_load.h"
#include "game/save/save_slots.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/view/camera.h"
#include "game/world/cell_tools.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"

// Carries out what a key asks for: screens, game speed, the park gates, editing, saves and display
// switches. The actions share one shape, no arguments and an int32_t result, so the key tables can
// hold them as plain function pointers. They hand the work to the game's global objects and answer
// 1, which ends the search for a taker; abort_all_requesters alone can answer 0 and leave the key
// to the next table. The toggles declared here keep their state from one press to the next.
int32_t gContinuousSnapshot = 0, gHudToggle = 0, gChatterToggle = 0;

namespace {

constexpr uint32_t kBacktrackSound = 95;
constexpr int kDeletePathMode = 50, kDeleteRideMode = 51;

// Screens and interface switches go through the interface facade; the key is taken.
int32_t Screen(void (UIInterface::*operation)()) {
  (gUIInterface.*operation)();
  return 1;
}

// A left-button release in a cell mode on the pointed cell, then back to no mode.
void ReleaseOnPointedCell(int mode, bool withSound) {
  const uint32_t id = gIntrface.mPointedCell;
  // Cell ids count from 1 along rows of 128 cells, and 0 means that no cell is pointed. Id 300
  // becomes 299, so x is 299 & 127 = 43 and y is 299 >> 7 = 2. Without the test, id 0 would wrap
  // round to a row far off the map.
  if (id == 0) return;
  const int32_t x = static_cast<int32_t>((id - 1u) & 127u), y = static_cast<int32_t>((id - 1u) >> 7);
  if (withSound) SOUND_SendEvent(0, static_cast<uint32_t>(::gSoundBanks[3]), kBacktrackSound, x * 10, 0, y * 10);
  // The release has to fall between the two mode switches so that it happens under the delete
  // mode. Mode 0 comes back at the end, or later clicks would still be made in that mode.
  LLCC_SystemSetMode(mode, false);
  LLCM_LeftMouseButtonUp(x, y, 0, false);
  LLCC_SystemSetMode(0, false);
}

void AssignPathDraw(CELL_MODES mode) {
  // The mode object is created only when there is a mouse to hand it to; without one the key is
  // still taken but nothing changes.
  if (CMouse* mouse = CMouse::Get()) mouse->AssignMouseMode(new CMMPathDraw(mode));
}

const char* ThemeName() { return gGame.GetCurrentThemeName().c_str(); }

std::u16string Wide(const std::string& text) {
  std::u16string out;
  // Each byte becomes one 16-bit character. The cast keeps bytes above 127 positive: 0xE9 gives
  // 0x00E9, where a signed char would give 0xFFE9.
  for (const char c : text) out += static_cast<unsigned char>(c);
  return out;
}

// The action recording's own save, beside the player's saves of this theme.
std::string LayoutPath() {
  // A null text counts as an empty folder. The result is the folder, a colon, the theme name and
  // "_online", so each theme name has its own layout save.
  const XnDynamicStringTemplate<char> folder = NarrowPath(UserInfo()->ReturnUsersPathWithTheme());
  return std::string(folder.m_text ? folder.m_text : "") + ":" + ThemeName() + "_online";
}

}  // namespace

// ---- System and screens ----

int32_t pause_game() {
  gGame.TogglePause(1);
  return 1;
}
int32_t ToggleHelpText() { return Screen(&UIInterface::ToggleHelpText); }
int32_t snapshot() {
  GAMESYSTEM_Screenshot();
  return 1;
}
int32_t continuous_snapshot() {
  // The flag starts at 0, so the first press passes 1 and the next passes 0.
  gContinuousSnapshot = !gContinuousSnapshot;
  GAMESYSTEM_ScreenshotMovie(gContinuousSnapshot);
  return 1;
}
int32_t mainmenu() { return Screen(&UIInterface::ShowGameMainMenu); }
int32_t Screen_BuyObject() { return Screen(&UIInterface::Screen_BuyObject); }
int32_t Screen_BuyStaff() { return Screen(&UIInterface::Screen_BuyStaff); }
int32_t Screen_ParkStatus() { return Screen(&UIInterface::Screen_ParkStatus); }
int32_t Screen_AllItems() { return Screen(&UIInterface::Screen_AllItems); }
int32_t Screen_AllStaff() { return Screen(&UIInterface::Screen_AllStaff); }
int32_t Screen_AllPeeps() { return Screen(&UIInterface::Screen_AllPeeps); }
int32_t Screen_Finance() { return Screen(&UIInterface::Screen_Finance); }
int32_t Screen_Loans() { return Screen(&UIInterface::Screen_Loans); }
int32_t Screen_StaffCosts() { return Screen(&UIInterface::Screen_StaffCosts); }
int32_t Screen_EntryPrice() { return Screen(&UIInterface::Screen_EntryPrice); }
int32_t Screen_Research() { return Screen(&UIInterface::Screen_Research); }
int32_t Screen_Map() { return Screen(&UIInterface::ShowMap); }
int32_t Screen_StaffLoc() { return Screen(&UIInterface::Screen_StaffLoc); }
int32_t Screen_PeepLoc() { return Screen(&UIInterface::Screen_PeepLoc); }
int32_t TakePostCard() { return Screen(&UIInterface::DoPostcard); }
int32_t CamcorderMode() { return Screen(&UIInterface::CamcorderMode); }
int32_t togglegamewindow() { return Screen(&UIInterface::SwitchGameWindow); }
int32_t show_version() { return Screen(&UIInterface::ShowVersionTag); }
int32_t context_help() {
  CAdvisor_PlayLastTutorialMessage();
  return 1;
}

// ---- Time and park ----

int32_t slow_down_time() {
  gClock.DecreaseTimeRate();
  return 1;
}
int32_t speed_up_time() {
  gClock.IncreaseTimeRate();
  return 1;
}
int32_t normal_speed_time() {
  gClock.SetTimeRate(1.0);
  return 1;
}
int32_t open_park() {
  if (gWorld) gWorld->SetParkOpenOrClosed(1, 0);
  return 1;
}
int32_t close_park() {
  if (gWorld) gWorld->SetParkOpenOrClosed(0, 0);
  return 1;
}

// ---- Editing ----

int32_t abort_all_requesters() {
  // Escape undoes one thing at a time: locators first, then a mouse mode other than 0 or 1. When
  // neither applies the answer is 0, and in the game view the same key then reaches the shortcut
  // table, where Escape opens the main menu.
  if (gUIInterface.RemoveLocators()) return 1;
  if (!gMouseMode || gMouseMode->GetMode() == 0 || gMouseMode->GetMode() == 1) return 0;
  CMouse::AssignDefaultMode();
  LLCC_SystemSetMode(0, true);
  return 1;
}
int32_t turn_object_clockwise() {
  LLCC_SetRideRotation((LLCC_GetRideRotation() + 90) % 360, true);
  return 1;
}
int32_t turn_object_counterclockwise() {
  // Adding 270 is a quarter turn back that never goes below zero. From 0 it gives 270, while
  // subtracting 90 would leave -90, since % keeps the sign.
  LLCC_SetRideRotation((LLCC_GetRideRotation() + 270) % 360, true);
  return 1;
}
int32_t enter_area_delete_mode() {
  AssignPathDraw(static_cast<CELL_MODES>(58));
  return 1;
}
int32_t enter_hoarding_mode() {
  AssignPathDraw(static_cast<CELL_MODES>(57));
  return 1;
}
int32_t backtrack() {
  const int editing = LLCC_SystemGetMode();
  if (gMouseMode) {
    const int32_t code = gMouseMode->GetMode();
    // Backspace deletes the pointed path only when the cell mode is 0 and the mouse mode is
    // missing or at most 1. During other work the key is swallowed so that it cannot delete by
    // accident, and only mouse mode 3 takes a step back.
    if (editing != 0 || code > 1) {
      if (code == 3) LLCC_SystemBacktrack(nullptr, true);
      return 1;
    }
  } else if (editing != 0) {
    return 1;
  }
  ReleaseOnPointedCell(kDeletePathMode, true);
  return 1;
}
int32_t delete_ride() {
  // Unlike backtrack, this does not look at the current mode first. With a cell pointed the cell
  // mode ends at 0 whatever it was before; with none it stays untouched.
  ReleaseOnPointedCell(kDeleteRideMode, false);
  return 1;
}
int32_t abort_coaster_edit() { return Screen(&UIInterface::EndCoasterEdit); }

// ---- Saving ----

int32_t quicksave() {
  // Quicksave and quickload build the same name from the theme, so a load looks for what was last
  // saved under the current theme. The converted name is a temporary that lives only until the
  // call returns.
  gLoadSave.Save(Wide(ThemeName()).c_str());
  return 1;
}
int32_t quickload() {
  gLoadSave.Load(Wide(ThemeName()).c_str());
  return 1;
}
// The layout keys are the developers' own: what they did goes to the log, a failure with its code.
int32_t quicksave_layout() {
  // The layout path lies in the user's own folder, so nothing is attempted before someone has
  // logged in.
  if (!UserInfo()->LoggedIn()) return 1;
  if (gSaveLoad.Save(LayoutPath().c_str(), nullptr, CSaveLoad::eLoadLayout))
    KellsUtilities::UDebug("QuickSave of Action Recording succeeded");
  else
    KellsUtilities::UDebug("Quicksave of Action Recording failed (error %d)", gSaveLoad.GetLastError());
  return 1;
}
int32_t quickload_layout() {
  if (!UserInfo()->LoggedIn()) return 1;
  // Replaying waits for a successful load; after a failure the recorder is left alone.
  if (!gSaveLoad.Load(LayoutPath().c_str(), nullptr, CSaveLoad::eLoadLayout)) {
    KellsUtilities::UDebug("QuickLoad of Action Recording Failed !!! (error %d)", gSaveLoad.GetLastError());
    return 1;
  }
  KellsUtilities::UDebug("QuickLoad of Action Recording succeeded");
  gActionRecorder.ReplayRecording(static_cast<CActionRecorder::ReplayType>(0));
  return 1;
}
int32_t recreate_recording() {
  gActionRecorder.ReplayRecording(static_cast<CActionRecorder::ReplayType>(0));
  return 1;
}
int32_t recreate_recording_real_time() {
  // The three recreate actions differ only in the replay type: 0 for the plain one, 1 for medium
  // speed and 2 for real time.
  gActionRecorder.ReplayRecording(static_cast<CActionRecorder::ReplayType>(2));
  return 1;
}
int32_t recreate_recording_medium_speed() {
  gActionRecorder.ReplayRecording(static_cast<CActionRecorder::ReplayType>(1));
  return 1;
}

// ---- Pictures and display ----

int32_t togglehud() {
  gHudToggle = !gHudToggle;
  GAMESYSTEM_SetHudState(gHudToggle);
  return 1;
}
int32_t FPSDisplayToggle() {
  gIntrface.mShowCounter = !gIntrface.mShowCounter;
  return 1;
}
int32_t RealTimeLightingMasterToggle() {
  gei_Display.md_Flags ^= 0x800;  // set: real-time lighting off
  return 1;
}
int32_t AnaglyphToggle() {
  // Only the two bits of 0x0C take part, and the other display flags are kept. Presses go from 0
  // to 0x0C, then 0x04, then 0 again; a lone 0x08 also moves to 0x0C. Flags of 0x80C therefore
  // become 0x804.
  const uint32_t bits = gei_Display.md_Flags & 0x0C;
  const uint32_t next = bits == 0x0C ? 0x04 : bits == 0x04 ? 0 : 0x0C;
  gei_Display.md_Flags = (gei_Display.md_Flags & ~0x0Cu) | next;
  return 1;
}
int32_t ToggleFullScreenKey() {
  PortToggleFullScreen();
  return 1;
}

void __sinit_Debug_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
