// The options panel over the kit's level: the resolution bar, toggles shown down meaning off, sounds
// turned off keeping their volume settings, the largest game size, pausing, the game-size rows, and
// a wide game's size kept.
#include "tests/game/panels/panel_screen.h"

#include <utility>
#include <vector>

#include "base/game_switches.h"
#include "game/interface/InterfaceButton.h"
#include "game/media/sound_layer.h"
#include "game/panels/dialogs.h"
#include "game/panels/options_panel.h"
#include "game/shell/game_object.h"
#include "game/view/screen_effects.h"

namespace kvl::test {
namespace {

class Options : public PanelScreen {
 protected:
  void TearDown() override {
    RemoveOptionsPanel();
    UI_DispatchMessages(4096);
    gPortLiveResolution = 0;
    gPortLargestGameSize = 0;
    gPortScreenWide = gPortScreenHigh = gPortScreenShapeWide = gPortScreenShapeHigh = 0;
    gPortPanelWide = gPortPanelHigh = 0;
    PanelScreen::TearDown();
  }
  static bool Down(int32_t id) {
    auto* button = static_cast<InterfaceButton*>(gSetOnOffRoot->GetWindow(id));
    return button && (button->GetState() & 1);
  }
  static std::vector<std::pair<int32_t, int32_t>> Stops() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < gUISizeStopCount; ++i) out.emplace_back(gUISizeStops[i].wide, gUISizeStops[i].high);
    return out;
  }
};

TEST_F(Options, TheResolutionBarGivesOneTwoThree) {
  CreateOptionsPanel();
  ASSERT_NE(gSetOnOffRoot, nullptr);
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {49, 1}, {50, 2}, {99, 2}, {100, 3}};
  for (auto [value, resolution] : cases) {
    options_panel::DoScroll(kResolutionBarId, value);
    EXPECT_EQ(gPlayerSettings.mCurrent.resolution, resolution) << value;
  }
}

TEST_F(Options, AToggleShownDownMeansOff) {
  gPlayerSettings.mCurrent.AdvisorOn = 0;
  gPlayerSettings.mCurrent.TutorialOn = 1;
  CreateOptionsPanel();
  EXPECT_TRUE(Down(120001));
  EXPECT_FALSE(Down(120002));
  UI_SendMessage(gSetOnOffRoot, 256, 120001, 0);  // clicked up
  EXPECT_EQ(gPlayerSettings.mCurrent.AdvisorOn, 1);
  UI_SendMessage(gSetOnOffRoot, 256, 120002, 1);  // clicked down
  EXPECT_EQ(gPlayerSettings.mCurrent.TutorialOn, 0);
  // The flips turn over on each press; exit brings the stored settings back.
  const uint8_t iso = gPlayerSettings.mCurrent.IsometricOn;
  UI_SendMessage(gSetOnOffRoot, 256, 120006, 0);
  EXPECT_EQ(gPlayerSettings.mCurrent.IsometricOn, iso ? 0 : 1);
  UI_SendMessage(gSetOnOffRoot, 256, kOptionsExitId, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gSetOnOffRoot, nullptr);
  EXPECT_EQ(gPlayerSettings.mCurrent.AdvisorOn, 0);
  EXPECT_EQ(gPlayerSettings.mCurrent.IsometricOn, iso);
}

TEST_F(Options, QuittingWithThePanelUpKeepsOnlyConfirmedChanges) {
  // The quit writes the current settings while the panel may still be up.
  for (bool ok : {false, true}) {
    gPlayerSettings.mCurrent.AdvisorOn = 0;
    CreateOptionsPanel();
    ASSERT_NE(gSetOnOffRoot, nullptr);
    UI_SendMessage(gSetOnOffRoot, 256, 120001, 0);  // clicked up: on
    ASSERT_EQ(gPlayerSettings.mCurrent.AdvisorOn, 1);
    if (ok) UI_SendMessage(gSetOnOffRoot, 256, kOptionsOkId, 0);
    OptionsPanel_CancelUnconfirmed();
    EXPECT_EQ(gPlayerSettings.mCurrent.AdvisorOn, ok ? 1 : 0) << (ok ? "after OK" : "never confirmed");
    RemoveOptionsPanel();
    UI_DispatchMessages(4096);
  }
}

TEST_F(Options, MusicOffKeepsItsVolumeSettingAndSilencesTheMusic) {
  gPlayerSettings.mCurrent.music = {1, {}, 70};
  gPlayerSettings.mCurrent.sfx = {1, {}, 40};
  CreateOptionsPanel();
  EXPECT_EQ(gSoundSettings.musicVolume, 70);
  options_panel::DoButton(kMusicButtonId, 1);
  EXPECT_EQ(gPlayerSettings.mCurrent.music.on, 0);
  EXPECT_EQ(gPlayerSettings.mCurrent.music.volume, 70);
  EXPECT_EQ(gSoundSettings.musicVolume, 0);
  options_panel::DoScroll(kSfxBarId, 55);
  EXPECT_EQ(gSoundSettings.sfxVolume, 55);
  EXPECT_EQ(gPlayerSettings.mCurrent.sfx.volume, 55);
  // Pressing the thumb sets a sound that is on at once, not one that is off.
  options_panel::StartScroll(kMusicBarId, 90);
  EXPECT_EQ(gSoundSettings.musicVolume, 0);
  options_panel::StartScroll(kSfxBarId, -5);
  EXPECT_EQ(gSoundSettings.sfxVolume, 0);
}

TEST_F(Options, ClosingResumesOnlyAGameItPaused) {
  for (bool runningBefore : {true, false}) {
    if (runningBefore)
      UI_ResumeGame();
    else
      UI_PauseRunningGame();
    CreateOptionsPanel();
    EXPECT_FALSE(UI_GameRunning()) << runningBefore;
    EXPECT_EQ(gOptionsPanelGameRunning, !runningBefore);
    RemoveOptionsPanel();
    UI_DispatchMessages(4096);
    EXPECT_EQ(UI_GameRunning(), runningBefore);
  }
  UI_ResumeGame();
}

// A highlight left on over one of the panel's buttons (OK, under the pointer as the settings code
// closes the panel) goes out with the panel rather than sparkle on over the park, also when every
// switch is on and so no button of the panel goes down with it.
TEST_F(Options, ClosingPutsOutAButtonHighlightLeftOn) {
  CPlayerSettings::Current& c = gPlayerSettings.mCurrent;
  c.AdvisorOn = c.TutorialOn = c.TooltipsOn = c.ConfirmDeleteOn = c.RMBCancelOn = 1;
  c.sfx.on = c.music.on = c.speech.on = c.movie.on = 1;
  CreateOptionsPanel();
  BTN_HighLight_On(0.8f, 0.8f, 0.04f, 0.05f);
  ASSERT_GT(gEffects[2].count, 0);
  RemoveOptionsPanel();
  UI_DispatchMessages(4096);
  EXPECT_EQ(gEffects[2].count, 0);
}

TEST_F(Options, TheStopsOfEachShapeOnAWideScreen) {
  gPortScreenWide = 1920;
  gPortScreenHigh = 1080;
  gPortScreenShapeWide = 16;
  gPortScreenShapeHigh = 9;
  gPortPanelWide = 1024;
  gPortPanelHigh = 768;
  PortBuildStops(2, 0, 0);
  EXPECT_EQ(Stops(), (std::vector<std::pair<int32_t, int32_t>>{{682, 384}, {854, 480}, {1066, 600}, {1280, 720},
                                                                 {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440},
                                                                 {3200, 1800}, {3840, 2160}}));
  PortBuildStops(0, 0, 0);  // the panel size is a 4:3 stop already, the screen no 4:3 one
  ASSERT_EQ(gUISizeStopCount, 10);
  EXPECT_EQ(Stops()[3], std::make_pair(1024, 768));
  // A panel size of the shape not in the list is inserted once, in order of area.
  gPortPanelWide = 1360;
  gPortPanelHigh = 768;
  EXPECT_EQ(PortBuildStops(2, 1360, 768), 4);
  ASSERT_EQ(gUISizeStopCount, 11);
  EXPECT_EQ(Stops()[4], std::make_pair(1360, 768));
  // The wanted size chooses the stop closest in area, or the same height.
  EXPECT_EQ(PortBuildStops(2, 1900, 1000), 7);
  EXPECT_EQ(PortBuildStops(2, 1920, 1080), 7);
  EXPECT_EQ(PortBuildStops(2, 700, 900), 6);
  gPortLargestGameSize = 1280;
  EXPECT_EQ(PortBuildStops(2, 3000, 1700), 3);
  EXPECT_EQ(PortBuildStops(2, 3840, 2160), 10);  // an equal stop is taken as it is
}

TEST_F(Options, ALargestSizeMovesTheBarBackFromABiggerStop) {
  gPortLiveResolution = 1;
  gPortLargestGameSize = 1280;
  CreateOptionsPanel();
  ASSERT_NE(gSetOnOffRoot, nullptr);
  PortShowShape(2);
  int32_t big = -1;
  for (int32_t i = 0; i < gUISizeStopCount; ++i)
    if (gUISizeStops[i].wide == 1920 && gUISizeStops[i].high == 1080) big = i;
  ASSERT_GE(big, 0);
  const int32_t wide = gPortWantedWide, high = gPortWantedHigh;
  options_panel::DoScroll(kResolutionBarId, big);
  auto* bar = gSetOnOffRoot->GetWindow(kResolutionBarId);
  const UISizeStop& back = gUISizeStops[bar->GetValue()];
  EXPECT_LE(back.wide, 1280);
  EXPECT_FALSE(gPortWantedWide == 1920 && gPortWantedHigh == 1080);
  EXPECT_TRUE(Down(kShapeButtonId + 2));
  EXPECT_FALSE(Down(kShapeButtonId));
  (void)wide;
  (void)high;
}

// On a wide game the interface's 4:3 part is narrower than the picture: the panel takes the
// picture's size as the size it opened at, so opening it changes nothing.
TEST_F(Options, AWideGameKeepsItsSizeWhenThePanelOpens) {
  gPortLiveResolution = 1;
  const float aspect = gUIWideAspect;
  gUIWideAspect = 16.0f / 9.0f;
  UI_SetRealScreenRez(854, 480);
  ASSERT_EQ(gUIRealScreenWidth, 640);
  CreateOptionsPanel();
  ASSERT_NE(gSetOnOffRoot, nullptr);
  EXPECT_EQ(gPortPanelWide, 854);
  EXPECT_EQ(gPortPanelHigh, 480);
  EXPECT_EQ(gPortWantedWide, 854);
  EXPECT_EQ(gPortWantedHigh, 480);
  EXPECT_TRUE(Down(kShapeButtonId + 2));
  RemoveOptionsPanel();
  UI_DispatchMessages(4096);
  gUIWideAspect = aspect;
  UI_SetRealScreenRez(1024, 768);
}

}  // namespace
}  // namespace kvl::test
