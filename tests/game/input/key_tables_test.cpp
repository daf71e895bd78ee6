// The key tables as the game view and the camera use them, on the kit's level with the editing
// tools running: table order, held flags, localised letters and the actions that reach the park.
#include "game/input/key_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/economy/park_time.h"
#include "game/game_text.h"
#include "game/input/key_actions.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Units.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_locator.h"
#include "game/shell/game_object.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "game/world/park_sounds.h"
#include "game/world/weather.h"
#include "studio/XnITable.h"
#include "tests/game/sound_fake.h"
#include "tests/game/world/tools_fixture.h"

namespace kvl::test {
namespace {

constexpr int16_t kEscape = 0x1B, kBackspace = 0x08, kF12 = 0x7B, kUp = 0x2600, kPadMinus = 0x6D00,
                  kPadPlus = 0x6B00, kPadStar = 0x6A00;

// A shortcut-key text table whose rows are one literal each, as the language files hold them.
XnITable* LetterTable(const std::vector<std::string>& rows) {
  auto* table = new XnITable;
  std::vector<size_t> starts;
  for (const std::string& text : rows) {
    starts.push_back(table->m_data.size());
    const uint32_t length = static_cast<uint32_t>(text.size() + 1);
    const uint32_t head = 1u | length << 8;
    for (int b = 0; b < 4; ++b) table->m_data.push_back(static_cast<uint8_t>(head >> (8 * b)));
    table->m_data.insert(table->m_data.end(), text.begin(), text.end());
    table->m_data.resize(starts.back() + 4 + ((length + 3) & ~3u), 0);
    table->m_data.insert(table->m_data.end(), 4, 0);
  }
  starts.push_back(table->m_data.size());
  for (size_t r = 0; r < rows.size(); ++r)
    table->m_rows.push_back({table->m_data.data() + starts[r], table->m_data.data() + starts[r + 1]});
  table->m_rowCount = static_cast<uint32_t>(rows.size());
  return table;
}

class Keys : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    gSelectedObject = 0;
    gCheat.SetCheatStatus(false);
    InitialiseKeytables();
  }
  void TearDown() override {
    DeInitialiseKeyTables();
    gClock.SetTimeRate(1.0);
    ToolsLevel::TearDown();
  }
  // A press and a release through the game view.
  int32_t Type(int16_t key, int16_t modifiers = 0) {
    GameViewKeyDown(key, modifiers);
    return GameViewKeyUp(key, modifiers);
  }
};

TEST_F(Keys, EscapeCancelsTheToolFirstAndOpensTheMainMenuWhenNothingIsLeft) {
  Tool(new CMMPathDraw(CELL_PATH));
  ASSERT_EQ(LLCC_SystemGetMode(), EDIT_PATH);
  EXPECT_EQ(Type(kEscape), 1);
  EXPECT_EQ(gMouseMode->GetMode(), 1);  // the default mode
  EXPECT_EQ(LLCC_SystemGetMode(), 0);

  // Nothing to cancel: the shortcuts table's Escape opens the main menu (seen end to end by the park
  // menu test; there is no interface here to hold it).
  EXPECT_EQ(Type(kEscape), 1);

  // An open locator is closed before anything else: the tool stays.
  Tool(new CMMPathDraw(CELL_PATH));
  gStaffPanelState = 1;
  EXPECT_EQ(Type(kEscape), 1);
  EXPECT_EQ(gMouseMode->GetMode(), 3);
  gStaffPanelState = 0;
}

TEST_F(Keys, CheatKeysWaitForShiftControlOptionC) {
  constexpr int16_t kOption = kKeyOption, kAll = kKeyShift + kKeyControl + kKeyOption;
  CWeather* weather = CurrentWeather();
  ASSERT_NE(weather, nullptr);
  weather->SetQuality(50);
  weather->mOverridden = false;
  EXPECT_EQ(Type(kF12, kOption), 0);
  EXPECT_EQ(weather->mQuality, 50);
  const int32_t balance = Bank()->GetBalance();

  EXPECT_EQ(Type('C', kAll), 1);
  EXPECT_TRUE(gCheat.IsCheating());
  EXPECT_EQ(Bank()->GetBalance(), balance + 1);
  EXPECT_EQ(Type(kF12, kOption), 1);
  EXPECT_EQ(weather->mQuality, 51);
  EXPECT_TRUE(weather->mOverridden);
  EXPECT_EQ(Type(kF12, kKeyControl), 1);  // back to automatic weather
  EXPECT_FALSE(weather->mOverridden);
}

TEST_F(Keys, HeldFlagsFollowPressAndReleaseAndDisablingClearsThem) {
  CKeyTable& camera = *gKeyTableCamera;
  camera.KeyDown(kUp, 0);
  EXPECT_EQ(camera.GetState(0), 1);
  EXPECT_EQ(camera.GetState(1), 0);
  camera.KeyUp(kUp, 0);
  EXPECT_EQ(camera.GetState(0), 0);

  camera.KeyDown(kUp, 0);
  camera.KeyDown(0x66, 0);  // pad 6: id 16, whose row stands after id 22
  EXPECT_EQ(camera.GetState(16), 1);
  DisableAllKeytables();
  EXPECT_EQ(camera.GetState(0), 0);
  EXPECT_EQ(camera.GetState(16), 0);
  EXPECT_EQ(camera.KeyDown(kUp, 0), 0);
  EXPECT_EQ(camera.GetState(0), 0);
  EXPECT_EQ(gKeyTableCoaster->mEnabled, 1);  // the coaster table is left alone
  EnableAllKeytables();
  camera.KeyDown(kUp, 0);
  EXPECT_EQ(camera.GetState(0), 1);

  for (int16_t id : {25, 26, -1, -300}) EXPECT_EQ(camera.GetState(id), 0) << id;
  EXPECT_EQ(camera.Search(kUp, kKeyShift), -1);  // the modifier word must match exactly
}

TEST_F(Keys, TheLanguageGivesTheShortcutLetters) {
  std::vector<std::string> rows(21, "");
  rows[0] = "B", rows[1] = "K";
  XnITable* const saved = gText.mTables[0];
  gText.mTables[0] = LetterTable(rows);
  InitialiseKeytables();
  // The hire panel records itself as the lists group's last panel (2) as it opens.
  gLastPanelLists = 1;
  EXPECT_EQ(Type('H'), 0);
  EXPECT_EQ(gLastPanelLists, 1);
  EXPECT_EQ(Type('K'), 1);
  EXPECT_EQ(gLastPanelLists, 2);
  EXPECT_EQ(Type('P'), 0);  // an empty row keeps the key: 'P' stays with the system table
  delete gText.mTables[0];
  gText.mTables[0] = saved;

  InitialiseKeytables();  // a table made again starts from the built-in letters
  gLastPanelLists = 1;
  EXPECT_EQ(Type('H'), 1);
  EXPECT_EQ(gLastPanelLists, 2);
}

TEST_F(Keys, TheFreeCameraLeavesAKeyToTheTablesThatBindIt) {
  EXPECT_TRUE(PortFreeHookTableKey('H', 0));                                   // a shortcut letter
  EXPECT_TRUE(PortFreeHookTableKey('C', kKeyShift + kKeyControl + kKeyOption));  // the debug table's cheat key
  EXPECT_FALSE(PortFreeHookTableKey('H', kKeyShift + kKeyControl + kKeyOption));
  DeInitialiseKeyTables();
  EXPECT_FALSE(PortFreeHookTableKey('H', 0));  // no tables, nothing bound
  InitialiseKeytables();
}

TEST_F(Keys, TheClockRateStepsByAQuarterWithinItsBounds) {
  gClock.SetTimeRate(1.0);
  for (int i = 0; i < 7; ++i) Type(kPadMinus);
  EXPECT_DOUBLE_EQ(gClock.GetTimeRate(), 0.25);
  Type(kPadPlus);
  EXPECT_DOUBLE_EQ(gClock.GetTimeRate(), 0.3125);
  for (int i = 0; i < 9; ++i) Type(kPadPlus);
  EXPECT_DOUBLE_EQ(gClock.GetTimeRate(), 2.0);
  Type(kPadStar);
  EXPECT_DOUBLE_EQ(gClock.GetTimeRate(), 1.0);
}

TEST_F(Keys, BackspaceTakesThePathOffThePointedCell) {
  SoundOnScope sound;
  ::gSoundBanks[3] = 9;
  Tool(new CMMPathDraw(CELL_PATH));
  Click(10, 10);
  Click(14, 10);
  ASSERT_EQ(Mode(12, 10), CELL_PATH);
  sound.audio.log.clear();  // the path tool's own sounds
  CMouse::AssignDefaultMode();
  LLCC_SystemSetMode(0, false);
  Point(12, 10);
  EXPECT_EQ(Type(kBackspace), 1);
  EXPECT_EQ(Mode(12, 10), CELL_GRASS);
  EXPECT_EQ(Mode(13, 10), CELL_PATH);
  EXPECT_EQ(sound.audio.Count("SendEvent"), 1);
  EXPECT_EQ(sound.audio.Last("SendEvent"), 95);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);

  gIntrface.mPointedCell = 0;  // no pointed cell: nothing
  EXPECT_EQ(Type(kBackspace), 1);
  EXPECT_EQ(sound.audio.Count("SendEvent"), 1);
}

TEST_F(Keys, CommaAndPeriodTurnThePlacingRotation) {
  Type(',');
  EXPECT_EQ(LLCC_GetRideRotation(), 90);
  Type(',');
  Type(',');
  Type(',');
  EXPECT_EQ(LLCC_GetRideRotation(), 0);
  Type('.');
  EXPECT_EQ(LLCC_GetRideRotation(), 270);
}

TEST_F(Keys, PTogglesThePauseThroughTheSystemTable) {
  gGame.SetPausable(1);
  gGame.Unpause();
  gKeyTable->KeyDown('P', 0);
  EXPECT_EQ(gKeyTable->KeyUp('P', 0), 1);
  EXPECT_EQ(gGame.paused, 1);
  gKeyTable->KeyUp('P', 0);
  EXPECT_EQ(gGame.paused, 0);
  gGame.SetPausable(0);
}

TEST_F(Keys, DisplayTogglesCycleTheEngineFlags) {
  const uint32_t saved = gei_Display.md_Flags;
  const struct {
    uint32_t before, after;
  } anaglyph[] = {{0, 0x0C}, {0x0C, 0x04}, {0x04, 0}, {0x08, 0x0C}};
  for (const auto& c : anaglyph) {
    gei_Display.md_Flags = 0x100 | c.before;
    AnaglyphToggle();
    EXPECT_EQ(gei_Display.md_Flags, 0x100 | c.after) << c.before;
  }
  gei_Display.md_Flags = 0;
  RealTimeLightingMasterToggle();
  EXPECT_EQ(gei_Display.md_Flags, 0x800u);
  gei_Display.md_Flags = saved;
}

// The full-screen key switches through the window back end's hooks, only when switching is offered;
// the frames-per-second key turns the interface's counter on and off.
bool gFakeFull = false, gFakeOffered = true;
int gFakeSwitches = 0;
TEST_F(Keys, TheFullScreenKeySwitchesWhenOfferedAndTheCounterKeyToggles) {
  gPortFullScreenHooks = {[] { return gFakeFull; }, [] { return gFakeOffered; },
                          [] {
                            gFakeFull = !gFakeFull;
                            ++gFakeSwitches;
                            return true;
                          }};
  EXPECT_EQ(ToggleFullScreenKey(), 1);
  EXPECT_TRUE(gFakeFull);
  gFakeOffered = false;
  EXPECT_EQ(ToggleFullScreenKey(), 1);
  EXPECT_EQ(gFakeSwitches, 1);
  gPortFullScreenHooks = {};
  EXPECT_EQ(ToggleFullScreenKey(), 1);  // no back end: nothing
  EXPECT_EQ(gFakeSwitches, 1);
  const int32_t shown = gIntrface.mShowCounter;
  FPSDisplayToggle();
  EXPECT_NE(gIntrface.mShowCounter, shown);
  FPSDisplayToggle();
  EXPECT_EQ(gIntrface.mShowCounter, shown);
}

TEST_F(Keys, TheAdvisorTestSpeaksFromTwoHundredAndFiftyNine) {
  const uint8_t advisorOn = gPlayerSettings.mCurrent.AdvisorOn;
  gPlayerSettings.mCurrent.AdvisorOn = 1;
  ADV_Close();
  // The line each key started (its voice is the response here), the advisor silenced after each.
  std::vector<int32_t> said;
  const auto key = [&said](int32_t (*action)()) {
    action();
    said.push_back(gAdvisorState.speaking ? gAdvisorState.soundId : -1);
    ADV_Kill(0);
  };
  gTestAdvisorIndex = 259;
  key(TestAdvisor);
  key(TestAdvisor3);
  gTestAdvisorIndex = 605;
  key(TestAdvisor2);  // past 612: back to 1
  EXPECT_EQ(said, (std::vector<int32_t>{259, 249, 1}));
  TestAdvisor();
  ASSERT_EQ(gAdvisorState.speaking, 1);
  TestAdvisor4();  // silent only
  EXPECT_EQ(gTestAdvisorIndex, 1);
  TestAdvisor();  // slaps
  EXPECT_EQ(gAdvisorState.speaking, 0);
  gPlayerSettings.mCurrent.AdvisorOn = advisorOn;
}

}  // namespace
}  // namespace kvl::test
